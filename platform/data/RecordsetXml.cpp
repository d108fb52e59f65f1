// Writing recordsets in the XML persistence format (s:Schema + rs:data with z:row): appends to one
// string, no DOM, so the server can answer with 100,000 rows quickly.

#include "platform/data/RecordsetXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/Hex.h"
#include "platform/data/RecordsetStore.h"

namespace {

// These four strings identify the namespaces to whoever reads the XML; the prefixes s, dt, rs and
// z are bound to them in the root element, and the tag and attribute texts written below rely on
// those bindings.
constexpr const char* kNsS = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char* kNsDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char* kNsRs = "urn:schemas-microsoft-com:rowset";
constexpr const char* kNsZ = "#RowsetSchema";


// The root element with the format's four namespaces.
void AppendRootStart(std::string& o) {
  o += "<xml xmlns:s='";
  o += kNsS;
  o += "'\n\txmlns:dt='";
  o += kNsDt;
  o += "'\n\txmlns:rs='";
  o += kNsRs;
  o += "'\n\txmlns:z='";
  o += kNsZ;
  o += "'>\n";
}

// Bytes that cannot stand as they are in an attribute value: markup, quotes and control characters.
constexpr std::array<bool, 256> kEscapedByte = [] {
  // Built at compile time and indexed by unsigned byte. Tab, line feed and carriage return are
  // included because an XML parser turns them into spaces when they stand literally in an
  // attribute value; as character references they survive. Bytes from 0x80 up are not marked, so
  // UTF-8 sequences pass through unchanged.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
  for (unsigned char c : {'&', '<', '>', '\'', '"'}) t[c] = true;
  return t;
}();

// The character reference of an escaped byte at p (at most 6 bytes); gives the end.
char* PutReference(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '&';
  *p++ = '#';
  *p++ = 'x';
  // Bytes below 16 get a single hex digit: a tab becomes &#x9; (5 bytes), while an ampersand
  // becomes &#x26; (6 bytes). The factor 6 used when reserving room depends on this upper limit.
  if (c >= 16) *p++ = kHex[c >> 4];
  *p++ = kHex[c & 15];
  *p++ = ';';
  return p;
}

// s escaped at p, which has room for 6 bytes per byte of s; gives the end.
char* PutEscaped(char* p, std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  // Alternates between copying a run of plain bytes in one go and writing one reference. The end
  // is tested after the copy, so a final run without a special byte is still written, and an empty
  // s returns p unchanged.
  for (;;) {
    const char* run = b;
    while (b < e && !kEscapedByte[static_cast<unsigned char>(*b)]) ++b;
    std::memcpy(p, run, static_cast<size_t>(b - run));
    p += b - run;
    if (b == e) return p;
    p = PutReference(p, static_cast<unsigned char>(*b++));
  }
}

// The same escaping as PutEscaped, for text going straight to a string: header names, schema
// attributes and values too long for the row buffer. Both use kEscapedByte and PutReference, so a
// value reads the same whichever route it takes.
void AppendEscaped(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast comes first because char may be signed, and a byte such as 0xE4 would then give a
    // negative index.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kEscapedByte[c]) continue;
    out.append(s.data() + start, i - start);
    char ref[8];
    out.append(ref, PutReference(ref, c));
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

// Decides whether a field name can serve directly as an attribute name. Names that are empty,
// contain a colon, start with xml in whatever case, or start with a digit, dash or dot are
// refused: _id passes, 2nd and XmlData do not. Bytes from 0x80 up count as letters, so non-Latin
// UTF-8 names are kept. Quotes and markup cannot pass, which is why the names can later be written
// into rows unescaped.
bool IsXmlName(std::string_view n) {
  if (n.empty() || n.find(':') != std::string_view::npos) return false;
  if (n.size() >= 3 && AsciiEqualsNoCase(n.substr(0, 3), "xml")) return false;
  auto nameStart = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
  if (!nameStart(static_cast<unsigned char>(n[0]))) return false;
  for (unsigned char c : n)
    if (!(nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  return true;
}

// Needs 20 bytes at p, the length of the smallest int64_t with its minus sign. No terminating zero
// is written; the returned end is the sole mark of the length.
char* PutInt(char* p, int64_t v) { return std::to_chars(p, p + 20, v).ptr; }

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, PutInt(buf, v));
}

// Fixed-width decimal digits into p (which moves past them).
inline void PutDigits(char*& p, int v, int width) {
  // Fills from the right, so short values get leading zeros: 7 with width 3 gives 007.
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  p += width;
}

// dateTime as yyyy-mm-ddThh:mm:ss (with .fff when there are milliseconds), date and time alone, at
// p (at most 23 bytes); gives the end.
char* PutDateTime(char* p, TFieldType t, double days) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(days, y, m, d, h, n, s, ms);
  // The field type picks the parts: ftTime skips the date and its T, ftDate returns before the
  // time, and other types get both.
  if (t != ftTime) {
    PutDigits(p, y, 4);
    *p++ = '-';
    PutDigits(p, m, 2);
    *p++ = '-';
    PutDigits(p, d, 2);
    if (t == ftDate) return p;
    *p++ = 'T';
  }
  PutDigits(p, h, 2);
  *p++ = ':';
  PutDigits(p, n, 2);
  *p++ = ':';
  PutDigits(p, s, 2);
  // Milliseconds appear when they are not zero and the field is not an ftTime: 5 ms gives .005,
  // while a whole second ends after its two digits.
  if (ms && t != ftTime) {
    *p++ = '.';
    PutDigits(p, ms, 3);
  }
  return p;
}

void AppendDateTime(std::string& out, TFieldType t, double days) {
  char buf[32];
  out.append(buf, PutDateTime(buf, t, days));
}

// How a field type is declared in the schema: dt goes to dt:type, and dbtype to rs:dbtype, which
// is left out when it is nullptr.
struct TypeSpec {
  const char* dt;
  const char* dbtype;
  int maxLength;  // 0: the field's size
  bool fixed;
};

// Affects the schema header alone. How values are written follows from CellKind, so a type added
// here also needs a matching kind from CellKindOf, or the declaration and the row values will
// disagree.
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
    // Types without a case of their own are declared as variable-length strings with the field's
    // own size.
    default: return {"string", nullptr, 0, false};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer: appends to one string, no DOM.

struct RecordsetXmlWriter::Impl {
  // The vectors fields, kinds, names, starts and padded run in parallel with one entry per field.
  // The constructor fills them together, and field indexes them all.
  std::vector<RsField> fields;
  std::vector<CellKind> kinds;
  std::vector<std::string> names;  // attribute names in rows
  std::vector<std::string> starts;  // " name='" of each, written before every value
  // The same, padded to kStartCopy bytes: copied whole, a fixed-size copy the compiler inlines
  // (the buffer keeps that much room); longer ones are copied as they are.
  static constexpr size_t kStartCopy = 32;
  std::vector<std::array<char, kStartCopy>> padded;
  std::string out;
  size_t headerEnd = 0;  // where the rows start in out
  // Index of the field the next value belongs to. Values carry no field name, so the caller must
  // supply them in field order, using AddNull to pass over one.
  size_t field = 0;
  bool inRow = false;
  // Set by Finish, and by AppendRowsOf on the writer whose rows were taken. From then on BeginRow,
  // AppendRowsOf and Finish throw.
  bool finished = false;

