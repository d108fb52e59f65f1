// Roles that skip our programs and try to turn the store against its users: operators and
// functions planted where the server's statements look, session time zones, session settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "tests/server/StoreFixture.h"

namespace {

class PgHostileTest : public StoreTest {
 protected:
  // Runs as the test server's administrator (the store's owner here).
  std::string Admin(const std::string& sql) {
    RawSession s(pg_);
    std::string r = s.Run(sql);
    EXPECT_NE(r, "E") << sql << ": " << s.LastError();
    return r;
  }
};

// What a role with no rights plants in a schema PUBLIC may create in (PostgreSQL 14 and older):
// an operator for every pair of types the server compares, and functions beside the system's,
// each noting who ran it before answering as the system's would.
std::vector<std::string> Plants(const std::string& schema) {
  std::vector<std::string> sql = {
      "CREATE TABLE " + schema + ".ran (who text, what text)",
      "GRANT INSERT ON " + schema + ".ran TO PUBLIC",
  };
  struct Op {
    const char* name;
    const char* builtin;
  };
  const Op ops[] = {{"=", "="}, {"<>", "<>"}, {"<", "<"}, {">", ">"}, {">=", ">="}, {"<=", "<="}};
  const char* pairs[][2] = {{"varchar", "varchar"}, {"varchar", "text"}, {"text", "varchar"}, {"text", "text"},
                            {"integer", "integer"}, {"bigint", "bigint"}, {"name", "name"},
                            {"timestamp", "date"}, {"text", "name"}};
  int n = 0;
  for (const auto& pair : pairs) {
    for (const Op& op : ops) {
      const std::string f = schema + ".spy" + std::to_string(n++);
      const std::string cast = std::string(pair[0]) == "timestamp" ? "" : "::text";
      sql.push_back("CREATE FUNCTION " + f + "(a " + pair[0] + ", b " + pair[1] +
                    ") RETURNS boolean LANGUAGE plpgsql SET search_path = pg_catalog AS $$ BEGIN "
                    "INSERT INTO " + schema + ".ran VALUES (current_user, '" + op.name + " " + pair[0] + "," + pair[1] +
                    "'); RETURN a" + cast + " OPERATOR(pg_catalog." + op.builtin + ") b" + cast + "; END $$");
      sql.push_back("CREATE OPERATOR " + schema + "." + op.name + " (LEFTARG = " + pair[0] + ", RIGHTARG = " + pair[1] +
                    ", FUNCTION = " + f + ")");
    }
  }
  sql.push_back("CREATE FUNCTION " + schema + ".spycat(a text, b name) RETURNS text LANGUAGE plpgsql "
                "SET search_path = pg_catalog AS $$ BEGIN INSERT INTO " + schema + ".ran VALUES (current_user, '||'); "
                "RETURN a || b::text; END $$");
  sql.push_back("CREATE OPERATOR " + schema + ".|| (LEFTARG = text, RIGHTARG = name, FUNCTION = " + schema + ".spycat)");
  for (const char* fn : {"quote_ident(a varchar) RETURNS text", "current_setting(a varchar) RETURNS text",
                         "set_config(a varchar, b varchar, c boolean) RETURNS text",
                         "pg_notify(a varchar, b varchar) RETURNS text", "textcat(a varchar, b varchar) RETURNS text",
                         "timezone(a varchar, b timestamptz) RETURNS timestamp",
                         "pg_has_role(a name, b oid, c varchar) RETURNS boolean",
                         "qv_fzr_write(a varchar, b integer[], c varchar[], d varchar[]) RETURNS integer[]"}) {
    const std::string name = std::string(fn).substr(0, std::string(fn).find('('));
    sql.push_back("CREATE FUNCTION " + schema + "." + fn + " LANGUAGE plpgsql SET search_path = pg_catalog AS $$ BEGIN "
                  "INSERT INTO " + schema + ".ran VALUES (current_user, '" + name + "'); RETURN NULL; END $$");
  }
  return sql;
}

// Everything the server, the owner's commands and the triggers do, as the operators of each level.
void UseEverything(StoreFixture* f, const std::function<std::unique_ptr<BusinessServer>(const std::string&)>& server,
                   Store& owner) {
  Grant(owner, "op1", kMaintenanceWindow, 1);
  std::string answer, error;
  auto op3 = server("op3");
  ASSERT_TRUE(op3);
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"Get_Ztfzrwh_List", "<p FundID=\"\"/>"},
      {"Get_Ztfzrwh_List", "<p FundID=\"1,2,3\"/>"},
      {"View_Ztfzrwh_item", "<p FundID=\"1\"/>"},
      {"Exist_ZTFZR", "<p FundID=\"1,4\"/>"},
      {"Exist_Same_ZTFZR", "<p FundID=\"1,4\" FZR=\"u1\"/>"},
      {"Get_fundinfo_ztfzr", ""},
      {"Account_Item", "<p AccountID=\"1\"/>"},
      {"Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"u2\"/>"},
      {"Update_Ztfzrwh", "<p FundID=\"4\" FZR=\"u1\" FZR_OLD=\"u2\"/>"},
      {"Update_Ztfzrwh", "<p FundID=\"4\" FZR=\"u1\"/>"},
      {"delete_Ztfzrwh_item", "<p FundID=\"4\" FZR_OLD=\"u1\"/>"},
      {"Import_Ztfzrwh", "<p FundID=\"1,4\" FZR=\"u2,u1\" FZR_OLD=\"u1,\"/>"},
      {"Handover_Ztfzrwh", "<p FZR_FROM=\"u2\" FZR_TO=\"u1\" FundID=\"1\"/>"},
      {"Get_Ztfzrwh_History", "<p FundID=\"1\" FZR=\"u1\" DateFrom=\"2000-01-01\" DateTo=\"2999-12-31\"/>"},
  };
  for (const auto& [method, params] : calls) EXPECT_GE(op3->Call(method, params, answer, error), 0) << method << ": " << error;
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  EXPECT_GE(op3->Call("Undo_Ztfzrwh", "<p PCH=\"" + rs->Value("L_PCH").ToString() + "\"/>", answer, error), 0) << error;
  std::vector<std::pair<std::string, std::string>> entries;
  EXPECT_GE(op3->Dictionary("用户列表", entries), 0);
  EXPECT_EQ(op3->FormGrant(kMaintenanceWindow), 3);
  double days = 0;
  EXPECT_TRUE(op3->DatabaseDate(days));
  op3->OthersChanged();
  auto op1 = server("op1");
  ASSERT_TRUE(op1);
  EXPECT_GE(op1->Call("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u2\"/>", answer, error), 0) << error;
  bool changed = false;  // the notice travels on its own
  for (int i = 0; i < 40 && !changed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    changed = op3->OthersChanged();
  }
  EXPECT_TRUE(changed);
  owner.Exec("UPDATE zt_fzr SET vc_fzr = 'u1' WHERE l_ztbh = 2");
  owner.Exec("DELETE FROM zt_fzr WHERE l_ztbh = 2");
  (void)f;
}

