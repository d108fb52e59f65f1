#pragma once
// A fresh store per test: an SQLite file in a temporary folder, or a schema of its own on the
// PostgreSQL test server named by QV_TEST_PG (required when CI=true).

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "platform/data/Recordset.h"
#include "server/BusinessServer.h"
#include "server/Store.h"

// The store named by Backend(): "sqlite" or "pg". StoreTest takes it as the test's parameter;
// a fixture with a wider parameter (store x case) derives from StoreFixture and says which part it is.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  virtual std::string Backend() const = 0;
  bool IsPg() const { return Backend() == "pg"; }
  // The server of operator op (on PostgreSQL logged in as role op); fails the test when it cannot open.
  std::unique_ptr<BusinessServer> Server(const std::string& op);
  std::string ConnAs(const std::string& op) const;  // the connection of that operator
  std::unique_ptr<Store> Raw();                                   // the store without the schema step
  // Accounts 1..4 and 2147483647, users u1, u2, a code with quotes and markup, a Chinese code;
  // rights op0..op3 (on PostgreSQL also login roles, with opother and stranger); assignments 1->u1, 2->the quoted user, 3->张三丰 written by op3.
  void LoadFixture();
  std::string Assignments();  // "1:u1:op3;2:...", by account set
  std::string Holders();  // "1:u1;2:...", by account set: the assignments without who wrote them
  std::string Tables();       // every table's rows, history too, to show that nothing was written

  std::string conn_;
  std::string dir_;
  std::string schema_;
  std::string pg_;
};

class StoreTest : public StoreFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string Backend() const override { return GetParam(); }
};

// Backends for INSTANTIATE_TEST_SUITE_P.
#define QV_STORE_BACKENDS ::testing::Values(std::string("sqlite"), std::string("pg"))

// Recordset text: rows joined by ";", fields by "|", Null as NULL, date-times as T.
std::string RowsText(const Recordset& rs);
std::string FieldsText(const Recordset& rs);  // "name:ftType,..."
std::string XmlAttr(const std::string& value);  // escaped for a double-quoted attribute
extern const char* const kQuotedUser;

// A plain libpq session, as a role that skips our programs would have.
class RawSession {
 public:
  explicit RawSession(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  ~RawSession() { PQfinish(c_); }
  bool Ok() const { return PQstatus(c_) == CONNECTION_OK; }
  std::string Error() const { return PQerrorMessage(c_); }
  // "E" for an error, else the rows changed (or returned); the first field of the first row in *first.
  std::string Run(const std::string& sql, std::string* first = nullptr) {
    PGresult* r = PQexec(c_, sql.c_str());
    std::string out;
    ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK) {
      out = PQcmdTuples(r);
      if (out.empty()) out = "ok";
    } else if (st == PGRES_TUPLES_OK) {
      out = std::to_string(PQntuples(r));
      if (first && PQntuples(r) > 0) *first = PQgetvalue(r, 0, 0);
    } else {
      out = "E";
      last_ = PQresultErrorMessage(r);
    }
    PQclear(r);
    return out;
  }
  const std::string& LastError() const { return last_; }
  // Whether a notice on a channel this session LISTENs to has come (each is taken once).
  bool Notified() {
    PQconsumeInput(c_);
    bool any = false;
    while (PGnotify* n = PQnotifies(c_)) {
      any = true;
      PQfreemem(n);
    }
    return any;
  }
 private:
  PGconn* c_;
  std::string last_;
};

