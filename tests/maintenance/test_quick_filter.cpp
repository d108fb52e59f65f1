/*
 * Drives the list's quick filter through simulated key presses and checks the rows shown, the
 * status line and the calls made to the store. The fixture's helpers build on each other: Find
 * focuses the box and clears it, Type turns text into key presses, and Key delivers each one and
 * lets the window react. The tests open the window first, then combine the filter with the person
 * filter, the picker, ticked rows and reloads, including one caused by a second process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include "listframe/Base_ListFrame.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Label.h"
#include "services/core/VariantList.h"
#include "services/dataaccess/DataAccess.h"
#include "tests/server/StoreFixture.h"

#include "tests/maintenance/WindowFixture.h"

namespace {

// The quick filter in the top panel, typed into as an operator does: Ctrl+F, letters, Esc.
class QuickFilterWindowTest : public WindowTest {
 protected:
  // The event goes to the native window rather than to a widget, so it takes the route of a real
  // key press: shortcuts such as Ctrl+F are tried, and other keys reach whichever widget has the
  // focus.
  void Key(Qt::Key k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, window_->windowHandle(), k, text, mods);
    QApplication::processEvents();
  }
  // Qt's codes for Latin letters equal their upper-case ASCII values, hence toUpper for the key
  // while the text keeps the typed case. Chinese characters have no such code and travel in the
  // text alone.
  void Type(const QString& s) {
    for (QChar c : s) Key(c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown, QString(c));
  }
  // Ctrl+F from the grid, then the text over whatever the box held.
  void Find(const QString& typed) {
    window_->Activate();
    Grid()->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_F, QString(), Qt::ControlModifier);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the text
    // untyped.
    ASSERT_EQ(QApplication::focusWidget(), window_->edFind) << "Ctrl+F reaches the quick filter";
    window_->edFind->selectAll();
    Key(Qt::Key_Backspace);
    Type(typed);
  }
  const QStringList kAll{"成长一号", "稳健二号", "价值三号", "红利四号"};
};
INSTANTIATE_TEST_SUITE_P(Stores, QuickFilterWindowTest, QV_STORE_BACKENDS);

TEST_P(QuickFilterWindowTest, TypingNarrowsByNumberNamePinyinOrPersonAndEscClears) {
  Open();
  EXPECT_EQ(window_->lblFind->Caption(), "查找");
  TakeCalls();
  struct Case {
    const char* typed;
    QStringList shown;
  };
  const Case kCases[] = {
      {"3", {"价值三号"}},                          // the number
      {"稳健", {"稳健二号"}},                       // a part of the name
      {"hl", {"红利四号"}},                         // the name's pinyin initials
      {"wenjian", {"稳健二号"}},                    // full pinyin
      {"王五", {"价值三号"}},                       // the person's name
      {"zhangs", {"成长一号", "红利四号"}},             // the person's pinyin
      {"HL", {"红利四号"}},                         // letter case does not matter
      {"无此", {}},
  };
  // The cases share one window, each replacing the text of the one before. The last matches
  // nothing, which is why the status line after the loop shows 0 of 4.
  for (const Case& c : kCases) {
    Find(QString::fromUtf8(c.typed));
    EXPECT_EQ(window_->edFind->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(Shown("L_ZTBH"), c.shown) << c.typed;
  }
  EXPECT_TRUE(TakeCalls().isEmpty()) << "filtering loaded rows reloads nothing";
  EXPECT_EQ(window_->StatusCounts(), "显示 0 / 共 4 条，已选 0 条");

  Key(Qt::Key_Escape);
  EXPECT_EQ(window_->edFind->text(), "");
  EXPECT_EQ(window_->QuickFilter(), "");
  EXPECT_EQ(Shown("L_ZTBH"), kAll);
  EXPECT_EQ(window_->StatusCounts(), "显示 4 / 共 4 条，已选 0 条");
}

TEST_P(QuickFilterWindowTest, WorksWithThePersonFilterAndThePickerAndOverAReload) {
  Open();
  Find("hao");  // every name ends in 号
  EXPECT_EQ(Shown("L_ZTBH"), kAll);
  window_->SetPersonFilter("u1");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));
  Find("hl");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"红利四号"}));
  Frame()->acRefresh->Execute();
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"红利四号"}));
  window_->cbztbh->SetComboValue("1,2,3");
  window_->cbztbhChange(window_->cbztbh);
  // Account set 4 is the only row matching both "hl" and u1, and the picker has just left it out,
  // so nothing remains.
  EXPECT_EQ(Shown("L_ZTBH"), QStringList{}) << "the picker loads, the filters show";
  window_->SetPersonFilter("");
  Find("j");  // 价值三号, 稳健二号 (jian)
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"稳健二号", "价值三号"}));
  EXPECT_EQ(window_->StatusCounts(), "显示 2 / 共 3 条，已选 0 条");
}

TEST_P(QuickFilterWindowTest, TicksOnRowsItHidesAreDroppedAndTheStatusLineSaysSo) {
  Open();
  ClickRow(1);
  ClickRow(2, Qt::ControlModifier);
  ClickRow(3, Qt::ControlModifier);
  ClickRow(4, Qt::ControlModifier);
  ASSERT_EQ(Frame()->SelectedList->Count(), 4);
  Find("3");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"价值三号"}));
  EXPECT_EQ(Frame()->SelectedList->Count(), 1);
  // Four were ticked and only account set 3 stays visible, so 4 - 1 = 3 ticks are dropped.
  EXPECT_EQ(window_->StatusMessage(), "3个勾选的行已隐藏，已取消勾选");
  Application()->UpdateActions();
  EXPECT_EQ(window_->StatusCounts(), "显示 1 / 共 4 条，已选 1 条");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Shown("L_ZTBH"), kAll);
  EXPECT_EQ(Frame()->SelectedList->Count(), 1) << "showing rows again ticks nothing";
}

// Another process gives an account set to the person typed: the live view's reload shows it, the
// filter still on.
TEST_P(QuickFilterWindowTest, ALiveReloadFromAnotherProcessKeepsTheFilter) {
  Open();
  Find("zhangs");
  ASSERT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));
  const std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver call Update_Ztfzrwh '<p FundID=\"2\" FZR=\"u1\"/>' --store '" +
                          ConnAs(kDemoOperator) + "' --user " + kDemoOperator + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // qWait runs the event loop, without which the reload could not arrive. The wait ends as soon as
  // three rows show; after five seconds the check below reports the failure.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000 && Shown("L_ZTBH").size() != 3) QTest::qWait(10);
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "稳健二号", "红利四号"}));
  EXPECT_EQ(window_->edFind->text(), "zhangs");
  EXPECT_EQ(window_->QuickFilter(), "zhangs");
}

}  // namespace
