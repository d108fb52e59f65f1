#include "listframe/Base_ListFrame.h"

#include <algorithm>

#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include "listframe/Base_ListFrame_Internal.h"
#include "listframe/ColumnSpec.h"
#include "services/core/VariantList.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "services/core/ADOData.h"

namespace {

// The pointers to members let one loop create each action, store it in the frame's own field and
// wire its handlers. A null update leaves OnUpdate unassigned, so the enabled flag given here is
// not recomputed by this frame's update rules.
struct ActionDef {
  TAction* TBaseListFrame::*member;
  const char* name;
  const char* caption;
  int image;
  TShortCut shortCut;
  bool visible;
  bool enabled;
  void (TBaseListFrame::*execute)(QObject*);
  void (TBaseListFrame::*update)(QObject*);
};

// View starts hidden and appears once SetOnOpenNode receives a handler. Undo, verify and un-verify
// start both hidden and disabled, and having no update handler they stay disabled until other code
// enables them.
const ActionDef kActions[] = {
    {&TBaseListFrame::acAdd, "acAdd", "新建", 15, VK_INSERT, true, true, &TBaseListFrame::acAddExecute, nullptr},
    {&TBaseListFrame::acOpen, "acOpen", "查看", 17, VK_RETURN, false, true, &TBaseListFrame::acOpenExecute,
     &TBaseListFrame::acSelectUpdate},
    {&TBaseListFrame::acEdit, "acEdit", "编辑", 8, 0, true, true, &TBaseListFrame::acEditExecute,
     &TBaseListFrame::acSelectUpdate},
    {&TBaseListFrame::acDel, "acDel", "删除", 0, VK_DELETE, true, true, &TBaseListFrame::acDelExecute,
     &TBaseListFrame::acSelectUpdate},
    {&TBaseListFrame::acUndo, "acUndo", "撤销", 0, 0, false, false, &TBaseListFrame::acUndoExecute, nullptr},
    {&TBaseListFrame::acVerify, "acVerify", "复核", 1, 0, false, false, &TBaseListFrame::acVerifyExecute, nullptr},
    {&TBaseListFrame::acUnVerify, "acUnVerify", "取消复核", 2, 0, false, false, &TBaseListFrame::acUnVerifyExecute,
     nullptr},
    {&TBaseListFrame::acRefresh, "acRefresh", "刷新", 20, VK_F5, true, true, &TBaseListFrame::acRefreshExecute,
     nullptr},
    {&TBaseListFrame::acFind, "acFind", "查找", 17, scCtrl | 'F', true, true, &TBaseListFrame::acFindExecute,
     &TBaseListFrame::acFindUpdate},
    {&TBaseListFrame::acClose, "acClose", "关闭", 3, 0, true, true, &TBaseListFrame::acCloseExecute, nullptr},
};

// Restores the screen cursor when the reload ends, however it ends.
class CursorGuard {
 public:
  // The cursor in force is saved rather than assumed to be the default, so a reload inside another
  // hourglass section ends with the hourglass still showing.
  CursorGuard() : saved_(Application() ? Application()->Cursor() : crDefault) {
    if (Application()) Application()->SetCursor(crHourGlass);
  }
  ~CursorGuard() {
    if (Application()) Application()->SetCursor(saved_);
  }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

 private:
  TCursor saved_;
};

}  // namespace

// Builds the layout, then the frame's own state; every action whose hint is empty gets its
// caption as hint.
TBaseListFrame::TBaseListFrame(QWidget* AOwner) : TFrame(AOwner) {
  // This has to come first: the hint loop below dereferences the actions it creates. KeyFieldList
  // is made after it, so SetLookField, which writes to that list, cannot be used while the
  // components are being built.
  BuildComponents();
  CellParams = std::make_unique<TColCellParamsEh>();
  KeyFieldList = std::make_unique<TStringList>(';');
  SelectAnchor = -1;
  SetShowHint(true);
  for (const ActionDef& d : kActions) {
    TAction* a = this->*d.member;
    if (a->Hint().isEmpty() && !a->Caption().isEmpty()) a->SetHint(a->Caption());
  }
}

