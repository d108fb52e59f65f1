/*
 * Builds the modal window that shows past changes of responsible persons and can undo a whole
 * batch of them. The view buttons differ only in the parameter text they make: each passes it to
 * Show, which stores it in the frame and refreshes, and the frame's refresh handler then runs the
 * query with it. An undo reads its batch separately, asks the operator, writes, and then refreshes
 * this view and tells the caller through a callback. The entry functions at the end own the
 * window, publish it in OpenHistory while it is modal, and return whether an undo wrote anything.
 */
#include "maintenance/qvZTFZRWH_History.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "maintenance/ListLoading.h"
#include "maintenance/qvZTFZRWH_Report.h"
#include "maintenance/WindowToolBar.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/data/StringList.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Images.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/reports/RepActions.h"
#include "services/core/XmlOperator.h"
#include "services/ui/qvComboBoxValue.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both elements are written even when one filter is unused: account set 12 gives FundID "12" and
// an empty FZR. An empty text means no restriction on that side.
std::string HistoryParams(const std::string& fundIds, const std::string& person) {
  TXMLOperator xml("<param/>");
  xml.SetElement("", {"FundID", "FZR"}, {Variant(fundIds), Variant(person)});
  return xml.XmlText();
}

}  // namespace

TFram_ZTFZRWH_History::TFram_ZTFZRWH_History(QWidget* AOwner) : TBaseListFrame(AOwner) {
  setObjectName("Fram_ZTFZRWH_History");
  ADODataSet1 = std::make_unique<TADODataSet>();
  dsData->SetDataSet(ADODataSet1.get());
  // A record of what happened: nothing here changes it.
  for (TAction* a : {acAdd, acEdit, acDel, acUndo, acVerify, acUnVerify}) {
    a->SetVisible(false);
    a->SetEnabled(false);
  }
  SetFindEnabled(false);
  acFind->SetVisible(false);

  TColumnEh* zt = FindColumn("L_ZTBH", true);
  ApplyColumnSpec(zt, "width=180;title=账套;align=left");
  std::string error;
  // A failed lookup does not stop the construction: the operator is told if there is an error
  // text, and the remaining columns are still set up.
  if (!FillAccountLookup(zt, error) && !error.empty()) qvMsgBox(Q(error), "获取帐套信息", MB_ICONEXCLAMATION);
  TStringList codes, names;
  FillDictionaryLists("用户列表", &codes, &names);
  const struct {
    const char* field;
    const char* spec;
  } people[] = {{"VC_FZR_OLD", "width=100;title=原负责人;align=left"},
                {"VC_FZR_NEW", "width=100;title=新负责人;align=left"},
                {"VC_XGR", "width=100;title=修改人;align=left"}};
  // The three columns hold user codes, so each gets the same code list as keys and the same name
  // list as the texts to show.
  for (const auto& p : people) {
    TColumnEh* c = FindColumn(p.field, true);
    ApplyColumnSpec(c, p.spec);
    c->KeyList().Assign(codes);
    c->PickList().Assign(names);
  }
  ApplyColumnSpec(FindColumn("D_XGSJ", true), "width=140;title=修改时间;align=left");
  ApplyColumnSpec(FindColumn("VC_CZLX", true), "width=60;title=操作;align=left");
  ApplyColumnSpec(FindColumn("L_PCH", true), "width=80;title=批次;align=right");

  SetLookField("L_PCH;L_ZTBH");
  OnRefresh = {this, &TFram_ZTFZRWH_History::DoRefresh};
  SetSortEnabled(true);
}

// The data source belongs to the base class and outlives this class's members, so it must let go
// of the dataset before the unique_ptr frees it.
TFram_ZTFZRWH_History::~TFram_ZTFZRWH_History() { dsData->SetDataSet(nullptr); }

void TFram_ZTFZRWH_History::DoRefresh(TDataSet*& ADataSet) {
  // FParams must be set before the refresh. The result of the load is not checked here, and the
  // same dataset is handed to the base either way.
  LoadRows("Get_Ztfzrwh_History", FParams, *ADODataSet1, "获取账套负责人历史错误");
  ADataSet = ADODataSet1.get();
}

