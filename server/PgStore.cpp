#include "server/PgStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/data/Parts.h"

struct PgStore::Result {
  PGresult* r = nullptr;
  explicit Result(PGresult* p) : r(p) {}
  Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
  ~Result() { PQclear(r); }
};

namespace {

// libpq's messages end in a line break and put hints on indented lines of their own; the operator
// reads one line (a message box, the host's error line).
std::string Trimmed(const char* msg) {
  std::string in = msg ? msg : "", s;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\n') {
      s += in[i];
      continue;
    }
    while (i + 1 < in.size() && (in[i + 1] == '\t' || in[i + 1] == ' ' || in[i + 1] == '\n')) ++i;
    s += ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return StripPasswords(s);
}

class PgRow : public SqlRow {
 public:
  PgRow(PGresult* r, int row) : row_(row), r_(r) {}
  bool IsNull(int col) const override { return PQgetisnull(r_, row_, col); }
  int64_t Int(int col) const override {
    const char* p = PQgetvalue(r_, row_, col);
    int64_t v = 0;
    std::from_chars(p, p + std::strlen(p), v);
    return v;
  }
  std::string_view Text(int col) const override {
    return {PQgetvalue(r_, row_, col), static_cast<size_t>(PQgetlength(r_, row_, col))};
  }
  int row_;
 private:
  PGresult* r_;
};

// The first schema a search_path text names, "$user" left out: a role's own-named schema is never
// taken by accident. "" when it names none.
std::string FirstSchema(const std::string& path) {
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == ' ' || path[i] == ',')) ++i;
    std::string item;
    if (i < path.size() && path[i] == '"') {
      for (++i; i < path.size(); ++i) {
        if (path[i] == '"' && i + 1 < path.size() && path[i + 1] == '"') {
          item += '"';
          ++i;
        } else if (path[i] == '"') {
          ++i;
          break;
        } else {
          item += path[i];
        }
      }
      if (item == "$user") item.clear();
    } else {
      while (i < path.size() && path[i] != ',') item += path[i++];
      while (!item.empty() && item.back() == ' ') item.pop_back();
      if (item == "$user") item.clear();
    }
    if (!item.empty()) return item;
  }
  return {};
}

// The size of an answer's values as they came over the wire (text format, 4 bytes of length each).
uint64_t AnswerBytes(PGresult* r) {
  uint64_t n = 0;
  const int rows = PQntuples(r), cols = PQnfields(r);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) n += 4 + static_cast<uint64_t>(PQgetlength(r, i, j));
  return n;
}

constexpr int kDefaultLockTimeoutMs = 5000;
// More changed account sets than this in one look: the window reads its whole list again.
constexpr size_t kKnownChanges = 200;
constexpr int kDefaultStatementTimeoutMs = 30000;

}  // namespace

