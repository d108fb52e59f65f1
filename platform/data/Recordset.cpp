// The recordset: a cursor with its own filter and sort over the shared store.

#include "platform/data/Recordset.h"

#include <atomic>

#include "platform/data/RecordsetStore.h"

namespace {

// Turns cursor moves, edits and lookups into work on slots of a row ordering, while the cell
// values stay in the store that clones share. Cursor and view calls first run Impl::Sync, which
// picks up changes made through other recordsets, so even const calls may replace the ordering or
// move the cursor. Prefix turns a slot into a 1-based position among the visible rows, and FindKth
// turns a position back into a slot. Calls that read values or pending changes by bookmark go
// straight to the store without a Sync. The counter below supplies the serials that ViewVersion
// mixes in.
std::atomic<uint64_t> gOrderingSerial{1};

}  // namespace

struct Recordset::Impl {
  std::shared_ptr<RecordsetStore> store;
  std::shared_ptr<RowOrdering> ord;
  uint64_t ordRowsVersion = ~0ull;
  uint64_t serial = 0;
  std::string filter, sort;
  RowPredicate keep;
  const Recordset* self = nullptr;
  long slot = 0;  // -1 BOF, ord->Size() EOF
  // Kept per recordset, not per order: a shared order may already have been synced through another
  // recordset, and this count still tells that the cursor's row must be checked.
  size_t seenDeletes = 0;
  long seenSize = 0, seenTotal = 0;  // of ord, when this recordset last looked
  bool readOnly = false;

