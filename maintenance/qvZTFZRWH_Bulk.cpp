/*
 * Changes who is responsible for account sets in bulk: by importing a spreadsheet, by handing one
 * person's sets to another, and by setting one person for several sets. The three paths build an
 * ImportPreview, show it in the same preview dialog and send one BussinessMethod call after that
 * dialog returns mrOk. When the call fails and DataAccessLastWriteUnsettled reports the outcome as
 * unknown, the write is not repeated; HoldersNow reads the holders back instead. The free
 * functions near the end run the dialogs modally and pass a result text and account ids to the
 * caller. One more dialog explains the import format and saves a template.
 */
#include "maintenance/qvZTFZRWH_Bulk.h"

#include "maintenance/ListLoading.h"

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include "listframe/Base_ListFrame.h"
#include "maintenance/WindowToolBar.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/FocusFrame.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Panel.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/ui/OperatorLayout.h"
#include "services/reports/RepActions.h"
#include "services/core/VariantList.h"
#include "services/ui/WaitForm.h"
#include "services/ui/qvComboBoxValue.h"

// When set, it answers in place of the file chooser, for the template and for the import file
// alike. The arguments are the title, the filter, and true for saving or false for opening.
std::function<QString(const QString&, const QString&, bool)> BulkFileDialogHook;

