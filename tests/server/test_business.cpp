// The business methods, each case run against SQLite and PostgreSQL.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>
#include <tuple>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "tests/server/StoreFixture.h"

namespace {

// Names are compared with their case, so this list answers in upper case while the other methods'
// fields are lower case. L_ZTBH_NO repeats the account set's number, which is why a row ends as it
// begins: "1|u1|op3|T|1".
constexpr const char* kListFields =
    "L_ZTBH:ftInteger,VC_FZR:ftWideString,VC_XGR:ftWideString,D_XGSJ:ftDateTime,L_ZTBH_NO:ftInteger";
// A write answers with this one field. AnswersAndStore checks the field and the return value, not
// the rows.
constexpr const char* kIdField = "l_ztbh:ftInteger";
constexpr const char* kHolderFields = "l_ztbh:ftInteger,vc_fzr:ftWideString";
// Requests carry this escaped form, while expected rows and assignments use kQuotedUser itself,
// because the answer has been parsed by the time it is compared. It has to stay above the case
// tables: objects at namespace scope in one source file are initialized in order of definition,
// and both tables copy it.
const std::string kQ = XmlAttr(kQuotedUser);  // the quoted user code inside a parameter text

// For a call that succeeds, rc is the number of rows in the answer, so rc and rows have to agree.
// For a refused one only the error is looked at, and fields and rows stay empty.
struct ReadCase {
  const char* method;
  std::string params;
  int rc;              // expected return; with an error, any negative
  const char* error;   // part of the error text; "" for success
  const char* fields;
  std::string rows;
};

// An account set without an assignment is left out of a list and is no error: "3,1,4" gives 2
// rows, for 1 and 3. Blanks around a number and repeats are accepted, so " 3 , 3" gives one row. A
// well-formed request that finds nothing returns 0 and still names its fields, unlike a refusal,
// which is negative and has no answer.
const ReadCase kReadCases[] = {
    // Account_Item: the names of one account set; a Null full name stays Null.
    {"Account_Item", "<Param AccountID=\"1\"/>", 1, "", "vc_name:ftWideString,vc_fullname:ftWideString",
     "华夏成长混合|华夏成长混合型证券投资基金"},
    {"Account_Item", "<Param AccountID=\"2\"/>", 1, "", "vc_name:ftWideString,vc_fullname:ftWideString",
     "嘉实稳健债券|NULL"},
    {"Account_Item", "<Param AccountID=\"99\"/>", 0, "", "vc_name:ftWideString,vc_fullname:ftWideString", ""},
    {"Account_Item", "<Param/>", -1, "缺少参数：AccountID", "", ""},
    {"Account_Item", "<Param AccountID=\"abc\"/>", -1, "账套编号无效", "", ""},
    // Get_fundinfo_ztfzr: every account set by number, with or without a parameter text.
    {"Get_fundinfo_ztfzr", "", 5, "", "l_ztbh:ftInteger,vc_name:ftWideString",
     "1|华夏成长混合;2|嘉实稳健债券;3|南方货币;4|博时红利;2147483647|最大编号账套"},
    {"Get_fundinfo_ztfzr", "<param/>", 5, "", "l_ztbh:ftInteger,vc_name:ftWideString",
     "1|华夏成长混合;2|嘉实稳健债券;3|南方货币;4|博时红利;2147483647|最大编号账套"},
    // Get_Ztfzrwh_List: every assignment for an empty FundID, else the listed ones, by number.
    {"Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", 3, "", kListFields,
     "1|u1|op3|T|1;2|" + std::string(kQuotedUser) + "|op3|T|2;3|张三丰|op3|T|3"},
    {"Get_Ztfzrwh_List", "<param FundID=\"3,1,4\" FundName=\"\"/>", 2, "", kListFields,
     "1|u1|op3|T|1;3|张三丰|op3|T|3"},
    {"Get_Ztfzrwh_List", "<param FundID=\" 3 , 3\"/>", 1, "", kListFields, "3|张三丰|op3|T|3"},
    {"Get_Ztfzrwh_List", "<param FundID=\"99\" FundName=\"无此账套\"/>", 0, "", kListFields, ""},
    {"Get_Ztfzrwh_List", "<param/>", -1, "缺少参数：FundID", "", ""},
    // View_Ztfzrwh_item: one assignment.
    {"View_Ztfzrwh_item", "<Params FundID=\"2\"/>", 1, "", "l_ztbh:ftInteger,vc_fzr:ftWideString",
     "2|" + std::string(kQuotedUser)},
    {"View_Ztfzrwh_item", "<Params FundID=\"4\"/>", 0, "", "l_ztbh:ftInteger,vc_fzr:ftWideString", ""},
    {"View_Ztfzrwh_item", "<Params FundID=\"1,2\"/>", -1, "只能指定一个账套", "", ""},
    {"View_Ztfzrwh_item", "<Params FundID=\"\"/>", -1, "缺少参数：FundID", "", ""},
    // Exist_ZTFZR: the listed account sets that have a person, whoever it is, with that person.
    {"Exist_ZTFZR", "<param FundID=\"4,2,1,99\" FZR=\"u1\"/>", 2, "", kHolderFields,
     "1|u1;2|" + std::string(kQuotedUser)},
    {"Exist_ZTFZR", "<param FundID=\"4\" FZR=\"u1\"/>", 0, "", kHolderFields, ""},
    {"Exist_ZTFZR", "<param FZR=\"u1\"/>", -1, "缺少参数：FundID", "", ""},
    // Exist_Same_ZTFZR: those whose person is FZR; quotes and Chinese compare exactly.
    {"Exist_Same_ZTFZR", "<param FundID=\"1,2,3,4\" FZR=\"u1\"/>", 1, "", kHolderFields, "1|u1"},
    {"Exist_Same_ZTFZR", "<param FundID=\"1,2,3,4\" FZR=\"" + kQ + "\"/>", 1, "", kHolderFields,
     "2|" + std::string(kQuotedUser)},
    {"Exist_Same_ZTFZR", "<param FundID=\"1,2,3,4\" FZR=\"张三丰\"/>", 1, "", kHolderFields, "3|张三丰"},
    {"Exist_Same_ZTFZR", "<param FundID=\"1,2,3,4\" FZR=\"张三\"/>", 0, "", kHolderFields, ""},
    {"Exist_Same_ZTFZR", "<param FundID=\"1\"/>", -1, "缺少参数：FZR", "", ""},
    // Calls that are not calls.
    {"Drop_Everything", "<param/>", -1, "未知的业务方法：Drop_Everything", "", ""},
    {"account_item", "<Param AccountID=\"1\"/>", -1, "未知的业务方法", "", ""},
    {"Account_Item", "<Param AccountID=\"1\"", -1, "参数不是有效的XML", "", ""},
    {"Account_Item", "AccountID=1", -1, "参数不是有效的XML", "", ""},
    {"Account_Item", "<!DOCTYPE p [<!ENTITY e \"1\">]><Param AccountID=\"&e;\"/>", -1, "文档类型", "", ""},
};

// On success rc is the number of the last account set written, not a count: "1,2" gives 2 and
// "2,1" gives 1. The operator has to be one that LoadFixture creates, since on PostgreSQL the
// server logs in as that role. A successful case spells out the whole text in after, which is
// compared as it stands; a refused case leaves it empty and is checked against the full table
// dump.
struct WriteCase {
  const char* method;
  std::string params;
  const char* op;
  int rc;
  const char* error;
  std::string after;  // Assignments() afterwards; "" means unchanged
};

// Assignments come ordered by account set and the fixture's highest assigned number is 3, so the
// result of adding 4 or 2147483647 is this text with one entry appended.
const std::string kBefore = "1:u1:op3;2:" + std::string(kQuotedUser) + ":op3;3:张三丰:op3";

// The place of a row here is part of its test's name, so a row put in the middle renames the tests
// after it. FZR_OLD pairs with FundID by position, before repeats are dropped: "3, 1 ,3" needs
// three old holders, then writes 3 and 1 and returns 1. For the same reason "1,1" with the single
// old holder "u1" is refused as two items against one. Codes compare by exact case, so "U2" is
// unknown although u2 exists.
const WriteCase kWriteCases[] = {
    // Add_Ztfzrwh: one account set without a person, a known user; returns the number.
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", "op1", 4, "", kBefore + ";4:u2:op1"},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"" + kQ + "\"/>", "op2", 4, "", kBefore + ";4:" + kQuotedUser + ":op2"},
    {"Add_Ztfzrwh", "<param FundID=\"2147483647\" FZR=\"张三丰\"/>", "op3", 2147483647, "",
     kBefore + ";2147483647:张三丰:op3"},
    {"Add_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\"/>", "op3", -1, "账套1已有负责人", ""},
    {"Add_Ztfzrwh", "<param FundID=\"99\" FZR=\"u2\"/>", "op3", -1, "账套不存在：99", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"nobody\"/>", "op3", -1, "用户不存在：nobody", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"U2\"/>", "op3", -1, "用户不存在：U2", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4,2147483647\" FZR=\"u2\"/>", "op3", -1, "只能指定一个账套", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"\"/>", "op3", -1, "负责人不能为空", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\"/>", "op3", -1, "缺少参数：FZR", ""},
    // Rights: add needs a level above 0 on the maintenance window.
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", "op0", -1, "无权限", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", "opother", -1, "无权限", ""},
    {"Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", "stranger", -1, "无权限", ""},
    // Update_Ztfzrwh: all listed or none; returns the last one written.
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"u2\"/>", "op1", 2, "", "1:u2:op1;2:u2:op1;3:张三丰:op3"},
    {"Update_Ztfzrwh", "<param FundID=\"2,1\" FZR=\"张三丰\"/>", "op2", 1, "", "1:张三丰:op2;2:张三丰:op2;3:张三丰:op3"},
    {"Update_Ztfzrwh", "<param FundID=\"3\" FZR=\"" + kQ + "\"/>", "op3", 3, "",
     "1:u1:op3;2:" + std::string(kQuotedUser) + ":op3;3:" + kQuotedUser + ":op3"},
    {"Update_Ztfzrwh", "<param FundID=\"1,2,4\" FZR=\"u2\"/>", "op3", -1, "账套4没有负责人", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,99\" FZR=\"u2\"/>", "op3", -1, "账套不存在：99", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"nobody\"/>", "op3", -1, "用户不存在", ""},
    {"Update_Ztfzrwh", "<param FundID=\"\" FZR=\"u2\"/>", "op3", -1, "缺少参数：FundID", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\"/>", "op0", -1, "无权限", ""},
    // FZR_OLD states the person the operator saw; only rows that still hold it change, else nothing.
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"u2\" FZR_OLD=\"u1," + kQ + "\"/>", "op1", 2, "",
     "1:u2:op1;2:u2:op1;3:张三丰:op3"},
    {"Update_Ztfzrwh", "<param FundID=\"3, 1 ,3\" FZR=\"u2\" FZR_OLD=\"张三丰,u1,张三丰\"/>", "op1", 1, "",
     "1:u2:op1;2:" + std::string(kQuotedUser) + ":op3;3:u2:op1"},
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"u2\" FZR_OLD=\"u1,u1\"/>", "op1", -1,
     "账套2的负责人已被他人修改，请刷新后重试", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,4\" FZR=\"u2\" FZR_OLD=\"u1,u1\"/>", "op1", -1, "账套4的负责人已被他人删除",
     ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,99\" FZR=\"u2\" FZR_OLD=\"u1,u1\"/>", "op1", -1, "账套不存在：99", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\" FZR_OLD=\"U1\"/>", "op1", -1, "账套1的负责人已被他人修改", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"u2\" FZR_OLD=\"u1\"/>", "op1", -1, "两者须一一对应", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,1\" FZR=\"u2\" FZR_OLD=\"u1\"/>", "op1", -1, "两者须一一对应", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1,u2\"/>", "op1", -1, "两者须一一对应", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,2\" FZR=\"u2\" FZR_OLD=\"u1,\"/>", "op1", -1, "FZR_OLD中有空项", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\" FZR_OLD=\"\"/>", "op1", -1, "FZR_OLD中有空项", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1,1\" FZR=\"u2\" FZR_OLD=\"u1,u2\"/>", "op1", -1, "两个不同的原负责人", ""},
    {"Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1\"/>", "op0", -1, "无权限", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"2\" FZR_OLD=\"" + kQ + "\"/>", "op2", 2, "", "1:u1:op3;3:张三丰:op3"},
    {"delete_Ztfzrwh_item", "<Param FundID=\"1\" FZR_OLD=\"u2\"/>", "op2", -1, "账套1的负责人已被他人修改，请刷新后重试",
     ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"4\" FZR_OLD=\"u1\"/>", "op2", -1, "账套4的负责人已被他人删除", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"99\" FZR_OLD=\"u1\"/>", "op2", -1, "账套不存在：99", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"1\" FZR_OLD=\"\"/>", "op2", -1, "FZR_OLD不能为空", ""},
    // delete_Ztfzrwh_item: needs level 2; an account set without a person is an error.
    {"delete_Ztfzrwh_item", "<Param FundID=\"1\"/>", "op2", 1, "",
     "2:" + std::string(kQuotedUser) + ":op3;3:张三丰:op3"},
    {"delete_Ztfzrwh_item", "<Param FundID=\"4\"/>", "op3", -1, "账套4没有负责人", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"99\"/>", "op3", -1, "账套不存在：99", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"1,2\"/>", "op3", -1, "只能指定一个账套", ""},
    {"delete_Ztfzrwh_item", "<Param FundID=\"1\"/>", "op1", -1, "无权限", ""},
};

