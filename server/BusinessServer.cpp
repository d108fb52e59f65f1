#include "server/BusinessServer.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/data/RecordsetXml.h"
#include "platform/data/XmlParams.h"
#include "server/Admin.h"
#include "server/Schema.h"

namespace {

class BusinessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Cuts a caller's text for an error message at a whole code point.
std::string Quote(std::string_view s, size_t maxBytes = 40) {
  if (s.size() <= maxBytes) return std::string(s);
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n)) + "…";
}

// The parameter text: well-formed XML read under the client's encoding rule; no document type,
// so no entity is ever expanded. Names are looked up without regard to ASCII case, so two that
// differ only in case would make the lookup ambiguous: such a text is refused too.
class Params {
 public:
  explicit Params(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return;  // no parameters at all
    std::string why;
    XmlTextFault fault = XmlTextFault::kNone;
    if (!ReadXmlParameters(text, xml_, &why, &fault)) {
      if (fault == XmlTextFault::kDocumentType) throw BusinessError("参数不能包含文档类型声明");
      if (fault == XmlTextFault::kEncoding) throw BusinessError("参数的编码无法读取：" + Quote(why, 120));
      throw BusinessError("参数不是有效的XML：" + Quote(why, 120));
    }
    // No method takes more than a few; the bound keeps what a caller can make the server hold small.
    if (xml_.attributes.size() > kMaxParameters)
      throw BusinessError("参数过多（" + std::to_string(xml_.attributes.size()) + "个，最多" +
                          std::to_string(kMaxParameters) + "个）");
    std::unordered_set<std::string> seen;
    seen.reserve(xml_.attributes.size());
    for (const auto& [name, value] : xml_.attributes) {
      std::string folded = name;
      for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!seen.insert(std::move(folded)).second) throw BusinessError("参数重复：" + Quote(name));
    }
  }
  static constexpr size_t kMaxParameters = 1000;
  // nullptr when the attribute is absent; names compare without regard to ASCII case.
  const char* Find(const char* name) const {
    for (const auto& [n, v] : xml_.attributes)
      if (strcasecmp(n.c_str(), name) == 0) return v.c_str();
    return nullptr;
  }
  std::string Required(const char* name) const {
    const char* v = Find(name);
    if (!v) throw BusinessError(std::string("缺少参数：") + name);
    return v;
  }
 private:
  XmlParameters xml_;
};

// A FundID text: comma-separated whole numbers (blanks around an item allowed), each 0 .. 2^31-1,
// every item in the caller's order, repeats kept.
std::vector<int32_t> ParseFundIdItems(const std::string& text) {
  std::vector<int32_t> ids;
  std::string_view rest(text);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  bool allBlank = std::all_of(rest.begin(), rest.end(), isBlank);
  if (allBlank) return ids;
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && isBlank(item.front())) item.remove_prefix(1);
    while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
    if (item.empty()) throw BusinessError("账套列表中有空项：" + Quote(text));
    int32_t id = 0;
    std::string error;
    if (!ParseAccountNumber(item, id, &error)) throw BusinessError(error);
    ids.push_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += with.size()) text.replace(p, what.size(), with);
  return text;
}

// The same in the caller's order without repeats.
std::vector<int32_t> ParseFundIds(const std::string& text) {
  std::vector<int32_t> ids;
  std::unordered_set<int32_t> seen;
  for (int32_t id : ParseFundIdItems(text))
    if (seen.insert(id).second) ids.push_back(id);
  return ids;
}

int32_t ParseOneFundId(const std::string& text, const char* attr) {
  std::vector<int32_t> ids = ParseFundIds(text);
  if (ids.empty()) throw BusinessError(std::string("缺少参数：") + attr);
  if (ids.size() > 1 || text.find(',') != std::string::npos) throw BusinessError("只能指定一个账套：" + Quote(text));
  return ids[0];
}

RsField Field(const char* name, TFieldType type, int size = 0, bool nullable = true) {
  RsField f;
  f.name = name;
  f.type = type;
  f.size = size;
  f.nullable = nullable;
  return f;
}

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 in days since 1899-12-30

