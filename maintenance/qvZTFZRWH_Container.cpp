/*
 * Runs the window for maintaining who is in charge of which account set. Selecting a node of the
 * navigation tree builds its list frame on first use, filters and reloads it, and ties the tool
 * bar to that frame's actions. The account-set picker reloads the list through GetListParams,
 * whereas the person combo and the quick filter only narrow the rows already loaded. The actions'
 * update handlers enable them from the rights in FFormGrant, the rows and the ticks. Handlers that
 * can run while the window goes down check FDestroying, which the destructor sets first.
 */
#include "maintenance/qvZTFZRWH_Container.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QMetaProperty>
#include <QTime>

#include "controls/qvComboBoxValueEn.h"

#include "listframe/Base_ListFrame.h"
#include "platform/data/AsciiCase.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "maintenance/qvZTFZRWH_Carry.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "maintenance/qvZTFZRWH_Live.h"
#include "maintenance/qvZTFZRWH_Status.h"
#include "maintenance/WindowToolBar.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Images.h"
#include "platform/ui/Label.h"
#include "platform/ui/Message.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/core/Utils.h"
#include "services/core/VariantList.h"
#include "services/core/XmlOperator.h"
#include "services/ui/Pinyin.h"
#include "services/ui/qvComboBook.h"
#include "services/reports/RepActions.h"

namespace {

// The frame an action of a list frame belongs to.
TBaseListFrame* FrameOf(QObject* action) {
  // Starts at the action itself and climbs through its parents; a null action or one outside any
  // list frame gives nullptr.
  for (QObject* o = action; o; o = o->parent())
    if (auto* f = qobject_cast<TBaseListFrame*>(o)) return f;
  return nullptr;
}

// The action a frame publishes under name, or nullptr.
TAction* PublishedAction(QObject* frame, const char* name) {
  // Looks the action up by property name, so the window need not know the concrete frame class. A
  // property that holds something other than a TAction also gives nullptr, so callers test the
  // result.
  const QMetaObject* mo = frame->metaObject();
  int i = mo->indexOfProperty(name);
  if (i < 0) return nullptr;
  return qobject_cast<TAction*>(mo->property(i).read(frame).value<QObject*>());
}

// The dataset filter that shows one person's rows. The code stands in quotes with its own quotes
// doubled, so no code can end the text early and add conditions of its own.
// The keys (lower case) of a lookup column whose captions hold the text or read as its pinyin.
// The pinyin of a list is made once and kept while the list stays the same.
struct TLookupMatcher {
  std::vector<std::string> captions;
  TPinyinIndex index;
  // Returns the keys as a set that the row filter can share. No column gives an empty set, so
  // nothing matches by name.
  std::shared_ptr<std::unordered_set<std::string>> Keys(const TColumnEh* c, const QString& typed) {
    auto keys = std::make_shared<std::unordered_set<std::string>>();
    if (!c) return keys;
    const auto& picks = c->PickList().Items();
    // Building the pinyin index is the slow part and this runs on each change of the text, so it
    // is rebuilt only when the captions differ. Entry i of the index must stay caption i, hence
    // the clearing before the refill.
    if (picks != captions) {
      captions = picks;
      index.Clear();
      index.Reserve(static_cast<int>(captions.size()));
      for (const std::string& t : captions) index.Add(QString::fromStdString(t));
    }
    // Stays empty when the typed text cannot be a pinyin query, for instance when it holds Chinese
    // characters.
    const std::string folded = TPinyinIndex::IsQuery(typed) ? TPinyinIndex::Fold(typed) : std::string();
    // Keys and captions pair up by position; the shorter list sets the limit, so neither is read
    // past its end.
    const int n = std::min(c->KeyList().Count(), static_cast<int>(captions.size()));
    for (int i = 0; i < n; ++i)
      if (PinyinOrSubstringMatch(index, i, QString::fromStdString(captions[i]), typed, folded))
        keys->insert(AsciiLower(c->KeyList()[i]));
    return keys;
  }
};

// One matcher for each column, shared by all windows. A single one asked for both columns in turn
// would find other captions each time and rebuild its index at every keystroke.
TLookupMatcher& AccountMatcher() {
  static TLookupMatcher m;
  return m;
}

TLookupMatcher& PersonMatcher() {
  static TLookupMatcher m;
  return m;
}

// One pass over the rows for both filters: the person's code, and the quick filter's text against
// the number and the account-set and person keys whose names match.
struct TRowFilterState {
  std::string person;  // lower case; empty: anyone
  std::string text;    // as typed, trimmed; empty: no narrowing
  // Set only when there is a text; Keep returns before it reads them otherwise.
  std::shared_ptr<std::unordered_set<std::string>> accounts, persons;
  const Recordset* rs = nullptr;
  int zt = -1, no = -1, fzr = -1;

  // Tells whether a row stays visible. The person must match exactly, apart from case; the text
  // may then match the number or the name of the account set or the person. With no person and the
  // text "12", a row numbered 3120 stays.
  bool Keep(const Recordset& r, Recordset::Bookmark b) {
    // Field positions are looked up once per recordset instead of once per row.
    if (&r != rs) {
      rs = &r;
      zt = r.FieldIndex("L_ZTBH");
      no = r.FieldIndex("L_ZTBH_NO");
      fzr = r.FieldIndex("VC_FZR");
    }
    // Without the VC_FZR column the code is empty, so a set person filter hides the row.
    const std::string code = fzr >= 0 ? AsciiLower(r.RowValue(b, fzr).ToString()) : std::string();
    if (!person.empty() && code != person) return false;
    if (text.empty()) return true;
    // Lower case, because TLookupMatcher::Keys stores its keys that way.
    const std::string key = zt >= 0 ? AsciiLower(r.RowValue(b, zt).ToString()) : std::string();
    // Without the separate number column the key itself is searched.
    const std::string number = no >= 0 ? r.RowValue(b, no).ToString() : key;
    if (number.find(text) != std::string::npos) return true;
    return accounts->count(key) || persons->count(code);
  }
};

}  // namespace

