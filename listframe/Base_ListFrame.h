#pragma once
// The generic list frame: a read-only grid over one dataset with the standard record actions
// (view, add, edit, delete, verify, undo, un-verify, refresh, find, close), tick-box
// multi-selection, verification columns, host colours, serial numbers, title sorting and a
// column show/hide menu. The owner supplies the rows through OnRefresh and answers the actions
// through the node events, which carry a row's key (its NodeID).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>

#include "platform/data/DataSet.h"
#include "platform/data/Recordset.h"
#include "platform/data/Set.h"
#include "platform/data/StringList.h"
#include "platform/data/Variant.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Event.h"
#include "platform/ui/Color.h"
#include "platform/ui/Frame.h"
#include "services/core/VariantList.h"

class TAction;
class TActionList;
class TImageList;
class TMenuItem;
class TPopupMenu;

using TRefreshEvent = TEvent<TDataSet*&>;
using TAddNodeEvent = TEventR<bool, Variant&>;
using TEditNodeEvent = TEventR<bool, const Variant&>;
using TCanSelectEvent = TEvent<const Variant&, bool&>;
using TMultiSelectAction = TEvent<QObject*, Variant&, const QString&>;

enum TVerifyMode : uint8_t { vmUndo, vmUnVerify };

// Bit 0 vmUndo, bit 1 vmUnVerify (the published VerifyModes number).
using TVerifyModes = TSet<TVerifyMode>;

