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
//   zt_fzr_history every change of zt_fzr, appended by triggers in the changing transaction:
//                l_id (order of writing), l_ztbh, vc_fzr_old / vc_fzr_new ('' for none), vc_xgr
//                (operator), d_xgsj (database time), vc_czlx (action), l_pch (batch: one per call)
//   qv_call      SQLite only: the running write call's operator, action and batch for the
//                triggers; written and removed inside that call's transaction
// The operator is not tied to qv_user: on PostgreSQL it may be the database role itself.
struct Step {
  int version;
  std::vector<std::string> sql;  // {TS} stands for the dialect's date-time type
  std::vector<std::string> sqlite = {};  // before sql, on that dialect only
  std::vector<std::string> pg = {};      // {S} stands for the store's schema, quoted
};

// The history is written by triggers so that every way into zt_fzr is recorded, raw SQL too.
// On PostgreSQL the trigger function runs as the store's owner: operators cannot write history
// themselves, and the operator recorded is the login (session_user), whatever the client says.
// Its batch is the transaction: one call is one transaction. Every name in it is qualified, so a
// caller's own objects on its search path cannot stand in for ours; a SET search_path clause would
// do the same but costs each changed row a tenth of a millisecond.
const char* const kPgHistoryTrigger = R"(CREATE FUNCTION {S}.zt_fzr_history_write() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $f$
DECLARE
  act pg_catalog.text := pg_catalog.current_setting('qv.action', true);
  batch pg_catalog.int8 := pg_catalog.int8in(pg_catalog.xid8out(pg_catalog.pg_current_xact_id()));
  moved boolean := TG_OP OPERATOR(pg_catalog.=) 'UPDATE' AND NEW.l_ztbh OPERATOR(pg_catalog.<>) OLD.l_ztbh;
BEGIN
  IF act OPERATOR(pg_catalog.=) '' THEN act := NULL; END IF;
  IF TG_OP OPERATOR(pg_catalog.=) 'DELETE' OR moved THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (OLD.l_ztbh, OLD.vc_fzr, '', session_user, LOCALTIMESTAMP(0), COALESCE(act, '删除'), batch);
  END IF;
  IF TG_OP OPERATOR(pg_catalog.=) 'INSERT' OR moved THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (NEW.l_ztbh, '', NEW.vc_fzr, session_user, LOCALTIMESTAMP(0), COALESCE(act, '新增'), batch);
  ELSIF TG_OP OPERATOR(pg_catalog.=) 'UPDATE' THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (NEW.l_ztbh, OLD.vc_fzr, NEW.vc_fzr, session_user, LOCALTIMESTAMP(0), COALESCE(act, '修改'), batch);
  END IF;
  RETURN NULL;
END $f$)";

// Table rights already keep operators out; this holds even where someone grants more.
const char* const kPgHistoryGuard = R"(CREATE FUNCTION {S}.zt_fzr_history_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$
BEGIN
  IF NOT pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'USAGE') THEN
    RAISE EXCEPTION '账套负责人历史不能修改或删除' USING ERRCODE = '42501';
  END IF;
  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
  RETURN NEW;
END $f$)";

// Open windows on this store listen here; one notice per changing statement. It runs with the
// writer's rights: anybody may notify.
const char* const kPgNotify = R"(CREATE FUNCTION {S}.zt_fzr_notify() RETURNS trigger
LANGUAGE plpgsql AS $f$
BEGIN
  PERFORM pg_catalog.pg_notify(pg_catalog.textcat('qv_zt_fzr.', TG_TABLE_SCHEMA), '');
  RETURN NULL;
END $f$)";

// From here on every function fixes its search path (pg_catalog first, pg_temp last, so neither a
// caller's temporary tables nor objects another role planted before CREATE was revoked can stand
// in for ours) and compares with pg_catalog's operators by name.
#define QV_PATH "SET search_path = pg_catalog, {S}, pg_temp"

// The store's clock: the database's moment in the store's own zone, whatever the session says.
#define QV_NOW                                                                                            \
  "CAST(pg_catalog.timezone(COALESCE((SELECT CAST(vc_timezone AS pg_catalog.text) FROM {S}.qv_schema "     \
  "WHERE id OPERATOR(pg_catalog.=) 1), pg_catalog.current_setting('log_timezone')), pg_catalog.now()) "    \
  "AS TIMESTAMP(0))"

