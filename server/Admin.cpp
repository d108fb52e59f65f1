/*
 * Adds account sets, users and window rights to a Store, and fills an empty store with demo or
 * bulk data. The writing functions check their input first, then open a StoreTransaction and
 * commit as the last step, so an exception leaves before anything is committed. Bad input and
 * expected store errors surface as AdminError with a text for the operator. On PostgreSQL a user
 * is also a login role: EnsureLoginRole and LimitIdleTransactions use savepoints, so they must run
 * inside the caller's transaction.
 */
#include "server/Admin.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/data/Utf8.h"
#include "server/Schema.h"

namespace {

// Counts code points by skipping continuation bytes (10xxxxxx): two Chinese characters of three
// bytes each count as 2, not 6. The result is meaningful only for valid UTF-8.
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Codes and names are shown in lists, written into parameter texts and compared as keys: only
// valid UTF-8 without control characters (C0, DEL, C1; tabs and line breaks included).
void CheckCharacters(const std::string& what, const std::string& value) {
  for (size_t i = 0; i < value.size();) {
    // NextCodePoint moves i on, so the start is kept for the message, which counts bytes from 1.
    const size_t at = i;
    uint32_t cp = 0;
    if (!NextCodePoint(value, i, cp))
      throw AdminError(what + "不是有效的 UTF-8 文本（第 " + std::to_string(at + 1) + " 个字节）");
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
      throw AdminError(what + "含有控制字符（第 " + std::to_string(at + 1) + " 个字节）");
  }
}

// The limit is in characters, not bytes. The character check runs before the length check so that
// Utf8Length sees only valid text.
void CheckText(const std::string& what, const std::string& value, size_t maxChars, bool allowEmpty = false) {
  if (!allowEmpty && value.empty()) throw AdminError(what + "不能为空");
  CheckCharacters(what, value);
  if (Utf8Length(value) > maxChars) throw AdminError(what + "超过 " + std::to_string(maxChars) + " 个字符");
}

bool StoreHasData(Store& store) {
  int64_t n = 0;
  return store.QueryInt("SELECT 1 FROM zt_account LIMIT 1", {}, n) ||
         store.QueryInt("SELECT 1 FROM qv_user LIMIT 1", {}, n);
}

// Multi-row INSERT with bound values, a few hundred rows per statement.
class BulkInsert {
 public:
  // The head is the INSERT up to its column list. Every row passed to Add must have exactly this
  // many values, because Flush numbers the placeholders from it.
  BulkInsert(Store& store, std::string head, int columns) : store_(store), head_(std::move(head)), columns_(columns) {}
  // Writes by itself only when 400 rows have gathered. The caller must call Flush after the last
  // Add, since no destructor writes the rest.
  void Add(SqlParams row) {
    for (auto& v : row) params_.push_back(std::move(v));
    if (++rows_ == kRows) Flush();
  }
  // Placeholders run on across the rows: two rows of three columns give ($1,$2,$3),($4,$5,$6), in
  // the order Add appended the values. With no rows waiting it does nothing, so an extra call is
  // harmless.
  void Flush() {
    if (rows_ == 0) return;
    std::string sql = head_ + " VALUES ";
    int n = 1;
    for (int r = 0; r < rows_; ++r) {
      sql += r ? ",(" : "(";
      for (int c = 0; c < columns_; ++c) sql += (c ? ",$" : "$") + std::to_string(n++);
      sql += ")";
    }
    store_.Exec(sql, params_);
    params_.clear();
    rows_ = 0;
  }
 private:
  // At four columns a full statement binds 1600 values, well below PostgreSQL's limit of 65535
  // parameters.
  static constexpr int kRows = 400;
  Store& store_;
  std::string head_;
  int columns_;
  int rows_ = 0;
  SqlParams params_;
};

// Deterministic time stamps: minutes after 2024-01-02 09:00:00.
std::string DemoTime(int64_t minutes) {
  // A day has 480 working minutes from 09:00. For 4440 minutes, day is 9 and minute is 120, which
  // gives 2024-01-11 11:00:03; the seconds are 9 * 7 % 60 = 3.
  int64_t day = minutes / (8 * 60), minute = minutes % (8 * 60);
  // 2024-01-02 plus `day` days within 2024/2025 (365 + 366 days are enough for the demo sizes).
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The remainder keeps the date within 2024 and 2025: the largest offset, 699, ends at
  // 2025-12-01. Here d starts as a day count that may exceed the month, and the loop below carries
  // it over.
  int year = 2024, month = 1, d = 2 + static_cast<int>(day % 700);
  for (;;) {
    // The table holds the leap-year February, so other years lose one day.
    int len = kMonthDays[month - 1] - (month == 2 && year % 4 != 0 ? 1 : 0);
    if (d <= len) break;
    d -= len;
    if (++month > 12) { month = 1; ++year; }
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, d, 9 + static_cast<int>(minute / 60),
                static_cast<int>(minute % 60), static_cast<int>((day * 7) % 60));
  return buf;
}

const std::array<const char*, 20> kCompanies = {"华夏", "易方达", "南方", "嘉实", "博时", "广发", "汇添富",
                                                "富国", "招商", "工银瑞信", "建信", "鹏华", "华安", "银华",
                                                "国泰", "大成", "景顺长城", "中欧", "交银施罗德", "兴全"};
// The full name must begin with the short name: FundName cuts that many bytes off its front to get
// the fund type.
struct Theme {
  const char* shortName;
  const char* fullName;
};
const std::array<Theme, 12> kThemes = {{
    {"成长混合", "成长混合型证券投资基金"},
    {"价值精选混合", "价值精选混合型证券投资基金"},
    {"稳健收益债券", "稳健收益债券型证券投资基金"},
    {"消费升级股票", "消费升级股票型证券投资基金"},
    {"医疗健康混合", "医疗健康混合型证券投资基金"},
    {"新能源产业股票", "新能源产业股票型证券投资基金"},
    {"沪深300指数", "沪深300指数证券投资基金"},
    {"中证500指数增强", "中证500指数增强型证券投资基金"},
    {"纯债债券", "纯债债券型证券投资基金"},
    {"货币", "货币市场基金"},
    {"科技创新混合", "科技创新混合型证券投资基金"},
    {"红利优选混合", "红利优选混合型证券投资基金"},
}};

struct DemoUser {
  const char* code;
  const char* name;
};
// The admin must stay first: LoadDemoData skips entry 0 when it picks responsible persons.
const std::array<DemoUser, 25> kUsers = {{
    {"admin", "系统管理员"}, {"chenjing", "陈静"},   {"gaofeng", "高峰"},   {"guojie", "郭杰"},
    {"heping", "何平"},      {"huangmin", "黄敏"},   {"huyan", "胡燕"},     {"liangchen", "梁晨"},
    {"lina", "李娜"},        {"linxue", "林雪"},     {"liuyang", "刘洋"},   {"luoyu", "罗宇"},
    {"mating", "马婷"},      {"songjia", "宋佳"},    {"sunhao", "孙浩"},    {"wangfang", "王芳"},
    {"wujun", "吴军"},       {"xiebo", "谢波"},      {"xuhui", "徐慧"},     {"yangli", "杨丽"},
    {"zhangwei", "张伟"},    {"zhaolei", "赵磊"},    {"zhengqian", "郑倩"}, {"zhouqiang", "周强"},
    {"zhuxin", "朱鑫"},
}};

const std::array<const char*, 24> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                               "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋"};
const std::array<const char*, 20> kGiven = {"伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇",
                                            "艳", "杰", "涛", "明", "超", "秀英", "建华", "晓东", "丽华", "志强"};

