// The data grid on the offscreen platform: lookups, frozen columns, title markers and clicks,
// mouse-down after the row moved, painting with the painted row presented as current.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/data/DataSet.h"
#include "platform/data/Recordset.h"
#include "platform/grid/DBGridEh.h"

namespace {

// Row i has ID i, so record number and ID agree until a test sorts the data. The other fields
// follow from i too: row 5 has L_ZTBH 3, VC_FZR "u5", N_JE 7.5 and B_OK false. Expected values
// throughout the tests are worked out from these formulas, so changing one breaks them.
RecordsetPtr MakeRows(int n) {
  auto rs = Recordset::Create({{"ID", ftInteger}, {"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString},
                               {"N_JE", ftFloat}, {"D_RQ", ftDate}, {"B_OK", ftBoolean}});
  rs->Reserve(size_t(n));
  for (int i = 1; i <= n; ++i)
    rs->AddRow({Variant(i), Variant(i % 3 + 1), Variant("u" + std::to_string(i)), Variant(i * 1.5),
                Variant::FromDate(EncodeDate(2024, 1, i % 28 + 1)), Variant(i % 2 == 0)});
  return rs;
}

// A grid over an ADO dataset of n rows, shown on the offscreen screen.
struct GridTest : ::testing::Test {
  // The dataset, the source and the handlers' owner are declared before the grid, so they outlive
  // it: members are destroyed in reverse order, and TearDown drops the grid earlier still.
  TADODataSet ds;
  TDataSource src;
  QObject owner;  // target of the test's handlers
  std::unique_ptr<TDBGridEh> grid;

  // Columns get their field and width before the data source is attached, and the grid is shown
  // last. The processEvents call lets layout and first painting finish, so that CellRect gives
  // usable positions afterwards. Each call makes a new grid, so handlers and options have to be
  // set after it.
  void Build(int rows, const std::vector<std::pair<const char*, int>>& cols) {
    ds.SetRecordset(MakeRows(rows));
    src.SetDataSet(&ds);
    grid = std::make_unique<TDBGridEh>();
    grid->resize(520, 300);
    for (auto [name, width] : cols) {
      TColumnEh* c = grid->Columns()->Add();
      c->SetFieldName(name);
      c->SetWidth(width);
    }
    grid->SetDataSource(&src);
    grid->show();
    QApplication::processEvents();
  }
  void SetUp() override {}
  void TearDown() override { grid.reset(); }

  TColumnEh* Col(const char* name) { return grid->Columns()->FindColumnByFieldName(name); }
  // Centre of a grid cell in grid coordinates.
  QPoint Centre(int acol, int arow) { return grid->CellRect(acol, arow).center(); }
  // Sends a real click to whatever child widget is under the grid point.
  void Click(QPoint gp, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    // The point may lie over the viewport, a header or some other child, and the event must go to
    // that child in its own coordinates. A failed assertion here only leaves Click, not the
    // calling test.
    QWidget* w = grid->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, b, m, w->mapFrom(grid.get(), gp));
  }
  // grab paints at once, so the drawing handlers have run by the time this returns.
  QImage Shot() { return grid->grab().toImage(); }
};

// ---- lookups ----

TEST_F(GridTest, KeyPickListShowsCaptionsNotKeys) {
  // CellText takes the column's index from 0 and the record number from 1. CellRect and MouseCoord
  // count differently: with indicator and titles shown, column 0 is the indicator and row 0 the
  // title, so the first data column is 1.
  Build(6, {{"ID", 40}, {"L_ZTBH", 120}, {"VC_FZR", 80}});
  TColumnEh* c = Col("L_ZTBH");
  // The key 11 begins like the key 1, so only a match of the whole key gives the right caption.
  c->KeyList().SetCommaText("1,2,11");
  c->PickList().SetCommaText("账套一,账套二,账套十一");
  EXPECT_EQ(c->GetColumnType(), ctKeyPickList);
  // L_ZTBH = id % 3 + 1: record 1 -> 2, record 2 -> 3 (no key), record 3 -> 1.
  EXPECT_EQ(grid->CellText(1, 1), QString("账套二"));
  // With a key list present, a value that has no key shows as empty, not as the raw 3.
  EXPECT_EQ(grid->CellText(1, 2), QString());
  EXPECT_EQ(grid->CellText(1, 3), QString("账套一"));
  // What a view reads from the model is the same text.
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), QString("账套二"));
  // A pick list alone shows the value as it is; changing the key list takes effect at once.
  c->KeyList().Clear();
  EXPECT_EQ(c->GetColumnType(), ctPickList);
  EXPECT_EQ(grid->CellText(1, 1), QString("2"));
  EXPECT_EQ(grid->CellText(2, 4), QString("u4"));
}

TEST_F(GridTest, KeyLookupIgnoresLetterCaseAndKeepsFirstDuplicate) {
  Build(3, {{"VC_FZR", 80}});
  TColumnEh* c = Col("VC_FZR");
  // Record 1 holds "u1" and matches "U1". Record 2 matches both "u2" keys and takes the first, so
  // its caption is the second one and the third is never reached. Record 3 has no key and stays
  // empty.
  c->KeyList().SetCommaText("U1,u2,u2");
  c->PickList().SetCommaText("张三,李四,王五");
  EXPECT_EQ(grid->CellText(0, 1), QString("张三"));
  EXPECT_EQ(grid->CellText(0, 2), QString("李四"));
  EXPECT_EQ(grid->CellText(0, 3), QString());
}

