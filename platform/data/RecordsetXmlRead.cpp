// Reading recordsets in the XML persistence format (s:Schema + rs:data with z:row).
//
// The reader runs the strict scanner of XmlScan.h (well-formedness checked, no document types, the
// declared encoding honoured), builds a small tree only for the schema (RecordsetXmlSchema.cpp),
// and puts row values straight into the typed columns without a DOM of the rows.
// Its own scanner rather than pugixml: loading 100,000 rows into typed columns takes 0.2-0.25x
// the time pugixml needs only to build its DOM of the same text (bench_data; 0.6-1.1x on one
// thread), so a DOM first would multiply the load. A long run of plain rows is read in parts
// on several threads.

#include "platform/data/RecordsetXml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/Parts.h"
#include "platform/data/RecordsetStore.h"
#include "platform/data/RecordsetXmlSchema.h"
#include "platform/data/XmlScan.h"

namespace {

using LoadError = qvxml::XmlError;
using namespace qvxml;
using namespace qvrsxml;

// ---------------------------------------------------------------------------------------------
// Values

bool ParseInt(std::string_view s, int64_t& v) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The scan has to stop exactly at the end, so trailing text is refused: "12x" stops at the x and
  // gives false. A number too large for int64_t comes back as an error code and is refused too,
  // not clamped.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The sign is taken off first because std::from_chars accepts no leading '+'. The parse ignores
// the locale, so "1.5" reads the same on every machine.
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
    // The sign is already off s, so it is put back when the double is printed: "-1.5E-3" leaves
    // 1.5E-3, prints as "-0.0015", and the second pass then takes the plain path. The isfinite
    // test refuses the infinity and NaN words that from_chars accepts.
    if (!ParseDouble(s, d) || !std::isfinite(d)) return false;
    // The longest fixed forms of a finite double are the smallest ones, with somewhat over 320
    // digits after the point, so 400 characters leave to_chars enough room.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, neg ? -d : d, std::chars_format::fixed);
    std::string_view plain(buf, static_cast<size_t>(r.ptr - buf));
    if (plain.find_first_of("eE") != std::string_view::npos) return false;
    return CanonicalDecimal(plain, out);
  }
  while (!ip.empty() && ip.front() == '0') ip.remove_prefix(1);
  while (!fp.empty() && fp.back() == '0') fp.remove_suffix(1);
  // With the outer zeros gone, "007.50" gives "7.5" and ".5" gives "0.5". The sign is written only
  // when a nonzero digit is left, so "-0.00" becomes "0" and equal values get equal text.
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

// A plain decimal goes to currency as decimal text, not through a double, so its digits are not
// rounded to binary on the way. A ConversionError becomes false, which lets the caller name the
// row and field.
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

// Digits are joined in pairs, the first as the high half: "4A" gives 4 * 16 + 10 = 74. White space
// is passed over, even inside a pair. A last digit without a partner makes the result false; empty
// text gives an empty value and true.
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

// Each character adds 6 bits to acc, and a byte goes out as soon as 8 are waiting. For "TWE=" the
// count runs 6, 12 (byte 'M', 4 left), 10 (byte 'a', 2 left); the leftover bits are dropped. Bits
// already written out stay in acc and fall off its unsigned top harmlessly.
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


