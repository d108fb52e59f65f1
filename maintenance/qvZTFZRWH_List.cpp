#include "maintenance/qvZTFZRWH_List.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QScrollBar>
#include <QDir>

#include "maintenance/qvZTFZRWH_Bulk.h"
#include "maintenance/qvZTFZRWH_Carry.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_Report.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/ListLoading.h"
#include "platform/data/DataSet.h"
#include "platform/data/RecordsetRows.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/ui/OperatorLayout.h"
#include "services/reports/RepActions.h"
#include "services/core/VariantList.h"
#include "services/core/XmlOperator.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TFram_ZTFZRWH_List::TFram_ZTFZRWH_List(QWidget* AOwner) : TBaseListFrame(AOwner) {
  resize(627, 352);
  ADODataSet1 = std::make_unique<TADODataSet>();
  dsData->SetDataSet(ADODataSet1.get());
  PopupMenu1->SetAutoHotkeys(maManual);
  // Detached from its action, the item keeps what the action gave it: hidden, as verification is off.
  NacUnVerify->SetAction(nullptr);
  NacUnVerify->SetCaption("取消复核");
  NacUnVerify->SetVisible(false);
  NacUnVerify->SetEnabled(false);
  acUndo->SetCaption("撤回");
  // The list offers no find: without its handler the action also stays disabled on every update.
  SetFindEnabled(false);
  acFind->SetEnabled(false);
  acFind->SetShortCut(0);
  acFind->SetVisible(false);

  actExcel = new TAction(ActionList1);
  actExcel->SetName("actExcel");
  actExcel->SetCaption("导出");
  actExcel->SetHint("导出");
  actExcel->OnExecute = {this, &TFram_ZTFZRWH_List::actExcelExecute};
  actImport = new TAction(ActionList1);
  actImport->SetName("actImport");
  actImport->SetCaption("导入");
  actImport->SetHint("导入|从表格文件导入账套负责人");
  actImport->OnExecute = {this, &TFram_ZTFZRWH_List::actImportExecute};
  actPrint = new TAction(ActionList1);
  actPrint->SetName("actPrint");
  actPrint->SetCaption("打印");
  actImportInstruction = new TAction(ActionList1);
  actImportInstruction->SetName("actImportInstruction");
  actImportInstruction->SetCaption("导入说明");
  actImportInstruction->OnExecute = {this, &TFram_ZTFZRWH_List::actImportInstructionExecute};
  actHandover = new TAction(ActionList1);
  actHandover->SetName("actHandover");
  actHandover->SetCaption("移交");
  actHandover->SetHint("移交|把一个人负责的账套移交给另一个人");
  actHandover->OnExecute = {this, &TFram_ZTFZRWH_List::actHandoverExecute};
  actSetPerson = new TAction(ActionList1);
  actSetPerson->SetName("actSetPerson");
  actSetPerson->SetCaption("设置负责人");
  actSetPerson->SetHint("设置负责人：请勾选两个或更多账套");
  actSetPerson->OnExecute = {this, &TFram_ZTFZRWH_List::actSetPersonExecute};
  auto item = [&](const char* name, TAction* action) {
    auto* m = new TMenuItem(PopupMenu1);
    m->SetName(name);
    if (action) m->SetAction(action);
    else m->SetCaption("-");
    PopupMenu1->Items()->Add(m);
    return m;
  };
  item("Nac_SepBulk", nullptr);
  NacImport = item("NacImport", actImport);
  item("NacImportInstruction", actImportInstruction);
  NacHandover = item("NacHandover", actHandover);
  // Beside the edit of one row: the same change for many.
  NacSetPerson = new TMenuItem(PopupMenu1);
  NacSetPerson->SetName("NacSetPerson");
  NacSetPerson->SetAction(actSetPerson);
  PopupMenu1->Items()->Insert(PopupMenu1->Items()->IndexOf(NacEdit) + 1, NacSetPerson);
  PopupMenuImport = new TPopupMenu(this);
  PopupMenuImport->SetName("PopupMenuImport");
  for (auto [name, action] :
       {std::pair{"NacImportDrop", actImport}, {"NacImportInstructionDrop", actImportInstruction}}) {
    auto* m = new TMenuItem(PopupMenuImport);
    m->SetName(name);
    m->SetAction(action);
    PopupMenuImport->Items()->Add(m);
  }
  auto* carry = new TAction(ActionList1);  // open to every rights level: it only reads
  carry->SetName("actCarry");
  carry->SetCaption("负责情况");
  carry->SetHint("负责情况|每人负责的账套数、未分配的账套和最近30天的变更");
  carry->OnExecute = {this, [this](QObject*) { ShowZTFZRCarry(this); }};
  item("NacCarry", carry);
  actHistory = new TAction(ActionList1);
  actHistory->SetName("actHistory");
  actHistory->SetCaption("历史");
  actHistory->SetHint("历史|查看账套负责人的变更历史");
  actHistory->OnExecute = {this, &TFram_ZTFZRWH_List::actHistoryExecute};
  NacHistory = new TMenuItem(PopupMenu1);
  NacHistory->setObjectName("NacHistory");
  NacHistory->SetAction(actHistory);
  PopupMenu1->Items()->Insert(PopupMenu1->Items()->IndexOf(NacRefresh) + 1, NacHistory);

  InitColumns();
  InitChangeColumns();
  SetLookField("L_ZTBH;VC_FZR");
  OnRefresh = {this, &TFram_ZTFZRWH_List::DoRefresh};
  SetOnOpenNode({this, &TFram_ZTFZRWH_List::DoOpenNode});
  OnAddNode = {this, &TFram_ZTFZRWH_List::DoAddNode};
  OnEditNode = {this, &TFram_ZTFZRWH_List::DoEditNode};
  OnDelNode = {this, &TFram_ZTFZRWH_List::DoDelNode};
  SetSortEnabled(true);
  SetMultiSelect(true);
  DBGridEh1->OnGetCellParams = {this, &TFram_ZTFZRWH_List::GridCellParams};
  // The ticks' own handler stays; the marks go with any press on the list.
  const TDBGridEhMouseEvent ticks = DBGridEh1->OnMouseDown;
  DBGridEh1->OnMouseDown = {this, [this, ticks](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                              GridMouseDownMark(s, b, sh, x, y);
                              if (ticks) ticks(s, b, sh, x, y);
                            }};
  RestoreLayout();
}

