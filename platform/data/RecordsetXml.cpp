// Reading and writing recordsets in the XML persistence format (s:Schema + rs:data with z:row).

#include "platform/data/RecordsetXml.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <iconv.h>

#include <pugixml.hpp>

#include "platform/data/RecordsetStore.h"

namespace {

constexpr const char* kNsS = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char* kNsDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char* kNsRs = "urn:schemas-microsoft-com:rowset";
constexpr const char* kNsZ = "#RowsetSchema";

struct LoadError {
  std::string what;
};

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool EqNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---------------------------------------------------------------------------------------------
// Encodings: the declaration's encoding is honoured through iconv; the parser sees UTF-8.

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

bool Iconv(const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool ok = true;
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    ok = false;  // an invalid or truncated sequence
    break;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return ok;
}

// The document as UTF-8 text, with a non-UTF-8 declaration's bytes converted.
std::string ToUtf8(std::string_view xml) {
  if (xml.size() >= 3 && static_cast<unsigned char>(xml[0]) == 0xEF && static_cast<unsigned char>(xml[1]) == 0xBB &&
      static_cast<unsigned char>(xml[2]) == 0xBF)
    return std::string(xml.substr(3));
  if (xml.size() >= 2 && ((static_cast<unsigned char>(xml[0]) == 0xFF && static_cast<unsigned char>(xml[1]) == 0xFE) ||
                          (static_cast<unsigned char>(xml[0]) == 0xFE && static_cast<unsigned char>(xml[1]) == 0xFF))) {
    std::string out;
    if (!Iconv("UTF-16", xml, out)) throw LoadError{"invalid UTF-16 text"};
    if (out.size() >= 3 && out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    return out;
  }
  std::string enc = DeclaredEncoding(xml);
  if (enc.empty() || EqNoCase(enc, "utf-8") || EqNoCase(enc, "utf8")) return std::string(xml);
  const char* from = nullptr;
  if (EqNoCase(enc, "gb2312") || EqNoCase(enc, "gbk") || EqNoCase(enc, "gb18030") || EqNoCase(enc, "cp936") ||
      EqNoCase(enc, "windows-936"))
    from = "GB18030";  // a superset of GB2312 and GBK
  else if (EqNoCase(enc, "iso-8859-1") || EqNoCase(enc, "latin1") || EqNoCase(enc, "us-ascii") || EqNoCase(enc, "ascii"))
    from = "ISO-8859-1";
  else if (EqNoCase(enc, "windows-1252"))
    from = "WINDOWS-1252";
  else
    throw LoadError{"unknown encoding '" + enc + "'"};
  std::string out;
  if (!Iconv(from, xml, out)) throw LoadError{"the text is not valid " + enc};
  return out;
}

// ---------------------------------------------------------------------------------------------
// Namespaces: prefixes are resolved by URI from the declarations on the element and above.

struct Prefixes {
  std::string s, dt, rs, z;  // "s:" etc., or "" for a default namespace
  bool hasS = false, hasDt = false, hasRs = false, hasZ = false;

  void Scan(const pugi::xml_node& n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      std::string prefix;
      if (name == "xmlns")
        prefix = "";
      else if (name.substr(0, 6) == "xmlns:")
        prefix = std::string(name.substr(6)) + ":";
      else
        continue;
      std::string_view uri = a.value();
      if (EqNoCase(uri, kNsS)) {
        s = prefix;
        hasS = true;
      } else if (EqNoCase(uri, kNsDt)) {
        dt = prefix;
        hasDt = true;
      } else if (uri == kNsRs) {
        rs = prefix;
        hasRs = true;
      } else if (uri == kNsZ) {
        z = prefix;
        hasZ = true;
      }
    }
  }
};

bool IsNamed(const pugi::xml_node& n, const std::string& prefix, const char* local) {
  std::string_view name = n.name();
  return name.size() == prefix.size() + std::strlen(local) && name.substr(0, prefix.size()) == prefix &&
         name.substr(prefix.size()) == local;
}

const char* Attr(const pugi::xml_node& n, const std::string& prefix, const char* local) {
  if (prefix.empty()) {
    pugi::xml_attribute a = n.attribute(local);
    return a ? a.value() : nullptr;
  }
  std::string q = prefix + local;
  pugi::xml_attribute a = n.attribute(q.c_str());
  return a ? a.value() : nullptr;
}

bool IsTrue(const char* v) {
  return v && (EqNoCase(v, "true") || std::strcmp(v, "1") == 0 || std::strcmp(v, "-1") == 0);
}

int ToIntAttr(const char* v) {
  if (!v) return 0;
  int r = 0;
  std::from_chars(v, v + std::strlen(v), r);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Schema

struct ColumnDef {
  RsField field;
  std::string xmlName;
  int number = 0;
  bool base64 = false;
};

TFieldType TypeOf(std::string_view dt, std::string_view dbtype, bool isLong, bool fixed) {
  auto is = [&](const char* s) { return EqNoCase(dt, s); };
  auto db = [&](const char* s) { return EqNoCase(dbtype, s); };
  if (dt.empty()) return isLong ? ftWideMemo : ftWideString;
  if (is("int") || is("i4")) return ftInteger;
  if (is("i2")) return ftSmallint;
  if (is("i1")) return ftShortint;
  if (is("i8") || is("ui8")) return ftLargeint;
  if (is("ui1")) return ftByte;
  if (is("ui2")) return ftWord;
  if (is("ui4")) return ftLongWord;
  if (is("r4")) return ftSingle;
  if (is("float") || is("r8")) return ftFloat;
  if (is("number") || is("fixed.14.4")) return db("currency") || is("fixed.14.4") ? ftCurrency : ftBCD;
  if (is("boolean")) return ftBoolean;
  if (is("dateTime") || is("dateTime.tz")) return ftDateTime;
  if (is("date")) return ftDate;
  if (is("time") || is("time.tz")) return ftTime;
  if (is("uuid")) return ftGuid;
  if (is("bin.hex") || is("bin.base64")) return isLong ? ftBlob : fixed ? ftBytes : ftVarBytes;
  bool narrow = db("str") || db("char") || db("varchar");
  if (isLong) return narrow ? ftMemo : ftWideMemo;
  if (fixed) return narrow ? ftFixedChar : ftFixedWideChar;
  return narrow ? ftString : ftWideString;
}

ColumnDef ReadAttributeType(const pugi::xml_node& at, const Prefixes& px) {
  ColumnDef c;
  const char* name = at.attribute("name").value();
  c.xmlName = name;
  const char* realName = Attr(at, px.rs, "name");
  c.field.name = realName ? realName : name;
  c.number = ToIntAttr(Attr(at, px.rs, "number"));
  c.field.key = IsTrue(Attr(at, px.rs, "keycolumn"));
  c.field.hidden = IsTrue(Attr(at, px.rs, "hidden"));
  bool nullable = IsTrue(Attr(at, px.rs, "nullable"));
  // The data type sits on s:datatype or directly on the attribute type.
  pugi::xml_node dtNode = at;
  for (pugi::xml_node ch = at.first_child(); ch; ch = ch.next_sibling())
    if (ch.type() == pugi::node_element && IsNamed(ch, px.s, "datatype")) {
      dtNode = ch;
      break;
    }
  auto get = [&](const std::string& prefix, const char* local) -> const char* {
    const char* v = Attr(dtNode, prefix, local);
    return v ? v : Attr(at, prefix, local);
  };
  const char* dt = get(px.dt, "type");
  const char* dbtype = get(px.rs, "dbtype");
  c.field.isLong = IsTrue(get(px.rs, "long"));
  c.field.fixedLength = IsTrue(get(px.rs, "fixedlength"));
  c.field.size = ToIntAttr(get(px.dt, "maxLength"));
  c.field.precision = ToIntAttr(get(px.rs, "precision"));
  c.field.numericScale = ToIntAttr(get(px.rs, "scale"));
  c.field.nullable = nullable || IsTrue(get(px.rs, "maybenull"));
  c.field.type = TypeOf(dt ? dt : "", dbtype ? dbtype : "", c.field.isLong, c.field.fixedLength);
  c.base64 = dt && EqNoCase(dt, "bin.base64");
  return c;
}

// ---------------------------------------------------------------------------------------------
// Values

bool ParseInt(std::string_view s, int64_t& v) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& v) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (neg) v = -v;
  return true;
}

