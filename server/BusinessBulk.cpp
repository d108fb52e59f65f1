#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_set>

#include "platform/data/RightsLevel.h"
#include "server/BusinessContext.h"

namespace business {

// Bulk changes: import, hand-over and undo. Each is one call, one transaction and one history
// batch; every change states the holder its preview saw, and if any account set differs now
// nothing at all is written.

namespace {

struct Change {
  int32_t id;
  std::string from;  // the holder the caller saw; empty: nobody
  std::string to;  // the holder after; empty: nobody (only an undo removes)
};

// A comma list of person codes, empty items kept (they mean nobody).
std::vector<std::string> ParseCodeItems(const char* text) {
  std::vector<std::string> items;
  std::string_view rest(text ? text : "");
  for (;;) {
    size_t comma = rest.find(',');
    items.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

std::string HolderText(const std::string& code) { return code.empty() ? "无负责人" : "现为" + code; }

// "账套1（现为lina）、账套2（无负责人）", at most 20 named.
std::string ConflictList(const std::vector<std::pair<int32_t, std::string>>& conflicts) {
  std::string text;
  size_t shown = 0;
  for (const auto& [id, holder] : conflicts) {
    if (shown == 20) {
      text += "等" + std::to_string(conflicts.size()) + "个";
      break;
    }
    text += (shown++ ? "、" : "") + ("账套" + std::to_string(id) + "（" + HolderText(holder) + "）");
  }
  return text;
}

// Every account set and person named must exist; the operator needs the level of changing for
// additions and changes and that of deleting for removals.
void CheckChanges(Context& c, const std::vector<Change>& changes, const char* what) {
  bool removes = false;
  std::unordered_set<int32_t> ids;
  std::unordered_set<std::string> people;
  for (const Change& ch : changes) {
    if (!ids.insert(ch.id).second) throw BusinessError("账套" + std::to_string(ch.id) + "出现了多次");
    if (!ch.to.empty()) people.insert(ch.to);
    removes = removes || ch.to.empty();
  }
  RequireLevel(c, removes ? RightsLevel::Delete : RightsLevel::Change, what);
  for (const std::string& code : people) RequireUser(c, code);
  std::vector<int32_t> list(ids.begin(), ids.end());
  std::unordered_set<int32_t> found;
  QueryIds(c.store, "SELECT l_ztbh FROM zt_account WHERE", "", {}, list,
           [&](const SqlRow& r) { found.insert(static_cast<int32_t>(r.Int(0))); });
  for (int32_t id : list)
    if (!found.count(id)) throw BusinessError("账套不存在：" + std::to_string(id));
}

// Writes the changes in account-set order (no deadlock between two bulk calls), each only where
// the store still holds what the caller saw. Any mismatch: every mismatch is named and the call
// fails, so the caller's transaction rolls back.
void ApplyChanges(Context& c, std::vector<Change> changes, const char* action, const std::string& refusal) {
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.id < b.id; });
  const std::string now = c.store.NowTimestamp();
  const std::string insert = "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES ($1, $2, $3, " + now +
                             ") ON CONFLICT (l_ztbh) DO NOTHING";
  const std::string update =
      "UPDATE zt_fzr SET vc_fzr = $2, vc_xgr = $3, d_xgsj = " + now + " WHERE l_ztbh = $1 AND vc_fzr = $4";
  const std::string remove = "DELETE FROM zt_fzr WHERE l_ztbh = $1 AND vc_fzr = $2";
  std::vector<int32_t> missed;
  BeginHistory(c, action);
  if (c.store.Kind() == StoreKind::Postgres) {
    std::vector<PgItem> items;
    for (const Change& ch : changes) items.push_back({ch.id, ch.from, ch.to});
    std::vector<int> done = PgWrite(c, action, items);
    for (size_t i = 0; i < changes.size(); ++i)
      if (done[i] == 0) missed.push_back(changes[i].id);
  }
  for (const Change& ch : changes) {
    if (c.store.Kind() == StoreKind::Postgres) break;
    int64_t n;
    if (ch.from.empty()) n = c.store.Exec(insert, {int64_t{ch.id}, ch.to, c.op});
    else if (ch.to.empty()) n = c.store.Exec(remove, {int64_t{ch.id}, ch.from});
    else n = c.store.Exec(update, {int64_t{ch.id}, ch.to, c.op, ch.from});
    if (n == 0) missed.push_back(ch.id);
  }
  if (!missed.empty()) {
    std::vector<std::pair<int32_t, std::string>> conflicts;
    for (int32_t id : missed) {
      std::string holder;
      c.store.Query("SELECT vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}},
                    [&](const SqlRow& r) { holder = std::string(r.Text(0)); });
      conflicts.emplace_back(id, holder);
    }
    throw BusinessError(refusal + ConflictList(conflicts));
  }
  EndHistory(c);
}

// PostgreSQL: the changes written in one round trip when every check holds (see PgWriteAtOnce).
bool WriteAtOnce(Context& c, std::vector<Change> changes, const char* action) {
  if (c.store.Kind() != StoreKind::Postgres || changes.empty()) return false;
  std::unordered_set<int32_t> ids;
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.id < b.id; });
  std::vector<PgItem> items;
  bool removes = false;
  for (const Change& ch : changes) {
    if (!ids.insert(ch.id).second) return false;
    removes = removes || ch.to.empty();
    items.push_back({ch.id, ch.from, ch.to});
  }
  return PgWriteAtOnce(c, action, items, removes ? RightsLevel::Delete : RightsLevel::Change);
}