// Looked up in any order (the key after the last one found is tried first): the first of
// duplicates, letter case ignored, and a changed key list at once.
TEST_F(GridTest, KeyIndexOfFollowsTheKeyListWhateverTheOrderAsked) {
  Build(1, {{"VC_FZR", 80}});
  TColumnEh* c = Col("VC_FZR");
  c->KeyList().SetCommaText("a,B,a,c,D");
  // The third ask shows the trap in trying the next key first: after "b" at index 1 the next key
  // is the second "a" at 2, yet "A" must answer 0. The repeated "D" starts from the last key,
  // where there is no next one, and the failed asks for "x" and "" must not disturb those after
  // them.
  const std::pair<const char*, int> asks[] = {{"a", 0}, {"b", 1}, {"A", 0}, {"c", 3}, {"d", 4}, {"D", 4}, {"x", -1},
                                              {"c", 3}, {"B", 1}, {"a", 0}, {"", -1}, {"B", 1}};
  for (const auto& [value, index] : asks) EXPECT_EQ(c->KeyIndexOf(value), index) << value;
  // The last find was at index 1, so the position after it lies past the end of this two-key list;
  // a remembered position must not be read without a check.
  c->KeyList().SetCommaText("c,a");
  EXPECT_EQ(c->KeyIndexOf("a"), 1);
  EXPECT_EQ(c->KeyIndexOf("c"), 0);
  EXPECT_EQ(c->KeyIndexOf("D"), -1);
}

// ---- columns ----

TEST_F(GridTest, ColumnIndexMovesTheOnesBetweenAndFreeRemoves) {
  Build(3, {{"ID", 40}, {"L_ZTBH", 40}, {"VC_FZR", 40}, {"N_JE", 40}});
  auto order = [&] {
    QStringList s;
    for (int i = 0; i < grid->Columns()->Count(); ++i) s << grid->Columns()->Items(i)->FieldName();
    return s.join(",");
  };
  // The index is the place the column ends up in. Moving N_JE from 3 to 1 pushes L_ZTBH and VC_FZR
  // one to the right; moving ID from 0 to 3 below pulls the others one to the left.
  Col("N_JE")->SetIndex(1);
  EXPECT_EQ(order(), "ID,N_JE,L_ZTBH,VC_FZR");
  Col("ID")->SetIndex(3);
  EXPECT_EQ(order(), "N_JE,L_ZTBH,VC_FZR,ID");
  Col("ID")->SetIndex(4);  // out of range: stays
  EXPECT_EQ(order(), "N_JE,L_ZTBH,VC_FZR,ID");
  // The view follows the collection: cell texts come from the moved column.
  EXPECT_EQ(grid->CellText(3, 2), QString("2"));
  // The column leaves the collection and the model together. Columns are fetched by name at each
  // use here, since a pointer to a freed column must not be used again.
  Col("L_ZTBH")->Free();
  EXPECT_EQ(order(), "N_JE,VC_FZR,ID");
  EXPECT_EQ(grid->model()->columnCount(), 3);
  EXPECT_EQ(grid->Columns()->FindColumnByFieldName("l_ztbh"), nullptr);
  EXPECT_EQ(grid->Columns()->FindColumnByFieldName("vc_fzr"), grid->Columns()->Items(1));
}

TEST_F(GridTest, HiddenColumnsKeepTheirPlaceInGridCoordinates) {
  Build(5, {{"ID", 60}, {"L_ZTBH", 60}, {"VC_FZR", 60}});
  Col("ID")->SetVisible(false);
  TGridCoord at = grid->MouseCoord(Centre(3, 1).x(), Centre(3, 1).y());
  // Indicator is column 0; VC_FZR is Items(2), so X - 1 == 2 whatever is hidden before it.
  EXPECT_EQ(at, (TGridCoord{3, 1}));
  // The hidden column keeps its number but has no area, so its Centre is no point to click on.
  EXPECT_TRUE(grid->CellRect(1, 1).isEmpty());
}

TEST_F(GridTest, AutoFitSharesTheWidthAndUserResizeRespectsMinAndMax) {
  Build(3, {{"ID", 50}, {"L_ZTBH", 100}, {"VC_FZR", 100}});
  // ID leaves the sharing and keeps its 50 pixels. The other two have equal design widths and
  // split the rest evenly; the tolerance of 2 below allows for pixels lost to whole-number
  // division.
  Col("ID")->SetAutoFitColWidth(false);
  grid->SetAutoFitColWidths(true);
  QApplication::processEvents();
  int avail = grid->viewport()->width();
  EXPECT_EQ(grid->columnWidth(0), 50);
  EXPECT_NEAR(grid->columnWidth(1) + grid->columnWidth(2), avail - 50, 2);
  EXPECT_EQ(grid->columnWidth(1), grid->columnWidth(2));
  EXPECT_EQ(Col("L_ZTBH")->Width(), 100);  // the design width stays
  grid->SetAutoFitColWidths(false);
  Col("VC_FZR")->SetMinWidth(40);
  Col("VC_FZR")->SetMaxWidth(90);
  // Unlike auto fit, a user's resize is written back to Width, after clamping: 10 is raised to the
  // minimum of 40, and 300 is later cut to the maximum of 90.
  grid->horizontalHeader()->resizeSection(2, 10);  // as a drag of the divider does
  EXPECT_EQ(grid->columnWidth(2), 40);
  EXPECT_EQ(Col("VC_FZR")->Width(), 40);
  grid->horizontalHeader()->resizeSection(2, 300);
  EXPECT_EQ(Col("VC_FZR")->Width(), 90);
}