// Canonical decimal text ("-12.5", "0") of a plain decimal number; false when it is none.
bool CanonicalDecimal(std::string_view s, std::string& out) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  size_t ib = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view ip = s.substr(ib, i - ib);
  std::string_view fp;
  if (i < s.size() && s[i] == '.') {
    size_t fb = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fp = s.substr(fb, i - fb);
  }
  if (i != s.size() || (ip.empty() && fp.empty())) {
    // An exponent form ("1.5E-3"): through a double, written out plainly.
    double d;
    if (!ParseDouble(s, d) || !std::isfinite(d)) return false;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, neg ? -d : d, std::chars_format::fixed);
    std::string_view plain(buf, static_cast<size_t>(r.ptr - buf));
    if (plain.find_first_of("eE") != std::string_view::npos) return false;
    return CanonicalDecimal(plain, out);
  }
  while (!ip.empty() && ip.front() == '0') ip.remove_prefix(1);
  while (!fp.empty() && fp.back() == '0') fp.remove_suffix(1);
  out.clear();
  if (neg && !(ip.empty() && fp.empty())) out += '-';
  if (ip.empty())
    out += '0';
  else
    out.append(ip);
  if (!fp.empty()) {
    out += '.';
    out.append(fp);
  }
  return true;
}

bool ParseCurrency(std::string_view s, int64_t& v) {
  std::string t;
  if (!CanonicalDecimal(s, t)) return false;
  try {
    v = Variant::FromDecimal(t).ToCurrency();
  } catch (const ConversionError&) {
    return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size() / 2);
  int hi = -1;
  for (char c : s) {
    if (IsXmlSpace(c)) continue;
    int d = HexDigit(c);
    if (d < 0) return false;
    if (hi < 0) {
      hi = d;
    } else {
      out += static_cast<char>(hi * 16 + d);
      hi = -1;
    }
  }
  return hi < 0;
}

