// The maintenance window and the responsible-person list over a real store: the window as the
// host gets it, the tree, the picker's parameters, the tool bar by rights level, batch delete,
// export titles, the host's account-set message, the history, and a whole round on each store.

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

// The tool buttons' tips name their Alt+letter and the key of their action, and both keys do what
// the button does, the focus staying in the grid.
TEST_P(ChosenRowsTest, ToolTipsNameTheKeysAndTheKeysWork) {
  Open();
  EXPECT_TRUE(Frame()->isVisible());  // made after the window showed
  ClickRow(1);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));  // the Alt letters work in the active window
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
      {window_->btnAdd, "新建 (Alt+X, Ins)", Qt::Key_Insert, "dialog 账套负责人－新建"},
      {window_->btnEdit, "编辑 (Alt+B, F2)", Qt::Key_F2, "dialog 账套负责人－编辑"},
      {window_->BtnOpen, "查看 (Alt+C, Enter)", Qt::Key_Return, "dialog 账套负责人－查看"},
      {window_->btnDel, "删除 (Alt+D, Del)", Qt::Key_Delete, "box 确认删除"},
      {window_->btnRefresh, "刷新 (Alt+R, F5)", Qt::Key_F5, "call Get_Ztfzrwh_List"},
      {window_->btnClose, "关闭 (Alt+G)", 0, ""},
      {window_->btnExcel, "导出 (Alt+E)", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    EXPECT_EQ(c.button->toolTip(), QString(c.tip));
    if (!c.key) continue;
    for (const QKeySequence& key : {QKeySequence(c.key), c.button->Accelerator()}) {
      SCOPED_TRACE(key.toString().toStdString());
      dialog.clear();
      boxes_.clear();
      answers_ = {IDCANCEL};
      TakeCalls();
      window_->activateWindow();
      Grid()->setFocus();
      QApplication::processEvents();
      QTest::keyClick(Grid(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
      QApplication::processEvents();
      QString effect;
      if (!dialog.isEmpty()) effect = "dialog " + dialog;
      else if (!boxes_.isEmpty()) effect = "box " + boxes_[0].section('|', 0, 0);
      else if (QStringList calls = TakeCalls(); !calls.isEmpty()) effect = "call " + calls[0].section(' ', 0, 0);
      EXPECT_EQ(effect, c.effect);
      if (!c.effect.startsWith("dialog")) EXPECT_TRUE(Grid()->hasFocus());
    }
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

}  // namespace
