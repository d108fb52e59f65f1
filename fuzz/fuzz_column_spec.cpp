// Column specifications ("Width=30;Title=序号;Index=0") through the list frame's own reader, and
// LookField texts ("L_ZTBH,VC_FZR") through TStringList's delimited-text rule the way the frame
// uses it: the first line of the input is a column specification, the rest a LookField text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "listframe/ColumnSpec.h"
#include "platform/data/StringList.h"

namespace {

void ReadColumnSpec(const std::string& text) {
  std::vector<ColumnSetting> settings = ParseColumnSpec(text);
  size_t total = 0;
  for (const ColumnSetting& s : settings) {
    total += s.text.size();
    if (s.key != ColumnSpecKey::Title && !s.text.empty()) std::abort();
  }
  // Quotes only ever shorten the text: no title grows past what it was read from.
  if (total > text.size()) std::abort();
  if (ParseColumnSpec(text) != settings) std::abort();
}

void ReadLookField(std::string v) {
  size_t b = v.find_first_not_of(" \t\r\n");
  size_t e = v.find_last_not_of(" \t\r\n");
  v = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
  if (v.empty()) return;
  for (char& c : v)
    if (c == ',' || c == '|') c = ';';
  if (!v.empty() && v.front() == ';') v.erase(0, 1);
  if (!v.empty() && v.back() == ';') v.pop_back();
  TStringList keys(';');
  keys.SetDelimitedText(v);
  for (int i = 0; i < keys.Count(); ++i) (void)keys.IndexOf(keys[i]);
  TStringList again(';');
  again.SetDelimitedText(keys.DelimitedText());
  if (again.Items() != keys.Items()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  ReadColumnSpec(text.substr(0, nl));
  if (nl != std::string::npos) ReadLookField(text.substr(nl + 1));
  return 0;
}
