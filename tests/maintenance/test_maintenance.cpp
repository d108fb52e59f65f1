// The maintenance window and the responsible-person list over a real store: the window as the
// host gets it, the tree, the picker's parameters, the tool bar by rights level, batch delete,
// export titles, the host's account-set message, and a whole round on PostgreSQL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QUrl>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

#include "dialogs/FilterDialog.h"
#include "listframe/Base_ListFrame.h"
#include "maintenance/qvZTFZRWH_Bulk.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "platform/ui/TreeView.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/reports/RepActions.h"
#include "services/core/SheetFile.h"
#include "services/core/VariantList.h"
#include "services/core/XmlOperator.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"
#include "controls/qvComboBoxValueEn.h"
#include "platform/ui/Label.h"
#include "platform/ui/SpeedButton.h"
#include "tests/server/StoreFixture.h"

#include "tests/maintenance/WindowFixture.h"

namespace {

class SqliteWindowTest : public WindowTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteWindowTest, ::testing::Values(std::string("sqlite")));

TEST_P(SqliteWindowTest, WindowStartsInvisibleWithAnEmptyTreeAndOnlyItsReportActions) {
  TFrmZTFZRWH_Container w(Application());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.tvYwlb->Items()->Count(), 0);
  // The title names the store: here the SQLite file.
  EXPECT_EQ(w.Caption(), "账套负责人维护 — store.db");
  EXPECT_EQ(w.btnExcel->Action(), w.actExportExcel);
  EXPECT_EQ(w.btnPrint->Action(), w.actReportPrint);
  for (TToolButton* b : {w.BtnOpen, w.btnAdd, w.btnEdit, w.btnDel, w.btnRefresh, w.btnClose})
    EXPECT_EQ(b->Action(), nullptr) << b->Name().toStdString();
  EXPECT_EQ(w.actExportExcel->Hint(), "导出|导出到Excel文件");
  EXPECT_EQ(w.actReportPrint->Hint(), "打印|打印预览");
  EXPECT_EQ(w.Panel3->Height(), w.ToolBar1->Height() - 2);
  EXPECT_EQ(w.GetNavigatorPanel(), static_cast<QWidget*>(w.Panel1));
  EXPECT_EQ(qobject_cast<IModuleNavigator*>(&w), static_cast<IModuleNavigator*>(&w));
}

TEST_P(SqliteWindowTest, BuildingTheTreeSelectsTheModuleAndLoadsTheListOnce) {
  Open();
  TTreeNode* node = window_->tvYwlb->Selected();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Text(), "账套负责人维护");
  EXPECT_EQ(window_->tvYwlb->Items()->Count(), 1);
  // The picker reads its account sets, the list its account-set column, then the list loads once.
  EXPECT_EQ(TakeCalls(), (QStringList{"Get_fundinfo_ztfzr <param/>", "Get_fundinfo_ztfzr ",
                                      "Get_Ztfzrwh_List <param FundID=\"\" FundName=\"\"/>"}));
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "稳健二号", "价值三号", "红利四号"}));
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
  EXPECT_EQ(window_->BtnOpen->Action(), Frame()->acOpen);
  EXPECT_EQ(window_->btnExcel->Action(), Frame()->actExcel);  // the list's own export
  EXPECT_EQ(window_->btnPrint->Action(), window_->actReportPrint);
  EXPECT_EQ(window_->actReportPrint->Source(), Frame());
  EXPECT_EQ(window_->actReportPrint->ReportTitle(), "账套负责人维护");

  // Selecting the node again reloads the same frame; it is not made twice.
  TBaseListFrame* first = Frame();
  window_->tvYwlbChange(window_->tvYwlb, node);
  EXPECT_EQ(Frame(), first);
  EXPECT_EQ(TakeCalls(), (QStringList{"Get_Ztfzrwh_List <param FundID=\"\" FundName=\"\"/>"}));
}

TEST_P(SqliteWindowTest, ThePickerSendsFundIdAndTheNameOfASingleAccountSet) {
  Open();
  struct Case {
    const char* chosen;
    const char* params;
  } cases[] = {
      {"1", "<param FundID=\"1\" FundName=\"华夏成长一号混合型证券投资基金\"/>"},  // the full name
      {"2", "<param FundID=\"2\" FundName=\"稳健二号\"/>"},                        // no full name
      {"1,3", "<param FundID=\"1,3\" FundName=\"\"/>"},
      {"", "<param FundID=\"\" FundName=\"\"/>"},
  };
  for (const Case& c : cases) {
    window_->cbztbh->SetComboValue(c.chosen);
    std::string params;
    ASSERT_TRUE(TFrmZTFZRWH_Container::GetListParams(window_, params));
    EXPECT_EQ(params, c.params) << c.chosen;
  }
  window_->cbztbh->SetComboValue("1,3");
  TakeCalls();
  window_->cbztbhChange(window_->cbztbh);
  EXPECT_EQ(TakeCalls(), (QStringList{"Get_Ztfzrwh_List <param FundID=\"1,3\" FundName=\"\"/>"}));
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "价值三号"}));
}

struct RightsCase {
  int level;
  bool add, editOne, delOne, editTwo, delTwo;
};

TEST_P(SqliteWindowTest, ToolBarFollowsTheRightsLevel) {
  const RightsCase table[] = {
      {0, false, false, false, false, false},
      {1, true, true, false, false, false},
      {2, true, false, true, false, true},
      {3, true, true, true, false, true},
  };
  for (const RightsCase& c : table) {
    SetLevel(c.level);
    Open();
    TFram_ZTFZRWH_List* f = Frame();
    ClickRow(1);
    Application()->UpdateActions();
    EXPECT_EQ(f->acAdd->Enabled(), c.add) << "level " << c.level;
    EXPECT_EQ(f->acEdit->Enabled(), c.editOne) << "level " << c.level;
    EXPECT_EQ(f->acDel->Enabled(), c.delOne) << "level " << c.level;
    EXPECT_TRUE(f->acOpen->Enabled()) << "level " << c.level;
    EXPECT_TRUE(f->acRefresh->Enabled());
    EXPECT_TRUE(f->actExcel->Enabled());
    ClickRow(2, Qt::ControlModifier);
    Application()->UpdateActions();
    EXPECT_EQ(f->acEdit->Enabled(), c.editTwo) << "level " << c.level;
    EXPECT_EQ(f->acDel->Enabled(), c.delTwo) << "level " << c.level;
    EXPECT_FALSE(f->acOpen->Enabled()) << "level " << c.level;
    delete window_.data();
  }
}

TEST_P(SqliteWindowTest, ListSelectsAnswersTheTickedRowsOfTheCurrentFrame) {
  Open();
  TFram_ZTFZRWH_List* f = Frame();
  Variant none = Variant(1);
  window_->ListSelects(f, none, "delete");
  EXPECT_TRUE(none.IsNull());  // nothing ticked yet
  ClickRow(1);
  ClickRow(3, Qt::ControlModifier);
  Variant sel;
  window_->ListSelects(f, sel, "edit");
  ASSERT_TRUE(sel.IsArray());
  ASSERT_EQ(sel.ArraySize(), 3u);
  EXPECT_EQ(sel[0], Variant(2));
  EXPECT_EQ(sel[1], Variant(std::vector<Variant>{Variant(1), Variant("u1")}));
  EXPECT_EQ(sel[2], Variant(std::vector<Variant>{Variant(3), Variant("u3")}));
  Variant other;
  window_->ListSelects(window_, other, "delete");  // not the current frame
  EXPECT_TRUE(other.IsNull());
}

