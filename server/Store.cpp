#include "server/Store.h"

#include <dlfcn.h>

#include <mutex>
#include <regex>
#include <string_view>

#include "server/PgStore.h"
#include "server/SqliteStore.h"

bool Store::QueryInt(std::string_view sql, const SqlParams& params, int64_t& value) {
  bool found = false;
  Query(sql, params, [&](const SqlRow& row) {
    if (!found && !row.IsNull(0)) {
      value = row.Int(0);
      found = true;
    }
  });
  return found;
}

void Store::QueryCommitted(std::string_view sql, const SqlParams& params,
                           const std::function<void(const SqlRow&)>& onRow) {
  StoreTransaction t(*this, true);
  QueryOnce(sql, params, onRow);
  t.Commit();
}

bool IsSqliteConnection(const std::string& connection) {
  return connection.rfind("sqlite:", 0) == 0;
}

namespace {

constexpr const char* kNoPgStoreLibrary = "无法加载 PostgreSQL 客户端库";

// The PostgreSQL store lives in libqvpgstore.so beside this library, loaded with libpq at the first
// PostgreSQL connection and kept for the process: its stores' code must outlive them.
using PgStoreEntry = decltype(&QvNewPgStore);

PgStoreEntry LoadPgStore() {
  static std::once_flag once;
  static PgStoreEntry entry = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    Dl_info self{};
    std::string dir;
    if (dladdr(reinterpret_cast<void*>(&LoadPgStore), &self) && self.dli_fname) {
      dir = self.dli_fname;
      dir.erase(dir.find_last_of('/') + 1);
    }
    // Never a bare name or the working folder: the library comes from beside ours or not at all.
    if (dir.empty() || dir[0] != '/') {
      failure = "libqvpgstore.so: the folder of our libraries is unknown";
      return;
    }
    const std::string path = dir + "libqvpgstore.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = why ? why : path;
      return;
    }
    entry = reinterpret_cast<PgStoreEntry>(dlsym(lib, "QvNewPgStore"));
    if (!entry) failure = path + ": QvNewPgStore missing";
  });
  if (!entry) throw StoreError(StoreError::Connection, kNoPgStoreLibrary, failure);
  return entry;
}

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& connection, const StoreOptions& options) {
  if (IsSqliteConnection(connection)) {
    std::string path = connection.substr(7);
    if (path.empty()) throw StoreError(StoreError::Connection, "数据库文件名为空");
    return options.lockTimeoutMs > 0 ? std::make_unique<SqliteStore>(path, options.lockTimeoutMs)
                                     : std::make_unique<SqliteStore>(path);
  }
  if (connection.empty()) throw StoreError(StoreError::Connection, "连接串为空");
  return std::unique_ptr<Store>(LoadPgStore()(connection, options));
}

// Covers conninfo items (password=secret, password = 'a b') and URIs (postgresql://u:secret@h).
std::string StripPasswords(std::string text) {
  static const std::regex kv(R"((password\s*=\s*)('([^'\\]|\\.)*'|[^\s]*))", std::regex::icase);
  static const std::regex uri(R"((://[^:/@\s]*:)[^@\s]*@)");
  text = std::regex_replace(text, kv, "$1***");
  text = std::regex_replace(text, uri, "$1***@");
  return text;
}

std::string StoreErrorSentence(const StoreError& e) {
  const char* sentence = "数据库操作失败";
  switch (e.kind()) {
    case StoreError::Connection:
      // A desk's own file is opened, a team's server connected to (its client library loaded first).
      sentence = "无法连接数据库服务器";
      for (const char* own : {"无法打开数据库文件", kNoPgStoreLibrary})
        if (std::string_view(e.what()).rfind(own, 0) == 0) sentence = own;
      break;
    case StoreError::Lost: sentence = "与数据库的连接已中断，请稍后重试"; break;
    case StoreError::Unsettled: sentence = "提交时与数据库的连接中断，不能确定是否已写入"; break;
    case StoreError::Denied: sentence = "没有执行此操作的数据库权限"; break;
    case StoreError::Busy: sentence = "数据库忙或等待超时，请稍后重试"; break;
    case StoreError::DiskFull: sentence = "数据库所在的磁盘已满"; break;
    case StoreError::Damaged: sentence = "数据库文件已损坏或无法读取"; break;
    case StoreError::WriteFailed: sentence = "无法写入数据库文件"; break;
    case StoreError::UniqueViolation: sentence = "数据已存在"; break;
    case StoreError::ForeignKeyViolation: sentence = "数据仍被引用或引用的数据不存在"; break;
    case StoreError::NotOperator:
      // The message is the sentence; only the server's own words go in brackets.
      return e.detail().empty() ? std::string(e.what()) : std::string(e.what()) + "（" + StripPasswords(e.detail()) + "）";
    case StoreError::Other: break;
  }
  std::string detail = StripPasswords(e.detail().empty() ? std::string(e.what()) : e.detail());
  return detail.empty() ? std::string(sentence) : std::string(sentence) + "（" + detail + "）";
}
