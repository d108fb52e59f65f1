/*
 * Turns the bytes of a CSV text or an .xlsx workbook into rows and hands them to a SheetConsumer
 * one at a time. ReadAny picks the path by the leading bytes. A text is brought to UTF-8 and split
 * by CsvReader; a workbook part is inflated in pieces by Workbook, cut into single elements by
 * ItemCutter and parsed row by row by RowReader. One Budget per read is shared along the path and
 * carries limits, progress and cancellation. A consumer that returns false with an empty error has
 * all it needs, and the read then succeeds, so error must be empty when a read starts.
 */
#include "services/core/SheetFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <pugixml.hpp>
#include <zip.h>

#include "platform/data/TextCodec.h"

namespace {

// A text shorter than the prefix compares unequal, since substr cuts at its end.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Whole units of 1048576 bytes, rounded down: 1572864 gives "1 MB".
std::string Mb(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// What a string costs beyond its own object: the heap block of a text too long to sit inside it.
uint64_t HeapOf(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// The sentences of the limits, one place so the reader and the tests agree.
std::string RowLimitError(uint64_t number) {
  return "工作表的第" + std::to_string(number) + "行超过了表格程序允许的最多行数（" + std::to_string(kSheetMaxRows) +
         "行），不能导入";
}
// The row here is the 1-based number a user sees, so callers that count from 0 add one.
std::string ColumnLimitError(uint32_t row) {
  return "工作表的第" + std::to_string(row) + "行超过了表格程序允许的最多列数（" + std::to_string(kSheetMaxColumns) +
         "列），不能导入";
}

// Counts what the reader and its consumer hold, and says which limit a read met.
class Budget {
 public:
  // Keeps a reference to the limits, so they must outlive the budget. The control may be null;
  // cancellation and progress then do nothing.
  Budget(const SheetLimits& limits, SheetReadControl* control) : limits_(limits), control_(control) {}
  const SheetLimits& Limits() const { return limits_; }
  // Passed by reference to each Row call, so a consumer adds to running totals instead of
  // returning the cost of one row.
  SheetHeld consumer;   // what the consumer reports
  uint64_t own = 0;     // the reader's own (shared strings)

  // Runs after each delivered row and each stored shared string, so a limit is noticed just after
  // the item that crosses it. A total equal to its limit still passes.
  bool Check(std::string& error) const {
    if (consumer.cells > limits_.maxCells) {
      error = "工作表过大：超过" + std::to_string(limits_.maxCells) + "个单元格（行数×所用列数），不能导入";
      return false;
    }
    if (consumer.bytes + own > limits_.maxHeldBytes) {
      error = "工作表过大：读取所需的内存超过" + Mb(limits_.maxHeldBytes) + "，不能导入";
      return false;
    }
    return true;
  }
  // Sets an error, which makes cancelling a failure; without the text it would look like a
  // consumer that stopped early. Relaxed order is enough because the flag guards no other data.
  bool Cancelled(std::string& error) const {
    if (control_ && control_->cancel.load(std::memory_order_relaxed)) {
      error = "已取消读取导入文件";
      return true;
    }
    return false;
  }
  void Reached(uint32_t row) const {
    if (control_) control_->row.store(row, std::memory_order_relaxed);
  }
  void Progress(uint64_t done, uint64_t total) const {
    // Thousandths of the current text or part: 512 of 2048 gives 250. The cap covers a part that
    // inflates beyond its stated size, and an unknown total of 0 leaves the former value. Each
    // workbook part starts again from its own beginning.
    if (control_ && total > 0) control_->permille.store(int(std::min<uint64_t>(1000, done * 1000 / total)), std::memory_order_relaxed);
  }

 private:
  const SheetLimits& limits_;
  SheetReadControl* control_;
};

// ---------------------------------------------------------------------------------------------
// CSV

class CsvReader {
 public:
  CsvReader(SheetConsumer& consumer, Budget& budget) : consumer_(consumer), budget_(budget) {}

  // One pass over the text as a small state machine. cell_ gathers the current cell, EndCell files
  // it under its column, and EndRow delivers the row.
  bool Parse(std::string_view text, std::string& error) {
    // The separator is the one the first line uses: comma unless the line has tabs and no comma.
    char sep = ',';
    size_t firstEnd = text.find('\n');
    // Without a line break firstEnd is npos, and substr then takes the whole text as the first
    // line.
    std::string_view first = text.substr(0, firstEnd);
    if (first.find('\t') != std::string_view::npos && first.find(',') == std::string_view::npos) sep = '\t';

    // any records that the current line has had content, a separator or an opening quote. It tells
    // a last row without a line break from the nothing that follows a final line break.
    bool quoted = false, any = false;
    size_t line = 1, quoteLine = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (quoted) {
        if (c == '"') {
          // A doubled quote inside quotes stands for one: "a""b" between separators yields a"b.
          // The extra step over i keeps the second quote from closing the cell.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell_ += '"';
            ++i;
          } else {
            quoted = false;
          }
        } else {
          // Line breaks inside quotes belong to the cell but still count as lines, so quoteLine
          // names a line of the text, not a row of the sheet.
          if (c == '\n') ++line;
          cell_ += c;
        }
        continue;
      }
      // A quote opens a quoted cell only at the cell's start; later in an unquoted cell, as in
      // 5"x, it is kept as plain text.
      if (c == '"' && cell_.empty()) {
        quoted = true;
        quoteLine = line;
        any = true;
      } else if (c == sep) {
        if (!EndCell(error)) return false;
        any = true;
      } else if (c == '\n') {
        // Removes the carriage return of a CRLF line end, which was gathered as ordinary text.
        if (!cell_.empty() && cell_.back() == '\r') cell_.pop_back();
        if (!EndRow(error)) return Stopped(error);
        any = false;
        ++line;
        // Progress and cancellation are looked at once per 1024 rows to keep them out of the
        // per-row cost.
        if ((row_ & 1023) == 0) {
          budget_.Progress(i, text.size());
          if (budget_.Cancelled(error)) return false;
        }
      } else {
        cell_ += c;
        any = true;
      }
    }
    // An unclosed quote would have swallowed the rest of the text into one cell, so the error
    // names the line where it opened.
    if (quoted) {
      error = "第" + std::to_string(quoteLine) + "行的引号没有结束";
      return false;
    }
    if (!cell_.empty() && cell_.back() == '\r') cell_.pop_back();
    // "a\nb" delivers b here, while "a\n" adds no second row. A last line holding only "," still
    // counts, as two empty cells.
    if ((any || !cell_.empty()) && !EndRow(error)) return Stopped(error);
    return true;
  }

 private:
  // Turns a false from EndRow into the result of Parse: with no error text the consumer stopped by
  // choice, which is success.
  bool Stopped(const std::string& error) const { return error.empty(); }
  bool EndCell(std::string& error) {
    if (col_ >= kSheetMaxColumns) {
      error = ColumnLimitError(row_ + 1);
      return false;
    }
    // Unwanted columns are dropped here but still advance col_, so the kept cells carry their true
    // column. The clear that follows is needed because a moved-from string has no promised
    // content.
    if (consumer_.Wants(col_)) cells_.push_back({col_, std::move(cell_)});
    cell_.clear();
    ++col_;
    return true;
  }
  // Closes the last cell first, so even a blank line becomes a row with one empty cell, if column
  // 0 is wanted. The row limit is tested before the row is counted or delivered.
  bool EndRow(std::string& error) {
    if (!EndCell(error)) return false;
    if (row_ >= kSheetMaxRows) {
      error = RowLimitError(uint64_t(row_) + 1);
      return false;
    }
    ++row_;
    budget_.Reached(row_);
    col_ = 0;
    // The consumer may move the texts out of cells_, so the vector is emptied afterwards whatever
    // the result.
    bool go = consumer_.Row(row_, cells_, budget_.consumer, error);
    cells_.clear();
    if (!go) return false;
    return budget_.Check(error);
  }

  SheetConsumer& consumer_;
  Budget& budget_;
  std::vector<SheetCell> cells_;
  std::string cell_;
  uint32_t row_ = 0, col_ = 0;
};

bool ReadCsv(std::string_view bytes, SheetConsumer& consumer, std::string& error, Budget& budget) {
  // The byte order mark must go first, or it would become part of the first cell and hide an
  // opening quote there.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // A NUL byte does not occur in UTF-8 or GB18030 table text, so its presence marks binary data,
  // or UTF-16.
  if (bytes.find('\0') != std::string_view::npos) {
    error = "文件不是表格文件（.xlsx或.csv）";
    return false;
  }
  CsvReader reader(consumer, budget);
  // UTF-8 is tried first because its rules are strict: GB18030 text seldom passes as UTF-8,
  // whereas UTF-8 bytes can often be decoded as GB18030 into wrong characters.
  if (IsValidUtf8(bytes)) return reader.Parse(bytes, error);
  std::string converted;
  if (!ConvertToUtf8("GB18030", bytes, converted)) {
    error = "文件的编码无法识别（应为UTF-8或GB18030）";
    return false;
  }
  return reader.Parse(converted, error);
}

// ---------------------------------------------------------------------------------------------
// .xlsx: a zip archive of XML parts

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, which suits one opened only for
  // reading.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Element names without their prefix: the parts may use any prefix for the main namespace.
std::string_view Local(std::string_view n) {
  // "x:row" and "row" both give "row".
  size_t p = n.find(':');
  return p == std::string_view::npos ? n : n.substr(p + 1);
}

pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  // An empty node is a usable result: pugixml lets calls be chained on it, so the text of a
  // missing child reads as "".
  return {};
}

