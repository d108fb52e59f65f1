// The shared rows: typed columns, values in and out as Variants, copies of rows.

#include <charconv>
#include <cmath>

#include "platform/data/AsciiCase.h"
#include "platform/data/RecordsetStore.h"

namespace {

// A decimal's canonical text from any numeric Variant (doubles written without an exponent).
std::string DecimalText(const Variant& v) {
  if (v.Type() == VarType::Decimal) return v.ToString();
  if (v.Type() == VarType::Double) {
    double d = v.ToDouble();
    // Infinity and NaN have no decimal digits to write.
    if (!std::isfinite(d)) throw ConversionError("Could not convert a non-finite number to a decimal");
    char buf[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 0.1 gives "0.1". The largest double has 309 digits before the point, which the buffer
    // holds.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return Variant::FromDecimal(std::string(buf, r.ptr)).ToString();
  }
  return Variant::FromDecimal(v.ToString()).ToString();
}

// Turns a Variant into the stored form: bits for numbers, text for Decimal, Text and Bytes. Null
// and empty Variants return before the null flag is cleared.
CellValue Convert(CellKind kind, const Variant& v) {
  CellValue c;
  if (v.IsNullOrEmpty()) return c;
  c.null = false;
  switch (kind) {
    case CellKind::Int: c.bits = static_cast<uint64_t>(v.ToInt64()); break;
    case CellKind::Bool: c.bits = v.ToBool() ? 1 : 0; break;
    case CellKind::Currency: c.bits = static_cast<uint64_t>(v.ToCurrency()); break;
    case CellKind::Double: {
      double d = v.ToDouble();
      // Copies the bit pattern; a cast to an integer would lose the fraction.
      std::memcpy(&c.bits, &d, sizeof d);
      break;
    }
    case CellKind::Date: {
      double d = v.ToDate();
      std::memcpy(&c.bits, &d, sizeof d);
      break;
    }
    case CellKind::Decimal: c.text = DecimalText(v); break;
    case CellKind::Text:
    case CellKind::Bytes: c.text = v.ToString(); break;
  }
  return c;
}

}  // namespace

CellKind CellKindOf(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord: return CellKind::Int;
    case ftBoolean: return CellKind::Bool;
    case ftCurrency: return CellKind::Currency;
    case ftFloat:
    case ftSingle: return CellKind::Double;
    case ftDate:
    case ftTime:
    case ftDateTime: return CellKind::Date;
    case ftBCD:
    case ftFMTBcd: return CellKind::Decimal;
    case ftBytes:
    case ftVarBytes:
    case ftBlob: return CellKind::Bytes;
    // Types not listed are stored as text and so sort as text; a new numeric type needs its own
    // case above.
    default: return CellKind::Text;
  }
}

// Does not look at the null flag, so callers check nulls first, as the sorts do.
double StoreColumn::NumberAt(uint32_t row) const {
  switch (kind) {
    case CellKind::Int:
    case CellKind::Bool: return static_cast<double>(IntAt(row));
    // Currency is an integer count of ten-thousandths: 12345 stands for 1.2345.
    case CellKind::Currency: return static_cast<double>(IntAt(row)) / 10000.0;
    case CellKind::Double:
    case CellKind::Date: return DoubleAt(row);
    case CellKind::Decimal: {
      std::string_view s = TextAt(row);
      double d = 0;
      // from_chars ignores the locale, so the point is the decimal sign everywhere. Text that is
      // not a number leaves d at 0.
      std::from_chars(s.data(), s.data() + s.size(), d);
      return d;
    }
    default: return 0;
  }
}

void StoreColumn::ThrowArenaFull() { throw RecordsetError("A text column is larger than 4 GB"); }