TBaseListFrame::~TBaseListFrame() {
  // The grid goes before the data source it listens to.
  if (DBGridEh1) DBGridEh1->SetDataSource(nullptr);
  // Left to Qt's parent ownership, the grid would be deleted in the base class destructor, which
  // runs after the members, dsData among them, are already destroyed.
  delete DBGridEh1;
  DBGridEh1 = nullptr;
}

void TBaseListFrame::BuildComponents() {
  setObjectName(QStringLiteral("BaseListFrame"));
  resize(557, 343);
  SetFont(VclFont(QStringLiteral("宋体"), -13));

  dsData = std::make_unique<TDataSource>();

  ActionList1 = new TActionList(this);
  ActionList1->setObjectName(QStringLiteral("ActionList1"));
  for (const ActionDef& d : kActions) {
    auto* a = new TAction(ActionList1);
    a->setObjectName(QString::fromLatin1(d.name));
    a->SetCaption(QString::fromUtf8(d.caption));
    a->SetImageIndex(d.image);
    a->SetShortCut(d.shortCut);
    a->SetVisible(d.visible);
    a->SetEnabled(d.enabled);
    a->OnExecute = {this, d.execute};
    if (d.update) a->OnUpdate = {this, d.update};
    this->*d.member = a;
  }

  ImageList = new TImageList(this, 36, 34);
  ImageList->setObjectName(QStringLiteral("ImageList"));
  ListFrameImages(*ImageList);

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->OnClose = {this, [this](QObject*) { FMenuRowKey = Variant::Null(); }};
  auto item = [this](const char* name, TAction* action) {
    auto* m = new TMenuItem(PopupMenu1);
    m->setObjectName(QString::fromLatin1(name));
    if (action) m->SetAction(action);
    else m->SetCaption(QStringLiteral("-"));
    PopupMenu1->Items()->Add(m);
    return m;
  };
  NacOpen = item("NacOpen", acOpen);
  NacOpen->SetDefault(true);
  NacVerify = item("NacVerify", acVerify);
  Nac_Sep1 = item("Nac_Sep1", nullptr);
  Nac_Sep1->SetVisible(false);
  NacAdd = item("NacAdd", acAdd);
  NacEdit = item("NacEdit", acEdit);
  NacEdit->SetShortCut(VK_F2);
  NacDel = item("NacDel", acDel);
  NacUndo = item("NacUndo", acUndo);
  NacUndo->SetCaption(QStringLiteral("撤回"));
  Nac_SepCheck = item("Nac_SepCheck", nullptr);
  NacUnVerify = item("NacUnVerify", acUnVerify);
  Nac_Sep2 = item("Nac_Sep2", nullptr);
  NacRefresh = item("NacRefresh", acRefresh);
  NacFind = item("NacFind", acFind);

  DBGridEh1 = new TDBGridEh(this);
  DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
  DBGridEh1->SetAlign(alClient);
  DBGridEh1->SetDataSource(dsData.get());
  DBGridEh1->SetReadOnly(true);
  DBGridEh1->SetCtl3D(false);
  DBGridEh1->SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
                         dgCancelOnExit});
  DBGridEh1->SetOptionsEh({dghFixed3D, dghHighlightFocus, dghClearSelection, dghRowHighlight});
  DBGridEh1->SetTitleFont(font());
  DBGridEh1->SetFooterFont(font());
  DBGridEh1->SetFooterColor(clWindow);
  DBGridEh1->SetPopupMenu(PopupMenu1);
  DBGridEh1->OnDblClick = {this, &TBaseListFrame::GridListDblClick};
  DBGridEh1->OnDrawColumnCell = {this, &TBaseListFrame::DBGridEh1DrawColumnCell};
  DBGridEh1->OwnerPaintsWholeCell = [this](const TColumnEh* c) { return DrawColumnCellPaintsWholeCell(c); };
  DBGridEh1->OnGetCellParams = {this, &TBaseListFrame::DBGridEh1GetCellParams};
  DBGridEh1->OnKeyDown = {this, &TBaseListFrame::DBGridEh1KeyDown};
}