// The text of a string item: its own <t>, or the <t> of each run; phonetic runs (<rPh>) are hints
// for reading, not part of the text.
void AppendStringItem(pugi::xml_node si, std::string& out) {
  // Appends in document order, so a string split into runs "Ab" and "cd" comes out as "Abcd".
  // Other children, plain text nodes included, are passed over.
  for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
    std::string_view n = Local(c.name());
    if (n == "t") {
      out += c.text().get();
    } else if (n == "r") {
      if (pugi::xml_node t = Child(c, "t")) out += t.text().get();
    }
  }
}

std::string NotXml(const std::string& part, const std::string& why) {
  return "工作簿已损坏（" + part + "不是有效的XML：" + why + "）";
}

// Cuts a part's XML, as it inflates, into the elements named `item` directly inside the element
// named `parent` (local names), each handed out whole for pugixml to parse; around them only the
// structure is followed (tags nest and match, comments, CDATA and instructions skipped). What is
// kept at a time is one item, or one tag, at most maxItem bytes.
class ItemCutter {
 public:
  using OnItem = std::function<bool(std::string_view)>;
  ItemCutter(std::string part, std::string_view parent, std::string_view item, uint64_t maxItem, OnItem onItem)
      : part_(std::move(part)), parent_(parent), item_(item), maxItem_(maxItem), onItem_(std::move(onItem)) {}