class TBaseListFrame : public TFrame {
  Q_OBJECT
  Q_PROPERTY(QString ID READ ID WRITE SetID)
  Q_PROPERTY(bool SortEnabled READ SortEnabled WRITE SetSortEnabled)
  Q_PROPERTY(bool FindEnabled READ FindEnabled WRITE SetFindEnabled)
  Q_PROPERTY(bool ColVisibility READ ColVisibility WRITE SetColVisibility)
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(bool MultiSelectEx READ MultiSelectEx WRITE SetMultiSelectEx)
  Q_PROPERTY(QString LookField READ LookField WRITE SetLookField)
  Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled WRITE SetVerifyEnabledProp)
  Q_PROPERTY(int VerifyModes READ VerifyModesBits WRITE SetVerifyModesBits)
  Q_PROPERTY(bool bShowSerialNO READ bShowSerialNO WRITE SetbShowSerialNO)

 public:
  explicit TBaseListFrame(QWidget* AOwner = nullptr);
  ~TBaseListFrame() override;

  // Components (named; the host and the maintenance window reach them by name).
  TDBGridEh* DBGridEh1 = nullptr;
  std::unique_ptr<TDataSource> dsData;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* NacOpen = nullptr;
  TMenuItem* NacVerify = nullptr;
  TMenuItem* Nac_Sep1 = nullptr;
  TMenuItem* NacAdd = nullptr;
  TMenuItem* NacEdit = nullptr;
  TMenuItem* NacDel = nullptr;
  TMenuItem* NacUndo = nullptr;
  TMenuItem* Nac_SepCheck = nullptr;
  TMenuItem* NacUnVerify = nullptr;
  TMenuItem* Nac_Sep2 = nullptr;
  TMenuItem* NacRefresh = nullptr;
  TMenuItem* NacFind = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction* acAdd = nullptr;
  TAction* acOpen = nullptr;
  TAction* acEdit = nullptr;
  TAction* acDel = nullptr;
  TAction* acUndo = nullptr;
  TAction* acVerify = nullptr;
  TAction* acUnVerify = nullptr;
  TAction* acRefresh = nullptr;
  TAction* acFind = nullptr;
  TAction* acClose = nullptr;
  TImageList* ImageList = nullptr;

  // Properties.
  QString ID() const { return FID; }
  void SetID(const QString& v) { FID = v; }
  bool SortEnabled() const { return FSortEnabled; }
  void SetSortEnabled(bool v);
  bool FindEnabled() const;
  void SetFindEnabled(bool v);
  bool ColVisibility() const { return FColVisibility; }
  void SetColVisibility(bool v);
  bool MultiSelect() const { return SelectedList != nullptr; }
  virtual void SetMultiSelect(bool v);
  bool MultiSelectEx() const { return FMultiSelectEx; }
  void SetMultiSelectEx(bool v) { FMultiSelectEx = v; }
  QString LookField() const { return FLookField; }
  void SetLookField(const QString& v);
  const TEditNodeEvent& OnOpenNode() const { return FOnOpenNode; }
  void SetOnOpenNode(const TEditNodeEvent& e);
  bool VerifyEnabled() const { return FVerifyEnabled; }
  virtual void SetVerifyEnabled(bool v);
  TVerifyModes VerifyModes() const { return FVerifyModes; }
  virtual void SetVerifyModes(TVerifyModes v);
  bool bShowSerialNO() const { return FbShowSerialNO; }
  void SetbShowSerialNO(bool v);

  // Events (may be unassigned; tested before each call).
  TCanSelectEvent OnCanSelect;
  TMultiSelectAction MultiSelectAction;
  TRefreshEvent OnRefresh;
  TAddNodeEvent OnAddNode;
  TEditNodeEvent OnEditNode;
  TEditNodeEvent OnDelNode;
  TEditNodeEvent OnVerifyNode;
  TEditNodeEvent OnUndoNode;
  TEditNodeEvent OnUnVerifyNode;

  // Members.
  std::unique_ptr<TStringList> KeyFieldList;
  std::unique_ptr<TVariantList> SelectedList;  // exists exactly while MultiSelect is on
  // Where the Shift range's anchor row stood when last seen (record number), -1 when none. The
  // anchor itself is the row's key, found again after a sort or reload; a value set here from
  // outside counts as a record number.
  int32_t SelectAnchor = -1;
  TNotifyEvent SavedOnPopup;
  std::unique_ptr<TColCellParamsEh> CellParams;
  bool KeyFromRecordset = false;

  // Reload and keys.
  virtual void RefreshList(Variant NodeID = Variant::Null());
  Variant GetCurrentNodeID();
  Variant ReadNodeID(TDataSet* source) const;
  Variant ReadNodeID(const Recordset& source) const;
  bool CheckKeyFromRecordset(TDataSet* dataSet) const;
  bool HasRows() const;  // dsData's dataset exists, is open and not empty

  // Columns.
  TColumnEh* FindColumn(const QString& fieldName, bool create);
  void ApplyColumnSpec(TColumnEh* column, const QString& spec);

  // Published handlers.
  void acAddExecute(QObject* Sender);
  void acOpenExecute(QObject* Sender);
  void acEditExecute(QObject* Sender);
  void acDelExecute(QObject* Sender);
  void acVerifyExecute(QObject* Sender);
  void acUndoExecute(QObject* Sender);
  void acUnVerifyExecute(QObject* Sender);
  void acRefreshExecute(QObject* Sender);
  void acCloseExecute(QObject* Sender);
  void acSelectUpdate(QObject* Sender);
  void acFindUpdate(QObject* Sender);
  void acFindExecute(QObject* Sender);
  void GridListDblClick(QObject* Sender);
  void DBGridEh1KeyDown(QObject* Sender, int& Key, TShiftState Shift);
  // Ctrl+C: the current cell's text as the grid shows it. A list whose rows are its business
  // copies rows instead (the responsible-person list).
  virtual void CopyToClipboard();

  // Multi-selection.
  void SelectCellParams(QObject* Sender, bool EditMode, TColCellParamsEh& Params);
  void GridTitleClick(TColumnEh* Column);
  void GridMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ValidateSelection();
  // The ticks the last reload dropped (their rows gone or vetoed) or took in their rows' spelling,
  // as they were: a subclass can follow them (a tick moving to its account set's new row).
  const std::vector<Variant>& DroppedTicks() const { return FDroppedTicks; }

  // Rendering.
  void DBGridEh1GetCellParams(QObject* Sender, TColumnEh* Column, TCellFont& AFont, TColor& Background,
                              TGridDrawState State);
  bool DrawColumnCellPaintsWholeCell(const TColumnEh* Column) const;
  void DBGridEh1DrawColumnCell(QObject* Sender, const QRect& Rect, int DataCol, TColumnEh* Column,
                               TGridDrawState State);

  // Sorting and the column menu.
  void GridTitleBtnClick(QObject* Sender, int ACol, TColumnEh* Column);
  void SortByColumn(QObject* Grid, const QString& FieldName);
  // The captions a lookup column sorts by (its key and pick lists); nullptr for other columns.
  static Recordset::SortCaptions SortCaptionsOf(const TColumnEh* Column);
  void ColumnMenuPopup(QObject* Sender);
  void ColumnMenuItemClick(QObject* Sender);
  TMenuItem* MenuItemByPath(TPopupMenu* Menu, const QString& Path, bool Create, const TNotifyEvent& Handler);

  // Filtering of the loaded rows (the find action).
  bool MatchCondition(const QString& Value, const QString& FieldText, const QString& Code, bool IsDate);
  void MatchPickListKeys(TDBGridEh* Grid, int Col, const QString& Text, const QString& Code, QString& Keys);

  // The row the pop-up menu acts on while it is open after a right click on a row not ticked (the
  // ticks are kept, as a file manager keeps its selection); Null otherwise.
  Variant MenuRowKey() const { return FMenuRowKey; }

  void SetZOrder(bool topMost) override;

 private:
  void BuildComponents();
  bool IsADO(TDataSet* ds) const;
  Variant RecordActionKey();  // the key view and edit open
  Variant TickedActionKey();  // the key delete and the verifications act on
  void RunNodeAction(const TEditNodeEvent& ev);
  bool AskCanSelect(const Variant& key);
  void ToggleKey(const Variant& key);
  std::vector<int> KeyFieldIndexes(const Recordset& rs) const;
  Variant ReadNodeIDAt(const Recordset& rs, const std::vector<int>& fields) const;
  class TickBatch;
  void TickRange(int lo, int hi);
  void SetAnchor(int recNo, const Variant& key);
  void ClearAnchor();
  int AnchorRecNo();
  int RecNoOfKey(const Variant& key);
  void TickAll();
  bool IsTickColumn(const TColumnEh* c) const;
  bool IsSerialColumn(const TColumnEh* c) const;
  int ColumnPosition(const QString& fieldName) const;
  void RaiseFrozen();
  void LowerFrozen();
  void FreeColumn(const QString& fieldName);
  bool LocateKey(TDataSet* ds, const Variant& key);
  void RunDefaultItem(TMenuItem* item, TAction* fallback);
  void SetTitleButtons(bool on);
  void SetVerifyEnabledProp(bool v) { SetVerifyEnabled(v); }
  int VerifyModesBits() const { return FVerifyModes.Bits(); }
  void SetVerifyModesBits(int v) { SetVerifyModes(TVerifyModes::FromBits(uint32_t(v) & 3u)); }

  QString FID;
  QString FLookField;
  std::string FLookFieldUtf8;
  bool FSortEnabled = false;
  bool FColVisibility = false;
  bool FMultiSelectEx = false;
  bool FVerifyEnabled = false;
  TVerifyModes FVerifyModes{vmUnVerify};
  bool FbShowSerialNO = false;
  TEditNodeEvent FOnOpenNode;
  std::vector<Variant> FDroppedTicks;
  Variant FAnchorKey;          // the anchor row's key, Null when none
  Variant FMenuRowKey;         // the unticked row a right click opened the menu on, Null when none
  int32_t FAnchorRecNo = -1;   // SelectAnchor as the frame last set it with FAnchorKey
  bool FTitleButtons = false;   // title buttons of the columns (new columns get the same)
  bool FPopupHooked = false;    // ColumnMenuPopup is the grid menu's OnPopup

  // A read-only clone kept for reading keys from the recordset while painting; rebuilt when the
  // dataset's recordset, filter, sort or rows change.
  RecordsetPtr FKeyClone;
  std::weak_ptr<Recordset> FKeyCloneSource;
  uint64_t FKeyCloneVersion = 0;
  std::string FKeyCloneFilter, FKeyCloneSort;
};