std::string IdsOf(const std::vector<Change>& changes) {
  std::vector<int32_t> ids;
  for (const Change& ch : changes) ids.push_back(ch.id);
  return IdsAnswer(ids);
}

}  // namespace

// FundID, FZR (the new holders) and FZR_OLD (the holders the preview saw, empty for nobody): three
// lists of one item per account set, in the same order.
int ImportItems(Context& c) {
  std::vector<int32_t> ids = ParseFundIdItems(c.params.Required("FundID"));
  if (ids.empty()) throw BusinessError("缺少参数：FundID");
  std::vector<std::string> to = ParseCodeItems(c.params.Required("FZR").c_str());
  std::vector<std::string> from = ParseCodeItems(c.params.Required("FZR_OLD").c_str());
  if (to.size() != ids.size() || from.size() != ids.size())
    throw BusinessError("FundID、FZR和FZR_OLD的项数须相同（FundID有" + std::to_string(ids.size()) + "项）");
  std::vector<Change> changes;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (to[i].empty()) throw BusinessError("账套" + std::to_string(ids[i]) + "的负责人不能为空");
    if (to[i] == from[i]) continue;  // nothing to write for a row the preview found unchanged
    changes.push_back({ids[i], from[i], to[i]});
  }
  if (changes.empty()) throw BusinessError("没有需要导入的变更");
  if (WriteAtOnce(c, changes, "导入")) {
    c.answer = IdsOf(changes);
    return static_cast<int>(changes.size());
  }
  StoreTransaction t(c.store, true);
  CheckChanges(c, changes, "导入账套负责人");
  ApplyChanges(c, changes, "导入", "以下账套的负责人在预览后已被他人修改，未导入任何数据：");
  t.Commit();
  c.answer = IdsOf(changes);
  return static_cast<int>(changes.size());
}

// FZR_FROM hands the account sets of FundID over to FZR_TO; each must still be FZR_FROM's.
int HandoverItems(Context& c) {
  std::string from = c.params.Required("FZR_FROM"), to = c.params.Required("FZR_TO");
  if (from.empty() || to.empty()) throw BusinessError("移交人和接收人都不能为空");
  if (from == to) throw BusinessError("移交人和接收人不能是同一人");
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  if (ids.empty()) throw BusinessError("缺少参数：FundID");
  std::vector<Change> changes;
  for (int32_t id : ids) changes.push_back({id, from, to});
  if (WriteAtOnce(c, changes, "移交")) {
    c.answer = IdsOf(changes);
    return static_cast<int>(changes.size());
  }
  StoreTransaction t(c.store, true);
  CheckChanges(c, changes, "移交账套负责人");
  ApplyChanges(c, changes, "移交", "以下账套已不是" + from + "负责，未移交任何账套：");
  t.Commit();
  c.answer = IdsOf(changes);
  return static_cast<int>(changes.size());
}

// PCH: a batch of the history. Every account set it changed goes back to what it held before the
// batch, provided nothing was written to it after the batch.
int UndoBatch(Context& c) {
  StoreTransaction t(c.store, true);
  const std::string text = c.params.Required("PCH");
  int64_t batch = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), batch);
  if (ec != std::errc() || end != text.data() + text.size() || batch <= 0)
    throw BusinessError("批次号不是有效的数字：" + Quote(text));
  struct Net {
    std::string before, after;
    int64_t lastId = 0;
  };
  std::map<int32_t, Net> net;
  c.store.Query("SELECT l_ztbh, vc_fzr_old, vc_fzr_new, l_id FROM zt_fzr_history WHERE l_pch = $1 ORDER BY l_id",
                {batch}, [&](const SqlRow& r) {
                  auto [it, first] = net.try_emplace(static_cast<int32_t>(r.Int(0)));
                  if (first) it->second.before = std::string(r.Text(1));
                  it->second.after = std::string(r.Text(2));
                  it->second.lastId = r.Int(3);
                });
  if (net.empty()) throw BusinessError("批次" + text + "不存在");
  std::vector<Change> changes;
  std::vector<std::pair<int32_t, std::string>> later;
  for (const auto& [id, n] : net) {
    if (n.before == n.after) continue;
    int64_t found = 0;
    // Rows that kept the person (older stores wrote such) changed nothing.
    if (c.store.QueryInt("SELECT 1 FROM zt_fzr_history WHERE l_ztbh = $1 AND l_id > $2 AND NOT (" +
                             c.store.Equals("vc_fzr_old", "vc_fzr_new") + ")",
                         {int64_t{id}, n.lastId}, found)) {
      std::string holder;
      c.store.Query("SELECT vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}},
                    [&](const SqlRow& r) { holder = std::string(r.Text(0)); });
      later.emplace_back(id, holder);
    }
    changes.push_back({id, n.after, n.before});
  }
  if (!later.empty()) throw BusinessError("以下账套在批次" + text + "之后又被修改，不能撤销：" + ConflictList(later));
  if (changes.empty()) throw BusinessError("批次" + text + "没有可撤销的变更");
  // An undo that would assign a person again needs that person to be a user still.
  CheckChanges(c, changes, "撤销账套负责人变更");
  ApplyChanges(c, changes, "撤销", "以下账套已被他人修改，不能撤销：");
  t.Commit();
  c.answer = IdsOf(changes);
  return static_cast<int>(changes.size());
}

}  // namespace business