class BusinessTest : public StoreTest {};

// One store and one server serve all the cases, which works only because reads change nothing; the
// comparison with kBefore at the end checks that.
TEST_P(BusinessTest, ReadMethods) {
  LoadFixture();
  auto server = Server("op0");  // reading needs no rights
  ASSERT_TRUE(server);
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params);
    std::string answer, error;
    int rc = server->Call(c.method, c.params, answer, error);
    // An empty error text marks a case that should succeed. A refused call must return a negative
    // number, give a message holding the expected part and leave the answer empty, so there is
    // nothing to parse and the loop goes on.
    if (*c.error) {
      EXPECT_LT(rc, 0);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(answer.empty());
      continue;
    }
    EXPECT_EQ(rc, c.rc) << error;
    EXPECT_EQ(error, "");
    std::string readError;
    // Parsing the answer back checks fields and values without tying the cases to the layout of
    // the XML. The assertion after it has to stop the test, because the lines below dereference
    // the record set.
    RecordsetPtr rs = ReadRecordsetXml(answer, &readError);
    ASSERT_TRUE(rs) << readError << "\n" << answer;
    EXPECT_EQ(FieldsText(*rs), c.fields);
    EXPECT_EQ(RowsText(*rs), c.rows);
  }
  EXPECT_EQ(Assignments(), kBefore);
}