// ---- properties ----

void TBaseListFrame::SetLookField(const QString& v) {
  // The new text is compared with the normalised one, so assigning "ID,Code" a second time simply
  // parses it again. Setting an empty text leaves the old entries in KeyFieldList, which is why
  // key readers must test FLookField before using the list.
  if (v == FLookField) return;
  FLookField = v.trimmed();
  if (FLookField.isEmpty()) {
    FLookFieldUtf8.clear();
    return;
  }
  // Commas and bars become semicolons, the delimiter KeyFieldList was created with, and then one
  // separator is cut from each end. For example " ID,Code| " is trimmed to "ID,Code|", becomes
  // "ID;Code;" and ends as "ID;Code", giving two key fields.
  FLookField.replace(QLatin1Char(','), QLatin1Char(';'));
  FLookField.replace(QLatin1Char('|'), QLatin1Char(';'));
  if (FLookField.startsWith(QLatin1Char(';'))) FLookField.remove(0, 1);
  if (FLookField.endsWith(QLatin1Char(';'))) FLookField.chop(1);
  FLookFieldUtf8 = FLookField.toStdString();
  KeyFieldList->SetDelimitedText(FLookFieldUtf8);
}

bool TBaseListFrame::FindEnabled() const { return bool(acFind->OnExecute); }

void TBaseListFrame::SetFindEnabled(bool v) {
  // There is no separate flag: find counts as enabled while its action has an execute handler.
  // Update is called at the end so that the action's state follows at once, through acFindUpdate.
  if (v == FindEnabled()) return;
  if (v) acFind->OnExecute = {this, &TBaseListFrame::acFindExecute};
  else acFind->OnExecute.Clear();
  acFind->Update();
}

// Assigning a view handler shows the view action and makes its item the default one.
void TBaseListFrame::SetOnOpenNode(const TEditNodeEvent& e) {
  FOnOpenNode = e;
  if (!FOnOpenNode) return;
  acOpen->SetVisible(true);
  Nac_Sep1->SetVisible(true);
  // GridListDblClick tests the edit and view items independently, so a default mark left on edit
  // would make one double click run both.
  for (int i = 0; i < PopupMenu1->Items()->Count(); ++i) {
    TMenuItem* m = PopupMenu1->Items()->Items(i);
    if (m && m != NacOpen) m->SetDefault(false);
  }
  NacOpen->SetDefault(true);
}

// ---- keys ----

bool TBaseListFrame::IsADO(TDataSet* ds) const { return dynamic_cast<TADODataSet*>(ds) != nullptr; }

bool TBaseListFrame::HasRows() const {
  TDataSet* ds = dsData->DataSet();
  return ds && ds->Active() && !ds->IsEmpty();
}

Variant TBaseListFrame::GetCurrentNodeID() {
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty() || FLookField.isEmpty()) return Variant::Null();
  if (KeyFromRecordset) {
    if (auto* ado = dynamic_cast<TADODataSet*>(ds)) {
      RecordsetPtr rs = ado->Recordset();
      if (rs) {
        // Positions in the clone are the record numbers the dataset shows once it has the same
        // filter and sort; the clone is kept while the rows and their order stay the same.
        if (!FKeyClone || FKeyCloneSource.lock() != rs || FKeyCloneVersion != rs->ViewVersion() ||
            FKeyCloneFilter != rs->Filter() || FKeyCloneSort != rs->Sort()) {
          // The position is set on a clone, so reading a key does not move the dataset's own
          // recordset. FKeyCloneSource is a weak pointer: it does not keep a replaced recordset
          // alive, and once that one is freed it locks to null, so a new recordset at the same
          // address is not mistaken for it.
          FKeyClone = ReadOnlyViewClone(*rs, true);
          FKeyCloneSource = rs;
          FKeyCloneVersion = rs->ViewVersion();
          FKeyCloneFilter = rs->Filter();
          FKeyCloneSort = rs->Sort();
        }
        FKeyClone->SetAbsolutePosition(ds->RecNo());
        return ReadNodeID(*FKeyClone);
      }
    }
  }
  return ReadNodeID(ds);
}