// The login role's level on the maintenance window, Null without a row.
const char* const kPgLevel = "CREATE FUNCTION {S}.qv_level() RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER "
    QV_PATH " AS $f$ SELECT l_level FROM {S}.qv_right WHERE vc_operator OPERATOR(pg_catalog.=) "
    "CAST(session_user AS pg_catalog.text) AND vc_window OPERATOR(pg_catalog.=) 'TFrmZTFZRWH_Container' $f$";

// Every write of an assignment by a role other than the owner: roles hold SELECT only, so nobody
// below the owner can lock the table or its rows except through here. Item i changes account set
// ids[i] from froms[i] ('' nobody: an insert; Null: whoever holds it) to tos[i] ('' nobody: a
// removal). The answer per item: 1 written, 2 already so (nothing written), 0 the store held
// something else. action names a bulk change (导入, 移交, 撤销) for the history; Null otherwise.
const char* const kPgWrite = "CREATE FUNCTION {S}.qv_fzr_write(action pg_catalog.text, ids integer[], "
    "froms pg_catalog.text[], tos pg_catalog.text[]) RETURNS integer[] LANGUAGE plpgsql SECURITY DEFINER "
    QV_PATH R"( AS $f$
DECLARE
  lvl integer := COALESCE({S}.qv_level(), -1);
  batch pg_catalog.int8 := pg_catalog.int8in(pg_catalog.xid8out(pg_catalog.pg_current_xact_id()));
  answer integer[] := '{}';
  n integer;
  i integer;
BEGIN
  IF action IS NOT NULL AND NOT (action OPERATOR(pg_catalog.=) ANY ('{导入,移交,撤销}'::pg_catalog.text[])) THEN
    RAISE EXCEPTION '未知的操作：%', action USING ERRCODE = '22023';
  END IF;
  IF pg_catalog.array_length(ids, 1) IS DISTINCT FROM pg_catalog.array_length(froms, 1)
     OR pg_catalog.array_length(ids, 1) IS DISTINCT FROM pg_catalog.array_length(tos, 1) THEN
    RAISE EXCEPTION '账套、原负责人和新负责人的项数须相同' USING ERRCODE = '22023';
  END IF;
  IF lvl OPERATOR(pg_catalog.<) 1 OR ('' OPERATOR(pg_catalog.=) ANY (tos) AND lvl OPERATOR(pg_catalog.<) 2) THEN
    RAISE EXCEPTION '无权限：%的级别不够', session_user USING ERRCODE = '42501';
  END IF;
  IF action IS NOT NULL THEN
    INSERT INTO {S}.qv_action (l_xid, vc_czlx) VALUES (batch, action)
      ON CONFLICT (l_xid) DO UPDATE SET vc_czlx = EXCLUDED.vc_czlx;
  END IF;
  FOR i IN 1 .. COALESCE(pg_catalog.array_length(ids, 1), 0) LOOP
    IF froms[i] OPERATOR(pg_catalog.=) '' THEN
      INSERT INTO {S}.zt_fzr (l_ztbh, vc_fzr) VALUES (ids[i], tos[i]) ON CONFLICT (l_ztbh) DO NOTHING;
      GET DIAGNOSTICS n = ROW_COUNT;
    ELSIF tos[i] OPERATOR(pg_catalog.=) '' THEN
      DELETE FROM {S}.zt_fzr WHERE l_ztbh OPERATOR(pg_catalog.=) ids[i]
        AND (froms[i] IS NULL OR vc_fzr OPERATOR(pg_catalog.=) froms[i]);
      GET DIAGNOSTICS n = ROW_COUNT;
    ELSE
      UPDATE {S}.zt_fzr SET vc_fzr = tos[i] WHERE l_ztbh OPERATOR(pg_catalog.=) ids[i]
        AND (froms[i] IS NULL OR vc_fzr OPERATOR(pg_catalog.=) froms[i]) AND vc_fzr OPERATOR(pg_catalog.<>) tos[i];
      GET DIAGNOSTICS n = ROW_COUNT;
      IF n OPERATOR(pg_catalog.=) 0 AND EXISTS (SELECT 1 FROM {S}.zt_fzr WHERE l_ztbh OPERATOR(pg_catalog.=) ids[i]
           AND vc_fzr OPERATOR(pg_catalog.=) tos[i])
         AND (froms[i] IS NULL OR froms[i] OPERATOR(pg_catalog.=) tos[i]) THEN
        n := 2;
      END IF;
    END IF;
    answer := pg_catalog.array_append(answer, n);
  END LOOP;
  IF action IS NOT NULL THEN
    DELETE FROM {S}.qv_action WHERE l_xid OPERATOR(pg_catalog.=) batch;
  END IF;
  RETURN answer;