// Reads i as digits: company = i % 20, theme = (i / 20) % 12, series = i / 240. The first 240
// names are therefore distinct without a number; i = 240 returns to the first company and theme
// and gets "2号".
void FundName(int64_t i, std::string& shortName, std::string& fullName) {
  const char* company = kCompanies[i % kCompanies.size()];
  const Theme& theme = kThemes[(i / kCompanies.size()) % kThemes.size()];
  int64_t series = i / (kCompanies.size() * kThemes.size());
  shortName = std::string(company) + theme.shortName;
  fullName = std::string(company) + theme.fullName;
  if (series > 0) {
    shortName += std::to_string(series + 1) + "号";
    // The full name is the short name followed by the fund type, so the series number goes between.
    fullName = shortName + std::string(theme.fullName).substr(std::string(theme.shortName).size());
  }
}

}  // namespace

// Makes sure a database role that can log in exists under this name. Other store kinds have no
// roles, so nothing happens there, and an existing role is left as it is.
void EnsureLoginRole(Store& store, const std::string& name) {
  if (store.Kind() != StoreKind::Postgres) return;
  // Longer names would be cut by the server, and the operator would log in as another name.
  if (name.empty() || name.size() > 63) throw AdminError("用户代码不能作为数据库角色名（1 到 63 个字节）：" + name);
  int64_t n = 0;
  if (store.QueryInt("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) CAST($1 AS pg_catalog.name)",
                     {name}, n))
    return;
  std::string quoted;
  // CREATE ROLE takes no bound parameters, so the server itself quotes the name for use in the
  // statement text.
  store.Query("SELECT pg_catalog.quote_ident($1)", {name}, [&](const SqlRow& r) { quoted = std::string(r.Text(0)); });
  // Roles belong to the whole server: another program may make the same one at this moment.
  store.Exec("SAVEPOINT qv_role");
  try {
    store.Exec("CREATE ROLE " + quoted + " LOGIN");
  } catch (const StoreError& e) {
    // A unique violation means the role appeared after the check above, which is as good as
    // creating it. PostgreSQL refuses further statements after an error, so going back to the
    // savepoint keeps the caller's transaction usable. Other errors are thrown on and end the
    // operation.
    if (e.kind() != StoreError::UniqueViolation) {
      if (e.kind() == StoreError::Other) throw AdminError("无法创建数据库角色 " + name + "：" + e.what());
      throw;
    }
    store.Exec("ROLLBACK TO SAVEPOINT qv_role");
  }
  store.Exec("RELEASE SAVEPOINT qv_role");
}