  // Takes pieces cut at any byte; unfinished tokens wait in buf_ for the next call. The size test
  // follows Compact, so it measures only what is still needed: the open item or a single
  // unfinished tag.
  bool Feed(std::string_view bytes, std::string& error) {
    buf_.append(bytes.data(), bytes.size());
    if (!Scan(error)) return false;
    Compact();
    if (buf_.size() > maxItem_) {
      error = itemStart_ != kNone ? TooLarge() : NotXml(part_, "一个标记超过" + Mb(maxItem_));
      return false;
    }
    return true;
  }

  // Call once after the last piece. Without it a part that breaks off between items would pass for
  // a complete one.
  bool Finish(std::string& error) {
    if (state_ != kText || !open_.empty()) {
      error = NotXml(part_, "文件在标记中间结束");
      return false;
    }
    if (!sawRoot_) {
      error = NotXml(part_, "没有根元素");
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kNone = std::string::npos;
  enum State { kText, kMarkup, kSkip, kStartTag, kEndTag };

  std::string TooLarge() const { return "工作表的一行超过" + Mb(maxItem_) + "，不能导入"; }

  bool Fail(std::string& error, const std::string& why) {
    error = NotXml(part_, why);
    return false;
  }

  // Runs the tokens complete in the buffer; stops at one that needs more bytes.
  bool Scan(std::string& error) {
    for (;;) {
      switch (state_) {
        case kText: {
          size_t lt = buf_.find('<', pos_);
          // Text has no meaning for the cutter itself. Outside an item Compact then drops it;
          // inside one it is kept as part of the item.
          if (lt == kNone) {
            pos_ = buf_.size();
            return true;
          }
          tokenStart_ = lt;
          state_ = kMarkup;
          break;
        }
        case kMarkup: {
          std::string_view rest(buf_.data() + tokenStart_, buf_.size() - tokenStart_);
          if (rest.size() < 2) return true;
          if (rest[1] == '!') {
            // With only "<!-" or "<![CD" at hand the kind of markup is still open, so more bytes
            // are awaited. Anything that can no longer become a comment or CDATA falls through to
            // the refusal below.
            if (rest.size() < 4 && std::string_view("<!--").substr(0, rest.size()) == rest) return true;
            if (rest.size() < 9 && std::string_view("<![CDATA[").substr(0, rest.size()) == rest) return true;
            if (StartsWith(rest, "<!--")) {
              terminator_ = "-->";
              // Searching starts behind the opening marks, so that in "<!-->" the opening dashes
              // are not taken for the closing ones.
              searchFrom_ = tokenStart_ + 4;
            } else if (StartsWith(rest, "<![CDATA[")) {
              terminator_ = "]]>";
              searchFrom_ = tokenStart_ + 9;
            } else {
              return Fail(error, "不接受文档类型声明");
            }
            state_ = kSkip;
          } else if (rest[1] == '?') {
            terminator_ = "?>";
            searchFrom_ = tokenStart_ + 2;
            state_ = kSkip;
          } else if (rest[1] == '/') {
            searchFrom_ = tokenStart_ + 2;
            state_ = kEndTag;
          } else {
            searchFrom_ = tokenStart_ + 1;
            quote_ = 0;
            state_ = kStartTag;
          }
          break;
        }
        case kSkip: {
          size_t end = buf_.find(terminator_, searchFrom_);
          if (end == kNone) {
            // Steps back by one byte less than the terminator's length, since the buffer may end
            // in its first part: with "--" at the end, "-->" is still found when ">" arrives. The
            // max keeps the search from moving back into the opening marks.
            searchFrom_ = std::max(searchFrom_, buf_.size() >= terminator_.size() ? buf_.size() - terminator_.size() + 1 : 0);
            return true;
          }
          pos_ = end + terminator_.size();
          state_ = kText;
          break;
        }
        case kEndTag: {
          size_t gt = buf_.find('>', searchFrom_);
          if (gt == kNone) {
            searchFrom_ = buf_.size();
            return true;
          }
          std::string_view name = TagName(tokenStart_ + 2, gt);
          // Compares full names with their prefixes, as XML requires, although items are
          // recognised by local name.
          if (open_.empty() || open_.back() != name) return Fail(error, "结束标记</" + std::string(name) + ">不匹配");
          open_.pop_back();
          pos_ = gt + 1;
          state_ = kText;
          // itemDepth_ counts the item itself. For worksheet, sheetData, row it is 3, so closing
          // the row leaves 2 open names and 2 + 1 matches; closing a cell inside it leaves 3 and
          // does not.
          if (itemStart_ != kNone && open_.size() + 1 == itemDepth_) {
            if (!Emit(pos_, error)) return false;
          }
          break;
        }
        case kStartTag: {
          size_t i = searchFrom_;
          for (; i < buf_.size(); ++i) {
            char c = buf_[i];
            // A ">" inside a quoted attribute value does not end the tag. quote_ is a member so
            // that a value split over two pieces is still known to be open.
            if (quote_) {
              if (c == quote_) quote_ = 0;
            } else if (c == '"' || c == '\'') {
              quote_ = c;
            } else if (c == '>') {
              break;
            }
          }
          if (i == buf_.size()) {
            searchFrom_ = i;
            return true;
          }
          const bool selfClosing = buf_[i - 1] == '/' && i - 1 > tokenStart_;
          std::string_view name = TagName(tokenStart_ + 1, selfClosing ? i - 1 : i);
          if (name.empty()) return Fail(error, "标记没有名称");
          // An empty open_ after a root was seen means that the root has already closed, also when
          // it was self-closing.
          if (open_.empty() && sawRoot_) return Fail(error, "第二个根元素");
          sawRoot_ = true;
          pos_ = i + 1;
          state_ = kText;
          // Tested before the tag is pushed, while open_.back() is still its parent. An element of
          // the same name nested inside an open item does not start a new one.
          const bool isItem = itemStart_ == kNone && Local(name) == item_ && !open_.empty() &&
                              Local(open_.back()) == parent_;
          if (isItem) itemStart_ = tokenStart_;
          if (selfClosing) {
            // A self-closing item such as <row r="5"/> has no end tag to wait for and is handed
            // out at once.
            if (isItem && !Emit(pos_, error)) return false;
          } else {
            // Bounds the list of open names for a part that only keeps opening elements.
            if (open_.size() >= 256) return Fail(error, "元素嵌套过深");
            // Stores a copy, because name points into buf_, whose bytes move with the next Feed.
            open_.emplace_back(name);
            if (isItem) itemDepth_ = open_.size();
          }
          break;
        }
      }
    }
  }

  std::string_view TagName(size_t from, size_t to) const {
    size_t e = from;
    while (e < to && buf_[e] != ' ' && buf_[e] != '\t' && buf_[e] != '\r' && buf_[e] != '\n' && buf_[e] != '/') ++e;
    return std::string_view(buf_.data() + from, e - from);
  }

  // The view points into buf_ and is valid only during the callback. The size is tested here too,
  // since an item completed within the latest piece never meets the test in Feed.
  bool Emit(size_t end, std::string& error) {
    std::string_view item(buf_.data() + itemStart_, end - itemStart_);
    itemStart_ = kNone;
    if (item.size() > maxItem_) {
      error = TooLarge();
      return false;
    }
    return onItem_(item);
  }

  // Drops the bytes no token or item still needs.
  void Compact() {
    // Each state needs a different tail: text from pos_, a skipped section only the possible start
    // of its terminator, a tag from its "<". An open item holds back everything from its own
    // start.
    size_t keep = state_ == kText ? pos_ : state_ == kSkip ? std::min(searchFrom_, buf_.size()) : tokenStart_;
    if (itemStart_ != kNone) keep = std::min(keep, itemStart_);
    if (keep == 0) return;
    buf_.erase(0, keep);
    // All offsets move down by the bytes removed: with keep 60, a pos_ of 100 becomes 40. Offsets
    // the current state no longer uses may lie before the cut and are set to 0.
    pos_ -= std::min(pos_, keep);
    tokenStart_ = tokenStart_ >= keep ? tokenStart_ - keep : 0;
    searchFrom_ = searchFrom_ >= keep ? searchFrom_ - keep : 0;
    if (itemStart_ != kNone) itemStart_ -= keep;
  }

  std::string part_;
  std::string_view parent_, item_;
  uint64_t maxItem_;
  OnItem onItem_;
  std::string buf_;
  State state_ = kText;
  size_t pos_ = 0, tokenStart_ = 0, searchFrom_ = 0;
  size_t itemStart_ = kNone, itemDepth_ = 0;
  std::string_view terminator_;
  char quote_ = 0;
  std::vector<std::string> open_;  // the names of the open elements
  bool sawRoot_ = false;
};

class Workbook {
 public:
  // left_ starts at the whole allowance and is never refilled, so one Workbook must serve all
  // parts of a read for the total to hold.
  Workbook(zip_t* z, Budget& budget) : zip_(z), budget_(budget), left_(budget.Limits().maxInflatedBytes) {}

  // Inflates the part in pieces, handing each to sink; false (error set) when it is missing,
  // damaged, encrypted or too large, or when sink says so.
  bool Stream(const std::string& name, std::string& error, bool required,
              const std::function<bool(std::string_view, std::string&)>& sink, bool* missing = nullptr) {
    zip_stat_t st;
    zip_stat_init(&st);
    // A missing optional part returns false with error untouched; the missing flag lets the caller
    // tell this from a real failure.
    if (zip_stat(zip_, name.c_str(), 0, &st) != 0) {
      if (missing) *missing = true;
      if (required) error = "文件不是有效的.xlsx工作簿（缺少" + name + "）";
      return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "工作簿已加密，请先在表格程序中取消密码后再导入";
      return false;
    }
    // The stated size is checked first and the bytes really inflated are counted too: the
    // directory's sizes are the archive writer's word, not a promise.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > left_) return TooLarge(error);
    // 0 means the size is unknown, and Progress then reports nothing.
    const uint64_t total = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // The deleter closes the part on every way out of the loop below.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(zip_, name.c_str(), 0), zip_fclose);
    if (!f) {
      error = "工作簿已损坏，无法读取" + name + "：" + zip_strerror(zip_);
      return false;
    }
    std::vector<char> buf(65536);
    uint64_t done = 0;
    for (;;) {
      zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
      if (n < 0) {
        error = "工作簿已损坏，无法读取" + name + "：" + zip_file_strerror(f.get());
        return false;
      }
      if (n == 0) break;
      if (static_cast<uint64_t>(n) > left_) return TooLarge(error);
      left_ -= static_cast<uint64_t>(n);
      done += static_cast<uint64_t>(n);
      if (!sink(std::string_view(buf.data(), static_cast<size_t>(n)), error)) return false;
      budget_.Progress(done, total);
      if (budget_.Cancelled(error)) return false;
    }
    return true;
  }

  // A small part whole (the workbook and its relationships), for a document.
  bool Read(const std::string& name, std::string& out, std::string& error, bool required = true) {
    out.clear();
    // The limit for one row also serves for these small parts, which are held whole.
    const uint64_t max = budget_.Limits().maxRowBytes;
    return Stream(name, error, required, [&](std::string_view piece, std::string& e) {
      if (out.size() + piece.size() > max) {
        e = "工作簿已损坏（" + name + "超过" + Mb(max) + "）";
        return false;
      }
      out.append(piece);
      return true;
    });
  }

 private:
  bool TooLarge(std::string& error) const {
    error = "工作簿解压后过大（超过" + Mb(budget_.Limits().maxInflatedBytes) + "），不能导入";
    return false;
  }

  zip_t* zip_;
  Budget& budget_;
  uint64_t left_;  // what the parts may still inflate to, all together
};

bool ParseXml(pugi::xml_document& doc, std::string& bytes, const std::string& name, std::string& error) {
  // Parses in place: pugixml writes into bytes and the document's strings point there, so bytes
  // must stay alive and unchanged while the document is read.
  pugi::xml_parse_result r =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) {
    error = NotXml(name, r.description());
    return false;
  }
  return true;
}

// "AB12" -> column 27 (0-based); -1 when the reference has no letters, -2 past the last column.
int ColumnOf(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    // Letters are digits from 1 to 26: "AB" gives 1 * 26 + 2 = 28, and less one, 27. The test
    // inside the loop also stops a long run of letters before col can overflow.
    col = col * 26 + (ref[i] - 'A' + 1);
    if (col > int(kSheetMaxColumns)) return -2;
  }
  return i == 0 ? -1 : col - 1;
}

