// The assignment history: what each write leaves in it, what Get_Ztfzrwh_History answers, and
// that nobody rewrites it. Each case runs against SQLite and PostgreSQL.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "tests/server/StoreFixture.h"

namespace {

// Drives the server through named calls and the store through raw SQL, then compares the text of
// the rows zt_fzr_history gained. Most write tests fill the store, take LastId as a mark, make
// their writes and compare RowsAfter(mark), so rows left by the fixture do not count. Tests of
// refused writes compare Tables() before and after instead. The read tests put rows at known times
// straight into the table and parse what Get_Ztfzrwh_History answers. The backend name is the test
// parameter, and IsPg() picks the expectation where the two stores differ.
const std::string kQ = XmlAttr(kQuotedUser);

class HistoryTest : public StoreTest {
 protected:
  // The operator the history names for a server opened with `op` (on PostgreSQL its login role).
  std::string Who(const std::string& op) { return op; }

  // The mark for RowsAfter, so it has to be taken before the writes under test. The upgrade test
  // expects 0 from a history without rows, which is why id starts at 0.
  int64_t LastId() {
    int64_t id = 0;
    Raw()->QueryInt("SELECT MAX(l_id) FROM zt_fzr_history", {}, id);
    return id;
  }

  // History rows written after `after`, oldest first: "ztbh|old|new|operator|action|#batch", the
  // batches numbered 1, 2, ... in order of first appearance.
  std::string RowsAfter(int64_t after) {
    std::string out;
    std::map<int64_t, int> batches;
    Raw()->Query("SELECT l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, vc_czlx, l_pch FROM zt_fzr_history "
                 "WHERE l_id > $1 ORDER BY l_id",
                 {after}, [&](const SqlRow& r) {
                   // The number offered is the map's size before the insertion plus one, and
                   // emplace keeps the number of an l_pch it already holds: batches 57, 57, 60
                   // give #1, #1, #2. Expectations therefore do not depend on the absolute batch
                   // ids a store hands out.
                   int batch = batches.emplace(r.Int(5), static_cast<int>(batches.size()) + 1).first->second;
                   if (!out.empty()) out += ";";
                   out += std::to_string(r.Int(0)) + "|" + std::string(r.Text(1)) + "|" + std::string(r.Text(2)) +
                          "|" + std::string(r.Text(3)) + "|" + std::string(r.Text(4)) + "|#" + std::to_string(batch);
                 });
    return out;
  }
};

// The operator belongs to the call because a server is opened for one operator; a case with two
// operators opens two servers.
struct Call {
  const char* op;
  const char* method;
  std::string params;
};

// The calls run in the order given on one store, so a later call sees what an earlier one wrote.
struct WriteCase {
  const char* name;
  std::vector<Call> calls;
  std::string rows;  // RowsAfter with "{op1}" etc. standing for Who("op1")
};

const WriteCase kWrites[] = {
    {"add", {{"op1", "Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"u2\"/>"}}, "4||u2|{op1}|新增|#1"},
    {"update", {{"op1", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>"}}, "1|u1|u2|{op1}|修改|#1"},
    {"batch update",
     {{"op2", "Update_Ztfzrwh", "<p FundID=\"3,1,2\" FZR=\"u2\"/>"}},
     "1|u1|u2|{op2}|修改|#1;2|" + std::string(kQuotedUser) + "|u2|{op2}|修改|#1;3|张三丰|u2|{op2}|修改|#1"},
    // Keeping the person is no change: nothing written, nothing recorded.
    {"same person again", {{"op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u1\"/>"}}, ""},
    {"same person, stated", {{"op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u1\" FZR_OLD=\"u1\"/>"}}, ""},
    {"delete", {{"op2", "delete_Ztfzrwh_item", "<p FundID=\"2\"/>"}}, "2|" + std::string(kQuotedUser) + "||{op2}|删除|#1"},
    {"delete stating the holder", {{"op2", "delete_Ztfzrwh_item", "<p FundID=\"3\" FZR_OLD=\"张三丰\"/>"}},
     "3|张三丰||{op2}|删除|#1"},
    // The add dialog over account sets some of which have a person: one add, one batch update.
    {"add and update",
     {{"op1", "Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"" + kQ + "\"/>"},
      {"op1", "Update_Ztfzrwh", "<p FundID=\"1,3\" FZR=\"" + kQ + "\" FZR_OLD=\"u1,张三丰\"/>"}},
     "4||" + std::string(kQuotedUser) + "|{op1}|新增|#1;1|u1|" + kQuotedUser + "|{op1}|修改|#2;3|张三丰|" +
         kQuotedUser + "|{op1}|修改|#2"},
    {"add then delete by two operators",
     {{"op1", "Add_Ztfzrwh", "<p FundID=\"2147483647\" FZR=\"u1\"/>"},
      {"op3", "delete_Ztfzrwh_item", "<p FundID=\"2147483647\"/>"}},
     "2147483647||u1|{op1}|新增|#1;2147483647|u1||{op3}|删除|#2"},
};

TEST_P(HistoryTest, EachWriteAppendsOneRowPerAccountSetAndOneBatchPerCall) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    // The framework sets up once per test, not once per loop pass, so the pair is called by hand
    // to give every case a fresh store. Without it "batch update" would find u2 on account set 1,
    // left by "update", where it expects u1 as the old person.
    TearDown();
    SetUp();
    LoadFixture();
    // Taken after LoadFixture, because the fixture's own assignments leave 新增 rows in the history.
    int64_t after = LastId();
    for (const Call& call : c.calls) {
      auto server = Server(call.op);
      ASSERT_TRUE(server);
      std::string answer, error;
      // Only the sign tells success here. The value differs between methods: adding to account set
      // 4 returns 4 in test_params.cpp, while updating one account set returns 1.
      ASSERT_GE(server->Call(call.method, call.params, answer, error), 0) << call.method << ": " << error;
    }
    std::string expected = c.rows;
    // Puts the operator names into the expectation. The length replaced is the name plus two
    // braces, five characters for "{op1}", and the inner loop ends because Who() returns text
    // without braces.
    for (const char* op : {"op1", "op2", "op3"})
      for (size_t p; (p = expected.find("{" + std::string(op) + "}")) != std::string::npos;)
        expected.replace(p, std::strlen(op) + 2, Who(op));
    EXPECT_EQ(RowsAfter(after), expected);
  }
}

TEST_P(HistoryTest, RefusedOrFailedWritesLeaveNone) {
  LoadFixture();
  // Taken once for the whole loop: every refused call has to leave this same text, so it stays a
  // valid baseline for the next one.
  const std::string before = Tables();
  // Some of these are refused outright, others fail after part of the list is written, which shows
  // that a call takes effect whole or not at all. FZR_OLD is matched to FundID by position: in the
  // last entry "1,3" with "u1,u1" fits account set 1, but 3 is held by 张三丰.
  const Call refused[] = {
      {"op0", "Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"u2\"/>"},           // no right
      {"op1", "delete_Ztfzrwh_item", "<p FundID=\"1\"/>"},             // no right to delete
      {"op3", "Add_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>"},           // already has a person
      {"op3", "Update_Ztfzrwh", "<p FundID=\"1,2,4\" FZR=\"u2\"/>"},    // 1 and 2 written, then 4 fails
      {"op3", "Update_Ztfzrwh", "<p FundID=\"1,99\" FZR=\"u2\"/>"},     // no such account set
      {"op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"nobody\"/>"},    // no such user
      {"op3", "delete_Ztfzrwh_item", "<p FundID=\"4\"/>"},             // nobody to delete
      {"op3", "delete_Ztfzrwh_item", "<p FundID=\"1\" FZR_OLD=\"u2\"/>"},  // changed by someone else
      {"op3", "Update_Ztfzrwh", "<p FundID=\"1,3\" FZR=\"u2\" FZR_OLD=\"u1,u1\"/>"},  // 1 written, 3 not as seen
  };
  for (const Call& call : refused) {
    SCOPED_TRACE(std::string(call.op) + " " + call.method + " " + call.params);
    auto server = Server(call.op);
    ASSERT_TRUE(server);
    std::string answer, error;
    EXPECT_LT(server->Call(call.method, call.params, answer, error), 0);
    EXPECT_EQ(Tables(), before);
  }
  // The next good call still gets a batch of its own and no leftover context.
  auto server = Server("op3");
  std::string answer, error;
  int64_t after = LastId();
  ASSERT_EQ(server->Call("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>", answer, error), 1) << error;
  // The old person must still be u1. Had one of the failed updates above kept its write to account
  // set 1, the row would read u2 to u2.
  EXPECT_EQ(RowsAfter(after), "1|u1|u2|" + Who("op3") + "|修改|#1");
}

// Writes that skip the business methods are recorded too.
TEST_P(HistoryTest, RawSqlWritesAreRecorded) {
  LoadFixture();
  int64_t after = LastId();
  auto raw = Raw();
  // One statement changing two rows, to show how batches are formed without a call: PostgreSQL
  // gives both rows one batch, SQLite gives each row its own.
  raw->Exec("UPDATE zt_fzr SET vc_fzr = 'u2' WHERE l_ztbh IN (1, 3)");
  raw->Exec("DELETE FROM zt_fzr WHERE l_ztbh = 2");
  std::string rows = RowsAfter(after);
  if (IsPg()) {
    // With no operator set by a call, the history on PostgreSQL names the role the session is
    // logged in as.
    std::string me = raw->CurrentRole();
    EXPECT_EQ(rows, "1|u1|u2|" + me + "|修改|#1;3|张三丰|u2|" + me + "|修改|#1;2|" + kQuotedUser + "||" + me + "|删除|#2");
  } else {
    // Without a call there is no operator to name but the row's own, and each row is a batch.
    EXPECT_EQ(rows, "1|u1|u2|op3|修改|#1;3|张三丰|u2|op3|修改|#2;2|" + std::string(kQuotedUser) + "|||删除|#3");
  }
}

TEST_P(HistoryTest, UpgradeKeepsAssignmentsWhichStartWithoutHistory) {
  {
    // The inner block closes this connection before the server opens the store. Schema version 2
    // stands for a store from before the upgrade, with one assignment already in it.
    auto store = Raw();
    EnsureSchema(*store, 2);
    AddAccount(*store, 1, "旧账套", std::nullopt);
    AddUser(*store, "u1", "张三");
    AddUser(*store, "u2", "李四");
    Grant(*store, "op1", kMaintenanceWindow, 1);
    if (IsPg()) EnsureLoginRole(*store, "op1");
    // The changer 'old' is not one of the operators, so the check of Assignments() below can tell
    // a kept row from one the upgrade wrote anew.
    store->Exec("INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES (1, 'u1', 'old', " + store->NowTimestamp() +
                ")");
  }
  if (IsPg()) EnsureSchema(*Raw());  // qvserver init upgrades a shared store; the SQLite file upgrades itself
  auto server = Server("op1");
  ASSERT_TRUE(server);
  EXPECT_EQ(SchemaVersion(server->GetStore()), kSchemaVersion);
  // The upgrade must not invent history for assignments it finds, so the table starts empty.
  EXPECT_EQ(LastId(), 0);
  EXPECT_EQ(Assignments(), "1:u1:old");
  std::string answer, error;
  ASSERT_EQ(server->Call("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>", answer, error), 1) << error;
  // Counting from 0 takes in the whole table: the first write after the upgrade is the one and
  // only row, and its old person comes from the kept assignment.
  EXPECT_EQ(RowsAfter(0), "1|u1|u2|" + Who("op1") + "|修改|#1");
}

TEST_P(HistoryTest, RowsCannotBeChangedOrDeleted) {
  LoadFixture();
  const std::string before = Tables();
  // The statements go through a raw connection, past the business methods, so on SQLite the
  // refusal has to come from the store itself. The fixture leaves history rows, so both statements
  // have something to hit.
  auto raw = Raw();
  for (const char* sql : {"UPDATE zt_fzr_history SET vc_fzr_new = 'u2'", "DELETE FROM zt_fzr_history"}) {
    if (IsPg()) break;  // the owner may on PostgreSQL; operators are tried below
    EXPECT_THROW(raw->Exec(sql), StoreError) << sql;
  }
  EXPECT_EQ(Tables(), before);
}

// Stored rows at known times, written directly, for the method's filters.
class HistoryReadTest : public HistoryTest {
 protected:
  void Load() {
    auto store = Raw();
    EnsureSchema(*store);
    const char* const rows[][7] = {
        {"1", "", "u1", "op3", "2024-03-01 00:00:00", "新增", "10"},
        {"1", "u1", "u2", "op1", "2024-03-15 12:00:00", "修改", "11"},
        {"2", "", "u2", "op1", "2024-03-31 23:59:59", "新增", "12"},
        {"1", "u2", "", "op2", "2024-04-01 00:00:00", "删除", "13"},
        {"3", "", "张三丰", "op3", "2024-05-01 08:00:00", "新增", "14"},
    };
    for (auto& r : rows)
      store->Exec("INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                  {int64_t{std::stoi(r[0])}, std::string(r[1]), std::string(r[2]), std::string(r[3]),
                   std::string(r[4]), std::string(r[5]), int64_t{std::stoi(r[6])}});
    // The reader logs in as op0, a role of the whole cluster: made here, not left to an earlier test.
    if (IsPg()) {
      StoreTransaction t(*store, true);
      EnsureLoginRole(*store, "op0");
      t.Commit();
    }
  }
};

// Names, types and order of the answer's columns. It is checked for answers without rows too, so
// an empty result must still describe its fields.
constexpr const char* kHistoryFields =
    "L_ZTBH:ftInteger,VC_FZR_OLD:ftWideString,VC_FZR_NEW:ftWideString,VC_XGR:ftWideString,D_XGSJ:ftDateTime,"
    "VC_CZLX:ftWideString,L_PCH:ftLargeint";

TEST_P(HistoryReadTest, FiltersAndOrder) {
  Load();
  auto server = Server("op0");  // reading needs no rights
  ASSERT_TRUE(server);
  struct Case {
    const char* params;
    const char* batches;  // L_PCH of the answer in order; "error: ..." for a refusal
  };
  // Newest first, and filters combine. An empty attribute counts as absent. FZR matches the old or
  // the new person exactly, letter case included: "u2" finds 13, where u2 was removed, and 12 and
  // 11, where u2 was put in. DateTo covers its whole day, so 2024-03-31 includes the row at
  // 23:59:59 but not the one a second later. Dates that are not a real day written as YYYY-MM-DD
  // are refused, not ignored.
  const Case cases[] = {
      {"<p/>", "14,13,12,11,10"},
      {"", "14,13,12,11,10"},
      {"<p FundID=\"\" FZR=\"\" DateFrom=\"\" DateTo=\"\"/>", "14,13,12,11,10"},
      {"<p FundID=\"1\"/>", "13,11,10"},
      {"<p FundID=\"3, 1\"/>", "14,13,11,10"},
      {"<p FundID=\"99\"/>", ""},
      {"<p FZR=\"u2\"/>", "13,12,11"},
      {"<p FZR=\"u2\" FundID=\"1\"/>", "13,11"},
      {"<p FZR=\"张三丰\"/>", "14"},
      {"<p FZR=\"U2\"/>", ""},
      {"<p DateFrom=\"2024-03-15\" DateTo=\"2024-03-31\"/>", "12,11"},  // both days included
      {"<p DateFrom=\"2024-04-01\"/>", "14,13"},
      {"<p DateTo=\"2024-03-01\"/>", "10"},
      {"<p DateFrom=\"2024-04-02\" DateTo=\"2024-04-30\"/>", ""},
      {"<p DateFrom=\"2024-05-01\" DateTo=\"2024-03-01\"/>", ""},
      {"<p FundID=\"1,2\" FZR=\"u1\" DateFrom=\"2024-03-01\" DateTo=\"2024-03-01\"/>", "10"},
      {"<p DateFrom=\"2024-3-1\"/>", "error: DateFrom不是有效的日期"},
      {"<p DateTo=\"2024-02-30\"/>", "error: DateTo不是有效的日期"},
      {"<p DateTo=\"2024-03-01 00:00:00\"/>", "error: DateTo不是有效的日期"},
      {"<p DateFrom=\"2024-03-01' OR '1'='1\"/>", "error: DateFrom不是有效的日期"},
      {"<p FundID=\"1;DROP TABLE zt_fzr_history\"/>", "error: 账套编号无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    std::string answer, error;
    int rc = server->Call("Get_Ztfzrwh_History", c.params, answer, error);
    // rfind from position 0 matches at the start alone. The prefix is seven characters long, so
    // batches + 7 below is the bare message.
    if (std::string(c.batches).rfind("error: ", 0) == 0) {
      EXPECT_LT(rc, 0);
      EXPECT_NE(error.find(c.batches + 7), std::string::npos) << error;
      continue;
    }
    RecordsetPtr rs = ReadRecordsetXml(answer);
    ASSERT_TRUE(rs) << error;
    EXPECT_EQ(FieldsText(*rs), kHistoryFields);
    std::string batches;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      batches += (batches.empty() ? "" : ",") + rs->Value("L_PCH").ToString();
    EXPECT_EQ(batches, c.batches);
    // A successful call returns its row count, thus 0 and not an error for account set 99.
    EXPECT_EQ(rc, rs->RecordCount());
  }
  // One row whole, the time included.
  std::string answer, error;
  ASSERT_EQ(server->Call("Get_Ztfzrwh_History", "<p FundID=\"1\" DateTo=\"2024-03-15\"/>", answer, error), 2);
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  EXPECT_EQ(RowsText(*rs), "1|u1|u2|op1|T|修改|11;1||u1|op3|T|新增|10");
  // Days counted from 1899-12-30, with the time of day as a fraction: 2024-03-15 is day 45366 and
  // noon adds 0.5. The row text above shows just T for this column, so the value is checked here.
  EXPECT_DOUBLE_EQ(rs->Value("D_XGSJ").ToDate(), 45366.5);  // 2024-03-15 12:00
}

// Changed-at moments read back as stored, before 1899-12-30 too (where a linear count of seconds
// moved a time of day into the next day: 1899-12-29 06:00 came out as 1899-12-30 18:00).
TEST_P(HistoryReadTest, ChangedAtMomentsReadAsStored) {
  LoadFixture();
  auto store = Raw();
  // In this date format the fraction counts forward from midnight even when the day number is
  // negative: 1899-12-29 06:00 is -1.25. A linear count would give -0.75, which reads as
  // 1899-12-30 18:00, so both moments are in the list.
  const char* const moments[] = {"2024-02-29 23:59:59", "1899-12-29 06:00:00", "1899-12-30 18:00:00",
                                 "1899-12-28 00:00:01", "1600-06-15 13:05:09", "0001-01-01 12:30:00"};
  // Batches count up from 100 in the order of the array, so L_PCH minus 100 leads from an answered
  // row back to its moment, whatever order the answer has.
  int batch = 100;
  for (const char* m : moments)
    store->Exec("INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
                "VALUES (1, '', 'u1', 'moment', $1, '新增', $2)",
                {std::string(m), int64_t{batch++}});
  auto server = Server("op0");
  ASSERT_TRUE(server);
  std::string answer, error;
  ASSERT_GE(server->Call("Get_Ztfzrwh_History", "<p FundID=\"1\"/>", answer, error), int(std::size(moments))) << error;
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  size_t seen = 0;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    if (rs->Value("VC_XGR").ToString() != "moment") continue;  // the fixture's own rows
    ++seen;
    std::string stored = moments[rs->Value("L_PCH").ToInt() - 100];
    std::string written = stored;
    // Index 10 is the blank between date and time in the stored text; the XML answer has a T
    // there.
    written[10] = 'T';
    EXPECT_NE(answer.find("D_XGSJ='" + written + "'"), std::string::npos) << stored;
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(rs->Value("D_XGSJ").ToDate(), y, mo, d, h, mi, sec, ms);
    // Nineteen characters for "2024-02-29 23:59:59" and the terminating zero.
    char read[20];
    std::snprintf(read, sizeof read, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    EXPECT_EQ(read, stored);
  }
  // The checks above run per row found, so without this count an answer that lacked some of the
  // moments would still pass.
  EXPECT_EQ(seen, std::size(moments));
}

// More account sets than one statement takes: still one order, newest first.
TEST_P(HistoryReadTest, ManyAccountSetsInOneOrder) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string answer, error;
  // Makes account set 1 the owner of the newest row, while the list below names it near the end.
  ASSERT_EQ(server->Call("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>", answer, error), 1);
  // The list is 3, then 5 to 1299, then 1 and 2: 1298 account sets, with those that have history
  // at both ends. If the list is split and the partial answers are merely joined, 3 comes out
  // ahead of 1修改 and the order check fails.
  std::string ids = "3";
  for (int i = 5; i < 1300; ++i) ids += "," + std::to_string(i);
  ids += ",1,2";
  // Four rows: the fixture's three adds and the update just made.
  ASSERT_EQ(server->Call("Get_Ztfzrwh_History", "<p FundID=\"" + ids + "\"/>", answer, error), 4) << error;
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  std::string order;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) order += rs->Value("L_ZTBH").ToString() + rs->Value("VC_CZLX").ToString();
  EXPECT_EQ(order, "1修改3新增2新增1新增");
}

