#pragma once
// Reads a table that operators keep in a spreadsheet: the first sheet of an .xlsx workbook, or a
// .csv text (UTF-8 with or without a byte-order mark, or GB18030 as Chinese spreadsheet programs
// write it). Every cell comes back as its UTF-8 text; missing cells are empty.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using SheetRows = std::vector<std::vector<std::string>>;

struct SheetLimits {
  // A workbook whose parts inflate past this is refused (a small file can unpack to gigabytes).
  uint64_t maxInflatedBytes = uint64_t{200} << 20;
};

// Reads the file, whichever of the two kinds its bytes are (the name's extension is not trusted).
// On failure rows is empty and error says why in a sentence for the operator.
bool ReadSheetFile(const std::string& path, SheetRows& rows, std::string& error, const SheetLimits& limits = {});

// The same for bytes already in memory.
bool ReadSheetBytes(std::string_view bytes, SheetRows& rows, std::string& error, const SheetLimits& limits = {});

// A CSV text: comma-separated (a tab-separated text is read too), fields in double quotes may
// hold commas, line breaks and doubled quotes.
bool ReadCsvText(std::string_view bytes, SheetRows& rows, std::string& error);
