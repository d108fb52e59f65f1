// Two operators on one store: stale edits and deletes leave the other operator's change.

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
    p.start(QV_SERVER_BIN,
            {"call", method, params, "--store", QString::fromStdString(ConnAs(kOther)), "--user", kOther});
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
  EXPECT_EQ(
      boxes_,
      (QStringList{"修改账套负责人|48|账套1的负责人已被他人修改，请刷新后重试\n账套1 成长一号 已被操作员乙改为王五"}));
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
       "批量删除|289|当前选择的记录有3条可删除，请确认是否批量删除？\n1 成长一号 张三\n2 稳健二号 李四\n3 价值三号 "
       "王五",
       "删除账套负责人|16|"
       "已删除1个账套，未删除2个：\n账套2的负责人已被他人删除\n账套3的负责人已被他人修改，请刷新后重试\n"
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
    if (text.startsWith("账套1,2已经存在负责人是否更新？"))
      OtherOperator("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u1\"/>");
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
  EXPECT_EQ(
      boxes_,
      (QStringList{"新建账套负责人|52|账套1,2已经存在负责人是否更新？\n账套1 成长一号 已有负责人 张三\n"
                   "账套2 稳健二号 已有负责人 李四",
                   "新增账套负责人|48|已保存1个账套，未保存2个：\n账套1,2：账套2的负责人已被他人修改，请刷新后重试\n"
                   "账套2 稳健二号 已被操作员乙改为张三"}));
  EXPECT_EQ(window_->StatusMessage(), "已新增1个账套，2个未保存");
  QStringList calls = TakeCalls();
  EXPECT_TRUE(calls.contains("Update_Ztfzrwh <param FundID=\"1,2\" FZR=\"u3\" FZR_OLD=\"u1,u2\"/>"))
      << calls.join("\n").toStdString();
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

}  // namespace