// One named test per store and write case, each on a fresh store.
class WriteMethodTest : public StoreFixture, public ::testing::WithParamInterface<std::tuple<std::string, size_t>> {
 protected:
  // The parameter here is a pair of store and case number, so the class derives from StoreFixture
  // and picks out the store itself; StoreTest would take the whole parameter as the store's name.
  std::string Backend() const override { return std::get<0>(GetParam()); }
  // The index stays in range because the instantiation below takes its upper end from the size of
  // the same table.
  const WriteCase& Case() const { return kWriteCases[std::get<1>(GetParam())]; }
};

TEST_P(WriteMethodTest, AnswersAndStore) {
  const WriteCase& c = Case();
  SCOPED_TRACE(std::string(c.op) + " " + c.method + " " + c.params);
  LoadFixture();
  // Taken after the fixture is loaded and before the server opens, so a refused case also shows
  // that opening a server for this operator writes nothing.
  const std::string before = Tables();
  ASSERT_EQ(Assignments(), kBefore);
  auto server = Server(c.op);
  ASSERT_TRUE(server);
  std::string answer, error;
  int rc = server->Call(c.method, c.params, answer, error);
  if (*c.error) {
    EXPECT_LT(rc, 0);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(Tables(), before) << "a refused write changed the store";
  } else {
    EXPECT_EQ(rc, c.rc) << error;
    EXPECT_EQ(error, "");
    RecordsetPtr rs = ReadRecordsetXml(answer);
    ASSERT_TRUE(rs) << answer;
    EXPECT_EQ(FieldsText(*rs), kIdField);
    EXPECT_EQ(Assignments(), c.after);
    EXPECT_NE(Tables(), before) << "a write that succeeded left the store as it was";
  }
}