// When set, it gets the file's URL instead of the desktop's default program. It is static, so it
// holds for all windows of this class.
std::function<bool(const QUrl&)> TFrmZTFZRWH_Container::OpenUrlHook;

TFrmZTFZRWH_Container::TFrmZTFZRWH_Container(QObject* AOwner) : TForm(AOwner) {
  // A window opened reads the rights, account sets and users afresh; its dialogs reuse them.
  DataAccessForgetLists();
  // The widgets must exist before SetUpKeyboard and FormCreate, which use them directly. The
  // navigation tree is still empty afterwards: BuildNavigatorTree fills it.
  BuildComponents();
  SetUpKeyboard();
  OnCreate = {this, &TFrmZTFZRWH_Container::FormCreate};
  DoCreate();
}

TFrmZTFZRWH_Container::~TFrmZTFZRWH_Container() {
  // Destroying the tree selects other nodes; their handlers must not build frames any more.
  FDestroying = true;
  // Null if the window goes before FormCreate has reached its last step.
  if (FLive) FLive->Stop();
  // The person combo reports its closing list while the widgets go: by then there is no window.
  cbFZR->OnChange = {};
  cbFZR->OnClick = {};
  cbFZR->OnCloseUp = {};
  btnOpenFile->OnClick = {};
  // The lists are child objects, deleted after the members of this class. A status report from a
  // list at that stage would reach FStatus after it is gone.
  for (auto* list : findChildren<TFram_ZTFZRWH_List*>()) list->OnStatus = {};
}

void TFrmZTFZRWH_Container::BuildComponents() {
  setObjectName("FrmZTFZRWH_Container");
  SetCaption("账套负责人维护");
  SetBounds(Left(), Top(), 1125, 529);
  setFont(VclFont("宋体", 13));

  ImageList = ToolImages(this);
  ImageList->SetName("ImageList");
  ilTreeView = TreeImages(this);
  ilTreeView->SetName("ilTreeView");

  ToolBar1 = MakeWindowToolBar(this, ImageList, 43);
  BtnOpen = AddButton("BtnOpen", "查看", 17);
  btn1 = AddSeparator("btn1");
  btnAdd = AddButton("btnAdd", "新建", 15);
  btnEdit = AddButton("btnEdit", "编辑", 8);
  btnSetPerson = AddButton("btnSetPerson", "设置负责人", tiUser);
  btnDel = AddButton("btnDel", "删除", 0);
  btn2 = AddSeparator("btn2");
  btnRefresh = AddButton("btnRefresh", "刷新", 20);
  btnHistory = AddButton("btnHistory", "历史", tiCalendar);
  btnExcel = AddButton("btnExcel", "导出", 9);
  btnPrint = AddButton("btnPrint", "打印", 19);
  btnImport = AddButton("btnImport", "导入", 10);
  btnHandover = AddButton("btnHandover", "移交", 24);
  // Does its work by itself. The buttons around it get theirs later through SetAction, when a list
  // frame is shown.
  AddButton("btnCarry", "负责情况", tiChart)->OnClick = {this, [this](QObject*) { ShowZTFZRCarry(this); }};
  btn3 = AddSeparator("btn3");
  btnClose = AddButton("btnClose", "关闭", 3);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alTop);
  Panel2->SetHeight(42);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetCaption("");
  lblZTBH = new TLabel(Panel2);
  lblZTBH->SetName("lblZTBH");
  lblZTBH->SetCaption("账套");
  lblZTBH->SetBounds(18, 14, 24, 13);
  cbztbh = new TqvComboBook(Panel2);
  cbztbh->SetName("cbztbh");
  cbztbh->SetBounds(57, 11, 190, 20);
  cbztbh->SetAutoSize(false);
  cbztbh->SetShowEditButton(true);
  cbztbh->SetItemHeight(16);
  cbztbh->SetEntryID(0);
  cbztbh->SetBookType("[无权限]");
  // Several sets may be chosen at once; GetListParams takes a value with a comma in it as such a
  // choice.
  cbztbh->SetMultiSelect(true);
  cbztbh->OnChange = {this, &TFrmZTFZRWH_Container::cbztbhChange};
  lblLive = new TLabel(Panel2);
  lblLive->SetName("lblLive");
  lblLive->SetCaption("");
  lblLive->SetBounds(690, 14, 420, 13);  // right of the quick filter
  lblLive->setStyleSheet("color: #1f4e9c");
  lblFZR = new TLabel(Panel2);
  lblFZR->SetName("lblFZR");
  lblFZR->SetCaption("负责人");
  lblFZR->SetBounds(268, 14, 36, 13);
  cbFZR = new TqvComboBoxValueEn(Panel2);
  cbFZR->SetName("cbFZR");
  cbFZR->SetBounds(312, 11, 160, 20);
  // These field names must match the recordset that FillPersonCombo builds.
  cbFZR->SetKeyField("vc_code");
  cbFZR->SetListFields({"vc_name"});
  // The entries come from FillPersonCombo, not from a query of the control's own.
  cbFZR->SetConnecttDBQuery(false);
  cbFZR->SetDropDownAutoWidth(true);
  cbFZR->SetHint("只显示此人负责的账套；空白为全部");
  cbFZR->SetShowHint(true);
  // Choosing from the list may leave the item index as typing set it: every way of choosing counts.
  cbFZR->OnChange = {this, &TFrmZTFZRWH_Container::cbFZRChange};
  cbFZR->OnClick = {this, &TFrmZTFZRWH_Container::cbFZRChange};
  cbFZR->OnCloseUp = {this, &TFrmZTFZRWH_Container::cbFZRChange};
  lblFind = new TLabel(Panel2);
  lblFind->SetName("lblFind");
  lblFind->SetCaption("查找");
  lblFind->SetBounds(490, 14, 24, 13);
  edFind = new TEdit(Panel2);
  edFind->SetName("edFind");
  edFind->SetBounds(522, 11, 150, 20);
  edFind->setPlaceholderText("账套编号、名称、拼音或负责人");
  edFind->setClearButtonEnabled(true);
  // Filters at each change of the text; that is affordable because no reload takes place.
  connect(edFind, &QLineEdit::textChanged, this, [this](const QString& t) { SetQuickFilter(t); });

  FStatus = std::make_unique<TZTFZRWHStatusLine>(this);
  // Shortcuts to the widgets the status line has made, so they are usable only once FStatus
  // exists.
  pnlStatus = FStatus->Panel;
  lblCounts = FStatus->Counts;
  lblMessage = FStatus->Message;
  btnOpenFile = FStatus->OpenFile;
  btnOpenFile->OnClick = {this, &TFrmZTFZRWH_Container::btnOpenFileClick};

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetAlign(alLeft);
  Panel1->SetWidth(169);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("导航栏");
  Panel3 = new TPanel(Panel1);
  Panel3->SetName("Panel3");
  Panel3->SetAlign(alTop);
  Panel3->SetHeight(35);
  Panel3->SetBevelOuter(bvNone);
  Panel3->SetCaption("");
  Label1 = new TLabel(Panel3);
  Label1->SetName("Label1");
  Label1->SetCaption("【账套负责人维护】");
  Label1->SetBounds(16, 14, 130, 13);
  Label1->SetAnchors(akLeft | akBottom);
  tvYwlb = new TTreeView(Panel1);
  tvYwlb->SetName("tvYwlb");
  tvYwlb->SetAlign(alClient);
  tvYwlb->SetImages(ilTreeView);
  tvYwlb->SetIndent(23);
  tvYwlb->SetReadOnly(true);
  tvYwlb->SetShowRoot(false);
  // AddModuleNode and FindCategoryNode cast new nodes to TYwlbNode without a check, so the factory
  // has to be in place before the first node is added.
  tvYwlb->NodeFactory = [] { return new TYwlbNode(); };
  tvYwlb->OnChange = {this, &TFrmZTFZRWH_Container::tvYwlbChange};
  tvYwlb->OnChanging = {this, &TFrmZTFZRWH_Container::tvYwlbChanging};
  tvYwlb->OnCollapsing = {this, &TFrmZTFZRWH_Container::tvYwlbCollapsing};

  // The host may dock the navigation panel elsewhere; the window still owns it and what is on it.
  SetOwner(Panel1, this);
  // Children without an object name keep the owner they have.
  for (QObject* c : Panel1->findChildren<QObject*>())
    if (!c->objectName().isEmpty()) SetOwner(c, this);
}

