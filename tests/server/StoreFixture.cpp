/*
 * Gives each test a private store, either a PostgreSQL schema or a SQLite file in a temporary
 * directory, and removes it afterwards. SetUp builds the connection text on which the other
 * fixture methods rely, so nothing can open a store before it has run. LoadFixture seeds accounts,
 * users and rights directly, then makes the assignments through a business server, so they take
 * the same path as real calls. The remaining functions flatten tables and recordsets into ordered
 * text that a test can compare with one string.
 */
#include "tests/server/StoreFixture.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "server/Admin.h"
#include "server/Schema.h"

// Mixes characters that are special in XML and in SQL string literals, so a missed escape on
// either path shows up.
const char* const kQuotedUser = "o'b\"r<&>";

namespace {

// Opens a connection of its own for one statement that returns no rows; a SELECT would count as a
// failure. PQfinish is needed even when connecting failed, because libpq still allocates the
// object.
bool ExecAdmin(const std::string& conninfo, const std::string& sql, std::string* error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  // Silences server notices, such as the list of dropped objects that DROP SCHEMA ... CASCADE
  // reports.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error) {
    *error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

}  // namespace

void StoreFixture::SetUp() {
  if (IsPg()) {
    const char* pg = std::getenv("QV_TEST_PG");
    if (!pg || !*pg) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "QV_TEST_PG is not set: the PostgreSQL cases must run in CI";
      GTEST_SKIP() << "QV_TEST_PG not set";
    }
    pg_ = pg;
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The pid separates parallel processes and the counter separates fixtures within one process;
    // the random part guards against a reused pid. The name stays in lower case, so it works
    // unquoted.
    schema_ = "qvt_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
    std::string error;
    ASSERT_TRUE(ExecAdmin(pg_, "CREATE SCHEMA " + schema_, &error)) << error;
    // Every connection made from this text lands in the private schema. The option is appended as
    // a keyword, so QV_TEST_PG must be in keyword=value form, not a URI.
    conn_ = pg_ + " options='-csearch_path=" + schema_ + "'";
  } else {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/qvserver-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    conn_ = "sqlite:" + dir_ + "/store.db";
  }
}