TEST_P(SqliteWindowTest, BatchDeleteAsksOnceDeletesEachTickedRowAndShowsTheFailuresInOneBox) {
  Open();
  ClickRow(1);
  ClickRow(2, Qt::ControlModifier);
  ClickRow(3, Qt::ControlModifier);
  TakeCalls();
  // While the question is open another operator removes two of the three assignments.
  onBox_ = [this](const QString& text) {
    if (!text.startsWith("当前选择的记录有")) return;
    EXPECT_GE(Call("delete_Ztfzrwh_item", 2), 0);
    EXPECT_GE(Call("delete_Ztfzrwh_item", 3), 0);
  };
  answers_ = {IDOK};
  Frame()->acDel->Execute();
  EXPECT_EQ(boxes_, (QStringList{"批量删除|289|当前选择的记录有3条可删除，请确认是否批量删除？\n1 成长一号 张三\n2 稳健二号 李四\n3 价值三号 王五",
                                 "删除账套负责人|16|已删除1个账套，未删除2个：\n账套2的负责人已被他人删除\n"
                                 "账套3的负责人已被他人删除"}));
  // Each delete names the person the row showed.
  EXPECT_EQ(TakeCalls(), (QStringList{"delete_Ztfzrwh_item <Param FundID=\"1\" FZR_OLD=\"u1\"/>",
                                      "delete_Ztfzrwh_item <Param FundID=\"2\" FZR_OLD=\"u2\"/>",
                                      "delete_Ztfzrwh_item <Param FundID=\"3\" FZR_OLD=\"u3\"/>",
                                      "Get_Ztfzrwh_List <param FundID=\"\" FundName=\"\"/>"}));
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"红利四号"}));
  EXPECT_EQ(Frame()->SelectedList->Count(), 0);  // the deleted rows' ticks are gone
}

TEST_P(SqliteWindowTest, DeleteOfOneRowAsksTheSingleQuestionAndCancelKeepsEverything) {
  Open();
  ClickRow(2);
  TakeCalls();
  answers_ = {IDCANCEL};
  Frame()->acDel->Execute();
  EXPECT_EQ(boxes_, (QStringList{"确认删除|289|请确认是否删除当前所选的记录？\n2 稳健二号 李四"}));
  EXPECT_TRUE(TakeCalls().isEmpty());  // no delete, no reload
  answers_ = {IDOK};
  Frame()->acDel->Execute();
  EXPECT_EQ(TakeCalls(), (QStringList{"delete_Ztfzrwh_item <Param FundID=\"2\" FZR_OLD=\"u2\"/>",
                                      "Get_Ztfzrwh_List <param FundID=\"\" FundName=\"\"/>"}));
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "价值三号", "红利四号"}));
}

TEST_P(SqliteWindowTest, ExportTitlesNameTheSingleAccountSet) {
  Open();
  QString suggested;
  TRepExportExcel::SaveDialogHook = [&](const QString& path) {
    suggested = path;
    return QString();  // the operator cancels the save dialog
  };
  struct Case {
    const char* chosen;
    QString title;
  } cases[] = {
      {"1", "账套负责人维护_1华夏成长一号混合型证券投资基金.xlsx"},
      {"1,2", "账套负责人维护.xlsx"},
      {"", "账套负责人维护.xlsx"},
  };
  for (const Case& c : cases) {
    window_->cbztbh->SetComboValue(c.chosen);
    window_->cbztbhChange(window_->cbztbh);
    suggested.clear();
    window_->btnExcel->click();
    EXPECT_TRUE(suggested.endsWith("/" + c.title)) << suggested.toStdString();
  }
}

TEST_P(SqliteWindowTest, HostMessageChoosesTheAccountSetOnlyWithWParam9999) {
  Open();
  SendMessage(window_, WM_SELECTBOOK, 9998, 3);
  EXPECT_EQ(window_->cbztbh->ComboValue(), "");
  SendMessage(window_, WM_SELECTBOOK, 9999, 3);
  EXPECT_EQ(window_->cbztbh->ComboValue(), "3");
}

// A number the picker does not offer lists nothing (not every assignment) and says so, whether
// the picker held a choice before or not; the operator's next choice counts again.
TEST_P(SqliteWindowTest, HostMessageWithAnAccountSetThePickerDoesNotOfferListsNone) {
  Open();
  for (const char* before : {"3", ""}) {
    SCOPED_TRACE(before);
    window_->cbztbh->SetComboValue(before);
    window_->cbztbhChange(window_->cbztbh);
    boxes_.clear();
    TakeCalls();
    SendMessage(window_, WM_SELECTBOOK, 9999, 77);
    EXPECT_EQ(boxes_, (QStringList{"选择账套|48|账套77不在可选的账套中，列表不显示任何记录"}));
    EXPECT_EQ(TakeCalls(), (QStringList{"Get_Ztfzrwh_List <param FundID=\"77\" FundName=\"\"/>"}));
    EXPECT_EQ(window_->cbztbh->ComboValue(), "");
    EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
  }
  window_->cbztbh->SetComboValue("1,3");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "价值三号"}));
  window_->cbztbh->SetComboValue("");
  EXPECT_EQ(Shown("L_ZTBH").size(), 4);
}

// A batch delete acts on the rows the operator chose and can see. Each case chooses rows through
// the window, then the delete button is clicked and confirmed; the store shows what went.
struct ChosenRowsCase {
  const char* what;
  std::function<void(WindowTest&)> choose;
  const char* deleted;  // FundIDs of the delete calls, in order
  const char* store;    // the assignments left
};

class ChosenRowsTest : public WindowTest {
 public:
  using WindowTest::ClickRow;
  using WindowTest::Frame;
  using WindowTest::window_;
  using WindowTest::answers_;
  // A real click on the title of a column.
  void ClickTitle(const char* field) {
    QApplication::processEvents();
    TColumnEh* c = Frame()->FindColumn(field, false);
    QPoint gp = Grid()->CellRect(c->Index() + Grid()->IndicatorOffset(), 0).center();
    QWidget* w = Grid()->childAt(gp);
    ASSERT_NE(w, nullptr) << field;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(Grid(), gp));
    QApplication::processEvents();
  }
  QString DeletedFunds() {
    QStringList ids;
    static const QRegularExpression kFund("FundID=\"(\\d+)\"");
    for (const QString& c : TakeCalls())
      if (c.startsWith("delete_Ztfzrwh_item")) ids << kFund.match(c).captured(1);
    return ids.join(",");
  }
};
INSTANTIATE_TEST_SUITE_P(Sqlite, ChosenRowsTest, ::testing::Values(std::string("sqlite")));

TEST_P(ChosenRowsTest, BatchDeleteActsOnlyOnTheRowsChosenAndShown) {
  QTemporaryDir iniDir;
  setenv("QV_INI_FILE", iniDir.filePath("absent.ini").toLocal8Bit().constData(), 1);
  const ChosenRowsCase cases[] = {
      {"three ticked, then a find keeps only 张三's rows: only the ticked one of them goes",
       [](WindowTest& w) {
         auto& t = static_cast<ChosenRowsTest&>(w);
         t.ClickRow(1);
         t.ClickRow(2, Qt::ControlModifier);
         t.ClickRow(3, Qt::ControlModifier);
         t.Frame()->SetFindEnabled(true);
         Application()->ModalHook = [](TForm* f) {
           auto* d = dynamic_cast<TSelectForm*>(f);
           if (!d) return int(mrCancel);
           int i = d->FieldBox(1)->Items()->IndexOf("负责人");
           d->FieldBox(1)->setCurrentIndex(i);
           emit d->FieldBox(1)->activated(i);
           int j = d->ConditionBox(1)->Items()->IndexOf("等于");
           d->ConditionBox(1)->setCurrentIndex(j);
           emit d->ConditionBox(1)->activated(j);
           d->TextEditor(1)->SetText("张三");
           d->BBtnOK->Click();
           return d->ModalResult();
         };
         t.Frame()->acFind->Execute();
         Application()->ModalHook = nullptr;
       },
       "1", "2:u2:admin;3:u3:admin;4:u1:admin"},
      {"row 1 clicked, sorted descending, Shift+click on row 3: the rows shown from 3 to 4",
       [](WindowTest& w) {
         auto& t = static_cast<ChosenRowsTest&>(w);
         t.ClickRow(1);
         t.ClickTitle("L_ZTBH");
         t.ClickTitle("L_ZTBH");
         t.ClickRow(3, Qt::ShiftModifier);
       },
       // 账套 sorts by the names shown, descending in pinyin: 稳健二号, 价值三号, 红利四号, 成长一号.
       "4,1", "2:u2:admin;3:u3:admin"},
      {"all ticked by the title after a sort: deleted in the order shown",
       [](WindowTest& w) {
         auto& t = static_cast<ChosenRowsTest&>(w);
         t.ClickTitle("L_ZTBH");
         t.ClickTitle("L_ZTBH");
         t.ClickTitle("_Select");
       },
       "2,3,4,1", ""},
      {"a ticked row whose person was changed: the list stands on it and it stays ticked",
       [](WindowTest& w) {
         auto& t = static_cast<ChosenRowsTest&>(w);
         t.ClickRow(2);
         SaveInTheDialogWith("u3");
         t.window_->btnEdit->click();
         Application()->ModalHook = nullptr;
         TDataSet* ds = t.Frame()->dsData->DataSet();
         EXPECT_EQ(ds->FieldByName("L_ZTBH")->AsInteger(), 2);
         EXPECT_EQ(ds->FieldByName("VC_FZR")->AsString(), "u3");
         ASSERT_EQ(t.Frame()->SelectedList->Count(), 1);
         EXPECT_EQ(t.Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(2), Variant("u3")}));
       },
       "2", "1:u1:admin;3:u3:admin;4:u1:admin"},
  };
  for (const ChosenRowsCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto server = Server(kDemoOperator);
      ASSERT_TRUE(server);
    }
    for (int fund = 1; fund <= 4; ++fund) Call("delete_Ztfzrwh_item", fund);
    for (auto [fund, who] : {std::pair{1, "u1"}, {2, "u2"}, {3, "u3"}, {4, "u1"}}) Call("Add_Ztfzrwh", fund, who);
    Open();
    c.choose(*this);
    TakeCalls();
    answers_ = {IDOK};
    window_->btnDel->click();
    EXPECT_EQ(DeletedFunds(), c.deleted);
    EXPECT_EQ(Assignments(), c.store);
    delete window_.data();
    boxes_.clear();
  }
  unsetenv("QV_INI_FILE");
}

