// 负责情况 through the real window on both stores: the bars and the days against the store, the
// clicks on them, the unassigned account sets and their adding, the painted picture read back by
// its figures, the live view, the export and the print.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>

#include "maintenance/qvZTFZRWH_Carry.h"
#include "maintenance/qvZTFZRWH_Chart.h"
#include "platform/ui/Component.h"
#include "pubutils/qvPubUtils.h"
#include "services/ui/OperatorLayout.h"
#include "tests/maintenance/WindowFixture.h"

namespace {

// DatabaseDate() counts days from 1899-12-30 with the time as a fraction. The floor drops the
// time: 2.75 becomes day 2, which is 1900-01-01.
QDate Today() { return QDate(1899, 12, 30).addDays(qint64(std::floor(DatabaseDate()))); }

class CarryTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // asked for here before the store is used.
    if (HasFatalFailure() || IsSkipped()) return;
    auto owner = Raw();
    AddAccount(*owner, 6, "债券六号", std::nullopt);
    AddAccount(*owner, 7, "货币七号", std::nullopt);
    // u1 and u2 tie at two, u3 holds one, the operator none; 5 and 6 have nobody.
    Call("Add_Ztfzrwh", 7, "u2");
    // Older changes on days of their own, written as the history stores them.
    const QDate today = Today();
    // The ages test the edges of the 30 days shown: 29 days ago is the first day inside, 30 the
    // first outside, and 45 well outside. Two changes and a deletion share one day, so a column
    // gets more than one kind.
    const struct {
      int daysAgo;
      const char* kind;
    } older[] = {{3, "修改"},  {3, "修改"},  {3, "删除"},  {10, "导入"},
                 {10, "移交"}, {29, "撤销"}, {30, "新增"}, {45, "修改"}};
    // Raised before use, so the rows get batches 9001 to 9008 and no two of them share one.
    int batch = 9000;
    for (const auto& o : older)
      owner->Exec(
          "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7)",
          {int64_t{1}, std::string("u1"), std::string("u2"), std::string("op"),
           today.addDays(-o.daysAgo).toString("yyyy-MM-dd 10:00:00").toStdString(), std::string(o.kind),
           int64_t{++batch}});
    // An invalid temporary directory would give no usable path, so this is checked first. The
    // variable is set before a test opens the window, so that settings kept under XDG_CONFIG_HOME
    // go into the test's own directory.
    ASSERT_TRUE(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }
  void TearDown() override {
    // The operator and the hook are not members of the fixture and would carry over into the next
    // test. The hook also holds a reference to a local of the test that set it.
    layout::SetOperator(QString());
    TFrmZTFZRWH_Carry::PdfPathHook = nullptr;
    WindowTest::TearDown();
  }

  // Opened as the operator does: a click on the tool bar's button.
  TFrmZTFZRWH_Carry* OpenCarry() {
    auto* button = window_->findChild<TToolButton*>("btnCarry");
    EXPECT_NE(button, nullptr);
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    auto* carry = window_->findChild<TFrmZTFZRWH_Carry*>();
    EXPECT_NE(carry, nullptr);
    if (carry) {
      carry->resize(820, 700);
      QApplication::processEvents();
    }
    return carry;
  }

  QStringList BarTexts(TFrmZTFZRWH_Carry* c) {
    QStringList out;
    for (int i = 0; i < int(c->chBars->Bars().size()); ++i) out << c->chBars->BarText(i);
    return out;
  }

  // The store's own count per person and of account sets nobody holds.
  std::map<std::string, int> StoreCounts() {
    std::map<std::string, int> n;
    auto owner = Raw();
    owner->Query("SELECT vc_fzr, COUNT(*) FROM zt_fzr GROUP BY vc_fzr", {},
                 [&](const SqlRow& r) { n[std::string(r.Text(0))] = int(r.Int(1)); });
    // Account sets without a holder do not appear in zt_fzr, so they need a query of their own. A
    // COUNT without GROUP BY gives one row even when it is zero, so the entry 未分配 exists and at()
    // finds it.
    owner->Query(
        "SELECT COUNT(*) FROM zt_account a WHERE NOT EXISTS (SELECT 1 FROM zt_fzr f WHERE f.l_ztbh = a.l_ztbh)", {},
        [&](const SqlRow& r) { n["未分配"] = int(r.Int(0)); });
    return n;
  }

