#pragma once
// Columns of the data grid: TColumnEh (one column bound to a field by name), its title, the cell
// parameters a column computes for a cell, and TColumnsEh, the columns in display order.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>

#include "platform/data/StringList.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/UiTypes.h"
#include "platform/ui/Event.h"

class TColumnEh;
class TColumnsEh;
class TDBGridEh;
class TField;

// What a column computes for one cell before it is drawn; the column's own cell-parameter event
// may change any of it.
struct TColCellParamsEh {
  TColor Background = clWindow;
  QFont Font;
  TColor FontColor = clWindowText;
  QString Text;               // the display text (pick-list caption for key pick lists)
  TAlignment Alignment = taLeftJustify;
  TCheckBoxState CheckState = cbUnchecked;
  int ImageIndex = -1;        // key image list columns: the image shown, -1 none
  bool ReadOnly = true;
  TGridDrawState State;
  int Col = -1;               // the column's index in the collection
  int Row = -1;               // the record number of the row (1-based), -1 when none
};

// TColumnEh.OnGetCellParams: (sender column, edit mode, the parameters in/out).
using TColCellParamsEventEh = TEvent<QObject*, bool, TColCellParamsEh&>;

class TColumnTitleEh {
 public:
  explicit TColumnTitleEh(TColumnEh* column) : column_(column) {}
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TSortMarkerEh SortMarker() const { return sortMarker_; }
  void SetSortMarker(TSortMarkerEh m);
  bool TitleButton() const { return titleButton_; }
  void SetTitleButton(bool on);

 private:
  TColumnEh* column_;
  QString caption_;
  TAlignment alignment_ = taLeftJustify;
  TSortMarkerEh sortMarker_ = smNoneEh;
  bool titleButton_ = false;
  bool captionAssigned_ = false;
  friend class TColumnEh;
};

class TColumnEh : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Index READ Index WRITE SetIndex)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool Checkboxes READ Checkboxes WRITE SetCheckboxes)

 public:
  ~TColumnEh() override;

  TColumnsEh* Collection() const { return collection_; }
  TDBGridEh* Grid() const;

  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The dataset field of that name in the grid's current dataset, nullptr when there is none.
  TField* Field() const;

  TColumnTitleEh* Title() { return &title_; }
  const TColumnTitleEh* Title() const { return &title_; }

  int Width() const { return width_; }
  void SetWidth(int w);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int w);
  int MaxWidth() const { return maxWidth_; }  // 0: no maximum
  void SetMaxWidth(int w);
  TAlignment Alignment() const;              // numeric fields default to the right (not pick lists)
  void SetAlignment(TAlignment a);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool on);
  bool AutoFitColWidth() const { return autoFit_; }
  void SetAutoFitColWidth(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  TColor Color() const { return color_; }   // clDefault: the grid's colour
  void SetColor(TColor c);

  // Key list and pick list: a cell whose value equals KeyList[i] (as text, letter case ignored)
  // shows PickList[i]. With only a pick list the value is shown as it is.
  TStringList& KeyList() { return keyList_; }
  const TStringList& KeyList() const { return keyList_; }
  TStringList& PickList() { return pickList_; }
  const TStringList& PickList() const { return pickList_; }
  // Images of a key image list column: the image of KeyList[i] is ImageList[i].
  const QList<QPixmap>& ImageList() const { return images_; }
  void SetImageList(const QList<QPixmap>& images);

  int Index() const;
  void SetIndex(int index);  // moves the column; the ones between shift by one
  TColumnEhType GetColumnType() const;

  // The column's cell parameters for the dataset's current record (the painted row while the grid
  // paints). FillColCellParams fills them from the field and the column; GetColCellParams then
  // lets the column complete them: it runs the column's own OnGetCellParams.
  void FillColCellParams(TColCellParamsEh& params) const;
  void GetColCellParams(bool editMode, TColCellParamsEh& params);
  // The text the grid shows for the current record.
  QString DisplayText() const;
  std::string DisplayTextUtf8() const;  // the same text as stored, without a trip through QString
  // The index in KeyList of a value, -1 when it is not there (hash lookup, built once per change).
  int KeyIndexOf(const std::string& value) const;
  // What a cell holding the value shows through the key and pick lists; the value itself when the
  // key list does not hold it.
  std::string PickTextOf(const std::string& value) const;

  // Removes the column from its collection and destroys it.
  void Free();

  TColCellParamsEventEh OnGetCellParams;

 private:
  explicit TColumnEh(TColumnsEh* collection);
  void Changed(int what) const;
  void InvalidateKeyIndex();
  void InvalidateFieldCache() const { cachedDataSet_ = nullptr; cachedFieldIndex_ = -1; }

  TColumnsEh* collection_;
  QString fieldName_;
  std::string fieldNameUtf8_;
  TColumnTitleEh title_{this};
  int width_ = 64;
  int minWidth_ = 0;
  int maxWidth_ = 0;
  TAlignment alignment_ = taLeftJustify;
  bool alignmentAssigned_ = false;
  bool wordWrap_ = false;
  bool checkboxes_ = false;
  bool autoFit_ = true;
  bool visible_ = true;
  TColor color_ = clDefault;
  TStringList keyList_;
  TStringList pickList_;
  QList<QPixmap> images_;
  // Field lookup cache: validated on every use, so a reopened dataset never leaves it dangling.
  mutable const void* cachedDataSet_ = nullptr;
  mutable int cachedFieldIndex_ = -1;      // -2: looked up, not there
  mutable int cachedFieldCount_ = -1;
  mutable std::string cachedFieldName_;
  mutable std::unordered_map<std::string, int> keyIndex_;
  mutable std::vector<uint8_t> keyFirst_;  // 1 where the key is the first of its text
  mutable int keyLast_ = -1;               // the last key found
  mutable bool keyIndexValid_ = false;
  friend class TColumnsEh;
  friend class TColumnTitleEh;
  friend class TDBGridEh;
};

// The grid's columns in display order.
class TColumnsEh {
 public:
  explicit TColumnsEh(TDBGridEh* grid) : grid_(grid) {}
  ~TColumnsEh();
  TColumnsEh(const TColumnsEh&) = delete;
  TColumnsEh& operator=(const TColumnsEh&) = delete;

  TDBGridEh* Grid() const { return grid_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TColumnEh* Items(int i) const;       // nullptr when out of range
  TColumnEh* operator[](int i) const { return Items(i); }
  int IndexOf(const TColumnEh* c) const;
  TColumnEh* Add();                     // at the end
  TColumnEh* Insert(int index);
  void Delete(int index);
  void Clear();
  void Move(int from, int to);
  // The first column whose field name equals name, letter case ignored; nullptr when none.
  TColumnEh* FindColumnByFieldName(const QString& name) const;

 private:
  TDBGridEh* grid_;
  std::vector<std::unique_ptr<TColumnEh>> items_;
  friend class TColumnEh;
};
