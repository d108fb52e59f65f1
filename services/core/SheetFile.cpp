/*
 * Turns the bytes of a spreadsheet file into rows of UTF-8 text cells. The leading bytes, not the
 * file name, decide the route: a zip signature leads to the workbook reader, known unusable
 * formats are refused with advice, and the rest is treated as CSV. The workbook route finds the
 * first sheet, loads the shared strings, then walks the sheet's cells, with one inflation budget
 * spent across the parts it reads. The CSV route settles the encoding first and then parses.
 * Failures return false with a message meant for the user and leave no rows behind.
 */
#include "services/core/SheetFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <pugixml.hpp>
#include <zip.h>

#include "platform/data/TextCodec.h"

namespace {

// 200 MB, or 209715200 bytes. The 64-bit type matches the comparison with the file size in
// ReadSheetFile.
constexpr uint64_t kMaxFileBytes = uint64_t{200} << 20;

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// ---------------------------------------------------------------------------------------------
// CSV

bool ParseCsv(std::string_view text, SheetRows& rows, std::string& error) {
  // The separator is the one the first line uses: comma unless the line has tabs and no comma.
  char sep = ',';
  // Without a line break firstEnd is npos and substr takes the whole text as the first line.
  size_t firstEnd = text.find('\n');
  std::string_view first = text.substr(0, firstEnd);
  if (first.find('\t') != std::string_view::npos && first.find(',') == std::string_view::npos) sep = '\t';

  std::vector<std::string> row;
  std::string cell;
  // The flag any records that the current row has begun, so a last line holding only a separator
  // or an empty quoted cell still counts as a row.
  bool quoted = false, any = false;
  size_t line = 1, quoteLine = 0;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    // A moved-from string has no specified content, so it is cleared before the next cell is
    // collected.
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one: "a""b" in quotes gives a"b. The extra step
        // of i skips the second.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // Line breaks inside quotes belong to the cell, yet they still count as lines so that a
        // later error names the right one.
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    // A quote opens a quoted cell only at its start; in 5" it is ordinary text.
    if (c == '"' && cell.empty()) {
      quoted = true;
      quoteLine = line;
      any = true;
    } else if (c == sep) {
      endCell();
      any = true;
    } else if (c == '\n') {
      // The CR of a CRLF line end has been collected as cell text and is taken off here.
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      endRow();
      ++line;
    } else {
      cell += c;
      any = true;
    }
  }
  // An unclosed quote swallows the rest of the file, so the message names the line where it
  // opened, and the rows read before it are dropped.
  if (quoted) {
    error = "第" + std::to_string(quoteLine) + "行的引号没有结束";
    rows.clear();
    return false;
  }
  if (!cell.empty() && cell.back() == '\r') cell.pop_back();
  // Closes a last line that has no line break. After a final line break any is false and the cell
  // empty, so no extra row appears.
  if (any || !cell.empty()) endRow();
  return true;
}

// ---------------------------------------------------------------------------------------------
// .xlsx: a zip archive of XML parts

struct ZipCloser {
  // The archive is only read, so it is discarded rather than closed, which would be the call that
  // writes changes back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Reads parts of the open archive while counting what they inflate to. The budget is shared: with
// 100 MB allowed, a first part of 60 MB leaves 40 MB for the others. It does not own the archive,
// which must outlive it.
class Workbook {
 public:
  Workbook(zip_t* z, uint64_t budget) : zip_(z), budget_(budget), limitMb_(budget >> 20) {}