// "yyyy-mm-ddThh:mm:ss" exactly, the form answers use; false sends the text to the full parser.
bool FastDateTime(std::string_view v, double& out) {
  if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':') return false;
  int d[14];
  static const int pos[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  for (int i = 0; i < 14; ++i) {
    char c = v[static_cast<size_t>(pos[i])];
    if (c < '0' || c > '9') return false;
    d[i] = c - '0';
  }
  int y = d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3], m = d[4] * 10 + d[5], day = d[6] * 10 + d[7];
  int h = d[8] * 10 + d[9], n = d[10] * 10 + d[11], s = d[12] * 10 + d[13];
  // The day is only held against 31 here. Whether the month really has that day is left to
  // EncodeDate, whose ConversionError also ends as false.
  if (y < 1 || m < 1 || m > 12 || day < 1 || day > 31 || h > 23 || n > 59 || s > 59) return false;
  try {
    // Before 1899-12-30 the day counts down and the time of day still counts up (as everywhere
    // else on the platform): adding it there would move the value into the next day.
    double date = EncodeDate(y, m, day), time = ((h * 60.0 + n) * 60.0 + s) / 86400.0;
    // For 06:00 on 1899-12-29 the date is -1 and the time 0.25, giving -1.25; a plain sum would
    // give -0.75, which belongs to the following day.
    out = date < 0 ? date - time : date + time;
  } catch (const ConversionError&) {
    return false;
  }
  return true;
}

class Loader;
constexpr uint32_t kNoParent = 0xffffffffu;  // a row of rs:data itself

// The loaders of the rows that may stand in one place, by element name.
struct RowTarget {
  // The loaders are not owned here. They are held through unique_ptr by their parent loader or by
  // Load, so the pointers stay good while rows are read.
  std::vector<std::pair<std::string, Loader*>> names;
  Loader* Find(std::string_view n) const {
    for (const auto& [name, loader] : names)
      if (SameName(name, n)) return loader;
    return nullptr;
  }
};

// Loads the rows of one element type into a store, with their pending state and child rows.
class Loader {
 public:
  // Builds one loader for each schema level, recursing into the child levels. The originals store
  // gets the same fields as the row store, so a cell has the same column index in both.
  explicit Loader(LevelDef def) : cols_(std::move(def.cols)), name_(def.name) {
    std::vector<RsField> fields;
    for (const ColumnDef& c : cols_) fields.push_back(c.field);
    store_ = std::make_shared<RecordsetStore>(fields);
    ps_ = std::make_shared<PersistedState>();
    ps_->schema = std::move(def.schema);
    ps_->rowName = def.name;
    for (const ColumnDef& c : cols_) {
      ps_->xmlNames.push_back(c.xmlName);
      ps_->base64.push_back(c.base64);
    }
    ps_->originals = std::make_shared<RecordsetStore>(std::move(fields));
    for (size_t i = 0; i < cols_.size(); ++i) byName_.emplace(cols_[i].xmlName, static_cast<int>(i));
    filled_.resize(cols_.size());
    for (LevelDef& c : def.children) children_.push_back(std::make_unique<Loader>(std::move(c)));
  }

  const std::string& Name() const { return name_; }
  bool HasChildren() const { return !children_.empty(); }
  const RowTarget& ChildTarget() const { return childTarget_; }

  // Child rows are written without a prefix; the row prefix is accepted too.
  void Bind(const Prefixes& px) {
    // The names depend on the prefixes in force at rs:data, so this has to run after the schema is
    // read and before the first row. The list is rebuilt from empty, and child loaders are bound
    // with the same prefixes.
    forceNull_ = px.rs + "forcenull";
    childTarget_.names.clear();
    for (auto& c : children_) {
      c->Bind(px);
      childTarget_.names.emplace_back(c->Name(), c.get());
      if (!px.z.empty()) childTarget_.names.emplace_back(px.z + c->Name(), c.get());
    }
  }

  // The hint is the attribute's position in its row. Rows that give all fields in column order hit
  // it each time and skip the map lookup; once a field is left out, later attributes go through
  // the map. -1 means no such column.
  int ColumnOf(std::string_view name, size_t hint) const {
    if (hint < cols_.size() && SameName(cols_[hint].xmlName, name)) return static_cast<int>(hint);
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? -1 : it->second;
  }