PgStore::PgStore(const std::string& conninfo, const StoreOptions& options)
    : lockTimeoutMs_(options.lockTimeoutMs > 0 ? options.lockTimeoutMs : kDefaultLockTimeoutMs),
      statementTimeoutMs_(options.statementTimeoutMs > 0 ? options.statementTimeoutMs : kDefaultStatementTimeoutMs) {
  // A password in the connection text ends up in settings files and process lists: libpq's
  // password file (~/.pgpass) or service file holds it instead.
  char* parseError = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &parseError);
  if (!parsed) {
    std::string msg = Trimmed(parseError);
    PQfreemem(parseError);
    throw StoreError(StoreError::Connection, "连接串无效：" + msg);
  }
  bool hasPassword = false;
  for (PQconninfoOption* o = parsed; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) hasPassword = true;
  PQconninfoFree(parsed);
  if (hasPassword)
    throw StoreError(StoreError::Connection, "连接串中不能包含密码，请使用 ~/.pgpass 密码文件或服务文件");
  // Defaults first: whatever the connection text names overrides them. Keepalives notice a peer
  // that went away without a word within about a minute instead of the system's two hours.
  const char* keywords[] = {"connect_timeout", "application_name", "keepalives", "keepalives_idle",
                            "keepalives_interval", "keepalives_count", "dbname", nullptr};
  const char* values[] = {"10", "qvZTFZRWH", "1", "30", "10", "3", conninfo.c_str(), nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = conn_ ? Trimmed(PQerrorMessage(conn_)) : "内存不足";
    // A login role the server does not know is an operator this system does not have.
    std::string role = conn_ && PQuser(conn_) ? PQuser(conn_) : "";
    PQfinish(conn_);
    conn_ = nullptr;
    if (!role.empty() && msg.find("role \"" + role + "\" does not exist") != std::string::npos)
      throw StoreError(StoreError::NotOperator, "数据库角色" + role + "不是本系统的操作员", msg);
    throw StoreError(StoreError::Connection, "无法连接数据库服务器：" + msg, msg);
  }
  // Notices (e.g. "relation already exists, skipping") are not for the operator.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  try {
    schema_ = options.schema;
    if (schema_.empty())
      Query("SELECT pg_catalog.current_setting('search_path')", {},
            [&](const SqlRow& r) { schema_ = FirstSchema(std::string(r.Text(0))); });
    if (schema_.empty()) schema_ = "public";
    Configure();
  } catch (...) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
}

// The session's settings, again after a reconnect: exactly one schema, and bounded waits. The
// host may be another one now (a list of hosts, a fail-over): the title follows it.
void PgStore::Configure() {
  configured_ = true;
  PQsetClientEncoding(conn_, "UTF8");
  describe_ = std::string(PQdb(conn_));
  if (const char* host = PQhost(conn_); host && *host)
    describe_ = (host[0] == '/' ? std::string("localhost") : std::string(host)) + ":" + PQport(conn_) + "/" + describe_;
  Run("SELECT pg_catalog.set_config('search_path', pg_catalog.quote_ident($1), false), "
      "pg_catalog.set_config('lock_timeout', $2, false), pg_catalog.set_config('statement_timeout', $3, false)",
      {schema_, std::to_string(lockTimeoutMs_), std::to_string(statementTimeoutMs_)});
}

PgStore::~PgStore() { PQfinish(conn_); }

// A statement that starts a transaction (or the session's settings) did nothing yet when the
// connection turns out to be gone: it is sent once more on a new connection, so the first call
// after a server restart works. Any other statement fails: it may have been done.
PgStore::Result PgStore::Run(std::string_view sql, const SqlParams& params, bool restartable) {
  if (!restartable) return RunOnce(sql, params);
  try {
    return RunOnce(sql, params);
  } catch (const StoreError& e) {
    // Only when the failed call's reconnect worked: a server still away is not asked twice.
    if (e.kind() != StoreError::Lost || PQstatus(conn_) != CONNECTION_OK) throw;
  }
  return RunOnce(sql, params);
}

void PgStore::ConfigureIfNew() {
  if (configured_) return;
  configured_ = true;
  try {
    Configure();
  } catch (...) {
    configured_ = false;
    throw;
  }
}

namespace {

// The parameters as libpq takes them: texts, Null as a null pointer.
struct BoundParams {
  std::vector<std::string> texts;
  std::vector<const char*> values;
  explicit BoundParams(const SqlParams& params) : texts(params.size()), values(params.size(), nullptr) {
    for (size_t i = 0; i < params.size(); ++i) {
      if (std::holds_alternative<int64_t>(params[i])) {
        texts[i] = std::to_string(std::get<int64_t>(params[i]));
        values[i] = texts[i].c_str();
      } else if (std::holds_alternative<std::string>(params[i])) {
        values[i] = std::get<std::string>(params[i]).c_str();
      }
    }
  }
  int Count() const { return static_cast<int>(values.size()); }
};

}  // namespace