// The tool buttons' tips name the key of their action, and the key does what the button does.
TEST_P(ChosenRowsTest, ToolTipsNameTheKeysAndTheKeysWork) {
  Open();
  EXPECT_TRUE(Frame()->isVisible());  // made after the window showed
  ClickRow(1);
  Grid()->setFocus();
  QString dialog;
  Application()->ModalHook = [&](TForm* f) {
    dialog = f->Caption();
    return int(mrCancel);
  };
  answers_ = {IDCANCEL};
  struct Case {
    TToolButton* button;
    const char* tip;
    int key;
    QString effect;  // the dialog it opens, or the first call, or the message box
  } cases[] = {
      {window_->btnAdd, "新建 (Ins)", Qt::Key_Insert, "dialog 账套负责人－新建"},
      {window_->btnEdit, "编辑 (F2)", Qt::Key_F2, "dialog 账套负责人－编辑"},
      {window_->BtnOpen, "查看 (Enter)", Qt::Key_Return, "dialog 账套负责人－查看"},
      {window_->btnDel, "删除 (Del)", Qt::Key_Delete, "box 确认删除"},
      {window_->btnRefresh, "刷新 (F5)", Qt::Key_F5, "call Get_Ztfzrwh_List"},
      {window_->btnClose, "关闭", 0, ""},
      {window_->btnExcel, "导出", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    EXPECT_EQ(c.button->toolTip(), QString(c.tip));
    if (!c.key) continue;
    dialog.clear();
    boxes_.clear();
    answers_ = {IDCANCEL};
    TakeCalls();
    QTest::keyClick(Grid(), Qt::Key(c.key));
    QApplication::processEvents();
    QString effect;
    if (!dialog.isEmpty()) effect = "dialog " + dialog;
    else if (!boxes_.isEmpty()) effect = "box " + boxes_[0].section('|', 0, 0);
    else if (QStringList calls = TakeCalls(); !calls.isEmpty()) effect = "call " + calls[0].section(' ', 0, 0);
    EXPECT_EQ(effect, c.effect);
  }
}

// The account-set table is gone: the list's column set-up fails with the store's message.
TEST_P(SqliteWindowTest, AFailingAccountSetCallWarnsWhileTheListIsMadeAndSetsUpNoPersonColumn) {
  Server(kDemoOperator)->GetStore().Exec("ALTER TABLE zt_account RENAME TO zt_account_lost");
  Open();
  // The picker's own call fails quietly; the list's shows its warning.
  ASSERT_EQ(boxes_.size(), 1) << boxes_.join('\n').toStdString();
  EXPECT_TRUE(boxes_[0].startsWith("获取帐套信息|48|")) << boxes_[0].toStdString();
  EXPECT_TRUE(boxes_[0].contains("no such table: zt_account")) << boxes_[0].toStdString();
  ASSERT_NE(Frame(), nullptr);
  TColumnEh* zt = Frame()->FindColumn("L_ZTBH", false);
  ASSERT_NE(zt, nullptr);
  EXPECT_EQ(zt->Title()->Caption(), "账套");
  EXPECT_EQ(zt->KeyList().Count(), 0);
  // The rows still load; their person column is the plain field, without the users' names.
  EXPECT_EQ(Frame()->dsData->DataSet()->RecordCount(), 4);
  TColumnEh* fzr = Frame()->FindColumn("VC_FZR", false);
  if (fzr) {
    EXPECT_NE(fzr->Title()->Caption(), "负责人");
    EXPECT_NE(fzr->Width(), 120);
    EXPECT_EQ(fzr->KeyList().Count(), 0);
    EXPECT_EQ(fzr->PickList().Count(), 0);
    EXPECT_EQ(Shown("VC_FZR"), (QStringList{"u1", "u2", "u3", "u1"}));
  }
}

// Module paths make category nodes: "A|B" a chain, a category found again wherever it is, and
// neither a click nor a collapse takes the operator to or away from a category.
TEST_P(SqliteWindowTest, ModulePathsMakeCategoriesThatCannotBeChosenOrCollapsed) {
  Open();
  TTreeView* tv = window_->tvYwlb;
  TTreeNode* first = tv->Selected();
  TYwlbNode* one = window_->AddModuleNode(" A|B ", "模块一", 7, &SHOW_ZTFZRWH_LIST);
  ASSERT_NE(one, nullptr);
  TTreeNode* b = one->Parent();
  ASSERT_NE(b, nullptr);
  TTreeNode* a = b->Parent();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a->Text() + "|" + b->Text(), "A|B");
  for (TTreeNode* category : {a, b}) {
    EXPECT_EQ(category->ImageIndex(), 1);
    EXPECT_EQ(category->SelectedIndex(), 1);
    EXPECT_EQ(static_cast<TYwlbNode*>(category)->ShowFunc, nullptr);
  }
  EXPECT_EQ(one->ImageIndex(), 2);
  EXPECT_EQ(one->SelectedIndex(), 3);
  EXPECT_EQ(one->ModuleParam, 7);

  struct Case {
    const char* path;
    const char* caption;
    const char* parents;  // the new node's categories, top first
    int nodes;            // the tree's nodes afterwards
  } cases[] = {
      {"A|B", "模块二", "A|B", 5},   // both categories found again under their parents
      {"B", "模块三", "A|B", 6},     // without a parent, found at any level
      {"A|C", "模块四", "A|C", 8},   // a new category below a known one
      {"C|A", "模块五", "A|C|A", 10}, // C found below A; C has no "A" of its own, so one is made
  };
  for (const Case& c : cases) {
    TYwlbNode* n = window_->AddModuleNode(c.path, c.caption, 1, &SHOW_ZTFZRWH_LIST);
    ASSERT_NE(n, nullptr) << c.path;
    QStringList parents;
    for (TTreeNode* p = n->Parent(); p; p = p->Parent()) parents.prepend(p->Text());
    EXPECT_EQ(parents.join('|'), c.parents) << c.path;
    EXPECT_EQ(tv->Items()->Count(), c.nodes) << c.path;
  }
  EXPECT_EQ(window_->AddModuleNode("A", "无函数", 1, nullptr), nullptr);
  EXPECT_EQ(tv->Items()->Count(), 10);
  tv->FullExpand();
  QApplication::processEvents();

  // A click on a category keeps the module node chosen; a click on a module node below one works.
  auto click = [&](TTreeNode* n) {
    QRect r = tv->visualItemRect(n->Item());
    ASSERT_FALSE(r.isEmpty()) << n->Text().toStdString();
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  };
  for (TTreeNode* category : {a, b}) {
    click(category);
    EXPECT_EQ(tv->Selected(), first) << category->Text().toStdString();
  }
  click(one);
  EXPECT_EQ(tv->Selected(), one);
  EXPECT_NE(one->ListFrame, nullptr);
  EXPECT_EQ(window_->CurrentFrame(), one->ListFrame.data());

  // Collapsing is refused, by the node, the whole tree, or a double click on the category.
  a->Collapse(true);
  tv->FullCollapse();
  QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(a->Item()).center());
  QApplication::processEvents();
  for (TTreeNode* n : tv->Items()->AllNodes())
    if (n->HasChildren()) {
      EXPECT_TRUE(n->Expanded()) << n->Text().toStdString();
    }
  EXPECT_EQ(tv->Selected(), one);
}

