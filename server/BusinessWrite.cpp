// The writing methods of one assignment or a list of them: add, change, delete.
#include <algorithm>
#include <map>
#include <optional>

#include "platform/data/RightsLevel.h"
#include "server/BusinessContext.h"

namespace business {

namespace {

// FZR_OLD: the person the caller expects each account set to hold now, one per FundID item in the
// same order (the user codes as they are, comma-separated; codes cannot hold a comma). Absent: no
// expectation. Returns account set -> expected person.
std::map<int32_t, std::string> ExpectedHolders(Context& c, const std::string& fundIds) {
  std::map<int32_t, std::string> expected;
  const char* text = c.params.Find("FZR_OLD");
  if (!text) return expected;
  std::vector<int32_t> items = ParseFundIdItems(fundIds);
  std::vector<std::string> olds;
  std::string_view rest(text);
  for (;;) {
    size_t comma = rest.find(',');
    olds.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (olds.size() != items.size())
    throw BusinessError("FZR_OLD有" + std::to_string(olds.size()) + "项，FundID有" + std::to_string(items.size()) +
                        "项，两者须一一对应");
  for (size_t i = 0; i < items.size(); ++i) {
    if (olds[i].empty()) throw BusinessError("FZR_OLD中有空项：账套" + std::to_string(items[i]));
    auto [it, added] = expected.emplace(items[i], olds[i]);
    if (!added && it->second != olds[i])
      throw BusinessError("FZR_OLD中账套" + std::to_string(items[i]) + "有两个不同的原负责人");
  }
  return expected;
}

// A user's name, or the code where the store has no name for it.
std::string UserName(Context& c, const std::string& code) {
  std::string name;
  c.store.Query("SELECT vc_name FROM qv_user WHERE " + c.store.Equals("vc_code", "$1"), {code},
                [&](const SqlRow& r) { name = r.Text(0); });
  return name.empty() ? code : name;
}

// "账套1 成长一号 已被王芳改为张伟": who changed the account set last and to whom, from its newest
// history row, else from the row itself; empty when the store cannot say.
std::string ChangedBy(Context& c, int32_t id) {
  std::string account, who, to;
  c.store.Query("SELECT vc_name FROM zt_account WHERE l_ztbh = $1", {int64_t{id}},
                [&](const SqlRow& r) { account = r.Text(0); });
  c.store.Query("SELECT vc_xgr, vc_fzr_new FROM zt_fzr_history WHERE l_ztbh = $1 ORDER BY l_id DESC LIMIT 1",
                {int64_t{id}}, [&](const SqlRow& r) {
                  who = r.Text(0);
                  to = r.Text(1);
                });
  if (who.empty() || to.empty())
    c.store.Query("SELECT vc_xgr, vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}}, [&](const SqlRow& r) {
      who = r.Text(0);
      to = r.Text(1);
    });
  if (who.empty() || to.empty()) return {};
  return "账套" + std::to_string(id) + (account.empty() ? "" : " " + account) + " 已被" + UserName(c, who) + "改为" +
         UserName(c, to);
}

// Why a write that stated the expected person changed no row of account set `id`.
[[noreturn]] void ThrowNotAsExpected(Context& c, int32_t id) {
  int64_t n = 0;
  if (c.store.QueryInt("SELECT 1 FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}}, n)) {
    const std::string by = ChangedBy(c, id);
    throw BusinessError("账套" + std::to_string(id) + "的负责人已被他人修改，请刷新后重试" +
                        (by.empty() ? "" : "\n" + by));
  }
  if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
  throw BusinessError("账套" + std::to_string(id) + "的负责人已被他人删除");
}

}  // namespace

int AddItem(Context& c) {
  if (c.store.Kind() == StoreKind::Postgres) {
    std::optional<std::pair<int32_t, std::string>> item;
    try {
      item.emplace(ParseOneFundId(c.params.Required("FundID"), "FundID"), Fzr(c));
    } catch (const BusinessError&) {
      // told below, in the checks' order
    }
    std::vector<int> done;
    if (item && PgWriteAtOnce(c, nullptr, {{item->first, std::string(), item->second}}, RightsLevel::Change, &done)) {
      c.answer = IdsAnswer({item->first});
      return item->first;
    }
    // Rights, account set and person as they should be: only somebody's row can be in the way.
    if (!done.empty()) throw BusinessError("账套" + std::to_string(item->first) + "已有负责人");
  }
  StoreTransaction t(c.store, true);
  RequireLevel(c, RightsLevel::Change, "新增账套负责人");
  int32_t id = ParseOneFundId(c.params.Required("FundID"), "FundID");
  std::string fzr = Fzr(c);
  if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
  RequireUser(c, fzr);
  const std::string exists = "账套" + std::to_string(id) + "已有负责人";
  int64_t n = 0;
  if (c.store.QueryInt("SELECT 1 FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}}, n)) throw BusinessError(exists);
  BeginHistory(c);
  try {
    // PostgreSQL's trigger writes who and when from the session.
    if (c.store.Kind() == StoreKind::Postgres) {
      if (PgWrite(c, nullptr, {{id, std::string(), fzr}})[0] == 0) throw BusinessError(exists);
    } else
      c.store.Exec(
          "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES ($1, $2, $3, " + c.store.NowTimestamp() + ")",
          {int64_t{id}, fzr, c.op});
  } catch (const StoreError& e) {
    // Another operator added it between our look and our insert.
    if (e.kind() == StoreError::UniqueViolation) throw BusinessError(exists);
    throw;
  }
  EndHistory(c);
  t.Commit();
  c.answer = IdsAnswer({id});
  return id;
}

int UpdateItems(Context& c) {
  if (c.store.Kind() == StoreKind::Postgres) {
    std::vector<int32_t> ids;
    std::vector<PgItem> items;
    try {
      const std::string fundIds = c.params.Required("FundID");
      ids = ParseFundIds(fundIds);
      std::map<int32_t, std::string> expected = ExpectedHolders(c, fundIds);
      const std::string fzr = Fzr(c);
      std::vector<int32_t> ordered = ids;
      std::sort(ordered.begin(), ordered.end());
      for (int32_t id : ordered) {
        auto old = expected.find(id);
        items.push_back({id, old != expected.end() ? std::optional<std::string>(old->second) : std::nullopt, fzr});
      }
    } catch (const BusinessError&) {
      items.clear();  // told below, in the checks' order
    }
    if (!items.empty() && PgWriteAtOnce(c, nullptr, items, RightsLevel::Change)) {
      c.answer = IdsAnswer(ids);
      return ids.back();
    }
  }
  StoreTransaction t(c.store, true);
  RequireLevel(c, RightsLevel::Change, "修改账套负责人");
  const std::string fundIds = c.params.Required("FundID");
  std::vector<int32_t> ids = ParseFundIds(fundIds);
  if (ids.empty()) throw BusinessError("缺少参数：FundID");
  std::map<int32_t, std::string> expected = ExpectedHolders(c, fundIds);
  std::string fzr = Fzr(c);
  RequireUser(c, fzr);
  // Rows are locked in number order, so two batch updates over the same account sets cannot deadlock.
  std::vector<int32_t> ordered = ids;
  std::sort(ordered.begin(), ordered.end());
  auto failed = [&](int32_t id) {
    if (expected.count(id)) ThrowNotAsExpected(c, id);
    if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
    throw BusinessError("账套" + std::to_string(id) + "没有负责人");
  };
  BeginHistory(c);
  if (c.store.Kind() == StoreKind::Postgres) {  // there the trigger writes who and when
    std::vector<PgItem> items;
    for (int32_t id : ordered) {
      auto old = expected.find(id);
      items.push_back({id, old != expected.end() ? std::optional<std::string>(old->second) : std::nullopt, fzr});
    }
    std::vector<int> done = PgWrite(c, nullptr, items);
    for (size_t i = 0; i < ordered.size(); ++i)
      if (done[i] == 0) failed(ordered[i]);
  } else {
    // The expected person is part of the statement: between our look and our write nobody slips
    // in. A row that already holds the person is no change: nothing is written or recorded.
    const std::string sql = "UPDATE zt_fzr SET vc_fzr = $2, vc_xgr = $3, d_xgsj = " + c.store.NowTimestamp() +
                            " WHERE l_ztbh = $1 AND vc_fzr <> $2";
    const std::string sqlExpected = sql + " AND vc_fzr = $4";
    for (int32_t id : ordered) {
      auto old = expected.find(id);
      const bool stated = old != expected.end();
      if (c.store.Exec(stated ? sqlExpected : sql,
                       stated ? SqlParams{int64_t{id}, fzr, c.op, old->second} : SqlParams{int64_t{id}, fzr, c.op}) > 0)
        continue;
      int64_t n = 0;
      const bool already =
          c.store.QueryInt("SELECT 1 FROM zt_fzr WHERE l_ztbh = $1 AND vc_fzr = $2", {int64_t{id}, fzr}, n);
      if (!already || (stated && old->second != fzr)) failed(id);
    }
  }
  EndHistory(c);
  t.Commit();
  c.answer = IdsAnswer(ids);
  return ids.back();
}

int DeleteItem(Context& c) {
  StoreTransaction t(c.store, true);
  RequireLevel(c, RightsLevel::Delete, "删除账套负责人");
  int32_t id = ParseOneFundId(c.params.Required("FundID"), "FundID");
  BeginHistory(c);
  const char* old = c.params.Find("FZR_OLD");
  if (old && !*old) throw BusinessError("FZR_OLD不能为空");
  if (c.store.Kind() == StoreKind::Postgres) {
    if (PgWrite(c, nullptr, {{id, old ? std::optional<std::string>(old) : std::nullopt, std::string()}})[0] == 0) {
      if (old) ThrowNotAsExpected(c, id);
      if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
      throw BusinessError("账套" + std::to_string(id) + "没有负责人");
    }
  } else if (old) {
    if (c.store.Exec("DELETE FROM zt_fzr WHERE l_ztbh = $1 AND vc_fzr = $2", {int64_t{id}, std::string(old)}) == 0)
      ThrowNotAsExpected(c, id);
  } else if (c.store.Exec("DELETE FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}}) == 0) {
    if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
    throw BusinessError("账套" + std::to_string(id) + "没有负责人");
  }
  EndHistory(c);
  t.Commit();
  c.answer = IdsAnswer({id});
  return id;
}

}  // namespace business