  // A real click in the middle of a row of the bars.
  void ClickBar(TFrmZTFZRWH_Carry* c, int i) {
    c->sbBars->ensureVisible(0, c->chBars->RowRect(i).center().y());
    QTest::mouseClick(c->chBars, Qt::LeftButton, {}, c->chBars->RowRect(i).center());
    QApplication::processEvents();
  }

  QTemporaryDir config_;
};

INSTANTIATE_TEST_SUITE_P(Stores, CarryTest, QV_STORE_BACKENDS);

// There are seven account sets, five of them held, and each share is of all seven: 2/7 shows as
// 28.6% and 1/7 as 14.3%.
TEST_P(CarryTest, TheBarsCountWhatTheStoreHoldsOverThePickersAccountSets) {
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  // Ties in pinyin order (李 before 张), the operator who holds none, 未分配 last.
  EXPECT_EQ(BarTexts(c), (QStringList{"李四  2（28.6%）", "张三  2（28.6%）", "王五  1（14.3%）",
                                      "系统管理员  0（0.0%）", "未分配  2（28.6%）"}));
  const auto store = StoreCounts();
  for (const auto& p : c->Figures().people) {
    auto it = store.find(p.code.toStdString());
    EXPECT_EQ(p.count, it == store.end() ? 0 : it->second) << p.code.toStdString();
  }
  EXPECT_EQ(int(c->Figures().unassigned.size()), store.at("未分配"));

  // Over the account sets the picker chose, redrawn with the list.
  window_->cbztbh->SetComboValue("1,2,5");
  QApplication::processEvents();
  // Of the three chosen, 1 is held by u1, 2 by u2 and 5 by nobody, so each counts as a third.
  // People who hold none of them keep a bar at zero.
  EXPECT_EQ(BarTexts(c), (QStringList{"李四  1（33.3%）", "张三  1（33.3%）", "王五  0（0.0%）",
                                      "系统管理员  0（0.0%）", "未分配  1（33.3%）"}));
  EXPECT_TRUE(c->lblScope->text().startsWith("选定账套：3个账套"));
}

TEST_P(CarryTest, AClickOnAPersonFiltersTheListAndOnUnassignedListsAndAddsThem) {
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  ClickBar(c, 1);  // 张三
  EXPECT_EQ(window_->PersonFilter(), "u1");
  EXPECT_EQ(window_->cbFZR->Text(), "张三");
  EXPECT_EQ(Shown("L_ZTBH"), (QStringList{"成长一号", "红利四号"}));

  // The list is filtered to u1 by now, but the bars still cover all account sets, so 未分配 is still
  // the fifth.
  ClickBar(c, 4);  // 未分配
  ASSERT_TRUE(c->pnlUnassigned->isVisible());
  QStringList listed;
  for (int i = 0; i < c->lstUnassigned->count(); ++i) listed << c->lstUnassigned->item(i)->text();
  EXPECT_EQ(listed, (QStringList{"5 指数五号", "6 债券六号"}));
  EXPECT_EQ(c->lblUnassigned->text(), "未分配负责人的账套：2个");
  ASSERT_TRUE(c->btnAddUnassigned->isEnabled());

  // 新建 opens the add dialog with exactly them chosen.
  QString chosenInDialog;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    if (!d) return int(mrCancel);
    // Read before the dialog is confirmed, to show what the chart handed over and not what the
    // test chose.
    chosenInDialog = d->cbZT->ComboValue();
    d->cbbFZR->SetCurrentValue("u3");
    d->BBtnOKClick(nullptr);
    return d->ModalResult();
  };
  QTest::mouseClick(c->btnAddUnassigned, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(chosenInDialog, "5,6");
  const auto store = StoreCounts();
  // The one u3 held before plus 5 and 6. That is 3/7, or 42.9%, and moves 王五 to the first bar.
  EXPECT_EQ(store.at("u3"), 3);
  EXPECT_EQ(store.at("未分配"), 0);
  EXPECT_EQ(BarTexts(c).first(), "王五  3（42.9%）");
  EXPECT_EQ(BarTexts(c).last(), "未分配  0（0.0%）");
  EXPECT_EQ(c->lstUnassigned->count(), 0);
  EXPECT_FALSE(c->btnAddUnassigned->isEnabled());
}