// sqlite_07_Add_Ztfzrwh_op3: the store, the case's place in the table, its method and operator.
std::string WriteCaseName(const ::testing::TestParamInfo<WriteMethodTest::ParamType>& info) {
  // The number keeps names unique, which GoogleTest requires, since method and operator repeat
  // across cases. Two digits with a leading zero also make the names sort in table order: case 7
  // becomes "07".
  const size_t i = std::get<1>(info.param);
  char num[8];
  std::snprintf(num, sizeof num, "%02zu", i);
  std::string name = std::get<0>(info.param) + "_" + num + "_" + kWriteCases[i].method + "_" + kWriteCases[i].op;
  // GoogleTest accepts only letters, digits and underscores in a parameter's name. The cast
  // matters because isalnum is undefined for a negative char, which a byte of a non-ASCII letter
  // can be.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// The product of both lists runs each row once per store, so a new row in the table adds two
// tests. The end of the range is exclusive.
INSTANTIATE_TEST_SUITE_P(Stores, WriteMethodTest,
                         ::testing::Combine(QV_STORE_BACKENDS, ::testing::Range<size_t>(0, std::size(kWriteCases))),
                         WriteCaseName);

// FundID texts that are not comma lists of whole numbers within 32 bits: refused by every method
// that takes one, and nothing is written.
TEST_P(BusinessTest, RefusedFundIdsStoreNothing) {
  LoadFixture();
  const std::string before = Tables();
  // This operator holds level 3 and the calls below pass a known user, so neither missing rights
  // nor a missing FZR can account for a refusal.
  auto server = Server("op3");
  ASSERT_TRUE(server);
  // The numbers sit at the limits: 2147483648 is one above the largest account set in the fixture,
  // 4294967296 would become 0 if cut to 32 bits, and the twenty nines do not fit 64 bits either.
  // The last row holds a 1 followed by a UTF-8 no-break space, which does not count as a blank to
  // trim, and a 1 in quotes. The full-width digit before it is no digit here.
  const char* const bad[] = {"1;DROP TABLE zt_fzr", "1) or (1=1", "1'", "'", "1,,2", "1,", ",1", "4294967296",
                             "2147483648", "99999999999999999999", "-1", "+1", "1 2", "1.0", "0x10", "１",
                             "1\xC2\xA0", "\"1\""};
  const char* const methods[] = {"Get_Ztfzrwh_List", "View_Ztfzrwh_item", "Exist_ZTFZR", "Exist_Same_ZTFZR",
                                 "Add_Ztfzrwh", "Update_Ztfzrwh", "delete_Ztfzrwh_item"};
  for (const char* id : bad) {
    for (const char* m : methods) {
      SCOPED_TRACE(std::string(m) + " FundID=" + id);
      std::string answer, error;
      // Escaping lets quotes reach the method as part of the value. Unescaped, a double quote
      // would end the attribute and the call would fail as bad XML, without the number check being
      // reached.
      int rc = server->Call(m, "<param FundID=\"" + XmlAttr(id) + "\" FZR=\"u2\"/>", answer, error);
      EXPECT_LT(rc, 0);
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(answer.empty());
    }
    std::string answer, error;
    EXPECT_LT(server->Call("Account_Item", "<Param AccountID=\"" + XmlAttr(id) + "\"/>", answer, error), 0) << id;
  }
  EXPECT_EQ(Tables(), before);
}

TEST_P(BusinessTest, ListAnswerCarriesWhoChangedAndWhen) {
  LoadFixture();
  auto server = Server("op1");
  ASSERT_TRUE(server);
  std::string answer, error;
  ASSERT_EQ(server->Call("Update_Ztfzrwh", "<param FundID=\"1\" FZR=\"u2\"/>", answer, error), 1) << error;
  double now = 0;
  ASSERT_TRUE(server->DatabaseDate(now));
  ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"1\" FundName=\"华夏成长混合型证券投资基金\"/>", answer, error), 1);
  RecordsetPtr rs = ReadRecordsetXml(answer);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Value("VC_XGR").ToString(), "op1");
  // Dates count in days and a day has 1440 minutes, so the tolerance is two minutes. The reference
  // comes from the database's own clock, so a difference between that clock and the test machine's
  // does not matter.
  EXPECT_NEAR(rs->Value("D_XGSJ").ToDate(), now, 2.0 / 1440) << "changed-at is the server's time";
}