  // Rows are put together here and go to out some kilobytes at a time: a long answer is many
  // short values, and appending each piece to the string cost more than writing it.
  static constexpr size_t kBufSize = 8192;
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kBufSize);
  size_t bufLen = 0;

  // Text in buf comes after the text in out. Code that appends to out directly must flush first,
  // or the pieces end up in the wrong order.
  void Flush() {
    out.append(buf.get(), bufLen);
    bufLen = 0;
  }
  // Room for n bytes; nullptr when n is more than the buffer holds (the value then goes to out).
  char* Room(size_t n) {
    // With 8,000 bytes in use, a request for 300 would reach 8,300, over the 8,192 limit, so the
    // buffer is flushed and the 300 bytes start at its beginning. Flushing also precedes the
    // nullptr return, so the caller can append to out at once and keep the order.
    if (bufLen + n > kBufSize) {
      Flush();
      if (n > kBufSize) return nullptr;
    }
    return buf.get() + bufLen;
  }
  // Takes the end pointer of what was written after the last Room call. Bytes reserved but not
  // used are simply given back, which lets callers reserve for the worst case.
  void Used(const char* end) { bufLen = static_cast<size_t>(end - buf.get()); }

  void CheckField() const {
    if (!inRow || field >= fields.size()) throw RecordsetError("More values than fields in a row");
  }
  // The field's " name='" at p; gives the end.
  char* PutStart(char* p) const {
    // Up to kStartCopy bytes may be written although the returned end lies sooner. The padding
    // after that end is overwritten by the value, so p needs at least 32 bytes of room even for a
    // short name.
    const std::string& st = starts[field];
    if (st.size() <= kStartCopy)
      std::memcpy(p, padded[field].data(), kStartCopy);
    else
      std::memcpy(p, st.data(), st.size());
    return p + st.size();
  }
  // One value of the current field: at most max bytes written by put(p) (giving the end), or
  // append(out) when that does not fit the buffer.
  template <class Put, class Append>
  void Value(size_t max, Put&& put, Append&& append) {
    // Reserves the start (at least the 32 bytes PutStart may touch), the value and the closing
    // quote. For an integer in a field named id that is 32 + 20 + 1 = 53 bytes; the start takes 5
    // of them and the digits follow directly at offset 5.
    if (char* p = Room(std::max(starts[field].size(), kStartCopy) + max + 1)) {
      p = put(PutStart(p));
      *p++ = '\'';
      Used(p);
    } else {
      // Room has already flushed, so the three parts can go straight to out. The append callback
      // must produce the same text as put.
      out += starts[field];
      append(out);
      out += '\'';
    }
    // Advancing here means a caller has to read kinds[field] or fields[field] before calling
    // Value, not after.
    ++field;
  }
  // Writes v without escaping, so it is meant for texts free of markup and quotes, such as True, 1
  // or a formatted number. Other text belongs in AddText.
  void Literal(std::string_view v) {
    Value(v.size(), [&](char* p) { std::memcpy(p, v.data(), v.size()); return p + v.size(); },
          [&](std::string& o) { o += v; });
  }
};

