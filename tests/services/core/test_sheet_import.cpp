/*
 * Drives the import's reading chain from file bytes to preview, using workbooks and texts built on
 * the spot plus a few stored fixtures. Bytes first become a grid of text cells, the grid then
 * yields numbered rows of account set and person under recognised titles, and those rows are
 * compared with an in-memory directory to decide add, change, same or error. Early tests take one
 * stage at a time, while the last ones run a workbook through several. Messages are compared as
 * text, so rewording one in the reader or the preview breaks tests here. Line numbers count from
 * 1, sheet indexes from 0.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "platform/data/TextCodec.h"
#include "services/core/AssignmentImport.h"
#include "services/core/SheetFile.h"

namespace {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qvsheet.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  // Removes the directory with all it holds, so a path from File() is dead once the object leaves
  // scope. The single quotes keep the path one shell word.
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // Builds a path and creates nothing, which lets a test name a file that does not exist.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before a reader opens it. Binary mode keeps CR and LF as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A cell is written as a number when it starts with '#', as a formula with its cached value
// when it starts with '=' ("=A1+1|8"), else as text.
void WriteXlsx(const std::string& path, const std::vector<std::vector<std::string>>& rows, bool constantMemory) {
  // Zeroing the struct leaves the options not set below at their defaults.
  lxw_workbook_options opts = {};
  opts.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &opts);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "负责人");
  // Cells go out row by row, left to right. Constant-memory mode needs that order, because it
  // flushes a row once a later one begins and cannot go back to it.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      auto rr = static_cast<lxw_row_t>(r);
      auto cc = static_cast<lxw_col_t>(c);
      // An empty string writes no cell at all, so the file has a real gap which the reader must
      // fill to keep later cells in their columns.
      if (v.empty()) continue;
      if (v[0] == '#') {
        worksheet_write_number(ws, rr, cc, std::atof(v.c_str() + 1), nullptr);
      } else if (v[0] == '=') {
        // Splits formula from cached value at the bar: "=A1+1|8" stores the formula "=A1+1" with
        // the number 8. The cached value is a number here, since the call used takes a double.
        size_t bar = v.find('|');
        worksheet_write_formula_num(ws, rr, cc, v.substr(0, bar).c_str(), nullptr, std::atof(v.c_str() + bar + 1));
      } else {
        worksheet_write_string(ws, rr, cc, v.c_str(), nullptr);
      }
    }
  // Closing is what assembles the file and frees the workbook, so there is nothing to read before
  // it. A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Puts a bar between cells and a newline after each row, so a row of no cells shows as a blank
// line and an empty cell as two bars together. A newline inside a cell is not escaped and looks
// like a row end.
std::string Joined(const SheetRows& rows) {
  std::string s;
  for (const auto& r : rows) {
    for (size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + r[i];
    s += "\n";
  }
  return s;
}

// The same table in both workbook flavours libxlsxwriter writes: shared strings, and inline
// strings (its constant-memory mode, which our own export uses).
TEST(SheetFile, ReadsBothWorkbookFlavoursWithGapsNumbersAndFormulaValues) {
  TempDir dir;
  const std::vector<std::vector<std::string>> table = {
      {"账套负责人维护"},
      {"账套", "负责人"},
      {"#7", "李娜"},
      {},
      {"#12", "=\"w\"&\"f\"|0"},
      {"华夏基金", "", "#3.5"},
  };
  // One expected text serves both modes, so a difference in how strings are stored must not show.
  // The last row checks that the gap in column B survives and 3.5 stays in column C.
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant ? "inline strings" : "shared strings");
    std::string path = dir.File(constant ? "c.xlsx" : "s.xlsx");
    WriteXlsx(path, table, constant);
    SheetRows rows;
    std::string error;
    ASSERT_TRUE(ReadSheetFile(path, rows, error)) << error;
    // Blank row 4 is there as a row of no cells; formula text results are not cached by the
    // writer (its cached value is a number), so the formula cell reads as that cached "0".
    EXPECT_EQ(Joined(rows), "账套负责人维护\n账套|负责人\n7|李娜\n\n12|0\n华夏基金||3.5\n");
  }
}

// The sample packs the hard parts of quoting into three rows: a separator inside quotes, a line
// break inside quotes and a doubled quote. Its rows end in CR LF except the last, which ends in LF
// alone.
TEST(SheetFile, ReadsCsvInEveryEncodingOperatorsMeet) {
  const std::string text = "账套,负责人\r\n7,\"李, 娜\"\r\n8,\"多\n行\"\r\n9,\"引\"\"号\"\n";
  std::string gb;
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  {
    // iconv takes non-const pointers and moves them along as it converts, so it works on a copy
    // and the original text stays usable for the cases below.
    std::string in = text;
    // Twice the UTF-8 size is always enough: GB18030 needs at most four bytes for a character that
    // takes two or more in UTF-8, and one byte for ASCII.
    gb.assign(in.size() * 2, '\0');
    char* src = in.data();
    size_t sl = in.size();
    char* dst = gb.data();
    size_t dl = gb.size();
    ASSERT_NE(iconv(cd, &src, &sl, &dst, &dl), static_cast<size_t>(-1));
    // iconv leaves in dl the count of unused output bytes; cutting them off keeps trailing NULs
    // out of the sample.
    gb.resize(gb.size() - dl);
    iconv_close(cd);
  }
  // All four inputs must give this same text. In the tab-separated one the comma in the name
  // stands unquoted, so the reader has to pick the separator from the content.
  const std::string expected = "账套|负责人\n7|李, 娜\n8|多\n行\n9|引\"号\n";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", text},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text},
      {"GB18030", gb},
      {"tab-separated", "账套\t负责人\r\n7\t李, 娜\r\n8\t\"多\n行\"\r\n9\t\"引\"\"号\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetRows rows;
    std::string error;
    ASSERT_TRUE(ReadSheetBytes(c.bytes, rows, error)) << error;
    EXPECT_EQ(Joined(rows), expected);
  }
}

// A zip archive holding one part of the given size (zeros inflate from almost nothing).
std::string ZipWith(const std::vector<std::pair<std::string, std::string>>& parts) {
  TempDir dir;
  std::string path = dir.File("z.zip");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  std::vector<std::string> keep;
  for (const auto& [name, bytes] : parts) {
    keep.push_back(bytes);
    zip_source_t* s = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
  }
  // The archive reaches the disk on closing, so the file can be read back only after this call.
  zip_close(z);
  // The bytes are copied into the return value before dir is destroyed and takes the file with it.
  return ReadBytes(path);
}

TEST(SheetFile, RefusesWhatIsNoReadableSheetWithAReason) {
  TempDir dir;
  std::string good = dir.File("good.xlsx");
  WriteXlsx(good, {{"账套", "负责人"}, {"#1", "lina"}}, false);
  const std::string goodBytes = ReadBytes(good);
  // The sheet's compressed bytes overwritten (its local header holds the name; the data follows).
  std::string damaged = goodBytes;
  const size_t sheetAt = damaged.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheetAt, std::string::npos);
  // The part name is 24 characters long, so starting 30 past its first one lands 6 bytes beyond
  // its end. Thirty bytes are overwritten, and the size check keeps the loop inside the string.
  for (size_t i = sheetAt + 30; i < sheetAt + 60 && i < damaged.size(); ++i) damaged[i] = 'x';
  const std::string workbook =
      "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheets><sheet name='a' "
      "sheetId='1'/></sheets></workbook>";
  // Holds 3,145,728 spaces, past the limit of 2,097,152 bytes set below, yet deflates to very
  // little. The refusal therefore has to come from the inflated size and not from the size of the
  // file.
  const std::string bigSheet =
      "<worksheet><sheetData>" + std::string(3 << 20, ' ') + "</sheetData></worksheet>";
  // The picture's length is passed explicitly because its bytes contain NULs, at which a plain
  // literal would end.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the message
  } cases[] = {
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "不是表格文件"},
      {"a cut workbook", goodBytes.substr(0, goodBytes.size() / 2), "已损坏"},
      {"a damaged workbook", damaged, "已损坏"},
      {"an encrypted workbook", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(500, '\0'), "加密"},
      {"a zip that is no workbook", ZipWith({{"readme.txt", "hello"}}), "不是有效的.xlsx"},
      {"a sheet that is no XML", ZipWith({{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", "<a><b></a>"}}),
       "不是有效的XML"},
      {"a sheet that inflates past the limit", ZipWith({{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", bigSheet}}),
       "过大"},
      {"an unterminated quote", "账套,负责人\n7,\"lina\n", "引号没有结束"},
      {"undecodable text", "\xFF\xFE\xFD\x80,\x81\n", "编码无法识别"},
  };
  // Lowering the limit lets a 3 MB sheet trigger the refusal. The other cases share it and stay
  // far below, so they fail for their own reasons.
  SheetLimits small;
  small.maxInflatedBytes = 2 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetRows rows;
    std::string error;
    EXPECT_FALSE(ReadSheetBytes(c.bytes, rows, error, small));
    // A refusal must leave no partial rows behind, even when the fault comes late in the input, as
    // with the unterminated quote.
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  SheetRows rows;
  std::string error;
  // This file was never created, so the failure comes from opening it and not from its content.
  EXPECT_FALSE(ReadSheetFile(dir.File("missing.xlsx"), rows, error));
  EXPECT_NE(error.find("无法打开文件"), std::string::npos) << error;
  WriteBytes(dir.File("empty.csv"), "");
  EXPECT_FALSE(ReadSheetFile(dir.File("empty.csv"), rows, error));
  EXPECT_EQ(error, "文件是空的");
}

TEST(AssignmentImport, FindsTheTitleRowSkipsBlankRowsAndTrims) {
  // A banner row stands above the titles, the two wanted columns are in reverse order, and the
  // cells carry ASCII, ideographic and no-break spaces.
  const SheetRows sheet = {
      {"账套负责人维护"},
      {"序号", " 负责人 ", "账套"},
      {"1", "　李娜　", " ７ "},
      {"", "", ""},
      {"2", "\xC2\xA0wangfang", "12.0"},
  };
  std::vector<ImportSourceRow> rows;
  std::string error;
  ASSERT_TRUE(ExtractImportRows(sheet, rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);
  // Lines are counted in the sheet and not among the rows kept: the titles are on 2, the first
  // data row on 3, and the blank row 4 still counts, so the next is 5. Operators find the row by
  // this number.
  EXPECT_EQ(rows[0].line, 3);
  // The full-width digit has become an ASCII one as well as losing its spaces.
  EXPECT_EQ(rows[0].account, "7");
  EXPECT_EQ(rows[0].person, "李娜");
  EXPECT_EQ(rows[1].line, 5);
  // Extraction keeps the cell's text; turning "12.0" into 12 is the work of
  // ParseImportAccountNumber.
  EXPECT_EQ(rows[1].account, "12.0");
  EXPECT_EQ(rows[1].person, "wangfang");

  // One missing title is named on its own, while two missing, or a sheet with no rows, give the
  // message about both columns and the first ten rows.
  struct Missing {
    SheetRows sheet;
    const char* error;
  } missing[] = {
      {{{"账套", "人"}, {"1", "lina"}}, "文件中没有“负责人”列"},
      {{{"编号", "负责人"}}, "文件中没有“账套”列"},
      {{{"a", "b"}}, "文件中没有“账套”和“负责人”两列（列标题应在前10行中）"},
      {{}, "文件中没有“账套”和“负责人”两列（列标题应在前10行中）"},
  };
  for (const Missing& m : missing) {
    EXPECT_FALSE(ExtractImportRows(m.sheet, rows, error));
    EXPECT_EQ(error, m.error);
  }
}

// Leading zeros, full-width digits and a fraction of zeros are accepted. A sign, an exponent, a
// real fraction or a value past 2147483647 is refused, so 2147483648 fails by one.
TEST(AssignmentImport, AccountNumbersAsOperatorsWriteThem) {
  struct Case {
    const char* text;
    bool ok;
    int32_t number;
  } cases[] = {
      {"7", true, 7},           {"７", true, 7},          {"0012", true, 12},   {"7.0", true, 7},
      {"7.00", true, 7},        {"2147483647", true, 2147483647},           {"2147483648", false, 0},
      {"7.5", false, 0},        {"-1", false, 0},         {"", false, 0},       {"7a", false, 0},
      {"99999999999", false, 0}, {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no accepted case expects, so a parser that reports success without storing
    // the number is caught. For refused texts the number is not compared.
    int32_t n = -1;
    EXPECT_EQ(ParseImportAccountNumber(c.text, n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.text;
    }
  }
}

TEST(AssignmentImport, PreviewSaysWhatEveryRowWouldDo) {
  ImportDirectory dir;
  // Sets 3 and 4 share a name, as do two of the users below, so a lookup by name has to report the
  // ambiguity instead of taking the first match.
  dir.accounts = {{1, "华夏成长"}, {2, "南方稳健"}, {3, "同名基金"}, {4, "同名基金"}, {5, "嘉实"}, {6, "易方达"}};
  dir.users = {{"lina", "李娜"}, {"wangfang", "王芳"}, {"zhangwei", "张伟"}, {"zhangwei2", "张伟"}};
  // Sets 5 and 6 have no holder, which is what makes a row for them an addition and not a change.
  dir.holders = {{1, "lina"}, {2, "wangfang"}};
  dir.level = RightsLevel::Change;
  const std::vector<ImportSourceRow> rows = {
      {2, "1", "王芳"},         // change lina -> wangfang, by name
      {3, "南方稳健", "wangfang"},  // already so
      {4, "5", "lina"},         // new
      {5, "9", "lina"},         // no such account set
      {6, "同名基金", "lina"},   // a name two account sets share
      {7, "6", "张伟"},         // a name two users share
      {8, "6", "nobody"},       // no such user
      {9, "5", "lina"},         // repeats line 4
      {10, "6", ""},            // no person
      {11, "1", "王芳"},        // repeats line 2 with the same person
  };
  ImportPreview pv = BuildImportPreview(rows, dir);
  std::vector<std::string> seen;
  for (const ImportPreviewRow& r : pv.rows)
    seen.push_back(std::to_string(r.line) + " " + ImportOutcomeText(r.outcome) + " " + r.holder + "->" + r.person +
                   (r.reason.empty() ? "" : " " + r.reason));
  // The holder stands left of the arrow and the person who would take over right of it. A repeat
  // with the same person counts as unchanged and names the earlier line, so the assignment is not
  // made twice.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2 修改 lina->wangfang",
                      "3 不变 wangfang->wangfang",
                      "4 新增 ->lina",
                      "5 错误 -> 账套不存在：9",
                      "6 错误 -> 账套名称“同名基金”对应多个账套，请用账套编号",
                      "7 错误 -> 姓名“张伟”对应多个用户（zhangwei、zhangwei2），请用用户代码",
                      "8 错误 -> 用户不存在：nobody",
                      "9 不变 ->lina 与第4行重复",
                      "10 错误 -> 负责人为空",
                      "11 不变 lina->wangfang 与第2行重复",
                  }));
  EXPECT_EQ(pv.Summary(), "新增1条，修改1条，不变3条，错误5条");
  EXPECT_FALSE(pv.CanApply());

  // The same account set twice with different people: both rows are in error.
  pv = BuildImportPreview({{2, "1", "wangfang"}, {3, "1", "zhangwei"}, {4, "5", "lina"}}, dir);
  EXPECT_EQ(pv.rows[0].outcome, ImportOutcome::Error);
  EXPECT_EQ(pv.rows[1].outcome, ImportOutcome::Error);
  EXPECT_EQ(pv.rows[1].reason, "账套1在文件中出现多次且负责人不同（第2行与第3行）");
  EXPECT_EQ(pv.rows[2].outcome, ImportOutcome::Add);

  // Without the right to add and change, every change is an error; what stays is fine.
  dir.level = RightsLevel::None;
  pv = BuildImportPreview({{2, "1", "wangfang"}, {3, "2", "wangfang"}}, dir);
  EXPECT_EQ(pv.rows[0].outcome, ImportOutcome::Error);
  EXPECT_EQ(pv.rows[0].reason, "无权限：导入需要新增和修改账套负责人的权限");
  EXPECT_EQ(pv.rows[1].outcome, ImportOutcome::Same);

  // Nothing to write is nothing to apply.
  dir.level = RightsLevel::Change;
  // Account set 2 already belongs to wangfang, so this preview has no error and still nothing to
  // apply. Set 5 on the next line has no holder and gives one addition.
  EXPECT_FALSE(BuildImportPreview({{2, "2", "wangfang"}}, dir).CanApply());
  EXPECT_TRUE(BuildImportPreview({{2, "5", "wangfang"}}, dir).CanApply());
}

}  // namespace

namespace {

// Gives a row as "line outcome holder->person reason". An unknown holder or person leaves its side
// of the arrow empty, and the reason is left out when there is none.
std::string PreviewLine(const ImportPreviewRow& r) {
  return std::to_string(r.line) + " " + ImportOutcomeText(r.outcome) + " " + r.holder + "->" + r.person +
         (r.reason.empty() ? "" : " " + r.reason);
}

ImportDirectory ForgivingDirectory() {
  ImportDirectory dir;
  dir.accounts = {{1, "华夏成长"}, {2, "南方稳健"}, {5, "嘉实"}};
  // Lina2 differs from lina by more than case, and 李娜二 begins with 李娜, so folding case and spaces
  // must not turn into matching by prefix.
  dir.users = {{"lina", "李娜"}, {"wangfang", "王芳"}, {"zhouqiang", "周强"}, {"Lina2", "李娜二"}};
  dir.holders = {{1, "lina"}, {2, "wangfang"}};
  dir.level = RightsLevel::Change;
  return dir;
}

// Names and codes as operators type them: padded, spaced, in another letter case.
TEST(AssignmentImport, PersonsMatchWithSpacesInsideAndLetterCaseFolded) {
  struct Case {
    const char* person;
    const char* expected;
  } cases[] = {
      {"王　芳", "2 不变 wangfang->wangfang"},        // an ideographic space inside
      {"王 芳", "2 不变 wangfang->wangfang"},         // an ASCII space inside
      {"王\xC2\xA0芳", "2 不变 wangfang->wangfang"},  // a no-break space inside
      {"ZhouQiang", "2 修改 wangfang->zhouqiang"},   // a code in another case
      {"ZHOU QIANG", "2 修改 wangfang->zhouqiang"},
      {"lina2", "2 修改 wangfang->Lina2"},           // the store's code keeps its own case
      {"李娜 二", "2 修改 wangfang->Lina2"},
      {"王芳芳", "2 错误 wangfang-> 用户不存在：王芳芳"},  // still an unknown name, holder shown
  };
  const ImportDirectory dir = ForgivingDirectory();
  for (const Case& c : cases) {
    // Each person is tried on account set 2, held by wangfang, so a match gives unchanged or
    // changed and a miss gives an error that still shows the holder.
    ImportPreview pv = BuildImportPreview({{2, "2", c.person}}, dir);
    ASSERT_EQ(pv.rows.size(), 1u);
    EXPECT_EQ(PreviewLine(pv.rows[0]), c.expected) << c.person;
  }
}

TEST(AssignmentImport, ErrorRowsShowTheHolderWhereTheAccountSetIsKnown) {
  const ImportDirectory dir = ForgivingDirectory();
  ImportPreview pv = BuildImportPreview({{2, "1", "nobody"}, {3, "1", ""}, {4, "9", "lina"}, {5, "2", "lina"},
                                         {6, "2", "wangfang"}},
                                        dir);
  std::vector<std::string> seen;
  for (const ImportPreviewRow& r : pv.rows) seen.push_back(PreviewLine(r));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2 错误 lina-> 用户不存在：nobody",
                      "3 错误 lina-> 负责人为空",
                      "4 错误 -> 账套不存在：9",
                      "5 错误 wangfang->lina 账套2在文件中出现多次且负责人不同（第5行与第6行）",
                      "6 错误 wangfang->wangfang 账套2在文件中出现多次且负责人不同（第5行与第6行）",
                  }));
}

// Skipping error rows applies the others, and says which were left out.
TEST(AssignmentImport, SkippingErrorRowsAppliesTheRestAndListsTheSkipped) {
  const ImportDirectory dir = ForgivingDirectory();
  ImportPreview pv = BuildImportPreview({{2, "1", "王芳"}, {3, "9", "lina"}, {4, "5", "ZhouQiang"}, {5, "2", "谁"}}, dir);
  EXPECT_EQ(pv.Summary(), "新增1条，修改1条，不变0条，错误2条");
  EXPECT_FALSE(pv.CanApply());
  EXPECT_TRUE(pv.CanApply(true));
  // The three lists match by position: set 1 goes from lina to wangfang, set 5 from nobody to
  // zhouqiang. The trailing comma in FZR_OLD is the empty old holder of set 5 and keeps the lists
  // equally long.
  EXPECT_EQ(ImportApplyParams(pv), "<Param FundID=\"1,5\" FZR=\"wangfang,zhouqiang\" FZR_OLD=\"lina,\"/>");
  EXPECT_EQ(pv.SkippedText(), "第3行：账套不存在：9\n第5行：用户不存在：谁\n");
  // Only errors: nothing to write even when skipping.
  EXPECT_FALSE(BuildImportPreview({{2, "9", "lina"}}, dir).CanApply(true));
}

TEST(AssignmentImport, TitleSynonymsInTheFirstTenRows) {
  struct Case {
    SheetRows sheet;
    const char* expected;  // the rows read, or the error
  } cases[] = {
      {{{"账套编号", "负责人姓名"}, {"1", "李娜"}}, "2:1/李娜"},
      {{{"账套号", "负责人编码"}, {"1", "lina"}}, "2:1/lina"},
      {{{"账套名称", "姓名"}, {"嘉实", "王芳"}}, "2:嘉实/王芳"},
      {{{"说明"}, {}, {}, {}, {}, {}, {}, {}, {}, {"姓名", "账套"}, {"李娜", "5"}}, "11:5/李娜"},
      // Number and name both there: the number is read, whichever column comes first.
      {{{"账套名称", "账套编号", "姓名", "负责人编码"}, {"嘉实", "5", "李娜", "lina"}}, "2:5/lina"},
      {{{"说明"}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"账套编号", "姓名"}, {"5", "李娜"}},
       "文件中没有“账套”和“负责人”两列（列标题应在前10行中）"},
      {{{"账套编号", "人员"}, {"1", "lina"}}, "文件中没有“负责人”列"},
  };
  for (const Case& c : cases) {
    std::vector<ImportSourceRow> rows;
    std::string error, seen;
    if (ExtractImportRows(c.sheet, rows, error))
      for (const ImportSourceRow& r : rows) seen += std::to_string(r.line) + ":" + r.account + "/" + r.person;
    else
      seen = error;
    EXPECT_EQ(seen, c.expected);
  }
}

// Sheets are added in the order given, so a position in the vector is the sheet's index. Cells are
// written as text, account numbers included.
void WriteSheets(const std::string& path, const std::vector<std::pair<std::string, SheetRows>>& sheets) {
  lxw_workbook* wb = workbook_new(path.c_str());
  for (const auto& [name, rows] : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].c_str(), nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Returns either the error or the chosen sheet with its rows, so success and failure compare
// against one string. Index -1 asks for a search through the sheets; 0 and up names one sheet.
std::string ReadChosen(const std::string& path, int index, SheetChoice* choice = nullptr) {
  SheetChoice local;
  // A caller who passes a choice can look at the sheet names afterwards; otherwise a local one
  // serves. Its index is overwritten on the next line in both cases.
  SheetChoice& ch = choice ? *choice : local;
  ch.index = index;
  std::vector<ImportSourceRow> rows;
  std::string error;
  if (!ReadImportFile(path, rows, error, {}, nullptr, &ch)) return error;
  // The index is read back after the call, since a search started with -1 replaces it with the
  // sheet it settled on.
  std::string seen = "sheet " + std::to_string(ch.index) + ":";
  for (const ImportSourceRow& r : rows) seen += " " + r.account + "/" + r.person;
  return seen;
}

// QV_SHEET_FIXTURES has to be defined as a string when this is compiled; it is the directory of
// the stored workbooks.
std::string FixturePath(const std::string& name) { return std::string(QV_SHEET_FIXTURES) + "/" + name; }

// Workbooks with several sheets, by libxlsxwriter and by LibreOffice Calc: the first sheet holding
// both titles is found, another can be chosen, and the names of all come back.
TEST(AssignmentImport, ChoosesTheSheetOfAWorkbookWithSeveral) {
  TempDir tmp;
  const std::string made = tmp.File("several.xlsx");
  WriteSheets(made, {{"说明", {{"填写说明"}, {"每行一个账套"}}},
                     {"数据", {{"账套编号", "负责人姓名"}, {"1", "王　芳"}, {"5", "ZhouQiang"}}},
                     {"旧数据", {{"账套", "负责人"}, {"2", "lina"}}}});
  // A sheet named by index is read alone, so index 0 fails although sheet 1 has the titles. Index
  // 3 is reported as the 4th sheet, because messages count from 1. The note on how many sheets
  // were looked at comes with a failed search.
  struct Case {
    std::string file;
    int index;
    std::string expected;
  } cases[] = {
      {made, -1, "sheet 1: 1/王　芳 5/ZhouQiang"},
      {made, 2, "sheet 2: 2/lina"},
      {made, 0, "文件中没有“账套”和“负责人”两列（列标题应在前10行中）"},
      {made, 3, "工作簿中没有第4个工作表"},
      {FixturePath("calc-several-sheets.xlsx"), -1, "sheet 1: 1/王　芳 5/ZhouQiang 2/李 娜"},
      {FixturePath("calc-several-sheets.xlsx"), 2, "sheet 2: 2/lina"},
      {FixturePath("calc-no-titles.xlsx"), -1,
       "文件中没有“账套”和“负责人”两列（列标题应在前10行中）（已查看全部2个工作表）"},
      {FixturePath("calc-synonyms.xlsx"), -1, "sheet 0: 1/王　芳 2/ZhouQiang 5/wangfang"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadChosen(c.file, c.index), c.expected) << c.file << " " << c.index;

  SheetChoice choice;
  ReadChosen(FixturePath("calc-several-sheets.xlsx"), -1, &choice);
  EXPECT_EQ(choice.names, (std::vector<std::string>{"说明", "数据", "旧数据"}));
  // The same choice is used again, so a size of 1 also shows that the three earlier names were
  // replaced and not added to.
  ReadChosen(FixturePath("calc-synonyms.xlsx"), -1, &choice);
  EXPECT_EQ(choice.names.size(), 1u);
}

// A Calc workbook read end to end: folded names, synonyms, error rows with their holder.
TEST(AssignmentImport, ACalcWorkbookPreviewsAsTheClerkMeantIt) {
  std::vector<ImportSourceRow> rows;
  std::string error;
  SheetChoice choice;
  choice.index = -1;
  ASSERT_TRUE(ReadImportFile(FixturePath("calc-several-sheets.xlsx"), rows, error, {}, nullptr, &choice)) << error;
  ImportPreview pv = BuildImportPreview(rows, ForgivingDirectory());
  std::vector<std::string> seen;
  for (const ImportPreviewRow& r : pv.rows) seen.push_back(PreviewLine(r));
  // Set 1 passes from lina to wangfang, set 5 had no holder, and set 2 passes from wangfang to
  // lina, whose name is typed with a space inside.
  EXPECT_EQ(seen, (std::vector<std::string>{"2 修改 lina->wangfang", "3 新增 ->zhouqiang", "4 修改 wangfang->lina"}));
}

}  // namespace