// ---- frozen columns ----

TEST_F(GridTest, FrozenColumnsStayWhileTheRestScrollSideways) {
  Build(20, {{"ID", 70}, {"L_ZTBH", 150}, {"VC_FZR", 150}, {"N_JE", 150}, {"D_RQ", 150}});
  grid->SetFrozenCols(1);
  QApplication::processEvents();
  QRect frozenCell = grid->CellRect(1, 2);
  QRect scrollingCell = grid->CellRect(2, 2);
  QImage before = Shot();
  // The columns add up to 670 pixels in a grid 520 wide, so there must be something to scroll;
  // without it the comparisons below would prove nothing.
  ASSERT_GT(grid->horizontalScrollBar()->maximum(), 0);
  grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  QImage after = Shot();

  EXPECT_EQ(grid->CellRect(1, 2), frozenCell);
  EXPECT_NE(grid->CellRect(2, 2).left(), scrollingCell.left());
  // The frozen column's pixels (title and cells) are unchanged; beside it the content moved.
  QRect frozenArea(frozenCell.left(), 0, frozenCell.width(), grid->height() - 20);
  // Both areas leave out the bottom 20 pixels, because the horizontal scroll bar's slider is
  // expected to move.
  EXPECT_EQ(before.copy(frozenArea), after.copy(frozenArea));
  QRect beside(frozenCell.right() + 2, 0, 100, grid->height() - 20);
  EXPECT_NE(before.copy(beside), after.copy(beside));
  // The cell under the frozen area is still the frozen column, and a click there selects it.
  QPoint p = frozenCell.center();
  EXPECT_EQ(grid->MouseCoord(p.x(), p.y()), (TGridCoord{1, 2}));
  Click(p);
  // SelectedIndex counts data columns from 0, so grid column 1 gives 0. A click that fell through
  // to the scrolled columns beneath would select another one.
  EXPECT_EQ(grid->SelectedIndex(), 0);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(grid->SelectedField()->FieldName(), "ID");
}

// ---- titles ----

TEST_F(GridTest, SortMarkersAreDrawnOnTheTitle) {
  Build(5, {{"ID", 80}, {"VC_FZR", 80}});
  QRect title = grid->CellRect(1, 0);
  // Only the right end of the title is compared, so a difference comes from the marker and not
  // from elsewhere in the grid.
  QRect markerArea(title.right() - 16, title.top(), 16, title.height());
  auto marker = [&](TSortMarkerEh m) {
    Col("ID")->Title()->SetSortMarker(m);
    QApplication::processEvents();
    return Shot().copy(markerArea);
  };
  // The three declarators are evaluated in order, so each picture shows the marker set just before
  // it. The last two checks go back to earlier states: removing the marker must leave no trace,
  // and setting it again must give the same pixels.
  QImage none = marker(smNoneEh), up = marker(smUpEh), down = marker(smDownEh);
  EXPECT_NE(none, up);
  EXPECT_NE(none, down);
  EXPECT_NE(up, down);
  EXPECT_EQ(marker(smNoneEh), none);
  EXPECT_EQ(marker(smUpEh), up);
}

TEST_F(GridTest, TitleClicksRaiseButtonClickOnlyForTitleButtons) {
  Build(5, {{"ID", 80}, {"VC_FZR", 80}});
  Col("ID")->Title()->SetCaption("编号");
  Col("ID")->Title()->SetTitleButton(true);
  std::vector<std::string> log;
  grid->OnTitleBtnClick = {&owner, [&](QObject* s, int acol, TColumnEh* c) {
                             // This event passes the data column counted from 0, while MouseCoord
                             // in the mouse-down handler counts the indicator: the same click
                             // gives 0 here and 1 there.
                             log.push_back("btn " + std::to_string(acol) + " " + c->FieldName().toStdString() +
                                           (s == grid.get() ? " grid" : " ?"));
                           }};
  grid->OnTitleClick = {&owner, [&](TColumnEh* c) { log.push_back("title " + c->Title()->Caption().toStdString()); }};
  grid->OnMouseDown = {&owner, [&](QObject*, TMouseButton, TShiftState, int x, int y) {
                         TGridCoord at = grid->MouseCoord(x, y);
                         log.push_back("down " + std::to_string(at.X) + "," + std::to_string(at.Y));
                       }};
  Click(Centre(1, 0));
  Click(Centre(2, 0));
  // The order is part of the contract: mouse down, then the button event if the title is a button,
  // then the title click. VC_FZR has no caption of its own and reports its field name.
  EXPECT_EQ(log, (std::vector<std::string>{"down 1,0", "btn 0 ID grid", "title 编号", "down 2,0", "title VC_FZR"}));
  // Title clicks neither move the current row nor select a column.
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(grid->SelectedIndex(), 0);
}

// ---- mouse down ----

struct MouseCase {
  const char* what;
  int acol, arow;                 // grid cell clicked
  Qt::MouseButton button;
  Qt::KeyboardModifiers mods;
  TMouseButton expectButton;
  TShiftState expectShift;
  int expectRecNo;                // the dataset's current record as the handler sees it
};

