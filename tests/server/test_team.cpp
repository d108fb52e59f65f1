// A store shared by several operators: the database's own rights, the session role as the
// operator, bounded waits and one consistent list.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/PgStore.h"
#include "server/Schema.h"
#include "services/dataaccess/DataAccess.h"
#include "tests/server/StoreFixture.h"

namespace {

// Roles of this test only (roles belong to the whole test server, shared by parallel tests).
class TestRoles {
 public:
  TestRoles(const std::string& admin, int count) : admin_(admin) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::string base = "qvrole_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                       std::to_string(rd() % 100000);
    for (int i = 0; i < count; ++i) names_.push_back(base + "_" + std::to_string(i));
  }
  ~TestRoles() {
    RawSession s(admin_);
    for (const std::string& n : names_) s.Run("DROP ROLE IF EXISTS \"" + n + "\"");
  }
  const std::string& operator[](size_t i) const { return names_[i]; }
 private:
  std::string admin_;
  std::vector<std::string> names_;
};

class TeamTest : public StoreTest {};
class PgTeamTest : public StoreTest {};

// Roles of levels 0 to 3 and one with no rights run SQL by themselves: plain SQL only reads, so
// nobody but the owner can lock what the windows need; writing goes through the store's function,
// which allows what the window would.
TEST_P(PgTeamTest, RawSqlOfEachLevelIsHeldToIt) {
  LoadFixture();
  constexpr int kRoles = 5;  // levels 0..3, then no rights at all
  TestRoles roles(pg_, kRoles);
  {
    auto owner = Raw();
    StoreTransaction t(*owner, true);
    for (int i = 0; i < kRoles; ++i) EnsureLoginRole(*owner, roles[i]);
    t.Commit();
    for (int level = 0; level < 4; ++level) Grant(*owner, roles[level], kMaintenanceWindow, level);
  }
  struct Case {
    const char* what;
    std::string sql;
    const char* outcome[kRoles];  // by level 0..3, no rights: rows changed or returned, "ok", or "E"
  };
  const Case cases[] = {
      {"insert", "INSERT INTO zt_fzr (l_ztbh, vc_fzr) VALUES (4, 'u2')", {"E", "E", "E", "E", "E"}},
      {"update", "UPDATE zt_fzr SET vc_fzr = 'u2' WHERE l_ztbh = 1", {"E", "E", "E", "E", "E"}},
      {"delete", "DELETE FROM zt_fzr WHERE l_ztbh = 3", {"E", "E", "E", "E", "E"}},
      {"add through the function", "SELECT qv_fzr_write(NULL, '{4}', '{\"\"}', '{u2}')", {"E", "1", "1", "1", "E"}},
      {"change through the function", "SELECT qv_fzr_write(NULL, '{1}', '{u1}', '{u2}')", {"E", "1", "1", "1", "E"}},
      {"remove through the function", "SELECT qv_fzr_write(NULL, '{3}', '{张三丰}', '{\"\"}')",
       {"E", "E", "1", "1", "E"}},
      {"label a plain change", "SELECT qv_fzr_write('改名', '{1}', '{u1}', '{u2}')", {"E", "E", "E", "E", "E"}},
      {"insert forging who", "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr) VALUES (4, 'u2', 'op3')",
       {"E", "E", "E", "E", "E"}},
      {"update moving an account set", "UPDATE zt_fzr SET l_ztbh = 4 WHERE l_ztbh = 1", {"E", "E", "E", "E", "E"}},
      {"lock the table", "LOCK TABLE zt_fzr IN ACCESS EXCLUSIVE MODE", {"E", "E", "E", "E", "E"}},
      {"lock the table for writes", "LOCK TABLE zt_fzr IN SHARE ROW EXCLUSIVE MODE", {"E", "E", "E", "E", "E"}},
      {"lock the table as a writer", "LOCK TABLE zt_fzr IN ROW EXCLUSIVE MODE", {"E", "E", "E", "E", "E"}},
      {"lock the rights", "LOCK TABLE qv_right IN EXCLUSIVE MODE", {"E", "E", "E", "E", "E"}},
      {"lock the people", "LOCK TABLE qv_user IN SHARE MODE", {"E", "E", "E", "E", "E"}},
      {"lock rows", "SELECT 1 FROM zt_fzr WHERE l_ztbh = 1 FOR UPDATE", {"E", "E", "E", "E", "E"}},
      {"lock rows lightly", "SELECT 1 FROM zt_fzr FOR KEY SHARE", {"E", "E", "E", "E", "E"}},
      {"lock a person", "SELECT 1 FROM qv_user FOR KEY SHARE", {"E", "E", "E", "E", "E"}},
      // What SELECT allows blocks only a change of the schema, never a reader or a writer.
      {"read lock", "LOCK TABLE zt_fzr IN ACCESS SHARE MODE", {"ok", "ok", "ok", "ok", "ok"}},
      {"write the rights", "INSERT INTO qv_right VALUES ('x', 'TFrmZTFZRWH_Container', 3)", {"E", "E", "E", "E", "E"}},
      {"raise the own level", "UPDATE qv_right SET l_level = 3", {"E", "E", "E", "E", "E"}},
      {"write the users", "INSERT INTO qv_user VALUES ('x', 'x')", {"E", "E", "E", "E", "E"}},
      {"remove a user", "DELETE FROM qv_user WHERE vc_code = 'u2'", {"E", "E", "E", "E", "E"}},
      {"write the account sets", "UPDATE zt_account SET vc_name = 'x'", {"E", "E", "E", "E", "E"}},
      {"write the action marker", "INSERT INTO qv_action VALUES (1, '撤销')", {"E", "E", "E", "E", "E"}},
      {"empty the table", "TRUNCATE zt_fzr", {"E", "E", "E", "E", "E"}},
      {"switch the policies off", "ALTER TABLE zt_fzr DISABLE ROW LEVEL SECURITY", {"E", "E", "E", "E", "E"}},
      {"switch the stamp off", "ALTER TABLE zt_fzr DISABLE TRIGGER zt_fzr_stamp", {"E", "E", "E", "E", "E"}},
      {"replace the stamp", "CREATE OR REPLACE FUNCTION qv_fzr_stamp() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RETURN NEW; END $$", {"E", "E", "E", "E", "E"}},
      {"create in the schema", "CREATE TABLE mine (x int)", {"E", "E", "E", "E", "E"}},
      {"read", "SELECT * FROM zt_fzr", {"3", "3", "3", "3", "3"}},
  };
  const std::string before = Tables();
  for (int i = 0; i < kRoles; ++i) {
    RawSession s(ConnAs(roles[i]));
    ASSERT_TRUE(s.Ok()) << s.Error();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (i < 4 ? " at level " + std::to_string(i) : " with no rights"));
      ASSERT_EQ(s.Run("BEGIN"), "ok");
      EXPECT_EQ(s.Run(c.sql), c.outcome[i]) << s.LastError();
      s.Run("ROLLBACK");
    }
    // Who and when are the database's: the function's write is the role's, now.
    if (i >= 1 && i < 4) {
      std::string who;
      ASSERT_EQ(s.Run("BEGIN"), "ok");
      EXPECT_EQ(s.Run("SELECT qv_fzr_write(NULL, '{1}', '{u1}', '{u2}')"), "1") << s.LastError();
      EXPECT_EQ(s.Run("SELECT vc_xgr || '@' || (d_xgsj > LOCALTIMESTAMP - INTERVAL '1 minute') FROM zt_fzr "
                      "WHERE l_ztbh = 1",
                      &who),
                "1")
          << s.LastError();
      EXPECT_EQ(who, roles[i] + "@true");
      s.Run("ROLLBACK");
    }
  }
  EXPECT_EQ(Tables(), before);
}