TFrmZTFZRWH_History::TFrmZTFZRWH_History(QObject* AOwner, int32_t AFundID, const std::string& AChosenFundIDs)
    : TForm(AOwner), FFundID(AFundID), FChosenFundIDs(AChosenFundIDs) {
  setObjectName("FrmZTFZRWH_History");
  SetCaption("账套负责人历史");
  SetBounds(Left(), Top(), 860, 480);
  SetPosition(poScreenCenter);
  setFont(VclFont("宋体", 13));

  ToolBar1 = MakeWindowToolBar(this, ToolImages(this), 55);
  btnAccount = AddButton("btnAccount", "本账套", tiView, &TFrmZTFZRWH_History::ShowAccount);
  // An empty choice stands for all account sets, here and in ShowChosen and ShowDay. The choice is
  // fixed when the window is made, so the caption never needs updating.
  btnChosen = AddButton("btnChosen", FChosenFundIDs.empty() ? "全部账套" : "选定账套", tiFilter,
                        &TFrmZTFZRWH_History::ShowChosen);
  btnPerson = AddButton("btnPerson", "按负责人", tiUser, &TFrmZTFZRWH_History::ShowPerson);
  btnUndo = AddButton("btnUndo", "撤销", tiUndo, &TFrmZTFZRWH_History::UndoClick);
  btnUndo->SetHint("撤销|撤销当前行所在批次的全部变更");
  btnUndo->Sync();  // the tip names the Alt key again
  btnUndo->SetEnabled(GetFormGrantFunc("TFrmZTFZRWH_Container") >= RightsLevel::Change);
  btnExcel = AddButton("btnExcel", "导出", tiExport, &TFrmZTFZRWH_History::ExportClick);
  btnPrint = AddButton("btnPrint", "打印", tiPrint, &TFrmZTFZRWH_History::PrintClick);
  btnClose = AddButton("btnClose", "关闭", tiClose, &TFrmZTFZRWH_History::CloseClick);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(36);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");
  lblPerson = new TLabel(Panel1);
  lblPerson->SetName("lblPerson");
  lblPerson->SetCaption("负责人");
  lblPerson->SetBounds(12, 12, 40, 13);
  cbbPerson = new TqvComboBoxValue(Panel1);
  cbbPerson->SetName("cbbPerson");
  cbbPerson->SetBounds(58, 8, 160, 20);
  cbbPerson->SetDropDownCount(16);
  TStringList codes, names;
  FillDictionaryLists("用户列表", &codes, &names);
  QStringList personNames, personCodes;
  // Codes and names are paired by index, so the loop ends with the shorter list: 5 codes and 4
  // names give 4 entries.
  for (int i = 0; i < codes.Count() && i < names.Count(); ++i) {
    personNames << Q(names[i]);
    personCodes << Q(codes[i]);
  }
  cbbPerson->AddItemValuesInPinyinOrder(personNames, personCodes);
  lblScope = new TLabel(Panel1);
  lblScope->SetName("lblScope");
  lblScope->SetBounds(240, 12, 600, 13);

  Frame = new TFram_ZTFZRWH_History(this);
  Frame->SetAlign(alClient);
  Frame->setParent(this);

  actExportExcel = new TRepExportExcel(this);
  actExportExcel->SetSource(Frame->DBGridEh1);
  actExportExcel->SetReportTitle("账套负责人历史");
  actExportExcel->SetShowTitle(true);
  actExportExcel->SetUseDisplayText(true);
  actReportPrint = new TRepPrintAction(this);
  actReportPrint->SetSource(Frame);
  actReportPrint->SetReportTitle("账套负责人历史");
  actReportPrint->SetShowTitle(true);
  DoCreate();
  // The first query comes last because Show uses the scope label and the frame, which must exist
  // by then.
  ShowAccount(nullptr);
}

TFrmZTFZRWH_History::~TFrmZTFZRWH_History() = default;

TToolButton* TFrmZTFZRWH_History::AddButton(const QString& name, const QString& caption, int image,
                                            void (TFrmZTFZRWH_History::*click)(QObject*)) {
  return AddToolButton(ToolBar1, name, caption, image, {this, click});
}

// The one path by which the view changes. The parameters go into the frame before the refresh,
// since DoRefresh reads them from there; the scope is kept for the titles of the export and the
// print.
void TFrmZTFZRWH_History::Show(const std::string& params, const QString& scope) {
  FScope = scope;
  lblScope->SetCaption(scope);
  Frame->FParams = params;
  Frame->RefreshList();
  Frame->DBGridEh1->SetFocus();
}