// The host's row colours, and the marks of rows another operator just changed (not on the
// highlighted ticked rows: the tick's highlight says more there).
void TFram_ZTFZRWH_List::GridCellParams(QObject* Sender, TColumnEh* Column, TCellFont& AFont, TColor& Background,
                                        TGridDrawState State) {
  DBGridEh1GetCellParams(Sender, Column, AFont, Background, State);
  if (FLiveChanged.empty()) return;
  TDataSet* ds = dsData->DataSet();
  TField* f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField("L_ZTBH") : nullptr;
  if (!f || !FLiveChanged.count(f->AsInteger())) return;
  if (SelectedList && SelectedList->Count() > 0 && SelectedList->Contains(GetCurrentNodeID())) return;
  Background = kLiveChangedColor;
}

void TFram_ZTFZRWH_List::GridMouseDownMark(QObject*, TMouseButton, TShiftState, int, int) {
  if (FLiveChanged.empty()) return;
  FLiveChanged.clear();
  DBGridEh1->Invalidate();
}

TFram_ZTFZRWH_List::~TFram_ZTFZRWH_List() {
  // Saved first, while the dataset is still attached and can report its current sort.
  SaveLayout();
  // The grid must let go of the dataset before it goes.
  dsData->SetDataSet(nullptr);
}

namespace {
const QString kLayout = QStringLiteral("ZTFZRWH_List/");
}