// Changed-at moments come out as stored on either store, before 1899-12-30 too, where a linear
// count of seconds moved the time of day into the next day.
TEST_P(BusinessTest, ListChangedAtMomentsAsStored) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  auto raw = Raw();
  // The two moments around 1899-12-30, day 0 of the date count, show the trap. As a plain count
  // 1899-12-29 06:00 is -0.75, but a date value before day 0 takes its fraction forward from the
  // start of the day, so -0.75 reads as 1899-12-30 18:00. The right value is -1.25. The rest cover
  // leap days, both ends of the year range and the seconds around 1970.
  for (const char* stored : {"2024-02-29 23:59:59", "1899-12-29 06:00:00", "1899-12-30 18:00:00", "1600-06-15 13:05:09",
                             "0001-01-01 12:30:00", "0001-01-01 00:00:00", "9999-12-31 23:59:59", "1970-01-01 00:00:00",
                             "1969-12-31 23:59:59", "2000-02-29 00:00:01", "1900-03-01 00:00:00", "2100-12-31 12:00:00"}) {
    raw->Exec("UPDATE zt_fzr SET d_xgsj = $1 WHERE l_ztbh = 1", {std::string(stored)});
    std::string answer, error;
    ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"1\" FundName=\"\"/>", answer, error), 1) << error;
    std::string written = stored;
    // Index 10 is the blank between date and time, after the ten characters of "2024-02-29".
    written[10] = 'T';
    // The raw answer is searched, so no conversion to a date value and back can hide a difference.
    // The leading blank in the search text makes it match a whole attribute name and not the end
    // of a longer one.
    EXPECT_NE(answer.find(" D_XGSJ='" + written + "'"), std::string::npos) << stored << "\n" << answer;
  }
}

// The whole list of a long store (PostgreSQL writes it in parts on several threads) is the very
// text the list of the same account sets by number gives (one writer, in chunks of numbers).
TEST_P(BusinessTest, TheWholeLongListIsTheListOfAllItsNumbers) {
  LoadFixture();
  {
    auto raw = Raw();
    StoreTransaction t(*raw, true);
    // The recursion starts at 100 and adds a number while the last is below 50099, which gives 100
    // to 50099, or 50,000 numbers. It begins above 4 so as not to collide with the fixture's
    // account sets.
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 50099) ";
    raw->Exec(numbers + "INSERT INTO zt_account (l_ztbh, vc_name) SELECT i, 'fund ' || i FROM n");
    raw->Exec(numbers + "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) SELECT i, CASE WHEN i % 3 = 0 THEN 'u2' ELSE "
                        "'u1' END, 'op' || (i % 5), '2024-01-02 09:01:00' FROM n");
    // One moment before 1899-12-30 in the middle of the list makes both ways of writing it handle
    // that case too, since the texts are compared whole.
    raw->Exec("UPDATE zt_fzr SET d_xgsj = '1899-12-29 06:00:00' WHERE l_ztbh = 20000");
    t.Commit();
  }
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string all, byNumber, error;
  const int rows = server->Call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", all, error);
  ASSERT_EQ(rows, 50003) << error;  // the fixture's three and the 50,000
  std::string ids = "1,2,3";
  // Account sets 4 and 2147483647 are left out because they have no assignment. The bound has to
  // follow the range inserted above: the last number asked for is 50099.
  for (int i = 100; i < 50100; ++i) ids += "," + std::to_string(i);
  ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"" + ids + "\" FundName=\"\"/>", byNumber, error), rows) << error;
  // Comparing with EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both texts, each over
  // 50,000 rows long.
  EXPECT_TRUE(all == byNumber) << "the whole list differs from the list by number";
  RecordsetPtr rs = ReadRecordsetXml(all);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), rows);
}