bool DecodeBase64(std::string_view s, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    if (IsXmlSpace(c) || c == '=') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return true;
}

// One parsed cell.
struct Cell {
  bool set = false;   // a value was given (or forced to Null)
  bool null = true;
  uint64_t bits = 0;
  std::string text;
};

class Loader {
 public:
  Loader(std::vector<ColumnDef> cols, std::vector<bool> base64) : cols_(std::move(cols)), base64_(std::move(base64)) {
    std::vector<RsField> fields;
    for (const ColumnDef& c : cols_) fields.push_back(c.field);
    store_ = std::make_shared<RecordsetStore>(std::move(fields));
    for (size_t i = 0; i < cols_.size(); ++i) byName_.emplace(cols_[i].xmlName, static_cast<int>(i));
    filled_.resize(cols_.size());
  }

  void Reserve(size_t rows) {
    for (StoreColumn& c : store_->columns) {
      c.cells.reserve(rows);
      c.nulls.reserve(rows);
    }
    store_->deleted.reserve(rows);
  }

  int ColumnOf(std::string_view name, size_t hint) const {
    if (hint < cols_.size() && cols_[hint].xmlName == name) return static_cast<int>(hint);
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? -1 : it->second;
  }

  void Parse(int col, std::string_view v, Cell& c) {
    StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
    c.set = true;
    c.null = false;
    switch (sc.kind) {
      case CellKind::Int: {
        int64_t x;
        if (!ParseInt(v, x)) Bad(col, v);
        c.bits = static_cast<uint64_t>(x);
        break;
      }
      case CellKind::Bool: {
        std::string_view t = v;
        while (!t.empty() && IsXmlSpace(t.back())) t.remove_suffix(1);
        while (!t.empty() && IsXmlSpace(t.front())) t.remove_prefix(1);
        if (EqNoCase(t, "true") || t == "1" || t == "-1")
          c.bits = 1;
        else if (EqNoCase(t, "false") || t == "0")
          c.bits = 0;
        else
          Bad(col, v);
        break;
      }
      case CellKind::Currency: {
        int64_t x;
        if (!ParseCurrency(v, x)) Bad(col, v);
        c.bits = static_cast<uint64_t>(x);
        break;
      }
      case CellKind::Double: {
        double d;
        if (!ParseDouble(v, d)) Bad(col, v);
        std::memcpy(&c.bits, &d, sizeof d);
        break;
      }
      case CellKind::Date: {
        double d;
        if (!TextToDateTime(std::string(v), d)) Bad(col, v);
        std::memcpy(&c.bits, &d, sizeof d);
        break;
      }
      case CellKind::Decimal:
        if (!CanonicalDecimal(v, c.text)) Bad(col, v);
        break;
      case CellKind::Bytes:
        if (!(base64_[static_cast<size_t>(col)] ? DecodeBase64(v, c.text) : DecodeHex(v, c.text))) Bad(col, v);
        break;
      case CellKind::Text: c.text.assign(v); break;
    }
  }