  // Fills a cell and leaves the store alone, because AddUpdatedRow has to lay two sets of values
  // over each other before it pushes anything. An attribute that is present is not Null, even when
  // its text is empty. Text that does not fit the column's type throws through Bad and ends the
  // whole load.
  void Parse(int col, std::string_view v, CellValue& c) {
    StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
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
        if (AsciiEqualsNoCase(t, "true") || t == "1" || t == "-1")
          c.bits = 1;
        else if (AsciiEqualsNoCase(t, "false") || t == "0")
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
        // The cell keeps the bit pattern of the double. A cast to the integer type would turn 1.5
        // into 1.
        std::memcpy(&c.bits, &d, sizeof d);
        break;
      }
      case CellKind::Date: {
        double d;
        // The fixed form is tried first; other spellings, and values it refuses, go to the full
        // parser, and only its refusal makes the value bad.
        if (!FastDateTime(v, d) && !TextToDateTime(std::string(v), d)) Bad(col, v);
        std::memcpy(&c.bits, &d, sizeof d);
        break;
      }
      case CellKind::Decimal:
        if (!CanonicalDecimal(v, c.text)) Bad(col, v);
        break;
      case CellKind::Bytes:
        if (!(cols_[static_cast<size_t>(col)].base64 ? DecodeBase64(v, c.text) : DecodeHex(v, c.text))) Bad(col, v);
        break;
      case CellKind::Text: c.text.assign(v); break;
    }
  }

  // A plain or inserted row: values go straight into the columns. Gives the row's number.
  uint32_t AddRow(const std::vector<RawAttr>& attrs, bool inserted, uint32_t parent) {
    // Each column must get exactly one value per row, or its later values would sit at the wrong
    // row number. filled_ records which columns have theirs, so the rest can be given a Null at
    // the end.
    std::fill(filled_.begin(), filled_.end(), 0);
    const RawAttr* forced = nullptr;
    size_t hint = 0;
    for (const RawAttr& a : attrs) {
      int col = ColumnOf(a.name, hint++);
      if (col < 0) {
        // The forcenull attribute may stand before the attributes it names, so it is only
        // remembered here and applied after the loop. Other unknown attributes are ignored.
        if (a.name == forceNull_) forced = &a;
        continue;
      }
      filled_[static_cast<size_t>(col)] = 1;
      StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
      if (sc.kind == CellKind::Text) {
        sc.PushText(a.value);
        continue;
      }
      // Plain digits go in without the detour through scratch_. Anything else, such as "+5" or " 5
      // ", drops to Parse, which accepts these two and reports what is no number.
      if (sc.kind == CellKind::Int) {
        int64_t x;
        auto r = std::from_chars(a.value.data(), a.value.data() + a.value.size(), x);
        if (!a.value.empty() && r.ec == std::errc() && r.ptr == a.value.data() + a.value.size()) {
          sc.PushInt(x);
          continue;
        }
      }
      Parse(col, a.value, scratch_);
      sc.Push(scratch_);
    }
    if (forced)
      ForEachName(forced->value, [&](int col) {
        // A column that already got a value has it replaced by Null; pushing a second entry would
        // put the column one row ahead. Marking the column as filled also keeps it out of
        // unsupplied below, so an inserted row still tells an explicit Null from a field that was
        // not given.
        StoreColumn& sc = store_->columns[static_cast<size_t>(col)];
        if (filled_[static_cast<size_t>(col)]) {
          sc.NullLast();
        } else {
          sc.PushNull();
          filled_[static_cast<size_t>(col)] = 1;
        }
      });
    // Finish counts the row only at the very end, so rowCount is still the number of the row being
    // added.
    const uint32_t row = store_->rowCount;
    for (size_t i = 0; i < filled_.size(); ++i)
      if (!filled_[i]) {
        store_->columns[i].PushNull();
        if (inserted) ps_->unsupplied.insert(ps_->CellKey(row, i));
      }
    ps_->state.push_back(inserted ? RowState::Inserted : RowState::Plain);
    return Finish(parent);
  }

  // The row must have been added first. Its state stays Plain; the deletion is recorded in the
  // store alone.
  void MarkDeleted(uint32_t row) { store_->DeleteRow(row); }

  // Room for about rows rows like the one just read, so that a long answer fills its columns
  // without moving them as they grow (an estimate: they still grow past it).
  void Presize(size_t rows) {
    if (store_->rowCount != 1) return;
    for (StoreColumn& c : store_->columns) {
      c.cells.reserve(rows);
      c.nulls.reserve(rows);
      if (!c.arena.empty()) c.arena.reserve(c.arena.size() * rows);
    }
    store_->deleted.reserve(rows);
    ps_->state.reserve(rows);
  }

  // An updated row: the original values with the changed ones laid over them.
  uint32_t AddUpdatedRow(const std::vector<std::pair<std::string, std::string>>& original, const std::vector<RawAttr>* changed,
                         uint32_t parent) {
    // The cells are collected here first because the row is stored twice: with original a=1 b=2
    // and changed a=5, the originals store gets (1, 2) and the row store gets (5, 2).
    std::vector<CellValue> cells(cols_.size());
    size_t hint = 0;
    for (const auto& [name, value] : original) {
      int col = ColumnOf(name, hint++);
      if (col >= 0) Parse(col, value, cells[static_cast<size_t>(col)]);
    }
    RecordsetStore& was = *ps_->originals;
    for (size_t i = 0; i < cells.size(); ++i) was.columns[i].Push(cells[i]);
    was.deleted.push_back(0);
    // Links the new row's number to its place in the originals store, so this must come before
    // Finish raises rowCount.
    ps_->originalOf[store_->rowCount] = was.rowCount++;
    if (changed) {
      hint = 0;
      const RawAttr* forced = nullptr;
      for (const RawAttr& a : *changed) {
        int col = ColumnOf(a.name, hint++);
        if (col >= 0)
          Parse(col, a.value, cells[static_cast<size_t>(col)]);
        else if (a.name == forceNull_)
          forced = &a;
      }
      // Applied after the loop because Parse sets null to false; done earlier, a value later in
      // the same tag would undo it.
      if (forced) ForEachName(forced->value, [&](int col) { cells[static_cast<size_t>(col)].null = true; });
    }
    for (size_t i = 0; i < cells.size(); ++i) store_->columns[i].Push(cells[i]);
    ps_->state.push_back(RowState::Updated);
    return Finish(parent);
  }

  // A loader of the same columns with rows of its own, for one part of a long run of rows.
  std::unique_ptr<Loader> Fork() const {
    LevelDef def;
    def.name = name_;
    def.cols = cols_;
    auto l = std::make_unique<Loader>(std::move(def));
    l->forceNull_ = forceNull_;
    return l;
  }

  size_t Rows() const { return store_->rowCount; }

  void ReserveRows(size_t rows) {
    for (StoreColumn& c : store_->columns) {
      c.cells.reserve(rows);
      c.nulls.reserve(rows);
    }
    store_->deleted.reserve(rows);
    ps_->state.reserve(rows);
  }

  // Room for the rows of these forks after the rows there are; false when they could not be held
  // (too many rows, a text column past 4 GB).
  bool ReserveFor(const std::vector<std::unique_ptr<Loader>>& parts) {
    uint64_t rows = store_->rowCount;
    std::vector<uint64_t> arena(cols_.size());
    for (size_t c = 0; c < cols_.size(); ++c) arena[c] = store_->columns[c].arena.size();
    for (const auto& p : parts) {
      rows += p->store_->rowCount;
      for (size_t c = 0; c < cols_.size(); ++c) arena[c] += p->store_->columns[c].arena.size();
    }
    if (rows + 1 >= 0xffffffffu) return false;
    for (uint64_t a : arena)
      if (a > 0xffffffffu) return false;
    for (size_t c = 0; c < cols_.size(); ++c) {
      StoreColumn& col = store_->columns[c];
      col.cells.reserve(rows);
      col.nulls.reserve(rows);
      col.arena.reserve(arena[c]);
    }
    store_->deleted.reserve(rows);
    ps_->state.reserve(rows);
    return true;
  }

  // The plain rows of a fork moved after these, in order; the fork is left empty.
  void Append(Loader& part) {
    store_->AppendRowsOf(*part.store_);
    ps_->state.insert(ps_->state.end(), part.ps_->state.begin(), part.ps_->state.end());
    part.ps_->state = {};
  }

  // The loaded rows, with what a re-save needs to write them back.
  std::shared_ptr<RecordsetStore> TakeStore() {
    // Hands over the stores of all levels, children included, by moving them out. The loader is
    // empty afterwards, so this is called once, after the last row.
    for (auto& c : children_) {
      ChildRows cr;
      cr.name = c->Name();
      cr.parentOf = std::move(c->parentOf_);
      cr.rows = c->TakeStore();
      ps_->children.push_back(std::move(cr));
    }
    store_->persisted = std::move(ps_);
    return std::move(store_);
  }

 private:
  // The row number in the message counts from 1 within this loader's own rows, deleted ones
  // included. At most 40 bytes of the value are shown, so a huge one does not flood the message.
  [[noreturn]] void Bad(int col, std::string_view v) const {
    std::string shown(v.substr(0, 40));
    throw LoadError{"row " + std::to_string(store_->rowCount + 1) + ": '" + shown + "' is not a valid " +
                    FieldTypeName(cols_[static_cast<size_t>(col)].field.type) + " value for field '" +
                    cols_[static_cast<size_t>(col)].field.name + "'"};
  }

  template <class F>
  void ForEachName(std::string_view list, F&& apply) {
    size_t p = 0;
    while (p < list.size()) {
      while (p < list.size() && IsXmlSpace(list[p])) ++p;
      size_t e = p;
      while (e < list.size() && !IsXmlSpace(list[e])) ++e;
      if (e > p) {
        // A hint past the last column switches the position guess off, since the order in this
        // list says nothing about column order. Names that match no column are passed over.
        int col = ColumnOf(list.substr(p, e - p), cols_.size());
        if (col >= 0) apply(col);
      }
      p = e;
    }
  }

  // Ends each row, after its columns and state are pushed, and keeps the per-row lists in step
  // with rowCount. In a child loader parentOf_ gets one entry per row, so entry i is the parent of
  // row i. The limit stops short of 0xffffffff, which therefore stays free to mean kNoParent.
  uint32_t Finish(uint32_t parent) {
    store_->deleted.push_back(0);
    if (parent != kNoParent) parentOf_.push_back(parent);
    if (store_->rowCount + 1 == 0xffffffffu) throw LoadError{"too many rows"};
    return store_->rowCount++;
  }

  std::vector<ColumnDef> cols_;
  std::string name_;
  std::shared_ptr<RecordsetStore> store_;
  std::shared_ptr<PersistedState> ps_;
  std::vector<std::unique_ptr<Loader>> children_;
  RowTarget childTarget_;
  std::vector<uint32_t> parentOf_;
  std::unordered_map<std::string, int> byName_;
  std::vector<uint8_t> filled_;
  std::string forceNull_;
  CellValue scratch_;
};