// The whole round through the tool bar: add, edit, view and delete.
class RoundTest : public WindowTest {};
INSTANTIATE_TEST_SUITE_P(Stores, RoundTest, QV_STORE_BACKENDS);

TEST_P(RoundTest, AddEditViewAndDeleteThroughTheToolBar) {
  Open();
  window_->cbztbh->SetComboValue("5");
  window_->cbztbhChange(window_->cbztbh);
  EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
  TakeCalls();

  SaveInTheDialogWith("u2");
  window_->btnAdd->click();
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"指数五号"}));
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"李四"}));
  TDataSet* ds = Frame()->dsData->DataSet();
  EXPECT_EQ(ds->RecNo(), 1);

  ClickRow(1);
  Application()->ModalHook = [](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    EXPECT_EQ(d->cbZT->ComboValue(), "5");
    d->cbbFZR->SetCurrentValue("u3");
    d->BBtnOKClick(nullptr);
    return d->ModalResult();
  };
  window_->btnEdit->click();
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五"}));

  QString viewed;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    viewed = d->Caption() + "|" + d->cbbFZR->CurrentValue();
    return int(mrCancel);
  };
  ClickRow(1);
  window_->BtnOpen->click();
  EXPECT_EQ(viewed, "账套负责人－查看|u3");

  ClickRow(1);
  answers_ = {IDOK};
  window_->btnDel->click();
  EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
}

// Bulk changes through the window: the file chooser answers with a file of the test's, the preview
// dialog is read as the operator sees it, and the store is read afterwards.
class BulkWindowTest : public WindowTest {
 protected:
  std::string Holders() {
    std::string out;
    Raw()->Query("SELECT l_ztbh, vc_fzr FROM zt_fzr ORDER BY l_ztbh", {}, [&](const SqlRow& r) {
      out += (out.empty() ? "" : ";") + std::to_string(r.Int(0)) + ":" + std::string(r.Text(1));
    });
    return out;
  }
  QString WriteFile(const char* name, const std::string& bytes) {
    QString path = QString::fromStdString(dir_.empty() ? "/tmp" : dir_) + "/" + name;
    if (dir_.empty()) path = QString("/tmp/qvbulk-%1-%2").arg(getpid()).arg(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    files_ << path;
    return path;
  }
  void TearDown() override {
    for (const QString& f : files_) std::remove(f.toStdString().c_str());
    WindowTest::TearDown();
  }
  // The preview as "count line" + one "line|account|name|old|new|outcome|reason" per row.
  static QStringList Read(TFrmZTFZR_BulkPreview* d) {
    QStringList out{d->lblCounts->Caption() + (d->BBtnOK->isEnabled() ? " [可导入]" : " [不可导入]")};
    TDBGridEh* g = d->frmRows->DBGridEh1;
    TDataSet* ds = d->frmRows->dsData->DataSet();
    for (int rec = 1; rec <= ds->RecordCount(); ++rec) {
      QStringList cells;
      for (const char* f : {"L_HH", "L_ZTBH", "VC_ZTMC", "VC_FZR_OLD", "VC_FZR_NEW", "VC_JG", "VC_SM"})
        cells << g->CellText(d->frmRows->FindColumn(f, false)->Index(), rec);
      out << cells.join("|");
    }
    return out;
  }
  QStringList files_;
};
INSTANTIATE_TEST_SUITE_P(Stores, BulkWindowTest, QV_STORE_BACKENDS);

TEST_P(BulkWindowTest, ImportShowsEveryRowFirstAndWritesOnConfirm) {
  Open();
  const QString path = WriteFile("a.csv", "账套,负责人\n1,李四\n5, u3 \n稳健二号,u2\n\n9,u1\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : path; };
  QStringList seen;
  Application()->ModalHook = [&](TForm* f) {
    seen = Read(dynamic_cast<TFrmZTFZR_BulkPreview*>(f));
    return int(mrOk);
  };
  window_->btnImport->click();
  EXPECT_EQ(seen, (QStringList{"新增1条，修改1条，不变1条，错误1条。请改正错误的行后重新导入 [不可导入]",
                               "2|1|成长一号|张三|李四|修改|", "3|5|指数五号||王五|新增|", "4|2|稳健二号|李四|李四|不变|",
                               "6||9||u1|错误|账套不存在：9"}));
  // The dialog's answer cannot apply a preview in error: nothing was written.
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");

  const QString good = WriteFile("b.csv", "账套,负责人\n1,李四\n5, u3 \n稳健二号,u2\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return good; };
  boxes_.clear();
  window_->btnImport->click();
  EXPECT_EQ(seen.first(), "新增1条，修改1条，不变1条，错误0条 [可导入]");
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(window_->StatusMessage(), "已导入2个账套");
  EXPECT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u1;5:u3");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"李四", "李四", "王五", "张三", "王五"}));
}

TEST_P(BulkWindowTest, AFileTheListExportedImportsBackWithNoChange) {
  Open();
  const QString path = WriteFile("export.xlsx", "");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  window_->btnExcel->click();
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  QStringList seen;
  Application()->ModalHook = [&](TForm* f) {
    seen = Read(dynamic_cast<TFrmZTFZR_BulkPreview*>(f));
    return int(mrCancel);
  };
  window_->btnImport->click();
  ASSERT_EQ(seen.size(), 5) << boxes_.join("\n").toStdString();
  EXPECT_EQ(seen[0], "新增0条，修改0条，不变4条，错误0条 [不可导入]");
  // The report title row and the column titles are skipped: data starts on line 3.
  EXPECT_EQ(seen[1], "3|1|成长一号|张三|张三|不变|");
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
}

TEST_P(BulkWindowTest, AChangeBetweenPreviewAndApplyWritesNothingAndSaysWhich) {
  Open();
  const QString path = WriteFile("c.csv", "账套,负责人\n1,u2\n5,u3\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  Application()->ModalHook = [&](TForm*) {
    Call("Update_Ztfzrwh", 1, "u3");  // another operator, while the preview shows
    return int(mrOk);
  };
  boxes_.clear();
  window_->btnImport->click();
  EXPECT_EQ(boxes_, (QStringList{"导入|16|以下账套的负责人在预览后已被他人修改，未导入任何数据：账套1（现为u3）"}));
  EXPECT_EQ(Holders(), "1:u3;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五", "李四", "王五", "张三"}));
}

TEST_P(BulkWindowTest, FilesThatCannotBeReadSayWhyAndWriteNothing) {
  Open();
  struct Case {
    const char* name;
    std::string bytes;
    QString box;
  } cases[] = {
      {"pic.xlsx", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "导入|16|文件不是表格文件（.xlsx或.csv）"},
      {"cols.csv", "编号,负责人\n1,u1\n", "导入|16|文件中没有“账套”列"},
      {"empty.csv", "账套,负责人\n\n", "导入|48|文件中没有数据行"},
  };
  for (const Case& c : cases) {
    const QString path = WriteFile(c.name, c.bytes);
    BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
    Application()->ModalHook = [](TForm*) { return int(mrOk); };
    boxes_.clear();
    window_->btnImport->click();
    EXPECT_EQ(boxes_, QStringList{c.box});
  }
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
}

TEST_P(BulkWindowTest, HandOverTheTickedAccountSetsOfOnePerson) {
  Open();
  QStringList listed, previewed;
  Application()->ModalHook = [&](TForm* f) {
    if (auto* p = dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) {
      previewed = Read(p);
      return int(mrOk);
    }
    auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f);
    EXPECT_NE(d, nullptr);
    if (!d) return int(mrCancel);
    d->cbbFrom->SetCurrentValue("u1");
    d->FromChange(d->cbbFrom);
    TDataSet* ds = d->frmRows->dsData->DataSet();
    for (int rec = 1; rec <= ds->RecordCount(); ++rec)
      listed << d->frmRows->DBGridEh1->CellText(d->frmRows->FindColumn("VC_ZTMC", false)->Index(), rec);
    // Account set 4 stays with u1: its tick goes.
    d->frmRows->SelectedList->Delete(d->frmRows->SelectedList->IndexOf(Variant(int32_t(4))));
    d->cbbTo->SetCurrentValue("u3");
    d->BBtnOK->click();
    return d->ModalResult();
  };
  boxes_.clear();
  window_->btnHandover->click();
  EXPECT_EQ(listed, (QStringList{"成长一号", "红利四号"}));
  EXPECT_EQ(previewed, (QStringList{"新增0条，修改1条，不变0条，错误0条 [可导入]", "1|1|成长一号|张三|王五|修改|"}));
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(window_->StatusMessage(), "已把1个账套从张三移交给王五");
  EXPECT_EQ(Holders(), "1:u3;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五", "李四", "王五", "张三"}));
}