  void Push(int col, const Cell& c) {
    StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
    if (c.null) {
      sc.PushNull();
    } else if (sc.kind == CellKind::Text || sc.kind == CellKind::Bytes || sc.kind == CellKind::Decimal) {
      sc.PushText(c.text);
    } else {
      sc.cells.push_back(c.bits);
      sc.nulls.push_back(0);
    }
  }

  // A plain or inserted row: values go straight into the columns.
  void AddRow(const pugi::xml_node& row, const std::string& forceNullAttr) {
    std::fill(filled_.begin(), filled_.end(), 0);
    size_t hint = 0;
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute(), ++hint) {
      std::string_view name = a.name();
      int col = ColumnOf(name, hint);
      if (col < 0) continue;  // rs:forcenull and attributes of no column
      if (filled_[static_cast<size_t>(col)]) throw LoadError{"attribute '" + std::string(name) + "' given twice in a row"};
      filled_[static_cast<size_t>(col)] = 1;
      const char* v = a.value();
      StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
      if (sc.kind == CellKind::Text) {
        sc.PushText(v);
        continue;
      }
      if (sc.kind == CellKind::Int) {
        int64_t x;
        if (ParseInt(v, x)) {
          sc.PushInt(x);
          continue;
        }
      }
      Parse(col, v, scratch_);
      Push(col, scratch_);
    }
    if (!forceNullAttr.empty()) ForceNull(row, forceNullAttr, [&](int col) {
        if (filled_[static_cast<size_t>(col)]) {
          Undo(col);
        } else {
          store_->columns[static_cast<size_t>(col)].PushNull();
          filled_[static_cast<size_t>(col)] = 1;
        }
      });
    for (size_t i = 0; i < filled_.size(); ++i)
      if (!filled_[i]) store_->columns[i].PushNull();
    Finish();
  }

  // An updated row: the original values with the changed ones laid over them.
  void AddUpdatedRow(const pugi::xml_node& original, const pugi::xml_node& changed, const std::string& forceNullAttr) {
    std::vector<Cell> cells(cols_.size());
    Read(original, cells);
    if (changed) {
      Read(changed, cells);
      ForceNull(changed, forceNullAttr, [&](int col) {
        cells[static_cast<size_t>(col)].null = true;
        cells[static_cast<size_t>(col)].set = true;
      });
    }
    for (size_t i = 0; i < cells.size(); ++i) Push(static_cast<int>(i), cells[i]);
    Finish();
  }

  std::shared_ptr<RecordsetStore> TakeStore() { return std::move(store_); }

 private:
  [[noreturn]] void Bad(int col, std::string_view v) const {
    std::string shown(v.substr(0, 40));
    throw LoadError{"row " + std::to_string(store_->rowCount + 1) + ": '" + shown + "' is not a valid " +
                    FieldTypeName(cols_[static_cast<size_t>(col)].field.type) + " value for field '" +
                    cols_[static_cast<size_t>(col)].field.name + "'"};
  }

  void Read(const pugi::xml_node& row, std::vector<Cell>& cells) {
    size_t hint = 0;
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute(), ++hint) {
      int col = ColumnOf(a.name(), hint);
      if (col < 0) continue;
      Parse(col, a.value(), cells[static_cast<size_t>(col)]);
    }
  }

  template <class F>
  void ForceNull(const pugi::xml_node& row, const std::string& attrName, F&& apply) {
    pugi::xml_attribute fa = row.attribute(attrName.c_str());
    if (!fa) return;
    std::string_view list = fa.value();
    size_t p = 0;
    while (p < list.size()) {
      while (p < list.size() && IsXmlSpace(list[p])) ++p;
      size_t e = p;
      while (e < list.size() && !IsXmlSpace(list[e])) ++e;
      if (e > p) {
        int col = ColumnOf(list.substr(p, e - p), cols_.size());
        if (col >= 0) apply(col);
      }
      p = e;
    }
  }

  // Replaces the value just pushed to a column by a Null (a forced null on a given attribute).
  void Undo(int col) {
    StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
    sc.cells.back() = 0;
    sc.nulls.back() = 1;
  }

  void Finish() {
    store_->deleted.push_back(0);
    if (++store_->rowCount == 0xffffffffu) throw LoadError{"too many rows"};
  }

  std::vector<ColumnDef> cols_;
  std::vector<bool> base64_;
  std::shared_ptr<RecordsetStore> store_;
  std::unordered_map<std::string, int> byName_;
  std::vector<uint8_t> filled_;
  Cell scratch_;
};

