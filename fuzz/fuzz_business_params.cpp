// Any text as the arguments of every business method, through the server on a temporary SQLite
// store with the demo data. The first byte picks the method and how the text is used: as the whole
// parameter text, or as the value of FundID, FZR or AccountID in a well-formed one. Every call
// either fails with a negative value and an error text, or answers a readable recordset; the store
// never holds an assignment to an account set or user that does not exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include <pugixml.hpp>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"

namespace {

const char* const kMethods[] = {"Account_Item",      "Get_fundinfo_ztfzr", "Get_Ztfzrwh_List",
                                "View_Ztfzrwh_item", "Exist_ZTFZR",        "Exist_Same_ZTFZR",
                                "Add_Ztfzrwh",       "Update_Ztfzrwh",     "delete_Ztfzrwh_item"};

BusinessServer* Server() {
  static std::unique_ptr<BusinessServer> server = [] {
    std::string dir = "/dev/shm";
    if (access(dir.c_str(), W_OK) != 0) dir = "/tmp";
    std::string path = dir + "/qvfuzz-" + std::to_string(getpid()) + ".db";
    unlink(path.c_str());
    std::string error;
    auto s = OpenBusinessServer("sqlite:" + path, kDemoOperator, &error);
    if (!s) std::abort();
    LoadDemoData(s->GetStore());
    s->GetStore().Exec("PRAGMA synchronous=OFF");
    static std::string files = path;
    std::atexit([] {
      for (const char* suffix : {"", "-wal", "-shm"}) unlink((files + suffix).c_str());
    });
    return s;
  }();
  return server.get();
}

std::string Param(const char* name1, const std::string& v1, const char* name2 = nullptr,
                  const std::string& v2 = {}) {
  pugi::xml_document doc;
  pugi::xml_node p = doc.append_child("Param");
  p.append_attribute(name1).set_value(v1.c_str());
  if (name2) p.append_attribute(name2).set_value(v2.c_str());
  std::ostringstream os;
  doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
  return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  BusinessServer* server = Server();
  const char* method = kMethods[data[0] % 9];
  int mode = (data[0] / 9) % 5;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string params;
  switch (mode) {
    case 0: params = text; break;
    case 1: params = Param("FundID", text, "FZR", "lina"); break;
    case 2: params = Param("FundID", "3", "FZR", text); break;
    case 3: params = Param("AccountID", text); break;
    default: {
      size_t cut = text.find('\x01');
      params = Param("FundID", text.substr(0, cut), "FZR", cut == std::string::npos ? "" : text.substr(cut + 1));
    }
  }
  std::string answer, error;
  int rc = server->Call(method, params, answer, error);
  if (rc < 0) {
    if (error.empty() || !answer.empty()) std::abort();
    return 0;
  }
  if (!ReadRecordsetXml(answer)) std::abort();
  // Every assignment still names an account set and a user that exist.
  int64_t orphans = 0;
  if (!server->GetStore().QueryInt("SELECT COUNT(*) FROM zt_fzr WHERE l_ztbh NOT IN (SELECT l_ztbh FROM zt_account) "
                                   "OR vc_fzr NOT IN (SELECT vc_code FROM qv_user)",
                                   {}, orphans) ||
      orphans != 0)
    std::abort();
  return 0;
}