TEST_P(CarryTest, EveryRightsLevelOpensItAndOnlyAddersAdd) {
  const struct {
    int level;
    bool adds;
  } kLevels[] = {
      {RightsLevel::None, false}, {RightsLevel::Change, true}, {RightsLevel::Delete, true}, {RightsLevel::Full, true}};
  for (const auto& l : kLevels) {
    SCOPED_TRACE(l.level);
    // The level is granted before the window opens, and the window is deleted at the end of the
    // round, so each round starts a new window under its own level.
    Grant(*Raw(), kDemoOperator, kMaintenanceWindow, l.level);
    Open();
    TFrmZTFZRWH_Carry* c = OpenCarry();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->chBars->Bars().size(), 5u);
    ClickBar(c, 4);
    EXPECT_EQ(c->btnAddUnassigned->isEnabled(), l.adds);
    // The list's pop-up menu offers it too.
    auto* item = Frame()->PopupMenu1->findChild<TMenuItem*>("NacCarry");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption(), "负责情况");
    delete window_.data();
  }
}

TEST_P(CarryTest, TheDaysCountTheHistoryAndAClickOpensThatDay) {
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  const QDate today = Today();
  // The 30 days include today, so the first is 29 days back. Column d is the day firstDay + d:
  // today is 29 and three days ago is 26.
  EXPECT_EQ(c->Figures().firstDay, today.addDays(-29));
  // The store's history, counted by day and kind over the same 30 days.
  std::map<std::pair<qint64, std::string>, int> expected;
  {
    auto owner = Raw();
    owner->Query("SELECT CAST(d_xgsj AS TEXT), vc_czlx FROM zt_fzr_history", {}, [&](const SqlRow& r) {
      // Only the first ten characters, the date, are used, so the time after it does not matter.
      // The rows 30 and 45 days old give -1 and -16 and fall out in the range check.
      const QDate day = QDate::fromString(QString::fromStdString(std::string(r.Text(0)).substr(0, 10)), "yyyy-MM-dd");
      const qint64 d = today.addDays(-29).daysTo(day);
      if (d >= 0 && d < 30) ++expected[{d, std::string(r.Text(1))}];
    });
  }
  // Only counts above zero are entered, because the expected map has no zero entries and the two
  // maps must be equal.
  std::map<std::pair<qint64, std::string>, int> shown;
  for (int d = 0; d < 30; ++d)
    for (int k = 0; k < 6; ++k)
      if (int n = c->chDays->DayCounts()[size_t(d)][size_t(k)]) shown[{d, kCarryKinds[size_t(k)]}] = n;
  EXPECT_EQ(shown, expected);
  using Key = std::pair<qint64, std::string>;
  // Five account sets have a holder, each added today. The addition made 30 days ago must not show
  // up here.
  EXPECT_EQ(shown[Key(29, "新增")], 5);
  EXPECT_EQ(shown[Key(26, "修改")], 2);
  EXPECT_EQ(shown[Key(0, "撤销")], 1);

  // A click on three days ago opens the history of that day.
  QString scope;
  // Starts at -1, so a history that never opened cannot be mistaken for one with no rows.
  int rows = -1;
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    scope = h->lblScope->Caption();
    rows = h->Frame->dsData->DataSet()->RecordCount();
    return int(mrCancel);
  };
  const QRect col = c->chDays->ColumnRect(26);
  QTest::mouseClick(c->chDays, Qt::LeftButton, {}, QPoint(col.center().x(), col.bottom() - 2));
  QApplication::processEvents();
  EXPECT_EQ(scope, "全部账套 " + today.addDays(-3).toString("yyyy-MM-dd") + " 的历史");
  // Two changes and one deletion were stored for that day.
  EXPECT_EQ(rows, 3);
}