void TFrmZTFZRWH_History::ShowAccount(QObject*) {
  const std::string id = std::to_string(FFundID);
  const std::string caption = Caption("L_ZTBH", id);
  // When Caption only gives the number back, the name is left empty, so the scope does not read
  // "账套 12 12".
  const QString name = caption == id ? QString() : Q(caption);
  Show(HistoryParams(std::to_string(FFundID), ""), "账套 " + QString::number(FFundID) + " " + name + " 的历史");
}

void TFrmZTFZRWH_History::ShowChosen(QObject*) {
  // Unlike ShowAccount, this passes the picker's text on as it is, so it may name several account
  // sets or none.
  Show(HistoryParams(FChosenFundIDs, ""),
       FChosenFundIDs.empty() ? QString("全部账套的历史") : "账套 " + Q(FChosenFundIDs) + " 的历史");
}

void TFrmZTFZRWH_History::ShowPerson(QObject*) {
  QString code = cbbPerson->CurrentValue();
  // Without this stop both filters would be empty, and the view would widen to the history of all
  // account sets. Returning here leaves the present view as it was.
  if (code.isEmpty()) {
    qvMsgBox(QString("请先选择负责人"), QString("账套负责人历史"), MB_ICONEXCLAMATION);
    return;
  }
  // The account filter stays empty on purpose of the query: the person's history is not narrowed
  // to the picker's account sets.
  Show(HistoryParams("", code.toStdString()), "负责人 " + cbbPerson->currentText() + " 的历史");
}

// A batch is one call's changes; its undo is one call too, refused by the server when any of its
// account sets was written since.
void TFrmZTFZRWH_History::ShowDay(const std::string& day) {
  TXMLOperator xml("<param/>");
  // A single day is asked for as a range that starts and ends on it.
  xml.SetElement("", {"FundID", "DateFrom", "DateTo"}, {Variant(FChosenFundIDs), Variant(day), Variant(day)});
  Show(xml.XmlText(),
       (FChosenFundIDs.empty() ? QString("全部账套") : "账套 " + Q(FChosenFundIDs)) + " " + Q(day) + " 的历史");
}

// Works in two calls: the first reads the batch to show what the undo would do, the second writes
// after a yes. Only the batch number of the current row matters, not which of its rows is current.
void TFrmZTFZRWH_History::UndoClick(QObject*) {
  TDataSet* ds = Frame->dsData->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  const int64_t batch = ds->FieldByName("L_PCH")->Value().ToInt();
  // The whole batch, not only the rows this view shows: each account set it changed, once, with
  // the person it went from and the one the batch gave it (the newest of its rows comes first).
  TXMLOperator xml("<Param/>");
  xml.SetElement("", {"PCH"}, {Variant(batch)});
  Variant result;
  std::string error;
  std::vector<std::string> lines;
  // A negative result is a failure; nothing has been written at this point, so telling the
  // operator and leaving is enough.
  if (BussinessMethod("Get_Ztfzrwh_History", xml.XmlText(), result, error) < 0) {
    qvMsgBox(Q(error), "撤销", MB_ICONSTOP);
    return;
  }
  if (RecordsetPtr rs = XmlToRecordSet(result.ToString())) {
    // Ordered by account set number, which is also the order of the lines in the question.
    std::map<int64_t, std::pair<std::string, std::string>> net;  // account set -> (first old, last new)
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
      const int64_t id = rs->Value("L_ZTBH").ToInt();
      // Rows come newest first, so the first row met fixes the final person and each older one
      // only replaces the starting person. For one account set with B→C and then A→B, the entry
      // goes from (B, C) to (A, C), and the question shows "C → A".
      auto [it, first] = net.try_emplace(id, rs->Value("VC_FZR_OLD").ToString(), rs->Value("VC_FZR_NEW").ToString());
      if (!first) it->second.first = rs->Value("VC_FZR_OLD").ToString();  // older rows come later
    }
    // The line runs in the direction of the undo, from the person the batch gave to the one held
    // before it. An empty person means the account set had no assignment on that side.
    for (const auto& [id, change] : net)
      lines.push_back(std::to_string(id) + " " + Caption("L_ZTBH", std::to_string(id)) + " " +
                      (change.second.empty() ? std::string("（无）") : Caption("VC_FZR_NEW", change.second)) + " → " +
                      (change.first.empty() ? std::string("（无）") : Caption("VC_FZR_OLD", change.first)));
  }
  const QString question = "撤销批次" + QString::number(batch) + "的全部变更（" + QString::number(lines.size()) +
                           "个账套）？\n" + Q(AccountSetLines(lines));
  if (qvMsgBox(question, "撤销", MB_ICONEXCLAMATION | MB_YESNO) != IDYES) return;
  TXMLOperator undo("<Param/>");
  undo.SetElement("", {"PCH"}, {Variant(batch)});
  // The result is the number of account sets changed, or negative when the undo failed or was
  // refused; then FChanged stays as it was and the view is not refreshed.
  int n = BussinessMethod("Undo_Ztfzrwh", undo.XmlText(), result, error);
  if (n < 0) {
    qvMsgBox(Q(error), "撤销", MB_ICONSTOP);
    return;
  }
  FChanged = true;
  qvMsgBox("已撤销批次" + QString::number(batch) + "：" + QString::number(n) + "个账套", "撤销", MB_ICONINFORMATION);
  Frame->RefreshList();
  // Called while this window is still modal, so the list behind can reload at once. The entry
  // functions allow an empty callback, hence the test.
  if (OnUndone) OnUndone(batch, n);
}