// The workbook's sheets in its order, each with the part the relationships name for it.
bool SheetParts(Workbook& wb, std::vector<std::pair<std::string, std::string>>& sheets, std::string& error) {
  std::string bytes;
  if (!wb.Read("xl/workbook.xml", bytes, error)) return false;
  pugi::xml_document doc;
  if (!ParseXml(doc, bytes, "xl/workbook.xml", error)) return false;
  pugi::xml_node list = Child(doc.document_element(), "sheets");
  std::vector<std::pair<std::string, std::string>> found;  // name, relationship id
  for (pugi::xml_node sheet = list ? Child(list, "sheet") : pugi::xml_node(); sheet;
       sheet = sheet.next_sibling(sheet.name())) {
    std::string rid;
    // The relationship id is the prefixed attribute, usually r:id, under any prefix. An unprefixed
    // id is not taken for it.
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute())
      if (Local(a.name()) == "id" && std::strchr(a.name(), ':')) rid = a.value();
    found.emplace_back(sheet.attribute("name").value(), rid);
  }
  if (found.empty()) {
    error = "工作簿中没有工作表";
    return false;
  }
  pugi::xml_document rdoc;
  std::string rels, ignored;
  // The relationships are optional, so their errors go to a separate string and cannot leak into
  // the caller's.
  bool haveRels = wb.Read("xl/_rels/workbook.xml.rels", rels, ignored, false) &&
                  ParseXml(rdoc, rels, "xl/_rels/workbook.xml.rels", ignored);
  sheets.clear();
  for (size_t i = 0; i < found.size(); ++i) {
    std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    if (haveRels && !found[i].second.empty()) {
      for (pugi::xml_node r = rdoc.document_element().first_child(); r; r = r.next_sibling()) {
        if (found[i].second != r.attribute("Id").value()) continue;
        std::string target = r.attribute("Target").value();
        // Names in the archive have no leading slash. "/xl/worksheets/a.xml" loses it, and
        // "worksheets/a.xml", relative to the workbook's folder, becomes "xl/worksheets/a.xml".
        if (!target.empty()) part = target[0] == '/' ? target.substr(1) : "xl/" + target;
        break;
      }
    }
    sheets.emplace_back(found[i].first, part);
  }
  return true;
}