void StoreColumn::PushNull() {
  // A null still takes a cell, so that one row number indexes both cells and nulls.
  cells.push_back(0);
  nulls.push_back(1);
}
void StoreColumn::PushInt(int64_t v) { PushBits(static_cast<uint64_t>(v)); }
void StoreColumn::PushDouble(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  PushBits(u);
}
void StoreColumn::PushText(std::string_view s) { PushBits(ArenaAppend(s)); }
void StoreColumn::Put(uint32_t row, const CellValue& c) {
  cells[row] = c.null ? 0 : InArena() ? ArenaAppend(c.text) : c.bits;
  nulls[row] = c.null ? 1 : 0;
}
// Needs at least one cell, as back() on an empty vector is undefined.
void StoreColumn::NullLast() {
  cells.back() = 0;
  nulls.back() = 1;
}
void StoreColumn::AppendColumn(StoreColumn& from) {
  // Checked before anything is changed, so the throw leaves both columns as they were.
  if (arena.size() + from.arena.size() > 0xffffffffu) ThrowArenaFull();
  const size_t at = cells.size();
  cells.insert(cells.end(), from.cells.begin(), from.cells.end());
  if (InArena() && !arena.empty()) {
    // The upper 32 bits of a cell are its text's position in the arena. With 10 bytes already
    // here, a text at position 3 moves to 13 and the lower half is untouched. Null cells stay 0.
    const uint64_t base = uint64_t(arena.size()) << 32;
    for (size_t i = 0; i < from.nulls.size(); ++i)
      if (!from.nulls[i]) cells[at + i] += base;
  }
  arena.append(from.arena);
  nulls.insert(nulls.end(), from.nulls.begin(), from.nulls.end());
  // Resets the kind as well as the data, so the emptied column is not ready to take rows of its
  // former type.
  from = StoreColumn();
}

// columns runs parallel to fields, so one index serves both.
RecordsetStore::RecordsetStore(std::vector<RsField> f) : fields(std::move(f)) {
  columns.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) columns[i].kind = CellKindOf(fields[i].type);
}