// Writes the whole header up to the opening rs:data tag, so the field list is fixed from here on.
// BeginRow, the Add methods and EndRow then produce rows, and Finish closes the document.
RecordsetXmlWriter::RecordsetXmlWriter(const std::vector<RsField>& fields) : d_(std::make_unique<Impl>()) {
  d_->fields = fields;
  for (const RsField& f : fields) d_->kinds.push_back(CellKindOf(f.type));
  std::string& o = d_->out;
  o.reserve(4096);
  AppendRootStart(o);
  o += "<s:Schema id='RowsetSchema'>\n\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    const RsField& f = fields[i];
    std::string name = f.name;
    const std::string standIn = std::string("c").append(std::to_string(i));
    // The name row is replaced too, as it is the name of the element type declared above. Example:
    // if field 0 is called c1 and field 1 is called "my field", field 1 first becomes c1, which is
    // taken, and ends up as c1_1. A repeated field name goes the same way.
    if (!IsXmlName(name) || name == "row") name = standIn;
    // The stand-in name may itself be the name of an earlier field: suffix it until it is unique.
    for (int n = 1; std::find(d_->names.begin(), d_->names.end(), name) != d_->names.end(); ++n)
      name = standIn + "_" + std::to_string(n);
    d_->names.push_back(name);
    d_->starts.push_back(" " + name + "='");
    d_->padded.emplace_back();
    // A start longer than 32 bytes is cut here, but PutStart then copies from starts and leaves
    // the padded entry alone.
    std::memcpy(d_->padded.back().data(), d_->starts.back().data(), std::min(d_->starts.back().size(), Impl::kStartCopy));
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
    // A fixed length from SpecOf wins over the field's size. When both are 0 the attribute is left
    // out instead of declaring a length of 0.
    int maxLen = ts.maxLength ? ts.maxLength : f.size;
    if (maxLen > 0) {
      o += " dt:maxLength='";
      AppendInt(o, maxLen);
      o += '\'';
    }
    // BCD types carry a precision even when it is 0; other types do so when the field sets one.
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
  // AppendRowsOf uses this offset to skip a part's header and copy just its rows, so it has to be
  // taken after the last piece of header text.
  d_->headerEnd = o.size();
}