// What a role of level 1 can still do to others: hold the rows it changed in a transaction it
// leaves open. Readers never wait; a writer of those rows waits the lock timeout; and the server
// ends the idle transaction after kIdleTransactionSeconds (the default grant sets for the role).
TEST_P(PgTeamTest, IdleTransactionOfALevelOneRoleIsEnded) {
  LoadFixture();
  TestRoles roles(pg_, 1);
  {
    auto owner = Raw();
    StoreTransaction t(*owner, true);
    EnsureLoginRole(*owner, roles[0]);
    t.Commit();
    Grant(*owner, roles[0], kMaintenanceWindow, 1);
  }
  RawSession holder(ConnAs(roles[0]));
  ASSERT_TRUE(holder.Ok()) << holder.Error();
  std::string limit;
  ASSERT_EQ(holder.Run("SHOW idle_in_transaction_session_timeout", &limit), "1");
  EXPECT_EQ(limit, std::to_string(kIdleTransactionSeconds) + "s");
  ASSERT_EQ(holder.Run("BEGIN"), "ok");
  ASSERT_EQ(holder.Run("SELECT qv_fzr_write(NULL, '{1}', '{u1}', '{u2}')"), "1") << holder.LastError();
  StoreOptions options;
  options.lockTimeoutMs = 500;
  std::string error, answer;
  auto server = OpenBusinessServer(ConnAs("op3"), "op3", &error, options);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(server->Call("Get_Ztfzrwh_List", "<P FundID=\"\"/>", answer, error), 3) << error;
  EXPECT_EQ(server->Call("Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"张三丰\" FZR_OLD=\"u1\"/>", answer, error),
            BusinessServer::kStoreUnavailable);
  const auto start = std::chrono::steady_clock::now();
  int rc = BusinessServer::kStoreUnavailable;
  while (rc == BusinessServer::kStoreUnavailable &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rc = server->Call("Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"张三丰\" FZR_OLD=\"u1\"/>", answer, error);
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(rc, 1) << error;
  EXPECT_LT(waited, kIdleTransactionSeconds + 3.0);
  EXPECT_EQ(holder.Run("COMMIT"), "E");  // its session was ended with the transaction
  EXPECT_EQ(Assignments(), "1:张三丰:op3;2:" + std::string(kQuotedUser) + ":op3;3:张三丰:op3");
}

// --user names the operator on SQLite only; on PostgreSQL it must be the session role.
TEST_P(PgTeamTest, NamedOperatorMustBeTheSessionRole) {
  LoadFixture();
  std::string error;
  EXPECT_EQ(OpenBusinessServer(ConnAs("op1"), "op3", &error), nullptr);
  EXPECT_EQ(error, "登录被拒绝：PostgreSQL 上的操作员是数据库角色 op1，不能以 op3 登录");
  EXPECT_FALSE(OpenDataAccess(ConnAs("op1"), "op3", &error));
  EXPECT_NE(error.find("登录被拒绝"), std::string::npos) << error;
  auto server = OpenBusinessServer(ConnAs("op1"), "op1", &error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(server->Operator(), "op1");
  // A server made over a store directly is the role too, whatever the caller names.
  EXPECT_EQ(BusinessServer(OpenStore(ConnAs("op2")), "op3").Operator(), "op2");
}

// The window opens the schema the conninfo or the settings name, else public, and never one of
// the role's own name; it makes nothing there.
TEST_P(PgTeamTest, StoreSchemaIsNamedNeverGuessed) {
  LoadFixture();
  TestRoles roles(pg_, 1);
  RawSession admin(pg_);
  {
    auto owner = Raw();
    StoreTransaction t(*owner, true);
    EnsureLoginRole(*owner, roles[0]);
    t.Commit();
    Grant(*owner, roles[0], kMaintenanceWindow, 1);
  }
  ASSERT_EQ(admin.Run("CREATE SCHEMA \"" + roles[0] + "\" AUTHORIZATION \"" + roles[0] + "\""), "ok")
      << admin.LastError();
  const std::string plain = pg_ + " user='" + roles[0] + "'";  // no search_path of its own
  {
    PgStore store(plain);
    EXPECT_EQ(store.Schema(), "public");
    int64_t n = 0;
    std::string current;
    store.Query("SELECT current_schema()", {}, [&](const SqlRow& r) { current = std::string(r.Text(0)); });
    EXPECT_EQ(current, "public");
    (void)n;
  }
  std::string error;
  if (OpenBusinessServer(plain, "", &error) == nullptr) {
    EXPECT_EQ(error, "数据库中没有账套负责人数据（请先运行 qvserver init）");
  }
  std::string tables;
  admin.Run("SELECT count(*) FROM pg_tables WHERE schemaname = '" + roles[0] + "'", &tables);
  EXPECT_EQ(tables, "0") << "a store was made in the role's own schema";
  // Named by the settings, or by the conninfo (after a "$user" it skips), the store opens.
  StoreOptions named;
  named.schema = schema_;
  auto bySettings = OpenBusinessServer(plain, "", &error, named);
  ASSERT_TRUE(bySettings) << error;
  std::string answer;
  EXPECT_EQ(bySettings->Call("Get_Ztfzrwh_List", "<P FundID=\"\"/>", answer, error), 3) << error;
  auto byConninfo = OpenBusinessServer(plain + " options='-csearch_path=\"$user\",\"" + schema_ + "\"'", "", &error);
  ASSERT_TRUE(byConninfo) << error;
  EXPECT_EQ(byConninfo->Call("Get_Ztfzrwh_List", "<P FundID=\"\"/>", answer, error), 3) << error;
  admin.Run("DROP SCHEMA \"" + roles[0] + "\" CASCADE");
}

// Another session holds the row in an idle transaction: the call gives up after the lock wait
// with "busy" and -2, it does not hang.
TEST_P(PgTeamTest, HeldRowLockIsAnsweredWithinTheLockTimeout) {
  LoadFixture();
  RawSession holder(conn_);
  ASSERT_EQ(holder.Run("BEGIN"), "ok");
  ASSERT_EQ(holder.Run("SELECT 1 FROM zt_fzr WHERE l_ztbh = 1 FOR UPDATE"), "1") << holder.LastError();
  StoreOptions options;
  options.lockTimeoutMs = 1000;
  std::string error;
  auto server = OpenBusinessServer(ConnAs("op3"), "op3", &error, options);
  ASSERT_TRUE(server) << error;
  ASSERT_TRUE(OpenDataAccess(ConnAs("op3"), "op3", options, &error)) << error;
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto&& call) {
    auto start = Clock::now();
    int rc = call();
    return std::pair<int, double>(rc, std::chrono::duration<double>(Clock::now() - start).count());
  };
  std::string answer;
  auto [rc, seconds] = timed([&] {
    return server->Call("Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1\"/>", answer, error);
  });
  EXPECT_EQ(rc, BusinessServer::kStoreUnavailable);
  EXPECT_EQ(error.rfind("数据库忙或等待超时，请稍后重试（", 0), 0u) << error;
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 2.0);
  Variant result;
  auto [rc2, seconds2] = timed([&] {
    return BussinessMethod("delete_Ztfzrwh_item", "<P FundID=\"1\" FZR_OLD=\"u1\"/>", result, error);
  });
  EXPECT_EQ(rc2, kStoreUnavailable);
  EXPECT_EQ(error.rfind("数据库忙或等待超时，请稍后重试（", 0), 0u) << error;
  EXPECT_LT(seconds2, 2.0);
  // Reading is not held up, and once the lock is gone the write goes through.
  EXPECT_EQ(server->Call("View_Ztfzrwh_item", "<P FundID=\"1\"/>", answer, error), 1) << error;
  holder.Run("ROLLBACK");
  EXPECT_EQ(server->Call("Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1\"/>", answer, error), 1) << error;
  CloseDataAccess();
}