TToolButton* TFrmZTFZRWH_Container::AddButton(const QString& name, const QString& caption, int image) {
  return AddToolButton(ToolBar1, name, caption, image);
}

TToolButton* TFrmZTFZRWH_Container::AddSeparator(const QString& name) {
  auto* b = new TToolButton(ToolBar1);
  b->SetName(name);
  b->SetStyle(tbsSeparator);
  b->SetWidth(8);
  return b;
}

void TFrmZTFZRWH_Container::FormCreate(QObject*) {
  // Kept for the update handlers, which compare it each time they run instead of asking for the
  // rights again.
  FFormGrant = GetFormGrantFunc("TFrmZTFZRWH_Container");
  // Operators with a desk file and a team server open side by side tell them apart by the title.
  if (const std::string store = DataAccessStoreName(); !store.empty())
    SetCaption("账套负责人维护 — " + QString::fromStdString(store));
  AlignNavigatorHeader();

  actReportPrint = new TRepPrintAction(this);
  actReportPrint->SetName("actReportPrint");
  actReportPrint->SetCaption("打印");
  actReportPrint->SetHint("打印|打印预览");
  actReportPrint->SetImageIndex(19);
  actReportPrint->SetShowTitle(true);
  // A function rather than a fixed text, so the store and the operator are read when it is called.
  actReportPrint->PrintedFor = [] {
    return QStringLiteral("%1 — 操作员 %2")
        .arg(QString::fromStdString(DataAccessStoreName()), QString::fromStdString(DataAccessOperator()));
  };
  // The starting action; tvYwlbChange replaces it when the frame publishes an acPrint of its own.
  // The same goes for the export button below.
  btnPrint->SetAction(actReportPrint);
  connect(actReportPrint, &TRepPrintAction::Printed, this,
          [this](int rows) { ShowStatusMessage(QStringLiteral("已打印%1行").arg(rows)); });
  connect(actReportPrint, &TRepPrintAction::PrintFailed, this,
          [this](const QString& error) { ShowStatusMessage(QStringLiteral("打印失败（%1）").arg(error)); });

  actExportExcel = new TRepExportExcel(this);
  actExportExcel->SetName("actExportExcel");
  actExportExcel->SetCaption("导出");
  actExportExcel->SetHint("导出|导出到Excel文件");
  actExportExcel->SetImageIndex(9);
  actExportExcel->SetShowTitle(true);
  actExportExcel->SetUseDisplayText(true);
  btnExcel->SetAction(actExportExcel);

  // Comes last, so FLive is null while the window is being built. The live functions below
  // therefore test it and answer false, or an empty text, until then.
  FLive = std::make_unique<TZTFZRWHLiveView>(this, kLiveIntervalMs, kLiveSpacingMs);
}