RecordsetPtr Load(std::string_view xml, std::string& error) {
  std::string text = ToUtf8(xml);
  // Document types may declare entities; answers never carry one, so such text is refused.
  if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos)
    throw LoadError{"document type declarations are not accepted"};
  pugi::xml_document doc;
  pugi::xml_parse_result pr =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!pr) throw LoadError{std::string("malformed XML: ") + pr.description() + " at offset " + std::to_string(pr.offset)};
  pugi::xml_node root = doc.document_element();
  std::string_view rootName = root.name();
  size_t colon = rootName.find(':');
  if (!root || (colon == std::string_view::npos ? rootName : rootName.substr(colon + 1)) != "xml")
    throw LoadError{"the root element is not <xml>"};
  Prefixes px;
  px.Scan(root);

  pugi::xml_node schema, data;
  for (pugi::xml_node ch = root.first_child(); ch; ch = ch.next_sibling()) {
    if (ch.type() != pugi::node_element) continue;
    Prefixes local = px;
    local.Scan(ch);
    if (!schema && local.hasS && IsNamed(ch, local.s, "Schema")) schema = ch;
    else if (!data && local.hasRs && IsNamed(ch, local.rs, "data")) data = ch;
  }
  if (!schema) throw LoadError{"no s:Schema element"};
  if (!data) throw LoadError{"no rs:data element"};
  px.Scan(schema);

  // The row element type: the one named "row", else the first.
  pugi::xml_node rowType;
  for (pugi::xml_node ch = schema.first_child(); ch; ch = ch.next_sibling())
    if (ch.type() == pugi::node_element && IsNamed(ch, px.s, "ElementType")) {
      if (!rowType) rowType = ch;
      if (std::string_view(ch.attribute("name").value()) == "row") {
        rowType = ch;
        break;
      }
    }
  if (!rowType) throw LoadError{"no s:ElementType in the schema"};
  std::string rowTypeName = rowType.attribute("name").value();

  std::vector<ColumnDef> cols;
  for (pugi::xml_node ch = rowType.first_child(); ch; ch = ch.next_sibling()) {
    if (ch.type() != pugi::node_element) continue;
    if (IsNamed(ch, px.s, "AttributeType")) {
      cols.push_back(ReadAttributeType(ch, px));
    } else if (IsNamed(ch, px.s, "attribute")) {
      // A reference to an attribute type declared in the schema outside the element type.
      std::string_view type = ch.attribute("type").value();
      pugi::xml_node found;
      for (pugi::xml_node at = schema.first_child(); at && !found; at = at.next_sibling())
        if (at.type() == pugi::node_element && IsNamed(at, px.s, "AttributeType") && type == at.attribute("name").value())
          found = at;
      if (!found) throw LoadError{"s:attribute refers to an undeclared type '" + std::string(type) + "'"};
      cols.push_back(ReadAttributeType(found, px));
    }
  }
  if (cols.empty()) throw LoadError{"the schema declares no columns"};
  bool numbered = true;
  for (const ColumnDef& c : cols) numbered = numbered && c.number > 0;
  if (numbered)
    std::stable_sort(cols.begin(), cols.end(), [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  std::vector<bool> base64;
  for (const ColumnDef& c : cols) base64.push_back(c.base64);

  Prefixes dpx = px;
  dpx.Scan(data);
  const std::string rowName = dpx.z + rowTypeName;
  const std::string forceNull = dpx.rs + "forcenull";
  Loader loader(std::move(cols), std::move(base64));
  size_t count = 0;
  for (pugi::xml_node ch = data.first_child(); ch; ch = ch.next_sibling()) ++count;
  loader.Reserve(count);

  for (pugi::xml_node ch = data.first_child(); ch; ch = ch.next_sibling()) {
    if (ch.type() != pugi::node_element) continue;
    if (ch.name() == rowName) {
      loader.AddRow(ch, forceNull);
    } else if (IsNamed(ch, dpx.rs, "insert")) {
      for (pugi::xml_node r = ch.first_child(); r; r = r.next_sibling())
        if (r.type() == pugi::node_element && r.name() == rowName) loader.AddRow(r, forceNull);
    } else if (IsNamed(ch, dpx.rs, "update")) {
      pugi::xml_node original;
      for (pugi::xml_node r = ch.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element) continue;
        if (IsNamed(r, dpx.rs, "original")) {
          if (original) loader.AddUpdatedRow(original, pugi::xml_node(), forceNull);
          original = r.child(rowName.c_str());
        } else if (r.name() == rowName) {
          if (original)
            loader.AddUpdatedRow(original, r, forceNull);
          else
            loader.AddRow(r, forceNull);
          original = pugi::xml_node();
        }
      }
      if (original) loader.AddUpdatedRow(original, pugi::xml_node(), forceNull);
    }
    // rs:delete holds deleted rows: not visible. Other elements are not rows.
  }
  (void)error;
  return Recordset::CreateOnStore(loader.TakeStore());
}

