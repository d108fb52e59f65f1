// The maintenance window and the responsible-person list over a real store: the window as the
// host gets it, the tree, the picker's parameters, the tool bar by rights level, batch delete,
// export titles, the host's account-set message, and a whole round on PostgreSQL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include "listframe/Base_ListFrame.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/DataAccess.h"
#include "services/RepActions.h"
#include "services/VariantList.h"
#include "services/XmlOperator.h"
#include "services/qvComboBook.h"
#include "services/qvComboBoxValue.h"
#include "tests/server/StoreFixture.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class WindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    {
      auto owner = Raw();  // what qvserver init and the administrator do
      EnsureSchema(*owner);
      Store& st = *owner;
      AddAccount(st, 1, "成长一号", std::string("华夏成长一号混合型证券投资基金"));
      AddAccount(st, 2, "稳健二号", std::nullopt);
      AddAccount(st, 3, "价值三号", std::nullopt);
      AddAccount(st, 4, "红利四号", std::nullopt);
      AddAccount(st, 5, "指数五号", std::nullopt);
      AddUser(st, kDemoOperator, "系统管理员");
      AddUser(st, "u1", "张三");
      AddUser(st, "u2", "李四");
      AddUser(st, "u3", "王五");
      Grant(st, kDemoOperator, kMaintenanceWindow, 3);
    }
    std::string error;
    ASSERT_TRUE(OpenDataAccess(ConnAs(kDemoOperator), kDemoOperator, &error)) << error;
    for (auto [fund, who] : {std::pair{1, "u1"}, {2, "u2"}, {3, "u3"}, {4, "u1"}}) Call("Add_Ztfzrwh", fund, who);

    SetBusinessCallRecorder([this](const std::string& method, const std::string& params) {
      if (!quiet_) calls_ << QString::fromStdString(method + " " + params);
    });
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
      boxes_ << caption + "|" + QString::number(style) + "|" + text;
      if (onBox_) onBox_(text);
      return answers_.isEmpty() ? 1 : answers_.takeFirst();
    };
  }

  void TearDown() override {
    delete window_.data();
    SetBusinessCallRecorder(nullptr);
    Application()->MessageBoxHook = nullptr;
    Application()->ModalHook = nullptr;
    TRepExportExcel::SaveDialogHook = nullptr;
    TRepPrintAction::PdfPathHook = nullptr;
    CloseDataAccess();
    StoreTest::TearDown();
  }

  // A business call of the test itself, kept out of the recorded sequence.
  int Call(const std::string& method, int fund, const std::string& person = "") {
    TXMLOperator xml("<param/>");
    xml.SetElement("", {"FundID", "FZR"}, {Variant(fund), Variant(person)});
    Variant result;
    std::string error;
    bool was = quiet_;
    quiet_ = true;
    int r = BussinessMethod(method, xml.XmlText(), result, error);
    quiet_ = was;
    return r;
  }

  void SetLevel(int level) {
    auto server = Server(kDemoOperator);
    Grant(server->GetStore(), kDemoOperator, kMaintenanceWindow, level);
  }

  // The window as ZTFZRWH hands it to the host, with its tree built.
  TFrmZTFZRWH_Container* Open(bool build = true) {
    window_ = new TFrmZTFZRWH_Container(Application());
    window_->resize(1125, 529);
    window_->show();
    if (build) window_->BuildNavigatorTree();
    QApplication::processEvents();
    return window_;
  }

  TFram_ZTFZRWH_List* Frame() { return dynamic_cast<TFram_ZTFZRWH_List*>(window_->CurrentFrame()); }
  TDBGridEh* Grid() { return Frame()->DBGridEh1; }

  // A real click on a data row (1-based, as shown) in the account-set column.
  void ClickRow(int row, Qt::KeyboardModifiers mods = {}) {
    QApplication::processEvents();
    TColumnEh* c = Frame()->FindColumn("L_ZTBH", false);
    QRect r = Grid()->CellRect(c->Index() + Grid()->IndicatorOffset(), row);
    ASSERT_FALSE(r.isEmpty()) << "row " << row << " is not on screen";
    QPoint gp = r.center();
    QWidget* w = Grid()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, mods, w->mapFrom(Grid(), gp));
    QApplication::processEvents();
  }

  QStringList Shown(const char* field) {
    QStringList out;
    TColumnEh* c = Frame()->FindColumn(field, false);
    TDataSet* ds = Frame()->dsData->DataSet();
    for (int rec = 1; rec <= ds->RecordCount(); ++rec) out << Grid()->CellText(c->Index(), rec);
    return out;
  }

  QStringList TakeCalls() {
    QStringList c = calls_;
    calls_.clear();
    return c;
  }

  QPointer<TFrmZTFZRWH_Container> window_;
  QStringList calls_, boxes_;
  QList<int> answers_;
  std::function<void(const QString&)> onBox_;
  bool quiet_ = false;
};