  // The part's bytes; false (error set) when it is missing, damaged, encrypted or too large.
  bool Read(const std::string& name, std::string& out, std::string& error, bool required = true) {
    zip_stat_t st;
    zip_stat_init(&st);
    // For an optional part that is absent, error is left as it was. Callers pass an empty one and
    // tell "absent" from "unreadable" by whether it has been filled.
    if (zip_stat(zip_, name.c_str(), 0, &st) != 0) {
      if (required) error = "文件不是有效的.xlsx工作簿（缺少" + name + "）";
      return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "工作簿已加密，请先在表格程序中取消密码后再导入";
      return false;
    }
    // The stated size is checked first and the bytes really inflated are counted too: the
    // directory's sizes are the archive writer's word, not a promise.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > budget_) return TooLarge(error);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(zip_, name.c_str(), 0), zip_fclose);
    if (!f) {
      error = "工作簿已损坏，无法读取" + name + "：" + zip_strerror(zip_);
      return false;
    }
    out.clear();
    // Reserving by the stated size is bounded, because a size above the remaining budget was
    // refused above.
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<size_t>(st.size));
    char buf[65536];
    for (;;) {
      zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
      if (n < 0) {
        error = "工作簿已损坏，无法读取" + name + "：" + zip_file_strerror(f.get());
        return false;
      }
      if (n == 0) break;
      // Compared before subtracting, since the unsigned budget would otherwise wrap round to a
      // huge value.
      if (static_cast<uint64_t>(n) > budget_) return TooLarge(error);
      budget_ -= static_cast<uint64_t>(n);
      out.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

 private:
  bool TooLarge(std::string& error) const {
    error = "工作簿解压后过大（超过" + std::to_string(limitMb_) + " MB），不能导入";
    return false;
  }

  zip_t* zip_;
  uint64_t budget_;  // what the parts may still inflate to, all together
  // Kept apart because budget_ shrinks with each read, while the message must name the full limit.
  uint64_t limitMb_;
};

// Parses in place: the document points into bytes, which the parser also modifies. The string must
// therefore outlive the document and stay untouched, which is why callers declare it first.
bool ParseXml(pugi::xml_document& doc, std::string& bytes, const std::string& name, std::string& error) {
  pugi::xml_parse_result r =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) {
    error = "工作簿已损坏（" + name + "不是有效的XML：" + r.description() + "）";
    return false;
  }
  return true;
}

// Element names without their prefix: the parts may use any prefix for the main namespace.
std::string_view Local(const char* name) {
  std::string_view n(name);
  size_t p = n.find(':');
  return p == std::string_view::npos ? n : n.substr(p + 1);
}

// Gives a null node when nothing matches. pugixml lets calls on a null node return empty results,
// so callers can chain text() without a test.
pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  return {};
}

// The text of a string item: its own <t>, or the <t> of each run; phonetic runs (<rPh>) are hints
// for reading, not part of the text.
void AppendStringItem(pugi::xml_node si, std::string& out) {
  // Appends without clearing, so the runs of a rich text cell join into one string: runs "ab" and
  // "c" give "abc".
  for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
    std::string_view n = Local(c.name());
    if (n == "t") {
      out += c.text().get();
    } else if (n == "r") {
      if (pugi::xml_node t = Child(c, "t")) out += t.text().get();
    }
  }
}