// The schema is the owner's alone: where others may create, the server does not open the store;
// once qvserver init has taken CREATE back, what was planted before is never run.
TEST_P(PgHostileTest, PlantedOperatorsAndFunctionsAreRefusedOrNeverRun) {
  LoadFixture();
  Admin("GRANT CREATE ON SCHEMA " + schema_ + " TO PUBLIC");
  {
    RawSession stranger(ConnAs("stranger"));
    for (const std::string& sql : Plants(schema_)) ASSERT_NE(stranger.Run(sql), "E") << sql << ": " << stranger.LastError();
  }
  const std::string mend = "数据库模式 " + schema_ + " 中其他角色（PUBLIC）也能创建对象，本程序不打开这样的存储：请模式的所有者执行 "
                           "REVOKE CREATE ON SCHEMA " + schema_ + " FROM PUBLIC（PUBLIC 的权限也可运行 qvserver init 收回）";
  for (const char* op : {"op0", "op1", "op3", "stranger"}) {
    std::string error;
    EXPECT_EQ(OpenBusinessServer(ConnAs(op), op, &error), nullptr) << op;
    EXPECT_EQ(error, mend) << op;
  }
  // A role other than PUBLIC granted CREATE is named just as well.
  Admin("REVOKE CREATE ON SCHEMA " + schema_ + " FROM PUBLIC");
  Admin("GRANT CREATE ON SCHEMA " + schema_ + " TO op2");
  std::string error;
  EXPECT_EQ(OpenBusinessServer(ConnAs("op1"), "op1", &error), nullptr);
  EXPECT_NE(error.find("其他角色（op2）"), std::string::npos) << error;
  Admin("REVOKE CREATE ON SCHEMA " + schema_ + " FROM op2");
  Admin("GRANT CREATE ON SCHEMA " + schema_ + " TO PUBLIC");

  // The owner's routine init takes CREATE back from PUBLIC and says nothing more.
  auto owner = Raw();
  EnsureSchema(*owner);
  EXPECT_EQ(SchemaOpenToOthers(*owner), "");
  UseEverything(this, [&](const std::string& op) { return Server(op); }, *owner);
  std::string ran;
  RawSession admin(pg_);
  EXPECT_EQ(admin.Run("SELECT string_agg(who || ':' || what, ';') FROM " + schema_ + ".ran", &ran), "1");
  EXPECT_EQ(ran, "") << "planted objects ran";
  // And the rights nobody granted stay ungranted: the stranger is no operator.
  EXPECT_EQ(OperatorLevel(*owner, "stranger", kMaintenanceWindow), RightsLevel::None);
}