Variant TBaseListFrame::ReadNodeID(TDataSet* source) const {
  // A single key field gives its plain value; several give an array in LookField order, so "A;B"
  // yields the values of A and B. Both overloads must keep this shape, because LocateKey passes
  // the key to Locate together with the same field list.
  if (KeyFieldList->Count() == 1) return source->FieldByName(FLookFieldUtf8)->Value();
  std::vector<Variant> values;
  values.reserve(KeyFieldList->Count());
  for (int i = 0; i < KeyFieldList->Count(); ++i) values.push_back(source->FieldByName((*KeyFieldList)[i])->Value());
  return Variant(std::move(values));
}

Variant TBaseListFrame::ReadNodeID(const Recordset& source) const {
  if (KeyFieldList->Count() == 1) return RecordsetFieldValue(source, FLookFieldUtf8);
  std::vector<Variant> values;
  values.reserve(KeyFieldList->Count());
  for (int i = 0; i < KeyFieldList->Count(); ++i) values.push_back(RecordsetFieldValue(source, (*KeyFieldList)[i]));
  return Variant(std::move(values));
}

namespace {
const RsField& RecordsetField(const Recordset& rs, const std::string& name) {
  int i = rs.FieldIndex(name);
  if (i < 0) throw RecordsetError("Field '" + name + "' not found");
  return rs.Fields()[size_t(i)];
}
}  // namespace

// Keys that the dataset fields cannot carry exactly (BCD values with more than four decimals) or
// that the dataset does not show (hidden key columns) are read from the recordset instead.
bool TBaseListFrame::CheckKeyFromRecordset(TDataSet* dataSet) const {
  auto* ado = dynamic_cast<TADODataSet*>(dataSet);
  if (!ado) return false;
  RecordsetPtr rs = ado->Recordset();
  if (!FLookField.isEmpty()) {
    // One field that needs the recordset switches the whole key over. A BCD field is judged by its
    // scale alone, so scale 4 stays with the dataset and scale 6 does not; a field of another type
    // is judged by whether it is hidden. A name without a field definition throws.
    for (int i = 0; i < KeyFieldList->Count(); ++i) {
      const std::string& name = (*KeyFieldList)[i];
      const TFieldDef* def = ado->FindFieldDef(name);
      if (!def) throw DataSetError("Field '" + name + "' not found");
      bool answer;
      if (def->DataType == ftBCD) answer = rs && RecordsetField(*rs, name).numericScale > 4;
      else answer = def->Hidden;
      if (answer) return true;
    }
    return false;
  }
  // Without a LookField the first column is examined, because RefreshList makes that column the
  // key right after this check.
  if (ado->FieldCount() == 0 || !rs) return false;
  TField* first = ado->Fields(0);
  if (first->DataType() != ftBCD) return false;
  return RecordsetField(*rs, first->FieldName()).numericScale > 4;
}

bool TBaseListFrame::LocateKey(TDataSet* ds, const Variant& key) {
  TLocateOptions o;
  o.CaseInsensitive = true;
  return ds->Locate(FLookFieldUtf8, key, o);
}

// ---- reload ----

