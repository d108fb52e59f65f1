// Schema versions, demo and generated data, and the store's own safety rules.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "tests/server/StoreFixture.h"

namespace {

class SchemaTest : public StoreTest {};

int64_t Count(Store& store, const std::string& sql) {
  int64_t n = -1;
  store.QueryInt(sql, {}, n);
  return n;
}

// SQLite, one desk's file, is made on first open; a shared PostgreSQL store only by qvserver init.
TEST_P(SchemaTest, CreatedOnFirstOpenAndKeptOnReopen) {
  if (IsPg()) {
    std::string error;
    EXPECT_EQ(OpenBusinessServer(conn_, "", &error), nullptr);
    EXPECT_EQ(error, "数据库中没有账套负责人数据（请先运行 qvserver init）");
    EXPECT_EQ(SchemaVersion(*Raw()), 0) << "the window made a schema";
    EnsureSchema(*Raw());  // what qvserver init does
  }
  {
    auto server = Server("");
    ASSERT_TRUE(server);
    EXPECT_EQ(SchemaVersion(server->GetStore()), kSchemaVersion);
    AddAccount(server->GetStore(), 7, "保留的账套", std::nullopt);
  }
  auto again = Server("");
  ASSERT_TRUE(again);
  std::string answer, error;
  EXPECT_EQ(again->Call("Account_Item", "<Param AccountID=\"7\"/>", answer, error), 1) << error;
}

TEST_P(SchemaTest, OlderStoreIsUpgradedKeepingItsRows) {
  {
    auto store = Raw();
    EnsureSchema(*store, 1);
    EXPECT_EQ(SchemaVersion(*store), 1);
    EXPECT_FALSE(store->TableExists("qv_dictionary"));
    AddAccount(*store, 5, "旧账套", std::nullopt);
  }
  if (IsPg()) {
    std::string error;
    EXPECT_EQ(OpenBusinessServer(conn_, "", &error), nullptr);
    EXPECT_NE(error.find("请先运行 qvserver init 升级"), std::string::npos) << error;
    EXPECT_EQ(SchemaVersion(*Raw()), 1) << "the window upgraded the schema";
    EnsureSchema(*Raw());
  }
  auto server = Server("");
  ASSERT_TRUE(server);
  EXPECT_EQ(SchemaVersion(server->GetStore()), kSchemaVersion);
  EXPECT_TRUE(server->GetStore().TableExists("qv_dictionary"));
  EXPECT_EQ(Count(server->GetStore(), "SELECT COUNT(*) FROM zt_account"), 1);
}

// A store of the version before the history's time index: SQLite's file upgrades itself on open,
// a PostgreSQL store only by its owner (neither an operator nor a role with no rights can); its
// rows stay as they were and the history is written and counted as before.
TEST_P(SchemaTest, Version5StoreGainsTheTimeIndexKeepingItsRows) {
  auto indexed = [&](Store& store) {
    return Count(store,
                 IsPg() ? "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema() "
                          "AND indexname = 'zt_fzr_history_xgsj'"
                        : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'zt_fzr_history_xgsj'");
  };
  {
    auto owner = Raw();
    EnsureSchema(*owner, 5);
    AddAccount(*owner, 1, "旧账套", std::nullopt);
    AddAccount(*owner, 2, "另一个账套", std::string("另一个账套全称"));
    AddUser(*owner, "u1", "张三");
    AddUser(*owner, "u2", "李四");
    Grant(*owner, "op3", kMaintenanceWindow, 3);
    if (IsPg()) {
      StoreTransaction t(*owner, true);
      for (const char* role : {"op3", "stranger"}) EnsureLoginRole(*owner, role);
      t.Commit();
    }
    for (const char* sql : {"INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES (1, 'u1', 'op3', {NOW})",
                            "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES (2, 'u1', 'op3', {NOW})",
                            "UPDATE zt_fzr SET vc_fzr = 'u2' WHERE l_ztbh = 1"}) {
      std::string text = sql;
      if (size_t at = text.find("{NOW}"); at != std::string::npos) text.replace(at, 5, owner->NowTimestamp());
      owner->Exec(text);
    }
    EXPECT_EQ(indexed(*owner), 0);
  }
  const std::string before = Tables();
  ASSERT_NE(before.find("修改"), std::string::npos) << "the fixture has history";
  if (IsPg()) {
    for (const char* role : {"op3", "stranger"}) {
      auto other = OpenStore(ConnAs(role));
      EXPECT_THROW(EnsureSchema(*other), StoreError) << role;
    }
    std::string error;
    EXPECT_EQ(OpenBusinessServer(ConnAs("op3"), "op3", &error), nullptr);
    EXPECT_NE(error.find("请先运行 qvserver init 升级"), std::string::npos) << error;
    EXPECT_EQ(SchemaVersion(*Raw()), 5);
    EXPECT_EQ(indexed(*Raw()), 0);
    EnsureSchema(*Raw());
  }
  auto server = Server("op3");
  ASSERT_TRUE(server);
  EXPECT_EQ(SchemaVersion(server->GetStore()), kSchemaVersion);
  EXPECT_EQ(indexed(server->GetStore()), 1);
  EXPECT_EQ(Tables(), before);
  std::string answer, error;
  ASSERT_GE(server->Call("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u2\"/>", answer, error), 0) << error;
  ASSERT_EQ(server->Call("Get_Ztfzrwh_History", "<p Group=\"day\"/>", answer, error), 2) << error;
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  std::string counts;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    counts += rs->Value("VC_CZLX").ToString() + rs->Value("L_COUNT").ToString() + ";";
  EXPECT_EQ(counts, "修改2;新增2;") << "all written today";
}

TEST_P(SchemaTest, NewerStoreIsRefused) {
  {
    auto store = Raw();
    EnsureSchema(*store);
    store->Exec("UPDATE qv_schema SET l_version = 99");
  }
  std::string error;
  EXPECT_EQ(OpenBusinessServer(conn_, "admin", &error), nullptr);
  EXPECT_NE(error.find("99"), std::string::npos) << error;
}

TEST_P(SchemaTest, DemoData) {
  {
    auto owner = Raw();
    EnsureSchema(*owner);
    ASSERT_TRUE(LoadDemoData(*owner));
    EXPECT_FALSE(LoadDemoData(*owner)) << "a second load writes nothing";
  }
  auto server = Server("admin");  // on PostgreSQL the demo load made the role
  ASSERT_TRUE(server);
  Store& store = server->GetStore();
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM zt_account"), 120);
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM qv_user"), 25);
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM zt_fzr"), 80);
  EXPECT_GT(Count(store, "SELECT COUNT(*) FROM zt_account WHERE vc_fullname IS NULL"), 10);
  EXPECT_EQ(server->FormGrant(kMaintenanceWindow), 3);
  std::vector<std::pair<std::string, std::string>> users;
  ASSERT_EQ(server->Dictionary("用户列表", users), 25);
  EXPECT_EQ(users.front(), (std::pair<std::string, std::string>{"admin", "系统管理员"}));
  std::string answer, error;
  ASSERT_EQ(server->Call("Account_Item", "<Param AccountID=\"1\"/>", answer, error), 1);
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Value("vc_name").ToString(), "华夏成长混合");
  EXPECT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"\"/>", answer, error), 80);
}

