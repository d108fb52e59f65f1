#include "server/BusinessContext.h"

#include <algorithm>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/Schema.h"

namespace business {

void QueryIds(Store& store, const std::string& head, const std::string& tail, SqlParams leading,
              std::vector<int32_t> ids, const std::function<void(const SqlRow&)>& onRow) {
  std::sort(ids.begin(), ids.end());
  if (store.Kind() == StoreKind::Postgres) {
    std::string array = "{";
    for (size_t i = 0; i < ids.size(); ++i) array += (i ? "," : "") + std::to_string(ids[i]);
    array += "}";
    leading.emplace_back(std::move(array));
    store.Query(
        head + " l_ztbh OPERATOR(pg_catalog.=) ANY(CAST($" + std::to_string(leading.size()) + " AS INTEGER[]))" + tail,
        leading, onRow);
    return;
  }
  for (size_t at = 0; at < ids.size(); at += kIdChunk) {
    size_t end = std::min(ids.size(), at + kIdChunk);
    SqlParams params = leading;
    std::string sql = head + " l_ztbh IN (";
    for (size_t i = at; i < end; ++i) {
      params.emplace_back(int64_t{ids[i]});
      sql += (i == at ? "$" : ",$") + std::to_string(params.size());
    }
    sql += ")" + tail;
    store.Query(sql, params, onRow);
  }
}

void RequireLevel(Context& c, int minimum, const char* what) {
  int64_t level = c.op.empty() ? RightsLevel::None : OperatorLevel(c.store, c.op, kMaintenanceWindow);
  if (level < minimum) throw BusinessError(std::string("无权限：") + what + (c.op.empty() ? "（未指定操作员）" : ""));
}

void RequireUser(Context& c, const std::string& code) {
  int64_t n = 0;
  if (!c.store.QueryInt("SELECT 1 FROM qv_user WHERE " + c.store.Equals("vc_code", "$1"), {code}, n))
    throw BusinessError("用户不存在：" + Quote(code));
}

bool AccountExists(Context& c, int32_t id) {
  int64_t n = 0;
  return c.store.QueryInt("SELECT 1 FROM zt_account WHERE l_ztbh = $1", {int64_t{id}}, n);
}

std::string Fzr(Context& c) {
  std::string fzr = c.params.Required("FZR");
  if (fzr.empty()) throw BusinessError("负责人不能为空");
  return fzr;
}

// The answer of a write: the account sets written.
std::string IdsAnswer(const std::vector<int32_t>& ids) {
  RecordsetXmlWriter w({Field("l_ztbh", ftInteger, 0, false)});
  for (int32_t id : ids) {
    w.BeginRow();
    w.AddInt(id);
    w.EndRow();
  }
  return w.Finish();
}

// The history triggers' view of the running write call. On PostgreSQL the trigger knows the
// operator (the login) and the batch (the transaction) itself, and only the store's write function
// names an action other than the kind of change (PgWrite). SQLite has no session state a trigger
// can read, so the call leaves a row for it and takes it away again before committing.
void BeginHistory(Context& c, const char* action) {
  if (c.store.Kind() == StoreKind::Postgres) return;
  c.store.Exec(
      "INSERT OR REPLACE INTO qv_call (id, vc_xgr, vc_czlx, l_pch) VALUES (1, $1, $2, "
      "(SELECT COALESCE(MAX(l_pch), 0) + 1 FROM zt_fzr_history))",
      {c.op, action ? SqlValue(std::string(action)) : SqlValue()});
}

void EndHistory(Context& c) {
  if (c.store.Kind() == StoreKind::Sqlite) c.store.Exec("DELETE FROM qv_call");
}

namespace {

std::string PgTextArray(const std::vector<std::optional<std::string>>& items) {
  std::string a = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) a += ',';
    if (!items[i]) {
      a += "NULL";
      continue;
    }
    a += '"';
    for (char ch : *items[i]) {
      if (ch == '"' || ch == '\\') a += '\\';
      a += ch;
    }
    a += '"';
  }
  return a + "}";
}

// The items as the write function's three arrays: account sets, expected holders, new holders.
struct PgArrays {
  std::string ids = "{";
  std::vector<std::optional<std::string>> froms, tos;
};
PgArrays ArraysOf(const std::vector<PgItem>& items) {
  PgArrays a;
  for (size_t i = 0; i < items.size(); ++i) {
    a.ids += (i ? "," : "") + std::to_string(items[i].id);
    a.froms.push_back(items[i].from);
    a.tos.emplace_back(items[i].to);
  }
  a.ids += "}";
  return a;
}

}  // namespace