namespace {

// fromStdString decodes UTF-8, so a std::string passed here has to hold UTF-8 text.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The import asks GetFormGrantFunc for the operator's level under this name, so the rights that
// count are those of this window class and not of the dialogs here.
constexpr const char* kWindowClass = "TFrmZTFZRWH_Container";

RsField TextField(const char* name, int size) {
  RsField f;
  f.name = name;
  f.type = ftWideString;
  f.size = size;
  return f;
}

RsField IntField(const char* name) {
  RsField f;
  f.name = name;
  f.type = ftInteger;
  return f;
}

// A person as the operator knows them: the name, the code where the name is not known.
std::string PersonText(const std::string& code, const std::string& name) { return name.empty() ? code : name; }

// Adapts BussinessMethod to the callback LoadImportDirectory takes. The answer is empty both when
// the call failed and when it succeeded with no result, so only the return code, negative on
// failure, tells the two apart.
TBusinessCall WindowCall() {
  return [](const std::string& method, const std::string& params, std::string& answer, std::string& error) {
    Variant result;
    int rc = BussinessMethod(method, params, result, error);
    answer = rc >= 0 && !result.IsNullOrEmpty() ? result.ToString() : std::string();
    return rc;
  };
}

// The dictionary arrives as two parallel lists. The loop stops at the shorter one, so 5 codes with
// 4 names give 4 pairs and neither list is read past its end.
std::vector<std::pair<std::string, std::string>> Users() {
  TStringList codes, names;
  FillDictionaryLists("用户列表", &codes, &names);
  std::vector<std::pair<std::string, std::string>> users;
  for (int i = 0; i < codes.Count() && i < names.Count(); ++i) users.emplace_back(codes[i], names[i]);
  return users;
}

// The users into each person field: names shown in pinyin order, codes as values.
void FillPersonFields(const std::vector<std::pair<std::string, std::string>>& users,
                      std::initializer_list<TqvComboBoxValue*> fields) {
  // Both lists are filled in the same order, so one index means the same user in each; the
  // ordering by pinyin is left to the combo, which gets them together.
  QStringList names, codes;
  for (const auto& [code, name] : users) {
    names << Q(name);
    codes << Q(code);
  }
  for (TqvComboBoxValue* f : fields) f->AddItemValuesInPinyinOrder(names, codes);
}

// Lays a dialog out at the given client size: head strip, the body between, foot strip with its
// buttons at the right.
void LayOut(TBaseDialogForm* f, int width, int height) {
  // Everything is measured from the right and bottom edges. At 720 by 460 the foot strip runs from
  // 419 to 460, OK from 525 to 612 and Cancel from 620 to 705, which leaves 15 pixels at the
  // right.
  f->SetClientWidth(width);
  f->SetClientHeight(height);
  f->lblSubTitleBottomLine->SetBounds(0, 26, width, 1);
  f->Bevel1->SetBounds(0, 27, width, 4);
  f->Bevel2->SetBounds(0, height - 45, width, 4);
  f->PanelFoot->SetBounds(0, height - 41, width, 41);
  f->BBtnOK->SetBounds(width - 195, 8, 87, 25);
  f->BBtnCancel->SetBounds(width - 100, 8, 85, 25);
}

// A grid set in 8 pixels at both sides, with sorting on and the find, add, edit, delete and open
// actions hidden. It shows nothing by itself: the caller has to give it the column specs and an
// OnRefresh that supplies the dataset.
TBaseListFrame* MakeRowsFrame(TBaseDialogForm* owner, const char* name, int top, int width, int height) {
  auto* frame = new TBaseListFrame(owner);
  frame->SetName(QString::fromLatin1(name));
  frame->setParent(owner);
  frame->SetBounds(8, top, width - 16, height);
  frame->SetSortEnabled(true);
  frame->SetFindEnabled(false);
  frame->acFind->SetVisible(false);
  for (TAction* a : {frame->acAdd, frame->acEdit, frame->acDel, frame->acOpen}) a->SetVisible(false);
  return frame;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TFrmZTFZR_BulkPreview::TFrmZTFZR_BulkPreview(QObject* AOwner, const QString& ATitle, const ImportPreview& APreview,
                                             const QString& AApplyCaption)
    : TBaseDialogForm(AOwner) {
  SetName(QStringLiteral("FrmZTFZR_BulkPreview"));
  SetCaption(ATitle);
  LabelTitle->SetCaption(ATitle);
  LabelDesc->SetCaption(QStringLiteral("确认后一次写入；任何一行有错误时不能写入"));
  const int width = 720, height = 460;
  LayOut(this, width, height);
  BBtnOK->SetCaption(AApplyCaption);
  // The button just ends the dialog with mrOk. The write belongs to the code that called
  // ShowModal, so this dialog can serve all three operations.
  BBtnOK->SetModalResult(mrOk);

  lblCounts = new TLabel(this);
  lblCounts->SetName(QStringLiteral("lblCounts"));
  lblCounts->SetBounds(8, 36, width - 16, 16);

  BBtnExport = new TBitBtn(PanelFoot);
  BBtnExport->SetName(QStringLiteral("BBtnExport"));
  BBtnExport->SetCaption(QStringLiteral("导出"));
  BBtnExport->SetAccelerator(WindowAltKey(BBtnExport->Caption()));
  BBtnExport->SetBounds(8, 8, 85, 25);
  BBtnExport->OnClick = {this, &TFrmZTFZR_BulkPreview::BBtnExportClick};

  // The dataset and the grid frame both have to exist before SetPreview, which puts a recordset
  // into the one and may refresh the other.
  FRows = std::make_unique<TADODataSet>();
  frmRows = MakeRowsFrame(this, "frmRows", 56, width, height - 56 - 49);
  SetPreview(APreview);
  struct Col {
    const char* field;
    const char* spec;
  } cols[] = {{"L_HH", "width=50;title=行号;align=right"},   {"L_ZTBH", "width=60;title=账套;align=right"},
              {"VC_ZTMC", "width=150;title=账套名称"},       {"VC_FZR_OLD", "width=90;title=原负责人"},
              {"VC_FZR_NEW", "width=90;title=新负责人"},     {"VC_JG", "width=50;title=结果"},
              {"VC_SM", "width=190;title=说明"}};
  // The field names must match those of the recordset built in SetPreview; a renamed field has to
  // be changed in both places.
  for (const Col& c : cols) frmRows->ApplyColumnSpec(frmRows->FindColumn(c.field, true), QString::fromUtf8(c.spec));
  frmRows->SetLookField(QStringLiteral("L_HH"));
  frmRows->OnRefresh = {this, &TFrmZTFZR_BulkPreview::DoRefresh};
  frmRows->RefreshList();

  // Long explanations need room: the body follows the window's size.
  lblCounts->SetAnchors(akLeft | akTop | akRight);
  // The anchors are set while the controls stand at their design positions, before RestoreWindow
  // brings back the saved layout. The grid is held on all four sides and so takes up the change in
  // size, while the strips keep their height.
  frmRows->SetAnchors(akLeft | akTop | akRight | akBottom);
  for (TControl* c : std::initializer_list<TControl*>{lblSubTitleBottomLine, Bevel1}) c->SetAnchors(akLeft | akTop | akRight);
  for (TControl* c : std::initializer_list<TControl*>{Bevel2, PanelFoot}) c->SetAnchors(akLeft | akRight | akBottom);
  for (TControl* c : std::initializer_list<TControl*>{BBtnOK, BBtnCancel}) c->SetAnchors(akRight | akTop);
  SetBorderStyle(bsSizeable);
  DoCreate();
  layout::RestoreWindow(this, QStringLiteral("FrmZTFZR_BulkPreview"));
}

TFrmZTFZR_BulkPreview::~TFrmZTFZR_BulkPreview() {
  layout::SaveWindow(this, QStringLiteral("FrmZTFZR_BulkPreview"));
  // Members are destroyed before the base class, so FRows goes while the grid frame still exists.
  // Detaching it here keeps the data source from pointing at a dead dataset.
  frmRows->dsData->SetDataSet(nullptr);
}

void TFrmZTFZR_BulkPreview::closeEvent(QCloseEvent* e) {
  layout::SaveWindow(this, QStringLiteral("FrmZTFZR_BulkPreview"));
  TBaseDialogForm::closeEvent(e);
}

// Fills the dialog at first and again when another sheet is read. FPreview is replaced together
// with the rows, because the counts and the state of the OK button are worked out from it.
void TFrmZTFZR_BulkPreview::SetPreview(const ImportPreview& APreview) {
  FPreview = APreview;
  auto rs = Recordset::Create({IntField("L_HH"), IntField("L_ZTBH"), TextField("VC_ZTMC", 100),
                               TextField("VC_FZR_OLD", 64), TextField("VC_FZR_NEW", 64), TextField("VC_JG", 8),
                               TextField("VC_SM", 200)});
  rs->Reserve(FPreview.rows.size());
  for (const ImportPreviewRow& r : FPreview.rows) {
    // An account below 0 marks a row whose account text was not matched: the number stays null and
    // the file's own text takes the name column. With account -1 and accountText "ABC" the row
    // shows no number and "ABC". The person column falls back to the file's text in the same way
    // when no user code was found.
    rs->AddRow({Variant(int32_t(r.line)), r.account >= 0 ? Variant(r.account) : Variant::Null(),
                Variant(r.account >= 0 ? r.accountName : r.accountText), Variant(PersonText(r.holder, r.holderName)),
                Variant(r.person.empty() ? r.personText : PersonText(r.person, r.personName)),
                Variant(std::string(ImportOutcomeText(r.outcome))), Variant(r.reason)});
  }
  FRows->SetRecordset(rs);
  // False during the constructor's call, where the handler is not assigned yet; the constructor
  // refreshes by itself once the columns are described. Later calls refresh here.
  if (frmRows->OnRefresh) frmRows->RefreshList();
  UpdateCounts();
}

// The box exists only after AddImportChoices, so the previews of a hand-over or of setting a
// person answer false.
bool TFrmZTFZR_BulkPreview::SkipErrors() const { return chkSkipErrors && chkSkipErrors->isChecked(); }

// Has to run after each change of the preview or of the tick, since both decide the text and
// whether OK is enabled. The hint to skip the rows in error is added only where there is a box to
// tick.
void TFrmZTFZR_BulkPreview::UpdateCounts() {
  QString tail;
  if (FPreview.errors)
    tail = SkipErrors() ? QStringLiteral("。导入时跳过%1行错误").arg(FPreview.errors)
                        : QStringLiteral("。请改正错误的行后重新导入") +
                              (chkSkipErrors ? QStringLiteral("，或选“跳过错误行”") : QString());
  lblCounts->SetCaption(Q(FPreview.Summary()) + tail);
  BBtnOK->SetEnabled(FPreview.CanApply(SkipErrors()));
}

// Used by the import alone, after construction and before ShowModal. AReread is kept and called
// from the combo's handler while the dialog is open, so whatever it captures by reference must
// live as long as the dialog. With fewer than two sheets only the tick box is added.
void TFrmZTFZR_BulkPreview::AddImportChoices(const std::vector<std::string>& ASheets, int ASheet,
                                             std::function<bool(int, ImportPreview&, std::string&)> AReread) {
  FReread = std::move(AReread);
  chkSkipErrors = new QCheckBox(QStringLiteral("跳过错误行"), PanelFoot);
  DrawFocusFrame(chkSkipErrors);
  chkSkipErrors->setObjectName(QStringLiteral("chkSkipErrors"));
  chkSkipErrors->setGeometry(104, 10, 120, 22);
  chkSkipErrors->setToolTip(QStringLiteral("只导入没有错误的行；跳过的行在导入后列出"));
  QObject::connect(chkSkipErrors, &QCheckBox::toggled, this, [this] { UpdateCounts(); });
  chkSkipErrors->show();
  UpdateCounts();
  if (ASheets.size() < 2) return;
  // The body moves down for the sheet line.
  lblSheet = new QLabel(this);
  lblSheet->setObjectName(QStringLiteral("lblSheet"));
  lblSheet->setGeometry(8, 36, 300, 20);
  cbbSheet = new QComboBox(this);
  cbbSheet->setObjectName(QStringLiteral("cbbSheet"));
  cbbSheet->setGeometry(312, 34, 200, 22);
  for (const std::string& n : ASheets) cbbSheet->addItem(Q(n));
  cbbSheet->setCurrentIndex(ASheet);
  // Indexes count from 0 and the text from 1: index 0 of 3 sheets reads as the first of 3.
  auto said = [this, n = ASheets.size()](int i) {
    lblSheet->setText(QStringLiteral("读取的工作表：第%1个（共%2个），可改选：").arg(i + 1).arg(n));
  };
  said(ASheet);
  lblCounts->SetBounds(8, 60, lblCounts->Width(), 16);
  // The grid starts 24 pixels lower and loses 24 in height, so its bottom edge stays put. At the
  // design size it goes from 56 with height 355 to 80 with height 331, both ending at 411.
  frmRows->SetBounds(frmRows->Left(), 80, frmRows->Width(), frmRows->Height() - 24);
  // The signal activated comes from the operator's choice and not from setCurrentIndex, so putting
  // the combo back after a failed read does not start another one. The captured read holds the
  // index of the last sheet read with success; the lambda is mutable to update it.
  QObject::connect(cbbSheet, &QComboBox::activated, this, [this, said, read = ASheet](int i) mutable {
    if (i == read) return;
    ImportPreview pv;
    std::string error;
    if (!FReread || !FReread(i, pv, error)) {
      qvMsgBox(Q(error), QStringLiteral("导入"), MB_ICONSTOP);
      // The combo names the sheet whose rows are shown and would be applied.
      cbbSheet->setCurrentIndex(read);
      return;
    }
    read = i;
    said(i);
    SetPreview(pv);
  });
  lblSheet->show();
  cbbSheet->show();
}

// The form keeps ownership of the dataset; the frame only borrows it. New rows come in through
// SetPreview, not from here.
void TFrmZTFZR_BulkPreview::DoRefresh(TDataSet*& ADataSet) { ADataSet = FRows.get(); }

void TFrmZTFZR_BulkPreview::BBtnExportClick(QObject*) {
  TRepExportExcel action(this);
  // The source is the grid itself with its display texts, so the export follows the grid's columns
  // and not the fields of the preview. The dialog's caption names both the file and the report.
  action.SetSource(frmRows->DBGridEh1);
  action.SetFileTitle(Caption());
  action.SetReportTitle(Caption());
  action.SetShowTitle(true);
  action.SetUseDisplayText(true);
  action.Execute();
}

// ---------------------------------------------------------------------------------------------

TFrmZTFZR_Handover::TFrmZTFZR_Handover(QObject* AOwner, const std::string& AChosen)
    : TBaseDialogForm(AOwner), FChosen(AChosen) {
  SetName(QStringLiteral("FrmZTFZR_Handover"));
  SetCaption(QStringLiteral("账套负责人－移交"));
  LabelTitle->SetCaption(QStringLiteral("账套负责人－移交"));
  LabelDesc->SetCaption(QStringLiteral("把一个人负责的账套移交给另一个人；不打勾的账套保留"));
  const int width = 520, height = 440;
  LayOut(this, width, height);
  BBtnOK->SetCaption(QStringLiteral("预览"));
  BBtnOK->OnClick = {this, &TFrmZTFZR_Handover::BBtnOKClick};

  auto label = [&](const char* name, const char* caption, int x, int y) {
    auto* l = new TLabel(this);
    l->SetName(QString::fromLatin1(name));
    l->SetCaption(QString::fromUtf8(caption));
    l->SetBounds(x, y + 4, 48, 12);
    return l;
  };
  auto combo = [&](const char* name, int x, int y, int w) {
    auto* c = new TqvComboBoxValue(this);
    c->SetName(QString::fromLatin1(name));
    c->SetBounds(x, y, w, 20);
    c->SetDropDownCount(16);
    return c;
  };
  lblFrom = label("lblFrom", "移交人", 8, 40);
  cbbFrom = combo("cbbFrom", 60, 40, 170);
  lblTo = label("lblTo", "接收人", 260, 40);
  cbbTo = combo("cbbTo", 312, 40, 170);
  lblScope = label("lblScope", "范  围", 8, 68);
  cbbScope = combo("cbbScope", 60, 68, 170);
  cbbScope->AddItemValue(QStringLiteral("全部账套"), QStringLiteral("all"));
  // This scope is offered only when the caller passed account sets, and is then preselected;
  // otherwise the list covers all the sets the person holds.
  if (!FChosen.empty()) cbbScope->AddItemValue(QStringLiteral("账套选择中的账套"), QStringLiteral("chosen"));
  cbbScope->SetCurrentValue(FChosen.empty() ? QStringLiteral("all") : QStringLiteral("chosen"));

  frmRows = MakeRowsFrame(this, "frmRows", 96, width, height - 96 - 49);
  frmRows->SetMultiSelect(true);
  frmRows->ApplyColumnSpec(frmRows->FindColumn(QStringLiteral("L_ZTBH"), true), QStringLiteral("width=80;title=账套;align=right"));
  frmRows->ApplyColumnSpec(frmRows->FindColumn(QStringLiteral("VC_ZTMC"), true), QStringLiteral("width=260;title=账套名称"));
  frmRows->SetLookField(QStringLiteral("L_ZTBH"));
  frmRows->OnRefresh = {this, &TFrmZTFZR_Handover::DoRefresh};
  // The handlers are assigned after the scope has got its first value, so setting it cannot
  // refresh the grid before FormCreate has made FRows.
  cbbFrom->OnChange = {this, &TFrmZTFZR_Handover::FromChange};
  cbbScope->OnChange = {this, &TFrmZTFZR_Handover::FromChange};

  // In place before DoCreate, so that FormCreate can fill the combos and make the dataset as part
  // of the form's creation.
  OnCreate = {this, &TFrmZTFZR_Handover::FormCreate};
  DoCreate();
}

TFrmZTFZR_Handover::~TFrmZTFZR_Handover() { frmRows->dsData->SetDataSet(nullptr); }

void TFrmZTFZR_Handover::FormCreate(QObject* Sender) {
  // OnCreate now points at this override, so the base class's own setup has to be called by hand.
  // The refresh comes last because DoRefresh reads the combos and hands out FRows.
  TBaseDialogForm::FormCreate(Sender);
  FUsers = Users();
  FillPersonFields(FUsers, {cbbFrom, cbbTo});
  FRows = std::make_unique<TADODataSet>();
  FRows->SetRecordset(Recordset::Create({IntField("L_ZTBH"), TextField("VC_ZTMC", 100)}));
  frmRows->RefreshList();
}

// Serves both the person and the scope. Each change reads the holders anew and ticks the whole new
// list, so ticks removed by hand do not survive it.
void TFrmZTFZR_Handover::FromChange(QObject*) { frmRows->RefreshList(); }

// The account sets the person handing over holds now, each ticked.
void TFrmZTFZR_Handover::DoRefresh(TDataSet*& ADataSet) {
  // Handed over first, so the frame has a dataset on every path. With no person chosen, or after a
  // failed load, the list is simply empty.
  ADataSet = FRows.get();
  const std::string from = cbbFrom->CurrentValue().toStdString();
  auto rs = Recordset::Create({IntField("L_ZTBH"), TextField("VC_ZTMC", 100)});
  if (!from.empty()) {
    ImportDirectory dir;
    std::string error;
    if (!LoadImportDirectory(WindowCall(), dir, error)) {
      qvMsgBox(Q(error), QStringLiteral("移交"), MB_ICONSTOP);
    } else {
      std::unordered_map<int32_t, std::string> names(dir.accounts.begin(), dir.accounts.end());
      std::unordered_set<int32_t> chosen;
      if (cbbScope->CurrentValue() == QStringLiteral("chosen")) {
        // "3, 7," gives the set {3, 7}: empty parts are dropped and blanks trimmed.
        for (const QString& id : Q(FChosen).split(QLatin1Char(','), Qt::SkipEmptyParts)) chosen.insert(id.trimmed().toInt());
      }
      std::vector<int32_t> ids;
      // An empty set means no limit, which is how the scope of all account sets works. With {3, 7}
      // chosen and the person holding 3 and 5, only 3 is listed.
      for (const auto& [id, holder] : dir.holders)
        if (holder == from && (chosen.empty() || chosen.count(id))) ids.push_back(id);
      // Sorted by number, so the list does not depend on the order in which the directory keeps
      // its holders.
      std::sort(ids.begin(), ids.end());
      for (int32_t id : ids) rs->AddRow({Variant(id), Variant(names[id])});
    }
  }
  FRows->SetRecordset(rs);
  // Ticks are kept as values of column 0, the account set number, and TickedAccountSets looks them
  // up the same way. The old ones are cleared first, or sets of the person chosen before would
  // remain ticked. The loop leaves the cursor at the end, hence the MoveFirst after it.
  frmRows->SelectedList->Clear();
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) frmRows->SelectedList->Add(rs->Value(0));
  rs->MoveFirst();
}

std::vector<int32_t> TFrmZTFZR_Handover::TickedAccountSets() const {
  std::vector<int32_t> ids;
  RecordsetPtr rs = FRows ? FRows->Recordset() : nullptr;
  if (!rs) return ids;
  // The walk uses a clone so that the grid's current row does not move. The sort is copied too, so
  // the ids come in the order shown and the preview lists them in that order.
  auto walk = rs->Clone();
  walk->SetSort(rs->Sort());
  for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext())
    if (frmRows->SelectedList->Contains(walk->Value(0))) ids.push_back(walk->Value(0).ToInt());
  return ids;
}

