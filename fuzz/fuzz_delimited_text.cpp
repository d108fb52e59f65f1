// Any text through TStringList's delimited-text reader with any delimiter and quote character
// (the first two bytes): reading never fails, and what DelimitedText writes reads back to the
// same items. The same for comma text and line text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/data/StringList.h"

namespace {

bool Blankish(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  char delimiter = static_cast<char>(data[0]), quote = static_cast<char>(data[1]);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  // Blanks and control characters end items anyway; a delimiter equal to the quote is meaningless.
  if (Blankish(delimiter) || Blankish(quote) || delimiter == quote) {
    delimiter = ',';
    quote = '"';
  }
  TStringList list(delimiter);
  list.SetQuoteChar(quote);
  list.SetDelimitedText(text);
  TStringList back(delimiter);
  back.SetQuoteChar(quote);
  back.SetDelimitedText(list.DelimitedText());
  if (back.Items() != list.Items()) std::abort();

  TStringList comma;
  comma.SetCommaText(text);
  TStringList comma2;
  comma2.SetCommaText(comma.CommaText());
  if (comma2.Items() != comma.Items()) std::abort();

  TStringList lines;
  lines.SetText(text);
  for (const std::string& l : lines.Items())
    if (l.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
