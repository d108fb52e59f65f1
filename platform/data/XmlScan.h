#pragma once
// The strict XML scanner of the recordset reader and of the parameter reader: a non-validating
// scanner that checks well-formedness (tags nest and match, attributes are quoted and unique,
// references are valid), refuses document type declarations (so no entity is ever expanded) and
// hands out start and end tags with their attributes; text between them is checked and skipped.
// Attribute values are normalised as XML requires (tab, CR and LF become blanks).

#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qvxml {

struct XmlError {
  enum Kind { kMalformed, kDocumentType, kEncoding };
  std::string what;
  Kind kind = kMalformed;
};

// The document as UTF-8 text: a byte-order mark, else the declared encoding decides (UTF-8 when
// none; GB2312, GBK, GB18030, CP936, Latin-1, ASCII and Windows-1252 are converted through iconv).
// The result is a view of xml or of storage. XmlError for an unknown encoding or bytes that are
// not valid in the declared one.
std::string_view ToUtf8(std::string_view xml, std::string& storage);

// XmlError unless text is valid UTF-8 made only of characters XML 1.0 allows (no NUL or other
// control character but tab, CR and LF, no U+FFFE or U+FFFF).
void CheckXmlChars(std::string_view text);

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte classes of the scanner, one table look-up per byte of a long answer.
enum : uint8_t { kNameStartByte = 1, kNameByte = 2, kAttrMarkByte = 4 };
inline constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    bool mark = c == '\'' || c == '"' || c == '<' || c == '&' || c == '\t' || c == '\r' || c == '\n';
    t[static_cast<size_t>(c)] = uint8_t((start ? kNameStartByte : 0) | (name ? kNameByte : 0) | (mark ? kAttrMarkByte : 0));
  }
  return t;
}();
inline uint8_t ByteClass(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

// Equality of two short names, inline: they are compared several times per row.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}


// ---------------------------------------------------------------------------------------------
// The scanner

struct RawAttr {
  std::string_view name;
  std::string_view value;  // decoded and normalised
};

struct Tag {
  std::string_view name;
  std::vector<RawAttr> attrs;
  bool empty = false;  // <a/>
};

inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Scanner {
 public:
  // strict: references must name characters XML allows, and an XML declaration may only open the
  // document (the parameter reader; the recordset reader takes the control-character references
  // its writer makes).
  explicit Scanner(std::string_view s, bool strict = false) : s_(s), strict_(strict) {}

  enum Kind { kStart, kEnd, kDone };

  // The next start or end tag; text, comments, processing instructions and CDATA between them are
  // checked and skipped. Outside the root element only blanks, comments and PIs may stand.
  Kind Next(Tag& tag) {
    for (;;) {
      size_t lt = s_.find('<', p_);
      if (lt == std::string_view::npos) {
        CheckText(p_, s_.size());
        p_ = s_.size();
        if (!open_.empty()) Fail("the document ends inside <" + std::string(open_.back()) + ">");
        if (!sawRoot_) Fail("no root element");
        return kDone;
      }
      CheckText(p_, lt);
      p_ = lt + 1;
      if (p_ >= s_.size()) Fail("the document ends inside a tag");
      char c = s_[p_];
      if (c == '?') {
        if (strict_ && lt != 0 && IsXmlDeclaration(p_ + 1)) Fail("an XML declaration that does not open the document");
        SkipPast("?>", "an unclosed processing instruction");
      } else if (c == '!') {
        if (s_.substr(p_, 3) == "!--") {
          p_ += 3;
          SkipPast("-->", "an unclosed comment");
        } else if (s_.substr(p_, 8) == "![CDATA[") {
          if (open_.empty()) Fail("CDATA outside the root element");
          p_ += 8;
          SkipPast("]]>", "an unclosed CDATA section");
        } else if (s_.substr(p_, 8) == "!DOCTYPE") {
          throw XmlError{"document type declarations are not accepted", XmlError::kDocumentType};
        } else {
          Fail("an unknown markup declaration");
        }
      } else if (c == '/') {
        ++p_;
        std::string_view name = ReadName();
        SkipSpace();
        Expect('>');
        if (open_.empty() || !SameName(open_.back(), name)) Fail("the end tag </" + std::string(name) + "> does not match");
        open_.pop_back();
        tag.name = name;
        return kEnd;
      } else {
        if (open_.empty() && sawRoot_) Fail("a second root element");
        ReadStartTag(tag);
        sawRoot_ = true;
        if (!tag.empty) open_.push_back(tag.name);
        return kStart;
      }
    }
  }

  // Skips the content of the element whose start tag was just read, up to its end tag.
  void SkipElement(const Tag& start) {
    if (start.empty) return;
    size_t depth = open_.size();
    Tag t;
    while (open_.size() >= depth) {
      if (Next(t) == kDone) Fail("unexpected end");
    }
  }

  size_t Depth() const { return open_.size(); }
  size_t Offset() const { return p_; }  // where the scanner stands in the text
  size_t Size() const { return s_.size(); }
  std::string_view Text() const { return s_; }
  // Goes on at offset, past content checked apart (rows read in parallel).
  void ResumeAt(size_t offset) { p_ = offset; }

  // For a run of elements scanned apart from their document: the next one, which must be an empty
  // element named name with only blanks before it; false at the run's end. XmlError for anything
  // else (text, markup of another kind, content, a malformed tag).
  bool NextEmptyElement(Tag& tag, std::string_view name) {
    while (p_ < s_.size() && IsXmlSpace(s_[p_])) ++p_;
    if (p_ == s_.size()) return false;
    if (s_[p_] != '<') Fail("text in a run of rows");
    ++p_;
    ReadStartTag(tag);
    if (!tag.empty || !SameName(tag.name, name)) Fail("not an empty row");
    return true;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw XmlError{"malformed XML: " + what + " at offset " + std::to_string(p_)};
  }

 private:
  static bool NameStart(unsigned char c) { return kByteClass[c] & kNameStartByte; }
  static bool NameChar(unsigned char c) { return kByteClass[c] & kNameByte; }

  // "xml" as a processing instruction's whole target, in any letter case.
  bool IsXmlDeclaration(size_t at) const {
    if (at + 3 > s_.size()) return false;
    for (size_t i = 0; i < 3; ++i)
      if ((s_[at + i] | 0x20) != "xml"[i]) return false;
    return at + 3 == s_.size() || IsXmlSpace(s_[at + 3]) || s_[at + 3] == '?';
  }
  void SkipSpace() {
    while (p_ < s_.size() && IsXmlSpace(s_[p_])) ++p_;
  }
  void Expect(char c) {
    if (p_ >= s_.size() || s_[p_] != c) Fail(std::string("'") + c + "' expected");
    ++p_;
  }
  void SkipPast(std::string_view end, const char* what) {
    size_t e = s_.find(end, p_);
    if (e == std::string_view::npos) Fail(what);
    p_ = e + end.size();
  }
  std::string_view ReadName() {
    size_t b = p_;
    if (p_ >= s_.size() || !NameStart(static_cast<unsigned char>(s_[p_]))) Fail("a name expected");
    ++p_;
    while (p_ < s_.size() && NameChar(static_cast<unsigned char>(s_[p_]))) ++p_;
    return s_.substr(b, p_ - b);
  }

  // Character data: outside the root only blanks; references inside must be valid.
  void CheckText(size_t b, size_t e) {
    if (open_.empty()) {
      for (size_t i = b; i < e; ++i)
        if (!IsXmlSpace(s_[i])) {
          p_ = i;
          Fail("text outside the root element");
        }
      return;
    }
    for (size_t i = b; i < e; ++i)
      if (s_[i] == '&') {
        size_t q = i;
        std::string sink;
        DecodeRef(q, sink);
      }
  }

  // Decodes the reference at s_[i] == '&' into out; i ends after the ';'.
  void DecodeRef(size_t& i, std::string& out) {
    size_t semi = s_.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) {
      p_ = i;
      Fail("an invalid reference");
    }
    std::string_view r = s_.substr(i + 1, semi - i - 1);
    if (r == "lt") out += '<';
    else if (r == "gt") out += '>';
    else if (r == "amp") out += '&';
    else if (r == "apos") out += '\'';
    else if (r == "quot") out += '"';
    else if (r.size() >= 2 && r[0] == '#') {
      uint32_t cp = 0;
      bool hex = r[1] == 'x';
      std::string_view digits = r.substr(hex ? 2 : 1);
      auto res = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
          (cp >= 0xD800 && cp <= 0xDFFF) ||
          (strict_ && ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || cp == 0xFFFE || cp == 0xFFFF))) {
        p_ = i;
        Fail("an invalid character reference");
      }
      AppendUtf8(out, cp);
    } else {
      p_ = i;
      Fail("an undeclared entity '&" + std::string(r) + ";'");
    }
    i = semi + 1;
  }

  // The attributes of a start tag. The hottest loop of a long answer: it walks a local pointer,
  // which the compiler keeps in a register (the member would be reloaded after every store).
  void ReadStartTag(Tag& tag) {
    tag.name = ReadName();
    tag.attrs.clear();
    tag.empty = false;
    size_t used = 0;
    const char* const base = s_.data();
    const char* const end = base + s_.size();
    const char* p = base + p_;
    auto fail = [&](const char* at, const std::string& what) {
      p_ = static_cast<size_t>(at - base);
      Fail(what);
    };
    auto skipSpace = [&] {
      while (p < end && IsXmlSpace(*p)) ++p;
    };
    for (;;) {
      const char* before = p;
      skipSpace();
      if (p >= end) fail(p, "the document ends inside a tag");
      char c = *p;
      if (c == '>') {
        ++p;
        break;
      }
      if (c == '/') {
        ++p;
        if (p >= end || *p != '>') fail(p, "'>' expected");
        ++p;
        tag.empty = true;
        break;
      }
      if (p == before) fail(p, "a blank expected between attributes");
      RawAttr a;
      const char* nb = p;
      if (!NameStart(static_cast<unsigned char>(*p))) fail(p, "a name expected");
      ++p;
      while (p < end && NameChar(static_cast<unsigned char>(*p))) ++p;
      a.name = std::string_view(nb, static_cast<size_t>(p - nb));
      skipSpace();
      if (p >= end || *p != '=') fail(p, "'=' expected");
      ++p;
      skipSpace();
      if (p >= end || (*p != '\'' && *p != '"')) fail(p, "a quoted attribute value expected");
      const char q = *p++;
      const char* vb = p;
      bool plain = true;
      for (; p < end; ++p) {
        char ch = *p;
        if (!(ByteClass(ch) & kAttrMarkByte)) continue;
        if (ch == q) break;
        if (ch == '<') fail(p, "'<' in an attribute value");
        if (ch == '&' || ch == '\t' || ch == '\r' || ch == '\n') plain = false;
      }
      if (p >= end) fail(vb, "an unclosed attribute value");
      const size_t vi = static_cast<size_t>(vb - base), ve = static_cast<size_t>(p - base);
      ++p;
      if (plain) {
        a.value = std::string_view(vb, ve - vi);
      } else {
        p_ = static_cast<size_t>(p - base);
        if (used == pool_.size()) pool_.emplace_back();
        std::string& out = pool_[used++];
        out.clear();
        for (size_t k = vi; k < ve;) {
          char ch = s_[k];
          if (ch == '&') {
            DecodeRef(k, out);
          } else if (ch == '\r') {
            out += ' ';
            k += (k + 1 < ve && s_[k + 1] == '\n') ? 2 : 1;
          } else {
            out += (ch == '\t' || ch == '\n') ? ' ' : ch;
            ++k;
          }
        }
        a.value = out;
      }
      if (IsRepeated(tag, a.name)) fail(p, "the attribute '" + std::string(a.name) + "' is given twice");
      tag.attrs.push_back(a);
    }
    p_ = static_cast<size_t>(p - base);
  }

  // Whether the tag already has an attribute of that name. A row's few attributes are compared
  // in place; past that a hash set of the names keeps a tag of n attributes at O(n).
  bool IsRepeated(const Tag& tag, std::string_view name) {
    constexpr size_t kCompareInPlace = 16;
    const size_t n = tag.attrs.size();
    if (n < kCompareInPlace) {
      for (const RawAttr& o : tag.attrs)
        if (SameName(o.name, name)) return true;
      return false;
    }
    if (n == kCompareInPlace) {
      names_.clear();
      for (const RawAttr& o : tag.attrs) names_.insert(o.name);
    }
    return !names_.insert(name).second;
  }

  std::string_view s_;
  size_t p_ = 0;
  std::unordered_set<std::string_view> names_;  // names of the current tag, once it has many
  std::vector<std::string_view> open_;
  std::deque<std::string> pool_;  // decoded values of the current tag
  bool sawRoot_ = false;
  bool strict_ = false;
};

}  // namespace qvxml
