// Parameter texts as the server reads them: only well-formed XML, and a declared encoding read
// the same way as the client's recordset reader reads it.

#include <cctype>
#include <cstdio>
#include <iterator>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/data/RecordsetXml.h"
#include "platform/data/XmlParams.h"
#include "tests/server/StoreFixture.h"

namespace {

// Feeds parameter texts to the server as raw bytes and checks whether each is read or refused,
// with what message, and what the store holds afterwards. A table of cases drives the first suite:
// the test parameter picks a row, a fresh fixture store is loaded, one call is made as op3, and
// the tables are compared with their state before it. The second test bypasses the server and
// gives the same declaration and bytes to the parameter reader and the recordset reader, which
// must agree. The last suite sends GBK text through the whole server. The byte constants below are
// shared by all three.
const std::string kGbkZhang = "\xd5\xc5\xc8\xfd\xb7\xe1";  // 张三丰 in GBK (and GB2312, GB18030)
const std::string kDeclGbk = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
// A string of length one, built by count, because a literal holding a NUL would convert to an
// empty string. Joined with +, it keeps the NUL and the bytes after it in the parameter text.
const std::string kNul(1, '\0');

// ASCII text as UTF-16 little endian with its byte-order mark.
std::string Utf16Le(const std::string& ascii) {
  // Each character becomes two bytes, itself and a zero, so "<P" gives FF FE 3C 00 50 00. This is
  // right for ASCII only: the bytes of a multi-byte UTF-8 character would each turn into a code
  // unit of their own.
  std::string out = "\xff\xfe";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// One row of the table. `what` also becomes part of the test's name. Rows that expect an error
// leave `after` empty, so a refused call is also checked to have left the store alone.
struct TextCase {
  const char* what;
  const char* method;
  std::string params;
  int rc;             // the expected return; ignored when error is given
  const char* error;  // part of the error text, "" for success
  std::string after;  // Assignments() afterwards, "" for unchanged
};

// What Assignments() gives for the untouched fixture, with set, person and operator in each entry.
// Set 4 has nobody, so the Add cases use it, and a success appends exactly one entry to this text.
const std::string kBefore = "1:u1:op3;2:" + std::string(kQuotedUser) + ":op3;3:张三丰:op3";

// A parameter text with n extra attributes X0..X(n-1) besides FundID and FZR, and then `tail`.
std::string ManyAttributes(size_t n, const std::string& tail = "") {
  // FundID and FZR count towards the limit too: n = 998 makes 1000 attributes, which is accepted,
  // and n = 999 makes 1001, which is refused. A tail adds one more, so 900 with a tail gives 903,
  // well under the limit, and only the repeat can be the reason for refusal.
  std::string t = "<P FundID=\"4\" FZR=\"u2\"";
  for (size_t i = 0; i < n; ++i) t += " X" + std::to_string(i) + "=\"v\"";
  return t + tail + "/>";
}

// The expected message tells which check refuses. A name repeated in the same spelling breaks XML
// itself, while FZR beside fzr is legal XML and is caught by the separate repeat check, which
// names the attribute. Among the references, &#1114112; is one past the last Unicode code point,
// U+10FFFF. In the accepted text, &#52; is "4" and &#x75;2 is "u2", so it adds set 4 like the
// plain form. Rows use the constants above, which must stay defined before the table.
const TextCase kTextCases[] = {
    // Not well-formed: refused before any method sees an argument.
    {"an attribute given twice (the first used to win)", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\" FZR=\"u1\"/>", -1,
     "参数不是有效的XML", ""},
    {"an attribute given twice in another letter case", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\" fzr=\"u1\"/>", -1,
     "参数重复：fzr", ""},
    {"FundID twice in another letter case", "delete_Ztfzrwh_item", "<P FundID=\"4\" FUNDID=\"1\"/>", -1,
     "参数重复", ""},
    // Many attributes: repeats are found past the few compared in place, and the count is bounded.
    {"a repeat after 900 others", "Add_Ztfzrwh", ManyAttributes(900, " X17=\"w\""), -1, "参数不是有效的XML", ""},
    {"a repeat in another letter case after 900 others", "Add_Ztfzrwh", ManyAttributes(900, " x899=\"w\""), -1,
     "参数重复：x899", ""},
    {"1000 attributes in all", "Add_Ztfzrwh", ManyAttributes(998), 4, "", kBefore + ";4:u2:op3"},
    {"1001 attributes in all", "Add_Ztfzrwh", ManyAttributes(999), -1, "参数过多（1001个，最多1000个）", ""},
    {"a second root element", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\"/><P FundID=\"1\" FZR=\"u1\"/>", -1,
     "参数不是有效的XML", ""},
    {"text after the root", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\"/>u1", -1, "参数不是有效的XML", ""},
    {"&#0; in a value (used to cut it)", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#0;-evil\"/>", -1,
     "参数不是有效的XML", ""},
    {"&#x0000; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#x0000;\"/>", -1, "参数不是有效的XML", ""},
    {"&#1; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#1;\"/>", -1, "参数不是有效的XML", ""},
    {"&#x1F; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#x1F;\"/>", -1, "参数不是有效的XML", ""},
    {"&#xFFFE; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#xFFFE;\"/>", -1, "参数不是有效的XML", ""},
    {"&#xD800; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#xD800;\"/>", -1, "参数不是有效的XML", ""},
    {"&#1114112; in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2&#1114112;\"/>", -1, "参数不是有效的XML", ""},
    {"a NUL byte in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2" + kNul + "-evil\"/>", -1,
     "参数不是有效的XML", ""},
    {"bytes after a NUL byte behind the root", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\"/>" + kNul + "<x/>", -1,
     "参数不是有效的XML", ""},
    {"a control byte in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\x01\"/>", -1, "参数不是有效的XML", ""},
    {"a control byte in the content", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\">\x1b</P>", -1, "参数不是有效的XML",
     ""},
    {"U+FFFF as UTF-8 bytes", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\xef\xbf\xbf\"/>", -1, "参数不是有效的XML", ""},
    {"an overlong UTF-8 form", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\xc0\xaf\"/>", -1, "参数不是有效的XML", ""},
    {"a surrogate as UTF-8 bytes", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\xed\xa0\x80\"/>", -1, "参数不是有效的XML",
     ""},
    {"an undeclared entity", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"&u2;\"/>", -1, "参数不是有效的XML", ""},
    {"an unquoted value", "Add_Ztfzrwh", "<P FundID=4 FZR=\"u2\"/>", -1, "参数不是有效的XML", ""},
    {"'<' in a value", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"<u2\"/>", -1, "参数不是有效的XML", ""},
    {"unclosed content", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"u2\"><a></P>", -1, "参数不是有效的XML", ""},
    {"an XML declaration after the start", "Add_Ztfzrwh", " <?xml version=\"1.0\"?><P FundID=\"4\" FZR=\"u2\"/>", -1,
     "参数不是有效的XML", ""},
    {"a document type", "Add_Ztfzrwh", "<!DOCTYPE P><P FundID=\"4\" FZR=\"u2\"/>", -1, "文档类型", ""},
    // Encodings.
    {"an unknown encoding", "Add_Ztfzrwh", "<?xml version=\"1.0\" encoding=\"klingon\"?><P FundID=\"4\" FZR=\"u2\"/>",
     -1, "参数的编码无法读取", ""},
    {"an encoding name that is none", "Add_Ztfzrwh",
     "<?xml version=\"1.0\" encoding=\"\xe6\x97\xa0\"?><P FundID=\"4\" FZR=\"u2\"/>", -1, "参数的编码无法读取", ""},
    {"bytes that are not GBK", "Add_Ztfzrwh", kDeclGbk + "<P FundID=\"4\" FZR=\"\xff\xff\"/>", -1,
     "参数的编码无法读取", ""},
    {"GBK bytes without a declaration", "Add_Ztfzrwh", "<P FundID=\"4\" FZR=\"" + kGbkZhang + "\"/>", -1,
     "参数不是有效的XML", ""},
    {"declared GBK", "Add_Ztfzrwh", kDeclGbk + "<P FundID=\"4\" FZR=\"" + kGbkZhang + "\"/>", 4, "",
     kBefore + ";4:张三丰:op3"},
    {"declared gb2312", "Add_Ztfzrwh",
     "<?xml version='1.0' encoding='gb2312'?><P FundID=\"4\" FZR=\"" + kGbkZhang + "\"/>", 4, "",
     kBefore + ";4:张三丰:op3"},
    {"declared GB18030", "Add_Ztfzrwh",
     "<?xml version=\"1.0\" encoding=\"GB18030\" ?>\n<P FundID=\"4\" FZR=\"" + kGbkZhang + "\"/>", 4, "",
     kBefore + ";4:张三丰:op3"},
    {"declared UTF-8", "Add_Ztfzrwh", "<?xml version=\"1.0\" encoding=\"utf-8\"?><P FundID=\"4\" FZR=\"张三丰\"/>", 4,
     "", kBefore + ";4:张三丰:op3"},
    {"a UTF-8 byte-order mark", "Add_Ztfzrwh", "\xef\xbb\xbf<P FundID=\"4\" FZR=\"张三丰\"/>", 4, "",
     kBefore + ";4:张三丰:op3"},
    {"UTF-16 with its byte-order mark", "Add_Ztfzrwh",
     Utf16Le("<P FundID=\"4\" FZR=\"u2\"/>"), 4, "",
     kBefore + ";4:u2:op3"},
    // Well-formed texts that were and stay fine.
    {"references, comments and content", "Add_Ztfzrwh",
     "<!-- c --><P FundID=\"&#52;\" FZR=\"&#x75;2\"><?pi x?><a b=\"&amp;&lt;\"/>text</P>\n", 4, "",
     kBefore + ";4:u2:op3"},
    {"a tab, CR and LF in a value become blanks", "Exist_ZTFZR", "<P FundID=\"1,\t2,\r\n3\"/>", 3, "", ""},
};

// One named test per case, each on a fresh store.
class ParamTextTest : public StoreFixture, public ::testing::WithParamInterface<std::tuple<std::string, size_t>> {
 protected:
  // The parameter is a pair of backend and row index; the fixture takes the first half, and the
  // test body uses the second.
  std::string Backend() const override { return std::get<0>(GetParam()); }
};

// Parsing is tested through Call rather than the reader alone, so that a refusal is shown to stop
// the method itself from writing.
TEST_P(ParamTextTest, Case) {
  const TextCase& c = kTextCases[std::get<1>(GetParam())];
  SCOPED_TRACE(c.what);
  LoadFixture();
  // Taken after the fixture is loaded and before the call, so any difference later comes from the
  // call alone.
  const std::string before = Tables();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string answer, error;
  int rc = server->Call(c.method, c.params, answer, error);
  if (*c.error) {
    EXPECT_LT(rc, 0);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The bound keeps the message from echoing the parameter text: the rows with 900 or more
    // attributes are several thousand bytes long.
    EXPECT_LT(error.size(), 200u) << error;
    EXPECT_TRUE(answer.empty());
  } else {
    EXPECT_EQ(rc, c.rc) << error;
    // Success needs more than the return value: the answer must also parse as a recordset with the
    // client's reader.
    EXPECT_TRUE(ReadRecordsetXml(answer)) << answer;
  }
  // This branch also covers the one accepted row that only reads, Exist_ZTFZR. For accepted writes
  // the whole assignment list is compared, so a change to another set would show as well.
  if (c.after.empty()) {
    EXPECT_EQ(Tables(), before) << "the store changed";
  } else {
    EXPECT_EQ(Assignments(), c.after);
  }
}

// sqlite_07_an_unquoted_value: the store, the case's place in the table and what it is.
std::string TextCaseName(const ::testing::TestParamInfo<ParamTextTest::ParamType>& info) {
  // Test names may hold only letters, digits and underscores and must be unique. The index
  // guarantees uniqueness even where two descriptions turn into the same text once their
  // punctuation is replaced.
  const size_t i = std::get<1>(info.param);
  char num[8];
  std::snprintf(num, sizeof num, "%02zu", i);
  std::string name = std::get<0>(info.param) + "_" + num + "_";
  // The unsigned type matters: isalnum is undefined for negative values, which a plain char can
  // have for bytes above 0x7F.
  for (unsigned char ch : std::string(kTextCases[i].what)) name += std::isalnum(ch) ? char(ch) : '_';
  return name;
}

// The range excludes its end, so it runs over exactly the rows of the table, and a new row becomes
// a new test without further edits.
INSTANTIATE_TEST_SUITE_P(Stores, ParamTextTest,
                         ::testing::Combine(::testing::Values(std::string("sqlite")),
                                            ::testing::Range<size_t>(0, std::size(kTextCases))),
                         TextCaseName);

// The same declaration and bytes in a parameter text and in a recordset answer: both readers take
// the same text from them, or both refuse.
TEST(ParamTextEncoding, ServerAndClientReadADeclarationAlike) {
  struct Case {
    const char* what;
    std::string declaration;
    std::string valueBytes;
    const char* read;  // nullptr: both refuse
  };
  // Single-byte encodings show that the declaration is really applied: 0xE9 must come out as é and
  // 0x80 as €. The GB18030 row adds a four-byte sequence, read as U+0080 and so C2 80 in UTF-8;
  // half of that sequence is refused rather than dropped.
  const Case cases[] = {
      {"none", "", "张三丰", "张三丰"},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "张三丰", "张三丰"},
      {"utf8", "<?xml version=\"1.0\" encoding=\"utf8\"?>", "张三丰", "张三丰"},
      {"GBK", kDeclGbk, kGbkZhang, "张三丰"},
      {"gb2312", "<?xml version='1.0' encoding='gb2312'?>", kGbkZhang, "张三丰"},
      {"GB18030", "<?xml version=\"1.0\" encoding=\"GB18030\"?>", kGbkZhang + "\x81\x30\x81\x30", "张三丰\xc2\x80"},
      {"cp936", "<?xml version=\"1.0\" encoding=\"cp936\"?>", kGbkZhang, "张三丰"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "caf\xe9", "café"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80", "€"},
      {"unknown", "<?xml version=\"1.0\" encoding=\"EBCDIC-XX\"?>", "x", nullptr},
      {"not GBK", kDeclGbk, "\xff\xff", nullptr},
      {"GB18030 cut short", "<?xml version=\"1.0\" encoding=\"GB18030\"?>", "\x81\x30", nullptr},
  };
  // An ADO-style recordset with one string column, left open inside rs:data; each case adds its
  // row and the closing tags. It is pure ASCII, so its bytes mean the same under every encoding
  // declared above. The declaration must come before it, since XML allows one only at the very
  // start.
  const std::string rsHead =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
      "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
      "<s:ElementType name='row' content='eltOnly'><s:AttributeType name='vc_fzr' rs:number='1'>"
      "<s:datatype dt:type='string' dt:maxLength='20'/></s:AttributeType></s:ElementType></s:Schema><rs:data>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XmlParameters params;
    std::string paramError;
    bool serverRead = ReadXmlParameters(c.declaration + "<P FZR=\"" + c.valueBytes + "\"/>", params, &paramError);
    std::string rsError;
    RecordsetPtr rs = ReadRecordsetXml(c.declaration + rsHead + "<z:row vc_fzr='" + c.valueBytes + "'/></rs:data></xml>",
                                       &rsError);
    // Each reader is held to the same expected outcome, so a failure shows which of the two went
    // astray, not merely that they differ.
    EXPECT_EQ(serverRead, c.read != nullptr) << paramError;
    EXPECT_EQ(rs != nullptr, c.read != nullptr) << rsError;
    if (!c.read) continue;
    // Stops before a null recordset or an empty attribute list is used. It ends the whole test, so
    // later cases do not run after such a failure.
    ASSERT_TRUE(serverRead && rs);
    // Only FZR may be listed; the declaration's version and encoding are not parameters.
    ASSERT_EQ(params.attributes.size(), 1u);
    EXPECT_EQ(params.attributes[0].second, c.read);
    EXPECT_EQ(rs->Value("vc_fzr").ToString(), c.read);
  }
}

// Through the whole server: the person of account set 3 is found by a GBK text that declares it,
// not by the same bytes undeclared.
class ParamEncodingServerTest : public StoreTest {};

// Set 3 is the only one of the three held by 张三丰, hence the count of 1. The match works only if
// the GBK bytes are converted before they are compared with the stored name.
TEST_P(ParamEncodingServerTest, DeclaredGbkFindsTheChinesePerson) {
  LoadFixture();
  auto server = Server("op3");
  ASSERT_TRUE(server);
  std::string answer, error;
  EXPECT_EQ(server->Call("Exist_Same_ZTFZR", kDeclGbk + "<P FundID=\"1,2,3\" FZR=\"" + kGbkZhang + "\"/>", answer, error),
            1)
      << error;
  // Without a declaration the text is taken as UTF-8, where D5 must be followed by a continuation
  // byte and C5 is none. The call fails instead of answering that nobody matches.
  EXPECT_LT(server->Call("Exist_Same_ZTFZR", "<P FundID=\"1,2,3\" FZR=\"" + kGbkZhang + "\"/>", answer, error), 0);
  EXPECT_NE(error.find("参数不是有效的XML"), std::string::npos) << error;
}

// Runs on each backend the macro lists, unlike the table above, which runs on SQLite only.
INSTANTIATE_TEST_SUITE_P(Stores, ParamEncodingServerTest, QV_STORE_BACKENDS);

}  // namespace