RecordsetXmlWriter::~RecordsetXmlWriter() = default;

void RecordsetXmlWriter::BeginRow() {
  if (d_->finished) throw RecordsetError("The XML writer is finished");
  // Closes a row left open, so calling EndRow between rows is optional.
  if (d_->inRow) EndRow();
  // Room cannot return nullptr here, since 7 bytes fit an emptied buffer; the same holds for the 3
  // bytes in EndRow.
  char* p = d_->Room(7);
  std::memcpy(p, "\t<z:row", 7);
  d_->Used(p + 7);
  d_->field = 0;
  d_->inRow = true;
}

// A Null is expressed by leaving the attribute out, so nothing is written and the position just
// moves on.
void RecordsetXmlWriter::AddNull() {
  d_->CheckField();
  ++d_->field;
}

void RecordsetXmlWriter::AddInt(int64_t v) {
  d_->CheckField();
  switch (d_->kinds[d_->field]) {
    // Column kind decides the form of the number: 5 becomes True in a Boolean column and a day
    // count in a date column. Elsewhere the digits are written as they are, so a currency amount
    // is not divided by 10,000 here; scaled values have to be converted to text first, as
    // WriteRecordsetXml does.
    case CellKind::Bool: d_->Literal(v ? "True" : "False"); break;
    case CellKind::Date: AddDate(static_cast<double>(v)); break;
    default:
      d_->Value(20, [&](char* p) { return PutInt(p, v); }, [&](std::string& o) { AppendInt(o, v); });
  }
}

void RecordsetXmlWriter::AddDouble(double v) {
  d_->CheckField();
  if (d_->kinds[d_->field] == CellKind::Date) {
    AddDate(v);
    return;
  }
  d_->Literal(FloatToText(v));
}

void RecordsetXmlWriter::AddText(std::string_view utf8) {
  d_->CheckField();
  // The reserved sizes are worst cases: two hex digits per raw byte, or six characters per text
  // byte if each one needs a reference. At six per byte, a text of around 1,400 bytes already
  // exceeds the buffer and goes straight to out.
  if (d_->kinds[d_->field] == CellKind::Bytes)
    d_->Value(2 * utf8.size(), [&](char* p) { return PutHex(p, utf8); }, [&](std::string& o) { AppendHex(o, utf8); });
  else
    d_->Value(6 * utf8.size(), [&](char* p) { return PutEscaped(p, utf8); },
              [&](std::string& o) { AppendEscaped(o, utf8); });
}

void RecordsetXmlWriter::AddDate(double days) {
  d_->CheckField();
  const RsField& f = d_->fields[d_->field];
  // A date put into a column of another kind takes the full date and time form, because that
  // column's type does not say which part to keep.
  const TFieldType t = d_->kinds[d_->field] == CellKind::Date ? f.type : ftDateTime;
  d_->Value(32, [&](char* p) { return PutDateTime(p, t, days); }, [&](std::string& o) { AppendDateTime(o, t, days); });
}

