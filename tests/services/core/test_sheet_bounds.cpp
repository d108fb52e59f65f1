// Hostile workbooks, written here with libzip as another program would write them: each is
// refused with a sentence that names the limit, or read within the memory bound, and an import
// of it through qvserver --apply leaves the store as it was.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "services/core/AssignmentImport.h"
#include "services/core/SheetFile.h"

namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qvbounds.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A workbook of one sheet whose <sheetData> holds `rows` (generated into memory, deflated fast).
void WriteWorkbook(const std::string& path, const std::string& rows) {
  const std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets><sheet name=\"S\" "
      "sheetId=\"1\"/></sheets></workbook>";
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const std::string tail = "</sheetData></worksheet>";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  // The sheet from its three pieces, so a sheet of 200 MB is not copied whole once more.
  const zip_buffer_fragment_t sheet[] = {
      {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(head.data())), head.size()},
      {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(rows.data())), rows.size()},
      {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(tail.data())), tail.size()}};
  zip_source_t* parts[] = {zip_source_buffer(z, workbook.data(), workbook.size(), 0),
                           zip_source_buffer_fragment(z, sheet, 3, 0)};
  const char* names[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml"};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(parts[k]);
    zip_int64_t i = zip_file_add(z, names[k], parts[k], 0);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::string InlineCell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The title row and n data rows naming an account set the demo store does not have, so that a
// sheet that is read is still not written; extra(i) adds cells to row i.
std::string TitledRows(uint32_t n, const std::function<std::string(uint32_t)>& extra = {}) {
  std::string s = "<row r=\"1\">" + InlineCell("A1", "账套") + InlineCell("B1", "负责人") + (extra ? extra(1) : "") + "</row>";
  for (uint32_t r = 2; r <= n + 1; ++r) {
    const std::string k = std::to_string(r);
    s += "<row r=\"" + k + "\"><c r=\"A" + k + "\"><v>999999</v></c>" + InlineCell("B" + k, "lina") +
         (extra ? extra(r) : "") + "</row>";
  }
  return s;
}

long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

struct ReadOutcome {
  bool ok = false;
  long rows = 0;
  long peakKb = -1;  // how far the reading process's resident size rose above where it started
  std::string error;
};

// Reads the file as the import does, in a child process that measures its own peak: the kernel's
// high-water mark of resident memory, reset at the start.
ReadOutcome ReadInChild(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    {
      int fd = open("/proc/self/clear_refs", O_WRONLY);
      if (fd >= 0) {
        (void)!write(fd, "5", 1);  // resets VmHWM to the present resident size
        close(fd);
      }
    }
    const long start = StatusKb("VmRSS:");
    std::vector<ImportSourceRow> rows;
    std::string error;
    const bool ok = ReadImportFile(path, rows, error);
    const long peak = StatusKb("VmHWM:");
    std::string out = std::string(ok ? "1" : "0") + "\n" + std::to_string(rows.size()) + "\n" +
                      std::to_string(peak - start) + "\n" + error;
    (void)!write(fds[1], out.data(), out.size());
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ReadOutcome r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r.error = "the reading process ended abnormally";
    return r;
  }
  std::istringstream in(text);
  std::string ok;
  std::getline(in, ok);
  in >> r.rows >> r.peakKb;
  in.get();
  std::getline(in, r.error, '\0');
  r.ok = ok == "1";
  return r;
}

std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return out;
}

const std::string kQvserver = std::string(QV_BINARY_DIR) + "/bin/qvserver";

// What the store holds: every assignment and every history row.
std::string StoreText(const std::string& conn) {
  return Shell(kQvserver + " call Get_Ztfzrwh_List '<P FundID=\"\"/>' --store " + conn) +
         Shell(kQvserver + " call Get_Ztfzrwh_History '<P/>' --store " + conn);
}

// Bound of the reader's peak: the memory it may hold (64 MB) and one row's XML (16 MB), with room
// for the file itself and the libraries' own buffers.
constexpr long kPeakBoundKb = 112 * 1024;
// AddressSanitizer keeps freed blocks in quarantine and pads every block, so the peak grows with all
// that was ever allocated: the bound is checked in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeakMeasured = false;
#else
constexpr bool kPeakMeasured = true;
#endif
#else
constexpr bool kPeakMeasured = true;
#endif