// Checks the input, previews, writes once and closes only when the hand-over is known to be in. On
// the other paths it returns without a modal result, so the operator can correct the choice and
// try again.
void TFrmZTFZR_Handover::BBtnOKClick(QObject*) {
  const std::string from = cbbFrom->CurrentValue().toStdString(), to = cbbTo->CurrentValue().toStdString();
  if (from.empty() || to.empty()) {
    qvMsgBox(QStringLiteral("请选择移交人和接收人"), QStringLiteral("移交"), MB_ICONEXCLAMATION);
    return;
  }
  if (from == to) {
    qvMsgBox(QStringLiteral("移交人和接收人不能是同一人"), QStringLiteral("移交"), MB_ICONEXCLAMATION);
    return;
  }
  const std::vector<int32_t> ids = TickedAccountSets();
  if (ids.empty()) {
    qvMsgBox(QStringLiteral("没有勾选要移交的账套"), QStringLiteral("移交"), MB_ICONEXCLAMATION);
    return;
  }
  // A code missing from the user list stands for itself, so the preview and the messages always
  // have something to show.
  auto nameOf = [&](const std::string& code) {
    for (const auto& [c, n] : FUsers)
      if (c == code) return n;
    return code;
  };
  ImportPreview preview;
  RecordsetPtr rs = FRows->Recordset();
  auto walk = rs->Clone();
  for (int32_t id : ids) {
    ImportPreviewRow row;
    row.line = static_cast<int>(preview.rows.size()) + 1;
    row.account = id;
    for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext())
      if (walk->Value(0).ToInt() == id) row.accountName = walk->Value(1).ToString();
    row.holder = from;
    row.holderName = nameOf(from);
    row.person = to;
    row.personName = nameOf(to);
    row.outcome = ImportOutcome::Change;
    preview.rows.push_back(std::move(row));
  }
  // The preview is built by hand, so its count has to be set by hand as well. Each row is a
  // change, because the two persons were checked to differ.
  preview.changes = static_cast<int>(ids.size());
  auto dlg = std::make_unique<TFrmZTFZR_BulkPreview>(Application(), QStringLiteral("移交预览"), preview,
                                                     QStringLiteral("移交"));
  if (dlg->ShowModal() != mrOk) return;
  Variant result;
  std::string error;
  // Worded before the call and cleared again on failure, so FDone is filled only when the dialog
  // ends with mrOk.
  FDone = "已把" + QString::number(ids.size()) + "个账套从" + Q(nameOf(from)) + "移交给" + Q(nameOf(to));
  if (BussinessMethod("Handover_Ztfzrwh", HandoverParams(from, to, ids), result, error) < 0) {
    if (DataAccessLastWriteUnsettled()) {
      // Never sent again: what the store holds decides whether the hand-over is in.
      std::map<int32_t, std::string> holders;
      const QString told = HoldersNow(ids, &holders);
      qvMsgBox(UnsettledText(told), QStringLiteral("移交"), MB_ICONEXCLAMATION);
      bool in = !told.isEmpty();
      // Counts as in only when the read-back gave a text and each set is now held by the receiver.
      // A set missing from the map yields an empty holder, which never equals the receiver's code:
      // with 3 read back as the receiver's and 5 absent, the result is false and the dialog stays
      // open.
      for (int32_t id : ids) in = in && holders[id] == to;
      if (in) {
        FDone += QStringLiteral("（连接中断后从数据库读回）");
        FSaved = ids;
        SetModalResult(mrOk);
        return;
      }
    } else {
      qvMsgBox(Q(error), QStringLiteral("移交"), MB_ICONSTOP);
    }
    FDone.clear();
    // The holders may differ from the list after a failed write, so it is read again before
    // another try; this also ticks all rows anew.
    frmRows->RefreshList();
    return;
  }
  FSaved = ids;
  SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------