void RecordsetXmlWriter::AddBool(bool v) {
  d_->CheckField();
  CellKind k = d_->kinds[d_->field];
  // Text columns get the words as Boolean columns do; the remaining kinds get 1 or 0.
  if (k == CellKind::Bool || k == CellKind::Text)
    d_->Literal(v ? "True" : "False");
  else
    d_->Literal(v ? "1" : "0");
}

// Converts by the column's kind rather than the variant's own type, then hands over to the Add
// method for that kind, which moves to the next field.
void RecordsetXmlWriter::AddVariant(const Variant& v) {
  // Tested before fields[field] is read below; the Add methods repeat the test for callers that
  // use them directly.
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
        char buf[400];
        // Fixed notation keeps exponents out of the decimal text: 1e21 is spelled out as 1 and 21
        // zeros. The 400 bytes hold the longest such form of a double, which runs to a little over
        // 300 characters.
        auto r = std::to_chars(buf, buf + sizeof buf, v.ToDouble(), std::chars_format::fixed);
        AddText(Variant::FromDecimal(std::string(buf, r.ptr)).ToString());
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
  // Does nothing outside a row, which lets BeginRow, AppendRowsOf and Finish call it
  // unconditionally. Fields that got no value are left out and so read as Null.
  if (!d_->inRow) return;
  char* p = d_->Room(3);
  std::memcpy(p, "/>\n", 3);
  d_->Used(p + 3);
  d_->inRow = false;
}

// Joins rows that were written by a separate writer for the same fields, placing them after the
// rows already here. Both writers must still be unfinished.
void RecordsetXmlWriter::AppendRowsOf(RecordsetXmlWriter& part) {
  if (d_->finished || part.d_->finished) throw RecordsetError("The XML writer is finished");
  // Rows carry attribute names and texts shaped by the column kinds, and they will be read under
  // this writer's schema, so both lists have to match in content and order.
  if (part.d_->names != d_->names || part.d_->kinds != d_->kinds)
    throw RecordsetError("Rows of other fields cannot be joined");
  EndRow();
  part.EndRow();
  // Both buffers must be emptied before the copy: this writer's pending rows belong in front of
  // the joined ones, and the part's last rows may still be in its buffer.
  d_->Flush();
  part.d_->Flush();
  d_->out.append(part.d_->out, part.d_->headerEnd, std::string::npos);
  // Releases the part's memory and marks it finished, so its rows cannot be joined a second time.
  part.d_->out = std::string();
  part.d_->finished = true;
}

std::string RecordsetXmlWriter::Finish() {
  if (d_->finished) throw RecordsetError("The XML writer is finished");
  EndRow();
  d_->Flush();
  d_->out += "</rs:data>\n</xml>\n";
  d_->finished = true;
  // The string is moved out, not copied, and the finished flag set above makes a second call throw
  // instead of returning an empty document.
  return std::move(d_->out);
}