// One <row> of the sheet at a time: its cells as the consumer wants them.
class RowReader {
 public:
  RowReader(const std::vector<std::string>& shared, SheetConsumer& consumer, Budget& budget, std::string part)
      : shared_(shared), consumer_(consumer), budget_(budget), part_(std::move(part)) {}

  bool Row(std::string_view xml, std::string& error) {
    // load_buffer copies the text, which leaves the cutter's buffer untouched. pugixml does not
    // resolve namespaces, so a prefixed row parses even when cut away from the declaration of its
    // prefix.
    pugi::xml_parse_result pr = doc_.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!pr) {
      error = NotXml(part_, pr.description());
      return false;
    }
    pugi::xml_node r = doc_.document_element();
    // Rows and cells may leave gaps; their references say where they stand.
    long long number = r.attribute("r").as_llong(0);
    // A missing, zero or negative number means the row after the last one. A number that does not
    // advance is treated the same: 5 after row 7 becomes 8. Consumers thus see strictly rising
    // numbers.
    uint64_t at = number > 0 ? static_cast<uint64_t>(number) : uint64_t(last_) + 1;
    if (at <= last_) at = uint64_t(last_) + 1;
    if (at > kSheetMaxRows) {
      error = RowLimitError(at);
      return false;
    }
    last_ = static_cast<uint32_t>(at);
    budget_.Reached(last_);
    cells_.clear();
    int next = 0;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || Local(c.name()) != "c") continue;
      // -1, for a missing reference, is below next and so takes the next free column in the test
      // below.
      int col = ColumnOf(c.attribute("r").value());
      if (col == -2) {
        error = ColumnLimitError(last_);
        return false;
      }
      // Keeps columns rising without duplicates: after a cell in C, a second one claiming B lands
      // in D.
      if (col < next) col = next;
      if (col >= int(kSheetMaxColumns)) {
        error = ColumnLimitError(last_);
        return false;
      }
      // Advanced before the Wants test, so a skipped cell still holds its place for following
      // cells without a reference.
      next = col + 1;
      if (!consumer_.Wants(uint32_t(col))) continue;
      SheetCell cell;
      cell.col = uint32_t(col);
      std::string_view type = c.attribute("t").value();
      if (type == "inlineStr") {
        if (pugi::xml_node is = Child(c, "is")) AppendStringItem(is, cell.text);
      } else if (type == "s") {
        // Shared strings are numbered from 0. A missing or out-of-range number leaves the text
        // empty, but the cell is still delivered.
        long long idx = Child(c, "v").text().as_llong(-1);
        if (idx >= 0 && static_cast<size_t>(idx) < shared_.size()) cell.text = shared_[static_cast<size_t>(idx)];
      } else if (type == "b") {
        cell.text = Child(c, "v").text().as_int() ? "TRUE" : "FALSE";
      } else {
        // Numbers, formula results (their cached value) and error values, as stored.
        cell.text = Child(c, "v").text().get();
      }
      cells_.push_back(std::move(cell));
    }
    if (!consumer_.Row(last_, cells_, budget_.consumer, error)) {
      // Both kinds of stop return false to end the inflating; done_ remembers that this one was by
      // choice.
      done_ = error.empty();
      return false;
    }
    return budget_.Check(error);
  }
  bool Done() const { return done_; }  // the consumer stopped with all it needs

 private:
  const std::vector<std::string>& shared_;
  SheetConsumer& consumer_;
  Budget& budget_;
  std::string part_;
  pugi::xml_document doc_;  // one row's, reused
  std::vector<SheetCell> cells_;
  uint32_t last_ = 0;
  bool done_ = false;
};