PgStore::Result PgStore::RunOnce(std::string_view sql, const SqlParams& params, bool script) {
  ConfigureIfNew();
  BoundParams bound(params);
  std::string text(sql);
  ++roundTrips_;
  // Several statements without parameters go as one text; the answer is the last one's.
  Result res(script
                 ? PQexec(conn_, text.c_str())
                 : PQexecParams(conn_, text.c_str(), bound.Count(), nullptr, bound.values.data(), nullptr, nullptr, 0));
  ExecStatusType st = res.r ? PQresultStatus(res.r) : PGRES_FATAL_ERROR;
  if (st == PGRES_TUPLES_OK) bytesRead_ += AnswerBytes(res.r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return res;
  if (PQstatus(conn_) != CONNECTION_OK) ThrowLost();
  ThrowFailed(res);
}

void PgStore::ThrowLost(StoreError::Kind kind) {
  std::string msg = Trimmed(PQerrorMessage(conn_));
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
  PQreset(conn_);  // the next call may work again once the server is back
  configured_ = false;  // a new session: its settings first
  listening_ = false;
  throw StoreError(kind, (kind == StoreError::Unsettled ? "提交时数据库连接中断：" : "数据库连接中断：") + msg, msg);
}

void PgStore::ThrowFailed(const Result& res) {
  const char* state = res.r ? PQresultErrorField(res.r, PG_DIAG_SQLSTATE) : nullptr;
  std::string msg = Trimmed(res.r ? PQresultErrorMessage(res.r) : PQerrorMessage(conn_));
  // The operator's detail is the primary message only: the full one may quote the statement.
  const char* primary = res.r ? PQresultErrorField(res.r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string detail = primary ? Trimmed(primary) : msg;
  std::string code = state ? state : "";
  if (code == "23505" || code == "42710") throw StoreError(StoreError::UniqueViolation, msg, detail);
  if (code == "23503") throw StoreError(StoreError::ForeignKeyViolation, msg, detail);
  // Serialization failures, deadlocks, lock and statement timeouts.
  if (code == "40001" || code == "40P01" || code == "55P03" || code == "57014")
    throw StoreError(StoreError::Busy, msg, detail);
  if (code == "57P01" || code == "57P02") throw StoreError(StoreError::Lost, msg, detail);
  if (code.rfind("08", 0) == 0 || code == "57P03" || code == "53300")
    throw StoreError(StoreError::Connection, msg, detail);
  if (code == "53100") throw StoreError(StoreError::DiskFull, msg, detail);
  if (code == "XX001" || code == "XX002" || code == "58030") throw StoreError(StoreError::Damaged, msg, detail);
  if (code == "42501") throw StoreError(StoreError::Denied, msg, detail);
  throw StoreError(StoreError::Other, msg, detail);
}

// BEGIN, the statement and COMMIT in one pipeline; false: the server did nothing of it, and it
// may go once more on a new connection. The answers all come at the sync, so a connection that
// breaks after sending says nothing about what the server did: then the write is unsettled, unless
// the server itself said that BEGIN failed (a session it ended) or that the statement was refused.
bool PgStore::SendCommitted(std::string_view sql, const SqlParams& params,
                            const std::function<void(const SqlRow&)>& onRow) {
  // A connection that broke while idle (a server restart) shows it before anything is sent.
  if (PQstatus(conn_) != CONNECTION_OK || !PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) return false;
  ConfigureIfNew();
  BoundParams bound(params);
  const std::string text(sql);
  ++roundTrips_;
  if (!PQenterPipelineMode(conn_)) ThrowLost();
  const bool sent =
      PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
      PQsendQueryParams(conn_, text.c_str(), bound.Count(), nullptr, bound.values.data(), nullptr, nullptr, 0) &&
      PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) && PQpipelineSync(conn_);
  // A send the socket refused reached no server.
  if (!sent) {
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    ThrowLost();
  }
  std::optional<Result> refused, rows;
  int answered = 0;
  for (int i = 0; i < 3; ++i) {
    Result res(PQgetResult(conn_));
    if (!res.r) break;
    while (PGresult* end = PQgetResult(conn_)) PQclear(end);  // the statement's end
    const ExecStatusType st = PQresultStatus(res.r);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      ++answered;
      if (i == 1) rows.emplace(std::move(res));
      continue;
    }
    if (st == PGRES_PIPELINE_ABORTED) continue;
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The server's own word ending the session before BEGIN: nothing of it was done.
      if (answered == 0 && PQresultErrorField(res.r, PG_DIAG_SQLSTATE)) return false;
      break;
    }
    refused.emplace(std::move(res));
  }
  if (PQstatus(conn_) != CONNECTION_OK) ThrowLost(refused ? StoreError::Lost : StoreError::Unsettled);
  while (PGresult* r = PQgetResult(conn_)) {  // the sync's answer
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  // A connection left in pipeline mode could run nothing else: made again instead.
  if (!PQexitPipelineMode(conn_)) ThrowLost(refused ? StoreError::Lost : StoreError::Unsettled);
  if (refused) {
    Rollback();  // the refused statement left the transaction aborted
    ThrowFailed(*refused);
  }
  if (answered != 3 || !rows) ThrowLost(StoreError::Unsettled);
  bytesRead_ += AnswerBytes(rows->r);
  Rows(*rows, onRow);
  return true;
}