std::vector<int> PgWrite(Context& c, const char* action, const std::vector<PgItem>& items) {
  const auto [ids, froms, tos] = ArraysOf(items);
  std::string answer;
  c.store.QueryOnce(
      "SELECT CAST(qv_fzr_write(CAST($1 AS pg_catalog.text), CAST($2 AS INTEGER[]), "
      "CAST($3 AS pg_catalog.text[]), CAST($4 AS pg_catalog.text[])) AS pg_catalog.text)",
      {action ? SqlValue(std::string(action)) : SqlValue(), ids, PgTextArray(froms), PgTextArray(tos)},
      [&](const SqlRow& r) { answer = std::string(r.Text(0)); });
  std::vector<int> out;
  for (char ch : answer)
    if (ch >= '0' && ch <= '9') out.push_back(ch - '0');
  if (out.size() != items.size()) throw BusinessError("服务器内部错误：写入函数的回答无效");
  return out;
}

bool PgWriteAtOnce(Context& c, const char* action, const std::vector<PgItem>& items, int level,
                   std::vector<int>* done) {
  if (done) done->clear();
  if (items.empty() || c.op.empty()) return false;
  const auto [ids, froms, tos] = ArraysOf(items);
  // The write runs only when the checks hold; an item the store held otherwise must undo those
  // written before it, so the answer is then cast to a number on purpose: the statement fails and
  // the COMMIT behind it finds an aborted transaction. A single item wrote nothing then.
  const std::string sql =
      "SELECT CASE WHEN 0 OPERATOR(pg_catalog.=) ANY (w.a) AND pg_catalog.cardinality(w.a) OPERATOR(pg_catalog.>) 1 "
      "THEN CAST(CAST(CAST(w.a AS pg_catalog.text) AS "
      "INTEGER) AS pg_catalog.text) ELSE CAST(w.a AS pg_catalog.text) END FROM (SELECT COALESCE((SELECT l_level "
      "FROM qv_right WHERE vc_operator OPERATOR(pg_catalog.=) $5 AND vc_window OPERATOR(pg_catalog.=) $6), 0) "
      "OPERATOR(pg_catalog.>=) CAST($7 AS INTEGER) AND (SELECT pg_catalog.count(*) FROM zt_account WHERE l_ztbh "
      "OPERATOR(pg_catalog.=) ANY (CAST($2 AS INTEGER[]))) OPERATOR(pg_catalog.=) (SELECT pg_catalog.count(DISTINCT "
      "x) FROM pg_catalog.unnest(CAST($2 AS INTEGER[])) AS x) AND NOT EXISTS (SELECT 1 FROM pg_catalog.unnest(CAST("
      "$4 AS pg_catalog.text[])) AS t (code) WHERE t.code OPERATOR(pg_catalog.<>) '' AND NOT EXISTS (SELECT 1 FROM "
      "qv_user WHERE vc_code OPERATOR(pg_catalog.=) t.code)) AS ok) AS s, LATERAL (SELECT CASE WHEN s.ok THEN "
      "qv_fzr_write(CAST($1 AS pg_catalog.text), CAST($2 AS INTEGER[]), CAST($3 AS pg_catalog.text[]), CAST($4 AS "
      "pg_catalog.text[])) END AS a) AS w";
  std::string answer;
  bool checked = false;
  try {
    c.store.QueryCommitted(sql,
                           {action ? SqlValue(std::string(action)) : SqlValue(), ids, PgTextArray(froms),
                            PgTextArray(tos), c.op, std::string(kMaintenanceWindow), int64_t{level}},
                           [&](const SqlRow& r) {
                             checked = !r.IsNull(0);
                             if (checked) answer = std::string(r.Text(0));
                           });
  } catch (const StoreError& e) {
    if (e.kind() == StoreError::Other) return false;  // an item held otherwise, or a refusal told below
    throw;
  }
  if (!checked) return false;
  std::vector<int> out;
  for (char ch : answer)
    if (ch >= '0' && ch <= '9') out.push_back(ch - '0');
  if (out.size() != items.size()) throw BusinessError("服务器内部错误：写入函数的回答无效");
  const bool all = std::find(out.begin(), out.end(), 0) == out.end();
  if (done) *done = std::move(out);
  return all;
}

}  // namespace business