END $f$)";

const char* const kPgHistoryTrigger5 = "CREATE OR REPLACE FUNCTION {S}.zt_fzr_history_write() RETURNS trigger "
    "LANGUAGE plpgsql SECURITY DEFINER " QV_PATH R"( AS $f$
DECLARE
  batch pg_catalog.int8 := pg_catalog.int8in(pg_catalog.xid8out(pg_catalog.pg_current_xact_id()));
  act pg_catalog.text := (SELECT CAST(vc_czlx AS pg_catalog.text) FROM {S}.qv_action WHERE l_xid OPERATOR(pg_catalog.=) batch);
  moved boolean := TG_OP OPERATOR(pg_catalog.=) 'UPDATE' AND NEW.l_ztbh OPERATOR(pg_catalog.<>) OLD.l_ztbh;
  at timestamp(0) := )" QV_NOW R"(;
BEGIN
  IF TG_OP OPERATOR(pg_catalog.=) 'DELETE' OR moved THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (OLD.l_ztbh, OLD.vc_fzr, '', session_user, at, COALESCE(act, '删除'), batch);
  END IF;
  IF TG_OP OPERATOR(pg_catalog.=) 'INSERT' OR moved THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (NEW.l_ztbh, '', NEW.vc_fzr, session_user, at, COALESCE(act, '新增'), batch);
  ELSIF TG_OP OPERATOR(pg_catalog.=) 'UPDATE' AND NEW.vc_fzr OPERATOR(pg_catalog.<>) OLD.vc_fzr THEN
    INSERT INTO {S}.zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch)
    VALUES (NEW.l_ztbh, OLD.vc_fzr, NEW.vc_fzr, session_user, at, COALESCE(act, '修改'), batch);
  END IF;
  RETURN NULL;
END $f$)";

// Who and when: the database's. The owner may load rows with their own (demo data, a restore);
// an update that keeps the person is no change and is skipped (unless the owner restamps it).
// IS DISTINCT FROM looks its = up by name: texts are cast so pg_catalog's is the exact match.
const char* const kPgStamp5 = "CREATE OR REPLACE FUNCTION {S}.qv_fzr_stamp() RETURNS trigger LANGUAGE plpgsql "
    QV_PATH R"( AS $f$
DECLARE
  me pg_catalog.text := CAST(session_user AS pg_catalog.text);
  owner boolean := pg_catalog.pg_has_role(current_user,
    (SELECT relowner FROM pg_catalog.pg_class WHERE oid OPERATOR(pg_catalog.=) TG_RELID), 'MEMBER');
  at timestamp(0) := )" QV_NOW R"(;
BEGIN
  IF TG_OP OPERATOR(pg_catalog.=) 'UPDATE' AND NEW.l_ztbh OPERATOR(pg_catalog.=) OLD.l_ztbh
     AND NEW.vc_fzr OPERATOR(pg_catalog.=) OLD.vc_fzr AND (NOT owner OR (CAST(NEW.vc_xgr AS pg_catalog.text) IS NOT DISTINCT FROM CAST(OLD.vc_xgr AS pg_catalog.text)
     AND NEW.d_xgsj IS NOT DISTINCT FROM OLD.d_xgsj)) THEN
    RETURN NULL;
  END IF;
  IF TG_OP OPERATOR(pg_catalog.=) 'UPDATE' AND NOT owner AND NEW.l_ztbh OPERATOR(pg_catalog.<>) OLD.l_ztbh THEN
    RAISE EXCEPTION '不能修改账套编号' USING ERRCODE = 'insufficient_privilege';
  END IF;
  IF NOT owner THEN
    me := CAST(current_user AS pg_catalog.text);
    IF NEW.vc_xgr IS NOT NULL AND NEW.vc_xgr OPERATOR(pg_catalog.<>) me
       AND (TG_OP OPERATOR(pg_catalog.=) 'INSERT' OR CAST(NEW.vc_xgr AS pg_catalog.text) IS DISTINCT FROM
           CAST(OLD.vc_xgr AS pg_catalog.text)) THEN
      RAISE EXCEPTION '修改人由数据库记录为当前角色 %，不能写作 %', me, NEW.vc_xgr
        USING ERRCODE = 'insufficient_privilege';
    END IF;
    NEW.vc_xgr := me;
    NEW.d_xgsj := at;
  ELSIF TG_OP OPERATOR(pg_catalog.=) 'INSERT' THEN
    NEW.vc_xgr := COALESCE(NEW.vc_xgr, me);
    NEW.d_xgsj := COALESCE(NEW.d_xgsj, at);
  ELSE
    IF CAST(NEW.vc_xgr AS pg_catalog.text) IS NOT DISTINCT FROM CAST(OLD.vc_xgr AS pg_catalog.text) THEN NEW.vc_xgr := me; END IF;
    IF NEW.d_xgsj IS NOT DISTINCT FROM OLD.d_xgsj THEN NEW.d_xgsj := at; END IF;
  END IF;
  RETURN NEW;
END $f$)";

