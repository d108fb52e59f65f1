// What the operator sees is what is acted on: the painted ticks and the row an action takes agree
// after every start-up state and action, read from the grid's painted picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include "platform/ui/Color.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopupMenu.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/OperatorLayout.h"
#include "tests/maintenance/WindowFixture.h"

namespace {

// Dark pixels inside the tick box of a check-box cell (its border left out), in device pixels.
int MarkPixels(const QImage& img, const QRect& cell) {
  const qreal s = img.devicePixelRatio();
  const QRect box(QPoint(int((cell.center().x() - 3) * s), int((cell.center().y() - 3) * s)),
                  QSize(int(7 * s), int(7 * s)));
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += img.pixelColor(x, y).lightness() < 100;
  return n;
}

struct StartState {
  const char* sort;  // the remembered sort, "" for none
  int height;        // the window's height
};
const StartState kStarts[] = {
    {"", 960},
    {"L_ZTBH ASC", 960},
    {"L_ZTBH DESC", 960},   // the first loaded row ends up at the bottom: the list starts scrolled
    {"L_ZTBH DESC", 480},
    {"VC_FZR DESC", 700},
};

enum Act { kClick, kShiftClick, kSpace, kCtrlA, kReload, kSort, kFilter, kLive };
const char* const kActNames[] = {"click", "shift+click", "space", "ctrl+a", "reload", "sort", "filter", "live"};

class ShownTest : public StoreFixture, public ::testing::WithParamInterface<std::tuple<std::string, int>> {
 protected:
  std::string Backend() const override { return std::get<0>(GetParam()); }
};

class WindowShownTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto owner = Raw();
    // Names whose order differs from the numbers', so a sort moves the first loaded row far away.
    for (int id = 10; id < 90; ++id) AddAccount(*owner, id, "账" + std::to_string((id * 37) % 80 + 100), std::nullopt);
    for (int id = 10; id < 90; ++id) Call("Add_Ztfzrwh", id, id % 3 ? "u1" : "u2");
    ASSERT_TRUE(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }
  void TearDown() override {
    layout::SetOperator(QString());
    WindowTest::TearDown();
  }
  // The window as qvhost builds it: the remembered layout read, sized, the list loaded while
  // hidden, then shown.
  void OpenAsHost(const StartState& s) {
    layout::SetOperator(kDemoOperator);
    layout::SetValues({{"ZTFZRWH_List/Sort", s.sort}});
    window_ = new TFrmZTFZRWH_Container(Application());
    window_->resize(790, s.height);
    window_->BuildNavigatorTree();
    window_->show();
    QApplication::processEvents();
    layout::SetOperator(QString());  // the test's windows leave the file alone when they close
  }
  TDataSet* Data() { return Frame()->dsData->DataSet(); }
  Variant KeyOf(int rec) {
    // As painting reads a row: presented, without moving the grid.
    TDataSet* ds = Data();
    const int was = ds->PresentRecord(rec);
    Variant key = Frame()->GetCurrentNodeID();
    ds->PresentRecord(was);
    return key;
  }
  // The records fully on screen.
  std::vector<int> OnScreen() {
    std::vector<int> recs;
    const QRect vp = Grid()->viewport()->geometry();
    const int tick = Frame()->FindColumn("_Select", false)->Index() + Grid()->IndicatorOffset();
    for (int rec = 1; rec <= Data()->RecordCount(); ++rec) {
      QRect r = Grid()->CellRect(tick, rec);
      if (!r.isEmpty() && vp.contains(r)) recs.push_back(rec);
    }
    return recs;
  }
  // Which records on screen the painted picture shows ticked, and which the dataset's ticks hold.
  std::pair<std::set<int>, std::set<int>> PaintedAndTicked() {
    QApplication::processEvents();
    const QImage img = Grid()->grab().toImage();
    const int tick = Frame()->FindColumn("_Select", false)->Index() + Grid()->IndicatorOffset();
    std::set<int> painted, ticked;
    for (int rec : OnScreen()) {
      if (MarkPixels(img, Grid()->CellRect(tick, rec)) >= 3) painted.insert(rec);
      if (Frame()->SelectedList->Contains(KeyOf(rec))) ticked.insert(rec);
    }
    return {painted, ticked};
  }
  // The key of the row 查看 opens (Null when 查看 is off).
  Variant Viewed() {
    Application()->UpdateActions();
    if (!Frame()->acOpen->Enabled()) return Variant::Null();
    Variant seen = Variant::Null();
    Application()->ModalHook = [&](TForm* f) {
      if (auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f))
        seen = Variant(std::vector<Variant>{Variant(int64_t(d->RecordKey())), Variant(d->cbbFZR->CurrentValue().toStdString())});
      return int(mrCancel);
    };
    window_->BtnOpen->click();
    Application()->ModalHook = nullptr;
    return seen;
  }
  void ClickRecord(int rec, Qt::KeyboardModifiers mods = {}) {
    std::vector<int> on = OnScreen();
    ASSERT_FALSE(on.empty());
    ClickRow(rec, mods);
  }
  void Do(Act act) {
    std::vector<int> on = OnScreen();
    ASSERT_GE(on.size(), 6u);
    const int mid = on[on.size() / 2];
    switch (act) {
      case kClick: ClickRecord(mid); break;
      case kShiftClick:
        ClickRecord(on[1]);
        ClickRecord(on[4], Qt::ShiftModifier);
        break;
      case kSpace:
        ClickRecord(mid);  // ticks it
        QTest::keyClick(Grid(), Qt::Key_Down);
        QTest::keyClick(Grid(), Qt::Key_Space);
        break;
      case kCtrlA: QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier); break;
      case kReload:
        ClickRecord(mid);
        QTest::keyClick(Grid(), Qt::Key_F5);
        break;
      case kSort: {
        ClickRecord(mid);
        QHeaderView* h = Grid()->horizontalHeader();
        const int section = Frame()->FindColumn("VC_XGR", false)->Index();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
        break;
      }
      case kFilter:
        ClickRecord(on[1]);
        ClickRecord(on[2], Qt::ControlModifier);
        ClickRecord(on[3], Qt::ControlModifier);
        window_->SetPersonFilter(QString::fromStdString(KeyOf(on[1])[1].ToString()));
        break;
      case kLive: {
        ClickRecord(mid);
        const Variant key = KeyOf(mid);
        const int fund = int(key[0].ToInt());
        // Another operator gives the ticked account set to someone else, in a process of its own.
        std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver call Update_Ztfzrwh '<p FundID=\"" +
                          std::to_string(fund) + "\" FZR=\"u3\" FZR_OLD=\"" + key[1].ToString() + "\"/>' --store '" +
                          ConnAs(kDemoOperator) + "' --user " + kDemoOperator + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !Frame()->SelectedList->Contains(Variant(std::vector<Variant>{Variant(fund), Variant("u3")})))
          QTest::qWait(10);
        ASSERT_LT(t.elapsed(), 5000) << "the live view never reloaded";
        break;
      }
    }
    QApplication::processEvents();
  }
  QTemporaryDir config_;
};
INSTANTIATE_TEST_SUITE_P(Stores, WindowShownTest, QV_STORE_BACKENDS);

