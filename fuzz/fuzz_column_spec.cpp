// Column specifications ("Width=30;Title=序号;Index=0") and LookField texts ("L_ZTBH,VC_FZR") are
// read by the list frame through TStringList's delimited-text rule. The list frame itself needs Qt
// widgets, so this target drives that rule the way the two readers use it: the first line of the
// input is a column specification, the rest a LookField text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/data/StringList.h"

namespace {

std::string AsciiUpper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return s;
}

void ReadColumnSpec(const std::string& text) {
  TStringList items(text.find(';') != std::string::npos ? ';' : ',');
  items.SetDelimitedText(AsciiUpper(text));
  size_t total = 0;
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    total += item.size();
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    if (item.substr(0, eq).size() + item.substr(eq + 1).size() + 1 != item.size()) std::abort();
  }
  // Quotes only ever shorten the text: no item grows past what it was read from.
  if (total > text.size()) std::abort();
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