// The rows run one after another on the same grid, so each click starts from the record the
// previous one left. No click lands on the record already current, so each has to move it; keep
// that so when adding a row.
const MouseCase kMouseCases[] = {
    {"plain left on row 3", 2, 3, Qt::LeftButton, Qt::NoModifier, mbLeft, {ssLeft}, 3},
    {"ctrl+left on row 5", 3, 5, Qt::LeftButton, Qt::ControlModifier, mbLeft, {ssLeft, ssCtrl}, 5},
    {"shift+left on row 4", 1, 4, Qt::LeftButton, Qt::ShiftModifier, mbLeft, {ssLeft, ssShift}, 4},
    {"ctrl+shift+left", 1, 6, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, mbLeft, {ssLeft, ssShift, ssCtrl}, 6},
    {"alt+left", 2, 2, Qt::LeftButton, Qt::AltModifier, mbLeft, {ssLeft, ssAlt}, 2},
    {"right button moves the row too", 2, 7, Qt::RightButton, Qt::NoModifier, mbRight, {ssRight}, 7},
    {"indicator of row 6", 0, 6, Qt::LeftButton, Qt::NoModifier, mbLeft, {ssLeft}, 6},
};

TEST_F(GridTest, MouseDownReportsCellAndShiftAfterTheRowBecameCurrent) {
  Build(30, {{"ID", 60}, {"VC_FZR", 80}, {"N_JE", 80}});
  for (const MouseCase& mc : kMouseCases) {
    SCOPED_TRACE(mc.what);
    std::vector<std::string> log;
    // Assigned anew for each case because the handler captures the log of this loop pass.
    grid->OnMouseDown = {&owner,
                                     [&](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                                       // Reading the record number and a field inside the handler
                                       // is the point of the test: a grid that raised the event
                                       // before moving the row would log the old record here.
                                       TGridCoord at = grid->MouseCoord(x, y);
                                       log.push_back(std::string(s == grid.get() ? "grid" : "?") + " b" +
                                                     std::to_string(b) + " s" + std::to_string(sh.Bits()) + " cell " +
                                                     std::to_string(at.X) + "," + std::to_string(at.Y) + " rec " +
                                                     std::to_string(ds.RecNo()) + " id " +
                                                     std::to_string(ds.FieldByName("ID")->AsInteger()));
                                     }};
    Click(Centre(mc.acol, mc.arow), mc.button, mc.mods);
    std::string expect = "grid b" + std::to_string(mc.expectButton) + " s" + std::to_string(mc.expectShift.Bits()) +
                         " cell " + std::to_string(mc.acol) + "," + std::to_string(mc.arow) + " rec " +
                         std::to_string(mc.expectRecNo) + " id " + std::to_string(mc.expectRecNo);
    // The whole log is compared, so a second mouse-down event for one click fails too.
    EXPECT_EQ(log, std::vector<std::string>{expect});
    // CurrentRow counts from 0, record numbers from 1.
    EXPECT_EQ(grid->CurrentRow(), mc.expectRecNo - 1);
  }
}

TEST_F(GridTest, MouseCoordOutsideCellsAndWithoutTitlesOrIndicator) {
  Build(3, {{"ID", 60}, {"VC_FZR", 80}});
  QRect last = grid->CellRect(2, 3);
  EXPECT_EQ(grid->MouseCoord(last.center().x(), last.bottom() + 20), TGridCoord{});  // below the last row
  EXPECT_EQ(grid->MouseCoord(last.right() + 30, last.center().y()), TGridCoord{});   // right of the last column
  // Without titles and indicator both counts start at the data: (0,0) is the first column of
  // record 1, and the click on (1,2) below reaches record 3 with SelectedIndex 1.
  grid->SetOptions(grid->Options() - dgTitles - dgIndicator);
  QApplication::processEvents();
  QPoint p = Centre(0, 0);
  EXPECT_EQ(grid->MouseCoord(p.x(), p.y()), (TGridCoord{0, 0}));
  Click(p);
  EXPECT_EQ(ds.RecNo(), 1);
  Click(Centre(1, 2));
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(grid->SelectedIndex(), 1);
}

TEST_F(GridTest, DoubleClickReportsMouseDownWithDoubleThenDblClick) {
  Build(10, {{"ID", 60}, {"VC_FZR", 80}});
  std::vector<std::string> log;
  grid->OnMouseDown = {&owner, [&](QObject*, TMouseButton, TShiftState s, int, int) {
                         log.push_back(std::string(s.Contains(ssDouble) ? "down2 " : "down ") + std::to_string(ds.RecNo()));
                       }};
  grid->OnDblClick = {&owner, [&](QObject*) { log.push_back("dbl " + std::to_string(ds.RecNo())); }};
  QPoint gp = Centre(2, 4);
  QWidget* w = grid->childAt(gp);
  QTest::mouseDClick(w, Qt::LeftButton, {}, w->mapFrom(grid.get(), gp));
  ASSERT_FALSE(log.empty());
  // mouseDClick sends an ordinary click first, which logs a mouse down of its own, so only the
  // last two entries are compared.
  EXPECT_EQ(log.back(), "dbl 4");
  EXPECT_EQ(log[log.size() - 2], "down2 4");
}

// ---- current row ----

