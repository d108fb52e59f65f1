#pragma once
// Internal: the rows shared by a recordset and its clones. Columnar and typed: every cell is one
// 64-bit word (an integer, a double's bits, or a text's offset and length in the column's arena)
// plus a null flag, so 100,000 rows stay compact and filters and sorts run on plain arrays.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/Recordset.h"

enum class CellKind : uint8_t {
  Int,       // integers; Value gives Int32 or Int64 by the field type
  Bool,      // 0 / 1
  Currency,  // scaled by 10,000
  Double,
  Date,      // a double
  Decimal,   // canonical decimal text in the arena
  Text,      // UTF-8 in the arena
  Bytes,     // raw bytes in the arena
};

CellKind CellKindOf(TFieldType t);

// Alive-row counts over a sequence of slots: position <-> slot in O(log n).
class Fenwick {
 public:
  void Build(const std::vector<uint8_t>& alive);
  void BuildAllAlive(size_t n);  // n slots, every one alive
  void Append(int alive);  // one more slot at the end, O(log n)
  void Add(size_t slot, int delta);
  long Prefix(size_t slot) const;  // alive slots in [0, slot]
  long Total() const { return total_; }
  size_t FindKth(long k) const;  // the slot of the k-th alive slot (1-based); size() when none
  size_t size() const { return n_; }

 private:
  std::vector<int32_t> tree_;
  size_t n_ = 0;
  size_t log_ = 0;
  long total_ = 0;
};

// One value converted to a column's kind, ready to store (text, bytes and decimals in text).
struct CellValue {
  bool null = true;
  uint64_t bits = 0;
  std::string text;
};

struct StoreColumn {
  CellKind kind = CellKind::Text;
  std::vector<uint64_t> cells;
  std::vector<uint8_t> nulls;  // 1 = Null
  std::string arena;

  std::string_view TextAt(uint32_t row) const {
    uint64_t c = cells[row];
    return std::string_view(arena.data() + (c >> 32), static_cast<uint32_t>(c));
  }
  int64_t IntAt(uint32_t row) const { return static_cast<int64_t>(cells[row]); }
  double DoubleAt(uint32_t row) const {
    double d;
    std::memcpy(&d, &cells[row], sizeof d);
    return d;
  }
  // A numeric view of the cell (decimal text parsed) for ordering and comparisons.
  double NumberAt(uint32_t row) const;
  bool InArena() const { return kind == CellKind::Text || kind == CellKind::Bytes || kind == CellKind::Decimal; }

  // Every cell write goes through these: appending a row's cell, or overwriting one.
  void PushNull();
  void PushInt(int64_t v);
  void PushDouble(double v);
  void PushText(std::string_view s);
  void Push(const CellValue& c) {
    if (c.null)
      PushNull();
    else
      PushBits(InArena() ? ArenaAppend(c.text) : c.bits);
  }
  void Put(uint32_t row, const CellValue& c);
  void NullLast();  // the cell just pushed becomes Null
  // The cells of a column of the same kind moved after these, its texts now in this arena; from
  // is left empty.
  void AppendColumn(StoreColumn& from);

 private:
  void PushBits(uint64_t bits) {
    cells.push_back(bits);
    nulls.push_back(0);
  }
  // The cell word of a text appended to the arena: its offset and length.
  uint64_t ArenaAppend(std::string_view s) {
    if (arena.size() + s.size() > 0xffffffffu) ThrowArenaFull();
    uint64_t c = (static_cast<uint64_t>(arena.size()) << 32) | static_cast<uint32_t>(s.size());
    arena.append(s);
    return c;
  }
  [[noreturn]] static void ThrowArenaFull();
};

// A shared ordering of rows (a filter and a sort applied), with alive counts kept in step with
// deletions through the store's deletion log.
struct RowOrdering {
  bool identity = false;          // all rows in store order; slots are row numbers
  bool ascending = false;         // rows in store order (filtered, not sorted): no slotOf
  std::vector<uint32_t> rows;     // slot -> row (not identity)
  std::vector<uint32_t> slotOf;   // row -> slot, or kNoSlot (sorted)
  Fenwick alive;
  size_t deletesApplied = 0;
  static constexpr uint32_t kNoSlot = 0xffffffffu;

  size_t Size() const { return alive.size(); }
  uint32_t RowAt(size_t slot) const { return identity ? static_cast<uint32_t>(slot) : rows[slot]; }
  uint32_t SlotOf(uint32_t row) const {
    if (identity) return row < alive.size() ? row : kNoSlot;
    if (ascending) {
      auto it = std::lower_bound(rows.begin(), rows.end(), row);
      return it != rows.end() && *it == row ? static_cast<uint32_t>(it - rows.begin()) : kNoSlot;
    }
    return row < slotOf.size() ? slotOf[row] : kNoSlot;
  }
};

class FilterExpr;
class RecordsetStore;

// What a recordset read from a file carries besides its values, so that a re-save writes back what
// was read: the schema as written, pending changes, and the child rows of hierarchical files.
struct SchemaNode {
  std::string name;  // with the prefixes s:, dt: and rs:, whatever the file used
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<SchemaNode> children;
};