void PgStore::QueryCommitted(std::string_view sql, const SqlParams& params,
                             const std::function<void(const SqlRow&)>& onRow) {
  if (!Idle()) throw StoreError(StoreError::Other, "写入事务不能嵌套");
  if (SendCommitted(sql, params, onRow)) return;
  // Only when the failed call's reconnect worked: a server still away is not asked twice.
  const std::string msg = Trimmed(PQerrorMessage(conn_));
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
  PQreset(conn_);
  configured_ = false;
  listening_ = false;
  if (PQstatus(conn_) != CONNECTION_OK) throw StoreError(StoreError::Lost, "数据库连接中断：" + msg, msg);
  if (!SendCommitted(sql, params, onRow)) ThrowLost();
}

void PgStore::Begin(bool) { Run("BEGIN", {}, true); }
void PgStore::BeginSnapshot() { Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, true); }
// A COMMIT whose answer never came may have been done: that is not a plain lost connection.
void PgStore::Commit() {
  try {
    Run("COMMIT", {});
  } catch (const StoreError& e) {
    if (e.kind() != StoreError::Lost) throw;
    throw StoreError(StoreError::Unsettled, "提交时" + std::string(e.what()), e.detail());
  }
}
void PgStore::Rollback() noexcept {
  if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
  ++roundTrips_;
  PQclear(PQexec(conn_, "ROLLBACK"));
}

int64_t PgStore::Exec(std::string_view sql, const SqlParams& params) {
  Result res = Run(sql, params);
  const char* n = PQcmdTuples(res.r);
  int64_t v = 0;
  if (n && *n) std::from_chars(n, n + std::strlen(n), v);
  return v;
}

// A broken connection has no transaction of ours left: the call that met the break reported it.
bool PgStore::Idle() const {
  const PGTransactionStatusType st = PQtransactionStatus(conn_);
  return st == PQTRANS_IDLE || st == PQTRANS_UNKNOWN;
}

// A query outside a transaction is a read of its own (writes go through QueryOnce or Exec): met
// by a lost connection, it is sent once more on the new one.
void PgStore::Query(std::string_view sql, const SqlParams& params,
                    const std::function<void(const SqlRow&)>& onRow) {
  Rows(Run(sql, params, Idle()), onRow);
}

void PgStore::QueryOnce(std::string_view sql, const SqlParams& params,
                        const std::function<void(const SqlRow&)>& onRow) {
  Rows(Run(sql, params), onRow);
}

void PgStore::Rows(const Result& res, const std::function<void(const SqlRow&)>& onRow) {
  int rows = PQntuples(res.r);
  PgRow row(res.r, 0);
  for (int i = 0; i < rows; ++i) {
    row.row_ = i;
    onRow(row);
  }
}

