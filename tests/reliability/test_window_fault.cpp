// The maintenance window open over PostgreSQL while the server restarts or stops: the first reload
// after a restart works (the lost connection is made again once), each reload while the server is
// down shows one plain Chinese sentence, the window and its rows stay, and the first reload once
// the server is back works.

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include <QApplication>

#include "ReliabilitySupport.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Label.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/dataaccess/DataAccess.h"
#include "services/core/ADOData.h"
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

// Notices anybody may send only prompt a cheap question: a flood of them from a role with no
// rights makes no reload and no message; a real change by another operator still arrives.
TEST(WindowFaults, NoticesThatChangeNothingChangeNothing) {
  TempDir dir;
  PrivatePgServer pg(dir.Path() + "/pg");
  QV_REQUIRE_PRIVATE_PG(pg);
  const std::string& conn = pg.Conn();
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    ASSERT_TRUE(LoadDemoData(*store));
  }
  ASSERT_TRUE(PgExec(conn, "CREATE ROLE qvflood LOGIN"));
  std::string error;
  ASSERT_TRUE(OpenDataAccess(AsOperator(conn, kDemoOperator), kDemoOperator, &error)) << error;
  QStringList boxes;
  RecordBoxes(boxes);
  QPointer<TFrmZTFZRWH_Container> window = OpenWindow();
  auto* frame = dynamic_cast<TFram_ZTFZRWH_List*>(window->CurrentFrame());
  ASSERT_NE(frame, nullptr);
  std::atomic<int> reloads{0};
  SetBusinessCallRecorder([&](const std::string& method, const std::string&) {
    if (method == "Get_Ztfzrwh_List") ++reloads;
  });
  // 50 notices a second on the store's channel, for a few seconds: a dozen looks and several
  // reload spacings, enough to show that none of them makes work.
  constexpr int kSeconds = 4;
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    PGconn* c = PQconnectdb(AsOperator(conn, "qvflood").c_str());
    for (int i = 0; i < 50 * kSeconds && !stop && PQstatus(c) == CONNECTION_OK; ++i) {
      PQclear(PQexec(c, "NOTIFY \"qv_zt_fzr.public\", 'forged'"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PQfinish(c);
  });
  PumpUntil(kSeconds * 1000 + 500, nullptr);
  stop = true;
  flood.join();
  EXPECT_EQ(reloads.load(), 0);
  EXPECT_EQ(window->lblLive->Caption(), "");
  EXPECT_EQ(window->StatusMessage(), "");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

  // A real change by another operator: one reload, and the line says so.
  ASSERT_TRUE(PgExec(conn, "UPDATE zt_fzr SET vc_fzr = 'zhaolei' WHERE l_ztbh = 1"));
  EXPECT_TRUE(PumpUntil(3000, [&] { return HolderShown(frame, 1) == "zhaolei"; }));
  EXPECT_EQ(reloads.load(), 1);
  EXPECT_TRUE(window->lblLive->Caption().startsWith("其他操作员修改了账套负责人")) << window->lblLive->Caption().toStdString();

  SetBusinessCallRecorder(nullptr);
  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  CloseDataAccess();
  PgExec(conn, "DROP ROLE qvflood");
}

// The live view after a server restart: the window's look finds the session gone, connects
// again, listens again and reloads once; a write after the restart reaches it within 3 s. While
// the server is down the status line says so, and says when it is back.
TEST(WindowFaults, LiveViewSurvivesAServerRestart) {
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
  const QString title = window->Caption();
  ASSERT_TRUE(title.endsWith("/" + QString::fromStdString("qvtest"))) << title.toStdString();

  ASSERT_EQ(HolderShown(frame, 1), "lina");
  ASSERT_EQ(pg.Control("restart").status, 0);
  ASSERT_TRUE(PgExec(conn, "UPDATE zt_fzr SET vc_fzr = 'zhaolei' WHERE l_ztbh = 1"));
  const auto written = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil(3000, [&] { return HolderShown(frame, 1) == "zhaolei"; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
  std::cout << "[live view] a write after the restart shown after " << seconds << " s" << std::endl;
  EXPECT_LT(seconds, 3.0);
  // And the one after that, by notice on the new session.
  ASSERT_TRUE(PgExec(conn, "UPDATE zt_fzr SET vc_fzr = 'wangfang' WHERE l_ztbh = 1"));
  EXPECT_TRUE(PumpUntil(3000, [&] { return HolderShown(frame, 1) == "wangfang"; }));

  ASSERT_EQ(pg.Control("stop").status, 0);
  EXPECT_TRUE(PumpUntil(3000, [&] { return window->StatusMessage().startsWith("无法连接数据库服务器，正在重新连接"); }))
      << window->StatusMessage().toStdString();
  ASSERT_EQ(pg.Control("start").status, 0);
  EXPECT_TRUE(PumpUntil(3000, [&] { return window->StatusMessage().startsWith("数据库连接已恢复"); }))
      << window->StatusMessage().toStdString();
  ASSERT_TRUE(PgExec(conn, "UPDATE zt_fzr SET vc_fzr = 'zhouqiang' WHERE l_ztbh = 1"));
  EXPECT_TRUE(PumpUntil(3000, [&] { return HolderShown(frame, 1) == "zhouqiang"; }));
  EXPECT_EQ(window->Caption(), title);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  CloseDataAccess();
}

}  // namespace
