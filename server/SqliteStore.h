#pragma once
// The embedded store: one SQLite file in WAL mode with foreign keys on and a busy timeout, so two
// processes on one file wait for each other instead of failing.

#include <string>
#include <unordered_map>

#include "server/Store.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path, int busyTimeoutMs = 10000);
  ~SqliteStore() override;
  StoreKind Kind() const override { return StoreKind::Sqlite; }
  void Begin(bool write) override;
  void Commit() override;
  void Rollback() noexcept override;
  // A deferred transaction in WAL mode keeps the snapshot of its first read until it ends.
  void BeginSnapshot() override { Begin(false); }
  int64_t Exec(std::string_view sql, const SqlParams& params = {}) override;
  void Query(std::string_view sql, const SqlParams& params,
             const std::function<void(const SqlRow&)>& onRow) override;
  bool TableExists(const std::string& name) override;
  void LockSchema() override {}
  std::string TimestampType() const override { return "TEXT"; }
  std::string NowTimestamp() const override;
  std::string EpochSecondsOf(std::string_view column) const override;
  std::string NowMillisQuery() const override;
  std::string ByteOrderCollation() const override { return ""; }
  std::string CurrentRole() override { return ""; }
  sqlite3* Handle() const { return db_; }
  bool OthersChanged() override;
  std::string Describe() const override;

 private:
  sqlite3_stmt* Prepare(std::string_view sql, const SqlParams& params);
  [[noreturn]] void Fail(int rc, const std::string& what);
  void Simple(const char* sql);
  std::string path_;
  sqlite3* db_ = nullptr;
  int64_t dataVersion_ = -1;  // PRAGMA data_version at the last look; -1 before the first
  int64_t lastHistory_ = -1;  // the newest history row then
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};