enum class RowState : uint8_t { Plain, Inserted, Updated };

struct ChildRows {
  std::string name;                      // the nested element type's name, the child rows' element name
  std::shared_ptr<RecordsetStore> rows;  // the children of every parent row
  std::vector<uint32_t> parentOf;        // per child row: its parent's row
};

struct PersistedState {
  SchemaNode schema;    // an s:Schema holding the element type of these rows
  std::string rowName;  // the element type's name
  std::vector<std::string> xmlNames;  // per field: its attribute name in rows
  std::vector<uint8_t> base64;        // per field: binary values written in base64
  std::vector<RowState> state;        // per row read; rows added afterwards are new rows
  // Updated rows: the values as they were before the change, as rows of a store of their own.
  std::shared_ptr<RecordsetStore> originals;
  std::unordered_map<uint32_t, uint32_t> originalOf;
  std::unordered_set<uint64_t> unsupplied;  // row * fields + field: new rows' values the file left out
  std::vector<ChildRows> children;

  RowState StateOf(uint32_t row) const { return row < state.size() ? state[row] : RowState::Inserted; }
  uint64_t CellKey(uint32_t row, size_t field) const { return uint64_t(row) * xmlNames.size() + field; }
};

class RecordsetStore {
 public:
  explicit RecordsetStore(std::vector<RsField> fields);

  std::vector<RsField> fields;
  std::vector<StoreColumn> columns;
  std::vector<uint8_t> deleted;
  std::vector<uint32_t> deleteLog;  // rows in the order they were deleted
  uint32_t rowCount = 0;
  uint64_t rowsVersion = 0;   // rows added or values changed: orderings are rebuilt
  uint64_t valuesVersion = 0;
  std::shared_ptr<PersistedState> persisted;  // read from a file: changes are tracked against it

  uint32_t AddRow(const std::vector<Variant>& values);
  // The rows of a store of the same fields moved after these, in order; from is left empty.
  void AppendRowsOf(RecordsetStore& from);
  void SetCell(uint32_t row, int field, const Variant& v);  // ConversionError when v does not fit
  // A copy of the given rows with their pending state and children (of a persisted store).
  std::shared_ptr<RecordsetStore> CopyRows(const std::vector<uint32_t>& rows) const;
  Variant Cell(uint32_t row, int field) const;
  bool IsNull(uint32_t row, int field) const { return columns[static_cast<size_t>(field)].nulls[row] != 0; }
  void DeleteRow(uint32_t row);
  bool IsDeleted(uint32_t row) const { return deleted[row] != 0; }
  int FieldIndex(std::string_view name) const;

  // Captions a field sorts by (see Recordset::SetSortCaptions); setting them drops built orders.
  std::map<int, Recordset::SortCaptions> sortCaptions;
  void SetSortCaptions(int field, Recordset::SortCaptions captions);
  // Values changed in place: the built orderings are dropped and every recordset builds its own
  // again when it next looks.
  void Reorder();

  // The ordering for (filter, sort), built once and shared while the rows stay as they are.
  // keep, when given, also decides per row; such an ordering is built afresh every time.
  std::shared_ptr<RowOrdering> Ordering(const std::string& filter, const std::string& sort,
                                        const std::function<bool(uint32_t)>* keep = nullptr);
  void Sync(RowOrdering& o) const;  // apply deletions not yet counted
  void Recount(RowOrdering& o) const;  // the same, counted afresh in one pass (many deletions)

 private:
  std::shared_ptr<RowOrdering> Build(const std::string& filter, const std::string& sort,
                                     const std::function<bool(uint32_t)>* keep = nullptr);
  std::map<std::pair<std::string, std::string>, std::weak_ptr<RowOrdering>> cache_;
  std::weak_ptr<RowOrdering> identity_;  // grows with appended rows instead of being rebuilt
  // The last few orderings stay alive, so clones that copy a filter and a sort find them built.
  std::vector<std::shared_ptr<RowOrdering>> recent_;
  uint64_t cacheVersion_ = 0;
};

// Filter criteria parsed once; evaluated over whole columns.
struct FilterExprDeleter {
  void operator()(FilterExpr* e) const;
};
using FilterPtr = std::unique_ptr<FilterExpr, FilterExprDeleter>;
FilterPtr ParseFilter(const RecordsetStore& store, const std::string& criteria);
void EvaluateFilter(const FilterExpr& e, const RecordsetStore& store, const std::vector<uint32_t>& rows, std::vector<uint8_t>& keep);

struct SortKey {
  int field;
  bool desc;
};
std::vector<SortKey> ParseSort(const RecordsetStore& store, const std::string& sort);
// Stable sort of rows by the keys: Null first, numbers numerically, texts in pinyin order (digits
// and Latin letters before Han; raw bytes by byte order), Booleans False before True.
void SortRows(const RecordsetStore& store, const std::vector<SortKey>& keys, std::vector<uint32_t>& rows);