// ---------------------------------------------------------------------------------------------
// Writing

void AppendEscaped(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* rep = nullptr;
    char buf[8];
    switch (c) {
      case '&': rep = "&#x26;"; break;
      case '<': rep = "&#x3c;"; break;
      case '>': rep = "&#x3e;"; break;
      case '\'': rep = "&#x27;"; break;
      case '"': rep = "&#x22;"; break;
      default:
        if (c < 0x20) {
          std::snprintf(buf, sizeof buf, "&#x%x;", c);
          rep = buf;
        }
    }
    if (!rep) continue;
    out.append(s.data() + start, i - start);
    out.append(rep);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

bool IsXmlName(std::string_view n) {
  if (n.empty() || n.find(':') != std::string_view::npos) return false;
  if (n.size() >= 3 && EqNoCase(n.substr(0, 3), "xml")) return false;
  auto nameStart = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
  if (!nameStart(static_cast<unsigned char>(n[0]))) return false;
  for (unsigned char c : n)
    if (!(nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  return true;
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendDateTime(std::string& out, TFieldType t, double days) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(days, y, m, d, h, n, s, ms);
  char buf[48];
  if (t == ftDate)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  else if (t == ftTime)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
  else if (ms)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, h, n, s, ms);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, n, s);
  out.append(buf);
}

void AppendHex(std::string& out, std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

struct TypeSpec {
  const char* dt;
  const char* dbtype;
  int maxLength;  // 0: the field's size
  bool fixed;
};

TypeSpec SpecOf(const RsField& f) {
  switch (f.type) {
    case ftSmallint: return {"i2", nullptr, 2, true};
    case ftShortint: return {"i1", nullptr, 1, true};
    case ftByte: return {"ui1", nullptr, 1, true};
    case ftWord: return {"ui2", nullptr, 2, true};
    case ftLongWord: return {"ui4", nullptr, 4, true};
    case ftLargeint: return {"i8", nullptr, 8, true};
    case ftInteger:
    case ftAutoInc: return {"int", nullptr, 4, true};
    case ftBoolean: return {"boolean", nullptr, 2, true};
    case ftSingle: return {"r4", nullptr, 4, true};
    case ftFloat: return {"float", nullptr, 8, true};
    case ftCurrency: return {"number", "currency", 8, true};
    case ftBCD:
    case ftFMTBcd: return {"number", "numeric", 19, true};
    case ftDate: return {"date", nullptr, 6, true};
    case ftTime: return {"time", nullptr, 6, true};
    case ftDateTime: return {"dateTime", "variantdate", 16, true};
    case ftGuid: return {"uuid", nullptr, 16, true};
    case ftBytes: return {"bin.hex", nullptr, 0, true};
    case ftVarBytes: return {"bin.hex", nullptr, 0, false};
    case ftBlob: return {"bin.hex", nullptr, 0, false};
    case ftString:
    case ftMemo: return {"string", "str", 0, false};
    case ftFixedChar: return {"string", "str", 0, true};
    case ftFixedWideChar: return {"string", nullptr, 0, true};
    default: return {"string", nullptr, 0, false};
  }
}

}  // namespace

RecordsetPtr ReadRecordsetXml(std::string_view xml, std::string* error) {
  std::string err;
  try {
    return Load(xml, err);
  } catch (const LoadError& e) {
    err = e.what;
  } catch (const std::exception& e) {
    err = e.what();
  } catch (...) {
    err = "unreadable recordset";
  }
  if (error) *error = err;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writer: appends to one string, no DOM.

struct RecordsetXmlWriter::Impl {
  std::vector<RsField> fields;
  std::vector<std::string> names;  // attribute names in rows
  std::string out;
  size_t field = 0;
  bool inRow = false;
  bool finished = false;
  std::string scratch;
};

RecordsetXmlWriter::RecordsetXmlWriter(const std::vector<RsField>& fields) : d_(std::make_unique<Impl>()) {
  d_->fields = fields;
  std::string& o = d_->out;
  o.reserve(4096);
  o += "<xml xmlns:s='";
  o += kNsS;
  o += "'\n\txmlns:dt='";
  o += kNsDt;
  o += "'\n\txmlns:rs='";
  o += kNsRs;
  o += "'\n\txmlns:z='";
  o += kNsZ;
  o += "'>\n<s:Schema id='RowsetSchema'>\n\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    const RsField& f = fields[i];
    std::string name = f.name;
    if (!IsXmlName(name) || name == "row") name = "c" + std::to_string(i);
    for (size_t k = 0; k < i; ++k)
      if (d_->names[k] == name) name = "c" + std::to_string(i);
    d_->names.push_back(name);
    o += "\t\t<s:AttributeType name='";
    AppendEscaped(o, name);
    o += '\'';
    if (name != f.name) {
      o += " rs:name='";
      AppendEscaped(o, f.name);
      o += '\'';
    }
    o += " rs:number='";
    AppendInt(o, static_cast<int64_t>(i + 1));
    o += '\'';
    if (f.nullable) o += " rs:nullable='true'";
    o += " rs:write='true'";
    if (f.key) o += " rs:keycolumn='true'";
    if (f.hidden) o += " rs:hidden='true'";
    o += ">\n\t\t\t<s:datatype dt:type='";
    TypeSpec ts = SpecOf(f);
    o += ts.dt;
    o += '\'';
    if (ts.dbtype) {
      o += " rs:dbtype='";
      o += ts.dbtype;
      o += '\'';
    }
    int maxLen = ts.maxLength ? ts.maxLength : f.size;
    if (maxLen > 0) {
      o += " dt:maxLength='";
      AppendInt(o, maxLen);
      o += '\'';
    }
    if (f.precision > 0 || f.type == ftBCD || f.type == ftFMTBcd) {
      o += " rs:precision='";
      AppendInt(o, f.precision);
      o += '\'';
    }
    if (f.type == ftBCD || f.type == ftFMTBcd) {
      o += " rs:scale='";
      AppendInt(o, f.numericScale);
      o += '\'';
    }
    if (ts.fixed || f.fixedLength) o += " rs:fixedlength='true'";
    if (f.isLong || f.type == ftMemo || f.type == ftWideMemo || f.type == ftBlob) o += " rs:long='true'";
    o += " rs:maybenull='false'/>\n\t\t</s:AttributeType>\n";
  }
  o += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
}

RecordsetXmlWriter::~RecordsetXmlWriter() = default;

void RecordsetXmlWriter::BeginRow() {
  if (d_->finished) throw RecordsetError("The XML writer is finished");
  if (d_->inRow) EndRow();
  d_->out += "\t<z:row";
  d_->field = 0;
  d_->inRow = true;
}

namespace {
inline void AttrStart(std::string& o, const std::string& name) {
  o += ' ';
  o += name;
  o += "='";
}
}  // namespace

void RecordsetXmlWriter::AddNull() {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  ++d_->field;
}

void RecordsetXmlWriter::AddInt(int64_t v) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  const RsField& f = d_->fields[d_->field];
  std::string& o = d_->out;
  AttrStart(o, d_->names[d_->field]);
  switch (CellKindOf(f.type)) {
    case CellKind::Bool: o += v ? "True" : "False"; break;
    case CellKind::Date: AppendDateTime(o, f.type, static_cast<double>(v)); break;
    default: AppendInt(o, v);
  }
  o += '\'';
  ++d_->field;
}

