#include "platform/data/Recordset.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

#include "platform/data/RecordsetStore.h"

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::atomic<uint64_t> gOrderingSerial{1};

// A decimal's canonical text from any numeric Variant (doubles written without an exponent).
std::string DecimalText(const Variant& v) {
  if (v.Type() == VarType::Decimal) return v.ToString();
  if (v.Type() == VarType::Double) {
    double d = v.ToDouble();
    if (!std::isfinite(d)) throw ConversionError("Could not convert a non-finite number to a decimal");
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return Variant::FromDecimal(std::string(buf, r.ptr)).ToString();
  }
  return Variant::FromDecimal(v.ToString()).ToString();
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
    default: return CellKind::Text;
  }
}

// ---------------------------------------------------------------------------------------------
// Fenwick

void Fenwick::Build(const std::vector<uint8_t>& alive) {
  n_ = alive.size();
  tree_.assign(n_ + 1, 0);
  total_ = 0;
  for (size_t i = 1; i <= n_; ++i) {
    tree_[i] += alive[i - 1];
    total_ += alive[i - 1];
    size_t j = i + (i & (~i + 1));
    if (j <= n_) tree_[j] += tree_[i];
  }
  log_ = 1;
  while ((log_ << 1) <= n_) log_ <<= 1;
}

void Fenwick::Append(int alive) {
  if (tree_.empty()) tree_.push_back(0);
  size_t i = ++n_;
  size_t low = i & (~i + 1);
  // tree_[i] covers the slots (i - low, i]: the new one and those before it in that range.
  long sum = alive + (i - 1 > 0 ? Prefix(i - 2) : 0) - (i - low > 0 ? Prefix(i - low - 1) : 0);
  tree_.push_back(static_cast<int32_t>(sum));
  total_ += alive;
  if (log_ == 0) log_ = 1;
  while ((log_ << 1) <= n_) log_ <<= 1;
}

void Fenwick::Add(size_t slot, int delta) {
  total_ += delta;
  for (size_t i = slot + 1; i <= n_; i += i & (~i + 1)) tree_[i] += delta;
}

long Fenwick::Prefix(size_t slot) const {
  long s = 0;
  for (size_t i = slot + 1 > n_ ? n_ : slot + 1; i > 0; i -= i & (~i + 1)) s += tree_[i];
  return s;
}

size_t Fenwick::FindKth(long k) const {
  if (k < 1 || k > total_) return n_;
  size_t pos = 0;
  long rem = k;
  for (size_t step = log_; step; step >>= 1) {
    if (pos + step <= n_ && tree_[pos + step] < rem) {
      pos += step;
      rem -= tree_[pos];
    }
  }
  return pos;
}

// ---------------------------------------------------------------------------------------------
// Columns and the store

double StoreColumn::NumberAt(uint32_t row) const {
  switch (kind) {
    case CellKind::Int:
    case CellKind::Bool: return static_cast<double>(IntAt(row));
    case CellKind::Currency: return static_cast<double>(IntAt(row)) / 10000.0;
    case CellKind::Double:
    case CellKind::Date: return DoubleAt(row);
    case CellKind::Decimal: {
      std::string_view s = TextAt(row);
      double d = 0;
      std::from_chars(s.data(), s.data() + s.size(), d);
      return d;
    }
    default: return 0;
  }
}

void StoreColumn::PushNull() {
  cells.push_back(0);
  nulls.push_back(1);
}
void StoreColumn::PushInt(int64_t v) {
  cells.push_back(static_cast<uint64_t>(v));
  nulls.push_back(0);
}
void StoreColumn::PushDouble(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  cells.push_back(u);
  nulls.push_back(0);
}
void StoreColumn::PushText(std::string_view s) {
  if (arena.size() + s.size() > 0xffffffffu) throw RecordsetError("A text column is larger than 4 GB");
  cells.push_back((static_cast<uint64_t>(arena.size()) << 32) | static_cast<uint32_t>(s.size()));
  arena.append(s);
  nulls.push_back(0);
}