// Every start-up state with every action: the ticks painted are the ticks held, on every row on
// screen, and 查看 opens the one ticked row.
TEST_P(WindowShownTest, PaintedTicksAreTheHeldTicksAfterEveryStartAndAction) {
  for (const StartState& s : kStarts) {
    for (Act act : {kClick, kShiftClick, kSpace, kCtrlA, kReload, kSort, kFilter, kLive}) {
      SCOPED_TRACE(std::string(s.sort) + " h" + std::to_string(s.height) + " " + kActNames[act]);
      OpenAsHost(s);
      // A start shows the current row, and from the top when it fits.
      const std::vector<int> on = OnScreen();
      ASSERT_FALSE(on.empty());
      const int current = Data()->RecNo();
      EXPECT_TRUE(std::find(on.begin(), on.end(), current) != on.end()) << "current row " << current << " not in view";
      if (current <= int(on.size())) EXPECT_EQ(on.front(), 1) << "the top rows are scrolled away";
      Do(act);
      if (HasFatalFailure()) return;
      auto [painted, ticked] = PaintedAndTicked();
      EXPECT_EQ(painted, ticked);
      const int n = Frame()->SelectedList->Count();
      EXPECT_GT(n, 0);
      if (n == 1) EXPECT_EQ(Viewed(), Frame()->SelectedList->Get(0));
      else EXPECT_TRUE(Viewed().IsNull());
      // Every tick is on a row shown.
      for (int i = 0; i < n; ++i) EXPECT_TRUE(Data()->Locate("L_ZTBH;VC_FZR", Frame()->SelectedList->Get(i), TLocateOptions{}));
      delete window_.data();
    }
  }
}

