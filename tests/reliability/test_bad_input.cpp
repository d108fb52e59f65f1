// Bad input, one table per reader: parameter texts through the business server, answer texts
// through the recordset reader, parameter texts through the XML operator and the DOM, ini files
// and the shared settings block. Each case has its expected outcome; none may crash or write.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ReliabilitySupport.h"
#include "platform/data/RecordsetXml.h"
#include "platform/os/SharedMemory.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/core/ADOData.h"
#include "services/core/IniFile.h"
#include "services/core/XmlOperator.h"

namespace {

// A fingerprint of the store, used to show that a call wrote nothing. Assignments appear in full
// and in key order, like "1:code;", while the three other tables are covered only by their row
// counts: a changed value in one of those would not show.
std::string Tables(Store& s) {
  std::ostringstream os;
  for (auto& [id, fzr] : Assignments(s)) os << id << ":" << fzr << ";";
  os << CountOf(s, "SELECT COUNT(*) FROM zt_account") << "/" << CountOf(s, "SELECT COUNT(*) FROM qv_user") << "/"
     << CountOf(s, "SELECT COUNT(*) FROM qv_right");
  return os.str();
}

std::string Repeat(const std::string& s, size_t times) {
  std::string r;
  r.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) r += s;
  return r;
}

// Each entity repeats the one before ten times: a is 10 characters, b 100, and f reaches 1,000,000
// from a few hundred bytes of text. The string ends with the document type, so a case has to
// append its own root element.
const std::string kLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>";

// One call to the server with its expected end. The error text is compared only when a refusal is
// expected; for the other cases the err output is just shown if the return code differs.
struct ParamCase {
  const char* what;
  const char* method;
  std::string params;
  int rc;               // the expected return; -1 a refusal
  const char* error;    // a part of the expected error text
};

