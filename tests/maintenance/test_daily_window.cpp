// Daily use of the window: the person filter beside the picker, ticks under it, the status line.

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
  // Everyone, then the users by name in pinyin order: an empty entry first.
  EXPECT_EQ(window_->cbFZR->ItemsList(), (QStringList{"", "李四", "王五", "系统管理员", "张三"}));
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
  ClickRow(1);  // 成长一号, 张三
  ClickRow(2, Qt::ControlModifier);  // 稳健二号, 李四
  ClickRow(3, Qt::ControlModifier);  // 价值三号, 王五
  ClickRow(4, Qt::ControlModifier);  // 红利四号, 张三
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
  EXPECT_EQ(boxes_[0],
            "批量删除|289|当前选择的记录有2条可删除，请确认是否批量删除？\n1 成长一号 张三\n4 红利四号 张三");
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
  EXPECT_TRUE(window_->lblMessage->Caption().endsWith("导出 结果.xlsx"))
      << window_->lblMessage->Caption().toStdString();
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