// Another operator gives a ticked account set to someone the person filter hides: the live
// reload drops that tick, and 删除 takes only the tick still shown.
TEST_P(WindowShownTest, ALiveReloadUnderThePersonFilterDropsTheTickOfTheRowItHides) {
  Open();
  window_->SetPersonFilter("u1");
  ASSERT_EQ(Shown("L_ZTBH").mid(0, 2), (QStringList{"成长一号", "红利四号"}));
  ClickRow(1);
  ClickRow(2, Qt::ControlModifier);
  ASSERT_EQ(Frame()->SelectedList->Count(), 2);
  std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver call Update_Ztfzrwh '<p FundID=\"1\" FZR=\"u2\" FZR_OLD=\"u1\"/>' --store '" +
                    ConnAs(kDemoOperator) + "' --user " + kDemoOperator + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000 && Shown("L_ZTBH").value(0) == "成长一号") QTest::qWait(10);
  ASSERT_EQ(Shown("L_ZTBH").value(0), "红利四号") << "the live view never reloaded";
  ASSERT_EQ(Frame()->SelectedList->Count(), 1);
  EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(4), Variant("u1")}));
  auto [painted, ticked] = PaintedAndTicked();
  EXPECT_EQ(painted, (std::set<int>{1}));
  EXPECT_EQ(ticked, (std::set<int>{1}));

  answers_ = {IDOK};
  QTest::keyClick(Grid(), Qt::Key_Delete);
  std::map<int, std::string> rows;
  Raw()->Query("SELECT l_ztbh, vc_fzr FROM zt_fzr WHERE l_ztbh < 10", {},
               [&](const SqlRow& r) { rows[int(r.Int(0))] = std::string(r.Text(1)); });
  EXPECT_EQ(rows, (std::map<int, std::string>{{1, "u2"}, {2, "u2"}, {3, "u3"}}));
}