// One notice per statement that changed rows; a statement that changed none is no news.
const char* const kPgNotify5 = "CREATE OR REPLACE FUNCTION {S}.zt_fzr_notify() RETURNS trigger LANGUAGE plpgsql "
    QV_PATH R"( AS $f$
BEGIN
  IF EXISTS (SELECT 1 FROM changed) THEN
    PERFORM pg_catalog.pg_notify(pg_catalog.textcat('qv_zt_fzr.', CAST(TG_TABLE_SCHEMA AS pg_catalog.text)), '');
  END IF;
  RETURN NULL;
END $f$)";

// The level the policies ask for; bound at creation, so qualified.
#define QV_LEVEL5                                                                                          \
  "(SELECT l_level FROM {S}.qv_right WHERE vc_operator OPERATOR(pg_catalog.=) CAST(current_user AS "        \
  "pg_catalog.text) AND vc_window OPERATOR(pg_catalog.=) 'TFrmZTFZRWH_Container')"

// SQLite: the running call's context when there is one; raw SQL gets the row's own operator and
// a batch of its own per row.
std::string SqliteHistoryInsert(const char* id, const char* oldFzr, const char* newFzr, const char* op,
                                const char* action) {
  return std::string("INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
                     "SELECT ") + id + ", " + oldFzr + ", " + newFzr + ", COALESCE(c.vc_xgr, " + op +
         "), strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), COALESCE(c.vc_czlx, '" + action +
         "'), COALESCE(c.l_pch, (SELECT COALESCE(MAX(l_pch), 0) + 1 FROM zt_fzr_history)) "
         "FROM (SELECT 1) LEFT JOIN qv_call c ON c.id = 1;";
}

// The session role's level on the maintenance window, Null without a row. A sub-select, so a
// statement reads it once however many rows it touches.
#define QV_LEVEL                                                                                          \
  "(SELECT l_level FROM qv_right WHERE vc_operator = CAST(current_user AS TEXT) AND vc_window = "         \
  "'TFrmZTFZRWH_Container')"