// GoogleTest also runs this after a skipped or failed SetUp, hence the checks for empty names.
void StoreFixture::TearDown() {
  if (!schema_.empty()) ExecAdmin(pg_, "DROP SCHEMA " + schema_ + " CASCADE", nullptr);
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string StoreFixture::ConnAs(const std::string& op) const {
  // On PostgreSQL the operator is the session role: the connection logs in as it.
  return IsPg() && !op.empty() ? conn_ + " user='" + op + "'" : conn_;
}

// Returns null after recording a failure, so callers must check the result; ASSERT macros cannot
// be used in a function that returns a value.
std::unique_ptr<BusinessServer> StoreFixture::Server(const std::string& op) {
  std::string error;
  auto s = OpenBusinessServer(ConnAs(op), op, &error);
  EXPECT_NE(s, nullptr) << error;
  return s;
}

std::unique_ptr<Store> StoreFixture::Raw() { return OpenStore(conn_); }

// Accounts 4 and 2147483647, the largest signed 32-bit number, are left without a holder. A failed
// ASSERT here leaves only this function, and the calling test carries on.
void StoreFixture::LoadFixture() {
  auto store = Raw();
  EnsureSchema(*store);
  AddAccount(*store, 1, "华夏成长混合", std::string("华夏成长混合型证券投资基金"));
  AddAccount(*store, 2, "嘉实稳健债券", std::nullopt);
  AddAccount(*store, 3, "南方货币", std::string("南方货币市场基金"));
  AddAccount(*store, 4, "博时红利", std::string("博时红利优选混合型证券投资基金"));
  AddAccount(*store, 2147483647, "最大编号账套", std::nullopt);
  AddUser(*store, "u1", "张三");
  AddUser(*store, "u2", "李四");
  AddUser(*store, kQuotedUser, "引号 用户");
  AddUser(*store, "张三丰", "张三丰");
  Grant(*store, "op1", kMaintenanceWindow, 1);
  Grant(*store, "op2", kMaintenanceWindow, 2);
  Grant(*store, "op3", kMaintenanceWindow, 3);
  Grant(*store, "op0", kMaintenanceWindow, 0);
  Grant(*store, "opother", "TSomeOtherWindow", 3);
  if (IsPg()) {
    StoreTransaction t(*store, true);
    // The roles must be committed before Server("op3") below, which logs in as one of them.
    // "stranger" can log in but is granted nothing.
    for (const char* role : {"op0", "op1", "op2", "op3", "opother", "stranger"}) EnsureLoginRole(*store, role);
    t.Commit();
  }
  store.reset();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string answer, error;
  for (auto [id, fzr] : {std::pair<const char*, std::string>{"1", "u1"}, {"2", kQuotedUser}, {"3", "张三丰"}}) {
    ASSERT_GE(server->Call("Add_Ztfzrwh", "<param FundID=\"" + std::string(id) + "\" FZR=\"" + XmlAttr(fzr) + "\"/>",
                          answer, error),
              0)
        << error;
  }
}

std::string StoreFixture::Assignments() {
  auto store = Raw();
  std::string out;
  store->Query("SELECT l_ztbh, vc_fzr, vc_xgr FROM zt_fzr ORDER BY l_ztbh", {}, [&](const SqlRow& r) {
    if (!out.empty()) out += ";";
    out += std::to_string(r.Int(0)) + ":" + std::string(r.Text(1)) + ":" + std::string(r.Text(2));
  });
  return out;
}

std::string StoreFixture::Holders() {
  std::string out;
  Raw()->Query("SELECT l_ztbh, vc_fzr FROM zt_fzr ORDER BY l_ztbh", {}, [&](const SqlRow& r) {
    out += (out.empty() ? "" : ";") + std::to_string(r.Int(0)) + ":" + std::string(r.Text(1));
  });
  return out;
}

// Each value ends in "|" and each row in a newline, with NULL spelled out to differ from an empty
// string. The count passed to dump must match the columns selected.
std::string StoreFixture::Tables() {
  auto store = Raw();
  std::string out;
  auto dump = [&](const std::string& sql, int cols) {
    store->Query(sql, {}, [&](const SqlRow& r) {
      for (int i = 0; i < cols; ++i) out += (r.IsNull(i) ? std::string("NULL") : std::string(r.Text(i))) + "|";
      out += "\n";
    });
  };
  dump("SELECT l_ztbh, vc_name, vc_fullname FROM zt_account ORDER BY l_ztbh", 3);
  dump("SELECT vc_code, vc_name FROM qv_user ORDER BY vc_code", 2);
  dump("SELECT l_ztbh, vc_fzr, vc_xgr, " + store->EpochSecondsOf("d_xgsj") + " FROM zt_fzr ORDER BY l_ztbh", 4);
  dump("SELECT vc_operator, vc_window, l_level FROM qv_right ORDER BY vc_operator, vc_window", 3);
  dump("SELECT l_id, l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, vc_czlx, l_pch FROM zt_fzr_history ORDER BY l_id", 7);
  return out;
}

std::string RowsText(const Recordset& rs) {
  // Walks a clone, so the caller's cursor stays where it was.
  auto copy = rs.Clone();
  std::string out;
  for (copy->MoveFirst(); !copy->Eof(); copy->MoveNext()) {
    if (!out.empty()) out += ";";
    for (int i = 0; i < copy->FieldCount(); ++i) {
      if (i) out += "|";
      Variant v = copy->Value(i);
      // Null is tested before the type, so a missing date gives "NULL" and a present one "T",
      // whatever its time. Rows (1, u1) and (2, null) become "1|u1;2|NULL".
      if (v.IsNull()) out += "NULL";
      else if (copy->Fields()[i].type == ftDateTime) out += "T";
      else out += v.ToString();
    }
  }
  return out;
}

std::string FieldsText(const Recordset& rs) {
  std::string out;
  for (const RsField& f : rs.Fields()) out += (out.empty() ? "" : ",") + f.name + ":" + FieldTypeName(f.type);
  return out;
}

// The apostrophe passes unchanged, so the result fits only attributes in double quotes: a"b<c
// becomes a&quot;b&lt;c.
std::string XmlAttr(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