void RecordsetXmlWriter::AddDouble(double v) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  const RsField& f = d_->fields[d_->field];
  if (CellKindOf(f.type) == CellKind::Date) {
    AddDate(v);
    return;
  }
  std::string& o = d_->out;
  AttrStart(o, d_->names[d_->field]);
  o += FloatToText(v);
  o += '\'';
  ++d_->field;
}

void RecordsetXmlWriter::AddText(std::string_view utf8) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  std::string& o = d_->out;
  AttrStart(o, d_->names[d_->field]);
  if (CellKindOf(d_->fields[d_->field].type) == CellKind::Bytes)
    AppendHex(o, utf8);
  else
    AppendEscaped(o, utf8);
  o += '\'';
  ++d_->field;
}

void RecordsetXmlWriter::AddDate(double days) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  const RsField& f = d_->fields[d_->field];
  std::string& o = d_->out;
  AttrStart(o, d_->names[d_->field]);
  AppendDateTime(o, CellKindOf(f.type) == CellKind::Date ? f.type : ftDateTime, days);
  o += '\'';
  ++d_->field;
}

void RecordsetXmlWriter::AddBool(bool v) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  std::string& o = d_->out;
  AttrStart(o, d_->names[d_->field]);
  if (CellKindOf(d_->fields[d_->field].type) == CellKind::Bool || CellKindOf(d_->fields[d_->field].type) == CellKind::Text)
    o += v ? "True" : "False";
  else
    o += v ? "1" : "0";
  o += '\'';
  ++d_->field;
}

