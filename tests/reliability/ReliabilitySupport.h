#pragma once
// Shared pieces of the reliability tests: a temporary folder, a PostgreSQL schema of its own,
// child processes and a few store queries.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/BusinessServer.h"

class TFram_ZTFZRWH_List;

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
 private:
  std::string path_;
};

// A schema of its own on the PostgreSQL test server (QV_TEST_PG), dropped at the end. Empty
// Conn() when there is no server: the caller skips (CI always has one).
class PgSchema {
 public:
  PgSchema();
  ~PgSchema();
  const std::string& Conn() const { return conn_; }
  static std::string Base();  // QV_TEST_PG or ""
 private:
  std::string schema_, conn_;
};
bool PgExec(const std::string& conninfo, const std::string& sql, std::string* error = nullptr);
// The connection of an operator: on PostgreSQL logged in as that role (the operator is the
// session role there); an SQLite connection as it is.
std::string AsOperator(const std::string& conn, const std::string& op);

struct ChildResult {
  int status = -1;      // exit code, or 128 + signal
  std::string out;  // standard output and error together, or standard output alone
  std::string err;  // standard error, when kept apart
};
// Runs a program with arguments and waits for it; from the folder `cwd` when one is given.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = {});
// The same with standard error kept apart in `err`, run from the folder `cwd`.
ChildResult RunChildApart(const std::vector<std::string>& argv, const std::string& cwd);

// A PostgreSQL server of the test's own (scripts/pg-test-server.sh) in `dir`, for tests that stop
// and restart it; stopped at the end. The folder above `dir` is opened to the server's user.
class PrivatePgServer {
 public:
  explicit PrivatePgServer(std::string dir);
  ~PrivatePgServer();
  bool Started() const { return started_; }
  const std::string& Conn() const { return conn_; }
  const std::string& StartOutput() const { return startOutput_; }
  // pg_ctl restart, stop or start, waiting until it is done; the server keeps its port.
  ChildResult Control(const std::string& what);

 private:
  std::string dir_, script_, conn_, startOutput_, bindir_, port_;
  bool started_ = false;
};

// Every assignment: account set -> user code.
std::map<int, std::string> Assignments(Store& store);
int64_t CountOf(Store& store, const std::string& sql);

// Skips (or fails under CI) when the private PostgreSQL server could not start.
#define QV_REQUIRE_PRIVATE_PG(server)                                                    \
  do {                                                                                   \
    if (!(server).Started()) {                                                           \
      const char* ci = std::getenv("CI");                                                \
      if (ci && std::string(ci) == "true") FAIL() << (server).StartOutput();             \
      GTEST_SKIP() << "no PostgreSQL server binaries: " << (server).StartOutput();       \
    }                                                                                    \
  } while (0)

// Skips (or fails under CI) when the PostgreSQL test server is missing.
#define QV_REQUIRE_PG(conn)                                                              \
  do {                                                                                   \
    if ((conn).empty()) {                                                                \
      const char* ci = std::getenv("CI");                                                \
      if (ci && std::string(ci) == "true") FAIL() << "QV_TEST_PG is not set in CI";      \
      GTEST_SKIP() << "QV_TEST_PG not set";                                              \
    }                                                                                    \
  } while (0)

// The person the window's list shows for an account set; "" when the row is not loaded.
std::string HolderShown(TFram_ZTFZRWH_List* frame, int account);
// Runs the event loop for `ms` or until `done` holds (none: the whole time); whether it did.
bool PumpUntil(int ms, const std::function<bool()>& done);
