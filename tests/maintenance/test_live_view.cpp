// The live view: another process's changes appear in the open window and its history.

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
  EXPECT_TRUE(window_->lblLive->Caption().startsWith("其他操作员修改了账套负责人"))
      << window_->lblLive->Caption().toStdString();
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

}  // namespace