// Copies the attributes because the tag of an original row goes out of scope before the changed
// row that needs them is read.
std::vector<std::pair<std::string, std::string>> OwnedAttrs(const Tag& t) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const RawAttr& a : t.attrs) r.emplace_back(std::string(a.name), std::string(a.value));
  return r;
}

void ReadRows(Scanner& sc, const Tag& container, const Prefixes& px, const RowTarget& target, uint32_t parent);

constexpr size_t kPartBytes = 512 * 1024;  // a long run of rows is read in parts of at least this
constexpr size_t kMostParts = 8;

// A long run of plain rows (nothing but empty row elements and blanks up to the container's end
// tag, the form answers take) read in parts on several threads and joined in order. false, with
// nothing read, for anything else in the run or any error in it: the rows are then read one after
// the other as usual, which also words the error.
bool ReadPlainRowsInParts(Scanner& sc, const Tag& container, Loader& loader, std::string_view rowName) {
  if (container.empty || loader.HasChildren() || loader.Rows() != 0) return false;
  const std::string_view text = sc.Text();
  const size_t begin = sc.Offset();
  const size_t end = text.rfind("</" + std::string(container.name));
  if (end == std::string_view::npos || end <= begin) return false;
  const size_t parts = PartCount(end - begin, kPartBytes, kMostParts);
  if (parts < 2) return false;
  // Cut before a '<': none stands in an attribute value, and each part is checked to hold rows only.
  std::vector<size_t> cut{begin};
  for (size_t i = 1; i < parts; ++i) {
    size_t at = text.find('<', begin + (end - begin) * i / parts);
    if (at >= end) break;
    if (at > cut.back()) cut.push_back(at);
  }
  cut.push_back(end);
  std::vector<std::unique_ptr<Loader>> forks(cut.size() - 1);
  std::atomic<bool> failed{false};
  // Each part reads its own piece into its own fork; the loader and the text are only read.
  auto read = [&](size_t i) {
    try {
      std::unique_ptr<Loader> f = loader.Fork();
      const std::string_view piece = text.substr(cut[i], cut[i + 1] - cut[i]);
      f->ReserveRows(static_cast<size_t>(std::count(piece.begin(), piece.end(), '<')));  // a '<' a row
      Scanner part(piece);
      Tag t;
      while (!failed && part.NextEmptyElement(t, rowName)) f->AddRow(t.attrs, false, kNoParent);
      forks[i] = std::move(f);
    } catch (...) {
      failed = true;
    }
  };
  RunParts(forks.size(), read);
  if (failed || !loader.ReserveFor(forks)) return false;
  for (auto& f : forks) {
    loader.Append(*f);
    f.reset();
  }
  sc.ResumeAt(end);
  return true;
}