void TFrmZTFZRWH_Container::LiveTick() {
  if (!FDestroying && FLive) FLive->Tick();
}
bool TFrmZTFZRWH_Container::LiveReloadAllowed() const { return FLive && FLive->ReloadAllowed(); }
bool TFrmZTFZRWH_Container::OnlyHistoryOpen() const { return FLive && FLive->OnlyHistoryOpen(); }
void TFrmZTFZRWH_Container::SetLiveText(const QString& text) {
  if (FLive) FLive->SetText(text);
}
QString TFrmZTFZRWH_Container::LiveText() const { return FLive ? FLive->Text() : QString(); }
bool TFrmZTFZRWH_Container::LivePending() const { return FLive && FLive->Pending(); }

// Keeps the heading over the tree level with the tool bar: a bar 43 high gives a heading of 41.
void TFrmZTFZRWH_Container::AlignNavigatorHeader() { Panel3->SetHeight(ToolBar1->Height() - 2); }

QWidget* TFrmZTFZRWH_Container::GetNavigatorPanel() { return Panel1; }

// Empties and refills the tree, then selects the first module, which brings up its list. Calling
// it again starts over with new nodes.
void TFrmZTFZRWH_Container::BuildNavigatorTree() {
  FFirstModuleNode = nullptr;
  {
    TTreeNodes* items = tvYwlb->Items();
    items->BeginUpdate();
    // Ends the update when the block is left, by an exception too; without that the tree would
    // stay frozen. The nodes are expanded first, while drawing is still held back.
    struct EndUpdate {
      TTreeNodes* items;
      TTreeView* view;
      ~EndUpdate() {
        view->FullExpand();
        items->EndUpdate();
      }
    } guard{items, tvYwlb};
    items->Clear();
    AddModuleNode("", "账套负责人维护", 1, &SHOW_ZTFZRWH_LIST);
  }
  // Outside the block on purpose: selecting builds and loads a frame, which should not happen in
  // the middle of the tree's update.
  if (FFirstModuleNode) tvYwlb->SetSelected(FFirstModuleNode);
}

TYwlbNode* TFrmZTFZRWH_Container::AddModuleNode(const QString& APath, const QString& ACaption, int32_t AParam,
                                                TShowListFunc AFunc) {
  // Without a function there is nothing to show, so no node is made and no categories either.
  if (!AFunc) return nullptr;
  TYwlbNode* parent = nullptr;
  QString path = APath.trimmed();
  // A path of "A|B" finds or makes A at the top and B below it, and the module goes under B. An
  // empty path puts the module at the top level.
  if (!path.isEmpty())
    for (const std::string& piece : StrToArray(path.toStdString(), "|"))
      parent = FindCategoryNode(QString::fromStdString(piece), parent);
  auto* node = static_cast<TYwlbNode*>(tvYwlb->Items()->AddChild(parent, ACaption));
  node->SetImageIndex(2);
  node->SetSelectedIndex(3);
  node->ModuleParam = AParam;
  node->ShowFunc = AFunc;
  // Remembers the first module added, which BuildNavigatorTree selects at the end.
  if (!FFirstModuleNode) FFirstModuleNode = node;
  return node;
}

// Finds the category with this caption below AParent, or among the tree's items without one, and
// adds it if there is none. Modules with the same path thus share their categories.
TYwlbNode* TFrmZTFZRWH_Container::FindCategoryNode(const QString& AText, TYwlbNode* AParent) {
  if (AParent) {
    for (int i = AParent->Count() - 1; i >= 0; --i)
      if (AParent->Item(i)->Text() == AText) return static_cast<TYwlbNode*>(AParent->Item(i));
  } else {
    TTreeNodes* items = tvYwlb->Items();
    for (int i = items->Count() - 1; i >= 0; --i)
      if (items->Item(i)->Text() == AText) return static_cast<TYwlbNode*>(items->Item(i));
  }
  // Gets neither ShowFunc nor ListFrame, and that is how tvYwlbChanging knows a category.
  auto* node = static_cast<TYwlbNode*>(tvYwlb->Items()->AddChild(AParent, AText));
  node->SetImageIndex(1);
  node->SetSelectedIndex(1);
  return node;
}

void TFrmZTFZRWH_Container::tvYwlbChanging(QObject*, TTreeNode* Node, bool& AllowChange) {
  auto* node = dynamic_cast<TYwlbNode*>(Node);
  // Categories cannot be selected, as they have no list to show; a null node is refused as well.
  AllowChange = node && (node->ShowFunc || node->ListFrame);
}

// BuildNavigatorTree expands the tree and it stays that way.
void TFrmZTFZRWH_Container::tvYwlbCollapsing(QObject*, TTreeNode*, bool& AllowCollapse) { AllowCollapse = false; }