// Only what fits this grid is taken: widths of its own columns, a sort on one of its fields.
void TFram_ZTFZRWH_List::RestoreLayout() {
  if (!layout::Enabled()) return;
  TColumnsEh* columns = DBGridEh1->Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    TColumnEh* c = columns->Items(i);
    if (c->FieldName().isEmpty()) continue;
    bool ok = false;
    // A missing or non-numeric value leaves ok false and the default width in place. So does a
    // number out of range: 7 and 4001 are ignored, 8 and 4000 are taken.
    const int w = layout::Value(kLayout + "Width/" + c->FieldName().toUpper()).toInt(&ok);
    if (ok && w >= 8 && w <= 4000) c->SetWidth(w);
  }
  // Exactly a field and a direction are accepted, such as "L_ZTBH DESC". An empty value or a sort
  // over several fields does not split into two parts and is dropped.
  const QStringList sort = layout::Value(kLayout + "Sort").split(' ', Qt::SkipEmptyParts);
  if (sort.size() != 2 || (sort[1] != "ASC" && sort[1] != "DESC")) return;
  for (int i = 0; i < columns->Count(); ++i) {
    TColumnEh* c = columns->Items(i);
    if (c->FieldName().compare(sort[0], Qt::CaseInsensitive) != 0) continue;
    // No rows are loaded yet, so the sort is only parked here for DoRefresh; the title marker is
    // set at once. The column's own spelling of the field name is used, not the saved one.
    FPendingSort = (c->FieldName() + " " + sort[1]).toStdString();
    c->Title()->SetSortMarker(sort[1] == "DESC" ? smDownEh : smUpEh);
    ADODataSet1->SetSortCaptions(c->FieldName().toStdString(), SortCaptionsOf(c));
  }
}

void TFram_ZTFZRWH_List::SaveLayout() const {
  if (!layout::Enabled()) return;
  QMap<QString, QString> values;
  TColumnsEh* columns = DBGridEh1->Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    TColumnEh* c = columns->Items(i);
    // Checkbox columns and columns without a field have no entry, so their widths are not
    // remembered.
    if (!c->FieldName().isEmpty() && !c->Checkboxes()) values[kLayout + "Width/" + c->FieldName().toUpper()] = QString::number(c->Width());
  }
  // If the dataset was never opened, the sort read at start-up is still pending and is written
  // back, so closing the list early does not lose it.
  std::string sort = ADODataSet1->Active() ? ADODataSet1->Sort() : FPendingSort;
  values[kLayout + "Sort"] = QString::fromStdString(sort).trimmed();
  QString error;
  // This runs from the destructor, so a failed save goes to stderr and does not hold up the
  // closing with a box.
  if (!layout::SetValues(values, &error)) std::fprintf(stderr, "qvZTFZRWH: %s\n", error.toLocal8Bit().constData());
}

QObject* TFram_ZTFZRWH_List::acExcel() const { return actExcel; }
QObject* TFram_ZTFZRWH_List::acImport() const { return actImport; }
QObject* TFram_ZTFZRWH_List::acHandover() const { return actHandover; }
QObject* TFram_ZTFZRWH_List::acHistory() const { return actHistory; }
QObject* TFram_ZTFZRWH_List::acSetPerson() const { return actSetPerson; }
QObject* TFram_ZTFZRWH_List::pmImport() const { return PopupMenuImport; }

void TFram_ZTFZRWH_List::InitColumns() {
  // The number first: operators name account sets by number as often as by name.
  ApplyColumnSpec(FindColumn("L_ZTBH_NO", true), "width=70;title=账套编号;align=right");
  TColumnEh* zt = FindColumn("L_ZTBH", true);
  ApplyColumnSpec(zt, "width=200;title=账套;align=left");

  std::string error;
  if (!FillAccountLookup(zt, error)) {
    if (!error.empty()) {
      qvMsgBox(Q(error), "获取帐套信息", MB_ICONEXCLAMATION);
      return;
    }
  }

  TColumnEh* fzr = FindColumn("VC_FZR", true);
  ApplyColumnSpec(fzr, "width=120;title=负责人;align=left");
  FillDictionaryLists("用户列表", &fzr->KeyList(), &fzr->PickList());
}

