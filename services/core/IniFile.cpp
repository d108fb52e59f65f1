/*
 * Reads and edits ini text as a plain list of lines. Nothing is kept parsed or cached, so each
 * lookup or change loads the whole file again. Finding goes in two steps, first the line range of
 * a section, then the index of a key line inside that range, both ignoring ASCII case. A change
 * edits only the lines it concerns and hands the full list to Save, which is why lines the code
 * does not understand survive. Loading strips a byte order mark and the CR of line ends, and Save
 * does not put them back.
 */
#include "services/core/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <iconv.h>

#include "platform/data/AsciiCase.h"
#include "platform/data/TextCodec.h"
#include "platform/data/SafeFile.h"
#include "platform/os/PrivateFiles.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips blanks and tabs at both ends, and CR only at the right end, where a CRLF line would leave
// one. Text of nothing but blanks gives an empty string, as e stops at b.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}


// Decodes as GB18030, a superset of GBK. If iconv has no such converter the bytes come back
// unchanged, so a caller cannot take the result for valid UTF-8.
std::string GbkToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  // A two-byte GBK character becomes at most three bytes of UTF-8, so twice the input normally
  // suffices; the E2BIG branch covers the rest.
  std::string out(in.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    // iconv has already moved src and dst past what it converted. Only the output has to grow, and
    // dst must be rebuilt from its offset because resize may move the buffer.
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    } else {
      // An undecodable byte: keep a replacement character and go on.
      ++src;
      --srcLeft;
      // The replacement character takes three bytes, so room is made before the copy.
      if (dstLeft < 3) {
        size_t used = static_cast<size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
      }
      std::memcpy(dst, "\xEF\xBF\xBD", 3);
      dst += 3;
      dstLeft -= 3;
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

// Accepts a header with text after the bracket: "[ Main ] x" gives "Main". The name is written
// only on success.
bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t e = t.find(']');
  if (e == std::string::npos) return false;
  name = Trim(t.substr(1, e - 1));
  return true;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Comment lines, headers and
// lines with an empty key are refused.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

// [begin, end) of the section's lines (after its header); begin = npos when it is absent.
void FindSection(const std::vector<std::string>& lines, const std::string& section, size_t& begin, size_t& end) {
  begin = std::string::npos;
  end = lines.size();
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SectionHeader(lines[i], name)) continue;
    // The next header of whatever name closes the range, so when a section name occurs twice only
    // its first block is seen.
    if (begin != std::string::npos) {
      end = i;
      return;
    }
    if (AsciiEqualsNoCase(name, section)) begin = i + 1;
  }
}

// Returns the index of the first matching line, so the first of duplicate keys wins; npos when
// there is none. The value may be null when only the position matters.
size_t FindKey(const std::vector<std::string>& lines, size_t begin, size_t end, const std::string& key, std::string* value) {
  std::string k, v;
  for (size_t i = begin; i < end; ++i)
    if (KeyLine(lines[i], k, v) && AsciiEqualsNoCase(k, key)) {
      if (value) *value = v;
      return i;
    }
  return std::string::npos;
}

bool ParseInt(const std::string& text, int& v) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long r = std::strtol(t.c_str(), &end, 10);
  // The whole text must be a number: "12abc" fails on *end. The explicit bounds matter where long
  // is wider than int, since strtol then accepts 3000000000 without ERANGE.
  if (end == t.c_str() || *end || errno == ERANGE || r < INT32_MIN || r > INT32_MAX) return false;
  v = static_cast<int>(r);
  return true;
}

// Removes one pair of matching quotes, which lets a value keep blanks at its ends. The size test
// stops a lone quote from counting as both ends.
std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

std::string IniFilename() {
  if (const char* f = std::getenv("QV_INI_FILE"); f && *f) return f;
  std::string dir;
  // A relative XDG_CONFIG_HOME is ignored, so the path does not depend on the working directory.
  // It does only when HOME is missing too, where "." stands in.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    dir = x;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home && *home ? home : ".") + "/.config";
  }
  return dir + "/qvlib/qvLib.ini";
}

bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, int& value) {
  TqvIniFile ini(file);
  if (!ini.ValueExists(section, key)) return false;
  // Parsed into a local first, so the caller's value stays untouched on failure.
  int v;
  if (!ParseInt(ini.ReadString(section, key, ""), v)) return false;
  value = v;
  return true;
}