TEST_F(GridTest, CurrentRowFollowsTheDataSetAndKeysMoveTheDataSet) {
  Build(200, {{"ID", 60}, {"VC_FZR", 80}});
  // The move is made in the dataset, and the grid has to follow and scroll. The key press further
  // down goes the other way: it moves the dataset from 150 to 151.
  ds.SetRecNo(150);
  QApplication::processEvents();
  EXPECT_EQ(grid->CurrentRow(), 149);
  QRect r = grid->CellRect(1, 150);
  EXPECT_FALSE(r.isEmpty());
  EXPECT_TRUE(grid->viewport()->geometry().contains(r.center()));  // scrolled into view
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(ds.RecNo(), 151);

  std::vector<std::string> keys;
  // The key comes by reference, so the handler can change it; once it is 0 the grid does nothing,
  // and the record number stays 151.
  grid->OnKeyDown = {&owner, [&](QObject*, int& key, TShiftState s) {
                       keys.push_back(std::to_string(key) + "/" + std::to_string(s.Bits()));
                       if (key == VK_DOWN) key = 0;  // swallowed: the grid does not move
                     }};
  QTest::keyClick(grid.get(), Qt::Key_Down);
  QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ds.RecNo(), 151);
  // The grid copies nothing itself: what the owner's handler put on the clipboard stays.
  QApplication::clipboard()->setText("from the owner");
  // The handler is removed so that only the grid's own reaction to Ctrl+C is left to test. This
  // press is therefore missing from the recorded keys.
  grid->OnKeyDown.Clear();
  QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("from the owner"));
  // The Ctrl key itself is a key down too, as the platform reports it.
  EXPECT_EQ(keys, (std::vector<std::string>{"40/0", "17/4", "67/4"}));
}

TEST_F(GridTest, ReloadWithFewerRowsKeepsColumnsAndClampsTheCurrentRow) {
  Build(50, {{"ID", 61}, {"VC_FZR", 83}});
  ds.SetRecNo(40);
  // Record 40 doesn't exist in the new data. The test leaves open which record becomes current and
  // demands only that grid and dataset agree on it. The widths of 61 and 83 must survive, as a
  // reload may not rebuild the columns.
  ds.SetRecordset(MakeRows(10));
  QApplication::processEvents();
  EXPECT_EQ(grid->model()->rowCount(), 10);
  EXPECT_EQ(grid->columnWidth(0), 61);
  EXPECT_EQ(grid->columnWidth(1), 83);
  EXPECT_EQ(grid->CurrentRow(), ds.RecNo() - 1);
  ds.Close();
  // A closed dataset has no rows and no current row, which CurrentRow reports as -1.
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_EQ(grid->CurrentRow(), -1);
  Shot();  // paints a closed dataset without trouble
}

// ---- painting ----

TEST_F(GridTest, CellEventsSeeThePaintedRowAsCurrentWithoutScrollNotifications) {
  Build(100, {{"ID", 60}, {"VC_FZR", 80}, {"N_JE", 80}});
  // Sorting downwards makes ID and record number differ, so that ID is 101 minus the record
  // number. A handler that saw the right number with the wrong row's fields would be caught.
  ds.SetSort("ID DESC");  // record 1 is ID 100
  ds.SetRecNo(3);
  // Brings record 1 back into view while record 3 stays current, so painting has to present rows
  // other than the current one.
  grid->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  int scrolls = 0;
  // Counts the scroll notifications. Painting steps through the records, and if listeners heard of
  // it they would react to moves that are not real.
  src.AddListener([&](TDataEvent e) { scrolls += e == deDataSetScroll; });
  struct Seen { int recNo, sumList, id; std::string col; };
  std::vector<Seen> seen;
  grid->OnGetCellParams = {&owner, [&](QObject*, TColumnEh* c, TCellFont&, TColor&, TGridDrawState) {
                             seen.push_back({ds.RecNo(), grid->SumList()->RecNo(), ds.FieldByName("ID")->AsInteger(),
                                             c->FieldName().toStdString()});
                           }};
  int columnEventRows = 0;
  // The column's own event has the column as its sender, not the grid, and its Row is the record
  // number from 1.
  Col("VC_FZR")->OnGetCellParams = {&owner,
                                                [&](QObject* s, bool edit, TColCellParamsEh& p) {
                                                  EXPECT_EQ(s, Col("VC_FZR"));
                                                  EXPECT_FALSE(edit);
                                                  EXPECT_EQ(p.Row, ds.RecNo());
                                                  EXPECT_EQ(p.Text.toStdString(), ds.FieldByName("VC_FZR")->AsString());
                                                  ++columnEventRows;
                                                }};
  Shot();
  ASSERT_GT(seen.size(), 10u);
  std::set<int> rows;
  for (const Seen& s : seen) {
    // During painting SumList names the painted record as well; outside painting its number is -1,
    // as the last check shows.
    EXPECT_EQ(s.sumList, s.recNo);
    EXPECT_EQ(s.id, 101 - s.recNo);
    rows.insert(s.recNo);
  }
  EXPECT_EQ(*rows.begin(), 1);
  // The column's event comes once for each painted row, so this also fails if a cell is prepared
  // twice.
  EXPECT_EQ(columnEventRows, int(rows.size()));
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(grid->SumList()->RecNo(), -1);
}