void TFrmZTFZRWH_Container::tvYwlbChange(QObject*, TTreeNode* Node) {
  if (FDestroying) return;
  auto* node = dynamic_cast<TYwlbNode*>(Node);
  if (!node) return;
  // The frame is built on the first selection and kept in the node, so later selections skip the
  // wiring. If ShowFunc returns nothing, the next selection tries again.
  if (!node->ListFrame && node->ShowFunc) {
    TBaseListFrame* frame = node->ShowFunc(this, node->ModuleParam, &TFrmZTFZRWH_Container::GetListParams, this);
    node->ListFrame = frame;
    if (frame) {
      // The window decides what is enabled, since it knows the rights and which frame is in front.
      frame->acOpen->OnUpdate = {this, &TFrmZTFZRWH_Container::acOpenUpdate};
      frame->acAdd->OnUpdate = {this, &TFrmZTFZRWH_Container::acAddUpdate};
      frame->acEdit->OnUpdate = {this, &TFrmZTFZRWH_Container::acEditUpdate};
      frame->acDel->OnUpdate = {this, &TFrmZTFZRWH_Container::acDelUpdate};
      frame->MultiSelectAction = {this, &TFrmZTFZRWH_Container::ListSelects};
      // Only this class of frame reports to the status line; the destructor takes the handler away
      // again.
      if (auto* list = dynamic_cast<TFram_ZTFZRWH_List*>(frame))
        list->OnStatus = {this, [this](const QString& text, const QString& file) { ShowStatusMessage(text, file); }};
      FillPersonCombo(frame);
      // Frames need not publish these actions. One that is there gets the picture of its tool
      // button, so menu and tool bar look alike.
      if (TAction* a = PublishedAction(frame, "acExcel")) {
        a->OnUpdate = {this, &TFrmZTFZRWH_Container::acReportUpdate};
        a->SetImageIndex(btnExcel->ImageIndex());
      }
      if (TAction* a = PublishedAction(frame, "acHistory")) {
        a->OnUpdate = {this, &TFrmZTFZRWH_Container::acReportUpdate};
        a->SetImageIndex(btnHistory->ImageIndex());
      }
      if (TAction* a = PublishedAction(frame, "acPrint")) {
        a->OnUpdate = {this, &TFrmZTFZRWH_Container::acReportUpdate};
        a->SetImageIndex(btnPrint->ImageIndex());
      }
      if (TAction* a = PublishedAction(frame, "acSetPerson")) {
        a->OnUpdate = {this, &TFrmZTFZRWH_Container::acSetPersonUpdate};
        a->SetImageIndex(btnSetPerson->ImageIndex());
      }
      // Import and hand-over add and change assignments: the rights of adding.
      for (auto [name, button] : {std::pair<const char*, TToolButton*>{"acImport", btnImport}, {"acHandover", btnHandover}})
        if (TAction* a = PublishedAction(frame, name)) {
          a->OnUpdate = {this, &TFrmZTFZRWH_Container::acAddUpdate};
          a->SetImageIndex(button->ImageIndex());
        }
    }
  }
  Application()->ProcessMessages();
  // Read only after the waiting messages have run. It is also null when ShowFunc gave no frame.
  TBaseListFrame* frame = node->ListFrame;
  if (!frame || FDestroying) return;
  // Filters set while another frame was in front have not reached this one yet. Applying them
  // before the reload means the rows appear already narrowed.
  ApplyFilters(frame);
  frame->RefreshList();
  frame->BringToFront();
  actReportPrint->SetSource(frame);
  actExportExcel->SetSource(frame);
  actReportPrint->SetReportTitle(node->Text());
  actExportExcel->SetReportTitle(node->Text());
  // The buttons follow the frame in front: taking over its actions gives them its enabled state
  // and its handlers.
  BtnOpen->SetAction(frame->acOpen);
  btnAdd->SetAction(frame->acAdd);
  btnEdit->SetAction(frame->acEdit);
  btnDel->SetAction(frame->acDel);
  btnRefresh->SetAction(frame->acRefresh);
  // A frame without this action leaves the button on the action it had.
  if (TAction* a = PublishedAction(frame, "acHistory")) btnHistory->SetAction(a);
  btnClose->SetAction(frame->acClose);
  if (TAction* a = PublishedAction(frame, "acExcel")) btnExcel->SetAction(a);
  if (TAction* a = PublishedAction(frame, "acPrint")) btnPrint->SetAction(a);
  if (TAction* a = PublishedAction(frame, "acImport")) btnImport->SetAction(a);
  if (TAction* a = PublishedAction(frame, "acHandover")) btnHandover->SetAction(a);
  if (TAction* a = PublishedAction(frame, "acSetPerson")) btnSetPerson->SetAction(a);
  const int menu = frame->metaObject()->indexOfProperty("pmImport");
  // Without a pmImport property the menu is set to nullptr, so the button does not keep the menu
  // of the frame shown before.
  btnImport->SetDropdownMenu(
      menu < 0 ? nullptr
               : qobject_cast<TPopupMenu*>(frame->metaObject()->property(menu).read(frame).value<QObject*>()));
  UpdateStatusCounts();
}

// The frame of the selected node, or nullptr when nothing is selected or its frame is not built.
// The update handlers compare with it, so actions of frames in the background stay disabled.
TBaseListFrame* TFrmZTFZRWH_Container::CurrentFrame() const {
  auto* node = dynamic_cast<TYwlbNode*>(tvYwlb->Selected());
  return node ? node->ListFrame.data() : nullptr;
}

void TFrmZTFZRWH_Container::cbztbhChange(QObject* Sender) {
  // A choice made by the operator ends the state SelectBook left behind. While SelectBook itself
  // empties the picker, the number must survive, as the reload started by that change needs it.
  if (!FSelectingBook) FUnofferedBook.clear();
  ParamEdtChange(Sender);
}

void TFrmZTFZRWH_Container::ParamEdtChange(QObject*) {
  if (TBaseListFrame* frame = CurrentFrame()) frame->RefreshList();
  UpdateStatusCounts();
}

