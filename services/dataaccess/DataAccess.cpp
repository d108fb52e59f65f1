#include "services/dataaccess/DataAccess.h"
#include "services/dataaccess/DataAccess_Internal.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os/PrivateFiles.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"

// The server's code passes through unchanged.
static_assert(kStoreUnavailable == BusinessServer::kStoreUnavailable);

namespace {

// Guards the connection and the recorder; recursive, so a recorder may itself call in.
std::recursive_mutex g_mutex;
std::unique_ptr<BusinessServer> g_server;
std::function<void(const std::string&, const std::string&)> g_recorder;
bool g_unsettled = false;  // the last call's write broke off after its COMMIT was sent

// The account sets and the users, which the window and every dialog read again: over a network
// each read is a round trip. Kept for a PostgreSQL store until a change notice, a reconnect or a
// new connection says they may be stale; a file store reads them again (it costs nothing).
struct ListCache {
  bool fundsRead = false;
  std::string funds;  // Get_fundinfo_ztfzr's answer (it takes no argument)
  std::map<std::string, std::string> accountItems;  // Account_Item's answers by parameter text
  bool usersRead = false;
  std::vector<std::pair<std::string, std::string>> users;
  std::map<std::string, int> grants;  // the operator's level by window class (the server checks each write)
};
ListCache g_lists;

void ForgetLists() { g_lists = ListCache{}; }

// Both lists in one round trip when either is asked for first; false: not read (the caller asks
// the server as before and reports its error).
bool ReadLists() {
  std::string funds;
  std::vector<std::pair<std::string, std::string>> users;
  if (g_server->ReadLists(funds, users) < 0) return false;
  g_lists.fundsRead = g_lists.usersRead = true;
  g_lists.funds = std::move(funds);
  g_lists.users = std::move(users);
  return true;
}

bool CachesLists() { return g_server && g_server->GetStore().Kind() == StoreKind::Postgres; }

// A store that was lost may come back as another server (a list of hosts, a fail-over).
void ForgetListsIfLost() {
  if (g_server && !g_server->StoreReachable()) ForgetLists();
}

// Separate from g_mutex, so loading a library does not wait for a running business call.
std::mutex g_libMutex;
std::map<std::string, void*> g_libs;  // file name as asked -> handle

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ExecutableDirectory() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return DirOf(std::string(buf, static_cast<size_t>(n)));
}

std::string ThisLibraryDirectory() {
  Dl_info info{};
  // dladdr on a function defined here names the file this code was loaded from; that name may be
  // relative, hence absolute.
  if (dladdr(reinterpret_cast<void*>(&GetLibProcAddress), &info) && info.dli_fname)
    return DirOf(std::filesystem::absolute(info.dli_fname).string());
  return {};
}

// "qvCommon.dll" -> "libqvCommon.so"; names that already are shared objects stay.
std::string SharedObjectName(const std::string& libFile) {
  std::string base = libFile.substr(libFile.find_last_of("/\\") == std::string::npos ? 0
                                                                                       : libFile.find_last_of("/\\") + 1);
  // The ending is matched in any letter case and "lib" is not doubled: "libX.DLL" gives "libX.so".
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) {
    base.resize(base.size() - 4);
    if (base.rfind("lib", 0) != 0) base = "lib" + base;
    return base + ".so";
  }
  return base;
}

}  // namespace

bool OpenDataAccess(const std::string& conn, const std::string& user, std::string* error) {
  return OpenDataAccess(conn, user, StoreOptions{}, error);
}

bool OpenDataAccess(const std::string& conn, const std::string& user, const StoreOptions& options,
                    std::string* error) {
  std::string connection = conn;
  if (connection.empty()) {
    connection = EnsureDefaultStore(error);
    if (connection.empty()) return false;
  }
  std::string e;
  std::unique_ptr<BusinessServer> server = OpenBusinessServer(connection, user, &e, options);
  if (!server) {
    if (error) *error = e;
    return false;
  }
  std::lock_guard lock(g_mutex);
  g_server = std::move(server);
  ForgetLists();
  return true;
}

void CloseDataAccess() {
  std::unique_ptr<BusinessServer> old;
  std::lock_guard lock(g_mutex);
  old = std::move(g_server);
  ForgetLists();
}

bool DataAccessOpen() {
  std::lock_guard lock(g_mutex);
  return g_server != nullptr;
}

std::string DataAccessOperator() {
  std::lock_guard lock(g_mutex);
  return g_server ? g_server->Operator() : std::string();
}

std::string DataAccessStoreName() {
  std::lock_guard lock(g_mutex);
  return g_server ? g_server->GetStore().Describe() : std::string();
}

std::string DefaultStorePath() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/qvZTFZRWH/qvztfzrwh.db";
}

std::string MakeStoreFileOnce(const std::string& path, const std::function<void(Store&)>& fill, std::string* error) {
  std::error_code ec;
  std::string why;
  if (!MakePrivateDirs(DirOf(path), &why)) {
    if (error) *error = "无法创建数据目录 " + DirOf(path) + "：" + why;
    return {};
  }
  std::string conn = "sqlite:" + path;
  if (std::filesystem::exists(path, ec)) return conn;
  // Built under a name of this process and linked in place, so a failed first start leaves no half
  // store, and of two programs starting at once the second keeps the first one's file.
  std::string temp = path + ".new." + std::to_string(getpid());
  auto removeTemp = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(temp + suffix, ec);
  };
  removeTemp();
  try {
    {
      std::unique_ptr<Store> store = OpenStore("sqlite:" + temp);
      EnsureSchema(*store);
      LoadDemoData(*store);
      if (fill) fill(*store);
    }
    if (link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
      throw std::runtime_error("无法创建数据库文件 " + path + "：" + std::strerror(errno));
    removeTemp();
  } catch (const std::exception& e) {
    removeTemp();
    if (error) *error = e.what();
    return {};
  }
  return conn;
}

