#pragma once
// The storage seam of the business server: one connection to SQLite or PostgreSQL, SQL with
// $1..$n placeholders whose values are always bound, and the few dialect differences the
// business methods need. One Store belongs to one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class StoreError : public std::runtime_error {
 public:
  // Busy covers lock waits and statement timeouts; Connection is a store that cannot be reached,
  // Lost one whose connection broke. Busy, Connection, Lost, DiskFull and Damaged are the store's
  // own trouble (worth a retry later), the others a refusal of this statement (Denied: no right;
  // NotOperator: the login role is none of the system's operators, the message says which).
  // WriteFailed: the file system refused a write for another reason than room. Unsettled: the
  // connection broke after the COMMIT was sent and before its answer: the write may or may not be in.
  enum Kind {
    Other,
    UniqueViolation,
    ForeignKeyViolation,
    Busy,
    Connection,
    DiskFull,
    Damaged,
    Lost,
    Denied,
    NotOperator,
    WriteFailed,
    Unsettled
  };
  // detail: the database's own words, without SQL; empty: the message is the detail.
  StoreError(Kind kind, const std::string& message, std::string detail = {})
      : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  bool StoreUnavailable() const {
    return kind_ == Busy || kind_ == Connection || kind_ == Lost || kind_ == DiskFull || kind_ == Damaged ||
           kind_ == WriteFailed || kind_ == Unsettled;
  }
 private:
  Kind kind_;
  std::string detail_;
};

// What an operator reads: a Chinese sentence by the error's class, the database's words in brackets.
std::string StoreErrorSentence(const StoreError& e);

using SqlValue = std::variant<std::monostate, int64_t, std::string>;  // Null, integer, text
using SqlParams = std::vector<SqlValue>;

// One result row while a query steps; valid only inside the row callback.
class SqlRow {
 public:
  virtual bool IsNull(int col) const = 0;
  virtual int64_t Int(int col) const = 0;
  virtual std::string_view Text(int col) const = 0;
 protected:
  ~SqlRow() = default;
};

enum class StoreKind { Sqlite, Postgres };

class Store {
 public:
  virtual ~Store() = default;
  virtual StoreKind Kind() const = 0;

  // write: the transaction will write (SQLite takes the write lock at once, so two writers queue
  // up on the busy timeout instead of failing on a lock upgrade).
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;

  virtual int64_t Exec(std::string_view sql, const SqlParams& params = {}) = 0;  // rows changed
  virtual void Query(std::string_view sql, const SqlParams& params,
                     const std::function<void(const SqlRow&)>& onRow) = 0;
  // Query for a statement that may write: never sent twice, even outside a transaction, where a
  // plain query that met a lost connection goes once more to a new one.
  virtual void QueryOnce(std::string_view sql, const SqlParams& params,
                         const std::function<void(const SqlRow&)>& onRow) {
    Query(sql, params, onRow);
  }
  // A statement that writes, in a transaction of its own that commits unless the statement fails.
  // A network store sends BEGIN, the statement and COMMIT at once: one round trip. A connection
  // found broken before the transaction began is made again and the whole sent once more; one that
  // breaks later throws Lost, or Unsettled once the COMMIT may have reached the server.
  virtual void QueryCommitted(std::string_view sql, const SqlParams& params,
                              const std::function<void(const SqlRow&)>& onRow);
  // Like Query, for a long answer: a store that holds the whole answer at once may hand its rows
  // out in up to maxParts stretches on as many threads. begin(parts) comes first; then
  // onRow(part, row) runs on the part's thread, each part's rows in order and part k's rows before
  // part k+1's in the answer. Here: one part, as Query.
  virtual void QueryInParts(std::string_view sql, const SqlParams& params, size_t maxParts,
                            const std::function<void(size_t parts)>& begin,
                            const std::function<void(size_t part, const SqlRow&)>& onRow) {
    (void)maxParts;
    begin(1);
    Query(sql, params, [&](const SqlRow& r) { onRow(0, r); });
  }

  // Dialect.
  virtual bool TableExists(const std::string& name) = 0;
  virtual void LockSchema() = 0;                         // inside a write transaction
  virtual std::string TimestampType() const = 0;         // column type of a date-time
  virtual std::string NowTimestamp() const = 0;          // the server's local time, to store
  virtual std::string EpochSecondsOf(std::string_view column) const = 0;  // stored date-time as seconds
  virtual std::string NowMillisQuery() const = 0;        // SELECT of the server's local time in ms
  virtual std::string ByteOrderCollation() const = 0;    // appended to ORDER BY of texts
  // a = b of two texts with the system's own operator, which no object of another role can stand in for.
  virtual std::string Equals(std::string_view a, std::string_view b) const {
    return std::string(a) + " = " + std::string(b);
  }
  virtual std::string CurrentRole() = 0;                 // the database role; "" on SQLite
  // A read transaction that sees one state of the store from its first statement to its end.
  virtual void BeginSnapshot() = 0;
  // Whether another connection has committed a change of the assignments since the last call,
  // outside a transaction only. The first call starts watching. No round trip unless something
  // happened (then one cheap question): an idle window may ask often.
  virtual bool OthersChanged() = 0;
  // After OthersChanged answered true: the account sets those changes touched, or false when that
  // is not known (too many, notices missed in a lost session, a file store): read everything again.
  virtual bool ChangedAccountSets(std::vector<int32_t>& ids) const {
    ids.clear();
    return false;
  }
  // Whether the store could be reached at the last look or call; a file always can.
  virtual bool Reachable() const { return true; }
  // Which store this is, for a window title: the file name, or host and database.
  virtual std::string Describe() const = 0;

  // What this connection has cost so far: round trips to the server (each answer waited for; the
  // connection's own set-up not counted) and bytes of answers read. A file store has no network:
  // its statements count as round trips, its bytes stay 0.
  uint64_t RoundTrips() const { return roundTrips_; }
  uint64_t BytesRead() const { return bytesRead_; }

  // Query helpers.
  bool QueryInt(std::string_view sql, const SqlParams& params, int64_t& value);  // false: no row / Null

 protected:
  uint64_t roundTrips_ = 0;
  uint64_t bytesRead_ = 0;
};

// A transaction that rolls back unless committed.
class StoreTransaction {
 public:
  enum Started { kStarted };
  StoreTransaction(Store& store, bool write) : store_(store) { store_.Begin(write); }
  StoreTransaction(Store& store, Started) : store_(store) {}  // one the caller began
  ~StoreTransaction() { if (!done_) store_.Rollback(); }
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;
  void Commit() { store_.Commit(); done_ = true; }
 private:
  Store& store_;
  bool done_ = false;
};

// How long a call may wait. 0 takes the store's default: on PostgreSQL a lock wait of 5 s and a
// statement of 30 s; on SQLite the lock wait (busy timeout) is 10 s and statements are not limited.
struct StoreOptions {
  std::string schema;          // PostgreSQL: the store's schema; empty: the connection's search_path, else public
  int lockTimeoutMs = 0;
  int statementTimeoutMs = 0;
};

// "sqlite:PATH" opens (creating) an SQLite file; anything else is a libpq conninfo or URI.
// Throws StoreError with a message that never holds a password.
std::unique_ptr<Store> OpenStore(const std::string& connection, const StoreOptions& options = {});
bool IsSqliteConnection(const std::string& connection);

// Removes password=... items and the password of a URI from a text meant for the user.
std::string StripPasswords(std::string text);