// Who changed an assignment last, and when: the answer carries both, and operators ask for them.
void TFram_ZTFZRWH_List::InitChangeColumns() {
  TColumnEh* who = FindColumn("VC_XGR", true);
  ApplyColumnSpec(who, "width=100;title=修改人;align=left");
  FillDictionaryLists("用户列表", &who->KeyList(), &who->PickList());
  ApplyColumnSpec(FindColumn("D_XGSJ", true), "width=140;title=修改时间;align=left");
}

// False when no callback was set or the callback declines. The text is cleared first, so nothing
// from an earlier request remains in it.
bool TFram_ZTFZRWH_List::AskParams(std::string& params) {
  params.clear();
  return FGetParams && FGetParams(FUserData, params);
}

void TFram_ZTFZRWH_List::DoRefresh(TDataSet*& ADataSet) {
  std::string params;
  if (!AskParams(params)) return;
  const std::vector<int32_t> saved = std::exchange(FSaved, {});
  const std::vector<int32_t>* only = FApplyAccounts ? FApplyAccounts : saved.empty() ? nullptr : &saved;
  if (only && ApplyRowsOf(params, *only)) {
    ADataSet = ADODataSet1.get();
    return;
  }
  if (LoadRows("Get_Ztfzrwh_List", params, *ADODataSet1, "获取账套负责人数据错误") && !FPendingSort.empty()) {
    try {
      ADODataSet1->SetSort(FPendingSort);
    } catch (const std::exception&) {
      // An answer without that field: the rows stay in the server's order.
    }
    FPendingSort.clear();
  }
  ADataSet = ADODataSet1.get();
}

void TFram_ZTFZRWH_List::ReloadSavedOnly(std::vector<int32_t> accounts) { FSaved = std::move(accounts); }