// The statements are laid out one to a line, as they run.
// clang-format off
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
      // One account set's history is what is read often; a person's history reads the table (an
      // index per person column would cost every write more than the rare audit query gains).
      {4,
       {"CREATE INDEX zt_fzr_history_ztbh ON zt_fzr_history (l_ztbh, l_id)"},
       {"CREATE TABLE zt_fzr_history (l_id INTEGER NOT NULL PRIMARY KEY, l_ztbh INTEGER NOT NULL, "
        "vc_fzr_old VARCHAR(32) NOT NULL, vc_fzr_new VARCHAR(32) NOT NULL, vc_xgr VARCHAR(64) NOT NULL, "
        "d_xgsj TEXT NOT NULL, vc_czlx VARCHAR(8) NOT NULL CHECK (vc_czlx IN ('新增', '修改', '删除', '导入', '移交', '撤销')), l_pch INTEGER NOT NULL)",
        "CREATE INDEX zt_fzr_history_pch ON zt_fzr_history (l_pch)",
        "CREATE TABLE qv_call (id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1), vc_xgr VARCHAR(64) NOT NULL, "
        "vc_czlx VARCHAR(8), l_pch INTEGER NOT NULL)",
        "CREATE TRIGGER zt_fzr_history_insert AFTER INSERT ON zt_fzr BEGIN " +
            SqliteHistoryInsert("NEW.l_ztbh", "''", "NEW.vc_fzr", "NEW.vc_xgr", "新增") + " END",
        "CREATE TRIGGER zt_fzr_history_update AFTER UPDATE ON zt_fzr WHEN NEW.l_ztbh = OLD.l_ztbh BEGIN " +
            SqliteHistoryInsert("NEW.l_ztbh", "OLD.vc_fzr", "NEW.vc_fzr", "NEW.vc_xgr", "修改") + " END",
        "CREATE TRIGGER zt_fzr_history_move AFTER UPDATE ON zt_fzr WHEN NEW.l_ztbh <> OLD.l_ztbh BEGIN " +
            SqliteHistoryInsert("OLD.l_ztbh", "OLD.vc_fzr", "''", "NEW.vc_xgr", "删除") + " " +
            SqliteHistoryInsert("NEW.l_ztbh", "''", "NEW.vc_fzr", "NEW.vc_xgr", "新增") + " END",
        "CREATE TRIGGER zt_fzr_history_delete AFTER DELETE ON zt_fzr BEGIN " +
            SqliteHistoryInsert("OLD.l_ztbh", "OLD.vc_fzr", "''", "''", "删除") + " END",
        "CREATE TRIGGER zt_fzr_history_fixed_u BEFORE UPDATE ON zt_fzr_history BEGIN "
        "SELECT RAISE(ABORT, '账套负责人历史不能修改或删除'); END",
        "CREATE TRIGGER zt_fzr_history_fixed_d BEFORE DELETE ON zt_fzr_history BEGIN "
        "SELECT RAISE(ABORT, '账套负责人历史不能修改或删除'); END"},
       // No key of its own: l_id comes from a sequence, and an index on it alone would cost every
       // write for queries that read most of the table anyway.
       {"CREATE TABLE zt_fzr_history (l_id BIGSERIAL NOT NULL, l_ztbh INTEGER NOT NULL, "
        "vc_fzr_old VARCHAR(32) NOT NULL, vc_fzr_new VARCHAR(32) NOT NULL, vc_xgr VARCHAR(64) NOT NULL, "
        "d_xgsj TIMESTAMP(0) NOT NULL, vc_czlx VARCHAR(8) NOT NULL CHECK (vc_czlx IN ('新增', '修改', '删除', '导入', '移交', '撤销')), l_pch BIGINT NOT NULL)",
        "REVOKE ALL ON zt_fzr_history FROM PUBLIC",
        "GRANT SELECT ON zt_fzr_history TO PUBLIC",
        kPgHistoryTrigger,
        kPgHistoryGuard,
        kPgNotify,
        "REVOKE ALL ON FUNCTION {S}.zt_fzr_history_write() FROM PUBLIC",
        "CREATE TRIGGER zt_fzr_history AFTER INSERT OR UPDATE OR DELETE ON zt_fzr "
        "FOR EACH ROW EXECUTE FUNCTION {S}.zt_fzr_history_write()",
        "CREATE TRIGGER zt_fzr_notify AFTER INSERT OR UPDATE OR DELETE ON zt_fzr "
        "FOR EACH STATEMENT EXECUTE FUNCTION {S}.zt_fzr_notify()",
        "CREATE TRIGGER zt_fzr_history_fixed BEFORE UPDATE OR DELETE ON zt_fzr_history "
        "FOR EACH ROW EXECUTE FUNCTION {S}.zt_fzr_history_guard()",
        "CREATE TRIGGER zt_fzr_history_kept BEFORE TRUNCATE ON zt_fzr_history "
        "FOR EACH STATEMENT EXECUTE FUNCTION {S}.zt_fzr_history_guard()"}},
      // Real offices: the schema is the owner's alone, plain SQL of other roles only reads (so no
      // role below the owner can lock what others need), times are the store's clock in its own
      // zone, and only our bulk calls label the history.
      {5,
       {},
       {"DROP TRIGGER zt_fzr_history_update",
        "CREATE TRIGGER zt_fzr_history_update AFTER UPDATE ON zt_fzr "
        "WHEN NEW.l_ztbh = OLD.l_ztbh AND NEW.vc_fzr <> OLD.vc_fzr BEGIN " +
            SqliteHistoryInsert("NEW.l_ztbh", "OLD.vc_fzr", "NEW.vc_fzr", "NEW.vc_xgr", "修改") + " END"},
       {"ALTER TABLE {S}.qv_schema ADD COLUMN vc_timezone VARCHAR(64)",
        "CREATE TABLE {S}.qv_action (l_xid BIGINT NOT NULL PRIMARY KEY, vc_czlx VARCHAR(8) NOT NULL)",
        "REVOKE ALL ON {S}.qv_action FROM PUBLIC",
        // The live view asks which batches committed since it last looked.
        "CREATE INDEX zt_fzr_history_pch ON {S}.zt_fzr_history (l_pch)",
        "REVOKE INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER ON {S}.zt_fzr FROM PUBLIC",
        "DROP POLICY zt_fzr_add ON {S}.zt_fzr",
        "DROP POLICY zt_fzr_change ON {S}.zt_fzr",
        "DROP POLICY zt_fzr_remove ON {S}.zt_fzr",
        "CREATE POLICY zt_fzr_add ON {S}.zt_fzr FOR INSERT WITH CHECK (" QV_LEVEL5 " OPERATOR(pg_catalog.>=) 1)",
        "CREATE POLICY zt_fzr_change ON {S}.zt_fzr FOR UPDATE USING (" QV_LEVEL5 " OPERATOR(pg_catalog.>=) 1) "
        "WITH CHECK (" QV_LEVEL5 " OPERATOR(pg_catalog.>=) 1)",
        "CREATE POLICY zt_fzr_remove ON {S}.zt_fzr FOR DELETE USING (" QV_LEVEL5 " OPERATOR(pg_catalog.>=) 2)",
        kPgStamp5,
        kPgHistoryTrigger5,
        "ALTER FUNCTION {S}.zt_fzr_history_guard() " QV_PATH,
        kPgNotify5,
        "DROP TRIGGER zt_fzr_notify ON {S}.zt_fzr",
        "CREATE TRIGGER zt_fzr_notify_insert AFTER INSERT ON {S}.zt_fzr REFERENCING NEW TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION {S}.zt_fzr_notify()",
        "CREATE TRIGGER zt_fzr_notify_update AFTER UPDATE ON {S}.zt_fzr REFERENCING NEW TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION {S}.zt_fzr_notify()",
        "CREATE TRIGGER zt_fzr_notify_delete AFTER DELETE ON {S}.zt_fzr REFERENCING OLD TABLE AS changed "
        "FOR EACH STATEMENT EXECUTE FUNCTION {S}.zt_fzr_notify()",
        kPgLevel,
        kPgWrite,
        "REVOKE ALL ON FUNCTION {S}.qv_fzr_write(pg_catalog.text, integer[], pg_catalog.text[], pg_catalog.text[]) "
        "FROM PUBLIC",
        "GRANT EXECUTE ON FUNCTION {S}.qv_fzr_write(pg_catalog.text, integer[], pg_catalog.text[], pg_catalog.text[]) "
        "TO PUBLIC"}},
      // The 负责情况 window counts the last days' changes per day and action: a range of the time
      // column, read from the index alone. Times only grow, so each write adds at the index's end.
      {6,
       {},
       {"CREATE INDEX zt_fzr_history_xgsj ON zt_fzr_history (d_xgsj, vc_czlx)"},
       {"CREATE INDEX zt_fzr_history_xgsj ON {S}.zt_fzr_history (d_xgsj, vc_czlx)"}},
  };
  // clang-format on
  return steps;
}