TEST_P(BulkWindowTest, TheInstructionsWriteATemplateThatImports) {
  Open();
  const QString path = WriteFile("template.xlsx", "");
  QString text;
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? path : QString(); };
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_ImportInstruction*>(f);
    text = d->memText->Text();
    d->BBtnOK->click();
    return int(mrCancel);
  };
  boxes_.clear();
  Frame()->actImportInstruction->Execute();
  EXPECT_TRUE(text.contains("“账套”和“负责人”")) << text.toStdString();
  EXPECT_EQ(boxes_, (QStringList{"导入说明|64|已保存模板：" + path}));
  SheetRows rows;
  std::string error;
  ASSERT_TRUE(ReadSheetFile(path.toStdString(), rows, error)) << error;
  EXPECT_EQ(rows, (SheetRows{{"账套", "负责人"}, {"1", "lina"}, {"华夏成长混合", "王芳"}}));
}

TEST_P(SqliteWindowTest, ImportAndHandOverFollowTheRightToAdd) {
  for (int level : {0, 1, 2, 3}) {
    SetLevel(level);
    Open();
    Application()->UpdateActions();
    EXPECT_EQ(window_->btnImport->isEnabled(), level > 0) << level;
    EXPECT_EQ(window_->btnHandover->isEnabled(), level > 0) << level;
    delete window_.data();
  }
}

// The history through the tool bar and the pop-up menu: one account set, widened to the picker's
// account sets and to one person, with the list's captions and lookups, export and print.
TEST_P(RoundTest, HistoryOfTheCurrentRowAndWider) {
  ASSERT_GE(Call("Update_Ztfzrwh", 1, "u2"), 0);
  Open();
  window_->cbztbh->SetComboValue("1,3");
  window_->cbztbhChange(window_->cbztbh);
  ClickRow(1);
  Application()->UpdateActions();
  ASSERT_EQ(window_->btnHistory->Action(), Frame()->actHistory);
  EXPECT_TRUE(Frame()->actHistory->Enabled());
  TPopupMenu* menu = Frame()->PopupMenu1;
  EXPECT_EQ(menu->Items()->IndexOf(Frame()->NacHistory), menu->Items()->IndexOf(Frame()->NacRefresh) + 1);
  EXPECT_EQ(Frame()->NacHistory->Action(), Frame()->actHistory);

  const std::string dir = dir_.empty() ? std::string("/tmp") : dir_;
  const QString pdf = QString::fromStdString(dir + "/history-" + std::to_string(getpid()) + ".pdf");
  QStringList seen;
  QString suggested;
  bool shown = false;
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    shown = true;
    TFram_ZTFZRWH_History* fr = h->Frame;
    auto rows = [&] {
      QStringList out;
      TDataSet* ds = fr->dsData->DataSet();
      for (int rec = 1; rec <= ds->RecordCount(); ++rec) {
        QStringList cells;
        for (const char* field : {"L_ZTBH", "VC_FZR_OLD", "VC_FZR_NEW", "VC_XGR", "VC_CZLX"})
          cells << fr->DBGridEh1->CellText(fr->FindColumn(field, false)->Index(), rec);
        out << cells.join("|");
      }
      return out.join(";");
    };
    QStringList titles;
    for (const char* field : {"L_ZTBH", "VC_FZR_OLD", "VC_FZR_NEW", "VC_XGR", "D_XGSJ", "VC_CZLX", "L_PCH"})
      titles << fr->FindColumn(field, false)->Title()->Caption();
    seen << titles.join(",");
    seen << h->lblScope->Caption() + " " + rows();
    h->btnChosen->click();
    seen << h->lblScope->Caption() + " " + rows();
    h->cbbPerson->SetCurrentValue("u3");
    h->btnPerson->click();
    seen << h->lblScope->Caption() + " " + rows();
    h->btnAccount->click();
    EXPECT_TRUE(fr->SortEnabled());
    EXPECT_FALSE(fr->acAdd->Visible() || fr->acEdit->Visible() || fr->acDel->Visible());
    TRepExportExcel::SaveDialogHook = [&](const QString& path) {
      suggested = path;
      return QString();
    };
    h->btnExcel->click();
    TRepPrintAction::PdfPathHook = [&](TRepPrintAction&) { return pdf; };
    h->btnPrint->click();
    h->btnClose->click();
    return h->ModalResult();
  };
  TakeCalls();
  window_->btnHistory->click();
  ASSERT_TRUE(shown);
  const QString who = "系统管理员";
  EXPECT_EQ(seen, (QStringList{
                      "账套,原负责人,新负责人,修改人,修改时间,操作,批次",
                      "账套 1 成长一号 的历史 成长一号|张三|李四|" + who + "|修改;成长一号||张三|" + who + "|新增",
                      "账套 1,3 的历史 成长一号|张三|李四|" + who + "|修改;价值三号||王五|" + who +
                          "|新增;成长一号||张三|" + who + "|新增",
                      "负责人 王五 的历史 价值三号||王五|" + who + "|新增",
                  }));
  EXPECT_TRUE(suggested.endsWith("/账套负责人历史_账套 1 成长一号 的历史.xlsx")) << suggested.toStdString();
  EXPECT_TRUE(QFile::exists(pdf));
  QFile::remove(pdf);
  EXPECT_EQ(TakeCalls().filter("Get_Ztfzrwh_History").size(), 4);
  // The pop-up menu's item opens the same view; with nothing ticked it follows the current row.
  shown = false;
  seen.clear();
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (h) seen << h->lblScope->Caption();
    shown = h != nullptr;
    return int(mrCancel);
  };
  Frame()->SelectedList->Clear();
  Grid()->DataSource()->DataSet()->SetRecNo(2);
  Frame()->NacHistory->Click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(seen, (QStringList{"账套 3 价值三号 的历史"}));
}

// Another process changes assignments while the window is open: the grid shows it without F5,
// keeps the ticks, the current row and the scroll position, and waits for an open dialog or a
// held mouse button. The change is made by qvserver; the test polls the event loop for it.
class LiveViewTest : public WindowTest {
 protected:
  // qvserver call as the demo operator, in a process of its own.
  void OtherProcessWrites(const std::string& method, const std::string& params) {
    std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver call " + method + " '" + params + "' --store '" +
                      ConnAs(kDemoOperator) + "' --user " + kDemoOperator + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    changedAt_.start();
  }
  // Runs the event loop until the grid's person of that row reads `person`; ms since the write.
  qint64 WaitForPerson(int row, const QString& person, qint64 limitMs = 5000) {
    while (changedAt_.elapsed() < limitMs) {
      QStringList people = Shown("VC_FZR");
      if (row <= people.size() && people[row - 1] == person) return changedAt_.elapsed();
      QTest::qWait(10);
    }
    return -1;
  }
  QElapsedTimer changedAt_;
};
INSTANTIATE_TEST_SUITE_P(Stores, LiveViewTest, QV_STORE_BACKENDS);