// The answer is all here once PQexecParams returns, and reading a PGresult changes nothing in it:
// parts of at least kPartRows rows are read at once, the first on this thread.
void PgStore::QueryInParts(std::string_view sql, const SqlParams& params, size_t maxParts,
                           const std::function<void(size_t parts)>& begin,
                           const std::function<void(size_t part, const SqlRow&)>& onRow) {
  constexpr size_t kPartRows = 16384;
  Result res = Run(sql, params, Idle());
  const size_t rows = static_cast<size_t>(PQntuples(res.r));
  const size_t parts = PartCount(rows, kPartRows, maxParts);
  begin(parts);
  const size_t step = (rows + parts - 1) / parts;
  auto read = [&](size_t part) {
    PgRow row(res.r, 0);
    const size_t end = std::min(rows, (part + 1) * step);
    for (size_t i = part * step; i < end; ++i) {
      row.row_ = static_cast<int>(i);
      onRow(part, row);
    }
  };
  RunParts(parts, read);
}

bool PgStore::TableExists(const std::string& name) {
  int64_t n = 0;
  return QueryInt(
      "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) "
      "c.relnamespace WHERE n.nspname OPERATOR(pg_catalog.=) pg_catalog.current_schema() "
      "AND c.relname OPERATOR(pg_catalog.=) CAST($1 AS pg_catalog.name) AND c.relkind OPERATOR(pg_catalog.=) 'r'",
      {name}, n);
}

// Two programs creating the schema of one database at once take turns.
void PgStore::LockSchema() { Run("SELECT pg_catalog.pg_advisory_xact_lock(4839201)", {}); }

std::string PgStore::EpochSecondsOf(std::string_view column) const {
  return "CAST(EXTRACT(EPOCH FROM " + std::string(column) + ") AS BIGINT)";
}

// The store's clock in the store's zone, as the changed-at times are written.
std::string PgStore::NowMillisQuery() const {
  return "SELECT CAST(EXTRACT(EPOCH FROM pg_catalog.timezone(COALESCE((SELECT CAST(vc_timezone AS pg_catalog.text) "
         "FROM qv_schema WHERE id OPERATOR(pg_catalog.=) 1), pg_catalog.current_setting('log_timezone')), "
         "pg_catalog.now())) OPERATOR(pg_catalog.*) 1000 AS BIGINT)";
}

std::string PgStore::CurrentRole() {
  std::string role;
  Query("SELECT CAST(current_user AS TEXT)", {}, [&](const SqlRow& r) { role = std::string(r.Text(0)); });
  return role;
}

// The non-blocking way back after the connection broke, one step a look: the first look starts
// it, later ones advance it as far as the socket allows without waiting. true once connected.
bool PgStore::PollReconnect() {
  if (!resetting_) {
    if (!PQresetStart(conn_)) return false;
    resetting_ = true;
    resetWantsRead_ = false;  // as if the last poll had asked to write
  }
  for (;;) {
    pollfd p{PQsocket(conn_), short(resetWantsRead_ ? POLLIN : POLLOUT), 0};
    if (p.fd < 0) {
      resetting_ = false;
      return false;
    }
    if (poll(&p, 1, 0) <= 0) return false;  // not ready: the next look goes on
    const PostgresPollingStatusType st = PQresetPoll(conn_);
    if (st == PGRES_POLLING_OK) {
      resetting_ = false;
      configured_ = false;
      return true;
    }
    if (st == PGRES_POLLING_FAILED) {
      resetting_ = false;  // the next look tries again
      return false;
    }
    resetWantsRead_ = st == PGRES_POLLING_READING;
  }
}

bool PgStore::Reachable() const { return !resetting_ && PQstatus(conn_) == CONNECTION_OK; }