// The content of a row just read: its child rows, when its element type has any.
void ReadRowContent(Scanner& sc, const Tag& row, const Prefixes& px, Loader& loader, uint32_t index) {
  if (row.empty) return;
  // Content that no loader wants must still be consumed up to the row's end tag; otherwise the
  // caller would take the inner tags for sibling rows.
  if (loader.HasChildren())
    ReadRows(sc, row, px, loader.ChildTarget(), index);
  else
    sc.SkipElement(row);
}

// Rows of rs:data (or child rows inside a row): plain rows, rs:insert (new rows), rs:update
// (rs:original, then the changed row) and rs:delete (deleted rows, kept but not visible).
void ReadRows(Scanner& sc, const Tag& container, const Prefixes& px, const RowTarget& target, uint32_t parent) {
  if (container.empty) return;
  Tag t;
  bool first = parent == kNoParent;
  for (;;) {
    const size_t at = sc.Offset();
    Scanner::Kind k = sc.Next(t);
    if (k == Scanner::kDone) sc.Fail("unexpected end");
    if (k == Scanner::kEnd) return;  // the container's end tag
    if (Loader* l = target.Find(t.name)) {
      uint32_t row = l->AddRow(t.attrs, false, parent);
      if (first && t.empty) l->Presize((sc.Size() - sc.Offset()) / (sc.Offset() - at) + 1);
      first = false;
      ReadRowContent(sc, t, px, *l, row);
    } else if ((IsNamed(t.name, px.rs, "insert") || IsNamed(t.name, px.rs, "delete")) && !t.empty) {
      const bool insert = IsNamed(t.name, px.rs, "insert");
      Tag r;
      while (sc.Next(r) == Scanner::kStart) {
        Loader* l = target.Find(r.name);
        if (!l) {
          sc.SkipElement(r);
          continue;
        }
        uint32_t row = l->AddRow(r.attrs, insert, parent);
        if (!insert) l->MarkDeleted(row);
        ReadRowContent(sc, r, px, *l, row);
      }
    } else if (IsNamed(t.name, px.rs, "update") && !t.empty) {
      Tag r;
      Loader* originalOf = nullptr;  // the loader of the original row read last, until its changed row
      std::vector<std::pair<std::string, std::string>> original;
      while (sc.Next(r) == Scanner::kStart) {
        if (IsNamed(r.name, px.rs, "original")) {
          if (originalOf) originalOf->AddUpdatedRow(original, nullptr, parent);
          originalOf = nullptr;
          if (!r.empty) {
            Tag o;
            while (sc.Next(o) == Scanner::kStart) {
              Loader* l = originalOf ? nullptr : target.Find(o.name);
              if (l) {
                original = OwnedAttrs(o);
                originalOf = l;
              }
              sc.SkipElement(o);
            }
          }
        } else if (Loader* l = target.Find(r.name)) {
          if (originalOf && originalOf != l) originalOf->AddUpdatedRow(original, nullptr, parent);
          uint32_t row = originalOf == l ? l->AddUpdatedRow(original, &r.attrs, parent) : l->AddRow(r.attrs, false, parent);
          originalOf = nullptr;
          ReadRowContent(sc, r, px, *l, row);
        } else {
          sc.SkipElement(r);
        }
      }
      if (originalOf) originalOf->AddUpdatedRow(original, nullptr, parent);
    } else {
      sc.SkipElement(t);
    }
  }
}