RecordsetStore::RecordsetStore(std::vector<RsField> f) : fields(std::move(f)) {
  columns.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) columns[i].kind = CellKindOf(fields[i].type);
}

int RecordsetStore::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualsNoCase(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

namespace {

// One converted cell, ready to store.
struct CellValue {
  bool null = true;
  uint64_t bits = 0;
  std::string text;
};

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

uint32_t RecordsetStore::AddRow(const std::vector<Variant>& values) {
  if (rowCount == 0xfffffffeu) throw RecordsetError("Too many rows");
  std::vector<CellValue> cv(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    if (i < values.size()) cv[i] = Convert(columns[i].kind, values[i]);
  for (size_t i = 0; i < columns.size(); ++i) {
    StoreColumn& c = columns[i];
    if (cv[i].null) {
      c.PushNull();
    } else if (c.kind == CellKind::Decimal || c.kind == CellKind::Text || c.kind == CellKind::Bytes) {
      c.PushText(cv[i].text);
    } else {
      c.cells.push_back(cv[i].bits);
      c.nulls.push_back(0);
    }
  }
  deleted.push_back(0);
  ++rowsVersion;
  cache_.clear();
  recent_.clear();
  return rowCount++;
}

void RecordsetStore::SetCell(uint32_t row, int field, const Variant& v) {
  StoreColumn& c = columns[static_cast<size_t>(field)];
  CellValue cv = Convert(c.kind, v);
  if (persisted) {
    // A row read from a file becomes an updated row: its values as read stay for the re-save.
    PersistedState& ps = *persisted;
    switch (ps.StateOf(row)) {
      case RowState::Plain: {
        std::vector<Variant> was(fields.size());
        for (size_t f = 0; f < fields.size(); ++f) was[f] = Cell(row, static_cast<int>(f));
        if (!ps.originals) ps.originals = std::make_shared<RecordsetStore>(fields);
        ps.originalOf[row] = ps.originals->AddRow(was);
        ps.state[row] = RowState::Updated;
        break;
      }
      case RowState::Inserted: ps.unsupplied.erase(ps.CellKey(row, static_cast<size_t>(field))); break;
      case RowState::Updated: break;
    }
  }
  if (cv.null) {
    c.nulls[row] = 1;
    c.cells[row] = 0;
  } else if (c.kind == CellKind::Decimal || c.kind == CellKind::Text || c.kind == CellKind::Bytes) {
    if (c.arena.size() + cv.text.size() > 0xffffffffu) throw RecordsetError("A text column is larger than 4 GB");
    c.cells[row] = (static_cast<uint64_t>(c.arena.size()) << 32) | static_cast<uint32_t>(cv.text.size());
    c.arena.append(cv.text);
    c.nulls[row] = 0;
  } else {
    c.cells[row] = cv.bits;
    c.nulls[row] = 0;
  }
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
    if (deleted[r]) out->DeleteRow(n);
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
    ps->state.push_back(src.StateOf(r));
    if (auto it = src.originalOf.find(r); it != src.originalOf.end()) {
      for (size_t f = 0; f < fields.size(); ++f) values[f] = src.originals->Cell(it->second, static_cast<int>(f));
      if (!ps->originals) ps->originals = std::make_shared<RecordsetStore>(fields);
      ps->originalOf[n] = ps->originals->AddRow(values);
    }
    for (size_t f = 0; f < fields.size(); ++f)
      if (src.unsupplied.count(src.CellKey(r, f))) ps->unsupplied.insert(ps->CellKey(n, f));
  }
  for (const ChildRows& cr : src.children) {
    ChildRows copy;
    copy.name = cr.name;
    std::vector<uint32_t> mine;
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

void RecordsetStore::DeleteRow(uint32_t row) {
  if (row >= rowCount || deleted[row]) return;
  deleted[row] = 1;
  deleteLog.push_back(row);
}

void RecordsetStore::Sync(RowOrdering& o) const {
  for (; o.deletesApplied < deleteLog.size(); ++o.deletesApplied) {
    uint32_t slot = o.SlotOf(deleteLog[o.deletesApplied]);
    if (slot != RowOrdering::kNoSlot) o.alive.Add(slot, -1);
  }
}

void RecordsetStore::SetSortCaptions(int field, Recordset::SortCaptions captions) {
  if (captions) sortCaptions[field] = std::move(captions);
  else sortCaptions.erase(field);
  cache_.clear();
  recent_.clear();
}

std::shared_ptr<RowOrdering> RecordsetStore::Ordering(const std::string& filter, const std::string& sort) {
  if (filter.empty() && sort.empty()) {
    if (auto o = identity_.lock()) {
      while (o->alive.size() < rowCount) o->alive.Append(1);
      Sync(*o);
      return o;
    }
    auto o = Build(filter, sort);
    identity_ = o;
    return o;
  }
  auto key = std::make_pair(filter, sort);
  std::shared_ptr<RowOrdering> o;
  auto it = cache_.find(key);
  if (it != cache_.end()) o = it->second.lock();
  if (o) {
    Sync(*o);
  } else {
    o = Build(filter, sort);
    cache_[key] = o;
  }
  recent_.erase(std::remove(recent_.begin(), recent_.end(), o), recent_.end());
  recent_.insert(recent_.begin(), o);
  if (recent_.size() > 4) recent_.pop_back();
  return o;
}

std::shared_ptr<RowOrdering> RecordsetStore::Build(const std::string& filter, const std::string& sort) {
  auto o = std::make_shared<RowOrdering>();
  o->deletesApplied = deleteLog.size();
  if (filter.empty() && sort.empty()) {
    o->identity = true;
    std::vector<uint8_t> alive(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r) alive[r] = !deleted[r];
    o->alive.Build(alive);
    return o;
  }
  FilterPtr expr;
  if (!filter.empty()) expr = ParseFilter(*this, filter);
  std::vector<SortKey> keys;
  if (!sort.empty()) keys = ParseSort(*this, sort);
  std::vector<uint32_t> rows;
  rows.reserve(rowCount - deleteLog.size());
  for (uint32_t r = 0; r < rowCount; ++r)
    if (!deleted[r]) rows.push_back(r);
  if (expr) {
    std::vector<uint8_t> keep;
    EvaluateFilter(*expr, *this, rows, keep);
    size_t w = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (keep[i]) rows[w++] = rows[i];
    rows.resize(w);
  }
  if (!keys.empty()) SortRows(*this, keys, rows);
  o->slotOf.assign(rowCount, RowOrdering::kNoSlot);
  for (size_t i = 0; i < rows.size(); ++i) o->slotOf[rows[i]] = static_cast<uint32_t>(i);
  o->alive.Build(std::vector<uint8_t>(rows.size(), 1));
  o->rows = std::move(rows);
  return o;
}

// ---------------------------------------------------------------------------------------------
// Recordset: a cursor with its own filter and sort over the shared store.

struct Recordset::Impl {
  std::shared_ptr<RecordsetStore> store;
  std::shared_ptr<RowOrdering> ord;
  uint64_t ordRowsVersion = ~0ull;
  uint64_t serial = 0;
  std::string filter, sort;
  long slot = 0;  // -1 BOF, ord->Size() EOF
  size_t seenDeletes = 0;
  long seenSize = 0, seenTotal = 0;  // of ord, when this recordset last looked
  bool readOnly = false;

  long Size() const { return static_cast<long>(ord->Size()); }
  long Total() const { return ord->alive.Total(); }
  bool Valid() const { return slot >= 0 && slot < Size() && !store->IsDeleted(ord->RowAt(static_cast<size_t>(slot))); }
  void Acquire() {
    ord = store->Ordering(filter, sort);
    ordRowsVersion = store->rowsVersion;
    serial = gOrderingSerial++;
  }
  void ToFirst() { slot = static_cast<long>(ord->alive.FindKth(1)); }
  void ToLast() {
    slot = Total() ? static_cast<long>(ord->alive.FindKth(Total())) : Size();
  }
  // After the current row was deleted: the next visible row, or the new last one.
  void ToNextAliveOrLast() {
    long before = slot > 0 ? ord->alive.Prefix(static_cast<size_t>(slot - 1)) : 0;
    size_t next = ord->alive.FindKth(before + 1);
    if (next < ord->Size())
      slot = static_cast<long>(next);
    else
      ToLast();
  }
  void Sync() {
    if (!ord || ordRowsVersion != store->rowsVersion) {
      // The order may have grown in place (rows appended to a shared store order): judge the
      // cursor by the size this recordset saw last.
      bool wasEmpty = !ord || seenTotal == 0;
      bool atBof = ord && slot < 0, atEof = ord && slot >= seenSize;
      bool had = ord && slot >= 0 && slot < seenSize && !store->IsDeleted(ord->RowAt(static_cast<size_t>(slot)));
      uint32_t row = had ? ord->RowAt(static_cast<size_t>(slot)) : 0;
      Acquire();
      seenDeletes = store->deleteLog.size();
      uint32_t s = had ? ord->SlotOf(row) : RowOrdering::kNoSlot;
      if (s != RowOrdering::kNoSlot && !store->IsDeleted(row))
        slot = static_cast<long>(s);
      else if (wasEmpty || (!atBof && !atEof))
        ToFirst();
      else
        slot = atBof ? -1 : Size();
      seenSize = Size();
      seenTotal = Total();
      return;
    }
    store->Sync(*ord);
    seenTotal = Total();
    if (seenDeletes != store->deleteLog.size()) {
      seenDeletes = store->deleteLog.size();
      if (slot >= 0 && slot < Size() && store->IsDeleted(ord->RowAt(static_cast<size_t>(slot)))) ToNextAliveOrLast();
    }
  }
  uint32_t CurrentRow() const {
    if (!Valid()) throw RecordsetError("Either BOF or EOF is True, or the current record has been deleted.");
    return ord->RowAt(static_cast<size_t>(slot));
  }
  void CheckField(int field) const {
    if (field < 0 || field >= static_cast<int>(store->fields.size()))
      throw RecordsetError("Item cannot be found in the collection (field " + std::to_string(field) + ")");
  }
};

Recordset::Recordset() : d_(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;

std::shared_ptr<Recordset> Recordset::Create(std::vector<RsField> fields) {
  return CreateOnStore(std::make_shared<RecordsetStore>(std::move(fields)));
}

std::shared_ptr<Recordset> Recordset::CreateOnStore(std::shared_ptr<RecordsetStore> store) {
  std::shared_ptr<Recordset> rs(new Recordset());
  rs->d_->store = std::move(store);
  rs->d_->Sync();
  return rs;
}

void Recordset::Reserve(size_t rows) {
  for (StoreColumn& c : d_->store->columns) {
    c.cells.reserve(rows);
    c.nulls.reserve(rows);
  }
  d_->store->deleted.reserve(rows);
}

void Recordset::AddRow(std::vector<Variant> values) { d_->store->AddRow(values); }

const std::vector<RsField>& Recordset::Fields() const { return d_->store->fields; }
int Recordset::FieldCount() const { return static_cast<int>(d_->store->fields.size()); }
int Recordset::FieldIndex(std::string_view name) const { return d_->store->FieldIndex(name); }

bool Recordset::Bof() const {
  d_->Sync();
  return d_->Total() == 0 || d_->slot < 0;
}

bool Recordset::Eof() const {
  d_->Sync();
  return d_->Total() == 0 || d_->slot >= d_->Size();
}

void Recordset::MoveFirst() {
  d_->Sync();
  d_->ToFirst();
}

void Recordset::MoveLast() {
  d_->Sync();
  d_->ToLast();
}

void Recordset::MoveNext() {
  d_->Sync();
  if (d_->slot >= d_->Size()) return;
  if (d_->slot < 0) {
    d_->ToFirst();
    return;
  }
  long k = d_->ord->alive.Prefix(static_cast<size_t>(d_->slot));
  d_->slot = static_cast<long>(d_->ord->alive.FindKth(k + 1));
}

void Recordset::MovePrevious() {
  d_->Sync();
  if (d_->slot < 0) return;
  if (d_->slot >= d_->Size()) {
    d_->ToLast();
    return;
  }
  long k = d_->slot > 0 ? d_->ord->alive.Prefix(static_cast<size_t>(d_->slot - 1)) : 0;
  d_->slot = k == 0 ? -1 : static_cast<long>(d_->ord->alive.FindKth(k));
}

long Recordset::RecordCount() const {
  d_->Sync();
  return d_->Total();
}

long Recordset::AbsolutePosition() const {
  d_->Sync();
  if (d_->Total() == 0) return kPosUnknown;
  if (d_->slot < 0) return kPosBOF;
  if (d_->slot >= d_->Size()) return kPosEOF;
  return d_->ord->alive.Prefix(static_cast<size_t>(d_->slot));
}

void Recordset::SetAbsolutePosition(long pos) {
  d_->Sync();
  if (pos < 1 || pos > d_->Total())
    throw RecordsetError("Invalid absolute position " + std::to_string(pos) + " (records: " + std::to_string(d_->Total()) + ")");
  d_->slot = static_cast<long>(d_->ord->alive.FindKth(pos));
}

Variant Recordset::Value(int field) const {
  d_->Sync();
  d_->CheckField(field);
  return d_->store->Cell(d_->CurrentRow(), field);
}

Variant Recordset::Value(std::string_view name) const {
  int f = FieldIndex(name);
  if (f < 0) throw RecordsetError("Item cannot be found in the collection: field '" + std::string(name) + "'");
  return Value(f);
}

void Recordset::SetValue(int field, const Variant& v) {
  if (d_->readOnly) throw RecordsetError("The recordset is read-only");
  d_->Sync();
  d_->CheckField(field);
  d_->store->SetCell(d_->CurrentRow(), field, v);
  d_->serial = gOrderingSerial++;
}

void Recordset::Delete() {
  if (d_->readOnly) throw RecordsetError("The recordset is read-only");
  d_->Sync();
  uint32_t row = d_->CurrentRow();
  d_->store->DeleteRow(row);
  d_->store->Sync(*d_->ord);
  d_->seenDeletes = d_->store->deleteLog.size();
  d_->ToNextAliveOrLast();
}

void Recordset::SetFilter(const std::string& criteria) {
  d_->Sync();
  auto o = d_->store->Ordering(criteria, d_->sort);  // throws on a bad criteria, leaving all as it was
  d_->filter = criteria;
  d_->ord = std::move(o);
  d_->seenSize = d_->Size();
  d_->seenTotal = d_->Total();
  d_->ordRowsVersion = d_->store->rowsVersion;
  d_->serial = gOrderingSerial++;
  d_->ToFirst();
}

const std::string& Recordset::Filter() const { return d_->filter; }

void Recordset::SetSort(const std::string& sort) {
  d_->Sync();
  bool had = d_->Valid();
  uint32_t row = had ? d_->ord->RowAt(static_cast<size_t>(d_->slot)) : 0;
  auto o = d_->store->Ordering(d_->filter, sort);
  d_->sort = sort;
  d_->ord = std::move(o);
  d_->seenSize = d_->Size();
  d_->seenTotal = d_->Total();
  d_->ordRowsVersion = d_->store->rowsVersion;
  d_->serial = gOrderingSerial++;
  uint32_t s = had ? d_->ord->SlotOf(row) : RowOrdering::kNoSlot;
  if (s != RowOrdering::kNoSlot)
    d_->slot = static_cast<long>(s);
  else
    d_->ToFirst();
}

const std::string& Recordset::Sort() const { return d_->sort; }

void Recordset::SetSortCaptions(std::string_view field, SortCaptions captions) {
  int f = d_->store->FieldIndex(field);
  if (f < 0) throw RecordsetError("Unknown field '" + std::string(field) + "'");
  d_->store->SetSortCaptions(f, std::move(captions));
}

std::shared_ptr<Recordset> Recordset::Clone(bool readOnly) const {
  std::shared_ptr<Recordset> rs(new Recordset());
  rs->d_->store = d_->store;
  rs->d_->readOnly = readOnly;
  rs->d_->Sync();
  return rs;
}

bool Recordset::ReadOnly() const { return d_->readOnly; }

Recordset::Bookmark Recordset::GetBookmark() const {
  d_->Sync();
  return d_->CurrentRow();
}

bool Recordset::SetBookmark(Bookmark b) {
  d_->Sync();
  if (!IsVisibleRow(b)) return false;
  d_->slot = static_cast<long>(d_->ord->SlotOf(b));
  return true;
}

bool Recordset::IsVisibleRow(Bookmark b) const {
  d_->Sync();
  if (b >= d_->store->rowCount || d_->store->IsDeleted(b)) return false;
  return d_->ord->SlotOf(b) != RowOrdering::kNoSlot;
}

RecordsetStore& Recordset::SharedStore() const { return *d_->store; }

const RowOrdering& Recordset::VisibleOrdering() const {
  d_->Sync();
  return *d_->ord;
}

uint64_t Recordset::ViewVersion() const {
  d_->Sync();
  return d_->serial * 0x9E3779B97F4A7C15ull ^ d_->store->valuesVersion;
}

Recordset::RowStatus Recordset::Status(Bookmark row) const {
  const auto& ps = d_->store->persisted;
  if (!ps || row >= d_->store->rowCount) return RowStatus::Unmodified;
  switch (ps->StateOf(row)) {
    case RowState::Inserted: return RowStatus::New;
    case RowState::Updated: return RowStatus::Modified;
    default: return RowStatus::Unmodified;
  }
}

Variant Recordset::OriginalValue(Bookmark row, int field) const {
  d_->CheckField(field);
  if (row >= d_->store->rowCount) throw RecordsetError("No such row");
  const auto& ps = d_->store->persisted;
  if (ps)
    if (auto it = ps->originalOf.find(row); it != ps->originalOf.end()) return ps->originals->Cell(it->second, field);
  return d_->store->Cell(row, field);
}

std::vector<Recordset::Bookmark> Recordset::PendingDeletes() const {
  std::vector<Bookmark> rows;
  const RecordsetStore& s = *d_->store;
  if (!s.persisted) return rows;
  for (uint32_t r = 0; r < s.rowCount; ++r)
    if (s.IsDeleted(r) && s.persisted->StateOf(r) != RowState::Inserted) rows.push_back(r);
  return rows;
}

std::vector<std::string> Recordset::ChildNames() const {
  std::vector<std::string> names;
  if (d_->store->persisted)
    for (const ChildRows& c : d_->store->persisted->children) names.push_back(c.name);
  return names;
}

std::shared_ptr<Recordset> Recordset::Children(Bookmark row, std::string_view name) const {
  const auto& ps = d_->store->persisted;
  if (ps)
    for (const ChildRows& c : ps->children) {
      if (c.name != name) continue;
      std::vector<uint32_t> rows;
      for (uint32_t k = 0; k < c.parentOf.size(); ++k)
        if (c.parentOf[k] == row) rows.push_back(k);
      std::shared_ptr<Recordset> rs = CreateOnStore(c.rows->CopyRows(rows));
      rs->d_->readOnly = true;
      return rs;
    }
  throw RecordsetError("No child recordset '" + std::string(name) + "'");
}

Variant Recordset::RowValue(Bookmark row, int field) const {
  d_->CheckField(field);
  if (row >= d_->store->rowCount) throw RecordsetError("No such row");
  return d_->store->Cell(row, field);
}