// Called by the list frame to complete its query. AUserData must be the window that tvYwlbChange
// passed along. Choosing 12 gives FundID "12" and its name as FundName; choosing "12,15" gives
// both numbers and an empty name.
bool TFrmZTFZRWH_Container::GetListParams(void* AUserData, std::string& AParams) {
  auto* self = static_cast<TFrmZTFZRWH_Container*>(AUserData);
  // The XML needs a root element to carry the two attributes.
  if (AParams.empty()) AParams = "<param/>";
  TXMLOperator xml(AParams);
  // A number the picker does not offer goes before the picker's value, which is empty at that
  // time.
  std::string value = (self->FUnofferedBook.isEmpty() ? self->cbztbh->ComboValue() : self->FUnofferedBook).toStdString();
  xml.SetElement("", {"FundID"}, {Variant(value)});
  std::string fundName;
  // Looking up the name costs a call to the business layer, so it is done for exactly one offered
  // account set.
  if (self->FUnofferedBook.isEmpty() && !value.empty() && value.find(',') == std::string::npos) fundName = self->GetAccountName(Variant(value).ToInt());
  xml.SetElement("", {"FundName"}, {Variant(fundName)});
  AParams = xml.XmlText();
  return true;
}

// The full name, or the short one when the full name is null. A failed call, an unreadable answer
// or no row gives an empty text, so the list still loads without a name.
std::string TFrmZTFZRWH_Container::GetAccountName(int32_t AAccountID) {
  Variant result;
  std::string error;
  if (BussinessMethod("Account_Item", "<Param AccountID=\"" + std::to_string(AAccountID) + "\"/>", result, error) < 0)
    return {};
  RecordsetPtr rs = XmlToRecordSet(result.ToString());
  if (!rs || rs->RecordCount() <= 0) return {};
  rs->MoveFirst();
  Variant name = TzxADOData::GetFieldValue(*rs, "vc_fullname");
  if (name.IsNull()) name = TzxADOData::GetFieldValue(*rs, "vc_name");
  return name.ToString();
}

void TFrmZTFZRWH_Container::acOpenUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  TBaseListFrame* frame = FrameOf(action);
  // The idle update of the view action also keeps the status line's counts current.
  if (frame && frame == CurrentFrame()) UpdateStatusCounts();
  // Viewing needs one definite row. With two rows ticked it is off, but a menu opened on a row
  // that is not ticked turns it on, as that row is then meant.
  action->SetEnabled(frame && frame == CurrentFrame() && frame->HasRows() &&
                     (!frame->MultiSelect() || frame->SelectedList->Count() == 1 || !frame->MenuRowKey().IsNullOrEmpty()));
}

void TFrmZTFZRWH_Container::acAddUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  TBaseListFrame* frame = FrameOf(action);
  // Adding needs no row, so it also works on an empty list. Import and hand-over use this handler
  // too.
  action->SetEnabled(frame && frame == CurrentFrame() && FFormGrant >= RightsLevel::Change);
}

void TFrmZTFZRWH_Container::acEditUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  Variant selects = Variant::Null();
  ListSelects(FrameOf(action), selects, "edit");
  // selects[0] is the number of rows, so exactly one must be chosen; the null test comes first
  // because a null value has no elements. The comparison goes by the order of the levels, so
  // Delete is ruled out by name.
  action->SetEnabled(!selects.IsNull() && selects[0] == Variant(1) && FFormGrant >= RightsLevel::Change &&
                     FFormGrant != RightsLevel::Delete);
}

void TFrmZTFZRWH_Container::acDelUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  Variant selects = Variant::Null();
  ListSelects(FrameOf(action), selects, "delete");
  // Any number of rows from one upwards will do, unlike for editing.
  action->SetEnabled(!selects.IsNull() && FFormGrant >= RightsLevel::Delete);
}

// The rights of editing, for two or more ticked rows; the tool tip says what is missing.
void TFrmZTFZRWH_Container::acSetPersonUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  TBaseListFrame* frame = FrameOf(action);
  // The same condition on the rights as in acEditUpdate; the two should change together.
  const bool rights = FFormGrant >= RightsLevel::Change && FFormGrant != RightsLevel::Delete;
  // A menu opened on a row not ticked acts on that row alone.
  const int ticked =
      frame && frame == CurrentFrame() && frame->HasRows() && frame->SelectedList && frame->MenuRowKey().IsNullOrEmpty()
          ? frame->SelectedList->Count()
          : 0;
  // One ticked row is not enough; editing covers that case. The hint names the missing right
  // first, since ticking more rows would not help without it.
  action->SetEnabled(rights && ticked >= 2);
  if (!rights) action->SetHint(QStringLiteral("设置负责人：没有修改账套负责人的权限"));
  else if (ticked < 2) action->SetHint(QStringLiteral("设置负责人：请勾选两个或更多账套"));
  else action->SetHint(QStringLiteral("设置负责人：为勾选的%1个账套设置同一个负责人").arg(ticked));
}

void TFrmZTFZRWH_Container::acReportUpdate(QObject* Sender) {
  auto* action = qobject_cast<TAction*>(Sender);
  if (!action) return;
  TBaseListFrame* frame = CurrentFrame();
  // No level of rights is asked here. An action whose OnExecute is not set stays grey instead of
  // doing nothing on a click.
  action->SetEnabled(frame && frame->HasRows() && bool(action->OnExecute));
}