// "AB12" -> column 27 (0-based), -1 when the reference has no letters.
int ColumnOf(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    // Letters are digits 1 to 26: for "AB", A gives 1, then B gives 1 * 26 + 2 = 28, returned as
    // 27. The limit inside the loop also keeps a long run of letters from overflowing col.
    col = col * 26 + (ref[i] - 'A' + 1);
    if (col > 16384) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

// The workbook's first sheet, as the workbook part and its relationships name it.
std::string FirstSheetPart(Workbook& wb, std::string& error) {
  // An empty result means failure with error set. Only the workbook part is essential; trouble
  // with the relationships falls back to the usual sheet name.
  std::string bytes;
  if (!wb.Read("xl/workbook.xml", bytes, error)) return {};
  pugi::xml_document doc;
  if (!ParseXml(doc, bytes, "xl/workbook.xml", error)) return {};
  pugi::xml_node sheets = Child(doc.document_element(), "sheets");
  pugi::xml_node sheet = sheets ? Child(sheets, "sheet") : pugi::xml_node();
  if (!sheet) {
    error = "工作簿中没有工作表";
    return {};
  }
  std::string rid;
  // The relationship id is the attribute id with a prefix, whatever that prefix is; a bare id does
  // not count.
  for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute())
    if (Local(a.name()) == "id" && std::strchr(a.name(), ':')) rid = a.value();
  std::string rels;
  std::string ignored;
  if (!rid.empty() && wb.Read("xl/_rels/workbook.xml.rels", rels, ignored, false)) {
    pugi::xml_document rdoc;
    if (ParseXml(rdoc, rels, "xl/_rels/workbook.xml.rels", error)) {
      for (pugi::xml_node r = rdoc.document_element().first_child(); r; r = r.next_sibling()) {
        if (rid != r.attribute("Id").value()) continue;
        std::string target = r.attribute("Target").value();
        if (target.empty()) break;
        // A target starting with a slash counts from the archive root, others from the folder xl:
        // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml". Zip entry names have no
        // leading slash, so it is cut off.
        if (target[0] == '/') return target.substr(1);
        return "xl/" + target;
      }
    }
    // Damaged relationships are tolerated, so their message must go: ReadXlsx later takes a
    // non-empty error after the shared strings read as a failure.
    error.clear();
  }
  return "xl/worksheets/sheet1.xml";
}

bool ReadXlsx(std::string_view bytes, SheetRows& rows, std::string& error, const SheetLimits& limits) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 tells libzip not to free the buffer. It reads straight from bytes, which must stay valid
  // as long as the archive is open.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) {
    error = std::string("无法读取工作簿：") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  // No ZIP_CHECKCONS: spreadsheet writers (libxlsxwriter's streaming mode among them) leave
  // harmless differences between local headers and the directory; damage shows as a CRC or
  // inflate error when a part is read.
  ZipPtr zip(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!zip) {
    // The archive takes over the source only when opening succeeds; after a failure it still has
    // to be freed here.
    zip_source_free(src);
    error = std::string("工作簿已损坏：") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  zip_error_fini(&zerr);
  Workbook wb(zip.get(), limits.maxInflatedBytes);

  std::string sheetName = FirstSheetPart(wb, error);
  if (sheetName.empty()) return false;

  // Cells refer to these strings by position, so an item without text still gets its entry, or all
  // later indexes would shift.
  std::vector<std::string> shared;
  std::string sstBytes;
  if (wb.Read("xl/sharedStrings.xml", sstBytes, error, false)) {
    pugi::xml_document sst;
    if (!ParseXml(sst, sstBytes, "xl/sharedStrings.xml", error)) return false;
    for (pugi::xml_node si = sst.document_element().first_child(); si; si = si.next_sibling()) {
      if (Local(si.name()) != "si") continue;
      shared.emplace_back();
      AppendStringItem(si, shared.back());
    }
  } else if (!error.empty()) {
    return false;
  }

  std::string sheetBytes;
  if (!wb.Read(sheetName, sheetBytes, error)) return false;
  pugi::xml_document sheet;
  if (!ParseXml(sheet, sheetBytes, sheetName, error)) return false;
  pugi::xml_node data = Child(sheet.document_element(), "sheetData");
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
    if (Local(r.name()) != "row") continue;
    // Rows and cells may leave gaps; their references say where they stand.
    long rowNo = r.attribute("r").as_llong(0);
    // Row numbers are 1-based: r="5" after two rows goes to index 4 and leaves indexes 2 and 3
    // empty. A missing number, or one already passed, takes the next free row, so earlier rows are
    // not overwritten.
    size_t at = rowNo > 0 ? static_cast<size_t>(rowNo - 1) : rows.size();
    if (at < rows.size()) at = rows.size();
    // Checked before the resize, so a huge row number cannot force a huge allocation. The rows
    // read so far are kept.
    if (at > 1048576) break;
    rows.resize(at + 1);
    std::vector<std::string>& row = rows[at];
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (Local(c.name()) != "c") continue;
      int col = ColumnOf(c.attribute("r").value());
      // Columns follow the same rule: "C1" as the first cell goes to index 2 after two empty
      // cells, and a cell without a usable reference follows the previous one.
      size_t ci = col >= 0 ? static_cast<size_t>(col) : row.size();
      if (ci < row.size()) ci = row.size();
      row.resize(ci + 1);
      std::string& cell = row[ci];
      std::string_view type = c.attribute("t").value();
      if (type == "inlineStr") {
        if (pugi::xml_node is = Child(c, "is")) AppendStringItem(is, cell);
      } else if (type == "s") {
        // A missing or unreadable index becomes -1, and an index outside the list leaves the cell
        // empty instead of failing the import.
        long long idx = Child(c, "v").text().as_llong(-1);
        if (idx >= 0 && static_cast<size_t>(idx) < shared.size()) cell = shared[static_cast<size_t>(idx)];
      } else if (type == "b") {
        cell = Child(c, "v").text().as_int() ? "TRUE" : "FALSE";
      } else {
        // Numbers, formula results (their cached value) and error values, as stored.
        cell = Child(c, "v").text().get();
      }
    }
  }
  return true;
}

}  // namespace