class SqliteWindowTest : public WindowTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteWindowTest, ::testing::Values(std::string("sqlite")));

TEST_P(SqliteWindowTest, WindowStartsInvisibleWithAnEmptyTreeAndOnlyItsReportActions) {
  TFrmZTFZRWH_Container w(Application());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.tvYwlb->Items()->Count(), 0);
  EXPECT_EQ(w.Caption(), "账套负责人维护");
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

TEST_P(SqliteWindowTest, BatchDeleteAsksOnceDeletesEachTickedRowAndShowsEachFailure) {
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
  answers_ = {1};
  Frame()->acDel->Execute();
  ASSERT_EQ(boxes_.size(), 3);
  EXPECT_EQ(boxes_[0], "批量删除|289|当前选择的记录有3条可删除，请确认是否批量删除？");
  EXPECT_TRUE(boxes_[1].startsWith("删除账套负责人|16|")) << boxes_[1].toStdString();
  EXPECT_TRUE(boxes_[2].startsWith("删除账套负责人|16|")) << boxes_[2].toStdString();
  EXPECT_EQ(TakeCalls(), (QStringList{"delete_Ztfzrwh_item <Param FundID=\"1\"/>",
                                      "delete_Ztfzrwh_item <Param FundID=\"2\"/>",
                                      "delete_Ztfzrwh_item <Param FundID=\"3\"/>",
                                      "Get_Ztfzrwh_List <param FundID=\"\" FundName=\"\"/>"}));
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"红利四号"}));
  EXPECT_EQ(Frame()->SelectedList->Count(), 0);  // the deleted rows' ticks are gone
}

TEST_P(SqliteWindowTest, DeleteOfOneRowAsksTheSingleQuestionAndCancelKeepsEverything) {
  Open();
  ClickRow(2);
  TakeCalls();
  answers_ = {2};
  Frame()->acDel->Execute();
  EXPECT_EQ(boxes_, (QStringList{"确认删除|289|请确认是否删除当前所选的记录？"}));
  EXPECT_TRUE(TakeCalls().isEmpty());  // no delete, no reload
  answers_ = {1};
  Frame()->acDel->Execute();
  EXPECT_EQ(TakeCalls(), (QStringList{"delete_Ztfzrwh_item <Param FundID=\"2\"/>",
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

// The whole round through the tool bar: add, edit, view and delete.
class RoundTest : public WindowTest {};
INSTANTIATE_TEST_SUITE_P(Stores, RoundTest, QV_STORE_BACKENDS);

TEST_P(RoundTest, AddEditViewAndDeleteThroughTheToolBar) {
  Open();
  window_->cbztbh->SetComboValue("5");
  window_->cbztbhChange(window_->cbztbh);
  EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
  TakeCalls();

  Application()->ModalHook = [](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    if (!d) return int(mrCancel);
    d->cbbFZR->SetCurrentValue("u2");
    d->BBtnOKClick(nullptr);
    return d->ModalResult();
  };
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
  answers_ = {1};
  window_->btnDel->click();
  EXPECT_TRUE(Shown("L_ZTBH").isEmpty());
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