// Packs the chosen rows as an array with the count in front: ticked keys A and B give [2, A, B], a
// menu on an unticked row C gives [1, C]. With no rows chosen, or for a frame that is not in
// front, the result stays null, which the callers test before they read an element.
void TFrmZTFZRWH_Container::ListSelects(QObject* Sender, Variant& ASelects, const QString&) {
  ASelects = Variant::Null();
  auto* frame = qobject_cast<TBaseListFrame*>(Sender);
  if (!frame || frame != CurrentFrame() || !frame->HasRows() || !frame->MultiSelect()) return;
  // The menu opened by a right click on a row not ticked acts on that row alone.
  if (const Variant row = frame->MenuRowKey(); !row.IsNullOrEmpty()) {
    Variant selects = Variant::MakeArray(2);
    selects[0] = Variant(1);
    selects[1] = row;
    ASelects = selects;
    return;
  }
  if (frame->SelectedList->Count() == 0) return;
  int n = frame->SelectedList->Count();
  // One element more than there are keys, for the count at position 0.
  Variant selects = Variant::MakeArray(static_cast<size_t>(n) + 1);
  selects[0] = Variant(n);
  for (int i = 0; i < n; ++i) selects[static_cast<size_t>(i) + 1] = frame->SelectedList->Get(i);
  ASelects = selects;
}

// A number the picker does not offer would leave it empty, which lists every account set: the list
// asks for that number instead (no rows), and the operator is told.
void TFrmZTFZRWH_Container::SelectBook(const QString& code) {
  // The code has to equal an offered one exactly; in that case the picker's own change event
  // reloads the list.
  const auto& books = cbztbh->Books();
  if (std::any_of(books.begin(), books.end(), [&](const TAccountSet& b) { return b.first == code; })) {
    cbztbh->SetComboValue(code);
    return;
  }
  qvMsgBox(QStringLiteral("账套%1不在可选的账套中，列表不显示任何记录").arg(code), QStringLiteral("选择账套"), MB_ICONEXCLAMATION);
  // Set before the picker is emptied, because the reload this causes already reads it in
  // GetListParams.
  FUnofferedBook = code;
  const bool reloads = !cbztbh->ComboValue().isEmpty();  // emptying the picker reloads the list
  // Marks the change as SelectBook's own, so that cbztbhChange keeps FUnofferedBook. The
  // initialiser sets the flag and binds to it; the destructor clears it however the function is
  // left.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{FSelectingBook = true};
  cbztbh->SetComboValue(QString());
  // An already empty picker does not change, so nothing has started the reload yet.
  if (!reloads) ParamEdtChange(this);
}

void TFrmZTFZRWH_Container::Dispatch(TMessage& m) {
  // The number of the account set travels in LParam. The message ends here even when WParam
  // differs, and does not reach TForm.
  if (m.Msg == WM_SELECTBOOK) {
    if (m.WParam == 9999) SelectBook(QString::number(static_cast<qlonglong>(m.LParam)));
    return;
  }
  TForm::Dispatch(m);
}

// ---- the person filter ----

// The users the frame's person column knows, behind one empty entry that stands for everyone.
void TFrmZTFZRWH_Container::FillPersonCombo(TBaseListFrame* frame) {
  TColumnEh* column = frame->FindColumn("VC_FZR", false);
  // A frame without a person column leaves the combo's entries as they are.
  if (!column) return;
  RecordsetPtr rs = Recordset::Create({{"vc_code", ftWideString}, {"vc_name", ftWideString}});
  // Choosing it leaves the combo's text empty, which cbFZRChange takes as no filter.
  rs->AddRow({Variant(std::string()), Variant(std::string())});
  const TStringList& codes = column->KeyList();
  const TStringList& names = column->PickList();
  QStringList shown;  // by name in pinyin order, as the other person fields list them
  // A code without a name is shown as the code, so that person can still be chosen.
  for (int i = 0; i < codes.Count(); ++i) shown << QString::fromStdString(i < names.Count() ? names[i] : codes[i]);
  // PinyinOrder yields positions, not names, so each code stays with its name: for 王 and 李 it
  // gives 1, 0, and 李 comes first.
  for (int i : PinyinOrder(shown)) rs->AddRow({Variant(codes[i]), Variant(shown[i].toStdString())});
  cbFZR->SetSourceRecordset(rs);
  cbFZR->LoadItems(QString());
}

void TFrmZTFZRWH_Container::cbFZRChange(QObject*) {
  // While a name is being typed the text names nobody yet: the filter stays as it was.
  if (cbFZR->Text().isEmpty()) SetPersonFilter(QString());
  else if (const QString code = cbFZR->GetValue(); !code.isEmpty()) SetPersonFilter(code);
}

void TFrmZTFZRWH_Container::SetPersonFilter(const QString& code) {
  // One choice can raise several of the combo's events; the repeats end here without filtering
  // again.
  if (code == FPersonFilter) return;
  FPersonFilter = code;
  // Only the frame in front is filtered now; another one catches up when tvYwlbChange shows it.
  if (TBaseListFrame* frame = CurrentFrame()) ApplyFilters(frame);
  UpdateStatusCounts();
}

void TFrmZTFZRWH_Container::SetQuickFilter(const QString& text) {
  // For calls from code: setText runs this function again at once and that inner call does the
  // filtering. The outer call then finds the text unchanged and returns. Typed text already equals
  // the field's, so nothing loops.
  if (edFind->text() != text) edFind->setText(text);  // comes back here through textChanged
  const QString trimmed = text.trimmed();
  // Spaces typed before or after the text change nothing and cost no pass over the rows.
  if (trimmed == FQuickFilter) return;
  FQuickFilter = trimmed;
  if (TBaseListFrame* frame = CurrentFrame()) ApplyFilters(frame);
  UpdateStatusCounts();
}