// At most 32 bytes of a caller's text, cut at a whole code point.
static std::string Excerpt(std::string_view s) {
  if (s.size() <= 32) return std::string(s);
  // The text is longer than 32 bytes here, so s[32] exists. With eleven three-byte characters,
  // byte 32 is the last of the eleventh; n steps back to 30 and ten whole characters remain.
  size_t n = 32;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n)) + "…";
}

// Accepts ASCII digits only: signs and spaces fail, while leading zeros pass ("007" gives 7). On
// failure value is untouched, and error is filled only if given.
bool ParseAccountNumber(std::string_view text, int32_t& value, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (text.empty()) return fail("账套编号为空");
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fail("账套编号无效：" + Excerpt(text));
    v = v * 10 + (c - '0');
    // Tested after each digit, so v cannot overflow however long the text is: 2147483647 passes,
    // 2147483648 fails.
    if (v > INT32_MAX) return fail("账套编号超出范围：" + Excerpt(text));
  }
  value = static_cast<int32_t>(v);
  return true;
}

// An absent full name is bound as an empty SqlValue, while a given but empty one is stored as
// empty text.
void AddAccount(Store& store, int64_t number, const std::string& name, const std::optional<std::string>& fullName) {
  if (number < 0 || number > INT32_MAX) throw AdminError("账套编号超出范围：" + std::to_string(number));
  CheckText("账套名称", name, 100);
  if (fullName) CheckText("账套全称", *fullName, 200, true);
  StoreTransaction t(store, true);
  try {
    store.Exec("INSERT INTO zt_account (l_ztbh, vc_name, vc_fullname) VALUES ($1, $2, $3)",
               {number, name, fullName ? SqlValue(*fullName) : SqlValue()});
  } catch (const StoreError& e) {
    // Duplicates are left to the table's unique key instead of a query beforehand, which another
    // session could overtake.
    if (e.kind() == StoreError::UniqueViolation) throw AdminError("账套已存在：" + std::to_string(number));
    throw;
  }
  t.Commit();
}

void AddUser(Store& store, const std::string& code, const std::string& name) {
  CheckText("用户代码", code, 32);
  // Writes list the expected persons comma-separated (FZR_OLD).
  if (code.find(',') != std::string::npos) throw AdminError("用户代码不能包含逗号：" + code);
  CheckText("用户名称", name, 64);
  StoreTransaction t(store, true);
  try {
    store.Exec("INSERT INTO qv_user (vc_code, vc_name) VALUES ($1, $2)", {code, name});
  } catch (const StoreError& e) {
    if (e.kind() == StoreError::UniqueViolation) throw AdminError("用户已存在：" + code);
    throw;
  }
  // The role must exist before its timeout can be set, as LimitIdleTransactions silently skips an
  // unknown role. The role's limit is in bytes: a code of 22 three-byte characters passes the
  // 32-character check above but is refused here at 66 bytes, and the user row is then not
  // committed either.
  EnsureLoginRole(store, code);
  LimitIdleTransactions(store, code);
  t.Commit();
}

void Grant(Store& store, const std::string& operatorCode, const std::string& window, int64_t level) {
  CheckText("操作员", operatorCode, 64);
  CheckText("窗口类名", window, 64);
  if (level < RightsLevel::None || level > RightsLevel::Highest) throw AdminError("权限级别超出范围（0-99）：" + std::to_string(level));
  StoreTransaction t(store, true);
  // Delete and insert in one transaction replace an earlier level, or add the first one, without
  // needing to know which case applies.
  store.Exec("DELETE FROM qv_right WHERE " + store.Equals("vc_operator", "$1") + " AND " +
                 store.Equals("vc_window", "$2"),
             {operatorCode, window});
  store.Exec("INSERT INTO qv_right (vc_operator, vc_window, l_level) VALUES ($1, $2, $3)",
             {operatorCode, window, level});
  // The operator may have no role yet; the call then changes nothing, and AddUser sets the timeout
  // when it creates the role.
  LimitIdleTransactions(store, operatorCode);
  t.Commit();
}