namespace {
std::vector<int32_t> IdsOfText(const std::string& text) {
  std::vector<int32_t> ids;
  for (const QString& id : QString::fromStdString(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (bool ok = false; id.trimmed().toInt(&ok), ok) ids.push_back(id.trimmed().toInt());
  return ids;
}
}  // namespace

bool TFram_ZTFZRWH_List::DoAddNode(Variant& NodeID) {
  std::string params;
  if (!AskParams(params)) return false;
  std::string fundID;
  try {
    TXMLOperator xml(params);
    fundID = xml.GetElementAttr("", "FundID", 0).ToString();
  } catch (const XmlOperatorError&) {
    fundID.clear();
  }
  bool reload = false;
  QString outcome;
  const bool added = AddZTFZR(fundID, NodeID, &reload, &outcome);
  if (!outcome.isEmpty()) Status(outcome);
  if (added) {
    if (NodeID.IsArray() && NodeID.ArraySize() > 3) ReloadSavedOnly(IdsOfText(NodeID[3].ToString()));
    return true;
  }
  if (reload) NodeID = Variant::Null();  // a refused save: read the list again where it stands
  return reload;
}

bool TFram_ZTFZRWH_List::DoEditNode(const Variant& NodeID) {
  bool reload = false;
  QString outcome;
  const bool edited = EditZTFZR(NodeID, &reload, &outcome);
  if (!outcome.isEmpty()) Status(outcome);
  const bool saved = edited || reload;
  if (saved) {
    FEditedNodeID = NodeID;
    ReloadSavedOnly({static_cast<int32_t>((NodeID.IsArray() && NodeID.ArraySize() > 0 ? NodeID[0] : NodeID).ToInt())});
  }
  return saved;
}

void TFram_ZTFZRWH_List::Status(const QString& text, const QString& file) {
  if (OnStatus) OnStatus(text, file);
}

// The frame does not reload after a view; a row found gone is the exception.
bool TFram_ZTFZRWH_List::DoOpenNode(const Variant& NodeID) {
  bool reload = false;
  bool ok = ViewZTFZR(NodeID, &reload);
  if (reload) RefreshList();
  return ok;
}

// A tick belongs to the account set: when another operator changed its person the reloaded row has
// another key, and the tick moves to it.
void TFram_ZTFZRWH_List::RefreshList(Variant NodeID) {
  if (!FLiveReloading) FLiveChanged.clear();
  const Variant edited = std::exchange(FEditedNodeID, Variant::Null());
  const int ticks = SelectedList ? SelectedList->Count() : 0;
  const bool keepScroll = !FSaved.empty();
  const int top = DBGridEh1->verticalScrollBar()->value(), left = DBGridEh1->horizontalScrollBar()->value();
  TBaseListFrame::RefreshList(NodeID);
  FSaved.clear();
  StandOnEditedAccountSet(edited, NodeID);
  if (keepScroll) {
    DBGridEh1->verticalScrollBar()->setValue(top);
    DBGridEh1->horizontalScrollBar()->setValue(left);
  }
  if (ticks == 0 || !SelectedList || SelectedList->Count() == ticks) return;
  // The account sets whose ticks the reload dropped.
  std::vector<int64_t> dropped;
  for (const Variant& key : DroppedTicks())
    if (key.IsArray() && key.ArraySize() >= 2 && !SelectedList->Contains(key)) dropped.push_back(key[0].ToInt());
  TickShownRowsOf(dropped);
}

// Ticks the rows shown of these account sets. Rows the filter hides take no tick, so a batch
// action never reaches a row the operator cannot see.
void TFram_ZTFZRWH_List::TickShownRowsOf(const std::vector<int64_t>& accounts) {
  if (accounts.empty() || !SelectedList) return;
  auto* ds = dynamic_cast<TADODataSet*>(dsData->DataSet());
  RecordsetPtr rows = ds && ds->Active() && ds->Recordset() ? ds->Recordset()->Clone() : nullptr;
  if (!rows) return;
  if (ds->Filtered()) rows->SetFilter(ds->Recordset()->Filter());
  if (ds->HasRowFilter()) rows->SetRowFilter(ds->Recordset()->RowFilter());
  const int zt = rows->FieldIndex("L_ZTBH"), fzr = rows->FieldIndex("VC_FZR");
  if (zt < 0 || fzr < 0) return;
  const std::unordered_set<int64_t> wanted(accounts.begin(), accounts.end());
  for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
    if (!wanted.count(rows->Value(zt).ToInt())) continue;
    Variant key(std::vector<Variant>{rows->Value(zt), rows->Value(fzr)});
    if (!SelectedList->Contains(key)) SelectedList->Add(std::move(key));
  }
  DBGridEh1->viewport()->update();
}

// The key holds the person, so after an edit that changed the person no row has the old key and
// the frame falls back to a record number: the list stands on the edited account set instead.
void TFram_ZTFZRWH_List::StandOnEditedAccountSet(const Variant& edited, const Variant& NodeID) {
  // Acts only if this reload was requested for the edited key itself; a reload aimed at another
  // row keeps the position the base class chose.
  if (!edited.IsArray() || edited.ArraySize() == 0 || !(NodeID == edited)) return;
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty() || GetCurrentNodeID() == edited) return;
  ds->Locate("L_ZTBH", edited[0], TLocateOptions{});
}

// What the grid shows for a key of a lookup column: the account set's name, the person's name.
std::string TFram_ZTFZRWH_List::Caption(const char* field, const std::string& key) {
  TColumnEh* c = FindColumn(field, false);
  return c ? c->PickTextOf(key) : key;
}