namespace {

void AppendBase64(std::string& out, std::string_view bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  // Three bytes form a 24-bit number that is cut into four 6-bit indexes. The top index needs no
  // mask, because nothing lies above bit 23.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
  }
  // One or two bytes are left over; missing bits count as zero and = fills the group to four
  // characters. A single byte 0x01 gives indexes 0 and 16, hence AQ==.
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// One stored value as rows carry it (the same texts as the answer writer's).
void AppendCell(std::string& o, const RecordsetStore& s, uint32_t row, size_t f, bool base64) {
  const StoreColumn& c = s.columns[f];
  switch (c.kind) {
    case CellKind::Int: AppendInt(o, c.IntAt(row)); break;
    case CellKind::Bool: o += c.IntAt(row) ? "True" : "False"; break;
    case CellKind::Currency: o += Variant::FromCurrency(c.IntAt(row)).ToString(); break;
    case CellKind::Double: o += FloatToText(c.DoubleAt(row)); break;
    case CellKind::Date: AppendDateTime(o, s.fields[f].type, c.DoubleAt(row)); break;
    case CellKind::Bytes:
      if (base64)
        AppendBase64(o, c.TextAt(row));
      else
        AppendHex(o, c.TextAt(row));
      break;
    default: AppendEscaped(o, c.TextAt(row));
  }
}

void AppendOpenTag(std::string& o, size_t depth, std::string_view name) {
  o.append(depth, '\t');
  o += '<';
  o += name;
  o += ">\n";
}

void AppendCloseTag(std::string& o, size_t depth, std::string_view name) {
  o.append(depth, '\t');
  o += "</";
  o += name;
  o += ">\n";
}

void AppendSchemaNode(std::string& o, const SchemaNode& n, size_t depth) {
  o.append(depth, '\t');
  o += '<';
  o += n.name;
  // Values are escaped again, while node and attribute names go out exactly as stored, prefixes
  // included. The attribute order is kept.
  for (const auto& [k, v] : n.attrs) {
    o += ' ';
    o += k;
    o += "='";
    AppendEscaped(o, v);
    o += '\'';
  }
  if (n.children.empty()) {
    o += "/>\n";
    return;
  }
  o += ">\n";
  for (const SchemaNode& c : n.children) AppendSchemaNode(o, c, depth + 1);
  AppendCloseTag(o, depth, n.name);
}

// A recordset read from a file, written back as it was read: its schema, pending changes as
// changes, child rows inside their parents.
class PersistedWriter {
 public:
  // Keeps a reference to out, which must outlive the writer. The stores must stay alive and
  // unchanged too, as levels_ is keyed by their addresses and holds indexes of their rows.
  explicit PersistedWriter(std::string& out) : o_(out) {}

  void Rows(const RecordsetStore& s, const std::vector<uint32_t>& rows, const std::vector<uint32_t>& deleted, size_t depth,
            bool top) {
    const PersistedState& ps = *s.persisted;
    // The z: prefix is given to top-level rows; nested child rows use their plain element name.
    const std::string elem = (top ? "z:" : "") + ps.rowName;
    // Rows calls itself for child stores and may add to levels_ meanwhile. The reference stays
    // valid because unordered_map does not move its elements when it grows.
    const Level& level = LevelOf(s);
    bool inInsert = false;
    for (uint32_t r : rows) {
      RowState st = ps.StateOf(r);
      // Neighbouring new rows share one rs:insert. With rows new, new, plain, new, the first two
      // go into one element, it is closed before the plain row, and the last row opens another.
      if (inInsert && st != RowState::Inserted) {
        Close(depth, "rs:insert");
        inInsert = false;
      }
      auto was = st == RowState::Updated ? ps.originalOf.find(r) : ps.originalOf.end();
      if (st == RowState::Inserted) {
        if (!inInsert) Open(depth, "rs:insert");
        inInsert = true;
        Row(s, s, r, r, Mode::Inserted, depth + 1, elem, level, true);
      } else if (was != ps.originalOf.end()) {
        Open(depth, "rs:update");
        Open(depth + 1, "rs:original");
        // The original is written without children; they follow once, inside the changed row
        // written next. An Updated row with no entry in originalOf falls through to the plain form
        // below.
        Row(s, *ps.originals, r, was->second, Mode::Plain, depth + 2, elem, level, false);
        Close(depth + 1, "rs:original");
        Row(s, s, r, was->second, Mode::Changed, depth + 1, elem, level, true);
        Close(depth, "rs:update");
      } else {
        Row(s, s, r, r, Mode::Plain, depth, elem, level, true);
      }
    }
    if (inInsert) Close(depth, "rs:insert");
    if (deleted.empty()) return;
    // Deleted rows are written with the values they were read with.
    Open(depth, "rs:delete");
    for (uint32_t r : deleted) {
      // A row changed before it was deleted takes its values from originals, while its children
      // are still looked up by its own row number.
      auto was = ps.originalOf.find(r);
      if (was != ps.originalOf.end())
        Row(s, *ps.originals, r, was->second, Mode::Plain, depth + 1, elem, level, true);
      else
        Row(s, s, r, r, Mode::Plain, depth + 1, elem, level, true);
    }
    Close(depth, "rs:delete");
  }