// Two connections add the same account set at the same moment: one wins, the other is told.
TEST_P(BusinessTest, ConcurrentAddsOfOneAccountSet) {
  LoadFixture();
  {
    auto store = Raw();
    for (int i = 100; i < 110; ++i) AddAccount(*store, i, "并发测试" + std::to_string(i), std::nullopt);
  }
  // Each thread gets a server of its own, so the two calls meet in the database and not on a
  // shared connection.
  auto a = Server("op1");
  auto b = Server("op3");
  ASSERT_TRUE(a && b);
  for (int id = 100; id < 110; ++id) {
    SCOPED_TRACE(id);
    // A latch cannot be reset, so each round makes a new one. Both threads block in
    // arrive_and_wait until the second has arrived, which brings the two calls as close together
    // as possible.
    std::latch start(2);
    int rcA = 0, rcB = 0;
    std::string errA, errB;
    auto run = [&](BusinessServer& s, const char* fzr, int& rc, std::string& err) {
      std::string answer;
      start.arrive_and_wait();
      rc = s.Call("Add_Ztfzrwh", "<param FundID=\"" + std::to_string(id) + "\" FZR=\"" + fzr + "\"/>", answer, err);
    };
    // std::thread copies its arguments, so the servers and results go through std::ref. Each
    // thread writes only its own rc and error, and these are read after both joins.
    std::thread ta(run, std::ref(*a), "u1", std::ref(rcA), std::ref(errA));
    std::thread tb(run, std::ref(*b), "u2", std::ref(rcB), std::ref(errB));
    ta.join();
    tb.join();
    // A successful add returns the account set's number, so exactly one of the two comparisons
    // must hold. With 100 and -1 the sum is 1; two winners would give 2 and two refusals 0.
    EXPECT_EQ((rcA == id) + (rcB == id), 1) << rcA << " " << errA << " / " << rcB << " " << errB;
    // The loser must have a message, whichever it is: if the first call failed its text is
    // checked, otherwise the second must have failed and its text is checked.
    EXPECT_TRUE(rcA < 0 ? !errA.empty() : rcB < 0 && !errB.empty());
    std::string answer, error;
    EXPECT_EQ(a->Call("Exist_ZTFZR", "<param FundID=\"" + std::to_string(id) + "\"/>", answer, error), 1);
  }
}

// A second program writing while the first holds the file's write lock waits for it (the busy
// timeout) instead of failing.
class SqliteBusinessTest : public StoreTest {};

TEST_P(SqliteBusinessTest, WriterWaitsForAnotherWriter) {
  LoadFixture();
  auto holder = Raw();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::latch locked(1);
  std::thread t([&] {
    holder->Begin(true);
    // Setting the name to itself is still a write, so the lock is held while the data stays as it
    // was.
    holder->Exec("UPDATE zt_account SET vc_name = vc_name WHERE l_ztbh = 1");
    locked.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    holder->Commit();
  });
  // Without this wait the add could run before the other thread has the lock, and the time
  // measured below would prove nothing.
  locked.wait();
  std::string answer, error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server->Call("Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", answer, error), 4) << error;
  // The lock is held for about 600 ms, but the clock starts a little after the sleep does, so half
  // of that is asked for. The lines up to the join use EXPECT and not ASSERT: leaving the test
  // early would destroy a thread not yet joined, which ends the program.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  t.join();
}

TEST_P(BusinessTest, RightsLevelsByWindow) {
  LoadFixture();
  struct Case { const char* op; const char* window; int level; };
  // The opother rows show that a right counts for its own window only: level 3 on one window gives
  // 0 on the other.
  const Case cases[] = {
      {"op3", kMaintenanceWindow, 3}, {"op2", kMaintenanceWindow, 2}, {"op0", kMaintenanceWindow, 0},
      {"stranger", kMaintenanceWindow, 0}, {"opother", kMaintenanceWindow, 0}, {"opother", "TSomeOtherWindow", 3},
      {"", kMaintenanceWindow, 0},
  };
  for (const Case& c : cases) {
    auto server = Server(c.op);
    ASSERT_TRUE(server);
    // With an empty code PostgreSQL answers for the login role, so level 0 for no operator is
    // checked on SQLite only.
    if (IsPg() && !*c.op) continue;  // the database role is the operator there
    EXPECT_EQ(server->FormGrant(c.window), c.level) << c.op << " " << c.window;
  }
}

// On PostgreSQL an empty operator code means the database role; its rights are the role's.
// Damaged parameter texts: every call either succeeds or fails with a message, and a failed call
// leaves the store as it was.
// The list reads SQLite's stored changed-at texts itself; every text must come out as the
// database's own date functions read it, odd ones included.
TEST_P(SqliteBusinessTest, ListChangedAtAsTheDatabaseReadsIt) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  auto raw = Raw();
  // After the ordinary moments come days that do not exist, hour 24, missing parts, a T separator,
  // a fraction, a leading blank, a one-digit month and plain rubbish. The one moment before
  // 1899-12-30 is a midnight on purpose of the formula below, which counts linearly and would be
  // wrong there for any other time of day.
  const char* const texts[] = {"2024-01-02 09:01:00", "2024-02-29 23:59:59", "1970-01-01 00:00:00",
                               "1899-12-30 00:00:00", "0001-01-01 00:00:00", "9999-12-31 23:59:59",
                               "2023-02-29 10:00:00", "2024-04-31 10:00:00", "2024-01-02 24:00:00",
                               "2024-01-02", "2024-01-02T09:01:00", "2024-01-02 09:01:00.750",
                               "2024-01-02 09:01", " 2024-01-02 09:01:00", "2024-1-02 09:01:00", "garbage", ""};
  for (const char* t : texts) {
    raw->Exec("UPDATE zt_fzr SET d_xgsj = $1 WHERE l_ztbh = 1", {std::string(t)});
    int64_t seconds = 0;
    raw->QueryInt("SELECT CAST(strftime('%s', $1) AS INTEGER)", {std::string(t)}, seconds);
    std::string answer, error;
    ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"1,2\" FundName=\"\"/>", answer, error), 2) << error;
    RecordsetPtr rs = ReadRecordsetXml(answer);
    ASSERT_TRUE(rs);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, where the seconds start. For
    // 2024-01-02 09:01:00 the seconds are 1704186060, or 19724 days and 32460 seconds, so the
    // value is 45293 plus about 0.3757.
    EXPECT_DOUBLE_EQ(rs->Value("D_XGSJ").ToDate(), 25569.0 + double(seconds) / 86400.0) << t;
    // The next row is read as well, to show that an odd text in the first does not disturb what
    // follows it.
    rs->MoveNext();
    EXPECT_EQ(rs->Value("L_ZTBH").ToInt(), 2) << t;
  }
}