std::string EnsureDefaultStore(std::string* error) { return MakeStoreFileOnce(DefaultStorePath(), nullptr, error); }

int BussinessMethod(const std::string& method, const std::string& params, Variant& result, std::string& errorText) {
  std::lock_guard lock(g_mutex);
  if (g_recorder) g_recorder(method, params);
  g_unsettled = false;
  result = Variant();
  errorText.clear();
  if (!g_server) {
    errorText = "未连接数据库";
    return kStoreUnavailable;
  }
  const bool funds = method == "Get_fundinfo_ztfzr", item = method == "Account_Item";
  if (CachesLists()) {
    if (funds && !g_lists.fundsRead) ReadLists();
    if (funds && g_lists.fundsRead) {
      result = Variant(g_lists.funds);
      return 0;
    }
    if (item)
      if (auto it = g_lists.accountItems.find(params); it != g_lists.accountItems.end()) {
        result = Variant(it->second);
        return 0;
      }
  }
  std::string answer;
  int rc = g_server->Call(method, params, answer, errorText);
  g_unsettled = rc < 0 && g_server->LastCallUnsettled();
  ForgetListsIfLost();
  if (rc >= 0 && CachesLists()) {
    if (funds) {
      g_lists.fundsRead = true;
      g_lists.funds = answer;
    } else if (item) {
      g_lists.accountItems[params] = answer;
    }
  }
  if (rc >= 0) result = Variant(std::move(answer));
  return rc;
}

bool DataAccessLastWriteUnsettled() {
  std::lock_guard lock(g_mutex);
  return g_unsettled;
}

void* GetLibProcAddress(const std::string& libFile, const std::string& funcName) {
  if (libFile.empty() || funcName.empty()) return nullptr;
  std::lock_guard lock(g_libMutex);
  void* handle = nullptr;
  if (auto it = g_libs.find(libFile); it != g_libs.end()) {
    handle = it->second;
  } else {
    std::string name = SharedObjectName(libFile);
    for (const std::string& dir : {ExecutableDirectory(), ThisLibraryDirectory()}) {
      if (dir.empty()) continue;
      std::string candidate = dir + "/" + name;
      // A file that is there but does not load lets the search go on to the next folder.
      if (access(candidate.c_str(), R_OK) == 0 && (handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    }
    // A bare name searches the library path; a name with a slash was meant as a path.
    if (!handle) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    g_libs.emplace(libFile, handle);
  }
  return dlsym(handle, funcName.c_str());
}

int GetFormGrantFunc(const std::string& windowClassName) {
  std::lock_guard lock(g_mutex);
  if (!g_server) return 0;
  if (CachesLists())
    if (auto it = g_lists.grants.find(windowClassName); it != g_lists.grants.end()) return it->second;
  const int level = g_server->FormGrant(windowClassName);
  ForgetListsIfLost();
  // A failed read answers None too: only a reachable store's answer is kept.
  if (CachesLists() && g_server->StoreReachable()) g_lists.grants[windowClassName] = level;
  return level;
}

void SetBusinessCallRecorder(std::function<void(const std::string& method, const std::string& params)> recorder) {
  std::lock_guard lock(g_mutex);
  g_recorder = std::move(recorder);
}

int DataAccessDictionary(const std::string& name, std::vector<std::pair<std::string, std::string>>& entries) {
  std::lock_guard lock(g_mutex);
  entries.clear();
  if (!g_server) return -1;
  const bool users = name == "用户列表";
  if (users && CachesLists() && !g_lists.usersRead) ReadLists();
  if (users && CachesLists() && g_lists.usersRead) {
    entries = g_lists.users;
    return static_cast<int>(entries.size());
  }
  const int n = g_server->Dictionary(name, entries);
  ForgetListsIfLost();
  if (users && n >= 0 && CachesLists()) {
    g_lists.usersRead = true;
    g_lists.users = entries;
  }
  return n;
}

bool DataAccessDatabaseDate(double& days) {
  std::lock_guard lock(g_mutex);
  // Without a connection days is left untouched.
  return g_server && g_server->DatabaseDate(days);
}

bool DataAccessOthersChanged(std::vector<int32_t>* accounts) {
  std::lock_guard lock(g_mutex);
  if (accounts) accounts->clear();
  if (!g_server) return false;
  const bool changed = g_server->OthersChanged(accounts);
  // A notice may come from an administrator's change of account sets or users as well.
  if (changed) ForgetLists();
  ForgetListsIfLost();
  return changed;
}

void DataAccessForgetLists() {
  std::lock_guard lock(g_mutex);
  ForgetLists();
}

bool DataAccessStoreReachable() {
  std::lock_guard lock(g_mutex);
  ForgetListsIfLost();
  return !g_server || g_server->StoreReachable();
}

uint64_t DataAccessRoundTrips() {
  std::lock_guard lock(g_mutex);
  return g_server ? g_server->GetStore().RoundTrips() : 0;
}

uint64_t DataAccessBytesRead() {
  std::lock_guard lock(g_mutex);
  return g_server ? g_server->GetStore().BytesRead() : 0;
}