TEST_P(SchemaTest, SeedMakesGeneratedStores) {
  auto owner = Raw();
  EnsureSchema(*owner);
  EXPECT_THROW(SeedData(*owner, 5, 2, 6), AdminError);
  SeedData(*owner, 1000, 20, 900);
  auto server = Server("admin");
  ASSERT_TRUE(server);
  Store& store = *owner;
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM zt_account"), 1000);
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM qv_user"), 21);  // with the demo operator
  EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM zt_fzr"), 900);
  EXPECT_THROW(SeedData(store, 10, 1, 1), AdminError) << "a store with data is not seeded again";
  std::string answer, error;
  EXPECT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"\"/>", answer, error), 900);
  // Lists longer than one statement's worth of parameters.
  std::string ids;
  for (int i = 1; i <= 1000; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  EXPECT_EQ(server->Call("Exist_ZTFZR", "<param FundID=\"" + ids + "\"/>", answer, error), 900) << error;
  EXPECT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"" + ids + "\"/>", answer, error), 900) << error;
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  rs->MoveLast();
  EXPECT_EQ(rs->Value("L_ZTBH").ToInt(), 900) << "chunks keep the order";
}

TEST_P(SchemaTest, AdminChecks) {
  auto owner = Raw();
  EnsureSchema(*owner);
  Store& store = *owner;
  AddAccount(store, 1, "甲", std::nullopt);
  EXPECT_THROW(AddAccount(store, 1, "乙", std::nullopt), AdminError);
  EXPECT_THROW(AddAccount(store, -1, "乙", std::nullopt), AdminError);
  EXPECT_THROW(AddAccount(store, 4294967296LL, "乙", std::nullopt), AdminError);
  EXPECT_THROW(AddAccount(store, 2, "", std::nullopt), AdminError);
  EXPECT_THROW(AddAccount(store, 2, std::string(101 * 3, 'x'), std::nullopt), AdminError);
  AddUser(store, "u1", "张三");
  EXPECT_THROW(AddUser(store, "u1", "李四"), AdminError);
  EXPECT_THROW(AddUser(store, std::string(33, 'a'), "李四"), AdminError);
  AddUser(store, std::string(32, 'a'), "李四");
  EXPECT_THROW(AddUser(store, "u,2", "李四"), AdminError);
  Grant(store, "u1", kMaintenanceWindow, 2);
  Grant(store, "u1", kMaintenanceWindow, 1);  // replaces
  EXPECT_THROW(Grant(store, "u1", kMaintenanceWindow, -1), AdminError);
  auto u1 = Server("u1");  // on PostgreSQL user add made the role
  ASSERT_TRUE(u1);
  EXPECT_EQ(u1->FormGrant(kMaintenanceWindow), 1);
}