bool ReadXlsx(std::string_view bytes, SheetConsumer& consumer, std::string& error, Budget& budget,
              SheetChoice* choice) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 leaves ownership of the bytes with the caller, so they must stay in place until the
  // archive is closed.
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
    // An opened archive owns its source, but after a failed open it still belongs to this function
    // and must be freed here.
    zip_source_free(src);
    error = std::string("工作簿已损坏：") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  zip_error_fini(&zerr);
  Workbook wb(zip.get(), budget);
  const uint64_t maxItem = budget.Limits().maxRowBytes;

  std::vector<std::pair<std::string, std::string>> sheets;
  if (!SheetParts(wb, sheets, error)) return false;
  // Without a choice the first sheet is read.
  const int index = choice ? choice->index : 0;
  if (choice) {
    // The names are filled in before the index is tested, so the caller has the list even when the
    // index is out of range.
    choice->names.clear();
    for (const auto& sh : sheets) choice->names.push_back(sh.first);
  }
  if (index < 0 || index >= int(sheets.size())) {
    error = "工作簿中没有第" + std::to_string(index + 1) + "个工作表";
    return false;
  }
  const std::string sheetName = sheets[index].second;

  // The shared strings first: the sheet's cells refer to them by number.
  std::vector<std::string> shared;
  {
    const std::string part = "xl/sharedStrings.xml";
    ItemCutter cutter(part, "sst", "si", maxItem, [&](std::string_view xml) {
      pugi::xml_document doc;
      pugi::xml_parse_result pr = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
      if (!pr) {
        error = NotXml(part, pr.description());
        return false;
      }
      // Every item gets an entry, even an empty one, since cells refer to strings by position;
      // skipping one would shift all that follow.
      shared.emplace_back();
      AppendStringItem(doc.document_element(), shared.back());
      budget.own += sizeof(std::string) + HeapOf(shared.back());
      return budget.Check(error);
    });
    bool missing = false;
    bool ok = wb.Stream(part, error, false, [&](std::string_view piece, std::string& e) { return cutter.Feed(piece, e); },
                        &missing);
    // A workbook with only numbers or inline strings may have no shared strings part; only a part
    // that exists but fails ends the read.
    if (!ok && !missing) return false;
    if (ok && !cutter.Finish(error)) return false;
    error.clear();
  }

  RowReader rows(shared, consumer, budget, sheetName);
  ItemCutter cutter(sheetName, "sheetData", "row", maxItem,
                    [&](std::string_view xml) { return rows.Row(xml, error); });
  // When the consumer has enough, RowReader ends the stream with false, and this becomes success.
  // The rest of the part is then not inflated or checked.
  if (!wb.Stream(sheetName, error, true, [&](std::string_view piece, std::string& e) { return cutter.Feed(piece, e); }))
    return rows.Done() && error.empty();
  return cutter.Finish(error);
}