// CellParams answers what painting uses for a cell: the draw state (a whole selected row with
// dgRowSelect or dghRowHighlight, the focused cell while the grid has focus) and the colours the
// handlers chose, for the cells painting reached.
TEST_F(GridTest, CellParamsAreWhatPaintingUses) {
  struct Look {
    TGridDrawState state;
    TColor background, font;
  };
  struct OptionCase { const char* what; bool rowSelect, rowHighlight, focus; };
  // Each case builds a new grid, because options, focus and handlers would otherwise carry over to
  // the next.
  const OptionCase cases[] = {
      {"cell", false, false, false},       {"cell, focused", false, false, true},
      {"dgRowSelect", true, false, false}, {"dgRowSelect, focused", true, false, true},
      {"dghRowHighlight", false, true, false},
  };
  for (const OptionCase& oc : cases) {
    SCOPED_TRACE(oc.what);
    Build(8, {{"ID", 60}, {"VC_FZR", 80}, {"N_JE", 80}});
    TDBGridOptions o = grid->Options();
    if (oc.rowSelect) o += dgRowSelect;
    else o -= dgRowSelect;
    grid->SetOptions(o);
    TDBGridEhOptions oe = grid->OptionsEh();
    if (oc.rowHighlight) oe += dghRowHighlight;
    else oe -= dghRowHighlight;
    grid->SetOptionsEh(oe);
    ds.SetRecNo(3);
    grid->SetSelectedIndex(1);
    if (oc.focus) {
      grid->activateWindow();
      grid->setFocus();
    } else {
      grid->clearFocus();
    }
    QApplication::processEvents();
    // Focus depends on the window becoming active, which takes events to be processed. If that
    // failed, the expected states below would be wrong for a reason unrelated to painting.
    ASSERT_EQ(grid->hasFocus(), oc.focus);
    std::map<std::pair<int, int>, Look> painted;
    grid->OnGetCellParams = {&owner, [&](QObject*, TColumnEh* c, TCellFont& f, TColor& bg, TGridDrawState st) {
                               // Gives one record a colour of its own, so that a background taken
                               // from the wrong row shows up.
                               if (ds.RecNo() == 2) bg = clRed;
                               painted[{ds.RecNo(), c->Index()}] = {st, bg, f.Color};
                             }};
    Shot();
    ASSERT_FALSE(painted.empty());
    int selected = 0;
    for (const auto& [at, look] : painted) {
      SCOPED_TRACE("record " + std::to_string(at.first) + " column " + std::to_string(at.second));
      TGridDrawState st;
      // CellParams takes the column index first and the record number second, the reverse of the
      // map's key.
      std::optional<TColCellParamsEh> p = grid->CellParams(at.second, at.first, &st);
      ASSERT_TRUE(p);
      EXPECT_TRUE(st == look.state);
      EXPECT_EQ(p->Background, look.background);
      EXPECT_EQ(p->FontColor, look.font);
      selected += st.Contains(gdSelected);
      EXPECT_EQ(st.Contains(gdFocused), oc.focus && at == std::make_pair(3, 1));
    }
    // Selecting or highlighting the row marks all three cells of record 3; otherwise only the cell
    // in column 1 is selected.
    EXPECT_EQ(selected, oc.rowSelect || oc.rowHighlight ? 3 : 1);
    // Record 9 of 8 and column 7 of 3 give an empty result instead of throwing.
    EXPECT_FALSE(grid->CellParams(0, 9));
    EXPECT_FALSE(grid->CellParams(7, 1));
    // Asking for other rows' cells must leave the current record where it was.
    EXPECT_EQ(ds.RecNo(), 3);
    // The handler writes into the map of this loop pass, so the grid has to go before the next
    // Build reloads the dataset it is attached to.
    grid.reset();
  }
}

TEST_F(GridTest, OwnerPaintsOverTheCellWithTheChosenBackground) {
  Build(10, {{"ID", 60}, {"VC_FZR", 80}});
  // The two events form a chain: colours chosen here are already set on the canvas when
  // OnDrawColumnCell runs for the same cell.
  grid->OnGetCellParams = {&owner,
                                       [&](QObject*, TColumnEh*, TCellFont& f, TColor& bg, TGridDrawState) {
                                         if (ds.RecNo() == 2) bg = clRed;
                                         f.Color = clBlue;
                                       }};
  std::vector<int> drawnCols;
  grid->OnDrawColumnCell = {&owner,
                                        [&](QObject*, const QRect& r, int dataCol, TColumnEh* c, TGridDrawState) {
                                          EXPECT_EQ(grid->Columns()->Items(dataCol), c);
                                          EXPECT_EQ(grid->Canvas()->Font().Color, clBlue);
                                          // No brush is set before this fill, so it uses the
                                          // background chosen above and covers the text. The
                                          // centre pixel is then a pure colour: red for record 2.
                                          grid->Canvas()->FillRect(r);
                                          if (ds.RecNo() == 4) {
                                            // Overrides the prepared brush for record 4 alone;
                                            // clLime is the same pure green as Qt::green.
                                            grid->Canvas()->SetBrushColor(clLime);
                                            grid->Canvas()->FillRect(r);
                                          }
                                          drawnCols.push_back(dataCol);
                                        }};
  QImage img = Shot();
  EXPECT_EQ(img.pixelColor(Centre(2, 2)), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(Centre(1, 4)), QColor(Qt::green));
  // The red chosen for record 2 must not linger on the canvas for the next row.
  EXPECT_NE(img.pixelColor(Centre(2, 3)), QColor(Qt::red));
  EXPECT_FALSE(drawnCols.empty());
}

