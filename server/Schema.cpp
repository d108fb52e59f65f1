#include "server/Schema.h"

#include <string>
#include <vector>

namespace {

// Tables:
//   zt_account   account sets: l_ztbh (number, key), vc_name, vc_fullname (may be Null)
//   qv_user      users: vc_code (key), vc_name
//   zt_fzr       one responsible person per account set: l_ztbh, vc_fzr (user code), vc_xgr (who
//                changed it: the operator's code), d_xgsj (when, the server's local time)
//   qv_right     rights levels: vc_operator, vc_window (window class name), l_level
//   qv_dictionary named dictionaries other than "用户列表", which is read from qv_user
// The operator is not tied to qv_user: on PostgreSQL it may be the database role itself.
struct Step {
  int version;
  std::vector<std::string> sql;  // {TS} stands for the dialect's date-time type
};

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {1,
       {"CREATE TABLE zt_account (l_ztbh INTEGER NOT NULL PRIMARY KEY CHECK (l_ztbh >= 0), "
        "vc_name VARCHAR(100) NOT NULL, vc_fullname VARCHAR(200))",
        "CREATE TABLE qv_user (vc_code VARCHAR(32) NOT NULL PRIMARY KEY, vc_name VARCHAR(64) NOT NULL)",
        "CREATE TABLE zt_fzr (l_ztbh INTEGER NOT NULL PRIMARY KEY REFERENCES zt_account (l_ztbh), "
        "vc_fzr VARCHAR(32) NOT NULL REFERENCES qv_user (vc_code), vc_xgr VARCHAR(64) NOT NULL, "
        "d_xgsj {TS} NOT NULL)",
        "CREATE TABLE qv_right (vc_operator VARCHAR(64) NOT NULL, vc_window VARCHAR(64) NOT NULL, "
        "l_level INTEGER NOT NULL, PRIMARY KEY (vc_operator, vc_window))"}},
      {2,
       {"CREATE INDEX zt_fzr_vc_fzr ON zt_fzr (vc_fzr)",
        "CREATE TABLE qv_dictionary (vc_dict VARCHAR(64) NOT NULL, vc_code VARCHAR(64) NOT NULL, "
        "vc_caption VARCHAR(200) NOT NULL, l_order INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (vc_dict, vc_code))"}},
  };
  return steps;
}

std::string Dialect(const Store& store, std::string sql) {
  for (size_t p; (p = sql.find("{TS}")) != std::string::npos;) sql.replace(p, 4, store.TimestampType());
  return sql;
}

int ReadVersion(Store& store) {
  if (!store.TableExists("qv_schema")) return 0;
  int64_t v = 0;
  store.QueryInt("SELECT l_version FROM qv_schema WHERE id = 1", {}, v);
  return static_cast<int>(v);
}

}  // namespace

int SchemaVersion(Store& store) {
  StoreTransaction t(store, false);
  int v = ReadVersion(store);
  t.Commit();
  return v;
}

void EnsureSchema(Store& store, int targetVersion) {
  StoreTransaction t(store, true);
  store.LockSchema();
  int version = ReadVersion(store);
  if (version > kSchemaVersion)
    throw SchemaError("数据库结构版本 " + std::to_string(version) + " 高于本程序支持的版本 " +
                      std::to_string(kSchemaVersion) + "，请升级程序");
  if (version >= targetVersion) {
    t.Commit();
    return;
  }
  if (version == 0)
    store.Exec("CREATE TABLE qv_schema (id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1), l_version INTEGER NOT NULL)");
  for (const Step& step : Steps()) {
    if (step.version <= version || step.version > targetVersion) continue;
    for (const std::string& sql : step.sql) store.Exec(Dialect(store, sql));
  }
  if (version == 0)
    store.Exec("INSERT INTO qv_schema (id, l_version) VALUES (1, $1)", {int64_t{targetVersion}});
  else
    store.Exec("UPDATE qv_schema SET l_version = $1 WHERE id = 1", {int64_t{targetVersion}});
  t.Commit();
}