  // Size counts slots, including those of rows deleted since the order was built; Total counts
  // only the rows still alive. They differ exactly when some slot is dead, which is what MoveNext
  // and MovePrevious test.
  long Size() const { return static_cast<long>(ord->Size()); }
  long Total() const { return ord->alive.Total(); }
  bool Valid() const { return slot >= 0 && slot < Size() && !store->IsDeleted(ord->RowAt(static_cast<size_t>(slot))); }
  std::shared_ptr<RowOrdering> OrderingFor(const std::string& f, const std::string& s) const {
    if (!keep) return store->Ordering(f, s);
    // The predicate takes the owning Recordset, hence self. judge is a local passed by address, so
    // the pointer is good only during this Ordering call.
    const std::function<bool(uint32_t)> judge = [this](uint32_t row) { return keep(*self, row); };
    return store->Ordering(f, s, &judge);
  }
  void Acquire() {
    ord = OrderingFor(filter, sort);
    ordRowsVersion = store->rowsVersion;
    serial = gOrderingSerial++;
  }
  void ToFirst() { slot = static_cast<long>(ord->alive.FindKth(1)); }
  void ToLast() {
    slot = Total() ? static_cast<long>(ord->alive.FindKth(Total())) : Size();
  }
  // After the current row was deleted: the next visible row, or the new last one.
  void ToNextAliveOrLast() {
    // Needs the order's alive counts to reflect the deletion already. With slots 0 to 4 and slot 2
    // just deleted, Prefix(1) is 2 and FindKth(3) gives slot 3. With only slot 4 deleted,
    // Prefix(3) is 4, there is no fifth row, and ToLast gives slot 3.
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
      // With three rows, EOF is slot 3. If a row is then appended in place, slot 3 holds that row,
      // and testing against the current size would make it current; seenSize is still 3, so the
      // cursor counts as EOF and is moved to the new end, slot 4.
      bool atBof = ord && slot < 0, atEof = ord && slot >= seenSize;
      bool had = ord && slot >= 0 && slot < seenSize && !store->IsDeleted(ord->RowAt(static_cast<size_t>(slot)));
      uint32_t row = had ? ord->RowAt(static_cast<size_t>(slot)) : 0;
      Acquire();
      seenDeletes = store->deleteLog.size();
      // The row number survives a rebuild but its slot may not, so the cursor is found again by
      // row. When the row is gone from the new order, the cursor goes to the first record; BOF and
      // EOF are kept unless nothing was visible before.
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
    // The same rows, perhaps with new deletions: the order stays and only its alive counts are
    // brought up to date. This must come before the cursor moves, which relies on those counts.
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

// The address stays good for the life of Impl, because a Recordset can be neither copied nor
// moved.
Recordset::Recordset() : d_(std::make_unique<Impl>()) { d_->self = this; }
Recordset::~Recordset() = default;

std::shared_ptr<Recordset> Recordset::Create(std::vector<RsField> fields) {
  return CreateOnStore(std::make_shared<RecordsetStore>(std::move(fields)));
}

std::shared_ptr<Recordset> Recordset::CreateOnStore(std::shared_ptr<RecordsetStore> store) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<Recordset> rs(new Recordset());
  rs->d_->store = std::move(store);
  // With no order yet, Sync acquires one and, treating that as having been empty, puts the cursor
  // on the first record.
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
  // Total is tested first because with no visible rows the slot may hold any value; Bof and Eof
  // are then both true.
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
  // No slot dead (nothing deleted since the order was built): the next slot is the next record.
  if (d_->Total() == d_->Size()) {
    ++d_->slot;
    return;
  }
  // With slots 1 and 2 dead, moving on from slot 0 gives Prefix(0) = 1 and FindKth(2) = 3. From
  // the last visible row there is no such k, and the result has to lie at or past Size() to read
  // as EOF.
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
  if (d_->Total() == d_->Size()) {
    // From slot 0 this gives -1, which is BOF.
    --d_->slot;
    return;
  }
  // Counts the visible rows before the cursor. With slots 1 and 2 dead, slot 3 gives Prefix(2) = 1
  // and so slot 0; from slot 0 the count is 0 and the cursor goes to BOF.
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
  // Without this the counts would still include the deleted row, and ToNextAliveOrLast would find
  // its slot again.
  d_->store->Sync(*d_->ord);
  d_->seenDeletes = d_->store->deleteLog.size();
  d_->ToNextAliveOrLast();
}

void Recordset::DeleteRows(const std::vector<Bookmark>& rows) {
  if (rows.empty()) return;
  if (d_->readOnly) throw RecordsetError("The recordset is read-only");
  RecordsetStore& store = *d_->store;
  // All rows are checked before the first deletion, so a bad one leaves the store untouched.
  for (Bookmark row : rows)
    if (row >= store.rowCount) throw RecordsetError("No such row");
  d_->Sync();
  const bool had = d_->Valid();
  const uint32_t current = had ? d_->ord->RowAt(static_cast<size_t>(d_->slot)) : 0;
  // The log's growth gives the number of deletions made here. For an order of 1600 slots, 100
  // deletions are applied step by step (100 * 16 is not above 1600), while 101 cause a recount.
  const size_t before = store.deleteLog.size();
  for (Bookmark row : rows) store.DeleteRow(row);
  // Past a few deletions one count of the order costs less than a step per deletion.
  if ((store.deleteLog.size() - before) * 16 > d_->ord->Size()) store.Recount(*d_->ord);
  else store.Sync(*d_->ord);
  d_->seenDeletes = store.deleteLog.size();
  d_->seenTotal = d_->Total();
  if (had && store.IsDeleted(current)) d_->ToNextAliveOrLast();
}

std::vector<Recordset::Bookmark> Recordset::VisibleRows() const {
  d_->Sync();
  std::vector<Bookmark> rows;
  rows.reserve(static_cast<size_t>(d_->Total()));
  const RowOrdering& o = *d_->ord;
  // The order keeps the slots of rows deleted since it was built, so they are skipped here.
  for (size_t slot = 0; slot < o.Size(); ++slot)
    if (const uint32_t row = o.RowAt(slot); !d_->store->IsDeleted(row)) rows.push_back(row);
  return rows;
}

void Recordset::SetFilter(const std::string& criteria) {
  d_->Sync();
  auto o = d_->OrderingFor(criteria, d_->sort);  // throws on a bad criteria, leaving all as it was
  d_->filter = criteria;
  d_->ord = std::move(o);
  // These must describe the new order. After narrowing from 10 slots to 4, a stale seenSize of 10
  // would make the next rebuild take EOF at slot 4 for a row and read past the order.
  d_->seenSize = d_->Size();
  d_->seenTotal = d_->Total();
  d_->ordRowsVersion = d_->store->rowsVersion;
  d_->serial = gOrderingSerial++;
  d_->ToFirst();
}

const std::string& Recordset::Filter() const { return d_->filter; }

void Recordset::SetRowFilter(RowPredicate keep) {
  d_->Sync();
  // Stored before the order is requested, because OrderingFor reads the predicate from this
  // member.
  d_->keep = std::move(keep);
  d_->ord = d_->OrderingFor(d_->filter, d_->sort);
  d_->seenSize = d_->Size();
  d_->seenTotal = d_->Total();
  d_->ordRowsVersion = d_->store->rowsVersion;
  d_->serial = gOrderingSerial++;
  d_->ToFirst();
}

bool Recordset::HasRowFilter() const { return static_cast<bool>(d_->keep); }

const Recordset::RowPredicate& Recordset::RowFilter() const { return d_->keep; }

void Recordset::SetSort(const std::string& sort) {
  d_->Sync();
  bool had = d_->Valid();
  uint32_t row = had ? d_->ord->RowAt(static_cast<size_t>(d_->slot)) : 0;
  auto o = d_->OrderingFor(d_->filter, sort);
  d_->sort = sort;
  d_->ord = std::move(o);
  d_->seenSize = d_->Size();
  d_->seenTotal = d_->Total();
  d_->ordRowsVersion = d_->store->rowsVersion;
  d_->serial = gOrderingSerial++;
  // Without a current record, at BOF or EOF, a new sort moves the cursor to the first record.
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
  // The range test comes first, since a row number outside the store has no deleted flag to read.
  // The deleted test is needed besides SlotOf because a deleted row can still have a slot.
  if (b >= d_->store->rowCount || d_->store->IsDeleted(b)) return false;
  return d_->ord->SlotOf(b) != RowOrdering::kNoSlot;
}

RecordsetStore& Recordset::SharedStore() const { return *d_->store; }

const RowOrdering& Recordset::VisibleOrdering() const {
  d_->Sync();
  // The reference lasts only until this recordset takes another order, which a later Sync, filter
  // or sort can do. Its slots may include deleted rows.
  return *d_->ord;
}

uint64_t Recordset::ViewVersion() const {
  d_->Sync();
  // Multiplying the serial keeps small counters from cancelling out: a plain XOR gives 1 both for
  // serial 2 with values 3 and for serial 3 with values 2. Compare results only for equality; they
  // do not grow in order.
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
  // originalOf maps a changed row to its row number in the separate originals store. A row without
  // an entry falls through to its present value.
  if (ps)
    if (auto it = ps->originalOf.find(row); it != ps->originalOf.end()) return ps->originals->Cell(it->second, field);
  return d_->store->Cell(row, field);
}

std::vector<Recordset::Bookmark> Recordset::PendingDeletes() const {
  std::vector<Bookmark> rows;
  const RecordsetStore& s = *d_->store;
  if (!s.persisted) return rows;
  // Walks the whole store, since deleted rows are not in the visible order; the filter plays no
  // part. A row both inserted and deleted is left out, as there is no earlier row to delete.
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
      // parentOf holds one parent row per child: with {0, 2, 0}, row 0 gets children 0 and 2. A
      // row with no children yields an empty recordset, not an error.
      for (uint32_t k = 0; k < c.parentOf.size(); ++k)
        if (c.parentOf[k] == row) rows.push_back(k);
      std::shared_ptr<Recordset> rs = CreateOnStore(c.rows->CopyRows(rows));
      rs->d_->readOnly = true;
      return rs;
    }
  throw RecordsetError("No child recordset '" + std::string(name) + "'");
}

// Neither the filter nor deletion is checked, so a deleted row's value can still be read.
Variant Recordset::RowValue(Bookmark row, int field) const {
  d_->CheckField(field);
  if (row >= d_->store->rowCount) throw RecordsetError("No such row");
  return d_->store->Cell(row, field);
}

std::string_view Recordset::RowText(Bookmark row, int field, std::string& scratch) const {
  d_->CheckField(field);
  const RecordsetStore& store = *d_->store;
  if (row >= store.rowCount) throw RecordsetError("No such row");
  const StoreColumn& c = store.columns[static_cast<size_t>(field)];
  if (c.nulls[row]) return {};
  if (c.kind == CellKind::Text || c.kind == CellKind::Bytes) return c.TextAt(row);
  // Reusing scratch for another call overwrites the text an earlier view points to.
  scratch = store.Cell(row, field).ToString();
  return scratch;
}