bool TFram_ZTFZRWH_List::DoDelNode(const Variant&) {
  if (!MultiSelectAction) return false;
  Variant selects = Variant::Null();
  MultiSelectAction(this, selects, "delete");
  if (!selects.IsArray() || selects.ArraySize() == 0) return false;

  // Below the question, the rows it deletes: number, account set, person.
  std::vector<std::string> lines;
  for (size_t i = 1; i < selects.ArraySize(); ++i) {
    const Variant& key = selects[i];
    const Variant fund = key.IsArray() ? key[0] : key;
    std::string line = fund.ToString() + " " + Caption("L_ZTBH", fund.ToString());
    if (key.IsArray() && key.ArraySize() > 1) line += " " + Caption("VC_FZR", key[1].ToString());
    lines.push_back(line);
  }
  const QString rows = "\n" + Q(AccountSetLines(lines));
  int answer;
  if (MultiSelect() && SelectedList->Count() != 1)
    answer = qvMsgBox("当前选择的记录有" + Q(selects[0].ToString()) + "条可删除，请确认是否批量删除？" + rows, "批量删除",
                      MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2);
  else
    answer = qvMsgBox(QString("请确认是否删除当前所选的记录？") + rows, QString("确认删除"),
                      MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2);
  if (answer != IDOK) return false;

  int n = selects[0].ToInt();
  if (n <= 0) return false;
  // An answer shorter than it claims must not read past its end.
  if (static_cast<size_t>(n) >= selects.ArraySize()) n = static_cast<int>(selects.ArraySize()) - 1;
  // Each delete names the person the row showed, so an assignment another operator changed in the
  // meantime stays; what was not deleted is told once at the end.
  TWriteReport report("删除");
  report.Planned(n);
  for (int i = 1; i <= n; ++i) {
    const Variant& key = selects[i];
    const Variant fund = key.IsArray() ? key[0] : key;
    TXMLOperator xml("<Param/>");
    xml.SetElement("", {"FundID"}, {fund});
    if (key.IsArray() && key.ArraySize() > 1) xml.SetElement("", {"FZR_OLD"}, {key[1]});
    Variant result;
    std::string error;
    int ret = BussinessMethod("delete_Ztfzrwh_item", xml.XmlText(), result, error);
    if (ret >= 0) {
      report.Written(1);
    } else if (ret == kStoreUnavailable) {
      report.Stopped(error);
      break;
    } else {
      report.Refused(fund.ToString(), error);
    }
  }
  if (report.WrittenCount() > 0)
    Status(QStringLiteral("已删除%1条").arg(report.WrittenCount()) +
           (report.Empty() ? QString() : QStringLiteral("，%1条未删除").arg(report.NotWrittenCount())));
  else
    Status(QStringLiteral("未删除（%1）").arg(Q(report.Text()).section('\n', 0, 0)));
  if (!report.Empty()) qvMsgBox(Q(report.Text()), "删除账套负责人", MB_ICONSTOP);
  // Reloaded to show what the store holds now, unless the store cannot be read at all.
  return report.WrittenCount() > 0 ? !report.IsStopped() : report.AnyRefused();
}

void TFram_ZTFZRWH_List::actExcelExecute(QObject*) {
  std::string params;
  if (!AskParams(params)) return;
  std::string fundName, fundID;
  if (TDOMDocument doc; doc.LoadXML(params)) {
    fundName = doc.RootAttribute("FundName");
    fundID = doc.RootAttribute("FundID");
  }
  auto action = std::make_unique<TRepExportExcel>(this);
  action->SetSource(DBGridEh1);
  action->SetFileTitle(fundName.empty() ? QString("账套负责人维护") : "账套负责人维护_" + Q(fundID) + Q(fundName));
  action->SetReportTitle("账套负责人维护");
  action->SetShowTitle(true);
  action->SetUseDisplayText(true);
  action->SetSheetName("账套负责人");
  action->Execute();
  if (const QString written = action->WrittenPath(); !written.isEmpty())
    Status(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(written)), written);
  else if (const QString error = action->LastError(); !error.isEmpty())
    Status(error.startsWith("导出") ? error.section('\n', 0, 0) : QStringLiteral("导出失败（%1）").arg(error.section('\n', 0, 0)));
}

