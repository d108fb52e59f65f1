#pragma once
// Datasets (the dataset platform's TDataSet family) and data sources. A dataset is a cursor over
// rows with fields; TADODataSet opens on a Recordset, TMemDataSet is a plain in-memory dataset.
// Data-aware controls listen through a TDataSource; their notifications are held back while the
// dataset's controls are disabled.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/Recordset.h"
#include "platform/data/Variant.h"

class TDataSet;
class TDataSource;

class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftWideString;
  int Size = 0;
  int Precision = 0;
  int NumericScale = 0;
  bool Hidden = false;  // the hidden-column attribute (faHiddenCol)
  bool Required = false;
};

struct TBookmark;

// A field of a dataset: reads and writes the dataset's current record.
class TField {
 public:
  TField(TDataSet* owner, int index) : dataSet_(owner), index_(index) {}
  const std::string& FieldName() const;
  TFieldType DataType() const;
  int Index() const { return index_; }
  TDataSet* DataSet() const { return dataSet_; }
  Variant Value() const;           // Null for a database null
  void SetValue(const Variant& v);
  bool IsNull() const;
  std::string AsString() const;    // Null gives ""
  int32_t AsInteger() const;
  double AsFloat() const;
  std::string DisplayText() const; // the text a plain grid cell shows
  // The same of record b, the cursor left where it is (a pass over many records): DataSetError
  // when b names no record of the dataset's rows.
  Variant ValueAt(const TBookmark& b) const;
  // AsString of record b; the view is into the rows (valid until they change) or into scratch.
  std::string_view TextAt(const TBookmark& b, std::string& scratch) const;

 private:
  TDataSet* dataSet_;
  int index_;
};

// Field names separated by any of separators (";" by default), blanks around each removed, empty
// names dropped: the key-field lists of Locate and of index definitions.
std::vector<std::string> SplitFieldNames(const std::string& names, const char* separators = ";");

struct TLocateOptions {
  bool CaseInsensitive = false;  // text fields only
  bool PartialKey = false;       // text fields only: the field begins with the value
};

// An opaque record identity; valid until the record is deleted or the dataset reloads.
struct TBookmark {
  int64_t id = -1;
  bool Valid() const { return id >= 0; }
};

enum TDataEvent : uint8_t {
  deDataSetChange,  // rows or their order changed: repaint everything
  deDataSetScroll,  // the current record moved
  deRecordChange,   // the current record's values changed
  deLayoutChange,   // fields changed
  deUpdateState,    // opened or closed
};

class TDataSet {
 public:
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  bool Active() const;
  void Open();
  void Close();
  void SetActive(bool on) { on ? Open() : Close(); }
  bool IsEmpty() const;  // true when closed, too

  int RecordCount() const;
  int RecNo() const;        // 1-based; -1 when there is no current record
  void SetRecNo(int n);     // moves to record n (clamped to 1..RecordCount); notifies a scroll
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const;
  bool Eof() const;

  int FieldCount() const;
  TField* Fields(int i) const;
  TField* FindField(std::string_view name) const;  // case-insensitive; nullptr when absent
  TField* FieldByName(std::string_view name) const; // DataSetError "Field 'X' not found"
  const std::vector<TFieldDef>& FieldDefs() const;
  const TFieldDef* FindFieldDef(std::string_view name) const;

  // keyFields separated by ";" ; one value or a Variant array with one element per field. Found:
  // that record becomes current (a scroll is notified); not found: the position is unchanged.
  bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options = {});
  // Deletes the current record; the next one becomes current (the previous when it was the last).
  void Delete();
  // The records in their order, for a pass that reads them without moving (TField::ValueAt).
  std::vector<TBookmark> RecordBookmarks() const;
  // Deletes the given records in one pass, in that order; the current record stays when it is
  // kept, otherwise the next one becomes current (the last when none follows). One
  // deDataSetChange; nothing deleted when a bookmark is invalid or the rows refuse deletions.
  void DeleteRecords(const std::vector<TBookmark>& records);

  TBookmark GetBookmark() const;
  bool GotoBookmark(const TBookmark& b);   // false when the record is gone
  bool BookmarkValid(const TBookmark& b) const;

  void DisableControls();
  void EnableControls();  // the outermost call raises deDataSetChange
  bool ControlsDisabled() const;

  // Makes record recNo current without any notification and returns the former RecNo; the grid
  // uses it to present the row it paints as the current record.
  int PresentRecord(int recNo);

  // Values of the current record (used by TField).
  Variant FieldValue(int field) const;
  void SetFieldValue(int field, const Variant& v);

  void AddDataSource(TDataSource* ds);
  void RemoveDataSource(TDataSource* ds);
  void DataEvent(TDataEvent e);  // to every data source, unless controls are disabled

 protected:
  TDataSet();
  // Back end: a Recordset that holds the rows (ADO datasets expose it, memory datasets keep it).
  void Bind(RecordsetPtr rs);
  const RecordsetPtr& Rows() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  friend class TField;
};

// The ADO dataset: opens on a recordset; Sort and Filter go to that recordset.
class TADODataSet : public TDataSet {
 public:
  TADODataSet();
  ~TADODataSet() override;
  // Opens the dataset on rs (nullptr closes it). Notifies deDataSetChange.
  void SetRecordset(RecordsetPtr rs);
  RecordsetPtr Recordset() const;
  std::string Sort() const;
  void SetSort(const std::string& sort);     // keeps the current record; DataSetError when not open
  std::string Filter() const;
  void SetFilter(const std::string& filter); // applied while Filtered is on
  bool Filtered() const;
  void SetFiltered(bool on);
  // A filter in code (Recordset::SetRowFilter), on with or without Filtered and kept for every
  // recordset the dataset opens later, as the criteria is; nullptr clears.
  void SetRowFilter(Recordset::RowPredicate keep);
  bool HasRowFilter() const { return static_cast<bool>(rowFilter_); }
  // Captions the field sorts by (Recordset::SetSortCaptions), kept for every recordset the dataset
  // opens later, so a reload sorts the same way; nullptr removes them.
  void SetSortCaptions(const std::string& field, Recordset::SortCaptions captions);

 private:
  void ApplySortCaptions();
  std::string filter_;
  bool filtered_ = false;
  Recordset::RowPredicate rowFilter_;
  std::map<std::string, Recordset::SortCaptions> sortCaptions_;  // by lower-case field name
};

// A plain in-memory dataset (any dataset that is not an ADO dataset).
class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(std::vector<TFieldDef> defs);
  ~TMemDataSet() override;
  void AppendRecord(std::vector<Variant> values);  // opens the dataset when closed
  void EmptyDataSet();
};

class TDataSource {
 public:
  TDataSource();
  ~TDataSource();
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds);  // notifies deDataSetChange to listeners
  // Listeners are the data-aware controls; the id removes one again.
  int AddListener(std::function<void(TDataEvent)> f);
  void RemoveListener(int id);
  void Notify(TDataEvent e);      // called by the dataset
 private:
  TDataSet* dataSet_ = nullptr;
  std::vector<std::pair<int, std::function<void(TDataEvent)>>> listeners_;
  int nextId_ = 1;
};