// Whether a batch of the history committed after the snapshot `since` (the moment of the last look);
// the snapshot of this look comes back in `now`. The history is written only through the store's
// own triggers, so a notice anybody may send cannot make this true.
// The same answer names the account sets those batches touched, up to kKnownChanges of them.
bool PgStore::CommittedSince(const std::string& since, std::string& now) {
  bool changed = false;
  std::string ids;
  Query(
      "SELECT CAST(pg_catalog.pg_current_snapshot() AS pg_catalog.text), (SELECT pg_catalog.string_agg(CAST("
      "l_ztbh AS pg_catalog.text), ',') FROM (SELECT DISTINCT l_ztbh FROM zt_fzr_history WHERE l_pch "
      "OPERATOR(pg_catalog.>=) CAST(CAST(pg_catalog.pg_snapshot_xmin(CAST($1 AS pg_catalog.pg_snapshot)) AS "
      "pg_catalog.text) AS pg_catalog.int8) AND NOT pg_catalog.pg_visible_in_snapshot(CAST(CAST(l_pch AS "
      "pg_catalog.text) AS pg_catalog.xid8), CAST($1 AS pg_catalog.pg_snapshot)) LIMIT $2) AS s)",
      {since, static_cast<int64_t>(kKnownChanges + 1)}, [&](const SqlRow& r) {
        now = std::string(r.Text(0));
        changed = !r.IsNull(1);
        if (changed) ids = std::string(r.Text(1));
      });
  std::vector<int32_t> found;
  for (size_t at = 0; changed && at <= ids.size();) {
    size_t comma = ids.find(',', at);
    if (comma == std::string::npos) comma = ids.size();
    int32_t id = 0;
    std::from_chars(ids.data() + at, ids.data() + comma, id);
    found.push_back(id);
    at = comma + 1;
  }
  if (found.size() > kKnownChanges) changedKnown_ = false;
  else changed_.insert(changed_.end(), found.begin(), found.end());
  return changed;
}

bool PgStore::ChangedAccountSets(std::vector<int32_t>& ids) const {
  ids = changedKnown_ ? changed_ : std::vector<int32_t>{};
  return changedKnown_;
}

// The change notices come from the assignments' trigger; our own writes are not news. A notice
// only prompts the cheap question above: a notice that changes nothing changes nothing.
bool PgStore::OthersChanged() {
  changedKnown_ = true;
  changed_.clear();
  if (PQtransactionStatus(conn_) == PQTRANS_ACTIVE || PQtransactionStatus(conn_) == PQTRANS_INTRANS ||
      PQtransactionStatus(conn_) == PQTRANS_INERROR)
    return false;
  // A server that went away (a restart, a broken socket) ends the listening with the session.
  if (listening_ && (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK)) listening_ = false;
  if (resetting_ || PQstatus(conn_) != CONNECTION_OK) {
    listening_ = false;
    if (!PollReconnect()) return false;
  }
  bool changed = false;
  if (!listening_) {
    // The channel and the snapshot the looks start from, in one round trip.
    const std::string name = "qv_zt_fzr." + schema_;
    char* quoted = PQescapeIdentifier(conn_, name.c_str(), name.size());
    if (!quoted) return false;
    const std::string channel = quoted;
    PQfreemem(quoted);
    Result res =
        RunOnce("LISTEN " + channel + "; SELECT CAST(pg_catalog.pg_current_snapshot() AS pg_catalog.text)", {}, true);
    Rows(res, [&](const SqlRow& r) { seen_ = std::string(r.Text(0)); });
    // A session that listened before and was lost may have missed notices: one reload.
    changed = everListened_;
    if (changed) changedKnown_ = false;
    listening_ = everListened_ = true;
  }
  if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
    listening_ = false;
    return changed;
  }
  const int self = PQbackendPID(conn_);
  bool news = false;
  while (PGnotify* n = PQnotifies(conn_)) {
    if (n->be_pid != self) news = true;
    PQfreemem(n);
  }
  if (news) {
    std::string now;
    if (CommittedSince(seen_, now)) changed = true;
    seen_ = now;
  }
  return changed;
}

extern "C" Store* QvNewPgStore(const std::string& conninfo, const StoreOptions& options) {
  return new PgStore(conninfo, options);
}