void TFram_ZTFZRWH_List::actImportExecute(QObject*) {
  QString path = ChooseImportFile();
  QString done;
  std::vector<int32_t> saved;
  if (path.isEmpty() || !ImportZTFZR(path, &done, &saved)) return;
  ReloadSavedOnly(std::move(saved));
  RefreshList();
  if (!done.isEmpty()) Status(done);
}

void TFram_ZTFZRWH_List::actImportInstructionExecute(QObject*) { ShowImportInstruction(); }

void TFram_ZTFZRWH_List::actHandoverExecute(QObject*) {
  std::string params, fundID;
  if (AskParams(params)) {
    if (TDOMDocument doc; doc.LoadXML(params)) fundID = doc.RootAttribute("FundID");
  }
  QString done;
  std::vector<int32_t> saved;
  if (!HandoverZTFZR(fundID, &done, &saved)) return;
  ReloadSavedOnly(std::move(saved));
  RefreshList();
  Status(done);
}

// The ticked rows, each with the person it shows: the write expects the store to hold that still.
void TFram_ZTFZRWH_List::actSetPersonExecute(QObject*) {
  if (!SelectedList || SelectedList->Count() < 2) return;
  std::vector<TSetPersonRow> rows;
  for (int i = 0; i < SelectedList->Count(); ++i) {
    const Variant key = SelectedList->Get(i);
    if (!key.IsArray() || key.ArraySize() < 2) continue;
    const std::string id = key[0].ToString();
    rows.push_back({static_cast<int32_t>(key[0].ToInt()), Caption("L_ZTBH", id), key[1].ToString()});
  }
  std::sort(rows.begin(), rows.end(),
            [](const TSetPersonRow& a, const TSetPersonRow& b) { return a.account < b.account; });
  QString done;
  std::vector<int32_t> saved;
  if (SetPersonZTFZR(rows, &done, &saved)) {
    ReloadSavedOnly(std::move(saved));
    RefreshList();
  }
  if (!done.isEmpty()) Status(done);
}

void TFram_ZTFZRWH_List::actHistoryExecute(QObject*) {
  Variant key = SelectedList && SelectedList->Count() > 0 ? SelectedList->Get(0) : GetCurrentNodeID();
  if (key.IsArray() && key.ArraySize() > 0) key = key[0];
  if (key.IsNullOrEmpty()) return;
  std::string params, chosen;
  if (AskParams(params)) {
    if (TDOMDocument doc; doc.LoadXML(params)) chosen = doc.RootAttribute("FundID");
  }
  // An undo shows in the list behind at once, ticks and current row kept.
  bool undone = false;
  ShowZTFZRHistory(key.ToInt(), chosen, [this, &undone](int64_t batch, int n) {
    undone = true;
    ReloadKeepingPlace();
    Status(QStringLiteral("已撤销批次%1（%2个账套）").arg(batch).arg(n));
  });
  if (undone) ReloadKeepingPlace();
}

namespace {
int64_t AccountOf(const Variant& key) { return (key.IsArray() && key.ArraySize() > 0 ? key[0] : key).ToInt(); }

// What account sets hold, person and changed-at as text, to mark what a reload changed: the
// loaded rows (filtered or not) of these account sets, or of all when accounts is null.
using THeldRows = std::unordered_map<int64_t, std::pair<std::string, std::string>>;
THeldRows HeldRows(const RecordsetPtr& rs, const std::vector<int32_t>* accounts) {
  THeldRows held;
  if (!rs) return held;
  const int zt = rs->FieldIndex("L_ZTBH"), fzr = rs->FieldIndex("VC_FZR"), at = rs->FieldIndex("D_XGSJ");
  if (zt < 0 || fzr < 0) return held;
  auto hold = [&](int64_t id, const Variant& person, const Variant& changed) {
    held.emplace(id, std::pair{person.ToString(), at >= 0 ? changed.ToString() : std::string()});
  };
  std::unordered_set<int64_t> wanted;
  if (accounts) {
    wanted.insert(accounts->begin(), accounts->end());
    try {
      for (Recordset::Bookmark b : RowsWithValues(*rs, zt, wanted))
        hold(rs->RowValue(b, zt).ToInt(), rs->RowValue(b, fzr), at >= 0 ? rs->RowValue(b, at) : Variant());
      return held;
    } catch (const RecordsetError&) {
      held.clear();  // account sets not held as numbers: walk the rows
    }
  }
  RecordsetPtr rows = rs->Clone();
  if (!accounts) held.reserve(size_t(rows->RecordCount()));
  for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
    const int64_t id = rows->Value(zt).ToInt();
    if (!accounts || wanted.count(id)) hold(id, rows->Value(fzr), at >= 0 ? rows->Value(at) : Variant());
  }
  return held;
}
}  // namespace