// Group="day": the store's counts per day and action are those of the rows the same call answers
// without it, over a 30-day window whose edges fall on a day's first and last second.
TEST_P(HistoryReadTest, PerDayCountsAreThoseOfTheRows) {
  LoadFixture();
  auto store = Raw();
  struct Change {
    int ztbh;
    const char* at;
    const char* kind;
  };
  const Change changes[] = {
      {1, "2024-03-01 23:59:59", "新增"},  // 30 days before the last day: outside
      {1, "2024-03-02 00:00:00", "新增"}, {2, "2024-03-02 00:00:00", "新增"}, {1, "2024-03-02 08:30:00", "修改"},
      {3, "2024-03-10 12:00:00", "导入"}, {3, "2024-03-10 12:00:01", "导入"}, {2, "2024-03-10 18:00:00", "移交"},
      {1, "2024-03-20 09:00:00", "删除"}, {2, "2024-03-20 09:00:00", "撤销"}, {1, "2024-03-31 23:59:59", "修改"},
      {1, "2024-04-01 00:00:00", "修改"},  // the day after: outside
  };
  int batch = 200;
  for (const Change& ch : changes)
    store->Exec(
        "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
        "VALUES ($1, 'u1', 'u2', 'op1', $2, $3, $4)",
        {int64_t{ch.ztbh}, std::string(ch.at), std::string(ch.kind), int64_t{batch++}});
  // SQLite keeps whatever text raw SQL wrote: other forms count on the day SQLite reads in them
  // (none for a text it cannot read), as their rows show it. All lie outside the ranges below.
  if (!IsPg())
    for (const char* at :
         {"2023-06-01T08:30:00", "2023-06-01", "2023-06-01 08:30", "2023-02-29 10:00:00", "不是时间", ""})
      for (const char* kind : {"新增", "修改"})
        store->Exec(
            "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
            "VALUES (1, 'u1', 'u2', 'op1', $1, $2, $3)",
            {std::string(at), std::string(kind), int64_t{batch++}});
  auto server = Server("op0");
  ASSERT_TRUE(server);
  // The answer as "day kind count" lines, newest day first.
  auto grouped = [&](const std::string& params) {
    std::string answer, error, out;
    const int rc = server->Call("Get_Ztfzrwh_History", "<p " + params + " Group=\"day\"/>", answer, error);
    RecordsetPtr rs = ReadRecordsetXml(answer);
    if (rc < 0 || !rs) return "error: " + error;
    EXPECT_EQ(FieldsText(*rs), "D_XGSJ:ftDateTime,VC_CZLX:ftWideString,L_COUNT:ftLargeint");
    EXPECT_EQ(rc, rs->RecordCount());
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
      int y, mo, d, h, mi, sec, ms;
      DecodeDateTime(rs->Value("D_XGSJ").ToDate(), y, mo, d, h, mi, sec, ms);
      char day[32];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
      out += std::string(out.empty() ? "" : ";") + day + " " + rs->Value("VC_CZLX").ToString() + " " +
             rs->Value("L_COUNT").ToString();
    }
    return out;
  };
  // The same counted from the rows.
  auto counted = [&](const std::string& params) {
    std::string answer, error, out;
    EXPECT_GE(server->Call("Get_Ztfzrwh_History", "<p " + params + "/>", answer, error), 0) << error;
    RecordsetPtr rs = ReadRecordsetXml(answer);
    if (!rs) return std::string("unreadable");
    std::map<std::pair<std::string, std::string>, int, std::greater<>> n;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
      int y, mo, d, h, mi, sec, ms;
      DecodeDateTime(rs->Value("D_XGSJ").ToDate(), y, mo, d, h, mi, sec, ms);
      char day[32];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d 00:00", y, mo, d);
      ++n[{day, rs->Value("VC_CZLX").ToString()}];
    }
    // Newest day first, the actions of a day in byte order.
    std::vector<std::pair<std::pair<std::string, std::string>, int>> rows(n.begin(), n.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.first.first != b.first.first ? a.first.first > b.first.first : a.first.second < b.first.second;
    });
    for (const auto& [key, count] : rows)
      out += std::string(out.empty() ? "" : ";") + key.first + " " + key.second + " " + std::to_string(count);
    return out;
  };
  std::string many = "3";  // more account sets than one statement takes
  for (int i = 5; i < 1300; ++i) many += "," + std::to_string(i);
  many += ",1,2";
  struct Case {
    std::string params;
    const char* expected;
  };
  const Case cases[] = {
      {"DateFrom=\"2024-03-02\" DateTo=\"2024-03-31\"",
       "2024-03-31 00:00 修改 1;2024-03-20 00:00 删除 1;2024-03-20 00:00 撤销 1;2024-03-10 00:00 导入 2;"
       "2024-03-10 00:00 移交 1;2024-03-02 00:00 修改 1;2024-03-02 00:00 新增 2"},
      {"FundID=\"1\" DateFrom=\"2024-03-02\" DateTo=\"2024-03-31\"",
       "2024-03-31 00:00 修改 1;2024-03-20 00:00 删除 1;2024-03-02 00:00 修改 1;2024-03-02 00:00 新增 1"},
      {"FundID=\"" + many + "\" DateFrom=\"2024-03-02\" DateTo=\"2024-03-31\"",
       "2024-03-31 00:00 修改 1;2024-03-20 00:00 删除 1;2024-03-20 00:00 撤销 1;2024-03-10 00:00 导入 2;"
       "2024-03-10 00:00 移交 1;2024-03-02 00:00 修改 1;2024-03-02 00:00 新增 2"},
      {"FZR=\"u2\" DateFrom=\"2024-03-10\" DateTo=\"2024-03-10\"", "2024-03-10 00:00 导入 2;2024-03-10 00:00 移交 1"},
      {"DateFrom=\"2024-04-02\" DateTo=\"2024-04-30\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(grouped(c.params), c.expected);
    EXPECT_EQ(grouped(c.params), counted(c.params));
  }
  // Every row, the fixture's own included, against the rows.
  EXPECT_EQ(grouped(""), counted(""));
  std::string answer, error;
  EXPECT_LT(server->Call("Get_Ztfzrwh_History", "<p Group=\"week\"/>", answer, error), 0);
  EXPECT_NE(error.find("分组方式无效"), std::string::npos) << error;
}

