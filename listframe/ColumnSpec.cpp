/*
 * Turns a column specification text into a list of typed settings, in the order of its items. The
 * text is upper-cased and split once, then each "key=value" item is matched against the known keys
 * and its value is read by the reader for that kind: number, flag, alignment or plain text. The
 * readers report failure by returning false, and only an item whose reader succeeded reaches the
 * result. Nothing is kept between calls.
 */
#include "listframe/ColumnSpec.h"

#include <cstdint>

#include "platform/data/StringList.h"

namespace {

// Only the bytes a to z change, so the bytes of Chinese characters in a title pass through intact,
// whatever the locale.
std::string AsciiUpper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return s;
}

std::string TrimBlanks(const std::string& s) {
  // The casts matter where char is signed: UTF-8 bytes above 0x7F would be negative, count as
  // blanks and be cut off a Chinese title.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The platform's integer reading: an optional sign and decimal digits, or '$' and hex digits.
bool ReadInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'X' || s[i + 1] == 'x')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else return false;
    v = v * base + d;
    // The bound is one past INT32_MAX so that "-2147483648" gets through; the check after the sign
    // is applied rejects the same digits without a minus. Stopping here also keeps v * base far
    // inside int64_t.
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  out = int(v);
  return true;
}

// TRUE / FALSE, or a number (0 false, any other true); anything else leaves the setting.
bool ReadBool(const std::string& s, bool& out) {
  // Expects upper-cased input, which ParseColumnSpec supplies.
  if (s == "TRUE") return out = true, true;
  if (s == "FALSE") return out = false, true;
  int n;
  if (!ReadInt(s, n)) return false;
  out = n != 0;
  return true;
}

}  // namespace

// Items are read after upper-casing the whole text, in order (a later item wins); unknown keys,
// empty values and unreadable values give no setting.
std::vector<ColumnSetting> ParseColumnSpec(const std::string& text) {
  std::vector<ColumnSetting> out;
  if (text.empty()) return out;
  // One ';' anywhere makes it the separator, so in "Title=A,B;Width=30" the comma does not split
  // the title.
  TStringList items(text.find(';') != std::string::npos ? ';' : ',');
  items.SetDelimitedText(AsciiUpper(text));
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string key = item.substr(0, eq);
    // Only the first '=' splits the item: "TITLE=A=B" gives the text "A=B".
    std::string value = TrimBlanks(item.substr(eq + 1));
    if (value.empty()) continue;
    ColumnSetting s{};
    bool ok = false;
    if (key == "WIDTH") {
      s.key = ColumnSpecKey::Width;
      ok = ReadInt(value, s.number);
    } else if (key == "TITLE") {
      s.key = ColumnSpecKey::Title;
      s.text = value;
      ok = true;
    } else if (key == "ALIGNMENT" || key == "ALIGN") {
      s.key = ColumnSpecKey::Alignment;
      ok = true;
      // A substring is enough, so "taRightJustify" reads as Right.
      if (value.find("LEFT") != std::string::npos) s.alignment = ColumnSpecAlignment::Left;
      else if (value.find("RIGHT") != std::string::npos) s.alignment = ColumnSpecAlignment::Right;
      else if (value.find("CENTER") != std::string::npos) s.alignment = ColumnSpecAlignment::Center;
      else ok = false;
    } else if (key == "WORDWRAP") {
      s.key = ColumnSpecKey::WordWrap;
      ok = ReadBool(value, s.flag);
    } else if (key == "CHECKBOX" || key == "CHECKBOXS") {
      s.key = ColumnSpecKey::Checkboxes;
      ok = ReadBool(value, s.flag);
    } else if (key == "AUTOWIDTH") {
      s.key = ColumnSpecKey::AutoWidth;
      ok = ReadBool(value, s.flag);
    } else if (key == "INDEX") {
      s.key = ColumnSpecKey::Index;
      ok = ReadInt(value, s.number);
    }
    if (ok) out.push_back(std::move(s));
  }
  return out;
}