// The status line after each action, successes and failures alike: a later action replaces what
// an earlier one said.
TEST_P(WindowShownTest, TheStatusLineSaysWhatEachActionDidAndNeverKeepsAnOldSuccess) {
  {
    auto owner = Raw();
    for (int id = 6; id <= 8; ++id) AddAccount(*owner, id, "新账套" + std::to_string(id), std::nullopt);
  }
  Open();
  struct Step {
    const char* what;
    std::function<void()> act;
    QString status;  // the whole text, or its start when it ends in "…"
  };
  auto edit = [this](const char* person, bool otherChangesFirst) {
    Application()->ModalHook = [=, this](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      if (!d) return int(mrCancel);
      if (otherChangesFirst) Call("Update_Ztfzrwh", 1, "u3");
      d->cbbFZR->SetCurrentValue(person);
      d->BBtnOKClick(nullptr);
      return d->ModalResult() == mrOk ? int(mrOk) : int(mrCancel);
    };
    ClickRow(1);
    window_->btnEdit->click();
    Application()->ModalHook = nullptr;
  };
  const QString pdf = QString::fromStdString(dir_) + "/list.pdf";
  const Step steps[] = {
      {"add four",
       [&] {
         window_->cbztbh->SetComboValue("5,6,7,8");
         window_->cbztbhChange(window_->cbztbh);
         SaveInTheDialogWith("u2");
         window_->btnAdd->click();
         Application()->ModalHook = nullptr;
         window_->cbztbh->SetComboValue("");
         window_->cbztbhChange(window_->cbztbh);
       },
       "已新增4个账套"},
      {"edit refused", [&] { edit("u2", true); }, "未保存（账套1的负责人已被他人修改，请刷新后重试）"},
      {"edit saved", [&] { edit("u1", false); }, "已保存"},
      {"delete two",
       [&] {
         ClickRow(1);
         ClickRow(2, Qt::ControlModifier);
         answers_ = {IDOK};
         window_->btnDel->click();
       },
       "已删除2条"},
      {"print",
       [&] {
         TRepPrintAction::PdfPathHook = [&](TRepPrintAction&) { return pdf; };
         window_->btnPrint->click();
         TRepPrintAction::PdfPathHook = nullptr;
       },
       "已打印86行"},  // the fixture's 84 rows, four added, two deleted
      {"export to a folder that is not there",
       [&] {
         TRepExportExcel::SaveDialogHook = [&](const QString&) { return QString::fromStdString(dir_) + "/无此文件夹/x.xlsx"; };
         window_->btnExcel->click();
         TRepExportExcel::SaveDialogHook = nullptr;
       },
       "导出失败：…"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    boxes_.clear();
    step.act();
    if (step.status.endsWith("…")) EXPECT_TRUE(window_->StatusMessage().startsWith(step.status.chopped(1))) << window_->StatusMessage().toStdString();
    else EXPECT_EQ(window_->StatusMessage(), step.status);
  }
  // Every printed page says which data it is: the store, who printed it and when, the page.
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  const QString store = QString::fromStdString(DataAccessStoreName());
  for (int i = 0; i < pages.size(); ++i) {
    const QString page = QString(pages[i]).remove(' ');
    EXPECT_TRUE(page.contains(QString(store).remove(' ') + "—操作员" + kDemoOperator)) << i << page.toStdString();
    EXPECT_TRUE(page.contains("打印于")) << i;
    EXPECT_TRUE(page.contains(QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages.size()))) << i;
  }
}

// A right click makes the row under the mouse current and its menu acts on that row, the ticks
// kept; on a ticked row the menu acts on the ticks.
TEST_P(WindowShownTest, ARightClickedRowIsWhatTheMenuActsOn) {
  Open();
  ClickRow(1);
  ClickRow(2, Qt::ControlModifier);  // 1 and 2 ticked
  Variant seen = Variant::Null();
  QStringList enabled;
  TPopupMenu::PopupHook = [&](TPopupMenu*, QMenu* menu) {
    enabled.clear();
    QAction* view = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isEnabled() && !a->isSeparator()) enabled << a->text().section('\t', 0, 0);
      if (a->text().startsWith("查看")) view = a;
    }
    if (view && view->isEnabled()) view->trigger();
  };
  Application()->ModalHook = [&](TForm* f) {
    if (auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f))
      seen = Variant(std::vector<Variant>{Variant(int64_t(d->RecordKey())), Variant(d->cbbFZR->CurrentValue().toStdString())});
    return int(mrCancel);
  };
  auto rightClick = [&](int row) {
    TColumnEh* c = Frame()->FindColumn("L_ZTBH", false);
    QPoint gp = Grid()->CellRect(c->Index() + Grid()->IndicatorOffset(), row).center();
    QWidget* w = Grid()->childAt(gp);
    QTest::mousePress(w, Qt::RightButton, {}, w->mapFrom(Grid(), gp));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, w->mapFrom(Grid(), gp), Grid()->mapToGlobal(gp));
    QApplication::sendEvent(w, &menu);
    QTest::mouseRelease(w, Qt::RightButton, {}, w->mapFrom(Grid(), gp));
    QApplication::processEvents();
  };
  rightClick(3);
  TPopupMenu::PopupHook = nullptr;
  Application()->ModalHook = nullptr;
  EXPECT_EQ(Data()->RecNo(), 3);
  EXPECT_EQ(seen, Variant(std::vector<Variant>{Variant(int64_t(3)), Variant("u3")}));
  EXPECT_TRUE(enabled.contains("查看") && enabled.contains("编辑") && enabled.contains("删除")) << enabled.join(",").toStdString();
  EXPECT_EQ(Frame()->SelectedList->Count(), 2);  // not ticked, and the ticks kept
  // After the menu, the tool bar acts on the ticks again: two of them, so 查看 is off.
  Application()->UpdateActions();
  EXPECT_FALSE(Frame()->acOpen->Enabled());

  // On a ticked row the menu is the ticks': two, so 查看 stays off and 删除 takes both.
  TPopupMenu::PopupHook = [&](TPopupMenu*, QMenu* menu) {
    enabled.clear();
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator()) enabled << a->text().section('\t', 0, 0);
  };
  rightClick(2);
  TPopupMenu::PopupHook = nullptr;
  EXPECT_FALSE(enabled.contains("查看")) << enabled.join(",").toStdString();
  EXPECT_TRUE(enabled.contains("删除"));
}