// The store a server is handed, passing every statement on and keeping the text of each query.
class QueryLog : public Store {
 public:
  explicit QueryLog(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}
  std::vector<std::string> queries;
  StoreKind Kind() const override { return inner_->Kind(); }
  void Begin(bool write) override { inner_->Begin(write); }
  void Commit() override { inner_->Commit(); }
  void Rollback() noexcept override { inner_->Rollback(); }
  int64_t Exec(std::string_view sql, const SqlParams& params) override { return inner_->Exec(sql, params); }
  void Query(std::string_view sql, const SqlParams& params, const std::function<void(const SqlRow&)>& onRow) override {
    queries.emplace_back(sql);
    inner_->Query(sql, params, onRow);
  }
  bool TableExists(const std::string& name) override { return inner_->TableExists(name); }
  void LockSchema() override { inner_->LockSchema(); }
  std::string TimestampType() const override { return inner_->TimestampType(); }
  std::string NowTimestamp() const override { return inner_->NowTimestamp(); }
  std::string EpochSecondsOf(std::string_view column) const override { return inner_->EpochSecondsOf(column); }
  std::string NowMillisQuery() const override { return inner_->NowMillisQuery(); }
  std::string ByteOrderCollation() const override { return inner_->ByteOrderCollation(); }
  std::string Equals(std::string_view a, std::string_view b) const override { return inner_->Equals(a, b); }
  std::string CurrentRole() override { return inner_->CurrentRole(); }
  void BeginSnapshot() override { inner_->BeginSnapshot(); }
  bool OthersChanged() override { return inner_->OthersChanged(); }
  std::string Describe() const override { return inner_->Describe(); }