// Cells the owner paints whole are left to it: nothing of the grid's own drawing under them, the
// cell-parameter event and the canvas as usual; the other columns are drawn as before.
TEST_F(GridTest, CellsTheOwnerPaintsWholeAreLeftToIt) {
  Build(6, {{"VC_FZR", 80}, {"N_JE", 80}});
  int paramCalls = 0;
  grid->OnGetCellParams = {&owner, [&](QObject*, TColumnEh*, TCellFont&, TColor& bg, TGridDrawState) {
                             ++paramCalls;
                             bg = clLime;
                           }};
  std::vector<TColor> brushes;
  // The handler deliberately paints nothing, so lime pixels in a cell can only come from the grid
  // itself.
  grid->OnDrawColumnCell = {&owner, [&](QObject*, const QRect&, int, TColumnEh*, TGridDrawState) {
                              brushes.push_back(grid->Canvas()->BrushColor());
                            }};
  grid->OwnerPaintsWholeCell = [this](const TColumnEh* c) { return c == Col("VC_FZR"); };
  grid->viewport()->update();
  QImage img = Shot();
  // Counts the lime pixels inside a cell, leaving out a margin at its edges so that grid lines
  // don't matter.
  auto lime = [&img](const QRect& r) {
    int n = 0;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
      for (int x = r.left() + 2; x < r.right() - 1; ++x) n += img.pixelColor(x, y) == QColor(Qt::green);
    return n;
  };
  EXPECT_EQ(lime(grid->CellRect(1, 2)), 0) << "the grid drew a cell its owner paints";
  EXPECT_GT(lime(grid->CellRect(2, 2)), 0) << "the grid left a cell of another column";
  EXPECT_GT(paramCalls, 0);
  ASSERT_FALSE(brushes.empty());
  // Although the grid draws nothing in these cells, it still runs the parameter event and prepares
  // the canvas, so the owner finds the chosen background in the brush.
  EXPECT_EQ(brushes.front(), clLime);
  // Without an owner's drawing event the grid draws every cell itself.
  grid->OnDrawColumnCell = {};
  grid->viewport()->update();
  img = Shot();
  EXPECT_GT(lime(grid->CellRect(1, 2)), 0);
}

TEST_F(GridTest, PaintingCostsOnlyVisibleCells) {
  Build(100000, {{"ID", 60}, {"L_ZTBH", 60}, {"VC_FZR", 80}, {"N_JE", 80}});
  int calls = 0;
  grid->OnGetCellParams = {&owner,
                                       [&](QObject*, TColumnEh*, TCellFont&, TColor&, TGridDrawState) { ++calls; }};
  grid->verticalScrollBar()->setValue(50000);
  QApplication::processEvents();
  // Scrolling may have painted already, so counting starts afresh and covers just the painting
  // done by Shot.
  calls = 0;
  Shot();
  // The 2 extra rows allow for rows partly visible at the top and bottom. Times four columns, this
  // bounds the calls by the height of the view, whatever the number of records.
  int visibleRows = grid->viewport()->height() / grid->rowHeight(0) + 2;
  EXPECT_GT(calls, 0);
  EXPECT_LE(calls, visibleRows * 4);
  EXPECT_EQ(grid->model()->rowCount(), 100000);
}

TEST_F(GridTest, CheckBoxColumnsPaintTheFieldState) {
  Build(4, {{"ID", 40}, {"B_OK", 40}});
  Col("B_OK")->SetCheckboxes(true);
  EXPECT_EQ(Col("B_OK")->GetColumnType(), ctCheckboxes);
  TColCellParamsEh p;
  // FillColCellParams reads the dataset's current record, so the record is moved before each call.
  // B_OK is true for even IDs: record 2 is checked, record 1 is not.
  ds.SetRecNo(2);
  Col("B_OK")->FillColCellParams(p);
  EXPECT_EQ(p.CheckState, cbChecked);
  ds.SetRecNo(1);
  Col("B_OK")->FillColCellParams(p);
  EXPECT_EQ(p.CheckState, cbUnchecked);
  // Record 1 is current by now, so the sampled cells of records 2 and 3 carry no selection colour.
  QImage img = Shot();
  // The tick is dark in the middle of the box for record 2 only.
  EXPECT_LT(img.pixelColor(Centre(2, 2)).lightness(), 100);
  EXPECT_GT(img.pixelColor(Centre(2, 3)).lightness(), 200);
}

TEST(CheckBoxPainter, StatesLookDifferentAndTheCacheDrawsTheSame) {
  auto paint = [](bool enabled, TCheckBoxState st, bool flat, bool cache) {
    // This switch is static and shared by all grids in the process. The test sets it for each
    // picture and leaves it on at the end, so that later tests don't inherit the uncached setting.
    TDBGridEh::UseButtonsBitmapCache = cache;
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintButtonControlEh(&p, QRect(3, 3, 13, 13), clWindow, flat, enabled, st);
    // Painting has to end before the image is returned, since a painter must not stay active on an
    // image that is handed on.
    p.end();
    return img;
  };
  QImage on = paint(true, cbChecked, false, false), off = paint(true, cbUnchecked, false, false);
  QImage grey = paint(false, cbChecked, false, false), flat = paint(true, cbChecked, true, false);
  EXPECT_NE(on, off);
  EXPECT_NE(on, grey);
  EXPECT_NE(on, flat);
  // The same check box with the cache on has to match the uncached picture pixel for pixel.
  EXPECT_EQ(paint(true, cbChecked, false, true), on);
  TDBGridEh::UseButtonsBitmapCache = true;
}