// An operator's transaction left open and idle holds the rows it changed: the server ends it.
void LimitIdleTransactions(Store& store, const std::string& role) {
  if (store.Kind() != StoreKind::Postgres) return;
  std::string sql;
  store.Query("SELECT pg_catalog.format('ALTER ROLE %I IN DATABASE %I SET idle_in_transaction_session_timeout = %L', "
              "r.rolname, pg_catalog.current_database(), CAST($2 AS pg_catalog.text)) FROM pg_catalog.pg_roles r "
              "WHERE r.rolname OPERATOR(pg_catalog.=) CAST($1 AS pg_catalog.name) AND NOT r.rolsuper",
              {role, std::to_string(kIdleTransactionSeconds) + "s"},
              [&](const SqlRow& r) { sql = std::string(r.Text(0)); });
  if (sql.empty()) return;  // no such role (yet), or one no setting can hold
  // PostgreSQL keeps role settings as name=value texts, so this must match the value put into the
  // ALTER ROLE statement exactly.
  const std::string setting = "idle_in_transaction_session_timeout=" + std::to_string(kIdleTransactionSeconds) + "s";
  auto isSet = [&] {
    int64_t n = 0;
    return store.QueryInt("SELECT 1 FROM pg_catalog.pg_db_role_setting s JOIN pg_catalog.pg_roles r ON r.oid "
                          "OPERATOR(pg_catalog.=) s.setrole JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) "
                          "s.setdatabase WHERE r.rolname OPERATOR(pg_catalog.=) CAST($1 AS pg_catalog.name) AND "
                          "d.datname OPERATOR(pg_catalog.=) pg_catalog.current_database() AND "
                          "CAST($2 AS pg_catalog.text) OPERATOR(pg_catalog.=) ANY (s.setconfig)",
                          {role, setting}, n);
  };
  // Skipping a setting already in place also spares the caller the privilege that ALTER ROLE
  // needs.
  if (isSet()) return;
  // Roles belong to the whole server: another program may set the same at this moment.
  store.Exec("SAVEPOINT qv_idle");
  try {
    store.Exec(sql);
  } catch (const StoreError& e) {
    // The rollback comes first because isSet below queries again, which a failed transaction would
    // refuse.
    store.Exec("ROLLBACK TO SAVEPOINT qv_idle");
    if (e.kind() == StoreError::Denied)
      throw AdminError("无法为数据库角色 " + role + " 设置空闲事务超时（需要 CREATEROLE 权限）：" + e.detail());
    // If the setting is there now, another session made the same change and the error can be
    // dropped.
    if (!isSet()) throw;
  }
  store.Exec("RELEASE SAVEPOINT qv_idle");
}

int64_t OperatorLevel(Store& store, const std::string& operatorCode, const std::string& window) {
  // Without a matching row the level stays None, so an unknown operator or window has no rights.
  int64_t level = RightsLevel::None;
  store.QueryInt("SELECT l_level FROM qv_right WHERE " + store.Equals("vc_operator", "$1") + " AND " +
                     store.Equals("vc_window", "$2"),
                 {operatorCode, window}, level);
  return level;
}