 private:
  std::unique_ptr<Store> inner_;
};

// The 负责情况 window's read, the changes per day of 30 days over all account sets, takes its range
// from the time index on both stores: no scan of the whole history.
TEST_P(HistoryReadTest, PerDayCountsOfARangeReadTheTimeIndex) {
  Load();
  auto log = std::make_unique<QueryLog>(Raw());
  QueryLog* seen = log.get();
  BusinessServer server(std::move(log), "op0");
  std::string answer, error;
  ASSERT_EQ(server.Call("Get_Ztfzrwh_History", "<p DateFrom=\"2024-03-02\" DateTo=\"2024-03-31\" Group=\"day\"/>",
                        answer, error),
            2)
      << error;
  auto read = std::find_if(seen->queries.begin(), seen->queries.end(),
                           [](const std::string& q) { return q.find("FROM zt_fzr_history") != std::string::npos; });
  ASSERT_NE(read, seen->queries.end());
  // The same statement's plan, with the values the call bound. A table this small is cheaper to
  // scan: PostgreSQL is told not to, and then scans only when the index cannot serve the range.
  auto store = Raw();
  if (IsPg()) store->Exec("SET enable_seqscan = off");
  std::string plan;
  store->Query((IsPg() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + *read,
               {std::string("2024-03-02"), std::string("2024-03-31")},
               [&](const SqlRow& r) { plan += std::string(r.Text(IsPg() ? 0 : 3)) + "\n"; });
  // The range bounds the index's entries read (not a walk of the whole index, filtered).
  EXPECT_NE(plan.find(IsPg() ? "Index Cond: ((d_xgsj >= "
                             : "SEARCH zt_fzr_history USING COVERING INDEX zt_fzr_history_xgsj (d_xgsj>"),
            std::string::npos)
      << *read << "\n"
      << plan;
  EXPECT_NE(plan.find("zt_fzr_history_xgsj"), std::string::npos) << plan;
  if (IsPg()) {  // PostgreSQL names a condition on a later column of an index the same way
    std::string columns;
    store->Query("SELECT pg_catalog.pg_get_indexdef(CAST('zt_fzr_history_xgsj' AS pg_catalog.regclass))", {},
                 [&](const SqlRow& r) { columns = std::string(r.Text(0)); });
    EXPECT_NE(columns.find("(d_xgsj, vc_czlx)"), std::string::npos) << columns;
  }
}

// On PostgreSQL an operator's role may read the history but neither write nor rewrite it, even
// where someone has granted it every right on the table.
class PgHistoryTest : public HistoryTest {};

TEST_P(PgHistoryTest, OperatorRolesCannotRewriteHistory) {
  LoadFixture();
  std::random_device rd;
  // Roles belong to the whole PostgreSQL cluster, not to the test's schema, so the process id and
  // a random number keep parallel runs apart.
  const std::string role = "qvt_hist_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 100000);
  PGconn* admin = PQconnectdb(pg_.c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  PQsetNoticeProcessor(admin, [](void*, const char*) {}, nullptr);
  // Returns "" on success and a non-empty text on failure, "failed" if there is no message. The
  // message is copied before PQclear, which frees it.
  auto exec = [](PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ? std::string() : msg.empty() ? "failed" : msg;
  };
  ASSERT_EQ(exec(admin, "CREATE ROLE " + role + " LOGIN"), "");
  ASSERT_EQ(exec(admin, "GRANT USAGE ON SCHEMA " + schema_ + " TO " + role), "");
  const std::string before = Tables();
  // The first round is stopped by missing rights. The second grants them all and must be stopped
  // by the table's own refusal, with a different message. TRUNCATE is in the list because
  // PostgreSQL does not fire row-level delete triggers for it.
  for (bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "with every right granted" : "with the store's rights");
    if (granted) {
      ASSERT_EQ(exec(admin, "GRANT ALL ON " + schema_ + ".zt_fzr_history TO " + role), "");
    }
    PGconn* op = PQconnectdb((conn_ + " user=" + role).c_str());
    ASSERT_EQ(PQstatus(op), CONNECTION_OK) << PQerrorMessage(op);
    EXPECT_EQ(exec(op, "SELECT COUNT(*) FROM zt_fzr_history"), "");
    for (const char* sql : {"UPDATE zt_fzr_history SET vc_fzr_new = 'u2'", "DELETE FROM zt_fzr_history",
                            "UPDATE zt_fzr_history SET vc_xgr = 'someone' WHERE l_ztbh = 1", "TRUNCATE zt_fzr_history"})
      EXPECT_NE(exec(op, sql).find(granted ? "历史不能修改或删除" : "permission denied"), std::string::npos) << sql;
    // GRANT ALL includes INSERT, so a refused insert can be expected only in the round without the
    // grant.
    if (!granted) {
      EXPECT_NE(exec(op, "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, "
                         "l_pch) VALUES (1, '', 'u2', 'forged', LOCALTIMESTAMP, '新增', 1)"),
                "");
      EXPECT_NE(exec(op, "SELECT " + schema_ + ".zt_fzr_history_write()"), "");
    }
    PQfinish(op);
  }
  EXPECT_EQ(Tables(), before);
  // PostgreSQL will not drop a role that still holds rights, so the grants made above have to go
  // first.
  exec(admin, "DROP OWNED BY " + role);
  exec(admin, "DROP ROLE " + role);
  PQfinish(admin);
}

// An action is one of the known ones; a session that names another writes nothing.
// The session's settings label nothing: a plain change is what it is, whatever the session says,
// the owner's too; only the bulk calls record 导入, 移交 and 撤销.
TEST_P(PgHistoryTest, SessionSettingsCannotLabelAChange) {
  LoadFixture();
  auto raw = Raw();
  for (const char* action : {"撤销", "导入", "改名"}) {
    SCOPED_TRACE(action);
    raw->Begin(true);
    raw->Exec("SET LOCAL qv.action = '" + std::string(action) + "'");
    raw->Exec("UPDATE zt_fzr SET vc_fzr = 'u2' WHERE l_ztbh = 1");
    raw->Exec("UPDATE zt_fzr SET vc_fzr = 'u1' WHERE l_ztbh = 1");
    raw->Commit();
    EXPECT_EQ(RowsAfter(LastId() - 2), "1|u1|u2|" + raw->CurrentRole() + "|修改|#1;1|u2|u1|" + raw->CurrentRole() +
                                           "|修改|#1");
  }
  // An operator reaches the history only through the write function, which names no action
  // of its own choosing for a plain call.
  RawSession op(ConnAs("op3"));
  EXPECT_EQ(op.Run("BEGIN"), "ok");
  EXPECT_EQ(op.Run("SET LOCAL qv.action = '撤销'"), "ok");
  EXPECT_EQ(op.Run("SELECT qv_fzr_write(NULL, '{1}', '{u1}', '{u2}')"), "1") << op.LastError();
  EXPECT_EQ(op.Run("COMMIT"), "ok");
  EXPECT_EQ(RowsAfter(LastId() - 1), "1|u1|u2|op3|修改|#1");
  EXPECT_EQ(op.Run("SELECT qv_fzr_write('改名', '{1}', '{u2}', '{u1}')"), "E");
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTest, QV_STORE_BACKENDS);
INSTANTIATE_TEST_SUITE_P(Stores, HistoryReadTest, QV_STORE_BACKENDS);
// PostgreSQL alone, since these tests need login roles, grants and set_config, which SQLite does
// not have.
INSTANTIATE_TEST_SUITE_P(Stores, PgHistoryTest, ::testing::Values(std::string("pg")));

}  // namespace