TEST_P(SchemaTest, DatabaseDateIsTheServerClock) {
  EnsureSchema(*Raw());
  auto server = Server("");
  ASSERT_TRUE(server);
  double days = 0;
  ASSERT_TRUE(server->DatabaseDate(days));
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  double local = EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_NEAR(days, local, 2.0 / 1440);
}

// What a window title shows of the store: the file's name, or host, port and database.
TEST_P(SchemaTest, DescribesItselfForATitle) {
  auto store = Raw();
  if (IsPg())
    EXPECT_TRUE(std::regex_match(store->Describe(), std::regex(R"(^[^/:]+:[0-9]+/[A-Za-z0-9_]+$)"))) << store->Describe();
  else
    EXPECT_EQ(store->Describe(), "store.db");
}

INSTANTIATE_TEST_SUITE_P(Stores, SchemaTest, QV_STORE_BACKENDS);

// Passwords belong in libpq's password or service file; a connection text holding one is refused
// before anything connects, and no message repeats it.
TEST(StoreErrors, PasswordInConnectionTextRefused) {
  for (const char* conn : {"host=127.0.0.1 port=1 user=x password=hunter2", "postgresql://x:hunter2@127.0.0.1:1/db",
                           "host=127.0.0.1 password='hunter2 x' user=x"}) {
    std::string error;
    EXPECT_EQ(OpenBusinessServer(conn, "a", &error), nullptr) << conn;
    EXPECT_NE(error.find("不能包含密码"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
}

TEST(StoreErrors, PasswordsNeverShown) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"host=h password=secret user=u", "host=h password=*** user=u"},
      {"password = 'a b\\' c' dbname=x", "password = *** dbname=x"},
      {"postgresql://user:secret@host/db", "postgresql://user:***@host/db"},
      {"PASSWORD=abc", "PASSWORD=***"},
      {"no secret here", "no secret here"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripPasswords(c.in), c.out);
}

TEST(StoreErrors, UnreachableServerIsAClearError) {
  std::string error;
  EXPECT_EQ(OpenBusinessServer("host=127.0.0.1 port=1 dbname=x user=x connect_timeout=2", "a", &error), nullptr);
  EXPECT_NE(error.find("无法连接"), std::string::npos) << error;
  EXPECT_EQ(OpenBusinessServer("host=127.0.0.1 port=1 dbname='x", "a", &error), nullptr);
  EXPECT_NE(error.find("连接串无效"), std::string::npos) << error;
  EXPECT_EQ(OpenBusinessServer("sqlite:/nonexistent-dir/x/y.db", "a", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