 private:
  enum class Mode { Plain, Inserted, Changed };
  // Per child level, per parent row: its visible and its deleted child rows.
  struct Kid {
    std::vector<std::vector<uint32_t>> rows, deleted;
  };
  using Kids = std::vector<Kid>;

  // Per store, made once: the " name='" start of each value and the child rows of every parent.
  struct Level {
    std::vector<std::string> starts;
    Kids kids;
  };
  const Level& LevelOf(const RecordsetStore& s) {
    // Indexing the children once per store avoids scanning the whole child store again for each
    // parent row.
    auto it = levels_.find(&s);
    if (it == levels_.end()) {
      Level l;
      for (const std::string& n : s.persisted->xmlNames) l.starts.push_back(" " + n + "='");
      l.kids = IndexChildren(s);
      it = levels_.emplace(&s, std::move(l)).first;
    }
    return it->second;
  }

  static Kids IndexChildren(const RecordsetStore& s) {
    Kids kids;
    for (const ChildRows& c : s.persisted->children) {
      Kid k;
      // One list per parent row, so a parent's number is its index. With parentOf {0, 0, 2} and
      // child 1 deleted, rows[0] is {0}, deleted[0] is {1} and rows[2] is {2}, provided child 1
      // was not a new row. Children keep store order; the recordset's filter and sort apply to the
      // top level alone.
      k.rows.resize(s.rowCount);
      k.deleted.resize(s.rowCount);
      for (uint32_t r = 0; r < c.parentOf.size() && r < c.rows->rowCount; ++r) {
        uint32_t p = c.parentOf[r];
        if (p >= s.rowCount) continue;
        // A child row that was added and then deleted ends up in neither list, since the file it
        // came from has no such row to delete.
        if (!c.rows->IsDeleted(r))
          k.rows[p].push_back(r);
        else if (c.rows->persisted->StateOf(r) != RowState::Inserted)
          k.deleted[p].push_back(r);
      }
      kids.push_back(std::move(k));
    }
    return kids;
  }

  void Open(size_t depth, const char* name) { AppendOpenTag(o_, depth, name); }
  void Close(size_t depth, const char* name) { AppendCloseTag(o_, depth, name); }