TEST_P(PgTeamTest, StatementTimeoutIsBusy) {
  LoadFixture();
  StoreOptions options;
  options.statementTimeoutMs = 300;
  auto store = OpenStore(conn_, options);
  try {
    store->Exec("SELECT pg_sleep(5)");
    ADD_FAILURE() << "no timeout";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Busy) << e.what();
  }
  // The session goes on.
  int64_t one = 0;
  EXPECT_TRUE(store->QueryInt("SELECT 1", {}, one));
}

// 60 list loads of 100,000 rows while a writer changes pairs of rows in one transaction each
// (account sets i and i + 50,000): every load shows each pair alike, before or after.
TEST_P(TeamTest, ListIsOneSnapshotUnderAPairedWriter) {
  constexpr int kRows = 100000, kHalf = kRows / 2, kLoads = 60;
  {
    auto owner = Raw();
    EnsureSchema(*owner);
    SeedData(*owner, kRows, 4, kRows);
    owner->Exec("UPDATE zt_fzr SET vc_fzr = 'u000001'");
  }
  auto reader = Server("admin");
  auto writer = Server("admin");
  ASSERT_TRUE(reader && writer);
  std::string ids;
  for (int i = 1; i <= kRows; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  const std::string listParams = "<P FundID=\"" + ids + "\"/>";
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread w([&] {
    std::string answer, error;
    for (int k = 0; !stop; ++k) {
      int i = 1 + (k * 7919) % kHalf;
      std::string fzr = k % 2 ? "u000002" : "u000003";
      if (writer->Call("Update_Ztfzrwh",
                       "<P FundID=\"" + std::to_string(i) + "," + std::to_string(i + kHalf) + "\" FZR=\"" + fzr + "\"/>",
                       answer, error) > 0)
        ++writes;
      std::this_thread::yield();  // the reader gets its share on a small machine
    }
  });
  int mixed = 0;
  for (int load = 0; load < kLoads; ++load) {
    std::string answer, error;
    ASSERT_EQ(reader->Call("Get_Ztfzrwh_List", listParams, answer, error), kRows) << error;
    // The answer's rows are by number: row i and row i + 50,000 are a pair.
    std::vector<std::string> fzr(kRows + 1);
    size_t at = 0;
    while ((at = answer.find("L_ZTBH='", at)) != std::string::npos) {
      at += 8;
      int id = std::atoi(answer.c_str() + at);
      size_t f = answer.find("VC_FZR='", at) + 8;
      fzr[id] = answer.substr(f, answer.find('\'', f) - f);
    }
    for (int i = 1; i <= kHalf; ++i)
      if (fzr[i] != fzr[i + kHalf]) {
        ++mixed;
        break;
      }
  }
  stop = true;
  w.join();
  EXPECT_EQ(mixed, 0) << "loads that showed a pair half written";
  EXPECT_GT(writes.load(), 0) << "the writer never wrote during the loads";
  std::cout << "[snapshot] " << kLoads << " loads, " << writes.load() << " paired writes meanwhile" << std::endl;
}

// A row the history knows nothing of (written by plain SQL): the refusal names who wrote it and to
// whom from the row itself.
TEST_P(TeamTest, AConflictWithoutHistoryNamesTheRowsWriter) {
  LoadFixture();
  Raw()->Exec("INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES (4, 'u1', 'op2', CURRENT_TIMESTAMP)");
  auto a = Server("op3");
  ASSERT_TRUE(a);
  std::string answer, error;
  EXPECT_EQ(a->Call("Update_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\" FZR_OLD=\"u2\"/>", answer, error), -1);
  // On PostgreSQL the database records the writer: the role that ran the SQL.
  if (IsPg()) EXPECT_TRUE(error.starts_with("账套4的负责人已被他人修改，请刷新后重试\n账套4 博时红利 已被") &&
                          error.ends_with("改为张三")) << error;
  else EXPECT_EQ(error, "账套4的负责人已被他人修改，请刷新后重试\n账套4 博时红利 已被op2改为张三");
}

// Operator A works through the data-access layer as the window does, operator B on a connection
// of its own changes the store in between: A's writes state what A saw and change nothing.
TEST_P(TeamTest, StaleWritesThroughTheDataAccessLayer) {
  LoadFixture();
  std::string error;
  ASSERT_TRUE(OpenDataAccess(ConnAs("op3"), "op3", &error)) << error;
  auto b = Server("op2");
  ASSERT_TRUE(b);
  auto holders = [](const std::string& method, const std::string& params) {
    Variant result;
    std::string e;
    EXPECT_GE(BussinessMethod(method, params, result, e), 0) << e;
    RecordsetPtr rs = ReadRecordsetXml(result.ToString());
    return rs ? RowsText(*rs) : std::string("?");
  };
  const std::string q = XmlAttr(kQuotedUser);
  struct Case {
    const char* what;
    std::string look, seen;   // A's read and what it showed
    std::string other;        // B's Update_Ztfzrwh or delete_Ztfzrwh_item parameters
    bool otherDeletes;
    std::string method, stale;
    const char* message;
    std::string after;
  };
  const Case cases[] = {
      {"stale edit", "<P FundID=\"1\"/>", "1|u1", "<P FundID=\"1\" FZR=\"u2\"/>", false, "Update_Ztfzrwh",
       "<P FundID=\"1\" FZR=\"张三丰\" FZR_OLD=\"u1\"/>",
       "账套1的负责人已被他人修改，请刷新后重试\n账套1 华夏成长混合 已被op2改为李四",
       "1:u2:op2;2:" + std::string(kQuotedUser) + ":op3;3:张三丰:op3"},
      {"stale delete", "<P FundID=\"2\"/>", "2|" + std::string(kQuotedUser), "<P FundID=\"2\"/>", true,
       "delete_Ztfzrwh_item", "<P FundID=\"2\" FZR_OLD=\"" + q + "\"/>", "账套2的负责人已被他人删除",
       "1:u2:op2;3:张三丰:op3"},
      {"stale add-and-update", "<P FundID=\"1,3\"/>", "1|u2;3|张三丰", "<P FundID=\"3\" FZR=\"u1\"/>", false,
       "Update_Ztfzrwh", "<P FundID=\"1,3\" FZR=\"" + q + "\" FZR_OLD=\"u2,张三丰\"/>",
       "账套3的负责人已被他人修改，请刷新后重试\n账套3 南方货币 已被op2改为张三", "1:u2:op2;3:u1:op2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holders("Exist_ZTFZR", c.look), c.seen);
    std::string answer;
    ASSERT_GT(b->Call(c.otherDeletes ? "delete_Ztfzrwh_item" : "Update_Ztfzrwh", c.other, answer, error), 0) << error;
    Variant result;
    EXPECT_EQ(BussinessMethod(c.method, c.stale, result, error), -1);
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(Assignments(), c.after);
  }
  CloseDataAccess();
}

INSTANTIATE_TEST_SUITE_P(Stores, TeamTest, QV_STORE_BACKENDS);
INSTANTIATE_TEST_SUITE_P(Stores, PgTeamTest, ::testing::Values(std::string("pg")));

}  // namespace