// Another operator's change: the rows it touched are marked in a colour the line's tool tip
// explains, until the next click; the line fits the window's width.
TEST_P(WindowShownTest, TheLiveViewMarksWhatChangedAndItsLineFits) {
  Open();
  window_->resize(790, 600);
  QApplication::processEvents();
  std::string cmd = std::string(QV_BINARY_DIR) + "/bin/qvserver call Update_Ztfzrwh '<p FundID=\"2\" FZR=\"u3\"/>' --store '" +
                    ConnAs(kDemoOperator) + "' --user " + kDemoOperator + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000 && Shown("VC_FZR").value(1) != "王五") QTest::qWait(10);
  ASSERT_EQ(Shown("VC_FZR").value(1), "王五") << "the live view never reloaded";
  QApplication::processEvents();

  auto marked = [&] {
    const QImage img = Grid()->grab().toImage();
    const int col = Frame()->FindColumn("VC_XGR", false)->Index() + Grid()->IndicatorOffset();
    QStringList rows;
    for (int rec : OnScreen()) {
      QRect r = Grid()->CellRect(col, rec);
      const qreal dpr = img.devicePixelRatio();
      if (img.pixelColor(int((r.right() - 4) * dpr), int((r.top() + 4) * dpr)) == ColorToQColor(TFram_ZTFZRWH_List::kLiveChangedColor))
        rows << Grid()->CellText(Frame()->FindColumn("L_ZTBH", false)->Index(), rec);
    }
    return rows;
  };
  EXPECT_EQ(marked(), QStringList{"稳健二号"});
  const QString full = window_->LiveText();
  EXPECT_TRUE(full.startsWith("其他操作员修改了账套负责人，列表已更新（") && full.endsWith("，1行已标出")) << full.toStdString();
  EXPECT_TRUE(window_->lblLive->toolTip().startsWith(full));
  EXPECT_TRUE(window_->lblLive->toolTip().contains("浅黄色"));
  // The line ends inside the panel, its text elided to the width it has.
  EXPECT_LE(window_->lblLive->x() + window_->lblLive->width(), window_->Panel2->width());
  EXPECT_LE(QFontMetrics(window_->lblLive->font()).horizontalAdvance(window_->lblLive->Caption()), window_->lblLive->width());

  ClickRow(3);
  EXPECT_TRUE(marked().isEmpty());
}

// The delete question names what it deletes: every ticked account set up to ten, then the count.
TEST_P(WindowShownTest, TheDeleteQuestionListsTheTickedRows) {
  struct Case {
    int ticked;
    int lines;         // lines below the question
    const char* last;  // its last line, "" for a row's own
  } cases[] = {{1, 1, ""}, {10, 10, ""}, {11, 11, "等共11个账套"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticked);
    Open();
    for (int row = 1; row <= c.ticked; ++row) ClickRow(row, row > 1 ? Qt::ControlModifier : Qt::NoModifier);
    boxes_.clear();
    answers_ = {IDCANCEL};
    window_->btnDel->click();
    ASSERT_EQ(boxes_.size(), 1);
    const QStringList lines = boxes_[0].section('|', 2).split('\n').mid(1);
    EXPECT_EQ(lines.size(), c.lines);
    // "1 成长一号 张三": number, account set, person, as the row shows them.
    EXPECT_EQ(lines.value(0), "1 成长一号 张三");
    if (*c.last) EXPECT_EQ(lines.last(), c.last);
    delete window_.data();
  }
}

}  // namespace
