// The maintenance window open over PostgreSQL while the server restarts or stops: each reload
// that fails shows the error in a message box, the window and its rows stay, and a later reload
// works again once the server is back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QApplication>

#include "ReliabilitySupport.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/DataAccess.h"

namespace {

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
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    boxes << caption + "|" + QString::number(style) + "|" + text;
    return 1;
  };
  QPointer<TFrmZTFZRWH_Container> window = new TFrmZTFZRWH_Container(Application());
  window->resize(1125, 529);
  window->show();
  window->BuildNavigatorTree();
  QApplication::processEvents();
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
  reload();  // the connection broke under the window: one box, the rows stay
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("获取账套负责人数据错误|16|数据库错误：数据库连接中断")) << boxes[0].toStdString();
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);
  reload();  // the connection is back
  EXPECT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);

  pgctl("stop");
  reload();
  reload();
  ASSERT_EQ(boxes.size(), 3);
  EXPECT_TRUE(boxes[2].startsWith("获取账套负责人数据错误|16|数据库错误：")) << boxes[2].toStdString();
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->CurrentFrame(), frame);
  pgctl("start");
  reload();
  if (boxes.size() == 4) reload();  // the first call after the start may still find the old connection
  EXPECT_LE(boxes.size(), 4);
  EXPECT_EQ(frame->dsData->DataSet()->RecordCount(), rows);

  delete window.data();
  QApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  CloseDataAccess();
}

}  // namespace
