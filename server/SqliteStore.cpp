#include "server/SqliteStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/PrivateFiles.h"

namespace {

// The business SQL is written with $n placeholders; SQLite numbers ?n the same way.
std::string ToSqlitePlaceholders(std::string_view sql) {
  std::string out(sql);
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  return out;
}

class SqliteRow : public SqlRow {
 public:
  explicit SqliteRow(sqlite3_stmt* s) : s_(s) {}
  bool IsNull(int col) const override { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int64_t Int(int col) const override { return sqlite3_column_int64(s_, col); }
  std::string_view Text(int col) const override {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    if (!p) return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(s_, col))};
  }
 private:
  sqlite3_stmt* s_;
};

// Resets a cached statement when the step loop is left, also by an exception.
struct StatementReset {
  sqlite3_stmt* s;
  ~StatementReset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace

SqliteStore::SqliteStore(const std::string& path, int busyTimeoutMs) : path_(path) {
  // SQLite would make a new file 0644 under the umask, and its -wal and -shm take the main file's
  // mode: a new store is made 0600 first, so every file of it is the operator's alone. An existing
  // file keeps its mode; any other failure is SQLite's to tell.
  if (path != ":memory:") {
    int fd = CreatePrivateFile(path, O_RDWR);
    if (fd >= 0) close(fd);
  }
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(StoreError::Connection, "无法打开数据库文件 " + path + "：" + msg, path + "：" + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  try {
    Simple("PRAGMA journal_mode=WAL");
    Simple("PRAGMA foreign_keys=ON");
    Simple("PRAGMA synchronous=NORMAL");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteStore::~SqliteStore() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void SqliteStore::Fail(int rc, const std::string& what) {
  // The operator's detail is SQLite's own text; `what` may be a statement.
  const std::string detail = sqlite3_errmsg(db_);
  const std::string msg = what + "：" + detail;
  switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: throw StoreError(StoreError::UniqueViolation, msg, detail);
    case SQLITE_CONSTRAINT_FOREIGNKEY: throw StoreError(StoreError::ForeignKeyViolation, msg, detail);
    default: break;
  }
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: throw StoreError(StoreError::Busy, msg, detail);
    case SQLITE_FULL: throw StoreError(StoreError::DiskFull, msg, detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: throw StoreError(StoreError::Damaged, msg, detail);
    case SQLITE_IOERR: {
      // An I/O failure is the file system's, not damage: a full disk (often met first as the
      // -wal or -shm file that cannot grow) or a write the system refused. A failed read may be
      // either, as its sentence says.
      const int sys = sqlite3_system_errno(db_);
      const std::string why = sys ? detail + ": " + std::strerror(sys) : detail;
      if (sys == ENOSPC || sys == EDQUOT) throw StoreError(StoreError::DiskFull, what + "：" + why, why);
      if (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) throw StoreError(StoreError::Damaged, msg, why);
      throw StoreError(StoreError::WriteFailed, what + "：" + why, why);
    }
    case SQLITE_CANTOPEN: throw StoreError(StoreError::Connection, "无法打开数据库文件 " + path_ + "：" + detail, detail);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: throw StoreError(StoreError::Denied, msg, detail);
    default: break;
  }
  throw StoreError(StoreError::Other, msg, detail);
}

void SqliteStore::Simple(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

sqlite3_stmt* SqliteStore::Prepare(std::string_view sql, const SqlParams& params) {
  ++roundTrips_;
  std::string key(sql);
  sqlite3_stmt* s = nullptr;
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    s = it->second;
  } else {
    std::string text = ToSqlitePlaceholders(sql);
    int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &s, nullptr);
    if (rc != SQLITE_OK) Fail(rc, "SQL 准备失败");
    // Generated statements (IN lists, bulk inserts) vary; keep the cache small, sparing the
    // statements of queries still stepping further up the stack.
    if (cache_.size() > 200) {
      for (auto i = cache_.begin(); i != cache_.end();) {
        if (sqlite3_stmt_busy(i->second)) {
          ++i;
        } else {
          sqlite3_finalize(i->second);
          i = cache_.erase(i);
        }
      }
    }
    cache_.emplace(std::move(key), s);
  }
  for (size_t i = 0; i < params.size(); ++i) {
    int idx = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    const SqlValue& v = params[i];
    if (std::holds_alternative<int64_t>(v)) {
      rc = sqlite3_bind_int64(s, idx, std::get<int64_t>(v));
    } else if (std::holds_alternative<std::string>(v)) {
      const std::string& t = std::get<std::string>(v);
      rc = sqlite3_bind_text(s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(s, idx);
    }
    if (rc != SQLITE_OK) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      Fail(rc, "SQL 参数绑定失败");
    }
  }
  return s;
}

void SqliteStore::Begin(bool write) { Simple(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
void SqliteStore::Commit() { Simple("COMMIT"); }
void SqliteStore::Rollback() noexcept {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t SqliteStore::Exec(std::string_view sql, const SqlParams& params) {
  sqlite3_stmt* s = Prepare(sql, params);
  StatementReset reset{s};
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(rc, "SQL 执行失败");
  return sqlite3_changes64(db_);
}

void SqliteStore::Query(std::string_view sql, const SqlParams& params,
                        const std::function<void(const SqlRow&)>& onRow) {
  sqlite3_stmt* s = Prepare(sql, params);
  StatementReset reset{s};
  SqliteRow row(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) onRow(row);
  if (rc != SQLITE_DONE) Fail(rc, "SQL 查询失败");
}

bool SqliteStore::TableExists(const std::string& name) {
  int64_t n = 0;
  return QueryInt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", {name}, n);
}

std::string SqliteStore::NowTimestamp() const { return "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')"; }

std::string SqliteStore::EpochSecondsOf(std::string_view column) const {
  return "CAST(strftime('%s', " + std::string(column) + ") AS INTEGER)";
}

std::string SqliteStore::NowMillisQuery() const {
  return "SELECT CAST((julianday('now', 'localtime') - 2440587.5) * 86400000.0 AS INTEGER)";
}

// data_version moves with every commit of another connection, whatever it wrote; the history's
// newest row says whether that was an assignment.
bool SqliteStore::OthersChanged() {
  if (!sqlite3_get_autocommit(db_)) return false;
  int64_t version = 0, newest = 0;
  QueryInt("PRAGMA data_version", {}, version);
  if (version == dataVersion_) return false;
  QueryInt("SELECT COALESCE(MAX(l_id), 0) FROM zt_fzr_history", {}, newest);
  bool changed = lastHistory_ >= 0 && newest != lastHistory_;
  dataVersion_ = version;
  lastHistory_ = newest;
  return changed;
}

std::string SqliteStore::Describe() const {
  size_t slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}