  // One row of s (row): values from values (vrow); a changed row writes what differs from its
  // original (vrow of the originals); a new row names its Null values in rs:forcenull.
  void Row(const RecordsetStore& s, const RecordsetStore& values, uint32_t row, uint32_t vrow, Mode mode, size_t depth,
           const std::string& elem, const Level& level, bool withChildren) {
    const PersistedState& ps = *s.persisted;
    const std::vector<std::string>& starts = level.starts;
    const Kids* kids = withChildren ? &level.kids : nullptr;
    o_.append(depth, '\t');
    o_ += '<';
    o_ += elem;
    std::string forced;
    for (size_t f = 0; f < s.fields.size(); ++f) {
      const int fi = static_cast<int>(f);
      // A changed row lists just the fields that differ: row is the number in s, vrow the number
      // in originals, and the two need not be equal.
      if (mode == Mode::Changed && s.Cell(row, fi) == ps.originals->Cell(vrow, fi)) continue;
      const RecordsetStore& from = mode == Mode::Changed ? s : values;
      const uint32_t at = mode == Mode::Changed ? row : vrow;
      if (from.IsNull(at, fi)) {
        // An absent attribute in a changed row means unchanged, so a value that became Null must
        // be named: clearing Name gives rs:forcenull='Name'. In a new row the Null is named unless
        // the file had left that value out, which unsupplied records by cell key; with 4 fields,
        // row 2 and field 1 have key 2 * 4 + 1 = 9.
        if (mode == Mode::Changed || (mode == Mode::Inserted && !ps.unsupplied.count(ps.CellKey(row, f)))) {
          if (!forced.empty()) forced += ' ';
          forced += ps.xmlNames[f];
        }
        continue;
      }
      o_ += starts[f];
      AppendCell(o_, from, at, f, ps.base64[f]);
      o_ += '\'';
    }
    if (!forced.empty()) {
      o_ += " rs:forcenull='";
      AppendEscaped(o_, forced);
      o_ += '\'';
    }
    // Stays false when kids is null, so the early return below also guards the loop that
    // dereferences kids.
    bool any = false;
    if (kids)
      for (const Kid& k : *kids) any = any || !k.rows[row].empty() || !k.deleted[row].empty();
    if (!any) {
      o_ += "/>\n";
      return;
    }
    o_ += ">\n";
    for (size_t i = 0; i < kids->size(); ++i) {
      // IndexChildren adds one Kid per entry of children in the same order, so i refers to the
      // same child level in both.
      const ChildRows& c = ps.children[i];
      Rows(*c.rows, (*kids)[i].rows[row], (*kids)[i].deleted[row], depth + 1, false);
    }
    AppendCloseTag(o_, depth, elem);
  }

  std::string& o_;
  std::unordered_map<const RecordsetStore*, Level> levels_;
};

std::string WritePersisted(const Recordset& rs) {
  const RecordsetStore& store = rs.SharedStore();
  const RowOrdering& ord = rs.VisibleOrdering();
  // Visible rows follow the recordset's filter and sort. Slots may still point to deleted rows,
  // hence the test in the loop. Deleted rows are gathered separately in store order, without those
  // added since the file was read.
  std::vector<uint32_t> rows, deleted;
  rows.reserve(ord.Size());
  for (size_t slot = 0; slot < ord.Size(); ++slot)
    if (uint32_t row = ord.RowAt(slot); !store.IsDeleted(row)) rows.push_back(row);
  for (uint32_t r = 0; r < store.rowCount; ++r)
    if (store.IsDeleted(r) && store.persisted->StateOf(r) != RowState::Inserted) deleted.push_back(r);
  if (!rs.Filter().empty() && !deleted.empty()) {
    // Saved under a filter: the deleted rows the filter lets through, as for the visible ones.
    std::vector<uint8_t> keep;
    EvaluateFilter(*ParseFilter(store, rs.Filter()), store, deleted, keep);
    // Compacts the list in place. The write position w cannot pass i, so no entry is overwritten
    // before it has been read.
    size_t w = 0;
    for (size_t i = 0; i < deleted.size(); ++i)
      if (keep[i]) deleted[w++] = deleted[i];
    deleted.resize(w);
  }
  std::string o;
  // A rough size estimate that saves reallocations; the string grows past it when needed.
  o.reserve(4096 + rows.size() * 64);
  AppendRootStart(o);
  AppendSchemaNode(o, store.persisted->schema, 0);
  o += "<rs:data>\n";
  PersistedWriter(o).Rows(store, rows, deleted, 1, true);
  o += "</rs:data>\n</xml>\n";
  return o;
}

}  // namespace

std::string WriteRecordsetXml(const Recordset& rs) {
  // Recordsets read from a file keep their own schema and pending changes. The path below builds a
  // schema from the fields and writes current values alone, with no record of inserted, updated or
  // deleted rows.
  if (rs.SharedStore().persisted) return WritePersisted(rs);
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
      // Cells go from the typed columns to the matching Add method without a Variant in between,
      // except for currency, which is turned into text to undo its scaling by 10,000. Each branch,
      // like AddNull above, moves the writer on by one field, keeping it in step with f.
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
