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
  std::vector<std::string> postgresOnly = {};
};

// The session role's level on the maintenance window, Null without a row. A sub-select, so a
// statement reads it once however many rows it touches.
#define QV_LEVEL                                                                                          \
  "(SELECT l_level FROM qv_right WHERE vc_operator = CAST(current_user AS TEXT) AND vc_window = "         \
  "'TFrmZTFZRWH_Container')"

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
      // A shared PostgreSQL store guards itself against roles that skip our programs: everybody
      // who may connect reads; writing an assignment takes the level the window would ask for;
      // only the owner writes master data and rights. Who changed an assignment and when is the
      // database's to say. SQLite is one desk's store: the server's checks are its rights.
      {3,
       {},
       {"ALTER TABLE zt_fzr ENABLE ROW LEVEL SECURITY",
        "CREATE POLICY zt_fzr_read ON zt_fzr FOR SELECT USING (true)",
        "CREATE POLICY zt_fzr_add ON zt_fzr FOR INSERT WITH CHECK (" QV_LEVEL " >= 1)",
        "CREATE POLICY zt_fzr_change ON zt_fzr FOR UPDATE USING (" QV_LEVEL " >= 1) WITH CHECK (" QV_LEVEL " >= 1)",
        "CREATE POLICY zt_fzr_remove ON zt_fzr FOR DELETE USING (" QV_LEVEL " >= 2)",
        // The owner may load rows with their own history (demo data, a restore); every other role
        // writes as itself, now.
        // Its own search path: a role's may put operators of its own before the system's.
        "CREATE FUNCTION qv_fzr_stamp() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog AS $$\n"
        "DECLARE\n"
        "  me TEXT := CAST(current_user AS TEXT);\n"
        "  owner BOOLEAN := pg_catalog.pg_has_role(current_user,\n"
        "    (SELECT relowner FROM pg_catalog.pg_class WHERE oid = TG_RELID), 'MEMBER');\n"
        "BEGIN\n"
        "  IF TG_OP = 'UPDATE' AND NOT owner AND NEW.l_ztbh <> OLD.l_ztbh THEN\n"
        "    RAISE EXCEPTION '不能修改账套编号' USING ERRCODE = 'insufficient_privilege';\n"
        "  END IF;\n"
        "  IF NEW.vc_xgr IS NOT NULL AND NEW.vc_xgr <> me AND NOT owner\n"
        "     AND (TG_OP = 'INSERT' OR NEW.vc_xgr IS DISTINCT FROM OLD.vc_xgr) THEN\n"
        "    RAISE EXCEPTION '修改人由数据库记录为当前角色 %，不能写作 %', me, NEW.vc_xgr\n"
        "      USING ERRCODE = 'insufficient_privilege';\n"
        "  END IF;\n"
        "  IF owner AND TG_OP = 'INSERT' THEN\n"
        "    NEW.vc_xgr := COALESCE(NEW.vc_xgr, me);\n"
        "    NEW.d_xgsj := COALESCE(NEW.d_xgsj, LOCALTIMESTAMP(0));\n"
        "  ELSIF owner THEN\n"
        "    IF NEW.vc_xgr IS NOT DISTINCT FROM OLD.vc_xgr THEN NEW.vc_xgr := me; END IF;\n"
        "    IF NEW.d_xgsj IS NOT DISTINCT FROM OLD.d_xgsj THEN NEW.d_xgsj := LOCALTIMESTAMP(0); END IF;\n"
        "  ELSE\n"
        "    NEW.vc_xgr := me;\n"
        "    NEW.d_xgsj := LOCALTIMESTAMP(0);\n"
        "  END IF;\n"
        "  RETURN NEW;\n"
        "END\n"
        "$$",
        "CREATE TRIGGER zt_fzr_stamp BEFORE INSERT OR UPDATE ON zt_fzr FOR EACH ROW EXECUTE FUNCTION qv_fzr_stamp()",
        "REVOKE ALL ON zt_account, qv_user, zt_fzr, qv_right, qv_dictionary, qv_schema FROM PUBLIC",
        "GRANT SELECT ON zt_account, qv_user, zt_fzr, qv_right, qv_dictionary, qv_schema TO PUBLIC",
        "GRANT INSERT, UPDATE, DELETE ON zt_fzr TO PUBLIC",
        // The roles reach the store's schema; granted by whoever may (its owner).
        "DO $$ BEGIN\n"
        "  IF pg_catalog.pg_has_role((SELECT nspowner FROM pg_catalog.pg_namespace WHERE nspname = current_schema()),\n"
        "                            'USAGE') THEN\n"
        "    EXECUTE format('GRANT USAGE ON SCHEMA %I TO PUBLIC', current_schema());\n"
        "  END IF;\n"
        "END $$"}},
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
    if (store.Kind() == StoreKind::Postgres)
      for (const std::string& sql : step.postgresOnly) store.Exec(sql);
  }
  if (version == 0)
    store.Exec("INSERT INTO qv_schema (id, l_version) VALUES (1, $1)", {int64_t{targetVersion}});
  else
    store.Exec("UPDATE qv_schema SET l_version = $1 WHERE id = 1", {int64_t{targetVersion}});
  t.Commit();
}