std::string Replace(std::string sql, const std::string& what, const std::string& with) {
  for (size_t p = 0; (p = sql.find(what, p)) != std::string::npos; p += with.size()) sql.replace(p, what.size(), with);
  return sql;
}

std::string QuotedSchema(Store& store) {
  std::string schema;
  store.Query("SELECT quote_ident(current_schema())", {}, [&](const SqlRow& r) { schema = std::string(r.Text(0)); });
  if (schema.empty()) throw SchemaError("数据库连接没有当前模式（search_path）");
  return schema;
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

namespace {
void RevokeCreate(Store& store);
}

void EnsureSchema(Store& store, int targetVersion) {
  StoreTransaction t(store, true);
  store.LockSchema();
  if (store.Kind() == StoreKind::Postgres) RevokeCreate(store);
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
  const bool pg = store.Kind() == StoreKind::Postgres;
  const std::string schema = pg ? QuotedSchema(store) : std::string();
  for (const Step& step : Steps()) {
    if (step.version <= version || step.version > targetVersion) continue;
    // Dialect statements first: the common ones may index their tables.
    for (const std::string& sql : pg ? step.pg : step.sqlite) store.Exec(Replace(sql, "{S}", schema));
    for (const std::string& sql : step.sql) store.Exec(Replace(sql, "{TS}", store.TimestampType()));
  }
  if (version == 0)
    store.Exec("INSERT INTO qv_schema (id, l_version) VALUES (1, $1)", {int64_t{targetVersion}});
  else
    store.Exec("UPDATE qv_schema SET l_version = $1 WHERE id = 1", {int64_t{targetVersion}});
  // Rows written before kept the server's local time: the server's zone keeps their meaning.
  if (pg && targetVersion >= 5)
    store.Exec("UPDATE qv_schema SET vc_timezone = pg_catalog.current_setting('log_timezone') "
               "WHERE vc_timezone IS NULL");
  t.Commit();
}

namespace {

// Only the schema's owner may revoke; for anyone else the check at open names what to do.
void RevokeCreate(Store& store) {
  store.Exec("DO $$ BEGIN\n"
             "  IF pg_catalog.pg_has_role((SELECT nspowner FROM pg_catalog.pg_namespace\n"
             "      WHERE nspname OPERATOR(pg_catalog.=) pg_catalog.current_schema()), 'USAGE') THEN\n"
             "    EXECUTE pg_catalog.format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', pg_catalog.current_schema());\n"
             "  END IF;\n"
             "END $$");
}

}  // namespace

void CloseSchemaToOthers(Store& store) {
  if (store.Kind() != StoreKind::Postgres) return;
  StoreTransaction t(store, true);
  RevokeCreate(store);
  t.Commit();
}

std::string SchemaOpenToOthers(Store& store) {
  if (store.Kind() != StoreKind::Postgres) return {};
  std::string schema, grantee;
  // Everyone may create where PUBLIC may, or where a role other than the schema's and the store's
  // owner was granted CREATE: such a role could plant an operator our statements would run.
  store.Query(
      "SELECT pg_catalog.quote_ident(CAST(n.nspname AS pg_catalog.text)), CASE WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' "
      "ELSE pg_catalog.quote_ident(CAST(pg_catalog.pg_get_userbyid(a.grantee) AS pg_catalog.text)) END "
      "FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a "
      "WHERE n.nspname OPERATOR(pg_catalog.=) ANY (pg_catalog.current_schemas(false)) "
      "AND a.privilege_type OPERATOR(pg_catalog.=) 'CREATE' AND a.grantee OPERATOR(pg_catalog.<>) n.nspowner "
      "AND a.grantee OPERATOR(pg_catalog.<>) ALL (SELECT c.relowner FROM pg_catalog.pg_class c "
      "WHERE c.relnamespace OPERATOR(pg_catalog.=) n.oid AND c.relname OPERATOR(pg_catalog.=) 'zt_fzr') "
      "ORDER BY a.grantee LIMIT 1",
      {}, [&](const SqlRow& r) {
        schema = std::string(r.Text(0));
        grantee = std::string(r.Text(1));
      });
  if (schema.empty()) return {};
  return "数据库模式 " + schema + " 中其他角色（" + grantee + "）也能创建对象，本程序不打开这样的存储：请模式的所有者执行 "
         "REVOKE CREATE ON SCHEMA " + schema + " FROM " + grantee + "（PUBLIC 的权限也可运行 qvserver init 收回）";
}

void SetStoreTimeZone(Store& store, const std::string& zone) {
  if (store.Kind() != StoreKind::Postgres) throw SchemaError("只有 PostgreSQL 存储可以设置时区（SQLite 用本机时间）");
  StoreTransaction t(store, true);
  int64_t n = 0;
  if (zone.empty() || !store.QueryInt("SELECT 1 FROM pg_catalog.pg_timezone_names WHERE name OPERATOR(pg_catalog.=) "
                                      "CAST($1 AS pg_catalog.text)",
                                      {zone}, n))
    throw SchemaError("未知的时区：" + zone + "（应为 Asia/Shanghai 这样的时区名）");
  store.Exec("UPDATE qv_schema SET vc_timezone = $1 WHERE id = 1", {zone});
  t.Commit();
}

std::string StoreTimeZone(Store& store) {
  if (store.Kind() != StoreKind::Postgres) return {};
  std::string zone;
  store.Query("SELECT vc_timezone FROM qv_schema WHERE id = 1", {}, [&](const SqlRow& r) {
    if (!r.IsNull(0)) zone = std::string(r.Text(0));
  });
  return zone;
}
