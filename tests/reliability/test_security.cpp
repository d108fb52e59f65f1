// Rights and secrets: every write method through the real command line by operators of each
// level, and passwords that must never be taken from a connection text or shown.

#include <gtest/gtest.h>

#include <fstream>

#include "ReliabilitySupport.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/dataaccess/DataAccess.h"
#include "services/core/IniFile.h"

namespace {

struct RightsCase {
  const char* op;
  int level;  // -1: no rights entry at all
};

// add and update need a level above 0, delete at least 2.
TEST(Security, WriteMethodsFollowTheRightsTable) {
  TempDir dir;
  std::string conn = "sqlite:" + dir.Path() + "/store.db";
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    ASSERT_TRUE(LoadDemoData(*store));
    Grant(*store, "op0", kMaintenanceWindow, 0);
    Grant(*store, "op1", kMaintenanceWindow, 1);
    Grant(*store, "op2", kMaintenanceWindow, 2);
    Grant(*store, "op3", kMaintenanceWindow, 3);
    Grant(*store, "other", "TSomeOtherWindow", 3);  // rights on another window do not count
  }
  const RightsCase kOps[] = {{"nobody", -1}, {"other", -1}, {"op0", 0}, {"op1", 1}, {"op2", 2}, {"op3", 3}, {"", -1}};
  // Account sets 3, 6, 9, ... have no responsible person in the demo data; 1, 2, 4, 5, ... have one.
  int free = 3, assigned = 1;
  std::vector<std::string> mismatches;
  for (const RightsCase& o : kOps) {
    struct Write {
      const char* method;
      std::string params;
      bool allowed;
      std::string check;  // SQL counting 1 when the write was done
    };
    std::string f = std::to_string(free), a = std::to_string(assigned), b = std::to_string(assigned + 1);
    const Write writes[] = {
        {"Add_Ztfzrwh", "<Param FundID=\"" + f + "\" FZR=\"lina\"/>", o.level > 0,
         "SELECT COUNT(*) FROM zt_fzr WHERE l_ztbh = " + f},
        {"Update_Ztfzrwh", "<Param FundID=\"" + a + "," + b + "\" FZR=\"songjia\"/>", o.level > 0,
         "SELECT COUNT(*) / 2 FROM zt_fzr WHERE vc_fzr = 'songjia' AND l_ztbh IN (" + a + "," + b + ")"},
        {"delete_Ztfzrwh_item", "<Param FundID=\"" + a + "\"/>", o.level >= 2,
         "SELECT 1 - COUNT(*) FROM zt_fzr WHERE l_ztbh = " + a},
    };
    for (const Write& w : writes) {
      std::vector<std::string> argv = {QV_SERVER_BIN, "call", w.method, w.params, "--store", conn};
      if (*o.op) argv.insert(argv.end(), {"--user", o.op});
      ChildResult r = RunChild(argv);
      std::unique_ptr<Store> store = OpenStore(conn);
      bool done = CountOf(*store, w.check) == 1;
      std::string who = std::string(*o.op ? o.op : "(none)") + " " + w.method;
      if (done != w.allowed) mismatches.push_back(who + (done ? " was done" : " was refused") + ": " + r.out);
      if (w.allowed) {
        EXPECT_EQ(r.status, 0) << who << ": " << r.out;
      } else {
        EXPECT_EQ(r.status, 1) << who << ": " << r.out;
        EXPECT_EQ(r.out.rfind("-1\n", 0), 0u) << who << ": " << r.out;
        EXPECT_NE(r.out.find("无权限"), std::string::npos) << who << ": " << r.out;
      }
    }
    free += 3;
    assigned += 3;  // 1, 4, 7, ...: each operator works on account sets of its own
  }
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " differ from the rights table, first: " << mismatches.front();
}

struct SecretCase {
  const char* what;
  std::string store;
};

const std::string kSecret = "Zq7-s3cr3t-Pw";

TEST(Security, PasswordsAreNeverTakenFromAConnectionTextNorShown) {
  const SecretCase kCases[] = {
      {"conninfo keyword", "host=127.0.0.1 port=1 dbname=qv user=qv password=" + kSecret},
      {"quoted conninfo keyword", "host=127.0.0.1 port=1 dbname=qv password='" + kSecret + "'"},
      {"URI", "postgresql://qv:" + kSecret + "@127.0.0.1:1/qv"},
      {"URI query", "postgresql://127.0.0.1:1/qv?user=qv&password=" + kSecret},
  };
  TempDir dir;
  for (const SecretCase& c : kCases) {
    // The command line: refused, and the secret is not in what it prints.
    ChildResult r = RunChild({QV_SERVER_BIN, "call", "Get_Ztfzrwh_List", "<Param FundID=\"\"/>", "--store", c.store});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out.find(kSecret), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(r.out.empty()) << c.what;
    // A host's settings file naming such a store: the data-access library refuses it the same way.
    std::string ini = dir.Path() + "/qvhost.ini";
    TqvIniFile(ini).WriteString("Host", "Store", c.store);
    std::string error;
    EXPECT_FALSE(OpenDataAccess(TqvIniFile(ini).ReadString("Host", "Store", ""), "admin", &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(error.find(kSecret), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(DataAccessOpen());
  }
  // A server that cannot be reached: the message names the problem, not the secret.
  ChildResult r = RunChild({QV_SERVER_BIN, "call", "Get_Ztfzrwh_List", "<Param/>", "--store",
                            "host=127.0.0.1 port=1 dbname=qv connect_timeout=2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("无法连接数据库服务器"), std::string::npos) << r.out;
}

TEST(Security, PostgreSQLOperatorIsTheDatabaseRole) {
  PgSchema pg;
  QV_REQUIRE_PG(pg.Conn());
  std::unique_ptr<Store> store = OpenStore(pg.Conn());
  EnsureSchema(*store);
  ASSERT_TRUE(LoadDemoData(*store));
  std::string role = store->CurrentRole();
  ASSERT_FALSE(role.empty());
  // Without --user the role is the operator; it has no rights yet, so writes are refused.
  ChildResult r = RunChild({QV_SERVER_BIN, "call", "delete_Ztfzrwh_item", "<Param FundID=\"1\"/>", "--store", pg.Conn()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("无权限"), std::string::npos) << r.out;
  Grant(*store, role, kMaintenanceWindow, 2);
  r = RunChild({QV_SERVER_BIN, "call", "delete_Ztfzrwh_item", "<Param FundID=\"1\"/>", "--store", pg.Conn()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(CountOf(*store, "SELECT COUNT(*) FROM zt_fzr WHERE l_ztbh = 1"), 0);
  // The change names the role as the one who made it.
  r = RunChild({QV_SERVER_BIN, "call", "Update_Ztfzrwh", "<Param FundID=\"2\" FZR=\"lina\"/>", "--store", pg.Conn()});
  EXPECT_EQ(r.status, 0) << r.out;
  int64_t n = 0;
  store->QueryInt("SELECT COUNT(*) FROM zt_fzr WHERE l_ztbh = 2 AND vc_xgr = $1", {role}, n);
  EXPECT_EQ(n, 1);
}

}  // namespace