RecordsetPtr Load(std::string_view xml) {
  std::string storage;
  std::string_view text = ToUtf8(xml, storage);
  // XML has no NUL character; one inside a name or value would be cut off by every C-string reader.
  if (text.find('\0') != std::string_view::npos) throw LoadError{"a NUL character in the text"};
  Scanner sc(text);
  Tag root;
  if (sc.Next(root) != Scanner::kStart) sc.Fail("no root element");
  std::string_view rootName = root.name;
  size_t colon = rootName.find(':');
  if ((colon == std::string_view::npos ? rootName : rootName.substr(colon + 1)) != "xml")
    throw LoadError{"the root element is not <xml>"};
  Prefixes px;
  px.ScanTag(root);
  std::unique_ptr<Loader> loader;
  std::string rowName;
  bool sawData = false;
  if (!root.empty) {
    Tag t;
    for (;;) {
      Scanner::Kind k = sc.Next(t);
      if (k == Scanner::kDone) sc.Fail("unexpected end");
      if (k == Scanner::kEnd) break;  // </xml>
      Prefixes local = px;
      local.ScanTag(t);
      if (!loader && local.hasS && IsNamed(t.name, local.s, "Schema")) {
        XNode schema = ToNode(t);
        BuildTree(sc, t, schema);
        LevelDef def = ReadSchema(schema, local);
        rowName = def.name;
        loader = std::make_unique<Loader>(std::move(def));
        px = local;
      } else if (!sawData && local.hasRs && IsNamed(t.name, local.rs, "data")) {
        if (!loader) throw LoadError{"rs:data comes before s:Schema"};
        sawData = true;
        loader->Bind(local);
        RowTarget rows;
        rows.names.emplace_back(local.z + rowName, loader.get());
        ReadPlainRowsInParts(sc, t, *loader, rows.names.front().first);
        ReadRows(sc, t, local, rows, kNoParent);
      } else {
        sc.SkipElement(t);
      }
    }
  }
  Tag end;
  if (sc.Next(end) != Scanner::kDone) sc.Fail("content after the root element");
  if (!loader) throw LoadError{"no s:Schema element"};
  if (!sawData) throw LoadError{"no rs:data element"};
  return Recordset::CreateOnStore(loader->TakeStore());
}

}  // namespace

// Exceptions from loading stop here and become nullptr plus a message. error is written only on
// failure, so test the returned pointer, not the string.
RecordsetPtr ReadRecordsetXml(std::string_view xml, std::string* error) {
  std::string err;
  try {
    return Load(xml);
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
