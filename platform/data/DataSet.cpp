/*
 * Puts a dataset with a current record, Bof and Eof flags, field objects, bookmarks and key lookup
 * on top of a recordset that holds the rows. Moves and edits go to the recordset first, then the
 * flags are set, and then an event goes through the attached data sources to their listeners,
 * unless controls are disabled. Fields hold no values: they read the current record through their
 * dataset. One derived dataset adds sorting and filters that outlast a change of recordset,
 * another builds its own recordset in memory. A recordset must be bound before the dataset is
 * opened.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/RecordsetStore.h"

namespace {

// Spreads the input over the whole word. The table slot is taken from the low bits alone, so keys
// that differ only in high bits must still come out different there.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// With fold, "Ab" and "aB" give the same hash. That must go along with the comparison in
// CellMatches: rows that compare equal without case have to land in the same bucket.
uint64_t HashBytes(std::string_view s, bool fold) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    h = (h ^ (fold ? AsciiFold(u) : u)) * 0x100000001b3ull;
  }
  return h;
}

// A key value brought into the representation of one column.
struct KeyCell {
  // Fixed-size kinds use bits, while text, bytes and decimals use text. The key is converted once,
  // so that comparing it with a row needs no conversion.
  bool null = false;
  uint64_t bits = 0;
  std::string text;
};

bool IsTextKind(CellKind k) { return k == CellKind::Text || k == CellKind::Bytes || k == CellKind::Decimal; }

// False when the value cannot be a value of that column (nothing can match it).
bool ToKeyCell(CellKind kind, const Variant& v, KeyCell& out) {
  // A null or empty variant is a real key: it finds the rows whose cell is null.
  if (v.IsNullOrEmpty()) {
    out.null = true;
    return true;
  }
  try {
    switch (kind) {
      case CellKind::Int: {
        // A fraction must not be cut to a whole number: 2.5 would otherwise find the row holding
        // 2. Text and decimal keys get the same test below.
        if (v.Type() == VarType::Double && std::trunc(v.ToDouble()) != v.ToDouble()) return false;
        if (v.Type() == VarType::String || v.Type() == VarType::Decimal) {
          std::string s = v.ToString();
          double d;
          if (!TextToFloat(s, d) || std::trunc(d) != d) return false;
        }
        out.bits = static_cast<uint64_t>(v.ToInt64());
        return true;
      }
      case CellKind::Bool: out.bits = v.ToBool() ? 1 : 0; return true;
      case CellKind::Currency: out.bits = static_cast<uint64_t>(v.ToCurrency()); return true;
      case CellKind::Double:
      case CellKind::Date: {
        double d = kind == CellKind::Date ? v.ToDate() : v.ToDouble();
        // Turns -0.0 into 0.0. The two are equal as numbers but differ in their bits, and the hash
        // is taken from the bits; CellHash does the same for the rows.
        if (d == 0) d = 0;
        std::memcpy(&out.bits, &d, sizeof d);
        return true;
      }
      case CellKind::Decimal:
        if (v.Type() == VarType::Double) {
          // Fixed notation keeps an exponent out of the decimal text. The buffer holds the longest
          // cases: the largest double has 309 digits before the point, and 5e-324 takes 326
          // characters.
          char buf[400];
          auto r = std::to_chars(buf, buf + sizeof buf, v.ToDouble(), std::chars_format::fixed);
          out.text = Variant::FromDecimal(std::string(buf, r.ptr)).ToString();
        } else {
          // Decimals are compared as text, so the key goes through the decimal type and back to
          // get that type's own spelling of the number.
          out.text = Variant::FromDecimal(v.ToString()).ToString();
        }
        return true;
      case CellKind::Text:
      case CellKind::Bytes: out.text = v.ToString(); return true;
    }
  } catch (const ConversionError&) {
    // A value that cannot be converted matches no row, so the lookup reports "not found" instead
    // of throwing.
    return false;
  }
  return false;
}

// CellHash and KeyHash must agree wherever CellMatches says equal: the same number for null,
// folding for the same kinds, and zero without its sign. A change to one of the three needs the
// same change in the others, or existing rows are no longer found through the table.
uint64_t CellHash(const StoreColumn& c, uint32_t row, bool fold) {
  if (c.nulls[row]) return 0x51ed270b27d4eb2full;
  if (IsTextKind(c.kind)) return HashBytes(c.TextAt(row), fold && c.kind != CellKind::Decimal);
  uint64_t b = c.cells[row];
  if (c.kind == CellKind::Double || c.kind == CellKind::Date) {
    double d = c.DoubleAt(row);
    if (d == 0) b = 0;
  }
  return Mix(b);
}

uint64_t KeyHash(const StoreColumn& c, const KeyCell& k, bool fold) {
  if (k.null) return 0x51ed270b27d4eb2full;
  if (IsTextKind(c.kind)) return HashBytes(k.text, fold && c.kind != CellKind::Decimal);
  return Mix(k.bits);
}

bool CellMatches(const StoreColumn& c, uint32_t row, const KeyCell& k, const TLocateOptions& o) {
  // Null matches null only; a null on just one side is a mismatch.
  if (c.nulls[row] || k.null) return c.nulls[row] && k.null;
  if (!IsTextKind(c.kind)) {
    if (c.kind == CellKind::Double || c.kind == CellKind::Date) {
      double x = c.DoubleAt(row), y;
      std::memcpy(&y, &k.bits, sizeof y);
      // Compared as numbers and not as bits, so that a stored -0.0 equals a key of 0.
      return x == y;
    }
    return c.cells[row] == k.bits;
  }
  std::string_view v = c.TextAt(row);
  bool text = c.kind == CellKind::Text;
  if (text && o.PartialKey) {
    // The prefix is counted in bytes: key "ab" matches "abc", and a cell shorter than the key
    // cannot match. Kinds other than Text ignore both options.
    if (v.size() < k.text.size()) return false;
    v = v.substr(0, k.text.size());
  }
  if (text && o.CaseInsensitive) return AsciiEqualsNoCase(v, k.text);
  return v == k.text;
}

TFieldType DefTypeOf(const RsField& f) {
  // BCD stays as it is up to 18 digits and 4 decimals: (18,4) is kept, while (20,2) and (10,6)
  // both become ftFMTBcd.
  if (f.type == ftBCD && (f.precision > 18 || f.numericScale > 4)) return ftFMTBcd;
  return f.type;
}


}  // namespace

// Field names separated by any of separators, blanks around each removed, empty names dropped.
std::vector<std::string> SplitFieldNames(const std::string& s, const char* separators) {
  std::vector<std::string> r;
  size_t p = 0;
  // "a; ;b" gives a and b when ';' separates. At p == s.size() one last empty piece is taken and
  // dropped; after it p lies past the end and the loop stops.
  while (p <= s.size()) {
    size_t e = s.find_first_of(separators, p);
    if (e == std::string::npos) e = s.size();
    std::string n = s.substr(p, e - p);
    while (!n.empty() && static_cast<unsigned char>(n.front()) <= ' ') n.erase(0, 1);
    while (!n.empty() && static_cast<unsigned char>(n.back()) <= ' ') n.pop_back();
    if (!n.empty()) r.push_back(n);
    p = e + 1;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------

struct TDataSet::Impl {
  // Kept by Close(), so a closed dataset can be opened again on the same rows.
  RecordsetPtr rs;
  bool active = false;
  std::vector<TFieldDef> defs;
  std::vector<std::unique_ptr<TField>> fields;
  // Not owned. A source enters and leaves this list through its SetDataSet() and leaves it in its
  // destructor.
  std::vector<TDataSource*> sources;
  int disableCount = 0;
  // Kept apart from the recordset's own flags: the recordset steps past its last row, while the
  // dataset stays on that row and only remembers that the end was hit.
  bool bof = true, eof = true;

  // The hash index of the last Locate: built once per (key fields, options) over the visible rows,
  // rebuilt when the rows, their order or their values change.
  struct LocateIndex {
    const Recordset* rs = nullptr;
    uint64_t version = 0;
    std::vector<int> fields;
    bool fold = false;
    // Open addressing: one probe sequence per hash; a slot holds the first and last row of a chain.
    struct Bucket {
      uint64_t hash = 0;
      uint32_t first = RowOrdering::kNoSlot, last = RowOrdering::kNoSlot;
    };
    std::vector<Bucket> table;
    size_t mask = 0;
    // Gives the bucket of h, or the free slot where h belongs. The probe ends only because the
    // table has at least twice as many slots as visible rows, so a free one is left.
    Bucket* Find(uint64_t h) {
      for (size_t i = h & mask;; i = (i + 1) & mask)
        if (table[i].first == RowOrdering::kNoSlot || table[i].hash == h) return &table[i];
    }
    std::vector<uint32_t> next;                                         // row -> next row of that hash
    // The view of the last walk: the first look on a view walks it instead of building the table.
    const Recordset* walkedRs = nullptr;
    uint64_t walkedVersion = 0;
    std::vector<int> walkedFields;
    bool walkedFold = false;
    std::string keyFields;                                              // the last key field text
    const Recordset* keyFieldsRs = nullptr;
    std::vector<int> keyIdx;
  } index;

  bool Empty() const { return !active || !rs || rs->RecordCount() == 0; }

  // Keeps the recordset's cursor on a record while the dataset is not empty.
  void Normalize() {
    // Brings a cursor that ran past either end back to the end record and sets the matching flag;
    // without rows both flags are set. Reading methods such as RecNo() and FieldValue() call it
    // too, so a read can change the flags.
    if (!active || !rs) return;
    if (rs->RecordCount() == 0) {
      bof = eof = true;
      return;
    }
    if (rs->Eof()) {
      rs->MoveLast();
      eof = true;
    } else if (rs->Bof()) {
      rs->MoveFirst();
      bof = true;
    }
  }
};

TDataSet::TDataSet() : d_(std::make_unique<Impl>()) {}

TDataSet::~TDataSet() {
  // Works on a copy, because SetDataSet(nullptr) calls RemoveDataSource(), which erases from the
  // list being walked.
  std::vector<TDataSource*> sources = d_->sources;
  for (TDataSource* s : sources) s->SetDataSet(nullptr);
}

void TDataSet::Bind(RecordsetPtr rs) {
  d_->rs = std::move(rs);
  // The index knows its recordset by address only, and a new recordset may get the address of a
  // freed one, so it must be dropped here. Callers close the dataset before binding and open it
  // afterwards.
  d_->index = {};
}

const RecordsetPtr& TDataSet::Rows() const { return d_->rs; }

bool TDataSet::Active() const { return d_->active; }

// Opens on the bound recordset; field objects are kept when the fields stay the same, so that
// pointers held by callers survive a reload.
void TDataSet::Open() {
  if (d_->active) return;
  if (!d_->rs) throw DataSetError("Cannot open a dataset without a recordset");
  std::vector<TFieldDef> defs;
  for (const RsField& f : d_->rs->Fields()) {
    TFieldDef def;
    def.Name = f.name;
    def.DataType = DefTypeOf(f);
    def.Size = f.size;
    def.Precision = f.precision;
    def.NumericScale = f.numericScale;
    def.Hidden = f.hidden;
    def.Required = !f.nullable;
    defs.push_back(std::move(def));
  }
  // Only names and types decide. A changed size or precision keeps the field objects, which look
  // their definition up by index and so see the new one.
  bool same = defs.size() == d_->defs.size() && d_->fields.size() == defs.size();
  for (size_t i = 0; same && i < defs.size(); ++i)
    same = defs[i].Name == d_->defs[i].Name && defs[i].DataType == d_->defs[i].DataType;
  d_->defs = std::move(defs);
  if (!same) {
    d_->fields.clear();
    for (size_t i = 0; i < d_->defs.size(); ++i) d_->fields.push_back(std::make_unique<TField>(this, static_cast<int>(i)));
  }
  d_->active = true;
  d_->index = {};
  d_->rs->MoveFirst();
  d_->bof = true;
  d_->eof = d_->rs->RecordCount() == 0;
  DataEvent(deUpdateState);
}

void TDataSet::Close() {
  if (!d_->active) return;
  d_->active = false;
  d_->bof = d_->eof = true;
  // Definitions and field objects stay, so field pointers remain usable after a reopen with the
  // same fields.
  d_->index = {};
  DataEvent(deUpdateState);
}

bool TDataSet::IsEmpty() const { return d_->Empty(); }

int TDataSet::RecordCount() const {
  if (!d_->active || !d_->rs) return 0;
  return static_cast<int>(d_->rs->RecordCount());
}

// Counts from 1 in the visible order; -1 means there is no current record.
int TDataSet::RecNo() const {
  if (d_->Empty()) return -1;
  d_->Normalize();
  long p = d_->rs->AbsolutePosition();
  return p > 0 ? static_cast<int>(p) : -1;
}

void TDataSet::SetRecNo(int n) {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (d_->Empty()) return;
  long count = d_->rs->RecordCount();
  // Out-of-range numbers go to the nearest end: with 20 rows, 0 leads to record 1 and 99 to record
  // 20. Both flags are cleared even on an end record, since no move has run against the end.
  long p = std::clamp<long>(n, 1, count);
  d_->rs->SetAbsolutePosition(p);
  d_->bof = d_->eof = false;
  DataEvent(deDataSetScroll);
}

void TDataSet::First() {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  d_->rs->MoveFirst();
  d_->bof = true;
  d_->eof = d_->rs->RecordCount() == 0;
  DataEvent(deDataSetScroll);
}

void TDataSet::Last() {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  d_->rs->MoveLast();
  d_->eof = true;
  d_->bof = d_->rs->RecordCount() == 0;
  DataEvent(deDataSetScroll);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Moves up to |distance| records; at either end the cursor stays on the end record and Eof or
// Bof turns true. Returns the distance moved.
int TDataSet::MoveBy(int distance) {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  d_->Normalize();
  if (d_->Empty() || distance == 0) return 0;
  Recordset& rs = *d_->rs;
  int moved = 0;
  if (distance > 0) {
    // Once the end was hit, a further forward move does nothing. From record 9 of 10, MoveBy(3)
    // steps to 10, runs past it, is put back on 10, sets eof and returns 1.
    if (d_->eof) return 0;
    d_->bof = false;
    while (moved < distance) {
      rs.MoveNext();
      if (rs.Eof()) {
        rs.MoveLast();
        d_->eof = true;
        break;
      }
      ++moved;
    }
  } else {
    if (d_->bof) return 0;
    d_->eof = false;
    while (moved > distance) {
      rs.MovePrevious();
      if (rs.Bof()) {
        rs.MoveFirst();
        d_->bof = true;
        break;
      }
      --moved;
    }
  }
  // Hitting an end without a step changes the flag only and sends no event.
  if (moved) DataEvent(deDataSetScroll);
  return moved;
}

bool TDataSet::Bof() const {
  if (d_->Empty()) return true;
  return d_->bof;
}

bool TDataSet::Eof() const {
  if (d_->Empty()) return true;
  return d_->eof;
}

int TDataSet::FieldCount() const { return static_cast<int>(d_->fields.size()); }

TField* TDataSet::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) throw DataSetError("Field index out of range (" + std::to_string(i) + ")");
  return d_->fields[static_cast<size_t>(i)].get();
}

// Definitions and field objects run in parallel by index. Letter case is ignored for ASCII letters
// only, and the first of equal names wins.
TField* TDataSet::FindField(std::string_view name) const {
  for (size_t i = 0; i < d_->defs.size() && i < d_->fields.size(); ++i)
    if (AsciiEqualsNoCase(d_->defs[i].Name, name)) return d_->fields[i].get();
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw DataSetError("Field '" + std::string(name) + "' not found");
  return f;
}

const std::vector<TFieldDef>& TDataSet::FieldDefs() const { return d_->defs; }

const TFieldDef* TDataSet::FindFieldDef(std::string_view name) const {
  for (const TFieldDef& d : d_->defs)
    if (AsciiEqualsNoCase(d.Name, name)) return &d;
  return nullptr;
}

// Moves to the first visible row, in the current order, whose key fields match. Prefix keys on
// text walk the rows; other keys walk on the first look at a view and use a hash table from the
// second look on. All routes check a row with the same test and so give the same answer.
bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  const Recordset& rs = *d_->rs;
  // The key fields of the last call are kept: callers locate many keys on the same fields.
  Impl::LocateIndex& ix = d_->index;
  if (ix.keyFieldsRs != &rs || ix.keyFields != keyFields) {
    std::vector<std::string> names = SplitFieldNames(keyFields);
    if (names.empty()) throw DataSetError("No key fields given to Locate");
    std::vector<int> idx;
    for (const std::string& n : names) {
      int f = rs.FieldIndex(n);
      if (f < 0) throw DataSetError("Field '" + n + "' not found");
      idx.push_back(f);
    }
    ix.keyFields = keyFields;
    ix.keyFieldsRs = &rs;
    ix.keyIdx = std::move(idx);
  }
  const std::vector<int>& idx = ix.keyIdx;
  // Several fields need an array with at least one value per field, and surplus values are
  // ignored. A single field takes a plain value or the first element of an array.
  if (idx.size() > 1 && (!keyValues.IsArray() || keyValues.ArraySize() < idx.size()))
    throw DataSetError("Locate on " + std::to_string(idx.size()) + " fields needs an array of as many values");
  auto valueAt = [&](size_t i) -> const Variant& {
    if (idx.size() == 1) return keyValues.IsArray() && keyValues.ArraySize() >= 1 ? keyValues[0] : keyValues;
    return keyValues[i];
  };
  if (d_->Empty()) return false;
  const RecordsetStore& store = rs.SharedStore();
  // Up to four key fields stay in the buffer on the stack; more go to the vector.
  KeyCell keyBuf[4];
  std::vector<KeyCell> keyMore(idx.size() > 4 ? idx.size() : 0);
  KeyCell* keys = idx.size() > 4 ? keyMore.data() : keyBuf;
  for (size_t i = 0; i < idx.size(); ++i)
    if (!ToKeyCell(store.columns[static_cast<size_t>(idx[i])].kind, valueAt(i), keys[i])) return false;

  auto matches = [&](uint32_t row) {
    for (size_t i = 0; i < idx.size(); ++i)
      if (!CellMatches(store.columns[static_cast<size_t>(idx[i])], row, keys[i], options)) return false;
    return true;
  };
  // Only a hit comes here, so a miss leaves the current record and the flags alone and sends no
  // event.
  auto found = [&](uint32_t row) {
    d_->rs->SetBookmark(row);
    d_->bof = d_->eof = false;
    DataEvent(deDataSetScroll);
    return true;
  };

  const RowOrdering& ord = rs.VisibleOrdering();
  // The prefix option matters only if a text column is among the keys; on an integer key it
  // changes nothing and the hash still serves.
  bool partialText = false;
  if (options.PartialKey)
    for (int f : idx) partialText = partialText || store.columns[static_cast<size_t>(f)].kind == CellKind::Text;
  if (partialText) {
    // A prefix cannot be hashed: walk the visible rows in order.
    for (size_t slot = 0; slot < ord.Size(); ++slot) {
      uint32_t row = ord.RowAt(slot);
      if (!store.IsDeleted(row) && matches(row)) return found(row);
    }
    return false;
  }

  bool fold = options.CaseInsensitive;
  uint64_t version = rs.ViewVersion();
  if (ix.rs != &rs || ix.version != version || ix.fields != idx || ix.fold != fold) {
    // One look on a fresh view (a reload finding its current row again) costs less as a walk that
    // stops at the match than as the table; a second look on the same view builds the table.
    if (ix.walkedRs != &rs || ix.walkedVersion != version || ix.walkedFields != idx || ix.walkedFold != fold) {
      // Noted before the walk begins, so the next look with the same fields and folding builds the
      // table whether this one hits or misses.
      ix.walkedRs = &rs;
      ix.walkedVersion = version;
      ix.walkedFields = idx;
      ix.walkedFold = fold;
      for (size_t slot = 0; slot < ord.Size(); ++slot) {
        uint32_t row = ord.RowAt(slot);
        if (!store.IsDeleted(row) && matches(row)) return found(row);
      }
      return false;
    }
    // Built once per (key fields, options) over the visible rows, in their order.
    ix.rs = &rs;
    ix.version = version;
    ix.fields = idx;
    ix.fold = fold;
    // A power of two lets a mask replace the remainder. For 100 visible rows 200 slots are wanted,
    // so the size doubles from 16 to 256 and the mask is 255.
    size_t cap = 16;
    while (cap < static_cast<size_t>(rs.RecordCount()) * 2) cap <<= 1;
    ix.table.assign(cap, {});
    ix.mask = cap - 1;
    // Indexed by row number in the store and not by place in the view, so it needs room for rows
    // the filter hides as well.
    ix.next.assign(store.rowCount, RowOrdering::kNoSlot);
    for (size_t slot = 0; slot < ord.Size(); ++slot) {
      uint32_t row = ord.RowAt(slot);
      if (store.IsDeleted(row)) continue;
      // The start value and the order of the fields must be the same as for the key below, or no
      // key would find its bucket.
      uint64_t h = 0x9e3779b97f4a7c15ull;
      for (int f : idx) h = Mix(h ^ CellHash(store.columns[static_cast<size_t>(f)], row, fold));
      Impl::LocateIndex::Bucket* b = ix.Find(h);
      if (b->first == RowOrdering::kNoSlot) {
        b->hash = h;
        b->first = b->last = row;
      } else {
        // Appending at the tail keeps each chain in visible order, so the first match in it is the
        // one a walk would find.
        ix.next[b->last] = row;
        b->last = row;
      }
    }
  }
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (size_t i = 0; i < idx.size(); ++i) h = Mix(h ^ KeyHash(store.columns[static_cast<size_t>(idx[i])], keys[i], fold));
  Impl::LocateIndex::Bucket* b = ix.Find(h);
  // Rows of one bucket share a hash, not surely a value, so each is still compared. A free slot
  // starts with kNoSlot and ends the loop at once.
  for (uint32_t row = b->first; row != RowOrdering::kNoSlot; row = ix.next[row])
    if (!store.IsDeleted(row) && matches(row)) return found(row);
  return false;
}

void TDataSet::Delete() {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (d_->Empty()) throw DataSetError("Cannot perform this operation on an empty dataset");
  // Makes sure that the row deleted is the one the dataset shows as current.
  d_->Normalize();
  d_->rs->Delete();
  d_->bof = d_->eof = d_->rs->RecordCount() == 0;
  DataEvent(deDataSetChange);
}

// A bookmark holds the row's number in the store and not its place in the view, so sorting does
// not change which record it names.
std::vector<TBookmark> TDataSet::RecordBookmarks() const {
  std::vector<TBookmark> records;
  if (d_->Empty()) return records;
  const std::vector<Recordset::Bookmark> rows = d_->rs->VisibleRows();
  records.reserve(rows.size());
  for (Recordset::Bookmark row : rows) records.push_back({static_cast<int64_t>(row)});
  return records;
}

void TDataSet::DeleteRecords(const std::vector<TBookmark>& records) {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (records.empty()) return;
  std::vector<Recordset::Bookmark> rows;
  rows.reserve(records.size());
  for (const TBookmark& b : records) {
    // All bookmarks are checked before anything is deleted, so an invalid one throws with every
    // row still there. The whole batch then sends a single event.
    if (!b.Valid() || b.id > 0xffffffffll) throw DataSetError("Invalid bookmark");
    rows.push_back(static_cast<Recordset::Bookmark>(b.id));
  }
  d_->Normalize();
  d_->rs->DeleteRows(rows);
  d_->bof = d_->eof = d_->rs->RecordCount() == 0;
  DataEvent(deDataSetChange);
}

TBookmark TDataSet::GetBookmark() const {
  if (d_->Empty()) return {};
  d_->Normalize();
  return {static_cast<int64_t>(d_->rs->GetBookmark())};
}

bool TDataSet::GotoBookmark(const TBookmark& b) {
  if (!BookmarkValid(b)) return false;
  d_->rs->SetBookmark(static_cast<Recordset::Bookmark>(b.id));
  d_->bof = d_->eof = false;
  DataEvent(deDataSetScroll);
  return true;
}

bool TDataSet::BookmarkValid(const TBookmark& b) const {
  // Row numbers have 32 bits; a larger id would be cut by the cast and name another row
  // (0x100000000 would become 0). A row hidden by the filter is not valid here, although ValueAt()
  // can read it.
  if (!b.Valid() || b.id > 0xffffffffll || d_->Empty()) return false;
  return d_->rs->IsVisibleRow(static_cast<Recordset::Bookmark>(b.id));
}

void TDataSet::DisableControls() { ++d_->disableCount; }

// Calls nest: only the one that brings the count to zero sends an event. Events raised in between
// are dropped and not queued, and this one change event stands for them. A surplus call is
// ignored.
void TDataSet::EnableControls() {
  if (d_->disableCount == 0) return;
  if (--d_->disableCount == 0) DataEvent(deDataSetChange);
}

bool TDataSet::ControlsDisabled() const { return d_->disableCount > 0; }

// Moves the cursor without an event and without touching the flags, and returns the former record
// number so that the caller can go back. On an empty dataset that is -1, which does nothing when
// passed in again.
int TDataSet::PresentRecord(int recNo) {
  int former = RecNo();
  if (!d_->Empty() && recNo >= 1 && recNo <= d_->rs->RecordCount() && recNo != former) d_->rs->SetAbsolutePosition(recNo);
  return former;
}

Variant TDataSet::FieldValue(int field) const {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (field < 0 || field >= static_cast<int>(d_->defs.size())) throw DataSetError("Field index out of range");
  // Reading an empty dataset gives null, so bound controls simply show nothing; writing to one
  // throws.
  if (d_->Empty()) return Variant::Null();
  d_->Normalize();
  return d_->rs->Value(field);
}

void TDataSet::SetFieldValue(int field, const Variant& v) {
  if (!d_->active) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (field < 0 || field >= static_cast<int>(d_->defs.size())) throw DataSetError("Field index out of range");
  if (d_->Empty()) throw DataSetError("Cannot modify an empty dataset");
  d_->Normalize();
  d_->rs->SetValue(field, v);
  DataEvent(deRecordChange);
}

void TDataSet::AddDataSource(TDataSource* ds) {
  // Null and repeated sources are ignored, so a source gets an event once.
  if (ds && std::find(d_->sources.begin(), d_->sources.end(), ds) == d_->sources.end()) d_->sources.push_back(ds);
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
  d_->sources.erase(std::remove(d_->sources.begin(), d_->sources.end(), ds), d_->sources.end());
}

void TDataSet::DataEvent(TDataEvent e) {
  if (d_->disableCount > 0) return;
  // A listener may detach or destroy a source while the event goes round. The copy keeps the loop
  // valid, and the check against the live list skips sources that have left it.
  std::vector<TDataSource*> sources = d_->sources;
  for (TDataSource* s : sources)
    if (std::find(d_->sources.begin(), d_->sources.end(), s) != d_->sources.end()) s->Notify(e);
}

// ---------------------------------------------------------------------------------------------
// TField

const std::string& TField::FieldName() const { return dataSet_->FieldDefs()[static_cast<size_t>(index_)].Name; }
TFieldType TField::DataType() const { return dataSet_->FieldDefs()[static_cast<size_t>(index_)].DataType; }
// A field keeps only its dataset and index, so the same object gives another value once the
// current record moves; the As... methods all start from here.
Variant TField::Value() const { return dataSet_->FieldValue(index_); }
void TField::SetValue(const Variant& v) { dataSet_->SetFieldValue(index_, v); }
bool TField::IsNull() const { return Value().IsNull(); }
std::string TField::AsString() const { return Value().ToString(); }
int32_t TField::AsInteger() const { return Value().ToInt(); }
double TField::AsFloat() const { return Value().ToDouble(); }

std::string TField::DisplayText() const {
  Variant v = Value();
  // Null shows as empty text, and binary fields show a marker instead of their bytes.
  if (v.IsNullOrEmpty()) return {};
  switch (DataType()) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob: return "(BLOB)";
    default: return v.ToString();
  }
}

namespace {

// Checks a bookmark for reading a record that is not current: the row must exist and not be
// deleted, but the filter may hide it. ValueAt() and TextAt() use it and leave the cursor where it
// is.
Recordset::Bookmark RowOf(const TDataSet& ds, const RecordsetPtr& rs, const TBookmark& b) {
  if (!ds.Active()) throw DataSetError("Cannot perform this operation on a closed dataset");
  if (!rs || !b.Valid() || b.id > 0xffffffffll || b.id >= rs->SharedStore().rowCount ||
      rs->SharedStore().IsDeleted(static_cast<uint32_t>(b.id)))
    throw DataSetError("Record not found");
  return static_cast<Recordset::Bookmark>(b.id);
}

}  // namespace

Variant TField::ValueAt(const TBookmark& b) const {
  const RecordsetPtr& rs = dataSet_->d_->rs;
  return rs->RowValue(RowOf(*dataSet_, rs, b), index_);
}

std::string_view TField::TextAt(const TBookmark& b, std::string& scratch) const {
  const RecordsetPtr& rs = dataSet_->d_->rs;
  return rs->RowText(RowOf(*dataSet_, rs, b), index_, scratch);
}

// ---------------------------------------------------------------------------------------------
// TADODataSet

TADODataSet::TADODataSet() = default;
TADODataSet::~TADODataSet() = default;

// The order matters: captions and filters are set before Open(), so that it lands on the first row
// that passes them. A null recordset leaves the dataset closed, and the sources are told in both
// cases.
void TADODataSet::SetRecordset(RecordsetPtr rs) {
  Close();
  Bind(std::move(rs));
  ApplySortCaptions();
  if (Rows()) {
    if (filtered_ && Rows()->Filter() != filter_) Rows()->SetFilter(filter_);
    if (rowFilter_) Rows()->SetRowFilter(rowFilter_);
    Open();
  }
  DataEvent(deDataSetChange);
}

RecordsetPtr TADODataSet::Recordset() const { return Rows(); }

void TADODataSet::SetSortCaptions(const std::string& field, Recordset::SortCaptions captions) {
  const std::string key = AsciiLower(field);
  // Stored under the lower-case name and copied, because the function itself is moved to the
  // recordset below. An empty function removes the entry. Captions set without a recordset wait
  // for SetRecordset().
  if (captions) sortCaptions_[key] = captions;
  else sortCaptions_.erase(key);
  if (Rows() && Rows()->FieldIndex(field) >= 0) Rows()->SetSortCaptions(field, std::move(captions));
}

// A recordset without one of the fields simply has no captions for it.
void TADODataSet::ApplySortCaptions() {
  if (!Rows()) return;
  for (const auto& [field, captions] : sortCaptions_)
    if (Rows()->FieldIndex(field) >= 0) Rows()->SetSortCaptions(field, captions);
}

std::string TADODataSet::Sort() const { return Rows() ? Rows()->Sort() : std::string(); }

void TADODataSet::SetSort(const std::string& sort) {
  if (!Active()) throw DataSetError("Cannot sort a closed dataset");
  Rows()->SetSort(sort);
  DataEvent(deDataSetChange);
}

std::string TADODataSet::Filter() const { return filter_; }

void TADODataSet::SetFilter(const std::string& filter) {
  if (filter_ == filter) return;
  if (filtered_ && Active()) {
    Rows()->SetFilter(filter);  // a rejected criteria leaves everything as it was
    filter_ = filter;
    First();
    DataEvent(deDataSetChange);
    return;
  }
  // While the filter is off or the dataset is closed the text is only kept; SetFiltered() or
  // SetRecordset() applies it later.
  filter_ = filter;
}

bool TADODataSet::Filtered() const { return filtered_; }

void TADODataSet::SetRowFilter(Recordset::RowPredicate keep) {
  // Two predicates cannot be compared, so a given one is applied again each time; only clearing an
  // absent one is skipped.
  if (!keep && !rowFilter_) return;
  rowFilter_ = std::move(keep);
  if (!Active()) return;
  Rows()->SetRowFilter(rowFilter_);
  First();
  DataEvent(deDataSetChange);
}

void TADODataSet::SetFiltered(bool on) {
  if (filtered_ == on) return;
  if (Active()) {
    // Done before the flag changes: a filter text that is rejected with an exception leaves the
    // dataset unfiltered, as it was.
    Rows()->SetFilter(on ? filter_ : std::string());
    filtered_ = on;
    First();
    DataEvent(deDataSetChange);
    return;
  }
  filtered_ = on;
}

// ---------------------------------------------------------------------------------------------
// TMemDataSet

namespace {
// The reverse of what Open() does with the recordset's fields, with Required turned into not
// nullable.
std::vector<RsField> ToRsFields(const std::vector<TFieldDef>& defs) {
  std::vector<RsField> r;
  for (const TFieldDef& d : defs) {
    RsField f;
    f.name = d.Name;
    f.type = d.DataType;
    f.size = d.Size;
    f.precision = d.Precision;
    f.numericScale = d.NumericScale;
    f.hidden = d.Hidden;
    f.nullable = !d.Required;
    r.push_back(std::move(f));
  }
  return r;
}
}  // namespace

TMemDataSet::TMemDataSet(std::vector<TFieldDef> defs) { Bind(Recordset::Create(ToRsFields(defs))); }

TMemDataSet::~TMemDataSet() = default;

// Appends a record and makes it current.
void TMemDataSet::AppendRecord(std::vector<Variant> values) {
  // Does nothing on an open dataset; on a closed one the first append opens it.
  Open();
  Rows()->AddRow(std::move(values));
  Rows()->MoveLast();
  DataEvent(deDataSetChange);
}

void TMemDataSet::EmptyDataSet() {
  bool wasActive = Active();
  Close();
  // Puts a new recordset with the same fields in place of the old one instead of deleting rows.
  // Names and types stay equal, so the reopen keeps the field objects.
  Bind(Recordset::Create(std::vector<RsField>(Rows()->Fields())));
  if (wasActive) Open();
  DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource() = default;

// Together with the detaching in the dataset's destructor this lets either of the two be destroyed
// first.
TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  // Set before the listeners are told, so they see the new dataset, or null when the old one is
  // being destroyed.
  dataSet_ = ds;
  if (dataSet_) dataSet_->AddDataSource(this);
  Notify(deDataSetChange);
}

int TDataSource::AddListener(std::function<void(TDataEvent)> f) {
  // Numbers only go up, so an id kept after its removal cannot remove a later listener.
  int id = nextId_++;
  listeners_.emplace_back(id, std::move(f));
  return id;
}

void TDataSource::RemoveListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& p) { return p.first == id; }),
                   listeners_.end());
}

void TDataSource::Notify(TDataEvent e) {
  // Listeners may add or remove others while they run. One removed during the event is no longer
  // called, and one added hears only the next event.
  auto copy = listeners_;
  for (const auto& [id, f] : copy) {
    bool still = std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& p) { return p.first == id; });
    if (still && f) f(e);
  }
}