std::vector<std::string> TqvIniFile::Load() const {
  std::ifstream in(fileName_, std::ios::binary);
  std::vector<std::string> lines;
  // A file that cannot be opened reads as an empty list, so lookups give their defaults and a
  // first write creates the file.
  if (!in) return lines;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The mark must go before the lines are split, or it would stick to the first line and hide a
  // section header there.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  size_t p = 0;
  // A final line without a line break is still taken, and a closing line break adds no empty line,
  // so loading and saving again does not grow the file.
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    p = e + 1;
  }
  return lines;
}

void TqvIniFile::Save(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += '\n';
  }
  namespace fs = std::filesystem;
  fs::path target(fileName_);
  if (target.has_parent_path()) MakePrivateDirs(target.parent_path().string());  // the write tells a failure
  std::string error;
  if (!WriteFileWhole(fileName_, text, error)) throw IniFileError("Cannot write " + fileName_ + ": " + error);
}

std::string TqvIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const {
  std::vector<std::string> lines = Load();
  size_t b, e;
  FindSection(lines, section, b, e);
  if (b == std::string::npos) return defaultValue;
  std::string v;
  if (FindKey(lines, b, e, key, &v) == std::string::npos) return defaultValue;
  // Only a stored value is unquoted; the default is returned as given. A key that is present but
  // empty yields an empty string, not the default.
  return Unquote(v);
}

int TqvIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  int v;
  std::string s = ReadString(section, key, "");
  // Hexadecimal values need at least one character after the prefix: "0x1F" gives 31, "0x1G" the
  // default. An absent key arrives as an empty string, which ParseInt refuses, so it gives the
  // default too.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    char* end = nullptr;
    long r = std::strtol(s.c_str() + 2, &end, 16);
    return *end ? defaultValue : static_cast<int>(r);
  }
  return ParseInt(s, v) ? v : defaultValue;
}

bool TqvIniFile::ValueExists(const std::string& section, const std::string& key) const {
  std::vector<std::string> lines = Load();
  size_t b, e;
  FindSection(lines, section, b, e);
  return b != std::string::npos && FindKey(lines, b, e, key, nullptr) != std::string::npos;
}

bool TqvIniFile::SectionExists(const std::string& section) const {
  std::vector<std::string> lines = Load();
  size_t b, e;
  FindSection(lines, section, b, e);
  return b != std::string::npos;
}

void TqvIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // These keys could not be found again: KeyLine would cut at '=', take a leading '[' for a
  // header, or trim outer blanks away.
  if (key.empty() || key.find_first_of("=\r\n[") != std::string::npos || Trim(key) != key)
    throw IniFileError("Invalid ini key '" + key + "'");
  if (section.find_first_of("]\r\n") != std::string::npos) throw IniFileError("Invalid ini section '" + section + "'");
  // A line break in a value would start a new line of the file: it is written as a blank.
  std::string v = value;
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  std::vector<std::string> lines = Load();
  size_t b, e;
  FindSection(lines, section, b, e);
  if (b == std::string::npos) {
    // Keeps one blank line between the new section and the text before it.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(key + "=" + v);
  } else {
    size_t at = FindKey(lines, b, e, key, nullptr);
    if (at != std::string::npos) {
      std::string k, old;
      // Takes the key from the file, so its spelling there is kept even when the caller's case
      // differs.
      KeyLine(lines[at], k, old);
      lines[at] = k + "=" + v;
    } else {
      // Steps back over the blank lines that close the section, so the new key joins the others.
      // With "[A]", "x=1", "", "[B]" the range is 1 to 3 and the key goes in at index 2.
      size_t ins = e;
      while (ins > b && Trim(lines[ins - 1]).empty()) --ins;
      lines.insert(lines.begin() + static_cast<long>(ins), key + "=" + v);
    }
  }
  Save(lines);
}

void TqvIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TqvIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::vector<std::string> lines = Load();
  size_t b, e;
  FindSection(lines, section, b, e);
  if (b == std::string::npos) return;
  // A missing section or key returns without saving, so the file is not rewritten for nothing.
  size_t at = FindKey(lines, b, e, key, nullptr);
  if (at == std::string::npos) return;
  lines.erase(lines.begin() + static_cast<long>(at));
  Save(lines);
}