// accounts: the notice named what changed, so only those rows are compared and only ticks on them
// can move; the others stay as they are.
void TFram_ZTFZRWH_List::ReloadKeepingPlace(const std::vector<int32_t>* accounts) {
  std::vector<int64_t> ticked;
  if (SelectedList)
    for (int i = 0; i < SelectedList->Count(); ++i) ticked.push_back(AccountOf(SelectedList->Get(i)));
  Variant current = GetCurrentNodeID();
  const int top = DBGridEh1->verticalScrollBar()->value(), left = DBGridEh1->horizontalScrollBar()->value();
  RecordsetPtr was = ADODataSet1->Active() ? ADODataSet1->Recordset() : nullptr;
  const bool hadRows = was && was->Clone()->RecordCount() > 0;
  const THeldRows before = hadRows ? HeldRows(was, accounts) : THeldRows();
  was.reset();
  FLiveReloading = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{FLiveReloading};
  FApplyAccounts = accounts;
  RefreshList();
  FApplyAccounts = nullptr;
  if (RecordsetPtr rs = ADODataSet1->Active() && hadRows ? ADODataSet1->Recordset() : nullptr)
    for (const auto& [id, held] : HeldRows(rs, accounts))
      if (auto it = before.find(id); it == before.end() || it->second != held) FLiveChanged.insert(id);
  TDataSet* ds = dsData->DataSet();
  if (!ds || !ds->Active()) return;
  if (SelectedList && !accounts) {
    SelectedList->Clear();
    TickShownRowsOf(ticked);
  }
  if (SelectedList && !ticked.empty()) {
    // Ticks on rows the filters now hide are dropped, and said, as the filters themselves do.
    std::unordered_set<int64_t> still;
    for (int i = 0; i < SelectedList->Count(); ++i) still.insert(AccountOf(SelectedList->Get(i)));
    std::vector<int32_t> lost;
    for (int64_t id : ticked)
      if (!still.count(id)) lost.push_back(static_cast<int32_t>(id));
    const int hidden = lost.empty() ? 0 : int(HeldRows(ADODataSet1->Recordset(), &lost).size());
    if (hidden > 0) Status(QStringLiteral("%1个勾选的行已隐藏，已取消勾选").arg(hidden));
  }
  if (!current.IsNullOrEmpty() && !ds->IsEmpty()) ds->Locate("L_ZTBH", Variant(AccountOf(current)));
  DBGridEh1->verticalScrollBar()->setValue(top);
  DBGridEh1->horizontalScrollBar()->setValue(left);
  DBGridEh1->viewport()->update();
}

TBaseListFrame* SHOW_ZTFZRWH_LIST(QWidget* AParent, int32_t AModuleParam, TGetParamsFunc AGetParams,
                                  void* AUserData) {
  // Without the host's application object no widget can exist.
  if (!Application()) return nullptr;
  auto* frame = new TFram_ZTFZRWH_List(AParent);
  frame->SetName("");
  // The callback and its user data must be in place before the first load, as AskParams fails
  // without them.
  frame->FGetParams = AGetParams;
  frame->FUserData = AUserData;
  frame->setParent(AParent);
  // A frame is visible in its parent: one made after the window shows must show too.
  frame->Show();
  frame->SetAlign(alClient);
  frame->FModuleParam = AModuleParam;
  return frame;
}