TEST(BadInput, ParameterTextsThroughTheServer) {
  TempDir dir;
  std::string error;
  // The store lives in the temporary folder. The folder is declared before the server, so the
  // server is destroyed first and the files are removed after it.
  auto server = OpenBusinessServer("sqlite:" + dir.Path() + "/store.db", kDemoOperator, &error);
  ASSERT_TRUE(server) << error;
  ASSERT_TRUE(LoadDemoData(server->GetStore()));
  const std::string before = Tables(server->GetStore());
  const std::string mbDigits(1 << 20, '7');
  // Ids must be numbers, so SQL text in them is refused, while in a user code it is an ordinary
  // name that matches nobody: the existence check answers 0 and the updates report an unknown
  // user. The GBK bytes are refused without a declaration; with one they are decoded, and the
  // error names the user they spell.
  const std::vector<ParamCase> kCases = {
      // SQL-like text in every attribute is data, never SQL.
      {"SQL in FundID (list)", "Get_Ztfzrwh_List", "<P FundID=\"1) OR (1=1\"/>", -1, "账套编号无效"},
      {"SQL in FundID (list, ;)", "Get_Ztfzrwh_List", "<P FundID=\"1;DROP TABLE zt_fzr\"/>", -1, "账套编号无效"},
      {"SQL in FundID (view)", "View_Ztfzrwh_item", "<P FundID=\"1 OR 1=1\"/>", -1, "账套编号无效"},
      {"SQL in AccountID", "Account_Item", "<P AccountID=\"0 UNION SELECT vc_code, vc_name FROM qv_user\"/>", -1,
       "账套编号无效"},
      {"SQL in FZR (exists)", "Exist_Same_ZTFZR", "<P FundID=\"1\" FZR=\"x' OR '1'='1\"/>", 0, ""},
      {"SQL in FZR (add)", "Add_Ztfzrwh", "<P FundID=\"3\" FZR=\"lina'); DELETE FROM zt_fzr; --\"/>", -1, "用户不存在"},
      {"SQL in FZR (update)", "Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"' OR 1=1 --\"/>", -1, "用户不存在"},
      {"SQL in FundID (delete)", "delete_Ztfzrwh_item", "<P FundID=\"1 OR 1=1\"/>", -1, "账套编号无效"},
      {"SQL in an unknown attribute", "View_Ztfzrwh_item", "<P FundID=\"1\" X=\"'; DROP TABLE qv_user; --\"/>", 1, ""},
      {"SQL as the method's text", "Get_Ztfzrwh_List", "'; DROP TABLE zt_fzr; --", -1, "参数不是有效的XML"},
      // Values of 1 MB.
      {"1 MB of repeated ids", "Get_Ztfzrwh_List", "<P FundID=\"" + Repeat("1,", 1 << 19) + "1\"/>", 1, ""},
      {"1 MB number", "View_Ztfzrwh_item", "<P FundID=\"" + mbDigits + "\"/>", -1, "账套编号超出范围"},
      {"1 MB user code", "Add_Ztfzrwh", "<P FundID=\"3\" FZR=\"" + std::string(1 << 20, 'a') + "\"/>", -1, "用户不存在"},
      {"1 MB of blanks", "Get_Ztfzrwh_List", "<P FundID=\"" + std::string(1 << 20, ' ') + "\"/>", 80, ""},
      // Bytes that are not UTF-8 in a text that declares no other encoding: not well-formed.
      {"invalid UTF-8 user", "Add_Ztfzrwh", "<P FundID=\"3\" FZR=\"\xff\xfe\xc3\"/>", -1, "参数不是有效的XML"},
      {"GBK user (张三)", "Update_Ztfzrwh", "<P FundID=\"1\" FZR=\"\xd5\xc5\xc8\xfd\"/>", -1, "参数不是有效的XML"},
      {"GBK full-width digit", "View_Ztfzrwh_item", "<P FundID=\"\xa3\xb1\"/>", -1, "参数不是有效的XML"},
      // Declared as GBK, the same bytes are read as what they say.
      {"declared GBK user (张三)", "Update_Ztfzrwh",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><P FundID=\"1\" FZR=\"\xd5\xc5\xc8\xfd\"/>", -1, "用户不存在：张三"},
      {"declared GBK full-width digit", "View_Ztfzrwh_item",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><P FundID=\"\xa3\xb1\"/>", -1, "账套编号无效：１"},
      // Document types and entities are refused, never expanded.
      {"entity definition", "View_Ztfzrwh_item", "<!DOCTYPE P [<!ENTITY a \"1\">]><P FundID=\"&a;\"/>", -1,
       "文档类型"},
      {"billion laughs", "Get_Ztfzrwh_List", kLaughs + "<P FundID=\"&f;\"/>", -1, "文档类型"},
      {"external entity", "Get_Ztfzrwh_List", "<!DOCTYPE P [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><P FundID=\"&x;\"/>",
       -1, "文档类型"},
      // Deep nesting.
      {"300,000 nested elements", "Get_Ztfzrwh_List",
       "<P FundID=\"1\">" + Repeat("<a>", 300000) + Repeat("</a>", 300000) + "</P>", 1, ""},
  };
  // All cases share one server and one store, so each also shows that the calls before it left the
  // server working.
  for (const ParamCase& c : kCases) {
    std::string answer, err;
    auto t0 = std::chrono::steady_clock::now();
    int rc = server->Call(c.method, c.params, answer, err);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rc, c.rc) << c.what << ": " << err;
    if (c.rc < 0) {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
      // Several inputs are 1 MB long, and an error that quoted them whole would be just as long.
      // The limit makes the server shorten what it repeats.
      EXPECT_LT(err.size(), 200u) << c.what << ": the error text echoes the input";
      EXPECT_TRUE(answer.empty()) << c.what;
    } else {
      // Even an answer without a match, return code 0, has to be a recordset the reader accepts.
      EXPECT_TRUE(ReadRecordsetXml(answer)) << c.what;
    }
    // A generous bound: it catches work that grows out of proportion with the 1 MB values or the
    // 300,000 levels, not small slowdowns.
    EXPECT_LT(ms, 5000) << c.what;
    // Compared after each case and not once at the end, so a write is reported under the case that
    // caused it.
    EXPECT_EQ(Tables(server->GetStore()), before) << c.what << " wrote";
  }
}

