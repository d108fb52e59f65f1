// The reading methods: account sets, the list of assignments, one assignment, the history.
#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/data/RecordsetXml.h"
#include "server/BusinessContext.h"
#include "server/StoredTime.h"

namespace business {

namespace {

// An answer of rows of an account set's number and one text, read in one snapshot.
int IdTextAnswer(Context& c, const char* sql, SqlParams params, RsField text) {
  RecordsetXmlWriter w({Field("l_ztbh", ftInteger, 0, false), std::move(text)});
  int rows = 0;
  c.store.Query(sql, std::move(params), [&](const SqlRow& r) {
    w.BeginRow();
    w.AddInt(r.Int(0));
    w.AddText(r.Text(1));
    w.EndRow();
    ++rows;
  });
  c.answer = w.Finish();
  return rows;
}

// The listed account sets that have a person (of them, those whose person is FZR), with the
// person the store holds now, so a caller can state it with a later write.
int ExistIds(Context& c, bool samePerson) {
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  std::string fzr = samePerson ? c.params.Required("FZR") : std::string();
  std::optional<StoreTransaction> t;
  if (!OneStatementRead(c.store, ids.size())) t.emplace(c.store, false);
  RecordsetXmlWriter w({Field("l_ztbh", ftInteger, 0, false), Field("vc_fzr", ftWideString, 32, false)});
  int rows = 0;
  auto onRow = [&](const SqlRow& r) {
    w.BeginRow();
    w.AddInt(r.Int(0));
    w.AddText(r.Text(1));
    w.EndRow();
    ++rows;
  };
  if (samePerson)
    QueryIds(c.store, "SELECT l_ztbh, vc_fzr FROM zt_fzr WHERE " + c.store.Equals("vc_fzr", "$1") + " AND",
             " ORDER BY l_ztbh", {fzr}, ids, onRow);
  else QueryIds(c.store, "SELECT l_ztbh, vc_fzr FROM zt_fzr WHERE", " ORDER BY l_ztbh", {}, ids, onRow);
  if (t) t->Commit();
  c.answer = w.Finish();
  return rows;
}

// The history's changes per day and action: a day as its start in the store's clock (as the times
// themselves are kept), newest day first, the actions in byte order.
int HistoryPerDay(Context& c, const std::string& where, const SqlParams& params, const std::vector<int32_t>& ids) {
  const bool pg = c.store.Kind() == StoreKind::Postgres;
  auto order = [](const std::pair<double, std::string>& a, const std::pair<double, std::string>& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  // Chunks of account sets count apart and add up here.
  std::map<std::pair<double, std::string>, int64_t, decltype(order)> counts(order);
  const bool chunked = !pg && ids.size() > kIdChunk;
  std::unique_ptr<StoreTransaction> t;
  if (chunked) t = std::make_unique<StoreTransaction>(c.store, false);
  std::function<void(const SqlRow&)> onRow;
  std::string select, group;
  // SQLite groups by sorting, which takes ten times as long as reading the range from the time
  // index: the rows are counted here by their day and action. A stored text of the usual form
  // names its day in its first ten characters; any other text (or a Null) is a key of its own,
  // whose day SQLite's date() reads, as it would have grouped it.
  struct Seen {
    double day;
    std::string action;
    int64_t n;
  };
  std::unordered_map<std::string, Seen> seen;
  std::string seenKey;
  if (pg) {
    onRow = [&](const SqlRow& r) { counts[{StoredTime(c.store, r, 0), std::string(r.Text(1))}] += r.Int(2); };
    select = "SELECT " + c.store.EpochSecondsOf("CAST(d_xgsj AS DATE)") +
             ", vc_czlx, COUNT(*) FROM zt_fzr_history WHERE 1 = 1" + where;
    group = " GROUP BY 1, 2";
  } else {
    onRow = [&](const SqlRow& r) {
      const std::string_view at = r.Text(0);
      int y, mo, d, h, mi, sec;
      const bool usual = ReadStoredTime(at, y, mo, d, h, mi, sec);
      seenKey.assign(usual ? at.substr(0, 10) : at);
      seenKey += usual ? '\0' : r.IsNull(0) ? '\1' : '\2';
      seenKey += r.Text(1);
      // Not a structured binding: the lambda below takes the iterator, which older compilers refuse.
      const auto placed = seen.try_emplace(seenKey);
      const auto it = placed.first;
      if (placed.second) {
        it->second = {0.0, std::string(r.Text(1)), 0};
        int64_t seconds = 0;
        if (usual && StoredTimeSeconds(std::string(at.substr(0, 10)) + " 00:00:00", seconds))
          it->second.day = kUnixEpochDays + static_cast<double>(seconds / 86400);
        else
          c.store.Query("SELECT date($1) || ' 00:00:00'", {r.IsNull(0) ? SqlValue() : SqlValue(std::string(at))},
                        [&](const SqlRow& dayRow) { it->second.day = StoredTime(c.store, dayRow, 0); });
      }
      ++it->second.n;
    };
    select = "SELECT d_xgsj, vc_czlx FROM zt_fzr_history WHERE 1 = 1" + where;
  }
  if (ids.empty()) c.store.Query(select + group, params, onRow);
  else QueryIds(c.store, select + " AND", group, params, ids, onRow);
  if (t) t->Commit();
  for (const auto& [k, v] : seen) counts[{v.day, v.action}] += v.n;
  RecordsetXmlWriter w({Field("D_XGSJ", ftDateTime, 0, false), Field("VC_CZLX", ftWideString, 8, false),
                        Field("L_COUNT", ftLargeint, 0, false)});
  for (const auto& [key, n] : counts) {
    w.BeginRow();
    w.AddDate(key.first);
    w.AddText(key.second);
    w.AddInt(n);
    w.EndRow();
  }
  c.answer = w.Finish();
  return static_cast<int>(counts.size());
}

}  // namespace

int AccountItem(Context& c) {
  int32_t id = ParseOneFundId(c.params.Required("AccountID"), "AccountID");
  RecordsetXmlWriter w({Field("vc_name", ftWideString, 100, false), Field("vc_fullname", ftWideString, 200)});
  int rows = 0;
  c.store.Query("SELECT vc_name, vc_fullname FROM zt_account WHERE l_ztbh = $1", {int64_t{id}}, [&](const SqlRow& r) {
    w.BeginRow();
    w.AddText(r.Text(0));
    if (r.IsNull(1)) w.AddNull();
    else w.AddText(r.Text(1));
    w.EndRow();
    ++rows;
  });
  c.answer = w.Finish();
  return rows;
}

int GetFundinfo(Context& c) {
  return IdTextAnswer(c, "SELECT l_ztbh, vc_name FROM zt_account ORDER BY l_ztbh", {},
                      Field("vc_name", ftWideString, 100, false));
}

// L_ZTBH, VC_FZR, VC_XGR (who changed the assignment last), D_XGSJ (when, server time), and
// L_ZTBH once more as L_ZTBH_NO: the list shows the number beside the name its key column shows.
int GetList(Context& c) {
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  // A long list is read in chunks; one snapshot keeps a batch written meanwhile whole or absent.
  std::optional<StoreTransaction> t;
  if (!OneStatementRead(c.store, ids.size())) {
    c.store.BeginSnapshot();
    t.emplace(c.store, StoreTransaction::kStarted);
  }
  const std::vector<RsField> fields = {Field("L_ZTBH", ftInteger, 0, false), Field("VC_FZR", ftWideString, 32, false),
                                       Field("VC_XGR", ftWideString, 64, false), Field("D_XGSJ", ftDateTime, 0, false),
                                       Field("L_ZTBH_NO", ftInteger, 0, false)};
  RecordsetXmlWriter w(fields);
  int rows = 0;
  auto write = [&](RecordsetXmlWriter& out, const SqlRow& r) {
    out.BeginRow();
    out.AddInt(r.Int(0));
    out.AddText(r.Text(1));
    out.AddText(r.Text(2));
    AddStoredTime(out, c.store, r, 3);
    out.AddInt(r.Int(0));
    out.EndRow();
  };
  std::string select = "SELECT l_ztbh, vc_fzr, vc_xgr, " + TimeSelect(c.store, "d_xgsj") + " FROM zt_fzr";
  if (ids.empty()) {
    // The whole list: a store that has it all at once writes it in parts on several threads,
    // joined in order into the same text.
    std::vector<std::unique_ptr<RecordsetXmlWriter>> parts;
    std::vector<int> counts;
    c.store.QueryInParts(
        select + " ORDER BY l_ztbh", {}, 8,
        [&](size_t n) {
          for (size_t k = 1; k < n; ++k) parts.push_back(std::make_unique<RecordsetXmlWriter>(fields));
          counts.assign(n, 0);
        },
        [&](size_t part, const SqlRow& r) {
          write(part == 0 ? w : *parts[part - 1], r);
          ++counts[part];
        });
    for (auto& p : parts) w.AppendRowsOf(*p);
    for (int n : counts) rows += n;
  } else {
    QueryIds(c.store, select + " WHERE", " ORDER BY l_ztbh", {}, ids, [&](const SqlRow& r) {
      write(w, r);
      ++rows;
    });
  }
  if (t) t->Commit();
  c.answer = w.Finish();
  return rows;
}

// The changes of assignments, newest first. FundID: a list, empty or absent for all; FZR: rows
// where that person is before or after; DateFrom/DateTo: days, both included; Group="day": the
// number of those changes per day and action instead of the rows.
int GetHistory(Context& c) {
  const char* fundText = c.params.Find("FundID");
  std::vector<int32_t> ids = ParseFundIds(fundText ? fundText : "");
  const char* fzrText = c.params.Find("FZR");
  std::string fzr = fzrText ? fzrText : "";
  std::string from = ParseDay(c.params, "DateFrom"), to = ParseDay(c.params, "DateTo");
  const bool pg = c.store.Kind() == StoreKind::Postgres;
  SqlParams params;
  std::string where;
  auto add = [&](const std::string& cond, SqlValue v) {
    params.push_back(std::move(v));
    where += " AND " + Replace(cond, "$n", "$" + std::to_string(params.size()));
  };
  if (!fzr.empty())
    add("(" + c.store.Equals("vc_fzr_old", "$n") + " OR " + c.store.Equals("vc_fzr_new", "$n") + ")", fzr);
  // PCH: one batch's rows alone.
  if (const char* pch = c.params.Find("PCH"); pch && *pch) {
    const std::string_view text(pch);
    int64_t batch = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), batch);
    if (ec != std::errc() || end != text.data() + text.size() || batch <= 0)
      throw BusinessError("批次号不是有效的数字：" + Quote(std::string(text)));
    add(c.store.Equals("l_pch", "$n"), batch);
  }
  if (!from.empty()) add(pg ? "d_xgsj OPERATOR(pg_catalog.>=) CAST($n AS DATE)" : "d_xgsj >= $n", from);
  if (!to.empty())
    add(pg ? "d_xgsj OPERATOR(pg_catalog.<) (CAST($n AS DATE) OPERATOR(pg_catalog.+) 1)"
           : "d_xgsj < date($n, '+1 day')",
        to);
  if (const char* group = c.params.Find("Group"); group && *group) {
    if (std::string_view(group) != "day") throw BusinessError("分组方式无效：" + Quote(std::string(group)));
    return HistoryPerDay(c, where, params, ids);
  }