// The answer's dateTime says the stored moment itself: before 1899-12-30 the answer counts the
// time of day forward from the day's start, so a moment there is not a plain count of seconds.
TEST_P(SqliteBusinessTest, ListChangedAtWrittenAsStored) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  auto raw = Raw();
  struct Case {
    const char* stored;
    const char* answer;
  } const cases[] = {{"2024-02-29 23:59:59", "2024-02-29T23:59:59"},
                     {"1899-12-29 06:00:00", "1899-12-29T06:00:00"},
                     {"0001-01-01 12:30:00", "0001-01-01T12:30:00"},
                     {"2024-01-02 09:01:00.750", "2024-01-02T09:01:00"}};
  // Each moment is checked twice: as text in the answer, then as a date value parsed from it and
  // taken apart again. The last case shows that a fraction of a second is cut off and not rounded,
  // as .750 stays at second 0.
  for (const Case& k : cases) {
    raw->Exec("UPDATE zt_fzr SET d_xgsj = $1 WHERE l_ztbh = 1", {std::string(k.stored)});
    std::string answer, error;
    ASSERT_EQ(server->Call("Get_Ztfzrwh_List", "<param FundID=\"1\" FundName=\"\"/>", answer, error), 1) << error;
    EXPECT_NE(answer.find(std::string(" D_XGSJ='") + k.answer + "'"), std::string::npos) << k.stored << "\n" << answer;
    RecordsetPtr rs = ReadRecordsetXml(answer);
    ASSERT_TRUE(rs);
    int y, m, d, h, n, sec, ms;
    DecodeDateTime(rs->Value("D_XGSJ").ToDate(), y, m, d, h, n, sec, ms);
    // The text takes 19 characters, as in "2024-02-29T23:59:59", plus the closing zero.
    char read[20];
    std::snprintf(read, sizeof read, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, n, sec);
    EXPECT_STREQ(read, k.answer) << k.stored;
  }
}

TEST_P(SqliteBusinessTest, DamagedParameterTextsFailCleanly) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  const std::string seeds[] = {"<param FundID=\"4\" FZR=\"u2\"/>", "<param FundID=\"1,2\" FZR=\"u1\"/>",
                               "<Param FundID=\"3\"/>", "<Param AccountID=\"1\"/>"};
  const char* const methods[] = {"Add_Ztfzrwh", "Update_Ztfzrwh", "delete_Ztfzrwh_item", "Exist_ZTFZR",
                                 "Exist_Same_ZTFZR", "View_Ztfzrwh_item", "Get_Ztfzrwh_List", "Account_Item"};
  // The three bytes at the end form one Chinese character but are drawn singly, so texts with
  // broken UTF-8 come up. The explicit zero byte can be drawn too: the length used below leaves
  // out only the literal's own terminator.
  const char alphabet[] = "<>\"'=&;,/ 0123456789-xFZRundID\xE5\x8F\xB7\0";
  uint32_t rnd = 12345;
  // The fixed start value makes each run try the same texts, so a failure can be repeated. The
  // comma operator returns the second part, the new state without its low 8 bits, which in such a
  // generator repeat after short cycles.
  auto next = [&] { return rnd = rnd * 1103515245u + 12345u, (rnd >> 8); };
  std::string before = Tables();
  for (int i = 0; i < 1500; ++i) {
    std::string text = seeds[next() % std::size(seeds)];
    for (int k = 1 + next() % 4; k > 0; --k) {
      // The position may be one past the end, which is valid for an insertion only. Erasing or
      // replacing there is skipped, so such an edit changes nothing.
      size_t at = next() % (text.size() + 1);
      char c = alphabet[next() % (sizeof alphabet - 1)];
      switch (next() % 3) {
        case 0: text.insert(text.begin() + at, c); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = c; break;
      }
    }
    const char* method = methods[next() % std::size(methods)];
    std::string answer, error;
    int rc = server->Call(method, text, answer, error);
    if (rc < 0) {
      ASSERT_FALSE(error.empty()) << method << " " << text;
      ASSERT_EQ(Tables(), before) << method << " " << text;
    } else {
      ASSERT_FALSE(answer.empty()) << method << " " << text;
      // A damaged text can still be a valid write, for instance with another account set's number,
      // so later refusals are compared with the store as this call left it.
      before = Tables();
    }
  }
}