// Wraps field declarations and rows in the surrounding recordset XML, so that a case spells out
// just the part it is about.
std::string Answer(const std::string& schema, const std::string& rows) {
  return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
         " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
         "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>" +
         schema + "</s:ElementType></s:Schema><rs:data>" + rows + "</rs:data></xml>";
}

const std::string kColA = "<s:AttributeType name='a'><s:datatype dt:type='int'/></s:AttributeType>";

struct AnswerCase {
  const char* what;
  std::string xml;
  bool loads;
  int fields, rows;  // when it loads
};

TEST(BadInput, AnswerTextsThroughXmlToRecordSet) {
  // Damage in the schema makes the text unreadable, while surplus in the data is passed over: two
  // rows with undeclared attributes still count as two rows of one field, and nested elements that
  // are not rows give none.
  const std::vector<AnswerCase> kCases = {
      {"no fields, no rows", Answer("", ""), false, 0, 0},
      {"no fields, rows with attributes", Answer("", "<z:row a='1'/><z:row b='2'/>"), false, 0, 0},
      {"duplicate field names", Answer(kColA + kColA, ""), false, 0, 0},
      // Attributes the schema does not declare are not fields: ignored, as a reader of the format does.
      {"rows of unknown attributes", Answer(kColA, "<z:row a='1' zz='x'/><z:row q='2'/>"), true, 1, 2},
      {"a row without attributes", Answer(kColA, "<z:row/>"), true, 1, 1},
      {"entity definitions", kLaughs + Answer(kColA, "<z:row a='&f;'/>"), false, 0, 0},
      {"deep nesting in the schema", Answer(kColA + Repeat("<q>", 300000) + Repeat("</q>", 300000), ""), false, 0, 0},
      {"deep nesting in the data", Answer(kColA, Repeat("<q>", 300000) + Repeat("</q>", 300000)), true, 1, 0},
      {"deep nesting outside", "<xml>" + Repeat("<q>", 300000) + Repeat("</q>", 300000) + "</xml>", false, 0, 0},
      {"1 MB value", Answer("<s:AttributeType name='t'><s:datatype dt:type='string'/></s:AttributeType>",
                            "<z:row t='" + std::string(1 << 20, 'x') + "'/>"),
       true, 1, 1},
      // Bytes are kept as they came; the widgets show what is not UTF-8 as replacement characters.
      {"invalid UTF-8 in a value", Answer("<s:AttributeType name='t'/>", "<z:row t='\xff\xfe'/>"), true, 1, 1},
  };
  for (const AnswerCase& c : kCases) {
    std::string err;
    RecordsetPtr rs = ReadRecordsetXml(c.xml, &err);
    EXPECT_EQ(bool(rs), c.loads) << c.what << ": " << err;
    // A refusal must come with a reason from the reader, and XmlToRecordSet, which has no error
    // output, must return null for the same text.
    if (!rs) {
      EXPECT_FALSE(err.empty()) << c.what;
      EXPECT_EQ(XmlToRecordSet(c.xml), nullptr) << c.what;
      continue;
    }
    // A text that loaded against expectation has already failed the check above; its counts in the
    // table have no meaning.
    if (!c.loads) continue;
    EXPECT_EQ(rs->FieldCount(), c.fields) << c.what;
    EXPECT_EQ(rs->RecordCount(), c.rows) << c.what;
  }
}