// Reloads the rows through OnRefresh and goes to the row with the given key; Null returns to the
// row shown before. A key that is gone falls back to the former record number.
void TBaseListFrame::RefreshList(Variant NodeID) {
  FDroppedTicks.clear();
  if (!OnRefresh) return;
  TDataSet* D = dsData->DataSet();
  TDataSet* suspended = nullptr;
  if (D && D->Active()) {
    D->DisableControls();
    suspended = D;
  }
  // Resumes the suspended dataset when the handler kept it (a replaced one may be gone).
  struct ControlsGuard {
    TDataSet*& current;
    TDataSet* suspended;
    ~ControlsGuard() {
      if (suspended && current == suspended) suspended->EnableControls();
    }
  } controls{D, suspended};
  CursorGuard cursor;

  int P = -1;
  if (NodeID.IsNullOrEmpty()) NodeID = GetCurrentNodeID();
  else if (D && D->Active()) P = D->RecNo();

  auto* adoBefore = dynamic_cast<TADODataSet*>(D);
  if (FSortEnabled && adoBefore) {
    std::string sort = adoBefore->Active() ? adoBefore->Sort() : std::string();
    const RecordsetPtr rowsBefore = adoBefore->Active() ? adoBefore->Recordset() : nullptr;
    OnRefresh(D);
    auto* adoAfter = dynamic_cast<TADODataSet*>(D);
    // Rows changed in place keep their recordset and its sort: sorting again would only redo it.
    const bool sorted = adoAfter == adoBefore && rowsBefore && adoAfter->Active() &&
                        adoAfter->Recordset() == rowsBefore && adoAfter->Sort() == sort;
    if (!sort.empty() && adoAfter && adoAfter->Active() && !sorted) adoAfter->SetSort(sort);
  } else {
    OnRefresh(D);
  }

  if (dsData->DataSet() != D) dsData->SetDataSet(D);
  if (D && D->Active()) KeyFromRecordset = CheckKeyFromRecordset(D);
  ValidateSelection();

  if (D && D->Active()) {
    if (FLookField.isEmpty()) {
      if (D->FieldCount() > 0) SetLookField(QString::fromStdString(D->Fields(0)->FieldName()));
    } else if (!NodeID.IsNullOrEmpty() && !D->IsEmpty()) {
      if (LocateKey(D, NodeID)) return;
      if (P > 0) {
        P = std::min(P, D->RecordCount());
        if (D->Active() && P > 0) D->SetRecNo(P);
      }
    }
  }
}

// ---- execute rules ----

// View and edit open one record: the first ticked row, or the current row when nothing is ticked.
Variant TBaseListFrame::RecordActionKey() {
  if (!FMenuRowKey.IsNullOrEmpty()) return FMenuRowKey;
  if (SelectedList && SelectedList->Count() > 0) return SelectedList->Get(0);
  return GetCurrentNodeID();
}

// Delete and the verification actions act on the ticked rows: with ticks on, only a ticked row
// counts; Null when none is ticked.
Variant TBaseListFrame::TickedActionKey() {
  if (!FMenuRowKey.IsNullOrEmpty()) return FMenuRowKey;
  if (SelectedList) return SelectedList->Count() > 0 ? SelectedList->Get(0) : Variant::Null();
  return GetCurrentNodeID();
}

void TBaseListFrame::RunNodeAction(const TEditNodeEvent& ev) {
  if (!ev) return;
  Variant target = TickedActionKey();
  if (target.IsNullOrEmpty()) return;
  // The event receives one key even when several rows are ticked. The same key goes to
  // RefreshList, which keeps the row after a verification and falls back to the record number
  // after a delete.
  if (ev(target)) RefreshList(target);
}

void TBaseListFrame::acAddExecute(QObject*) {
  if (!OnAddNode) return;
  // Passed by reference so that the handler can return the new row's key, which the reload then
  // goes to. If it stays Null, the reload returns to the row that was current.
  Variant NodeID = Variant::Null();
  if (OnAddNode(NodeID)) RefreshList(NodeID);
}

void TBaseListFrame::acOpenExecute(QObject*) {
  if (!FOnOpenNode) return;
  Variant target = RecordActionKey();
  // Viewing ignores the handler's result and does not reload, unlike editing.
  if (!target.IsNullOrEmpty()) FOnOpenNode(target);
}

void TBaseListFrame::acEditExecute(QObject*) {
  if (!OnEditNode) return;
  Variant target = RecordActionKey();
  if (!target.IsNullOrEmpty() && OnEditNode(target)) RefreshList(target);
}