// The picture read by its figures: each bar's painted length against its count, each day's
// coloured parts against its counts, the window's own grab.
TEST_P(CarryTest, ThePaintedPictureShowsTheFigures) {
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  const QImage img = c->grab().toImage();
  const qreal dpr = img.devicePixelRatio();
  if (const char* dir = std::getenv("QV_SHOT_DIR")) img.save(QString(dir) + "/carry.png");
  // Counts the pixels of exactly this colour along one line of a widget, from x0 to x1 in the
  // widget's own coordinates. The picture is in device pixels, so each point is scaled and sampled
  // near its middle: at a ratio of 2, x = 10 reads pixel 21.
  auto painted = [&](QWidget* w, int y, int x0, int x1, const QColor& color) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
      const QPoint at = w->mapTo(c, QPoint(x, y));
      n += img.pixelColor(int(at.x() * dpr + dpr / 2), int(at.y() * dpr + dpr / 2)) == color;
    }
    return n;
  };
  const auto& bars = c->chBars->Bars();
  const int longest = c->chBars->BarRect(0).width();
  // Bar 0 is the yardstick for the others, so it must be long enough for a tolerance of 1.5 pixels
  // to tell lengths apart.
  ASSERT_GT(longest, 100);
  for (int i = 0; i < int(bars.size()); ++i) {
    const QRect r = c->chBars->BarRect(i);
    // The scan begins just left of the bars and runs to the chart's right edge, so a bar painted
    // too long is measured in full.
    const int length = painted(c->chBars, r.center().y(), c->chBars->BarRect(0).left() - 2, c->chBars->width() - 1,
                               bars[size_t(i)].color);
    // Lengths are in proportion to the first bar: a count of 1 against 2 must be half as long, and
    // a count of 0 must paint nothing.
    EXPECT_NEAR(length, double(longest) * bars[size_t(i)].value / bars[0].value, 1.5)
        << bars[size_t(i)].label.toStdString();
  }
  // These are the columns with stored changes: 29, 10 and 3 days ago, and today.
  for (int d : {0, 19, 26, 29}) {
    for (int k = 0; k < 6; ++k) {
      const QRect part = c->chDays->PartRect(d, k);
      const int n = c->chDays->DayCounts()[size_t(d)][size_t(k)];
      int height = 0;
      for (int y = c->chDays->ColumnRect(d).top(); y <= c->chDays->ColumnRect(d).bottom(); ++y) {
        const QPoint at = c->chDays->mapTo(c, QPoint(c->chDays->ColumnRect(d).center().x(), y));
        height += img.pixelColor(int(at.x() * dpr + dpr / 2), int(at.y() * dpr + dpr / 2)) ==
                  c->chDays->KindColors()[size_t(k)];
      }
      const QRect plot = c->chDays->ColumnRect(d);
      // Scale() is the count that would fill the whole column. In a column of 100 pixels with a
      // scale of 5, two changes must paint 40 pixels of their colour.
      EXPECT_NEAR(height, double(plot.height()) * n / c->chDays->Scale(), 1.5) << "day " << d << " kind " << k;
      EXPECT_EQ(part.height() > 0, n > 0);
    }
  }
}