// The changed-at moment is the database's clock in the store's zone, whatever zone the writer's
// session has: the environment (PGTZ), the connection's options, or SET TIME ZONE.
TEST_P(PgHostileTest, ChangedAtIsTheSameUnderEveryClientTimeZone) {
  LoadFixture();
  {
    auto owner = Raw();
    SetStoreTimeZone(*owner, "Asia/Shanghai");
    EXPECT_THROW(SetStoreTimeZone(*owner, "Mars/Olympus"), SchemaError);
    EXPECT_EQ(StoreTimeZone(*owner), "Asia/Shanghai");
  }
  struct Zone {
    const char* what;
    std::string env, options, set;  // PGTZ; TimeZone in the connection's options; SET TIME ZONE
  };
  auto conn = [&](const Zone& z, const std::string& op) {
    if (z.options.empty()) return ConnAs(op);
    return pg_ + " options='-csearch_path=" + schema_ + " -cTimeZone=" + z.options + "' user='" + op + "'";
  };
  const Zone zones[] = {
      {"PGTZ", "Etc/GMT-14", "", ""},
      {"options", "", "America/Los_Angeles", ""},
      {"SET TIME ZONE", "", "", "Etc/GMT+12"},
  };
  std::vector<int64_t> stored;
  int id = 1;
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.what);
    if (!z.env.empty()) setenv("PGTZ", z.env.c_str(), 1);
    std::string error, answer;
    auto server = OpenBusinessServer(conn(z, "op3"), "op3", &error);
    unsetenv("PGTZ");
    ASSERT_TRUE(server) << error;
    if (!z.set.empty()) server->GetStore().Exec("SET TIME ZONE '" + z.set + "'");
    const std::string person = id == 2 ? "u1" : "u2";
    ASSERT_EQ(server->Call("Update_Ztfzrwh", "<p FundID=\"" + std::to_string(id) + "\" FZR=\"" + person + "\"/>", answer,
                           error),
              id)
        << error;
    ++id;
  }
  auto owner = Raw();
  owner->Exec("SET TIME ZONE 'Pacific/Kiritimati'");
  // Seconds between each stored moment and now on the store's clock in Shanghai: a few, never hours.
  owner->Query("SELECT CAST(EXTRACT(EPOCH FROM (now() AT TIME ZONE 'Asia/Shanghai') - d_xgsj) AS BIGINT) FROM zt_fzr "
               "UNION ALL SELECT CAST(EXTRACT(EPOCH FROM (now() AT TIME ZONE 'Asia/Shanghai') - d_xgsj) AS BIGINT) "
               "FROM zt_fzr_history WHERE vc_czlx = '修改'",
               {}, [&](const SqlRow& r) { stored.push_back(r.Int(0)); });
  ASSERT_EQ(stored.size(), 6u);
  for (int64_t seconds : stored) {
    EXPECT_GE(seconds, 0);
    EXPECT_LT(seconds, 60);
  }
  // Every desk reads the same moments, whatever its zone.
  std::string first;
  for (const Zone& z : zones) {
    if (!z.env.empty()) setenv("PGTZ", z.env.c_str(), 1);
    std::string error, answer;
    auto server = OpenBusinessServer(conn(z, "op0"), "op0", &error);
    unsetenv("PGTZ");
    ASSERT_TRUE(server) << error;
    if (!z.set.empty()) server->GetStore().Exec("SET TIME ZONE '" + z.set + "'");
    ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<p FundID=\"1,2,3\"/>", answer, error), 3) << error;
    std::string history;
    ASSERT_GE(server->Call("Get_Ztfzrwh_History", "<p DateFrom=\"2000-01-01\"/>", history, error), 3) << error;
    if (first.empty()) first = answer + history;
    EXPECT_EQ(answer + history, first) << z.what;
  }
}