// SQLite keeps changed-at times as the text NowTimestamp writes ("YYYY-MM-DD HH:MM:SS"). Reading
// that text here instead of asking strftime('%s') for every row takes a fifth off a long list.
// false for any other text (or no real moment), which then goes to SQLite's own reading.
bool ReadStoredTime(std::string_view t, int& y, int& mo, int& d, int& h, int& mi, int& sec) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  // Straight-line: this runs once a row of a long list.
  auto digit = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(t[i])) - unsigned('0'); };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3), m0 = digit(5), m1 = digit(6),
                 d0 = digit(8), d1 = digit(9), h0 = digit(11), h1 = digit(12), n0 = digit(14), n1 = digit(15),
                 s0 = digit(17), s1 = digit(18);
  if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9) | (h0 > 9) | (h1 > 9) |
      (n0 > 9) | (n1 > 9) | (s0 > 9) | (s1 > 9))
    return false;
  y = int(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
  mo = int(m0 * 10 + m1);
  d = int(d0 * 10 + d1);
  h = int(h0 * 10 + h1);
  mi = int(n0 * 10 + n1);
  sec = int(s0 * 10 + s1);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return false;
  return d <= kDays[mo - 1] || (mo == 2 && d == 29 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
}

bool StoredTimeSeconds(std::string_view t, int64_t& seconds) {
  int y, mo, d, h, mi, sec;
  if (!ReadStoredTime(t, y, mo, d, h, mi, sec)) return false;
  // Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
  int yy = y - (mo <= 2);
  int era = yy / 400;
  int yoe = yy - era * 400;
  int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = int64_t(era) * 146097 + doe - 719468;
  seconds = days * 86400 + h * 3600 + mi * 60 + sec;
  return true;
}

// Unix seconds as the answer's dateTime text, yyyy-mm-ddThh:nn:ss (H. Hinnant's
// civil_from_days): what writing the moment as a date gives, without the trip through a day
// count in floating point. false outside the years 1 to 9999.
bool IsoFromUnixSeconds(int64_t seconds, char (&iso)[19]) {
  int64_t days = seconds / 86400, time = seconds % 86400;
  if (time < 0) {
    time += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  if (y < 1 || y > 9999) return false;
  auto put = [&](size_t at, int64_t v, int width) {
    for (int k = width - 1; k >= 0; --k, v /= 10) iso[at + size_t(k)] = char('0' + v % 10);
  };
  put(0, y, 4);
  iso[4] = '-';
  put(5, m, 2);
  iso[7] = '-';
  put(8, d, 2);
  iso[10] = 'T';
  put(11, time / 3600, 2);
  iso[13] = ':';
  put(14, time / 60 % 60, 2);
  iso[16] = ':';
  put(17, time % 60, 2);
  return true;
}

struct Context {
  Store& store;
  const std::string& op;
  const Params& params;
  std::string& answer;
};

using Handler = int (*)(Context&);

constexpr size_t kIdChunk = 500;  // ids bound in one statement on SQLite

// Runs head + " l_ztbh IN (...)" + tail over the ids, after `leading` parameters. SQLite gets
// chunks of bound values, sorted so an ORDER BY l_ztbh answer stays in order across chunks;
// PostgreSQL gets one array, one statement and one round trip however long the list.
void QueryIds(Store& store, const std::string& head, const std::string& tail, SqlParams leading,
              std::vector<int32_t> ids, const std::function<void(const SqlRow&)>& onRow) {
  std::sort(ids.begin(), ids.end());
  if (store.Kind() == StoreKind::Postgres) {
    std::string array = "{";
    for (size_t i = 0; i < ids.size(); ++i) array += (i ? "," : "") + std::to_string(ids[i]);
    array += "}";
    leading.emplace_back(std::move(array));
    store.Query(head + " l_ztbh OPERATOR(pg_catalog.=) ANY(CAST($" + std::to_string(leading.size()) + " AS INTEGER[]))" +
                    tail,
                leading,
                onRow);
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

int AccountItem(Context& c) {
  int32_t id = ParseOneFundId(c.params.Required("AccountID"), "AccountID");
  StoreTransaction t(c.store, false);
  RecordsetXmlWriter w({Field("vc_name", ftWideString, 100, false), Field("vc_fullname", ftWideString, 200)});
  int rows = 0;
  c.store.Query("SELECT vc_name, vc_fullname FROM zt_account WHERE l_ztbh = $1", {int64_t{id}},
                [&](const SqlRow& r) {
                  w.BeginRow();
                  w.AddText(r.Text(0));
                  if (r.IsNull(1)) w.AddNull(); else w.AddText(r.Text(1));
                  w.EndRow();
                  ++rows;
                });
  t.Commit();
  c.answer = w.Finish();
  return rows;
}

// An answer of rows of an account set's number and one text, read in one snapshot.
int IdTextAnswer(Context& c, const char* sql, SqlParams params, RsField text) {
  StoreTransaction t(c.store, false);
  RecordsetXmlWriter w({Field("l_ztbh", ftInteger, 0, false), std::move(text)});
  int rows = 0;
  c.store.Query(sql, std::move(params), [&](const SqlRow& r) {
    w.BeginRow();
    w.AddInt(r.Int(0));
    w.AddText(r.Text(1));
    w.EndRow();
    ++rows;
  });
  t.Commit();
  c.answer = w.Finish();
  return rows;
}

int GetFundinfo(Context& c) {
  return IdTextAnswer(c, "SELECT l_ztbh, vc_name FROM zt_account ORDER BY l_ztbh", {},
                      Field("vc_name", ftWideString, 100, false));
}

// A stored changed-at column as the SELECT names it: SQLite's text is read here (StoredTime),
// PostgreSQL answers seconds since 1970.
std::string TimeSelect(Store& store, const char* column) {
  return store.Kind() == StoreKind::Sqlite ? std::string(column) : store.EpochSecondsOf(column);
}

double StoredTime(Store& store, const SqlRow& r, int col) {
  int64_t seconds = 0;
  if (store.Kind() != StoreKind::Sqlite)
    seconds = r.Int(col);
  else if (!r.IsNull(col) && !StoredTimeSeconds(r.Text(col), seconds))
    store.QueryInt("SELECT " + store.EpochSecondsOf("$1"), {std::string(r.Text(col))}, seconds);
  // The day, then the time of day: before 1899-12-30 the day counts down and the time still counts
  // forward from the day's start, so one linear count would land in the next day.
  int64_t day = seconds / 86400, time = seconds % 86400;
  if (time < 0) {
    time += 86400;
    --day;
  }
  double date = kUnixEpochDays + static_cast<double>(day), fraction = static_cast<double>(time) / 86400.0;
  return date < 0 ? date - fraction : date + fraction;
}

// L_ZTBH, VC_FZR, VC_XGR (who changed the assignment last), D_XGSJ (when, server time).
int GetList(Context& c) {
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  // A long list is read in chunks; one snapshot keeps a batch written meanwhile whole or absent.
  c.store.BeginSnapshot();
  StoreTransaction t(c.store, StoreTransaction::kStarted);
  const std::vector<RsField> fields = {Field("L_ZTBH", ftInteger, 0, false), Field("VC_FZR", ftWideString, 32, false),
                                       Field("VC_XGR", ftWideString, 64, false), Field("D_XGSJ", ftDateTime, 0, false)};
  RecordsetXmlWriter w(fields);
  int rows = 0;
  const bool sqlite = c.store.Kind() == StoreKind::Sqlite;
  auto write = [&](RecordsetXmlWriter& out, const SqlRow& r) {
    out.BeginRow();
    out.AddInt(r.Int(0));
    out.AddText(r.Text(1));
    out.AddText(r.Text(2));
    // A stored text of the usual form is already the answer's dateTime but for the 'T': written as
    // it stands, it skips two conversions a row (and stays right before 1899-12-30, where the
    // answer counts the time of day forward from the day's start).
    int y, mo, d, h, mi, sec;
    char iso[19];
    std::string_view stored = sqlite ? r.Text(3) : std::string_view();  // empty for a Null too
    if (!stored.empty() && ReadStoredTime(stored, y, mo, d, h, mi, sec)) {
      std::memcpy(iso, stored.data(), sizeof iso);
      iso[10] = 'T';
      out.AddText(std::string_view(iso, sizeof iso));
    } else if (!sqlite && !r.IsNull(3) && IsoFromUnixSeconds(r.Int(3), iso)) {
      // PostgreSQL hands the moment over in seconds.
      out.AddText(std::string_view(iso, sizeof iso));
    } else {
      out.AddDate(StoredTime(c.store, r, 3));
    }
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
  t.Commit();
  c.answer = w.Finish();
  return rows;
}

// A DateFrom/DateTo text: yyyy-mm-dd, a real calendar day; empty or absent for no bound.
std::string ParseDay(const Params& params, const char* name) {
  const char* v = params.Find(name);
  if (!v || !*v) return {};
  std::string day = v;
  int64_t seconds = 0;
  if (day.size() != 10 || !StoredTimeSeconds(day + " 00:00:00", seconds))
    throw BusinessError(std::string(name) + "不是有效的日期（yyyy-mm-dd）：" + Quote(day));
  return day;
}

// The changes of assignments, newest first. FundID: a list, empty or absent for all; FZR: rows
// where that person is before or after; DateFrom/DateTo: days, both included.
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
    add(pg ? "d_xgsj OPERATOR(pg_catalog.<) (CAST($n AS DATE) OPERATOR(pg_catalog.+) 1)" : "d_xgsj < date($n, '+1 day')",
        to);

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
  if (ids.empty())
    c.store.Query(select + " ORDER BY l_id DESC", params, onRow);
  else
    QueryIds(c.store, select + " AND", " ORDER BY l_id DESC", params, ids, onRow);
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

// The listed account sets that have a person (of them, those whose person is FZR), with the
// person the store holds now, so a caller can state it with a later write.
int ExistIds(Context& c, bool samePerson) {
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  std::string fzr = samePerson ? c.params.Required("FZR") : std::string();
  StoreTransaction t(c.store, false);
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
             " ORDER BY l_ztbh",
             {fzr}, ids, onRow);
  else
    QueryIds(c.store, "SELECT l_ztbh, vc_fzr FROM zt_fzr WHERE", " ORDER BY l_ztbh", {}, ids, onRow);
  t.Commit();
  c.answer = w.Finish();
  return rows;
}

int ExistZtfzr(Context& c) { return ExistIds(c, false); }
int ExistSameZtfzr(Context& c) { return ExistIds(c, true); }

// The history triggers' view of the running write call. On PostgreSQL the trigger knows the
// operator (the login) and the batch (the transaction) itself, and only the store's write function
// names an action other than the kind of change (PgWrite). SQLite has no session state a trigger
// can read, so the call leaves a row for it and takes it away again before committing.
void BeginHistory(Context& c, const char* action = nullptr) {
  if (c.store.Kind() == StoreKind::Postgres) return;
  c.store.Exec("INSERT OR REPLACE INTO qv_call (id, vc_xgr, vc_czlx, l_pch) VALUES (1, $1, $2, "
               "(SELECT COALESCE(MAX(l_pch), 0) + 1 FROM zt_fzr_history))",
               {c.op, action ? SqlValue(std::string(action)) : SqlValue()});
}

void EndHistory(Context& c) {
  if (c.store.Kind() == StoreKind::Sqlite) c.store.Exec("DELETE FROM qv_call");
}

// PostgreSQL: roles other than the owner write only through the store's function qv_fzr_write:
// the items in one round trip, the answer per item 1 written, 2 already so, 0 the store held another.
struct PgItem {
  int32_t id;
  std::optional<std::string> from;  // "" nobody (an insert); none: whoever holds it
  std::string to;                   // "" nobody (a removal)
};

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

std::vector<int> PgWrite(Context& c, const char* action, const std::vector<PgItem>& items) {
  std::string ids = "{";
  std::vector<std::optional<std::string>> froms, tos;
  for (size_t i = 0; i < items.size(); ++i) {
    ids += (i ? "," : "") + std::to_string(items[i].id);
    froms.push_back(items[i].from);
    tos.emplace_back(items[i].to);
  }
  ids += "}";
  std::string answer;
  c.store.Query("SELECT CAST(qv_fzr_write(CAST($1 AS pg_catalog.text), CAST($2 AS INTEGER[]), "
                "CAST($3 AS pg_catalog.text[]), CAST($4 AS pg_catalog.text[])) AS pg_catalog.text)",
                {action ? SqlValue(std::string(action)) : SqlValue(), ids, PgTextArray(froms), PgTextArray(tos)},
                [&](const SqlRow& r) { answer = std::string(r.Text(0)); });
  std::vector<int> out;
  for (char ch : answer)
    if (ch >= '0' && ch <= '9') out.push_back(ch - '0');
  if (out.size() != items.size()) throw BusinessError("服务器内部错误：写入函数的回答无效");
  return out;
}

int AddItem(Context& c) {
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
      c.store.Exec("INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES ($1, $2, $3, " +
                       c.store.NowTimestamp() + ")",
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
    throw BusinessError("账套" + std::to_string(id) + "的负责人已被他人修改，请刷新后重试" + (by.empty() ? "" : "\n" + by));
  }
  if (!AccountExists(c, id)) throw BusinessError("账套不存在：" + std::to_string(id));
  throw BusinessError("账套" + std::to_string(id) + "的负责人已被他人删除");
}

int UpdateItems(Context& c) {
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
      const bool already = c.store.QueryInt("SELECT 1 FROM zt_fzr WHERE l_ztbh = $1 AND vc_fzr = $2",
                                            {int64_t{id}, fzr}, n);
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

// ---------------------------------------------------------------------------------------------
// Bulk changes: import, hand-over and undo. Each is one call, one transaction and one history
// batch; every change states the holder its preview saw, and if any account set differs now
// nothing at all is written.

struct Change {
  int32_t id;
  std::string from;  // the holder the caller saw; empty: nobody
  std::string to;    // the holder after; empty: nobody (only an undo removes)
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
    if (ch.from.empty())
      n = c.store.Exec(insert, {int64_t{ch.id}, ch.to, c.op});
    else if (ch.to.empty())
      n = c.store.Exec(remove, {int64_t{ch.id}, ch.from});
    else
      n = c.store.Exec(update, {int64_t{ch.id}, ch.to, c.op, ch.from});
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

std::string IdsOf(const std::vector<Change>& changes) {
  std::vector<int32_t> ids;
  for (const Change& ch : changes) ids.push_back(ch.id);
  return IdsAnswer(ids);
}

// FundID, FZR (the new holders) and FZR_OLD (the holders the preview saw, empty for nobody): three
// lists of one item per account set, in the same order.
int ImportItems(Context& c) {
  StoreTransaction t(c.store, true);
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
  CheckChanges(c, changes, "导入账套负责人");
  ApplyChanges(c, changes, "导入", "以下账套的负责人在预览后已被他人修改，未导入任何数据：");
  t.Commit();
  c.answer = IdsOf(changes);
  return static_cast<int>(changes.size());
}

// FZR_FROM hands the account sets of FundID over to FZR_TO; each must still be FZR_FROM's.
int HandoverItems(Context& c) {
  StoreTransaction t(c.store, true);
  std::string from = c.params.Required("FZR_FROM"), to = c.params.Required("FZR_TO");
  if (from.empty() || to.empty()) throw BusinessError("移交人和接收人都不能为空");
  if (from == to) throw BusinessError("移交人和接收人不能是同一人");
  std::vector<int32_t> ids = ParseFundIds(c.params.Required("FundID"));
  if (ids.empty()) throw BusinessError("缺少参数：FundID");
  std::vector<Change> changes;
  for (int32_t id : ids) changes.push_back({id, from, to});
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
  if (!later.empty())
    throw BusinessError("以下账套在批次" + text + "之后又被修改，不能撤销：" + ConflictList(later));
  if (changes.empty()) throw BusinessError("批次" + text + "没有可撤销的变更");
  // An undo that would assign a person again needs that person to be a user still.
  CheckChanges(c, changes, "撤销账套负责人变更");
  ApplyChanges(c, changes, "撤销", "以下账套已被他人修改，不能撤销：");
  t.Commit();
  c.answer = IdsOf(changes);
  return static_cast<int>(changes.size());
}

const std::map<std::string, Handler, std::less<>>& Methods() {
  static const std::map<std::string, Handler, std::less<>> methods = {
      {"Account_Item", AccountItem},        {"Get_fundinfo_ztfzr", GetFundinfo},
      {"Get_Ztfzrwh_List", GetList},        {"View_Ztfzrwh_item", ViewItem},
      {"Exist_ZTFZR", ExistZtfzr},          {"Exist_Same_ZTFZR", ExistSameZtfzr},
      {"Add_Ztfzrwh", AddItem},             {"Update_Ztfzrwh", UpdateItems},
      {"delete_Ztfzrwh_item", DeleteItem},  {"Get_Ztfzrwh_History", GetHistory},
      {"Import_Ztfzrwh", ImportItems},      {"Handover_Ztfzrwh", HandoverItems},
      {"Undo_Ztfzrwh", UndoBatch},
  };
  return methods;
}

std::string StoreMessage(const StoreError& e) { return StoreErrorSentence(e); }

}  // namespace

BusinessServer::BusinessServer(std::unique_ptr<Store> store, const std::string& operatorCode)
    : store_(std::move(store)), operator_(operatorCode) {
  // On PostgreSQL the session role is the operator, whatever a caller names.
  if (store_->Kind() == StoreKind::Postgres) operator_ = store_->CurrentRole();
}

BusinessServer::~BusinessServer() = default;

int BusinessServer::Call(std::string_view method, std::string_view params, std::string& answer, std::string& error) {
  answer.clear();
  error.clear();
  auto it = Methods().find(method);
  if (it == Methods().end()) {
    error = "未知的业务方法：" + Quote(method);
    return -1;
  }
  try {
    Params p(params);
    Context c{*store_, operator_, p, answer};
    return it->second(c);
  } catch (const BusinessError& e) {
    error = e.what();
  } catch (const StoreError& e) {
    error = StoreMessage(e);
    answer.clear();
    return e.StoreUnavailable() ? kStoreUnavailable : -1;
  } catch (const std::exception& e) {
    error = std::string("服务器内部错误：") + e.what();
  }
  answer.clear();
  return -1;
}

int BusinessServer::FormGrant(const std::string& windowClass) {
  if (operator_.empty()) return RightsLevel::None;
  try {
    StoreTransaction t(*store_, false);
    int64_t level = OperatorLevel(*store_, operator_, windowClass);
    t.Commit();
    return static_cast<int>(level);
  } catch (const std::exception&) {
    return RightsLevel::None;
  }
}

int BusinessServer::Dictionary(const std::string& name, std::vector<std::pair<std::string, std::string>>& entries,
                               std::string* error) {
  entries.clear();
  try {
    StoreTransaction t(*store_, false);
    auto onRow = [&](const SqlRow& r) { entries.emplace_back(std::string(r.Text(0)), std::string(r.Text(1))); };
    if (name == "用户列表")
      store_->Query("SELECT vc_code, vc_name FROM qv_user ORDER BY vc_code" + store_->ByteOrderCollation(), {}, onRow);
    else
      store_->Query("SELECT vc_code, vc_caption FROM qv_dictionary WHERE vc_dict = $1 ORDER BY l_order, vc_code" +
                        store_->ByteOrderCollation(),
                    {name}, onRow);
    t.Commit();
    return static_cast<int>(entries.size());
  } catch (const StoreError& e) {
    entries.clear();
    if (error) *error = StoreMessage(e);
    return -1;
  }
}

bool BusinessServer::StoreReachable() const { return store_->Reachable(); }

bool BusinessServer::OthersChanged() {
  try {
    return store_->OthersChanged();
  } catch (const std::exception&) {
    return false;  // the next call reports a lost connection itself
  }
}

bool BusinessServer::DatabaseDate(double& days, std::string* error) {
  try {
    int64_t ms = 0;
    if (!store_->QueryInt(store_->NowMillisQuery(), {}, ms)) return false;
    days = kUnixEpochDays + static_cast<double>(ms) / 86400000.0;
    return true;
  } catch (const StoreError& e) {
    if (error) *error = StoreMessage(e);
    return false;
  }
}

std::unique_ptr<BusinessServer> OpenBusinessServer(const std::string& connection, const std::string& operatorCode,
                                                   std::string* error, const StoreOptions& options) {
  try {
    std::unique_ptr<Store> store = OpenStore(connection, options);
    if (store->Kind() == StoreKind::Sqlite) {
      EnsureSchema(*store);  // one desk's own file
    } else {
      // A shared store is made and upgraded by its owner (qvserver init), never by a window.
      int version = SchemaVersion(*store);
      if (version == 0) throw SchemaError("数据库中没有账套负责人数据（请先运行 qvserver init）");
      if (version < kSchemaVersion)
        throw SchemaError("数据库结构版本 " + std::to_string(version) + " 低于本程序的版本 " +
                          std::to_string(kSchemaVersion) + "，请先运行 qvserver init 升级");
      if (version > kSchemaVersion)
        throw SchemaError("数据库结构版本 " + std::to_string(version) + " 高于本程序支持的版本 " +
                          std::to_string(kSchemaVersion) + "，请升级程序");
      // Another role that may create objects where our statements look could plant one they run.
      if (std::string open = SchemaOpenToOthers(*store); !open.empty()) throw SchemaError(open);
      std::string role = store->CurrentRole();
      if (!operatorCode.empty() && operatorCode != role)
        throw SchemaError("登录被拒绝：PostgreSQL 上的操作员是数据库角色 " + role + "，不能以 " + operatorCode +
                          " 登录");
    }
    return std::make_unique<BusinessServer>(std::move(store), operatorCode);
  } catch (const StoreError& e) {
    if (error) *error = StoreErrorSentence(e);
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = StripPasswords(e.what());
    return nullptr;
  }
}