TEST_P(LiveViewTest, AnotherProcessesChangeAppearsKeepingTicksRowAndScroll) {
  {
    auto owner = Raw();
    for (int id = 10; id < 70; ++id) AddAccount(*owner, id, "账套" + std::to_string(id), std::nullopt);
  }
  for (int id = 10; id < 70; ++id) Call("Add_Ztfzrwh", id, "u1");
  Open();
  ClickRow(1);
  ClickRow(3, Qt::ControlModifier);
  TDataSet* ds = Frame()->dsData->DataSet();
  ds->SetRecNo(2);
  QApplication::processEvents();
  QScrollBar* bar = Grid()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 5) << "the list must scroll";
  bar->setValue(3);
  const int top = bar->value();

  OtherProcessWrites("Update_Ztfzrwh", "<p FundID=\"3\" FZR=\"u2\"/>");
  qint64 ms = WaitForPerson(3, "李四");
  ASSERT_GE(ms, 0) << "the change never showed";
  EXPECT_LT(ms, 2000) << "shown after " << ms << " ms";
  EXPECT_TRUE(window_->lblLive->Caption().startsWith("其他操作员修改了账套负责人")) << window_->lblLive->Caption().toStdString();
  ASSERT_EQ(Frame()->SelectedList->Count(), 2);
  EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(1), Variant("u1")}));
  EXPECT_EQ(Frame()->SelectedList->Get(1), Variant(std::vector<Variant>{Variant(3), Variant("u2")}));
  EXPECT_EQ(ds->FieldByName("L_ZTBH")->Value(), Variant(2));
  EXPECT_EQ(bar->value(), top);

  // While a dialog is open the change waits; it shows once the dialog closes.
  bool noticed = false;
  Application()->ModalHook = [&](TForm*) {
    OtherProcessWrites("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u3\"/>");
    while (changedAt_.elapsed() < 800) QTest::qWait(10);  // several looks of the idle check
    noticed = Shown("VC_FZR")[0] == "张三";
    return int(mrCancel);
  };
  window_->btnAdd->click();
  Application()->ModalHook = nullptr;
  EXPECT_TRUE(noticed) << "the list reloaded under an open dialog";
  EXPECT_GE(WaitForPerson(1, "王五"), 0);

  // A mouse button held on the grid holds the reload back too.
  QWidget* viewport = Grid()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  OtherProcessWrites("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u1\"/>");
  bool held = true;
  while (changedAt_.elapsed() < 800) {
    QTest::qWait(10);
    if (QGuiApplication::mouseButtons() == Qt::NoButton) held = false;
  }
  ASSERT_TRUE(held) << "the button was not held";
  EXPECT_EQ(Shown("VC_FZR")[1], "李四") << "reloaded under a held button";
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_GE(WaitForPerson(2, "张三"), 0);

  // So does a key held down.
  QTest::keyPress(Grid(), Qt::Key_Shift);
  OtherProcessWrites("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u3\"/>");
  while (changedAt_.elapsed() < 800) QTest::qWait(10);
  EXPECT_EQ(Shown("VC_FZR")[1], "张三") << "reloaded under a held key";
  QTest::keyRelease(Grid(), Qt::Key_Shift);
  EXPECT_GE(WaitForPerson(2, "王五"), 0);
}

// The history window shows what the list shows: another operator's change reloads both while it
// is open.
TEST_P(LiveViewTest, AChangeWhileTheHistoryIsOpenReloadsTheHistoryAndTheList) {
  Open();
  ClickRow(1);
  int historyRows = -1, before = -1;
  QStringList list;
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    before = h->Frame->dsData->DataSet()->RecordCount();
    OtherProcessWrites("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>");
    while (changedAt_.elapsed() < 5000 && h->Frame->dsData->DataSet()->RecordCount() == before) QTest::qWait(10);
    historyRows = h->Frame->dsData->DataSet()->RecordCount();
    list = Shown("VC_FZR");
    return int(mrCancel);
  };
  window_->btnHistory->click();
  Application()->ModalHook = nullptr;
  EXPECT_EQ(historyRows, before + 1);
  EXPECT_EQ(list.value(0), "李四");
}

// The person filter beside the account-set picker, and the status line, through the real window.
class DailyWindowTest : public WindowTest {
 protected:
  // Keys go where the window system sends them: to the open list, or to the focused control.
  void Key(Qt::Key k, const QString& text = QString()) {
    QTest::sendKeyEvent(QTest::Click, window_->windowHandle(), k, text, Qt::NoModifier);
    QApplication::processEvents();
  }
  void Type(const QString& s) {
    for (QChar c : s) Key(c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown, QString(c));
  }
  // Types into the person combo and takes the highlighted entry with Enter.
  void ChoosePerson(const QString& typed) {
    window_->Activate();
    window_->cbFZR->setFocus();
    Type(typed);
    Key(Qt::Key_Return);
  }
  std::map<int, std::string> StoreRows() {
    std::map<int, std::string> rows;
    Raw()->Query("SELECT l_ztbh, vc_fzr FROM zt_fzr", {},
                 [&](const SqlRow& r) { rows[int(r.Int(0))] = std::string(r.Text(1)); });
    return rows;
  }
};
INSTANTIATE_TEST_SUITE_P(Sqlite, DailyWindowTest, ::testing::Values(std::string("sqlite")));

TEST_P(DailyWindowTest, PersonFilterShowsOnePersonsLoadedRowsAndKeepsOverAReload) {
  Open();
  EXPECT_EQ(window_->lblFZR->Caption(), "负责人");
  // Everyone, then the users by code: an empty entry first.
  EXPECT_EQ(window_->cbFZR->ItemsList(), (QStringList{"", "系统管理员", "张三", "李四", "王五"}));
  EXPECT_EQ(window_->StatusCounts(), "显示 4 / 共 4 条，已选 0 条");
  TakeCalls();

  ChoosePerson("张");
  EXPECT_EQ(window_->cbFZR->Text(), "张三");
  EXPECT_EQ(window_->PersonFilter(), "u1");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "张三"}));
  EXPECT_TRUE(TakeCalls().isEmpty()) << "filtering loaded rows reloads nothing";
  EXPECT_EQ(window_->StatusCounts(), "显示 2 / 共 4 条，已选 0 条");

  // A reload (F5) and the account-set picker keep the person.
  Frame()->acRefresh->Execute();
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));
  window_->cbztbh->SetComboValue("1,2,3");
  window_->cbztbhChange(window_->cbztbh);
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号"}));
  EXPECT_EQ(window_->StatusCounts(), "显示 1 / 共 3 条，已选 0 条");

  // Emptying the text shows everyone again.
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号"})) << "a half-typed name names nobody yet";
  Key(Qt::Key_Backspace);
  EXPECT_EQ(window_->PersonFilter(), "");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "稳健二号", "价值三号"}));
}

TEST_P(DailyWindowTest, TicksOnRowsTheFilterHidesAreDroppedAndDeleteTakesOnlyTheShownOnes) {
  Open();
  ClickRow(1);                        // 成长一号, 张三
  ClickRow(2, Qt::ControlModifier);   // 稳健二号, 李四
  ClickRow(3, Qt::ControlModifier);   // 价值三号, 王五
  ClickRow(4, Qt::ControlModifier);   // 红利四号, 张三
  Application()->UpdateActions();
  EXPECT_EQ(window_->StatusCounts(), "显示 4 / 共 4 条，已选 4 条");

  ChoosePerson("张");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));
  EXPECT_EQ(Frame()->SelectedList->Count(), 2);
  EXPECT_EQ(window_->StatusMessage(), "2个勾选的行已隐藏，已取消勾选");
  Application()->UpdateActions();
  EXPECT_EQ(window_->StatusCounts(), "显示 2 / 共 4 条，已选 2 条");

  answers_ = {IDOK};
  window_->btnDel->click();
  ASSERT_FALSE(boxes_.isEmpty());
  EXPECT_EQ(boxes_[0], "批量删除|289|当前选择的记录有2条可删除，请确认是否批量删除？\n1 成长一号 张三\n4 红利四号 张三");
  EXPECT_EQ(StoreRows(), (std::map<int, std::string>{{2, "u2"}, {3, "u3"}}));
  EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
  EXPECT_EQ(window_->StatusMessage(), "已删除2条");
  Application()->UpdateActions();
  EXPECT_EQ(window_->StatusCounts(), "显示 0 / 共 2 条，已选 0 条");
}