// Filters the loaded rows (no reload) in one pass; the dataset keeps the filter over later
// reloads, and a new recordset finds its fields again.
void TFrmZTFZRWH_Container::ApplyFilters(TBaseListFrame* frame) {
  auto* ds = dynamic_cast<TADODataSet*>(frame->dsData->DataSet());
  if (!ds) return;
  if (FPersonFilter.isEmpty() && FQuickFilter.isEmpty()) {
    // No filter before and none now: the ticks and the grid need no attention.
    if (!ds->HasRowFilter()) return;
    ds->SetRowFilter(nullptr);
  } else {
    // Held by a shared pointer, so copies of the filter function use the same state, together with
    // the field positions Keep remembers.
    auto state = std::make_shared<TRowFilterState>();
    state->person = AsciiLower(FPersonFilter.toStdString());
    state->text = FQuickFilter.toStdString();
    if (!FQuickFilter.isEmpty()) {
      // The matching keys are worked out once here, so that Keep needs just a set look-up per row
      // instead of comparing names.
      state->accounts = AccountMatcher().Keys(frame->FindColumn("L_ZTBH", false), FQuickFilter);
      state->persons = PersonMatcher().Keys(frame->FindColumn("VC_FZR", false), FQuickFilter);
    }
    ds->SetRowFilter([state](const Recordset& r, Recordset::Bookmark b) { return state->Keep(r, b); });
  }
  // ListSelects hands all ticked keys to editing and deleting, so a tick on a hidden row would be
  // acted on unseen. Counting before and after tells how many went: 5 ticked and 3 left reports 2.
  const int ticked = frame->SelectedList ? frame->SelectedList->Count() : 0;
  frame->ValidateSelection();
  const int dropped = ticked - (frame->SelectedList ? frame->SelectedList->Count() : 0);
  frame->DBGridEh1->update();
  if (dropped > 0) ShowStatusMessage(QString("%1个勾选的行已隐藏，已取消勾选").arg(dropped));
}

// ---- the status line ----

void TFrmZTFZRWH_Container::ShowStatusMessage(const QString& text, const QString& file) {
  FStatus->ShowMessage(text, file);
}

QString TFrmZTFZRWH_Container::StatusMessage() const { return FStatus->MessageText(); }

QString TFrmZTFZRWH_Container::StatusFile() const { return FStatus->File(); }

QString TFrmZTFZRWH_Container::StatusCounts() const { return lblCounts->Caption(); }

void TFrmZTFZRWH_Container::UpdateStatusCounts() { FStatus->UpdateCounts(CurrentFrame()); }

void TFrmZTFZRWH_Container::btnOpenFileClick(QObject*) {
  if (StatusFile().isEmpty()) return;
  // fromLocalFile turns the path into a proper file URL, with spaces and Chinese characters in the
  // name handled.
  const QUrl url = QUrl::fromLocalFile(StatusFile());
  if (OpenUrlHook) OpenUrlHook(url);
  else QDesktopServices::openUrl(url);
}

// ---- the keyboard ----

// Ctrl+Tab cycles tool bar, picker, person filter, quick filter, grid and the status line's link;
// Alt+Z, Alt+F and Ctrl+F reach the three fields, as their labels' buddies tell screen readers
// their names.
void TFrmZTFZRWH_Container::SetUpKeyboard() {
  // Functions instead of pointers, because the grid depends on the frame in front at the time;
  // without a frame that stop gives nullptr.
  FocusCycle = {[this] { return static_cast<QWidget*>(ToolBar1); }, [this] { return static_cast<QWidget*>(cbztbh); },
                [this] { return static_cast<QWidget*>(cbFZR); }, [this] { return static_cast<QWidget*>(edFind); },
                [this]() -> QWidget* { return CurrentFrame() ? CurrentFrame()->DBGridEh1 : nullptr; },
                [this] { return static_cast<QWidget*>(btnOpenFile); }};
  // The link can be reached with the keyboard, while a mouse click on it does not take the focus
  // from the grid.
  btnOpenFile->setFocusPolicy(Qt::TabFocus);
  lblZTBH->setBuddy(cbztbh);
  lblFZR->setBuddy(cbFZR);
  lblFind->setBuddy(edFind);
  const std::pair<const char*, QWidget*> keys[] = {{"Alt+Z", cbztbh}, {"Alt+F", cbFZR}, {"Ctrl+F", edFind}};
  for (const auto& [key, field] : keys) {
    auto* sc = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
    // A plain copy for the lambda, as C++17 does not let it capture a structured binding.
    QWidget* target = field;
    // With the field as context object the connection ends when the field is destroyed.
    connect(sc, &QShortcut::activated, target, [target] { target->setFocus(Qt::ShortcutFocusReason); });
    // Tells the key in the tool tip: a field with a tip gets " (Alt+F)" after it, one without
    // shows just the key.
    target->setToolTip(target->toolTip().isEmpty() ? QString::fromLatin1(key)
                                                   : target->toolTip() + " (" + QString::fromLatin1(key) + ")");
  }
  // WidgetShortcut limits Escape to the moments when the quick filter itself has the focus;
  // elsewhere the key keeps its usual meaning.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), edFind, nullptr, nullptr, Qt::WidgetShortcut),
          &QShortcut::activated, this, [this] { SetQuickFilter(QString()); });
  // Panel2 has an empty caption, so a screen reader would have no name to read for it.
  SetAccessibleName(Panel1, "导航栏");
  SetAccessibleName(Panel2, "账套与负责人");
  SetAccessibleName(pnlStatus, "状态栏");
  SetAccessibleName(ToolBar1, "工具栏");
}