void TFrmZTFZRWH_History::Reload() {
  TDataSet* ds = Frame->dsData->DataSet();
  // The place is kept by row number, not by record: if newer changes were added ahead of it, the
  // same number now stands on another change.
  const int row = ds && ds->Active() ? ds->RecNo() : -1;
  Frame->RefreshList();
  ds = Frame->dsData->DataSet();
  // The row is capped at the new count: row 9 of a history that now has 7 rows becomes row 7. An
  // empty or closed dataset is left alone.
  if (row > 0 && ds && ds->Active() && !ds->IsEmpty()) ds->SetRecNo(std::min(row, ds->RecordCount()));
}

// What the grid shows for a key of a lookup column of the history.
std::string TFrmZTFZRWH_History::Caption(const char* field, const std::string& key) const {
  TColumnEh* c = Frame->FindColumn(field, false);
  return c ? c->PickTextOf(key) : key;
}

void TFrmZTFZRWH_History::ExportClick(QObject*) {
  // Set on each click because the scope changes with the view shown.
  actExportExcel->SetFileTitle("账套负责人历史_" + FScope);
  actExportExcel->Execute();
}

void TFrmZTFZRWH_History::PrintClick(QObject*) {
  actReportPrint->SetReportTitle("账套负责人历史：" + FScope);
  actReportPrint->Execute();
}

void TFrmZTFZRWH_History::CloseClick(QObject*) { Close(); }

// A QPointer turns null by itself when the window is destroyed, so a reader finds either a live
// window or null.
QPointer<TFrmZTFZRWH_History> OpenHistory;

namespace {

// Shows the history modally as the one open now (the live view reloads it with the list).
bool RunHistory(TFrmZTFZRWH_History& form, std::function<void(int64_t, int)> AOnUndone) {
  form.OnUndone = std::move(AOnUndone);
  const QPointer<TFrmZTFZRWH_History> outer = std::exchange(OpenHistory, &form);
  // Puts the previous value back on every way out, also when ShowModal throws. It is null unless
  // another history was already open, and being a QPointer it is also null if that window has gone
  // meanwhile.
  struct Restore {
    QPointer<TFrmZTFZRWH_History> outer;
    ~Restore() { OpenHistory = outer; }
  } restore{outer};
  form.ShowModal();
  return form.FChanged;
}

}  // namespace

// The callback can run only while this call lasts, because the window dies with it; a caller may
// therefore capture its own locals by reference.
bool ShowZTFZRHistory(int32_t AFundID, const std::string& AChosenFundIDs, std::function<void(int64_t, int)> AOnUndone) {
  // The application object is the owner, yet the unique_ptr frees the window first, and a
  // destroyed QObject removes itself from its parent, so it is not deleted twice.
  auto form = std::make_unique<TFrmZTFZRWH_History>(Application(), AFundID, AChosenFundIDs);
  return RunHistory(*form, std::move(AOnUndone));
}

bool ShowZTFZRHistoryOfDay(const std::string& AChosenFundIDs, const std::string& ADay,
                           std::function<void(int64_t, int)> AOnUndone) {
  auto form = std::make_unique<TFrmZTFZRWH_History>(Application(), 0, AChosenFundIDs);
  form->btnAccount->SetVisible(false);  // it opened on no one account set
  // Replaces the view the constructor loaded, before the window is shown.
  form->ShowDay(ADay);
  return RunHistory(*form, std::move(AOnUndone));
}