TFrmZTFZR_SetPerson::TFrmZTFZR_SetPerson(QObject* AOwner, std::vector<TSetPersonRow> ARows)
    : TBaseDialogForm(AOwner), FRows(std::move(ARows)) {
  SetName(QStringLiteral("FrmZTFZR_SetPerson"));
  SetCaption(QStringLiteral("账套负责人－设置负责人"));
  LabelTitle->SetCaption(QStringLiteral("账套负责人－设置负责人"));
  LabelDesc->SetCaption(QStringLiteral("为勾选的账套设置同一个负责人"));
  const int width = 400, height = 150;
  LayOut(this, width, height);
  BBtnOK->SetCaption(QStringLiteral("预览"));
  BBtnOK->OnClick = {this, &TFrmZTFZR_SetPerson::BBtnOKClick};

  lblRows = new TLabel(this);
  lblRows->SetName(QStringLiteral("lblRows"));
  lblRows->SetCaption(QStringLiteral("勾选了%1个账套").arg(FRows.size()));
  lblRows->SetBounds(16, 40, width - 32, 14);
  lblFZR = new TLabel(this);
  lblFZR->SetName(QStringLiteral("lblFZR"));
  lblFZR->SetCaption(QStringLiteral("负责人"));
  lblFZR->SetBounds(16, 68, 48, 12);
  cbbFZR = new TqvComboBoxValue(this);
  cbbFZR->SetName(QStringLiteral("cbbFZR"));
  cbbFZR->SetBounds(72, 64, 200, 20);
  cbbFZR->SetDropDownCount(16);
  cbbFZR->SetMaxLength(64);
  lblFZR->setBuddy(cbbFZR);
  cbbFZR->setAccessibleName(QStringLiteral("负责人"));

  OnCreate = {this, &TFrmZTFZR_SetPerson::FormCreate};
  DoCreate();
}