bool ReadCsvText(std::string_view bytes, SheetRows& rows, std::string& error) {
  rows.clear();
  error.clear();
  // Only the view moves forward; the caller's bytes are not changed.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Text in either accepted encoding has no zero bytes, so one marks a binary file, or UTF-16
  // text.
  if (bytes.find('\0') != std::string_view::npos) {
    error = "文件不是表格文件（.xlsx或.csv）";
    return false;
  }
  // UTF-8 is tried first because it is strict: GB18030 text with Chinese characters seldom passes
  // as valid UTF-8, while plain ASCII reads the same both ways.
  if (IsValidUtf8(bytes)) return ParseCsv(bytes, rows, error);
  std::string converted;
  if (!ConvertToUtf8("GB18030", bytes, converted)) {
    error = "文件的编码无法识别（应为UTF-8或GB18030）";
    return false;
  }
  return ParseCsv(converted, rows, error);
}

bool ReadSheetBytes(std::string_view bytes, SheetRows& rows, std::string& error, const SheetLimits& limits) {
  rows.clear();
  error.clear();
  // The full signature of a zip entry is tested before the shorter "PK" below, which then catches
  // archives that start in another way.
  if (StartsWith(bytes, "PK\x03\x04")) {
    bool ok = ReadXlsx(bytes, rows, error, limits);
    if (!ok) rows.clear();
    return ok;
  }
  // Password-protected workbooks are stored as a compound document, as are old .xls files.
  if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    error = "文件是加密的工作簿或旧的.xls格式，请在表格程序中另存为不加密的.xlsx或.csv";
    return false;
  }
  if (StartsWith(bytes, "PK")) {
    error = "工作簿已损坏（不是完整的zip文件）";
    return false;
  }
  return ReadCsvText(bytes, rows, error);
}

bool ReadSheetFile(const std::string& path, SheetRows& rows, std::string& error, const SheetLimits& limits) {
  rows.clear();
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "无法打开文件：" + path;
    return false;
  }
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  // tellg gives -1 on failure, which must be caught before the casts to unsigned types turn it
  // into a huge size.
  if (size < 0) {
    error = "无法读取文件：" + path;
    return false;
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size) > kMaxFileBytes) {
    error = "文件过大（超过200 MB），不能导入";
    return false;
  }
  f.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  // The stream fails when fewer bytes arrive than were measured, so a file that shrinks meanwhile
  // is reported, not padded with zeros.
  if (size > 0 && !f.read(bytes.data(), size)) {
    error = "无法读取文件：" + path;
    return false;
  }
  if (bytes.empty()) {
    error = "文件是空的";
    return false;
  }
  return ReadSheetBytes(bytes, rows, error, limits);
}