// A tick follows its account set over a reload, but never onto a row the filter hides.
TEST_P(DailyWindowTest, ATickWhoseRowMovesToAHiddenPersonGoesOnReload) {
  Open();
  window_->SetPersonFilter("u1");
  ClickRow(1);  // 成长一号
  ASSERT_EQ(Frame()->SelectedList->Count(), 1);
  Call("Update_Ztfzrwh", 1, "u2");  // another operator gives it to 李四
  Frame()->acRefresh->Execute();
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"红利四号"}));
  EXPECT_EQ(Frame()->SelectedList->Count(), 0);
  window_->SetPersonFilter("");
  EXPECT_EQ(Frame()->SelectedList->Count(), 0);
}

// A code is data, never part of the filter's text: quotes in it match only that code.
TEST_P(DailyWindowTest, PersonFilterTakesCodesWithQuotesLiterally) {
  {
    auto owner = Raw();
    AddUser(*owner, "o'k", "欧克");
    AddUser(*owner, "x' OR VC_FZR <> '", "试探");
  }
  Call("Add_Ztfzrwh", 5, "o'k");
  Open();
  const struct {
    const char* code;
    QStringList rows;
  } cases[] = {
      {"o'k", {"指数五号"}},
      {"x' OR VC_FZR <> '", {}},
      {"u2", {"稳健二号"}},
      {"", {"成长一号", "稳健二号", "价值三号", "红利四号", "指数五号"}},
  };
  for (const auto& c : cases) {
    window_->SetPersonFilter(c.code);
    EXPECT_EQ(Shown("L_ZTBH"), c.rows) << c.code;
  }
}

TEST_P(DailyWindowTest, StatusLineSaysWhatTheLastSaveDeleteOrExportDid) {
  Open();
  EXPECT_EQ(window_->StatusMessage(), "");
  EXPECT_FALSE(window_->btnOpenFile->isVisible());

  SaveInTheDialogWith("u2");
  window_->cbztbh->SetComboValue("5");
  window_->cbztbhChange(window_->cbztbh);
  window_->btnAdd->click();
  EXPECT_EQ(window_->StatusMessage(), "已新增1个账套");
  EXPECT_FALSE(window_->btnOpenFile->isVisible());

  window_->cbztbh->SetComboValue("");
  window_->cbztbhChange(window_->cbztbh);
  const QString path = QString::fromStdString(dir_) + "/导出 结果.xlsx";
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  window_->btnExcel->click();
  EXPECT_EQ(window_->StatusMessage(), "已导出到 " + path);
  EXPECT_EQ(window_->StatusFile(), path);
  EXPECT_TRUE(QFileInfo(path).size() > 0);
  EXPECT_TRUE(window_->lblMessage->Caption().endsWith("导出 结果.xlsx")) << window_->lblMessage->Caption().toStdString();
  EXPECT_TRUE(window_->btnOpenFile->isVisible());
  EXPECT_EQ(window_->btnOpenFile->text(), "打开");
  QList<QUrl> opened;
  TFrmZTFZRWH_Container::OpenUrlHook = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  QTest::mouseClick(window_->btnOpenFile, Qt::LeftButton);
  TFrmZTFZRWH_Container::OpenUrlHook = nullptr;
  EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(path)}));

  // A cancelled export says nothing new; another helper's word goes through the same line.
  TRepExportExcel::SaveDialogHook = [](const QString&) { return QString(); };
  window_->btnExcel->click();
  EXPECT_EQ(window_->StatusMessage(), "已导出到 " + path);
  window_->ShowStatusMessage("其他操作员修改了2行");
  EXPECT_EQ(window_->StatusMessage(), "其他操作员修改了2行");
  EXPECT_FALSE(window_->btnOpenFile->isVisible());
}

}  // namespace

namespace {

// Two operators on one store: the window of this test and another operator's `qvserver call` in a
// process of its own, on the same SQLite file or the same PostgreSQL schema. Each write of the
// window states the person it saw, so the other operator's change stays and the window says so.
class TwoOperatorTest : public WindowTest {
 protected:
  static constexpr const char* kOther = "opb";  // operator B (on PostgreSQL a login role)
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto owner = Raw();
    AddUser(*owner, kOther, "操作员乙");
    Grant(*owner, kOther, kMaintenanceWindow, 3);
  }
  void OtherOperator(const QString& method, const QString& params) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QV_SERVER_BIN, {"call", method, params, "--store", QString::fromStdString(ConnAs(kOther)), "--user", kOther});
    ASSERT_TRUE(p.waitForFinished(60000)) << "qvserver did not end";
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
  }
  // "1:u1;2:u2": what the store holds, read afresh.
  QString Stored() {
    auto server = Server(kDemoOperator);
    std::string answer, error;
    EXPECT_GE(server->Call("Get_Ztfzrwh_List", "<p FundID=\"\"/>", answer, error), 0) << error;
    RecordsetPtr rs = XmlToRecordSet(answer);
    QStringList rows;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      rows << QString::fromStdString(rs->Value("L_ZTBH").ToString() + ":" + rs->Value("VC_FZR").ToString());
    return rows.join(";");
  }
  QStringList Ticked() {
    QStringList out;
    for (int i = 0; i < Frame()->SelectedList->Count(); ++i) {
      Variant k = Frame()->SelectedList->Get(i);
      out << QString::fromStdString(k[0].ToString() + ":" + k[1].ToString());
    }
    out.sort();
    return out;
  }
  // The edit dialog shown by the window: `script` plays the operator; the dialog's end is kept.
  void OnDialog(std::function<void(TFrmZTFZR_Edit&)> script) {
    dialogs_ = 0;
    Application()->ModalHook = [this, script](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      if (!d) return int(mrCancel);
      ++dialogs_;
      script(*d);
      return d->ModalResult() == mrNone ? int(mrCancel) : d->ModalResult();
    };
  }
  int dialogs_ = 0;
};
INSTANTIATE_TEST_SUITE_P(Stores, TwoOperatorTest, QV_STORE_BACKENDS);

TEST_P(TwoOperatorTest, StaleEditKeepsTheOtherPersonAndTheDialogStaysOpen) {
  Open();
  ClickRow(1);  // 成长一号, 张三 (u1)
  bool stayedOpen = false;
  OnDialog([&](TFrmZTFZR_Edit& d) {
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "u1");
    OtherOperator("Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u3\"/>");  // B gives it to 王五
    d.cbbFZR->SetCurrentValue("u2");
    d.BBtnOK->Click();
    stayedOpen = d.ModalResult() == mrNone;
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "u2");  // the operator's choice is kept
    d.BBtnCancel->Click();
  });
  window_->btnEdit->click();
  EXPECT_EQ(dialogs_, 1);
  EXPECT_TRUE(stayedOpen);
  // The box says who changed it and to whom, from the history.
  EXPECT_EQ(boxes_, (QStringList{"修改账套负责人|48|账套1的负责人已被他人修改，请刷新后重试\n账套1 成长一号 已被操作员乙改为王五"}));
  EXPECT_EQ(Stored(), "1:u3;2:u2;3:u3;4:u1");
  // The list was read again: it shows B's person, and the tick stayed on the account set.
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五", "李四", "王五", "张三"}));
  EXPECT_EQ(Ticked(), (QStringList{"1:u3"}));
}

// Deletes of the rows the operator saw: B changed or deleted some of them meanwhile.
struct StaleDeleteCase {
  const char* what;
  std::vector<int> ticked;  // rows, 1-based
  std::vector<std::pair<QString, QString>> other;  // B's calls while the question is open
  QString question;
  QString box;
  QString stored;
  QStringList shown;
  QStringList ticks;
};

