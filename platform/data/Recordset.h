#pragma once
// The recordset (the stand-in of an ADO recordset): typed fields, rows shared between clones, a
// cursor, Filter, Sort, Clone and Delete. Rows live in one shared store; every Recordset object is
// a cursor with its own filter and sort over that store, so a clone sees what another deletes.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/Variant.h"

class RecordsetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RsField {
  std::string name;          // the real field name
  TFieldType type = ftWideString;
  int size = 0;              // defined size (characters for text, bytes for binary), 0 when not given
  int precision = 0;
  int numericScale = 0;
  bool hidden = false;       // a key column the cursor engine added
  bool key = false;
  bool nullable = true;
  bool isLong = false;
  bool fixedLength = false;
};

class RecordsetStore;  // the rows shared by a recordset and its clones (implementation detail)
struct RowOrdering;   // one filtered and sorted order of those rows (implementation detail)

class Recordset {
 public:
  // AbsolutePosition's special values.
  static constexpr long kPosUnknown = -1, kPosBOF = -2, kPosEOF = -3;
  using Bookmark = uint32_t;  // a stable row identity within the shared store

  static std::shared_ptr<Recordset> Create(std::vector<RsField> fields);
  ~Recordset();

  // Building: appends to the shared rows (values in field order; missing ones are Null).
  void Reserve(size_t rows);
  void AddRow(std::vector<Variant> values);

  const std::vector<RsField>& Fields() const;
  int FieldCount() const;
  int FieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent

  // Cursor. A fresh recordset (or clone) stands on its first record (EOF and BOF when empty).
  bool Bof() const;
  bool Eof() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  long RecordCount() const;  // rows visible under the filter
  long AbsolutePosition() const;     // 1-based, or kPosUnknown / kPosBOF / kPosEOF
  void SetAbsolutePosition(long pos);  // 1..RecordCount; otherwise RecordsetError

  // The current record. RecordsetError without a current record or for an unknown field.
  Variant Value(int field) const;
  Variant Value(std::string_view name) const;
  void SetValue(int field, const Variant& v);  // RecordsetError on a read-only clone
  // Deletes the current record from the shared rows (every clone stops seeing it); the cursor moves
  // to the next visible record, or to the new last one when the deleted record was the last.
  void Delete();
  // Deletes the given rows from the shared rows in one pass and in that order (every clone stops
  // seeing them; a row deleted already is passed over). The current record stays when it is kept,
  // otherwise the next visible one becomes current, or the new last. RecordsetError, and nothing
  // deleted, on a read-only clone or for a row the store does not hold.
  void DeleteRows(const std::vector<Bookmark>& rows);
  // The visible rows, in order.
  std::vector<Bookmark> VisibleRows() const;

  // Filter: criteria "Field op Value [AND|OR ...]" with < > <= >= <> = LIKE, quotes, #dates#,
  // [names], parentheses. "" clears. Setting or clearing moves to the first record.
  // A criteria that cannot be parsed or names an unknown field raises RecordsetError.
  void SetFilter(const std::string& criteria);
  const std::string& Filter() const;
  // A filter in code besides the criteria, for what a criteria cannot say: keep(*this, row) is
  // asked once per row the criteria keeps, whenever the rows are judged again (a change, a sort).
  // nullptr clears. Setting or clearing moves to the first record.
  using RowPredicate = std::function<bool(const Recordset&, Bookmark)>;
  void SetRowFilter(RowPredicate keep);
  bool HasRowFilter() const;
  const RowPredicate& RowFilter() const;  // for a clone that is to show the same rows
  // Sort: "F1 DESC, F2 ASC"; "" restores the original order. The current record stays current.
  void SetSort(const std::string& sort);
  const std::string& Sort() const;
  // The texts a field's values are shown as (a lookup column's captions, keyed by the value's text
  // in lower-case ASCII): sorting by that field orders by them, as the operator reads the column.
  // Shared with the clones; nullptr sorts by the values again. Takes effect at the next SetSort.
  using SortCaptions = std::shared_ptr<const std::unordered_map<std::string, std::string>>;
  void SetSortCaptions(std::string_view field, SortCaptions captions);  // RecordsetError: unknown field

  // A clone shares the rows, starts at its first record, and has no filter or sort of its own.
  std::shared_ptr<Recordset> Clone(bool readOnly = true) const;
  bool ReadOnly() const;

  // Pending changes. A recordset read from a file keeps the changes it was saved with, and its
  // SetValue, Delete and AddRow add to them, so that a re-save writes them back as changes; a
  // recordset built here (an answer) has none and is written as plain rows.
  enum class RowStatus : uint8_t { Unmodified, New, Modified };
  RowStatus Status(Bookmark row) const;
  Variant OriginalValue(Bookmark row, int field) const;  // a modified row's value before the change
  std::vector<Bookmark> PendingDeletes() const;          // deleted rows still to be sent back
  // Child recordsets of a hierarchical file: their names, and a read-only copy of one row's children.
  std::vector<std::string> ChildNames() const;
  std::shared_ptr<Recordset> Children(Bookmark row, std::string_view name) const;

  Bookmark GetBookmark() const;                // RecordsetError without a current record
  bool SetBookmark(Bookmark b);                // false when that row is deleted or not visible
  bool IsVisibleRow(Bookmark b) const;

  // Internal to the data platform (datasets, the XML reader and writer): the shared rows, the
  // ordering this recordset walks, and a version that changes whenever the visible rows, their
  // order or their values change (indexes built over the view use it to know they are stale).
  static std::shared_ptr<Recordset> CreateOnStore(std::shared_ptr<RecordsetStore> store);
  RecordsetStore& SharedStore() const;
  const RowOrdering& VisibleOrdering() const;
  uint64_t ViewVersion() const;
  // The value of any row of the shared store (a bookmark), without moving the cursor.
  Variant RowValue(Bookmark row, int field) const;
  // RowValue(row, field).ToString() ("" for Null) without a Variant for a text: the view is into
  // the store (valid until the rows change) or into scratch.
  std::string_view RowText(Bookmark row, int field, std::string& scratch) const;

 private:
  Recordset();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

using RecordsetPtr = std::shared_ptr<Recordset>;