bool ReadAny(std::string_view bytes, SheetConsumer& consumer, std::string& error, const SheetLimits& limits,
             SheetReadControl* control, SheetChoice* choice = nullptr) {
  // A leftover text would make a consumer's early stop look like a failure.
  error.clear();
  Budget budget(limits, control);
  // The signature of a zip's first entry decides, not a file name, so a workbook under another
  // extension is still read as one.
  if (StartsWith(bytes, "PK\x03\x04")) return ReadXlsx(bytes, consumer, error, budget, choice);
  if (choice) {
    // A text has one sheet, without a name.
    choice->names.assign(1, std::string());
    if (choice->index != 0) {
      error = "文本文件只有一个工作表";
      return false;
    }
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
  return ReadCsv(bytes, consumer, error, budget);
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error, const SheetLimits& limits) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "无法打开文件：" + path;
    return false;
  }
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  if (size < 0) {
    error = "无法读取文件：" + path;
    return false;
  }
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size) > limits.maxFileBytes) {
    error = "文件过大（超过" + Mb(limits.maxFileBytes) + "），不能导入";
    return false;
  }
  f.seekg(0);
  bytes.assign(static_cast<size_t>(size), '\0');
  if (size > 0 && !f.read(bytes.data(), size)) {
    error = "无法读取文件：" + path;
    return false;
  }
  // An empty file is an error here, while empty bytes given directly to the CSV reader succeed
  // with no rows.
  if (bytes.empty()) {
    error = "文件是空的";
    return false;
  }
  return true;
}