TEST_F(GridTest, PublishedPropertiesAreReachableByName) {
  Build(3, {{"ID", 40}});
  EXPECT_EQ(grid->property("DataSource").value<TDataSource*>(), &src);
  // setProperty returns true only for a property the class declares. For an unknown name Qt would
  // add a dynamic property and return false, so these checks also catch a misspelt or missing
  // name.
  EXPECT_TRUE(grid->setProperty("ReadOnly", true));
  EXPECT_TRUE(grid->ReadOnly());
  EXPECT_TRUE(grid->setProperty("Color", int(clYellow)));
  EXPECT_EQ(grid->Color(), clYellow);
  EXPECT_TRUE(grid->setProperty("Enabled", false));
  EXPECT_FALSE(grid->isEnabled());
  EXPECT_TRUE(grid->setProperty("FrozenCols", 1));
  EXPECT_EQ(grid->FrozenCols(), 1);
}

}  // namespace

#include "platform/ui/Application.h"
#include "platform/ui/PopupMenu.h"

namespace {

// Takes the place of a real menu: it keeps the requested positions and opens nothing, so the test
// goes on without waiting for a user.
struct RecordingMenu : TPopupMenu {
  std::vector<QPoint> at;
  void Popup(int x, int y) override { at.push_back({x, y}); }
};

TEST_F(GridTest, PopupMenuOpensWhereTheMouseIsWithTheGridAsItsComponent) {
  Build(5, {{"ID", 60}, {"VC_FZR", 80}});
  RecordingMenu menu;
  grid->SetPopupMenu(&menu);
  QPoint gp = Centre(2, 3);
  // The event carries the point twice, in viewport coordinates and in screen coordinates. The menu
  // must be opened at the screen position, which is what the check below compares.
  QContextMenuEvent e(QContextMenuEvent::Mouse, grid->viewport()->mapFrom(grid.get(), gp), grid->mapToGlobal(gp));
  QApplication::sendEvent(grid->viewport(), &e);
  ASSERT_EQ(menu.at.size(), 1u);
  EXPECT_EQ(menu.at[0], grid->mapToGlobal(gp));
  EXPECT_EQ(menu.PopupComponent(), grid.get());
}

TEST_F(GridTest, HandlerErrorsReachTheApplicationOnceAfterTheEvent) {
  Build(20, {{"ID", 60}, {"VC_FZR", 80}});
  std::vector<std::string> reported;
  // The reporter belongs to the application object and captures a local vector, so it is taken
  // away again before the assertion that could end the test early.
  Application()->ExceptionReporter = [&](const QString& m) { reported.push_back(m.toStdString()); };
  grid->OnMouseDown = {&owner,
                                   [&](QObject*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("click failed"); }};
  grid->OnGetCellParams = {&owner,
                                       [&](QObject*, TColumnEh*, TCellFont&, TColor&, TGridDrawState) {
                                         throw DataSetError("Field 'X' not found");
                                       }};
  // The exception must not escape through Qt's event handling; it is held until the event is done
  // and then reported, so the record has moved all the same.
  Click(Centre(1, 2));
  EXPECT_EQ(ds.RecNo(), 2);  // the click itself went through
  QApplication::processEvents();
  // Keeps only the click's report, which came first, so that the painting below adds exactly one
  // more however often the grid has painted before.
  reported.resize(std::min<size_t>(reported.size(), 1));  // the shown grid may have painted already
  Shot();                    // every cell fails; one report, not one per cell
  // The failing handler goes before events are processed, or a repaint during that call could add
  // a third report.
  grid->OnGetCellParams.Clear();
  QApplication::processEvents();
  Application()->ExceptionReporter = nullptr;
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[0].find("click failed"), std::string::npos);
  EXPECT_NE(reported[1].find("Field 'X' not found"), std::string::npos);
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(GridTest, RowHeightFollowsTheFont) {
  Build(5, {{"ID", 60}});
  int before = grid->rowHeight(0);
  QFont f = grid->font();
  f.setPixelSize(30);
  grid->setFont(f);
  // The new height is read without processing events, so it must already be updated when setFont
  // returns.
  EXPECT_GT(grid->rowHeight(0), before);
  EXPECT_GE(grid->rowHeight(0), 30);
}

}  // namespace

namespace {

// QV_GRID_SCREENSHOT=path writes a grid with indicator, a frozen lookup column, a sort marker and
// a check-box column to that file.
TEST_F(GridTest, Screenshot) {
  const char* out = std::getenv("QV_GRID_SCREENSHOT");
  // Ends the test here and marks it as skipped, so ordinary runs write no file.
  if (!out) GTEST_SKIP() << "set QV_GRID_SCREENSHOT to write the picture";
  Build(40, {{"L_ZTBH", 110}, {"VC_FZR", 90}, {"N_JE", 80}, {"D_RQ", 100}, {"B_OK", 50}, {"ID", 120}});
  Col("L_ZTBH")->KeyList().SetCommaText("1,2,3");
  Col("L_ZTBH")->PickList().SetCommaText("账套一,账套二,账套三");
  Col("L_ZTBH")->Title()->SetCaption("账套");
  Col("N_JE")->Title()->SetSortMarker(smUpEh);
  Col("B_OK")->SetCheckboxes(true);
  grid->SetFrozenCols(1);
  grid->SetOptionsEh(grid->OptionsEh() + dghRowHighlight);
  ds.SetRecNo(4);
  // Scrolls the other columns sideways, so the picture shows them passing beneath the frozen one.
  grid->horizontalScrollBar()->setValue(60);
  QApplication::processEvents();
  // Qt picks the image format from the file name's ending; an unknown ending or an unwritable path
  // makes save return false and the test fail.
  EXPECT_TRUE(Shot().save(out));
}

}  // namespace