void TBaseListFrame::acDelExecute(QObject*) { RunNodeAction(OnDelNode); }
void TBaseListFrame::acVerifyExecute(QObject*) { RunNodeAction(OnVerifyNode); }
void TBaseListFrame::acUndoExecute(QObject*) { RunNodeAction(OnUndoNode); }
void TBaseListFrame::acUnVerifyExecute(QObject*) { RunNodeAction(OnUnVerifyNode); }
void TBaseListFrame::acRefreshExecute(QObject*) { RefreshList(); }

void TBaseListFrame::acCloseExecute(QObject*) {
  if (TForm* f = GetParentForm(this)) f->Close();
}

// ---- update rules ----

void TBaseListFrame::acSelectUpdate(QObject* Sender) {
  auto* a = dynamic_cast<TAction*>(Sender);
  if (!a) return;
  a->SetEnabled(HasRows() && bool(a->OnExecute) && (!SelectedList || SelectedList->Count() > 0 || !FMenuRowKey.IsNullOrEmpty()));
}

void TBaseListFrame::acFindUpdate(QObject* Sender) {
  auto* a = dynamic_cast<TAction*>(Sender);
  if (!a) return;
  // Find works on the loaded rows, so ticks play no part. The handler test is what greys the
  // action out after SetFindEnabled(false).
  a->SetEnabled(HasRows() && bool(a->OnExecute));
}

// ---- double click, copy key, z-order ----

// Runs a default item the way a click on it would: its action, else its click handler, else the
// frame's own action.
void TBaseListFrame::RunDefaultItem(TMenuItem* item, TAction* fallback) {
  if (TAction* a = item->Action()) a->Execute();
  else if (item->OnClick) item->OnClick(item);
  else fallback->Execute();
}

void TBaseListFrame::GridListDblClick(QObject*) {
  // The event brings no coordinates, so the cell is found from the current mouse position.
  // Negative coordinates mean no cell was hit, and with titles shown row 0 is the title row, where
  // a double click opens nothing.
  QPoint p = DBGridEh1->mapFromGlobal(QCursor::pos());
  TGridCoord c = DBGridEh1->MouseCoord(p.x(), p.y());
  if (c.X < 0 || c.Y < 0) return;
  if (DBGridEh1->Options().Contains(dgTitles) && c.Y == 0) return;
  if (NacEdit->Default()) RunDefaultItem(NacEdit, acEdit);
  if (NacOpen->Default()) RunDefaultItem(NacOpen, acOpen);
}

void TBaseListFrame::DBGridEh1KeyDown(QObject*, int& Key, TShiftState Shift) {
  // Space ticks and unticks the current row, as a click on its tick does.
  if (Key == VK_SPACE && SelectedList && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
    Key = 0;
    if (!HasRows()) return;
    Variant key = GetCurrentNodeID();
    if (!AskCanSelect(key)) return;
    ToggleKey(key);
    DBGridEh1->Invalidate();
    return;
  }
  // Ctrl+A ticks every row shown, as a click on the tick column's title does when none is ticked.
  if (Key == 'A' && SelectedList && Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift)) {
    Key = 0;
    if (!HasRows()) return;
    ClearAnchor();
    SelectedList->Clear();
    TickAll();
    DBGridEh1->Invalidate();
    return;
  }
  if (!Shift.Contains(ssCtrl) || Key != 'C') return;
  CopyToClipboard();
}

void TBaseListFrame::CopyToClipboard() {
  TField* f = DBGridEh1->SelectedField();
  if (!f) return;
  if (TColumnEh* c = FindColumn(QString::fromStdString(f->FieldName()), false))
    Clipboard()->SetAsText(c->DisplayText());
}

