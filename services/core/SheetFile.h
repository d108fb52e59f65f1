#pragma once
// Reads a table that operators keep in a spreadsheet: the first sheet of an .xlsx workbook, or a
// .csv text (UTF-8 with or without a byte-order mark, or GB18030 as Chinese spreadsheet programs
// write it). Every cell comes back as its UTF-8 text; missing cells are empty.
//
// The sheet is read as it inflates, one row at a time, and handed to a consumer that keeps only
// what it needs; what is held is counted against a budget, so a small hostile file cannot make
// the reader hold gigabytes.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using SheetRows = std::vector<std::vector<std::string>>;

// The last row and column a spreadsheet program allows (row 1,048,576, column XFD).
inline constexpr uint32_t kSheetMaxRows = 1048576;
inline constexpr uint32_t kSheetMaxColumns = 16384;

struct SheetLimits {
  // A workbook whose parts inflate past this is refused (a small file can unpack to gigabytes).
  uint64_t maxInflatedBytes = uint64_t{200} << 20;
  // The file itself; it is held in memory while it is read.
  uint64_t maxFileBytes = uint64_t{64} << 20;
  // Cells held: rows × the columns kept of them (the import keeps two).
  uint64_t maxCells = uint64_t{1} << 20;
  // Memory held for cells and shared strings (texts and their bookkeeping).
  uint64_t maxHeldBytes = uint64_t{64} << 20;
  // One row (or one shared string) of a sheet's XML.
  uint64_t maxRowBytes = uint64_t{16} << 20;
};

// Progress and cancellation of a read running on another thread.
struct SheetReadControl {
  std::atomic<bool> cancel{false};
  std::atomic<uint32_t> row{0};      // the sheet's row reached
  std::atomic<int> permille{0};      // of the sheet read, when its size is known
};

struct SheetCell {
  uint32_t col = 0;  // 0-based
  std::string text;
};

// What a consumer holds, counted by itself as it keeps rows.
struct SheetHeld {
  uint64_t cells = 0;
  uint64_t bytes = 0;
};

// Takes the rows of a sheet in order. Cells come sparse, in ascending column order.
class SheetConsumer {
 public:
  virtual ~SheetConsumer() = default;
  // Whether cells of this column are wanted: the text of others is not even made.
  virtual bool Wants(uint32_t /*col*/) const { return true; }
  // One row (number 1-based). False stops the read: with error set it fails, with error empty
  // the consumer has all it needs and the read ends well.
  virtual bool Row(uint32_t number, std::vector<SheetCell>& cells, SheetHeld& held, std::string& error) = 0;
};

// Which sheet of a workbook to read (0-based, in the workbook's order); the read fills in the
// names of all its sheets (one empty name for a CSV text).
struct SheetChoice {
  int index = 0;
  std::vector<std::string> names;
};

// Streams the file, whichever of the two kinds its bytes are (the name's extension is not
// trusted). On failure error says why in a sentence for the operator that names the limit met.
// The first sheet unless choice says another.
bool ReadSheetStream(const std::string& path, SheetConsumer& consumer, std::string& error,
                     const SheetLimits& limits = {}, SheetReadControl* control = nullptr,
                     SheetChoice* choice = nullptr);
bool ReadSheetStreamBytes(std::string_view bytes, SheetConsumer& consumer, std::string& error,
                          const SheetLimits& limits = {}, SheetReadControl* control = nullptr,
                          SheetChoice* choice = nullptr);
// The file's bytes under the file-size limit, for reading several of its sheets in turn.
bool ReadSheetFileBytes(const std::string& path, std::string& bytes, std::string& error,
                        const SheetLimits& limits = {});

// The whole sheet as a grid (rows as wide as their last cell), under the same limits.
// On failure rows is empty and error says why.
bool ReadSheetFile(const std::string& path, SheetRows& rows, std::string& error, const SheetLimits& limits = {});
bool ReadSheetBytes(std::string_view bytes, SheetRows& rows, std::string& error, const SheetLimits& limits = {});

// A CSV text: comma-separated (a tab-separated text is read too), fields in double quotes may
// hold commas, line breaks and doubled quotes.
bool ReadCsvText(std::string_view bytes, SheetRows& rows, std::string& error);