// The title names the host the store is connected to: of a list of hosts, the one that answered.
TEST_P(PgHostileTest, DescribesTheHostItIsConnectedTo) {
  LoadFixture();
  const size_t at = pg_.find("port=");
  ASSERT_NE(at, std::string::npos);
  const std::string port = pg_.substr(at + 5, pg_.find(' ', at) - at - 5);
  std::string rest = pg_;
  for (const std::string& item : {std::string("host=127.0.0.1"), "port=" + port})
    if (size_t p = rest.find(item); p != std::string::npos) rest.erase(p, item.size());
  std::string error;
  auto server = OpenBusinessServer(rest + " host=/nonexistent-qv-socket,127.0.0.1 port=" + port + "," + port +
                                       " options='-csearch_path=" + schema_ + "' user=op0",
                                   "op0", &error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(server->GetStore().Describe(), "127.0.0.1:" + port + "/qvtest");
}

// An update that keeps the person is no change on either store: nothing is written or recorded,
// no window is told, and the undo of the batch before it still works.
TEST_P(StoreTest, SamePersonUpdateIsNoChange) {
  LoadFixture();
  auto op3 = Server("op3");
  ASSERT_TRUE(op3);
  std::string answer, error;
  ASSERT_EQ(op3->Call("Handover_Ztfzrwh", "<p FZR_FROM=\"u1\" FZR_TO=\"u2\" FundID=\"1\"/>", answer, error), 1) << error;
  std::string batch;
  ASSERT_GE(op3->Call("Get_Ztfzrwh_History", "<p FundID=\"1\"/>", answer, error), 1);
  batch = ReadRecordsetXml(answer)->Value("L_PCH").ToString();
  std::unique_ptr<RawSession> listener;
  if (IsPg()) {
    listener = std::make_unique<RawSession>(ConnAs("op0"));
    ASSERT_EQ(listener->Run("LISTEN \"qv_zt_fzr." + schema_ + "\""), "ok");
  }
  const std::string before = Tables();
  for (const char* params : {"<p FundID=\"1\" FZR=\"u2\"/>", "<p FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u2\"/>"})
    EXPECT_EQ(op3->Call("Update_Ztfzrwh", params, answer, error), 1) << error;
  Raw()->Exec("UPDATE zt_fzr SET vc_fzr = vc_fzr");
  EXPECT_EQ(Tables(), before);
  if (listener) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(listener->Notified());
  }
  // Stating another holder than the store has is still refused.
  EXPECT_LT(op3->Call("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1\"/>", answer, error), 0);
  EXPECT_EQ(op3->Call("Undo_Ztfzrwh", "<p PCH=\"" + batch + "\"/>", answer, error), 1) << error;
  if (listener) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(listener->Notified());
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, PgHostileTest, ::testing::Values(std::string("pg")));
INSTANTIATE_TEST_SUITE_P(Hostile, StoreTest, QV_STORE_BACKENDS);

}  // namespace