// Ignores ASCII case; when names repeat, the first field wins. Returns -1 when there is none.
int RecordsetStore::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (AsciiEqualsNoCase(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

void RecordsetStore::AppendRowsOf(RecordsetStore& from) {
  // Added in 64 bits, as the 32-bit sum could wrap and pass the check. The limit is the same as in
  // AddRow.
  if (uint64_t(rowCount) + from.rowCount >= 0xffffffffu) throw RecordsetError("Too many rows");
  // Columns are joined by position, so both stores must have the same fields in the same order.
  for (size_t c = 0; c < columns.size(); ++c) columns[c].AppendColumn(from.columns[c]);
  deleted.insert(deleted.end(), from.deleted.begin(), from.deleted.end());
  rowCount += from.rowCount;
  from.deleted = {};
  from.rowCount = 0;
}

uint32_t RecordsetStore::AddRow(const std::vector<Variant>& values) {
  if (rowCount == 0xfffffffeu) throw RecordsetError("Too many rows");
  // All values are converted before the first push, so a failed conversion leaves no column longer
  // than the others. Fields beyond the end of values become null.
  std::vector<CellValue> cv(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    if (i < values.size()) cv[i] = Convert(columns[i].kind, values[i]);
  for (size_t i = 0; i < columns.size(); ++i) columns[i].Push(cv[i]);
  deleted.push_back(0);
  ++rowsVersion;
  // Cached filtered and sorted orders lack the new row. The identity ordering is kept, and
  // Ordering appends to it.
  cache_.clear();
  recent_.clear();
  return rowCount++;
}

void RecordsetStore::SetCell(uint32_t row, int field, const Variant& v) {
  StoreColumn& c = columns[static_cast<size_t>(field)];
  // Converted first, so a value that does not fit the field throws before the row's state or
  // originals are touched.
  CellValue cv = Convert(c.kind, v);
  if (persisted) {
    // A row read from a file becomes an updated row: its values as read stay for the re-save.
    PersistedState& ps = *persisted;
    switch (ps.StateOf(row)) {
      case RowState::Plain: {
        // The whole row is saved before Put overwrites the cell. Later changes find the row
        // Updated and leave these first values alone.
        std::vector<Variant> was(fields.size());
        for (size_t f = 0; f < fields.size(); ++f) was[f] = Cell(row, static_cast<int>(f));
        if (!ps.originals) ps.originals = std::make_shared<RecordsetStore>(fields);
        ps.originalOf[row] = ps.originals->AddRow(was);
        ps.state[row] = RowState::Updated;
        break;
      }
      // The field now has a value, so it no longer counts as unsupplied.
      case RowState::Inserted: ps.unsupplied.erase(ps.CellKey(row, static_cast<size_t>(field))); break;
      case RowState::Updated: break;
    }
  }
  c.Put(row, cv);
  // rowsVersion is left alone here; Reorder raises it, once after any number of changed cells.
  ++valuesVersion;
  cache_.clear();
  recent_.clear();
}

Variant RecordsetStore::Cell(uint32_t row, int field) const {
  const StoreColumn& c = columns[static_cast<size_t>(field)];
  if (c.nulls[row]) return Variant::Null();
  switch (c.kind) {
    case CellKind::Int: {
      TFieldType t = fields[static_cast<size_t>(field)].type;
      int64_t v = c.IntAt(row);
      // Large integer and long word fields give a 64-bit Variant whatever the value; other integer
      // fields give an int unless the value is out of its range.
      if (t == ftLargeint || t == ftLongWord || v < INT32_MIN || v > INT32_MAX) return Variant(v);
      return Variant(static_cast<int>(v));
    }
    case CellKind::Bool: return Variant(c.IntAt(row) != 0);
    case CellKind::Currency: return Variant::FromCurrency(c.IntAt(row));
    case CellKind::Double: return Variant(c.DoubleAt(row));
    case CellKind::Date: return Variant::FromDate(c.DoubleAt(row));
    case CellKind::Decimal: return Variant::FromDecimal(std::string(c.TextAt(row)));
    case CellKind::Text:
    case CellKind::Bytes: return Variant(std::string(c.TextAt(row)));
  }
  return Variant::Null();
}

std::shared_ptr<RecordsetStore> RecordsetStore::CopyRows(const std::vector<uint32_t>& rows) const {
  auto out = std::make_shared<RecordsetStore>(fields);
  std::vector<Variant> values(fields.size());
  std::unordered_map<uint32_t, uint32_t> copyOf;
  for (uint32_t r : rows) {
    for (size_t f = 0; f < fields.size(); ++f) values[f] = Cell(r, static_cast<int>(f));
    uint32_t n = out->AddRow(values);
    // A deleted row stays deleted in the copy, through the copy's own flag and log.
    if (deleted[r]) out->DeleteRow(n);
    // Maps old row numbers to new ones: copying rows {5, 2} gives 5 -> 0 and 2 -> 1.
    copyOf[r] = n;
  }
  if (!persisted) return out;
  const PersistedState& src = *persisted;
  auto ps = std::make_shared<PersistedState>();
  ps->schema = src.schema;
  ps->rowName = src.rowName;
  ps->xmlNames = src.xmlNames;
  ps->base64 = src.base64;
  for (uint32_t r : rows) {
    uint32_t n = copyOf[r];
    // Pushed in the same order as the rows were added, so a state's index matches its copied row.
    ps->state.push_back(src.StateOf(r));
    if (auto it = src.originalOf.find(r); it != src.originalOf.end()) {
      // Originals sit in a separate store with its own row numbers, so they are read through
      // originalOf and numbered afresh.
      for (size_t f = 0; f < fields.size(); ++f) values[f] = src.originals->Cell(it->second, static_cast<int>(f));
      if (!ps->originals) ps->originals = std::make_shared<RecordsetStore>(fields);
      ps->originalOf[n] = ps->originals->AddRow(values);
    }
    // The keys contain the row number and must be made again for the copy.
    for (size_t f = 0; f < fields.size(); ++f)
      if (src.unsupplied.count(src.CellKey(r, f))) ps->unsupplied.insert(ps->CellKey(n, f));
  }
  for (const ChildRows& cr : src.children) {
    ChildRows copy;
    copy.name = cr.name;
    std::vector<uint32_t> mine;
    // Child rows whose parent was not copied are dropped. mine and parentOf grow together, so
    // entry i of both describes child row i of the copy.
    for (uint32_t c = 0; c < cr.parentOf.size(); ++c)
      if (auto it = copyOf.find(cr.parentOf[c]); it != copyOf.end()) {
        mine.push_back(c);
        copy.parentOf.push_back(it->second);
      }
    copy.rows = cr.rows->CopyRows(mine);
    ps->children.push_back(std::move(copy));
  }
  out->persisted = std::move(ps);
  return out;
}

// Only marks and logs the row: cells and row numbers stay, and orderings catch up in Sync.
// Repeated or out-of-range calls do nothing, so this never logs a row twice.
void RecordsetStore::DeleteRow(uint32_t row) {
  if (row >= rowCount || deleted[row]) return;
  deleted[row] = 1;
  deleteLog.push_back(row);
}