// A write refused for any one of its account sets writes none of them, whichever check refuses;
// on PostgreSQL one that goes through costs one round trip.
TEST_P(BusinessTest, AWriteRefusedForOneAccountSetWritesNone) {
  LoadFixture();
  const std::string before = Tables();
  struct Case {
    const char* op;
    const char* method;
    const char* params;
    const char* error;  // how the refusal begins
  } cases[] = {
      {"op3", "Update_Ztfzrwh", "FundID=\"1,3\" FZR=\"u2\" FZR_OLD=\"u1,u1\"", "账套3的负责人已被他人修改"},
      {"op3", "Update_Ztfzrwh", "FundID=\"1,99\" FZR=\"u2\"", "账套不存在：99"},
      {"op3", "Update_Ztfzrwh", "FundID=\"1,4\" FZR=\"u2\"", "账套4没有负责人"},
      {"op3", "Import_Ztfzrwh", "FundID=\"1,3\" FZR=\"u2,u2\" FZR_OLD=\"u1,u1\"",
       "以下账套的负责人在预览后已被他人修改，未导入任何数据：账套3"},
      {"op3", "Handover_Ztfzrwh", "FundID=\"1,3\" FZR_FROM=\"u1\" FZR_TO=\"u2\"", "以下账套已不是u1负责"},
      {"op3", "Add_Ztfzrwh", "FundID=\"4\" FZR=\"nobody\"", "用户不存在"},
      {"op3", "Add_Ztfzrwh", "FundID=\"1\" FZR=\"u2\"", "账套1已有负责人"},
      {"op0", "Add_Ztfzrwh", "FundID=\"4\" FZR=\"u2\"", "无权限"},
      {"op0", "Update_Ztfzrwh", "FundID=\"1\" FZR=\"u2\"", "无权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.method + " " + c.params);
    auto server = Server(c.op);
    ASSERT_TRUE(server);
    std::string answer, error;
    EXPECT_LT(server->Call(c.method, std::string("<param ") + c.params + "/>", answer, error), 0);
    // Searching backwards from position 0 can match only at the start, so this asks that the
    // message begins with the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(Tables(), before);
  }
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string answer, error;
  // Read just before the call, so that opening the server is not counted in the difference.
  const uint64_t at = server->GetStore().RoundTrips();
  EXPECT_EQ(server->Call("Update_Ztfzrwh", "<param FundID=\"1,3\" FZR=\"u2\"/>", answer, error), 3) << error;
  if (IsPg()) EXPECT_EQ(server->GetStore().RoundTrips() - at, 1u);
  // The first nine characters are the whole entry of account set 1. The writer was op3 already, so
  // only the holder shows the change.
  EXPECT_EQ(Assignments().substr(0, 9), "1:u2:op3;");
}

// Kept apart so that it runs on PostgreSQL alone, where an empty operator code stands for the
// login role.
class PgBusinessTest : public StoreTest {};

TEST_P(PgBusinessTest, DatabaseRoleAsOperator) {
  LoadFixture();
  auto server = Server("");
  ASSERT_TRUE(server);
  std::string role = server->Operator();
  ASSERT_FALSE(role.empty());
  std::string answer, error;
  EXPECT_LT(server->Call("Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", answer, error), 0);
  EXPECT_NE(error.find("无权限"), std::string::npos);
  {
    auto store = Raw();
    Grant(*store, role, kMaintenanceWindow, 1);
  }
  // The server opened before the grant sees it, so a right given during a session counts from the
  // next call on.
  EXPECT_EQ(server->FormGrant(kMaintenanceWindow), 1);
  EXPECT_EQ(server->Call("Add_Ztfzrwh", "<param FundID=\"4\" FZR=\"u2\"/>", answer, error), 4) << error;
  EXPECT_EQ(Assignments(), kBefore + ";4:u2:" + role);
}

TEST_P(BusinessTest, UserDictionaryByCode) {
  LoadFixture();
  auto server = Server("op0");
  ASSERT_TRUE(server);
  std::vector<std::pair<std::string, std::string>> entries;
  ASSERT_EQ(server->Dictionary("用户列表", entries), 4);
  std::string text;
  for (auto& [code, name] : entries) text += code + "=" + name + ";";
  // Entries come ordered by code, with the quoted code before u1 and the Chinese one last. An
  // unknown dictionary, asked for next, counts as 0 entries.
  EXPECT_EQ(text, std::string(kQuotedUser) + "=引号 用户;u1=张三;u2=李四;张三丰=张三丰;");
  EXPECT_EQ(server->Dictionary("没有这个字典", entries), 0);
}

// Without a name function GoogleTest numbers the parameters, so here /0 is SQLite and /1
// PostgreSQL, while in the two suites below /0 is their only store.
INSTANTIATE_TEST_SUITE_P(Stores, BusinessTest, QV_STORE_BACKENDS);
INSTANTIATE_TEST_SUITE_P(Stores, SqliteBusinessTest, ::testing::Values(std::string("sqlite")));
INSTANTIATE_TEST_SUITE_P(Stores, PgBusinessTest, ::testing::Values(std::string("pg")));

}  // namespace