// Returns false and writes nothing when the store already holds an account set or a user. The test
// runs inside the transaction that does the writing.
bool LoadDemoData(Store& store) {
  StoreTransaction t(store, true);
  if (StoreHasData(store)) return false;
  BulkInsert accounts(store, "INSERT INTO zt_account (l_ztbh, vc_name, vc_fullname)", 3);
  std::string shortName, fullName;
  for (int64_t i = 0; i < 120; ++i) {
    // 7 and 240 share no factor, so the 120 indexes are all different, and being below 240 they
    // get no series number: i = 1 gives 7, i = 35 gives 5.
    FundName(i * 7 % 240, shortName, fullName);
    // Every seventh account set was entered without its full name.
    accounts.Add({i + 1, shortName, i % 7 == 3 ? SqlValue() : SqlValue(fullName)});
  }
  // 120 rows never reach the 400 that trigger a write, so this call does all the inserting.
  accounts.Flush();
  BulkInsert users(store, "INSERT INTO qv_user (vc_code, vc_name)", 2);
  for (const DemoUser& u : kUsers) users.Add({std::string(u.code), std::string(u.name)});
  users.Flush();
  for (const DemoUser& u : kUsers) {
    EnsureLoginRole(store, u.code);
    LimitIdleTransactions(store, u.code);
  }
  // Two of every three account sets have a responsible person (80 of 120), never the admin.
  BulkInsert fzr(store, "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj)", 4);
  for (int64_t i = 1; i <= 120; ++i) {
    if (i % 3 == 0) continue;
    // The remainder is 0 to 23, so the entry is 1 to 24: i = 1 picks entry 8, i = 4 picks entry 5.
    const DemoUser& u = kUsers[1 + (i * 7) % (kUsers.size() - 1)];
    fzr.Add({i, std::string(u.code), std::string(kDemoOperator), DemoTime(i * 37)});
  }
  fzr.Flush();
  BulkInsert rights(store, "INSERT INTO qv_right (vc_operator, vc_window, l_level)", 3);
  rights.Add({std::string(kDemoOperator), std::string(kMaintenanceWindow), int64_t{RightsLevel::Full}});
  rights.Add({std::string("zhangwei"), std::string(kMaintenanceWindow), int64_t{RightsLevel::Change}});
  rights.Add({std::string("wangfang"), std::string(kMaintenanceWindow), int64_t{RightsLevel::Delete}});
  rights.Flush();
  t.Commit();
  return true;
}

// The user count does not include the demo operator, who is added on top. Unlike LoadDemoData, a
// store that already has data is an error here.
void SeedData(Store& store, int64_t accounts, int64_t users, int64_t assignments) {
  if (accounts < 0 || users < 0 || assignments < 0) throw AdminError("数量不能为负数");
  // Account numbers run from 1 to this count and must fit the 32-bit range that AddAccount and
  // ParseAccountNumber keep to.
  if (accounts > INT32_MAX) throw AdminError("账套数量过大");
  // Assignment i belongs to account number i, so each needs an account of its own.
  if (assignments > accounts) throw AdminError("负责人数量不能多于账套数量");
  // The number of users is the divisor when persons are picked below, so zero must be ruled out.
  if (assignments > 0 && users == 0) throw AdminError("没有用户时不能生成负责人");
  StoreTransaction t(store, true);
  if (StoreHasData(store)) throw AdminError("存储中已有账套或用户，请使用新的存储");
  BulkInsert acc(store, "INSERT INTO zt_account (l_ztbh, vc_name, vc_fullname)", 3);
  std::string shortName, fullName;
  for (int64_t i = 0; i < accounts; ++i) {
    FundName(i, shortName, fullName);
    acc.Add({i + 1, shortName, i % 7 == 3 ? SqlValue() : SqlValue(fullName)});
  }
  acc.Flush();
  BulkInsert usr(store, "INSERT INTO qv_user (vc_code, vc_name)", 2);
  usr.Add({std::string(kDemoOperator), std::string("系统管理员")});
  char code[32];
  for (int64_t i = 1; i <= users; ++i) {
    std::snprintf(code, sizeof code, "u%06lld", static_cast<long long>(i));
    std::string name = std::string(kSurnames[i % kSurnames.size()]) + kGiven[(i / kSurnames.size()) % kGiven.size()];
    // 24 surnames and 20 given names make 480 combinations; from i = 480 on they repeat, and the
    // number keeps the names distinct.
    if (i >= static_cast<int64_t>(kSurnames.size() * kGiven.size())) name += std::to_string(i);
    usr.Add({std::string(code), name});
  }
  usr.Flush();
  BulkInsert fzr(store, "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj)", 4);
  for (int64_t i = 1; i <= assignments; ++i) {
    // Always yields a code from 1 to users, which the loop above has created: with 10 users, i = 1
    // gives 1 + 9, so u000010.
    std::snprintf(code, sizeof code, "u%06lld", static_cast<long long>(1 + (i * 7919) % users));
    // The remainder keeps the time within the first 209 demo days, so even large counts never wrap
    // round in DemoTime.
    fzr.Add({i, std::string(code), std::string(kDemoOperator), DemoTime(i % 100000)});
  }
  fzr.Flush();
  store.Exec("INSERT INTO qv_right (vc_operator, vc_window, l_level) VALUES ($1, $2, $3)",
             {std::string(kDemoOperator), std::string(kMaintenanceWindow), int64_t{RightsLevel::Full}});
  EnsureLoginRole(store, kDemoOperator);  // the generated users are no roles: nobody logs in as them
  t.Commit();
}