TEST_P(TwoOperatorTest, StaleDeleteLeavesTheOtherOperatorsChange) {
  const StaleDeleteCase cases[] = {
      {"single: B gave the row to another person",
       {2},
       {{"Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u3\"/>"}},
       "确认删除|289|请确认是否删除当前所选的记录？\n2 稳健二号 李四",
       "删除账套负责人|16|账套2的负责人已被他人修改，请刷新后重试\n账套2 稳健二号 已被操作员乙改为王五",
       "1:u1;2:u3;3:u3;4:u1",
       {"张三", "王五", "王五", "张三"},
       {"2:u3"}},
      {"batch: one deleted by B, one given to another person, one deleted here",
       {1, 2, 3},
       {{"delete_Ztfzrwh_item", "<p FundID=\"2\"/>"}, {"Update_Ztfzrwh", "<p FundID=\"3\" FZR=\"u1\"/>"}},
       "批量删除|289|当前选择的记录有3条可删除，请确认是否批量删除？\n1 成长一号 张三\n2 稳健二号 李四\n3 价值三号 王五",
       "删除账套负责人|16|已删除1个账套，未删除2个：\n账套2的负责人已被他人删除\n账套3的负责人已被他人修改，请刷新后重试\n"
       "账套3 价值三号 已被操作员乙改为张三",
       "3:u1;4:u1",
       {"张三", "张三"},
       {"3:u1"}},
  };
  for (const StaleDeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    for (size_t i = 0; i < c.ticked.size(); ++i) ClickRow(c.ticked[i], i ? Qt::ControlModifier : Qt::NoModifier);
    boxes_.clear();
    onBox_ = [&](const QString& text) {
      if (text == c.question.section('|', 2, -1))
        for (const auto& [method, params] : c.other) OtherOperator(method, params);
    };
    answers_ = {IDOK};
    window_->btnDel->click();
    onBox_ = nullptr;
    EXPECT_EQ(boxes_, (QStringList{c.question, c.box}));
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Shown("VC_FZR"), c.shown);
    EXPECT_EQ(Ticked(), c.ticks);
    delete window_.data();
    // The next case starts from the fixture's assignments again.
    Raw()->Exec("DELETE FROM zt_fzr");
    for (auto [fund, who] : {std::pair{1, "u1"}, {2, "u2"}, {3, "u3"}, {4, "u1"}}) Call("Add_Ztfzrwh", fund, who);
  }
}

TEST_P(TwoOperatorTest, StaleAddAndUpdateSwitchesNothingBChangedAndAddsTheFreeOne) {
  Open();
  window_->cbztbh->SetComboValue("1,2,5");
  window_->cbztbhChange(window_->cbztbh);
  onBox_ = [&](const QString& text) {
    if (text.startsWith("账套1,2已经存在负责人是否更新？")) OtherOperator("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u1\"/>");
  };
  answers_ = {IDYES};
  bool closedWithOk = false;
  OnDialog([&](TFrmZTFZR_Edit& d) {
    d.cbbFZR->SetCurrentValue("u3");
    d.BBtnOK->Click();
    closedWithOk = d.ModalResult() == mrOk;
  });
  TakeCalls();
  window_->btnAdd->click();
  onBox_ = nullptr;
  EXPECT_TRUE(closedWithOk);  // 5 was added
  EXPECT_EQ(boxes_, (QStringList{"新建账套负责人|52|账套1,2已经存在负责人是否更新？\n账套1 成长一号 已有负责人 张三\n"
                                 "账套2 稳健二号 已有负责人 李四",
                                 "新增账套负责人|48|已保存1个账套，未保存2个：\n账套1,2：账套2的负责人已被他人修改，请刷新后重试\n"
                                 "账套2 稳健二号 已被操作员乙改为张三"}));
  EXPECT_EQ(window_->StatusMessage(), "已新增1个账套，2个未保存");
  QStringList calls = TakeCalls();
  EXPECT_TRUE(calls.contains("Update_Ztfzrwh <param FundID=\"1,2\" FZR=\"u3\" FZR_OLD=\"u1,u2\"/>")) << calls.join("\n").toStdString();
  // The batch update is all or nothing: 1 keeps 张三 too.
  EXPECT_EQ(Stored(), "1:u1;2:u1;3:u3;4:u1;5:u3");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "张三", "王五"}));
}

// F2 (edit), Enter and a double click (view) on a row B deleted after the list was read.
TEST_P(TwoOperatorTest, EditOrViewOfADeletedRowSaysSoAndReloads) {
  enum How { kF2, kEnter, kDoubleClick };
  for (How how : {kF2, kEnter, kDoubleClick}) {
    SCOPED_TRACE(int(how));
    Open();
    ClickRow(2);
    OtherOperator("delete_Ztfzrwh_item", "<p FundID=\"2\"/>");
    OnDialog([](TFrmZTFZR_Edit&) {});
    boxes_.clear();
    Grid()->setFocus();
    if (how == kF2) {
      QTest::keyClick(Grid(), Qt::Key_F2);
    } else if (how == kEnter) {
      QTest::keyClick(Grid(), Qt::Key_Return);
    } else {
      TColumnEh* col = Frame()->FindColumn("L_ZTBH", false);
      QPoint gp = Grid()->CellRect(col->Index() + Grid()->IndicatorOffset(), 2).center();
      QWidget* w = Grid()->childAt(gp);
      QCursor::setPos(Grid()->mapToGlobal(gp));
      QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(Grid(), gp));
    }
    QApplication::processEvents();
    EXPECT_EQ(dialogs_, 0);  // no empty dialog
    EXPECT_EQ(boxes_, (QStringList{"获取账套负责人信息|48|账套2的负责人已被他人删除"}));
    EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "价值三号", "红利四号"}));
    delete window_.data();
    Call("Add_Ztfzrwh", 2, "u2");
  }
}

// An import undone from the history: the batch's account sets go back, the list behind reloads,
// and the same batch (the row stays current) cannot be undone twice.
TEST_P(BulkWindowTest, UndoOfAnImportFromTheHistory) {
  Open();
  const QString path = WriteFile("u.csv", "账套,负责人\n1,u2\n5,u3\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  Application()->ModalHook = [](TForm*) { return int(mrOk); };
  window_->btnImport->click();
  ASSERT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u1;5:u3");

  ClickRow(1);
  QStringList history;
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    TFram_ZTFZRWH_History* fr = h->Frame;
    EXPECT_EQ(fr->DBGridEh1->CellText(fr->FindColumn("VC_CZLX", false)->Index(), 1), "导入");
    answers_ = {IDYES, IDOK, IDYES, IDOK};  // yes to the undo, ok to its report; then the same again
    h->btnUndo->click();
    history << fr->DBGridEh1->CellText(fr->FindColumn("VC_CZLX", false)->Index(), 1);
    // The list behind shows the undo while the history stays open, and the status line says it.
    EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
    EXPECT_TRUE(window_->StatusMessage().startsWith("已撤销批次")) << window_->StatusMessage().toStdString();
    EXPECT_TRUE(window_->StatusMessage().endsWith("（2个账套）")) << window_->StatusMessage().toStdString();
    h->btnUndo->click();
    return int(mrCancel);
  };
  boxes_.clear();
  window_->btnHistory->click();
  ASSERT_EQ(boxes_.size(), 4) << boxes_.join("\n").toStdString();
  EXPECT_TRUE(boxes_[1].startsWith("撤销|64|已撤销批次")) << boxes_[1].toStdString();
  EXPECT_TRUE(boxes_[1].endsWith("：2个账套")) << boxes_[1].toStdString();
  EXPECT_EQ(history, QStringList{"撤销"});  // the undo is the newest row of account set 1 now
  const QString batch = boxes_[1].section("批次", 1).section("：", 0, 0);
  // The question counts the whole batch and names each account set: who holds it, who gets it back.
  EXPECT_EQ(boxes_[0], "撤销|52|撤销批次" + batch + "的全部变更（2个账套）？\n1 成长一号 李四 → 张三\n5 指数五号 王五 → （无）");
  EXPECT_EQ(boxes_[3], "撤销|16|以下账套在批次" + batch + "之后又被修改，不能撤销：账套1（现为u1）、账套5（无负责人）");
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
}

}  // namespace