TFrmZTFZR_SetPerson::~TFrmZTFZR_SetPerson() = default;

void TFrmZTFZR_SetPerson::FormCreate(QObject* Sender) {
  TBaseDialogForm::FormCreate(Sender);
  // The list is kept besides filling the combo, because MakePreview looks up the holders' names in
  // it.
  FUsers = Users();
  FillPersonFields(FUsers, {cbbFZR});
}

ImportPreview TFrmZTFZR_SetPerson::MakePreview(const std::string& APerson) const {
  auto nameOf = [&](const std::string& code) {
    for (const auto& [c, n] : FUsers)
      if (c == code) return n;
    return code;
  };
  ImportPreview preview;
  for (const TSetPersonRow& r : FRows) {
    ImportPreviewRow row;
    row.line = static_cast<int>(preview.rows.size()) + 1;
    row.account = r.account;
    row.accountName = r.accountName;
    row.holder = r.holder;
    row.holderName = nameOf(r.holder);
    row.person = APerson;
    row.personName = nameOf(APerson);
    row.outcome = r.holder == APerson ? ImportOutcome::Same : ImportOutcome::Change;
    ++(row.outcome == ImportOutcome::Same ? preview.same : preview.changes);
    preview.rows.push_back(std::move(row));
  }
  return preview;
}