TEST(SheetBounds, HostileWorkbooksAreRefusedOrReadWithinTheMemoryBoundAndWriteNothing) {
  TempDir dir;
  const std::string conn = "sqlite:" + dir.File("store.db");
  int status = -1;
  Shell(kQvserver + " init --demo --store " + conn, &status);
  ASSERT_EQ(status, 0);
  const std::string before = StoreText(conn);
  ASSERT_NE(before.find("L_ZTBH"), std::string::npos) << before;

  std::string wide4096;  // 4,096 cells without references: each one column further
  for (int i = 0; i < 4096; ++i) wide4096 += "<c><v>7</v></c>";
  std::string all16382, all16384;  // beside A and B: up to XFD, one past it
  for (int i = 0; i < 16382; ++i) all16382 += "<c><v>7</v></c>";
  all16384 = all16382 + "<c><v>7</v></c><c><v>7</v></c>";

  struct Case {
    const char* what;
    std::function<std::string()> rows;  // the sheetData's content
    const char* error;                  // the sentence, or "" when the sheet is read
    long rowsRead;                      // rows the import keeps when read
  };
  const Case cases[] = {
      {"a cell at column XFD in every row", [] { return TitledRows(2000, [](uint32_t r) { return InlineCell("XFD" + std::to_string(r), "x"); }); },
       "", 2000},
      {"16,384 columns in each of 300 rows", [&] { return TitledRows(300, [&](uint32_t) { return all16382; }); }, "", 300},
      {"a column past XFD", [] { return TitledRows(3, [](uint32_t r) { return InlineCell("XFE" + std::to_string(r), "x"); }); },
       "工作表的第1行超过了表格程序允许的最多列数（16384列），不能导入", 0},
      {"16,386 cells in a row", [&] { return TitledRows(3, [&](uint32_t r) { return r == 3 ? all16384 : ""; }); },
       "工作表的第3行超过了表格程序允许的最多列数（16384列），不能导入", 0},
      {"a dense sheet at the inflate limit (3,200 rows of 4,096 cells, 196 MB)",
       [&] { return TitledRows(3200, [&](uint32_t) { return wide4096; }); }, "", 3200},
      {"the last row Excel allows", [] {
         return TitledRows(2) + "<row r=\"1048576\"><c r=\"A1048576\"><v>999998</v></c>" + InlineCell("B1048576", "lina") + "</row>";
       },
       "", 3},
      {"a row past the last row", [] {
         return TitledRows(2) + "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row><row r=\"1048577\"><c r=\"A1048577\"><v>2</v></c></row>";
       },
       "工作表的第1048577行超过了表格程序允许的最多行数（1048576行），不能导入", 0},
      {"a huge row number", [] { return TitledRows(2) + "<row r=\"99999999999999999999\"><c><v>1</v></c></row>"; },
       "工作表的第9223372036854775807行超过了表格程序允许的最多行数（1048576行），不能导入", 0},
      {"a million rows", [] { return TitledRows(1000000); },
       "工作表过大：超过1048576个单元格（行数×所用列数），不能导入", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("hostile.xlsx");
    WriteWorkbook(path, c.rows());
    const ReadOutcome r = ReadInChild(path);
    std::printf("[hostile] %s: %s, %ld rows, peak %.1f MB%s%s\n", c.what, r.ok ? "read" : "refused", r.rows,
                r.peakKb / 1024.0, r.error.empty() ? "" : ": ", r.error.c_str());
    ::testing::Test::RecordProperty(c.what, std::to_string(r.peakKb) + " kB");
    if (*c.error) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, c.error);
    } else {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.rows, c.rowsRead);
    }
    EXPECT_GE(r.peakKb, 0);
    if (kPeakMeasured) EXPECT_LT(r.peakKb, kPeakBoundKb);
    // The whole import, applied: refused, and the store as it was.
    const std::string out = Shell(kQvserver + " import " + path + " --apply --store " + conn, &status);
    EXPECT_EQ(status, 1) << out;
    if (*c.error) {
      EXPECT_NE(out.find(c.error), std::string::npos) << out.substr(0, 400);
    }
    EXPECT_EQ(StoreText(conn), before);
  }
}

// A text file is held to the same rows and columns.
TEST(SheetBounds, CsvTextsMeetTheSameLimits) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"16,385 fields in a line", "账套,负责人\n1" + std::string(16384, ','), "工作表的第2行超过了表格程序允许的最多列数（16384列），不能导入"},
      {"a line past the last row", [] {
         std::string t = "账套,负责人\n";
         for (uint32_t i = 1; i <= kSheetMaxRows; ++i) t += "\n";
         return t;
       }(),
       "工作表的第1048577行超过了表格程序允许的最多行数（1048576行），不能导入"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ImportSourceRow> rows;
    std::string error;
    TempDir dir;
    { std::ofstream(dir.File("t.csv"), std::ios::binary) << c.text; }
    EXPECT_FALSE(ReadImportFile(dir.File("t.csv"), rows, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
