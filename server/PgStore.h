#pragma once
// The shared store: a PostgreSQL server through libpq. Passwords come only from libpq's own
// password or service file (or the conninfo the caller gives); no message shows them.

#include <string>
#include <vector>

#include "server/Store.h"

struct pg_conn;

class PgStore : public Store {
 public:
  explicit PgStore(const std::string& conninfo, const StoreOptions& options = {});
  ~PgStore() override;
  StoreKind Kind() const override { return StoreKind::Postgres; }
  void Begin(bool write) override;
  void Commit() override;
  void Rollback() noexcept override;
  void BeginSnapshot() override;
  int64_t Exec(std::string_view sql, const SqlParams& params = {}) override;
  void Query(std::string_view sql, const SqlParams& params,
             const std::function<void(const SqlRow&)>& onRow) override;
  void QueryOnce(std::string_view sql, const SqlParams& params,
                 const std::function<void(const SqlRow&)>& onRow) override;
  void QueryCommitted(std::string_view sql, const SqlParams& params,
                      const std::function<void(const SqlRow&)>& onRow) override;
  void QueryInParts(std::string_view sql, const SqlParams& params, size_t maxParts,
                    const std::function<void(size_t parts)>& begin,
                    const std::function<void(size_t part, const SqlRow&)>& onRow) override;
  bool TableExists(const std::string& name) override;
  void LockSchema() override;
  std::string TimestampType() const override { return "TIMESTAMP(0)"; }
  std::string NowTimestamp() const override { return "LOCALTIMESTAMP(0)"; }
  std::string EpochSecondsOf(std::string_view column) const override;
  std::string NowMillisQuery() const override;
  std::string ByteOrderCollation() const override { return " COLLATE \"C\""; }
  std::string Equals(std::string_view a, std::string_view b) const override {
    return std::string(a) + " OPERATOR(pg_catalog.=) " + std::string(b);
  }
  std::string CurrentRole() override;
  const std::string& Schema() const { return schema_; }
  bool OthersChanged() override;
  bool ChangedAccountSets(std::vector<int32_t>& ids) const override;
  bool Reachable() const override;
  std::string Describe() const override { return describe_; }

 private:
  struct Result;
  Result Run(std::string_view sql, const SqlParams& params, bool restartable = false);
  bool Idle() const;  // no transaction open: a read may go once more after a reconnect
  void Rows(const Result& res, const std::function<void(const SqlRow&)>& onRow);
  Result RunOnce(std::string_view sql, const SqlParams& params, bool script = false);
  bool SendCommitted(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& onRow);
  void ConfigureIfNew();
  [[noreturn]] void ThrowLost(StoreError::Kind kind = StoreError::Lost);
  [[noreturn]] void ThrowFailed(const Result& res);
  void Configure();
  bool PollReconnect();
  bool CommittedSince(const std::string& since, std::string& now);
  int lockTimeoutMs_, statementTimeoutMs_;
  bool configured_ = true;  // false after a reconnect, until the session's settings are made again
  bool listening_ = false;  // LISTEN on the store's change channel in this session
  bool everListened_ = false;
  bool resetting_ = false;       // a reconnect is under way (PQresetStart)
  bool resetWantsRead_ = false;  // what its last step waits for
  std::string seen_;             // the snapshot of the last look: what the window has been told of
  bool changedKnown_ = false;  // the last look that found news knows which account sets
  std::vector<int32_t> changed_;
  pg_conn* conn_ = nullptr;
  std::string schema_;
  std::string describe_;  // host:port/database
};

// The store's entry in libqvpgstore.so, which OpenStore looks up when it loads the library.
extern "C" Store* QvNewPgStore(const std::string& conninfo, const StoreOptions& options);
