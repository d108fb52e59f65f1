// The maintenance window open over PostgreSQL while the server restarts or stops: the first reload
// after a restart works (the lost connection is made again once), each reload while the server is
// down shows one plain Chinese sentence, the window and its rows stay, and the first reload once
// the server is back works.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QApplication>

#include "ReliabilitySupport.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/dataaccess/DataAccess.h"
#include "services/core/VariantList.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"

namespace {

// Message boxes as "caption|style|text", each answered with OK.
void RecordBoxes(QStringList& boxes) {
  Application()->MessageBoxHook = [&boxes](const QString& text, const QString& caption, int style) {
    boxes << caption + "|" + QString::number(style) + "|" + text;
    return IDOK;
  };
}

// The maintenance window as the host gets it, with its tree built and its list loaded.
QPointer<TFrmZTFZRWH_Container> OpenWindow() {
  QPointer<TFrmZTFZRWH_Container> window = new TFrmZTFZRWH_Container(Application());
  window->resize(1125, 529);
  window->show();
  window->BuildNavigatorTree();
  QApplication::processEvents();
  return window;
}

TEST(WindowFaults, ListKeepsWorkingAcrossAPostgreSQLRestart) {
  TempDir dir;
  PrivatePgServer pg(dir.Path() + "/pg");
  QV_REQUIRE_PRIVATE_PG(pg);
  const std::string& conn = pg.Conn();
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    ASSERT_TRUE(LoadDemoData(*store));
  }
  std::string error;
  ASSERT_TRUE(OpenDataAccess(AsOperator(conn, kDemoOperator), kDemoOperator, &error)) << error;
  QStringList boxes;
  RecordBoxes(boxes);
  QPointer<TFrmZTFZRWH_Container> window = OpenWindow();
  auto* frame = dynamic_cast<TFram_ZTFZRWH_List*>(window->CurrentFrame());
  ASSERT_NE(frame, nullptr);
  const int rows = frame->dsData->DataSet()->RecordCount();
  EXPECT_EQ(rows, 80);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

  auto pgctl = [&](const std::string& what) {
    ChildResult r = pg.Control(what);
    ASSERT_EQ(r.status, 0) << r.out;
  };
  auto reload = [&] {
    frame->acRefresh->Execute();
    QApplication::processEvents();
  };

  pgctl("restart");
  reload();  // the connection broke under the window: made again, and the reload works
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);

  pgctl("stop");
  reload();
  reload();
  ASSERT_EQ(boxes.size(), 2);
  for (const QString& box : boxes) {
    EXPECT_TRUE(box.startsWith("获取账套负责人数据错误|16|与数据库的连接已中断，请稍后重试（")) << box.toStdString();
    EXPECT_TRUE(box.endsWith("）")) << box.toStdString();
  }
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->CurrentFrame(), frame);
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);
  pgctl("start");
  reload();  // the first F5 once the server is back
  EXPECT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);

  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  CloseDataAccess();
}

// The server stops in the middle of a save of many account sets (an add of 300, then a batch
// delete of the 100 saved): the save stops at the first call that finds it gone and one box says
// how many were saved and why the rest were not; the add dialog does not close as if all were saved.
TEST(WindowFaults, ServerStoppedDuringASaveOfManyAccountSetsGivesOneSummary) {
  TempDir dir;
  PrivatePgServer pg(dir.Path() + "/pg");
  QV_REQUIRE_PRIVATE_PG(pg);
  const std::string& conn = pg.Conn();
  QStringList codes;
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    ASSERT_TRUE(LoadDemoData(*store));
    StoreTransaction t(*store, true);
    for (int i = 1001; i <= 1300; ++i) {
      AddAccount(*store, i, "批量账套" + std::to_string(i), std::nullopt);
      codes << QString::number(i);
    }
    t.Commit();
  }
  auto savedOf = [&] {
    std::unique_ptr<Store> store = OpenStore(conn);
    return CountOf(*store, "SELECT COUNT(*) FROM zt_fzr WHERE l_ztbh > 1000");
  };
  std::string error;
  ASSERT_TRUE(OpenDataAccess(AsOperator(conn, kDemoOperator), kDemoOperator, &error)) << error;
  QStringList boxes;
  RecordBoxes(boxes);
  // Stops the server before the n-th call of `method`.
  int calls = 0;
  auto stopBefore = [&](const char* method, int n) {
    calls = 0;
    SetBusinessCallRecorder([&, method, n](const std::string& m, const std::string&) {
      if (m == method && ++calls == n) {
        ChildResult r = pg.Control("stop");
        ASSERT_EQ(r.status, 0) << r.out;
      }
    });
  };
  QPointer<TFrmZTFZRWH_Container> window = OpenWindow();
  auto* frame = dynamic_cast<TFram_ZTFZRWH_List*>(window->CurrentFrame());
  ASSERT_NE(frame, nullptr);
  window->cbztbh->SetComboValue(codes.join(","));
  window->cbztbhChange(window->cbztbh);
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

  bool stayedOpen = false;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    if (!d) return int(mrCancel);
    d->cbbFZR->SetCurrentValue("wangfang");
    d->BBtnOKClick(nullptr);
    stayedOpen = d->ModalResult() == mrNone;
    return int(mrCancel);
  };
  stopBefore("Add_Ztfzrwh", 101);
  window->btnAdd->click();
  SetBusinessCallRecorder(nullptr);
  EXPECT_EQ(calls, 101);  // nothing was tried after the failed call
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_TRUE(boxes[0].startsWith("新增账套负责人|48|已保存100个账套，未保存200个：\n与数据库的连接已中断，请稍后重试（")) << boxes[0].toStdString();
  ASSERT_EQ(pg.Control("start").status, 0);
  EXPECT_EQ(savedOf(), 100);

  // The list shows the 100 saved; all are ticked and deleted, and the server stops again.
  boxes.clear();
  frame->acRefresh->Execute();
  if (!boxes.isEmpty()) {  // the first call after the start may still find the old connection
    boxes.clear();
    frame->acRefresh->Execute();
  }
  ASSERT_EQ(frame->dsData->DataSet()->RecordCount(), 100);
  frame->GridTitleClick(frame->FindColumn("_Select", false));  // the tick column's title: all
  ASSERT_EQ(frame->SelectedList->Count(), 100);
  Application()->UpdateActions();
  stopBefore("delete_Ztfzrwh_item", 41);
  window->btnDel->click();
  SetBusinessCallRecorder(nullptr);
  EXPECT_EQ(calls, 41);
  ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
  EXPECT_TRUE(boxes[0].startsWith("批量删除|289|当前选择的记录有100条可删除，请确认是否批量删除？\n")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].endsWith("\n等共100个账套")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[1].startsWith("删除账套负责人|16|已删除40个账套，未删除60个：\n与数据库的连接已中断，请稍后重试（")) << boxes[1].toStdString();
  ASSERT_EQ(pg.Control("start").status, 0);
  EXPECT_EQ(savedOf(), 60);

  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  Application()->ModalHook = nullptr;
  CloseDataAccess();
}

}  // namespace