TEST_P(CarryTest, ItFollowsTheLiveViewAndRemembersItsSize) {
  layout::SetOperator(kDemoOperator);
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  // The change is made by another process, so nothing in this one tells the chart about it
  // directly; the window has to notice it through the store.
  std::string cmd = std::string(QV_BINARY_DIR) +
                    "/bin/qvserver call Add_Ztfzrwh '<p FundID=\"5\" FZR=\"u3\"/>' --store '" + ConnAs(kDemoOperator) +
                    "' --user " + kDemoOperator + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Polls for up to five seconds. QTest::qWait keeps the event loop running, without which the
  // live view could not update the chart.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000 && !BarTexts(c).contains("王五  2（28.6%）")) QTest::qWait(10);
  // Account set 5 now belongs to u3, so three people tie at two and stand in pinyin order. One of
  // seven is left unassigned.
  EXPECT_EQ(BarTexts(c).mid(0, 3), (QStringList{"李四  2（28.6%）", "王五  2（28.6%）", "张三  2（28.6%）"}))
      << "the chart did not follow the live view";
  EXPECT_EQ(BarTexts(c).last(), "未分配  1（14.3%）");
  EXPECT_EQ(c->chDays->DayCounts()[29][0], 6);  // today's adds, the other operator's too

  c->resize(700, 520);
  QApplication::processEvents();
  c->close();
  delete c;
  // Opened directly and not with OpenCarry(), which would resize it to 820 by 700. The old window
  // is deleted, so the size can only come from what was remembered.
  c = ShowZTFZRCarry(window_);
  ASSERT_NE(c, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(c->size(), QSize(700, 520));
  EXPECT_TRUE(layout::Value("ZTFZRWH_Carry/Geometry").endsWith(",700,520"));
}

TEST_P(CarryTest, ExportWritesTheFiguresAndThePictureAndPrintWritesAPdf) {
  Open();
  TFrmZTFZRWH_Carry* c = OpenCarry();
  ASSERT_NE(c, nullptr);
  QTemporaryDir dir;
  const QString path = dir.filePath("负责情况.xlsx");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  QTest::mouseClick(c->btnExcel, Qt::LeftButton);
  SheetRows rows;
  std::string error;
  ASSERT_TRUE(ReadSheetFile(path.toStdString(), rows, error)) << error;
  // The first seven rows are copied by iterator next, which would run past the end of a shorter
  // sheet.
  ASSERT_GE(rows.size(), 8u);
  // The total's share is not the sum of the rounded shares above it, which would come to 100.1%.
  const SheetRows head = {{"负责人", "账套数", "占比"}, {"李四", "2", "28.6%"},      {"张三", "2", "28.6%"},
                          {"王五", "1", "14.3%"},       {"系统管理员", "0", "0.0%"}, {"未分配", "2", "28.6%"},
                          {"合计", "7", "100.0%"}};
  EXPECT_EQ(SheetRows(rows.begin(), rows.begin() + 7), head);
  // Then the days: a heading and 30 rows, the last today's.
  auto at = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return !r.empty() && r[0] == "日期"; });
  ASSERT_NE(at, rows.end());
  EXPECT_EQ(*at, (std::vector<std::string>{"日期", "新增", "修改", "删除", "导入", "移交", "撤销", "合计"}));
  // The heading plus 30 days, with nothing after them, so the last row of the sheet is today's.
  ASSERT_EQ(rows.end() - at, 31);
  EXPECT_EQ(rows.back(), (std::vector<std::string>{Today().toString("yyyy-MM-dd").toStdString(), "5", "0", "0", "0",
                                                   "0", "0", "5"}));
  // The picture is written next to the sheet, under the same name with the ending .png.
  const QImage png(dir.filePath("负责情况.png"));
  EXPECT_FALSE(png.isNull());
  EXPECT_GT(png.height(), 200);
  EXPECT_TRUE(window_->StatusMessage().startsWith("已导出到"));

  // A folder that is not there: a clear error, nothing written.
  EXPECT_FALSE(c->ExportTo(dir.filePath("无此文件夹/x.xlsx")));
  EXPECT_TRUE(c->LastError().contains("不存在")) << c->LastError().toStdString();

  const QString pdf = dir.filePath("负责情况.pdf");
  TFrmZTFZRWH_Carry::PdfPathHook = [&] { return pdf; };
  QTest::mouseClick(c->btnPrint, Qt::LeftButton);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The character after “/Page” is part of each search, so that the “/Type /Pages” node of the
  // page tree is not counted as a page.
  EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

// The bars start past the widest label, measured again when the bars or the font change.
TEST(BarChartTest, BarsStartPastTheWidestLabelAfterNewBarsAndANewFont) {
  TBarChart chart;
  chart.resize(600, 200);
  chart.SetBars({{"u1", "张三", 3, Qt::blue}}, 3);
  const int shortLabels = chart.BarRect(0).left();
  chart.SetBars({{"u1", "张三", 3, Qt::blue}, {"u2", "欧阳长长的名字", 1, Qt::blue}}, 4);
  const int longLabels = chart.BarRect(0).left();
  EXPECT_GT(longLabels, shortLabels);
  QFont larger = chart.font();
  // The size is taken from QFontInfo because QFont::pixelSize() returns -1 for a font set in
  // points.
  larger.setPixelSize(2 * QFontInfo(chart.font()).pixelSize());
  chart.setFont(larger);
  // No SetBars() call comes between, so the new font alone must cause the labels to be measured
  // again.
  EXPECT_GT(chart.BarRect(0).left(), longLabels);
}

}  // namespace