TEST(BadInput, ParameterTextsThroughTheXmlOperatorAndTheDom) {
  // The last text contains a NUL byte, so its length of 7 is given explicitly. Built from the
  // pointer alone, the string would end after three bytes.
  for (const std::string& bad : {kLaughs + "<P FundID=\"&f;\"/>", std::string("<!DOCTYPE P><P/>"), std::string("<P"),
                                 std::string(""), std::string("\xff\xfe<\0P/>", 7)}) {
    // The two readers report the same bad text differently: the operator throws from its
    // constructor, while the DOM returns false and then answers attribute queries with an empty
    // string.
    EXPECT_THROW(TXMLOperator op(bad), XmlOperatorError) << bad.substr(0, 40);
    TDOMDocument dom;
    EXPECT_FALSE(dom.LoadXML(bad)) << bad.substr(0, 40);
    EXPECT_EQ(dom.RootAttribute("FundID"), "");
  }
  // Deep paths and 1 MB values go in and come out whole.
  TXMLOperator op("<Param/>");
  // 2000 levels below a root that has no children yet: SetElement has to create the whole chain
  // before it can set the attribute.
  std::string path = Repeat("a/", 2000);
  std::string big(1 << 20, 'x');
  op.SetElement(path, {"FundID"}, {Variant(big)});
  EXPECT_EQ(op.GetElementAttr(path, "FundID").ToString(), big);
  // Writing the tree out and parsing it again shows that neither the depth nor the 1 MB value is
  // lost in the text form.
  TXMLOperator again(op.XmlText());
  EXPECT_EQ(again.GetElementAttr(path, "FundID").ToString(), big);
  // The empty path addresses the root element, whose attribute must be readable in spite of the
  // 300,000 levels below it.
  TXMLOperator deep("<P FundID=\"4\">" + Repeat("<a>", 300000) + Repeat("</a>", 300000) + "</P>");
  EXPECT_EQ(deep.GetElementAttr("", "FundID").ToString(), "4");
}

TEST(BadInput, IniFileOfBinaryJunk) {
  TempDir dir;
  std::string path = dir.Path() + "/junk.ini";
  std::string junk;
  // A fixed start value for the shift generator gives the same 64 KB of junk on each run, so a
  // failure can be repeated.
  uint32_t x = 2463534242u;
  for (int i = 0; i < 65536; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    junk += static_cast<char>(x & 0xFF);
  }
  { std::ofstream(path, std::ios::binary) << junk << "\n[SysInfo]\nAccountDateStep=xx\x01\n"; }
  int v = 42;
  // The junk is followed by a proper section whose value is not a number. The read must fail and
  // leave v as it was, so that a caller's default survives.
  EXPECT_FALSE(ReadIniValue(path, "SysInfo", "AccountDateStep", v));
  EXPECT_EQ(v, 42);
  TqvIniFile ini(path);
  // The class answers with the given default instead of a failure, both for a missing key and for
  // a value that is no number.
  EXPECT_EQ(ini.ReadString("LastSelect", "x", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("SysInfo", "AccountDateStep", 7), 7);
  // Writing a key keeps the file readable and the key readable.
  ini.WriteInteger("LastSelect", "Count", 3);
  EXPECT_EQ(ini.ReadInteger("LastSelect", "Count", 0), 3);
  // A file of NULs and a folder in the file's place.
  { std::ofstream(path, std::ios::binary) << std::string(4096, '\0'); }
  EXPECT_FALSE(ReadIniValue(path, "SysInfo", "AccountDateStep", v));
  // A folder cannot be read as a file, and reading reports that as quietly as a missing value.
  // Writing, below, must throw, since the caller would otherwise believe the value was stored.
  EXPECT_FALSE(ReadIniValue(dir.Path(), "SysInfo", "AccountDateStep", v));
  TqvIniFile folder(dir.Path());
  EXPECT_THROW(folder.WriteString("A", "b", "c"), IniFileError);
}

// Touching mapped memory beyond the end of a shared object kills the process with a bus error, so
// a block that is too small has to be refused when it is opened.
TEST(BadInput, SharedBlockSmallerThanTheSettings) {
  // The process id keeps parallel test runs from meeting in the same system-wide name.
  std::string name = "/qvrel-small-" + std::to_string(getpid());
  {
    int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    // Closing the descriptor leaves the 100-byte object in place under its name, ready for
    // OpenOrCreate to find.
    close(fd);
  }
  SharedMemoryBlock block;
  try {
    block.OpenOrCreate(name, 352, true);
    ADD_FAILURE() << "a 100-byte block was mapped as 352 bytes";
  } catch (const OSError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // The failed opening must leave the block closed, with no half-finished mapping behind.
  EXPECT_FALSE(block.IsOpen());
  // The object would outlive the process, so it is removed by name here.
  SharedMemoryBlock::Remove(name);
}

}  // namespace