void RecordsetXmlWriter::AddVariant(const Variant& v) {
  if (!d_->inRow || d_->field >= d_->fields.size()) throw RecordsetError("More values than fields in a row");
  if (v.IsNullOrEmpty()) {
    AddNull();
    return;
  }
  const RsField& f = d_->fields[d_->field];
  switch (CellKindOf(f.type)) {
    case CellKind::Int: AddInt(v.ToInt64()); return;
    case CellKind::Bool: AddBool(v.ToBool()); return;
    case CellKind::Date: AddDate(v.ToDate()); return;
    case CellKind::Double: AddDouble(v.ToDouble()); return;
    case CellKind::Currency: AddText(Variant::FromCurrency(v.ToCurrency()).ToString()); return;
    case CellKind::Decimal:
      if (v.Type() == VarType::Double) {
        std::string t;
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, v.ToDouble(), std::chars_format::fixed);
        CanonicalDecimal(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), t);
        AddText(t);
      } else {
        AddText(Variant::FromDecimal(v.ToString()).ToString());
      }
      return;
    default:
      if (v.Type() == VarType::Date && f.type != ftGuid) {
        AddText(DateTimeToText(v.ToDate()));
        return;
      }
      AddText(v.ToString());
  }
}

void RecordsetXmlWriter::EndRow() {
  if (!d_->inRow) return;
  d_->out += "/>\n";
  d_->inRow = false;
}

std::string RecordsetXmlWriter::Finish() {
  if (d_->finished) throw RecordsetError("The XML writer is finished");
  EndRow();
  d_->out += "</rs:data>\n</xml>\n";
  d_->finished = true;
  return std::move(d_->out);
}

std::string WriteRecordsetXml(const Recordset& rs) {
  RecordsetXmlWriter w(rs.Fields());
  const RecordsetStore& store = rs.SharedStore();
  const RowOrdering& ord = rs.VisibleOrdering();
  const int nf = rs.FieldCount();
  for (size_t slot = 0; slot < ord.Size(); ++slot) {
    uint32_t row = ord.RowAt(slot);
    if (store.IsDeleted(row)) continue;
    w.BeginRow();
    for (int f = 0; f < nf; ++f) {
      const StoreColumn& c = store.columns[static_cast<size_t>(f)];
      if (c.nulls[row]) {
        w.AddNull();
        continue;
      }
      switch (c.kind) {
        case CellKind::Int: w.AddInt(c.IntAt(row)); break;
        case CellKind::Bool: w.AddBool(c.IntAt(row) != 0); break;
        case CellKind::Currency: w.AddText(Variant::FromCurrency(c.IntAt(row)).ToString()); break;
        case CellKind::Double: w.AddDouble(c.DoubleAt(row)); break;
        case CellKind::Date: w.AddDate(c.DoubleAt(row)); break;
        default: w.AddText(c.TextAt(row)); break;
      }
    }
    w.EndRow();
  }
  return w.Finish();
}