  struct Row {
    int64_t id, ztbh, batch;
    std::string oldFzr, newFzr, op, action;
    double when;
  };
  std::vector<Row> found;
  // One statement reads one state by itself; several chunks need a transaction around them.
  const bool chunked = !pg && ids.size() > kIdChunk;
  std::unique_ptr<StoreTransaction> t;
  if (chunked) t = std::make_unique<StoreTransaction>(c.store, false);
  auto onRow = [&](const SqlRow& r) {
    found.push_back({r.Int(0), r.Int(1), r.Int(7), std::string(r.Text(2)), std::string(r.Text(3)),
                     std::string(r.Text(4)), std::string(r.Text(6)), StoredTime(c.store, r, 5)});
  };
  const std::string select = "SELECT l_id, l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, " + TimeSelect(c.store, "d_xgsj") +
                             ", vc_czlx, l_pch FROM zt_fzr_history WHERE 1 = 1" + where;
  if (ids.empty()) c.store.Query(select + " ORDER BY l_id DESC", params, onRow);
  else QueryIds(c.store, select + " AND", " ORDER BY l_id DESC", params, ids, onRow);
  if (t) t->Commit();
  if (chunked)  // one order over all the chunks
    std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.id > b.id; });

  RecordsetXmlWriter w({Field("L_ZTBH", ftInteger, 0, false), Field("VC_FZR_OLD", ftWideString, 32, false),
                        Field("VC_FZR_NEW", ftWideString, 32, false), Field("VC_XGR", ftWideString, 64, false),
                        Field("D_XGSJ", ftDateTime, 0, false), Field("VC_CZLX", ftWideString, 8, false),
                        Field("L_PCH", ftLargeint, 0, false)});
  for (const Row& r : found) {
    w.BeginRow();
    w.AddInt(r.ztbh);
    w.AddText(r.oldFzr);
    w.AddText(r.newFzr);
    w.AddText(r.op);
    w.AddDate(r.when);
    w.AddText(r.action);
    w.AddInt(r.batch);
    w.EndRow();
  }
  c.answer = w.Finish();
  return static_cast<int>(found.size());
}

int ViewItem(Context& c) {
  int32_t id = ParseOneFundId(c.params.Required("FundID"), "FundID");
  return IdTextAnswer(c, "SELECT l_ztbh, vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{id}},
                      Field("vc_fzr", ftWideString, 32, false));
}

int ExistZtfzr(Context& c) { return ExistIds(c, false); }
int ExistSameZtfzr(Context& c) { return ExistIds(c, true); }

}  // namespace business