void TBaseListFrame::SetZOrder(bool topMost) {
  TFrame::SetZOrder(topMost);
  if (!topMost) return;
  // The list is worked in its grid: the focus goes there, not to the frame round it, which shows
  // no focus and takes no list keys.
  if (DBGridEh1 && DBGridEh1->CanFocus()) DBGridEh1->SetFocus();
  else if (CanFocus()) SetFocus();
  TForm* form = GetParentForm(this);
  if (!form) return;
  QList<QPointer<TActionList>>& lists = form->ActionLists();
  for (int i = 1; i < lists.size(); ++i) {
    TActionList* l = lists[i].data();
    if (l && (l->parent() == this || ::Owner(l) == this)) lists.move(i, 0);
  }
}

// ---- columns ----

// The first column of that field (letter case ignored); with create, a new centred-title column
// at the end when there is none.
TColumnEh* TBaseListFrame::FindColumn(const QString& fieldName, bool create) {
  TColumnsEh* cols = DBGridEh1->Columns();
  for (int i = 0; i < cols->Count(); ++i) {
    TColumnEh* c = cols->Items(i);
    if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c;
  }
  if (!create) return nullptr;
  TColumnEh* c = cols->Add();
  c->SetFieldName(fieldName);
  c->Title()->SetAlignment(taCenter);
  c->Title()->SetTitleButton(FTitleButtons);
  return c;
}

// Applies a text such as "Width=30;Title=序号;Index=0" to a column, item by item; what does not
// read leaves the column as it was.
void TBaseListFrame::ApplyColumnSpec(TColumnEh* column, const QString& spec) {
  if (!column || spec.isEmpty()) return;
  // Settings take effect in the order the parser returns them, so when a key is repeated the later
  // one wins.
  for (const ColumnSetting& s : ParseColumnSpec(spec.toStdString())) {
    switch (s.key) {
      case ColumnSpecKey::Width: column->SetWidth(s.number); break;
      case ColumnSpecKey::Title: column->Title()->SetCaption(QString::fromStdString(s.text)); break;
      case ColumnSpecKey::Alignment:
        column->SetAlignment(s.alignment == ColumnSpecAlignment::Left    ? taLeftJustify
                             : s.alignment == ColumnSpecAlignment::Right ? taRightJustify
                                                                         : taCenter);
        break;
      case ColumnSpecKey::WordWrap: column->SetWordWrap(s.flag); break;
      case ColumnSpecKey::Checkboxes: column->SetCheckboxes(s.flag); break;
      case ColumnSpecKey::AutoWidth: column->SetAutoFitColWidth(s.flag); break;
      case ColumnSpecKey::Index: {
        TColumnsEh* cols = column->Collection();
        // With 5 columns the positions 0 to 4 are accepted; any other number leaves the column
        // where it is, while the remaining settings still apply.
        if (cols && s.number >= 0 && s.number < cols->Count()) column->SetIndex(s.number);
        break;
      }
    }
  }
}

// ---- helpers shared by the units ----

Variant RecordsetFieldValue(const Recordset& rs, const std::string& name) { return TzxADOData::GetFieldValue(rs, name); }

// Plain drawn tool pictures: a tinted tile with the picture's number, enough for a tool bar that
// has no pictures of its own.
void ListFrameImages(TImageList& list) {
  // The highest image number in the action table is 20, so the 31 pictures cover it; an action
  // given a larger number would need this count raised.
  list.AddDrawn(31, [](int i) {
    QPixmap pm(36, 34);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 37 degrees keep neighbouring numbers apart in hue, and the remainder wraps round:
    // picture 9 gets 333 and picture 10 gets 370 - 360 = 10. As 37 and 360 share no factor, no two
    // of the pictures have the same hue.
    QColor tint = QColor::fromHsv((i * 37) % 360, 120, 200);
    p.setBrush(tint);
    p.setPen(tint.darker(150));
    // The half-pixel offsets put the one-pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(3.5, 2.5, 29, 29), 5, 5);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(3, 2, 30, 30), Qt::AlignCenter, QString::number(i));
    // The painter must let go of the pixmap before it is returned, since a pixmap should not be
    // copied or moved while it is being painted on.
    p.end();
    return pm;
  });
}