void TFrmZTFZR_SetPerson::BBtnOKClick(QObject*) {
  const std::string person = cbbFZR->CurrentValue().toStdString();
  if (person.empty()) {
    qvMsgBox(QStringLiteral("请选择负责人"), QStringLiteral("设置负责人"), MB_ICONEXCLAMATION);
    return;
  }
  const ImportPreview preview = MakePreview(person);
  // Stops before the preview when each ticked set already has this person, since the write would
  // change nothing.
  if (preview.changes == 0) {
    qvMsgBox(QStringLiteral("勾选的账套都已由%1负责").arg(cbbFZR->Text()), QStringLiteral("设置负责人"),
             MB_ICONEXCLAMATION);
    return;
  }
  auto dlg = std::make_unique<TFrmZTFZR_BulkPreview>(Application(), QStringLiteral("设置负责人预览"), preview,
                                                     QStringLiteral("设置"));
  if (dlg->ShowModal() != mrOk) return;
  // Destroying the preview also saves its window layout. The call below sends the local preview,
  // so nothing of the dialog is needed any more.
  dlg.reset();
  // One call: one batch in the history, and nothing written when any row changed since the list
  // was read (the server names it).
  Variant result;
  std::string error;
  const int rc = BussinessMethod("Update_Ztfzrwh", SetPersonParams(preview), result, error);
  FSaved.clear();  // the dialog stays for another try when the store was unreachable
  // Only rows that change are listed. They are gathered before the return code is looked at
  // because the unsettled branch reads back the holders of exactly these sets.
  for (const ImportPreviewRow& r : preview.rows)
    if (r.outcome == ImportOutcome::Change) FSaved.push_back(r.account);
  if (rc < 0 && DataAccessLastWriteUnsettled()) {
    // Never sent again: what the store holds decides whether the batch is in.
    std::map<int32_t, std::string> holders;
    const QString told = HoldersNow(FSaved, &holders);
    qvMsgBox(UnsettledText(told), QStringLiteral("设置负责人"), MB_ICONEXCLAMATION);
    bool in = !told.isEmpty();
    // One set with another holder, or none, is enough to report the batch as not saved.
    for (int32_t id : FSaved) in = in && holders[id] == person;
    FDone = in ? QStringLiteral("已更新%1个账套（连接中断后从数据库读回）").arg(preview.changes)
               : QStringLiteral("未保存（连接中断，列表已按数据库读回）");
    // Set whichever way the read-back went: SetPersonZTFZR returns this flag and not the modal
    // result, so the caller's list is reloaded even when the dialog ends with mrCancel.
    FReload = true;
    SetModalResult(in ? mrOk : mrCancel);
    return;
  }
  if (rc < 0) {
    qvMsgBox(Q(error), QStringLiteral("设置负责人"), MB_ICONSTOP);
    // The message box shows the whole error, while the result text takes only its first line:
    // "a\nb" becomes "a", and an empty error becomes the words for an unknown reason.
    const QString first = Q(error).section('\n', 0, 0).trimmed();
    FDone = QStringLiteral("未保存（%1）").arg(first.isEmpty() ? QStringLiteral("未知原因") : first);
    // A store that failed is not read again; the dialog stays for another try.
    if (rc == kStoreUnavailable) return;
    // After a refusal the rows given to this dialog may be out of date, so it closes and has the
    // list reloaded instead of offering them again.
    FReload = true;
    SetModalResult(mrCancel);
    return;
  }
  FDone = QStringLiteral("已更新%1个账套").arg(preview.changes);
  FReload = true;
  SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------

TFrmZTFZR_ImportInstruction::TFrmZTFZR_ImportInstruction(QObject* AOwner) : TBaseDialogForm(AOwner) {
  SetName(QStringLiteral("FrmZTFZR_ImportInstruction"));
  SetCaption(QStringLiteral("导入说明"));
  LabelTitle->SetCaption(QStringLiteral("导入说明"));
  LabelDesc->SetCaption(QStringLiteral("导入文件的格式"));
  const int width = 520, height = 340;
  LayOut(this, width, height);
  BBtnOK->SetCaption(QStringLiteral("保存模板"));
  BBtnOK->OnClick = {this, &TFrmZTFZR_ImportInstruction::BBtnOKClick};
  BBtnCancel->SetCaption(QStringLiteral("关闭"));
  memText = new TMemo(this);
  memText->SetName(QStringLiteral("memText"));
  memText->SetBounds(8, 36, width - 16, height - 36 - 53);
  memText->SetReadOnly(true);
  // This text tells the operator the rules that the reading and matching code applies, such as the
  // title row within the first 10 rows, the encodings and how names are matched. A change to those
  // rules has to be carried over here.
  memText->SetText(QStringLiteral(
      "导入文件可以是.xlsx工作簿或.csv文本（UTF-8或GB18030编码）。工作簿有多个工作表时，读取第一个"
      "有这两列标题的工作表，预览中可改选其他工作表。\n"
      "文件须有两列，列标题分别为“账套”和“负责人”（也可写作账套编号、账套号、账套名称；负责人编码、"
      "负责人姓名、姓名），标题行须在前10行中；标题行上面的报表标题会被跳过，所以本窗口“导出”的文件"
      "可以直接导入。\n"
      "账套：账套编号，或列表中显示的账套名称。\n"
      "负责人：用户代码，或用户姓名（姓名重复时须用代码）。\n"
      "空行跳过；值前后的空格忽略；全角数字按数字读取；姓名中的空格（半角、全角）和字母大小写不影响匹配。\n"
      "导入前先显示预览：每一行的结果是新增、修改、不变或错误；有错误时不能导入，除非选“跳过错误行”。"
      "确认后一次写入，可在“历史”中撤销。"));
  DoCreate();
}

// Saves the template and leaves the instructions open, as it sets no modal result. An empty path
// means the choice was cancelled, and nothing is written.
void TFrmZTFZR_ImportInstruction::BBtnOKClick(QObject*) {
  QString path = BulkFileDialogHook
                     ? BulkFileDialogHook(QStringLiteral("保存导入模板"), QStringLiteral("Excel 文件 (*.xlsx)"), true)
                     : Application()->ChooseFile(
                           this, QStringLiteral("保存导入模板"),
                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                               QStringLiteral("/账套负责人导入模板.xlsx"),
                           QStringLiteral("Excel 文件 (*.xlsx)"), true);
  if (path.isEmpty()) return;
  // The ending is compared without regard to case: "a.XLSX" stays as it is, "a" becomes "a.xlsx"
  // and "a.csv" becomes "a.csv.xlsx".
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
  std::string error;
  if (WriteImportTemplate(path.toStdString(), error))
    qvMsgBox("已保存模板：" + path, QStringLiteral("导入说明"), MB_ICONINFORMATION);
  else
    qvMsgBox(Q(error), QStringLiteral("导入说明"), MB_ICONSTOP);
}

// ---------------------------------------------------------------------------------------------

QString ChooseImportFile() {
  // The second filter lets the operator pick a file with another ending; what can be read is
  // decided when the file is opened.
  const QString filter = QStringLiteral("表格文件 (*.xlsx *.csv);;所有文件 (*)");
  if (BulkFileDialogHook) return BulkFileDialogHook(QStringLiteral("导入"), filter, false);
  return Application()->ChooseFile(nullptr, QStringLiteral("导入"),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter, false);
}

namespace {

// Reads the file on a worker thread while this one keeps the window painted; a progress line with
// 取消 shows when the read takes longer than a moment.
bool ReadImportFileAside(const QString& APath, std::vector<ImportSourceRow>& rows, std::string& error,
                         SheetChoice* sheet) {
  // Shared by the two threads while the read runs: this one raises cancel, the worker reports
  // permille and row. The other results, meaning ok, rows, error and sheet, belong to the worker
  // until the join and must not be touched before it.
  SheetReadControl control;
  bool ok = false;
  QEventLoop loop;
  QProgressDialog progress(QStringLiteral("正在读取导入文件……"), QStringLiteral("取消"), 0, 1000,
                           QApplication::activeWindow());
  progress.setWindowTitle(QStringLiteral("导入"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(700);
  // Without these two settings the dialog would reset and hide itself on reaching 1000, though the
  // worker might still be busy.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // Cancelling only raises the flag. The function still waits until the worker has noticed it and
  // returned.
  QObject::connect(&progress, &QProgressDialog::canceled, [&] { control.cancel = true; });
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    progress.setValue(control.permille.load());
    progress.setLabelText(QStringLiteral("正在读取导入文件……已读到第%1行").arg(control.row.load()));
  });
  const std::string path = APath.toStdString();
  // An exception leaving a thread's function ends the whole program, so it is turned into a failed
  // read here, with the rows cleared so that no half-read file is left behind.
  std::thread worker([&] {
    try {
      ok = ReadImportFile(path, rows, error, {}, &control, sheet);
    } catch (const std::exception& e) {
      ok = false;
      rows.clear();
      error = std::string("无法读取导入文件：") + e.what();
    }
    // The loop belongs to the waiting thread, so quit is queued to run there and not called from
    // the worker.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  tick.start();
  progress.setValue(0);
  loop.exec();
  // The worker holds references to locals of this function, so it must have ended before they go
  // out of scope. The join also makes its results visible to this thread.
  worker.join();
  return ok;
}

}  // namespace

// Returns false as long as nothing was sent: a failed read, no data rows, or a cancelled preview.
// Once the write was tried it returns true even if it failed. ADone is set after a success or an
// unsettled write and left untouched after a refusal.
bool ImportZTFZR(const QString& APath, QString* ADone, std::vector<int32_t>* ASaved) {
  std::vector<ImportSourceRow> rows;
  ImportDirectory dir;
  std::string error;
  SheetChoice sheet;
  sheet.index = -1;  // the first sheet holding both titles
  bool ok = ReadImportFileAside(APath, rows, error, &sheet);
  ShowWaitForm(QStringLiteral("正在生成导入预览……"));
  // A failed read skips the directory, so its own error text is the one shown. The message boxes
  // come after CloseWaitForm, which both outcomes reach.
  ok = ok && LoadImportDirectory(WindowCall(), dir, error);
  ImportPreview preview;
  if (ok) {
    // BuildImportPreview gets the users and the operator's grant level through dir, so both must
    // be filled in before it runs. The same dir serves again when another sheet is chosen.
    dir.users = Users();
    dir.level = GetFormGrantFunc(kWindowClass);
    preview = BuildImportPreview(rows, dir);
  }
  CloseWaitForm();
  if (!ok) {
    qvMsgBox(Q(error), QStringLiteral("导入"), MB_ICONSTOP);
    return false;
  }
  if (preview.rows.empty()) {
    qvMsgBox(QStringLiteral("文件中没有数据行"), QStringLiteral("导入"), MB_ICONEXCLAMATION);
    return false;
  }
  std::unique_ptr<TFrmZTFZR_BulkPreview> dlg(
      new TFrmZTFZR_BulkPreview(Application(), QStringLiteral("导入预览"), preview, QStringLiteral("导入")));
  // The lambda refers to APath and dir of this function, which outlive the dialog. Another sheet
  // is matched against the directory already loaded, not a fresh one, and pv is written only when
  // the read succeeded.
  dlg->AddImportChoices(sheet.names, sheet.index, [&](int index, ImportPreview& pv, std::string& why) {
    std::vector<ImportSourceRow> other;
    SheetChoice chosen;
    chosen.index = index;
    if (!ReadImportFileAside(APath, other, why, &chosen)) return false;
    pv = BuildImportPreview(other, dir);
    return true;
  });
  // The preview's button is off while a row is in error and not skipped; the check stands here.
  if (dlg->ShowModal() != mrOk) return false;
  const bool skip = dlg->SkipErrors();
  // Taken from the dialog and not from the first build, because the operator may have switched to
  // another sheet; it must be copied before the dialog is destroyed.
  preview = dlg->Preview();
  dlg.reset();
  if (!preview.CanApply(skip)) return false;
  std::vector<int32_t> touched;
  // A row without a matched account has no id to read back. The list is made before the call
  // because an unsettled write needs it for HoldersNow.
  for (const ImportPreviewRow& r : preview.rows)
    if (r.account >= 0) touched.push_back(r.account);
  if (ASaved) *ASaved = touched;
  Variant result;
  // A result of zero or more is the number of account sets reported as imported. With 12 returned
  // and 3 rows in error, the text says that 12 were imported and 3 rows skipped, and a box lists
  // the skipped rows.
  if (int n = BussinessMethod("Import_Ztfzrwh", ImportApplyParams(preview), result, error); n < 0) {
    if (DataAccessLastWriteUnsettled()) {
      // Never sent again: the operator reads what the store holds for the rows of the file.
      const QString told = HoldersNow(touched);
      qvMsgBox(UnsettledText(told), QStringLiteral("导入"), MB_ICONEXCLAMATION);
      if (ADone) *ADone = QStringLiteral("导入时连接中断，列表已按数据库读回");
    } else {
      qvMsgBox(Q(error), QStringLiteral("导入"), MB_ICONSTOP);
    }
  } else {
    QString done = "已导入" + QString::number(n) + "个账套";
    if (preview.errors) {
      done += "，跳过" + QString::number(preview.errors) + "行";
      qvMsgBox(done + "：\n" + Q(preview.SkippedText()), QStringLiteral("导入"), MB_ICONINFORMATION);
    }
    if (ADone) *ADone = done;
  }
  return true;  // reload either way: after a conflict the list shows what the store holds now
}

// The out parameters are written only when the hand-over went in; after a cancel the caller's
// values stay as they were.
bool HandoverZTFZR(const std::string& AChosen, QString* ADone, std::vector<int32_t>* ASaved) {
  std::unique_ptr<TFrmZTFZR_Handover> dlg(new TFrmZTFZR_Handover(Application(), AChosen));
  if (dlg->ShowModal() != mrOk) return false;
  if (ADone) *ADone = dlg->FDone;
  if (ASaved) *ASaved = dlg->FSaved;
  return true;
}

// The modal result is ignored on purpose: a refused or unsettled write can end as mrCancel and
// still need its text shown and the list reloaded. The out parameters are therefore set on every
// path, and a plain cancel gives an empty text and false.
bool SetPersonZTFZR(const std::vector<TSetPersonRow>& ARows, QString* ADone, std::vector<int32_t>* ASaved) {
  std::unique_ptr<TFrmZTFZR_SetPerson> dlg(new TFrmZTFZR_SetPerson(Application(), ARows));
  dlg->ShowModal();
  if (ADone) *ADone = dlg->FDone;
  if (ASaved) *ASaved = dlg->FSaved;
  return dlg->FReload;
}

void ShowImportInstruction() {
  std::unique_ptr<TFrmZTFZR_ImportInstruction> dlg(new TFrmZTFZR_ImportInstruction(Application()));
  dlg->ShowModal();
}