// The whole sheet as a grid; every cell of a row up to its last one is held, and counted.
class GridConsumer : public SheetConsumer {
 public:
  explicit GridConsumer(SheetRows& rows) : rows_(rows) {}
  bool Row(uint32_t number, std::vector<SheetCell>& cells, SheetHeld& held, std::string&) override {
    const size_t before = rows_.size();
    // Rows the sheet leaves out become empty ones: row 4 after row 1 also creates 2 and 3, and
    // their objects are counted. This relies on rising numbers, as a smaller one would cut rows
    // off.
    rows_.resize(number);
    held.bytes += (rows_.size() - before) * sizeof(std::vector<std::string>);
    std::vector<std::string>& row = rows_.back();
    if (cells.empty()) return true;
    // The last cell sets the width, which relies on cells arriving in column order. Cells in A and
    // D make a row of 4, and all 4 are counted.
    row.resize(cells.back().col + 1);
    held.cells += row.size();
    held.bytes += row.size() * sizeof(std::string);
    for (SheetCell& c : cells) {
      row[c.col] = std::move(c.text);
      // Measured after the move, on the string that is really held.
      held.bytes += HeapOf(row[c.col]);
    }
    return true;
  }

 private:
  SheetRows& rows_;
};

}  // namespace

// For bytes already in memory; they must stay unchanged until the call returns, because a workbook
// is inflated straight from them.
bool ReadSheetStreamBytes(std::string_view bytes, SheetConsumer& consumer, std::string& error,
                          const SheetLimits& limits, SheetReadControl* control, SheetChoice* choice) {
  return ReadAny(bytes, consumer, error, limits, control, choice);
}

// The whole file is loaded before the first row is delivered; only the inflated content is handled
// piecewise.
bool ReadSheetStream(const std::string& path, SheetConsumer& consumer, std::string& error, const SheetLimits& limits,
                     SheetReadControl* control, SheetChoice* choice) {
  error.clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes, error, limits)) return false;
  return ReadAny(bytes, consumer, error, limits, control, choice);
}

bool ReadSheetFileBytes(const std::string& path, std::string& bytes, std::string& error, const SheetLimits& limits) {
  error.clear();
  return ReadFileBytes(path, bytes, error, limits);
}

// Treats the bytes as text without looking for a workbook signature, under the default limits and
// without progress or cancellation.
bool ReadCsvText(std::string_view bytes, SheetRows& rows, std::string& error) {
  rows.clear();
  error.clear();
  GridConsumer grid(rows);
  SheetLimits limits;
  Budget budget(limits, nullptr);
  bool ok = ReadCsv(bytes, grid, error, budget);
  // Rows gathered before the failure are dropped, so a false result never comes with part of a
  // grid.
  if (!ok) rows.clear();
  return ok;
}

bool ReadSheetBytes(std::string_view bytes, SheetRows& rows, std::string& error, const SheetLimits& limits) {
  rows.clear();
  GridConsumer grid(rows);
  bool ok = ReadAny(bytes, grid, error, limits, nullptr);
  if (!ok) rows.clear();
  return ok;
}

// Goes through the streaming reader with a grid as its consumer, so both follow the same limits
// and give the same errors.
bool ReadSheetFile(const std::string& path, SheetRows& rows, std::string& error, const SheetLimits& limits) {
  rows.clear();
  GridConsumer grid(rows);
  bool ok = ReadSheetStream(path, grid, error, limits);
  if (!ok) rows.clear();
  return ok;
}
