/*
 * Turns a parameter text into its root name and decoded attributes, in three passes: the bytes
 * become UTF-8, every character is checked, then a strict scanner reads the tags. The passes share
 * one storage string that may hold the converted text, so it has to outlive the views cut from it.
 * Errors travel as XmlError and become a false return only in ReadXmlParameters; the two qvxml
 * functions let them through to their caller.
 */
#include "platform/data/XmlScan.h"

#include <cstdio>


#include "platform/data/AsciiCase.h"
#include "platform/data/TextCodec.h"
#include "platform/data/Utf8.h"
#include "platform/data/XmlParams.h"

namespace qvxml {

namespace {

// Empty when there is no declaration at the very start, or it is unclosed or its value unquoted;
// ToUtf8 then takes the text as UTF-8.
std::string DeclaredEncoding(std::string_view xml) {
  if (xml.substr(0, 5) != "<?xml") return {};
  size_t end = xml.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = xml.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return {};
  p += 8;
  while (p < decl.size() && (IsXmlSpace(decl[p]) || decl[p] == '=')) ++p;
  if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return {};
  char q = decl[p++];
  size_t e = decl.find(q, p);
  if (e == std::string_view::npos) return {};
  return std::string(decl.substr(p, e - p));
}

// The document as UTF-8 text: the caller's bytes, or a conversion kept in storage.
// XML's EncName: a letter, then letters, digits, '.', '_' and '-'.
bool IsEncodingName(std::string_view n) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (n.empty() || !letter(n[0])) return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::string Hex4(uint32_t cp) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace

std::string_view ToUtf8(std::string_view xml, std::string& storage) {
  // A byte-order mark outranks the declaration: marked UTF-8 that declares "gbk" is still read as
  // UTF-8.
  if (xml.size() >= 3 && static_cast<unsigned char>(xml[0]) == 0xEF && static_cast<unsigned char>(xml[1]) == 0xBB &&
      static_cast<unsigned char>(xml[2]) == 0xBF)
    return xml.substr(3);
  if (xml.size() >= 2 && ((static_cast<unsigned char>(xml[0]) == 0xFF && static_cast<unsigned char>(xml[1]) == 0xFE) ||
                          (static_cast<unsigned char>(xml[0]) == 0xFE && static_cast<unsigned char>(xml[1]) == 0xFF))) {
    if (!ConvertToUtf8("UTF-16", xml, storage)) throw XmlError{"invalid UTF-16 text", XmlError::kEncoding};
    std::string_view v = storage;
    // A mark carried through the conversion would count as text outside the root element, which
    // the scanner refuses.
    if (v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
    return v;
  }
  std::string enc = DeclaredEncoding(xml);
  if (enc.empty() || AsciiEqualsNoCase(enc, "utf-8") || AsciiEqualsNoCase(enc, "utf8")) return xml;
  const char* from = nullptr;
  if (AsciiEqualsNoCase(enc, "gb2312") || AsciiEqualsNoCase(enc, "gbk") || AsciiEqualsNoCase(enc, "gb18030") || AsciiEqualsNoCase(enc, "cp936") ||
      AsciiEqualsNoCase(enc, "windows-936"))
    from = "GB18030";  // a superset of GB2312 and GBK
  else if (AsciiEqualsNoCase(enc, "iso-8859-1") || AsciiEqualsNoCase(enc, "latin1") || AsciiEqualsNoCase(enc, "us-ascii") || AsciiEqualsNoCase(enc, "ascii"))
    from = "ISO-8859-1";
  else if (AsciiEqualsNoCase(enc, "windows-1252"))
    from = "WINDOWS-1252";
  else if (IsEncodingName(enc))
    throw XmlError{"unknown encoding '" + enc + "'", XmlError::kEncoding};
  else
    throw XmlError{"an encoding declaration that names no encoding", XmlError::kEncoding};
  // from is set here, since both branches that leave it null throw.
  if (!ConvertToUtf8(from, xml, storage)) throw XmlError{"the text is not valid " + enc, XmlError::kEncoding};
  return storage;
}



void CheckXmlChars(std::string_view t) {
  for (size_t i = 0; i < t.size();) {
    // NextCodePoint moves i, so the start is kept for the message; offsets count bytes of the
    // UTF-8 text, not of the caller's encoding.
    const size_t at = i;
    uint32_t cp = 0;
    if (!NextCodePoint(t, i, cp)) throw XmlError{"bytes that are not UTF-8 at offset " + std::to_string(at)};
    if (cp == 0) throw XmlError{"a NUL character at offset " + std::to_string(at)};
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
      throw XmlError{"the character U+" + Hex4(cp) + ", which XML does not allow, at offset " + std::to_string(at)};
  }
}

}  // namespace qvxml

bool ReadXmlParameters(std::string_view text, XmlParameters& out, std::string* error, XmlTextFault* fault) {
  if (fault) *fault = XmlTextFault::kNone;
  out = XmlParameters{};
  try {
    std::string storage;
    std::string_view utf8 = qvxml::ToUtf8(text, storage);
    qvxml::CheckXmlChars(utf8);
    qvxml::Scanner sc(utf8, /*strict=*/true);
    qvxml::Tag root;
    if (sc.Next(root) != qvxml::Scanner::kStart) sc.Fail("no root element");
    out.root = std::string(root.name);
    // Copied before scanning on: the views point into storage or the scanner's pool, whose strings
    // are reused by the next start tag.
    for (const qvxml::RawAttr& a : root.attrs) out.attributes.emplace_back(std::string(a.name), std::string(a.value));
    // Runs to the root's end tag, so faults in nested content are found too; for <p/> it returns
    // at once.
    sc.SkipElement(root);
    qvxml::Tag end;
    if (sc.Next(end) != qvxml::Scanner::kDone) sc.Fail("content after the root element");
    return true;
  } catch (const qvxml::XmlError& e) {
    if (error) *error = e.what;
    if (fault)
      *fault = e.kind == qvxml::XmlError::kDocumentType ? XmlTextFault::kDocumentType
               : e.kind == qvxml::XmlError::kEncoding   ? XmlTextFault::kEncoding
                                                        : XmlTextFault::kMalformed;
  }
  // Attributes may already be filled in: <p a="1"><b></p> stores a, then fails on the end tag.
  // Clearing keeps a partial result from the caller.
  out = XmlParameters{};
  return false;
}
