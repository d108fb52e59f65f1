// Multi-selection: tick boxes by real mouse clicks, Shift ranges, tick-all and the ticks kept over
// reloads, sorts and respelled keys.

#include "tests/listframe/ListFrameTestSupport.h"

namespace {

// ---- multi-selection by the mouse ----

class ListFrameTickTest : public ListFrameTest, public ::testing::WithParamInterface<bool> {
 protected:
  void Ready() {
    Make(GetParam());
    f->RefreshList();
    f->SetMultiSelect(true);
    f->SelectedList->Clear();
  }
  int Name() { return Col("VC_NAME"); }
};

TEST_P(ListFrameTickTest, PlainCtrlShiftClicks) {
  Ready();
  Click(3, Name());
  Click(5, Name());
  EXPECT_EQ(Ticks(*f), "5");
  Click(1, Name());
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);
  Click(5, Name(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(Ticks(*f), "1,3,5");
  EXPECT_EQ(f->SelectAnchor, 5);
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);  // Ctrl toggles off
  EXPECT_EQ(Ticks(*f), "1,5");

  Click(3, Name());
  Click(7, Name(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Ticks(*f), "3,4,5,6,7");
  Click(5, Name(), Qt::LeftButton, Qt::ShiftModifier);  // from the same anchor
  EXPECT_EQ(Ticks(*f), "3,4,5");
  Click(1, Name(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);  // as Shift
  EXPECT_EQ(Ticks(*f), "1,2,3");
  Click(6, Name(), Qt::LeftButton, Qt::AltModifier);  // as a plain click
  EXPECT_EQ(Ticks(*f), "6");

  // A right click drops the anchor; the next Shift click only sets it.
  Click(2, Name(), Qt::RightButton);
  EXPECT_EQ(f->SelectAnchor, -1);
  EXPECT_EQ(Ticks(*f), "6");
  Click(4, Name(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(Ticks(*f), "6");
  EXPECT_EQ(f->SelectAnchor, 4);
}

TEST_P(ListFrameTickTest, MultiSelectExTogglesWithPlainClicks) {
  Ready();
  f->SetMultiSelectEx(true);
  Click(3, Name());
  Click(5, Name());
  EXPECT_EQ(Ticks(*f), "3,5");
  Click(3, Name());
  EXPECT_EQ(Ticks(*f), "5");
}

TEST_P(ListFrameTickTest, TickColumnTogglesWithAnyButtonAndTitleTicksAll) {
  Ready();
  int tick = Col("_Select");
  Click(2, Name());
  Click(4, tick);
  Click(6, tick, Qt::RightButton);
  EXPECT_EQ(Ticks(*f), "2,4,6");
  EXPECT_EQ(f->SelectAnchor, 2);  // the tick column leaves the anchor
  Click(4, tick);
  EXPECT_EQ(Ticks(*f), "2,6");
  Click(0, tick);  // title with ticks: none
  EXPECT_EQ(Ticks(*f), "");
  f->OnCanSelect = TCanSelectEvent(f.get(), [](const Variant& k, bool& can) {
                                     if (k[0].ToInt() == 3) can = false;
                                   });
  Click(0, tick);  // title without ticks: all but the vetoed one
  EXPECT_EQ(Ticks(*f), "1,2,4,5,6,7,8");
  Click(3, tick);  // vetoed row: no change
  Click(3, Name(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(Ticks(*f), "1,2,4,5,6,7,8");
  Click(2, Name());
  Click(5, Name(), Qt::LeftButton, Qt::ShiftModifier);  // the range leaves it out
  EXPECT_EQ(Ticks(*f), "2,4,5");
}

TEST_P(ListFrameTickTest, ClicksOutsideRowsChangeNothing) {
  Ready();
  Click(2, Name());
  ClickIndicator(4);
  Click(0, Name());
  EXPECT_EQ(Ticks(*f), "2");
  f->rows.clear();
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "");
}

TEST_P(ListFrameTickTest, TicksSurviveReloadsAndResortsUntilTheRowGoes) {
  Ready();
  Click(2, Name());
  Click(5, Name(), Qt::LeftButton, Qt::ControlModifier);
  Click(7, Name(), Qt::LeftButton, Qt::ControlModifier);
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2,5,7");
  if (!GetParam()) {
    f->SetSortEnabled(true);
    f->SortByColumn(G(), "VC_NAME");
    f->SortByColumn(G(), "VC_NAME");
    f->RefreshList();
    EXPECT_EQ(Ticks(*f), "2,5,7");
    EXPECT_EQ(f->ado.Sort(), "VC_NAME DESC");
  }
  f->rows.erase(f->rows.begin() + 4);  // the row with key 5
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2,7");
  f->OnCanSelect = TCanSelectEvent(f.get(), [](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 7;
                                   });
  f->RefreshList();
  EXPECT_EQ(Ticks(*f), "2");
}

INSTANTIATE_TEST_SUITE_P(Datasets, ListFrameTickTest, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Memory" : "ADO"; });

TEST_F(ListFrameTest, MultiSelectOnAndOff) {
  Make();
  f->RefreshList();
  f->Data()->SetRecNo(3);
  G()->SetFrozenCols(0);
  TDBGridEhMouseEvent foreign(G(), [](QObject*, TMouseButton, TShiftState, int, int) {});
  f->SetMultiSelect(true);
  EXPECT_EQ(Col("_Select"), 0);
  EXPECT_EQ(G()->Columns()->Items(0)->Title()->Caption(), QString("选择"));
  EXPECT_EQ(G()->Columns()->Items(0)->Width(), 30);
  EXPECT_EQ(G()->FrozenCols(), 1);
  EXPECT_EQ(Ticks(*f), "3");  // the current row starts ticked
  EXPECT_TRUE(G()->OnMouseDown.BoundTo(f.get()));
  f->SetMultiSelect(false);
  EXPECT_EQ(f->SelectedList, nullptr);
  EXPECT_EQ(Col("_Select"), -1);
  EXPECT_EQ(G()->FrozenCols(), 0);
  EXPECT_FALSE(bool(G()->OnMouseDown));
  EXPECT_FALSE(bool(G()->OnTitleClick));
  // A grid handler that belongs to someone else stays.
  f->SetMultiSelect(true);
  G()->OnMouseDown = foreign;
  f->SetMultiSelect(false);
  EXPECT_TRUE(bool(G()->OnMouseDown));
  EXPECT_EQ(G()->FrozenCols(), 0);
  // After the serial-number column.
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  EXPECT_EQ(Col("_SerialNO"), 0);
  EXPECT_EQ(Col("_Select"), 1);
}

// ---- batch actions act on the rows chosen and shown ----



// A Shift+click ticks the rows shown between the anchor row and the clicked one, wherever a sort
// or a reload has put the anchor row since it was clicked (row 1, key 1).
struct AnchorCase {
  const char* what;
  std::function<void(ShownRowsTest&)> between;
  int shiftRow;
  const char* ticks;  // keys, in the order shown
  int anchor;         // SelectAnchor afterwards
};

TEST_F(ShownRowsTest, ShiftRangeSpansFromTheAnchorRowWhereverItMoved) {
  const AnchorCase cases[] = {
      {"nothing moved", [](ShownRowsTest&) {}, 3, "1,2,3", 1},
      {"sorted descending by title clicks: the anchor row is row 8 now",
       [](ShownRowsTest& t) {
         t.Click(0, t.Col("L_ZTBH"));
         t.Click(0, t.Col("L_ZTBH"));
       },
       7, "2,1", 8},
      {"a reload brings the rows in the other order",
       [](ShownRowsTest& t) {
         std::reverse(t.f->rows.begin(), t.f->rows.end());
         t.f->RefreshList();
       },
       6, "3,2,1", 8},
      {"the anchor row is gone: the Shift+click only sets the anchor",
       [](ShownRowsTest& t) {
         t.f->rows.erase(t.f->rows.begin());
         t.f->RefreshList();
       },
       4, "", 4},
  };
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    Click(1, Name());
    c.between(*this);
    Click(c.shiftRow, Name(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Ticks(*f), c.ticks);
    EXPECT_EQ(f->SelectAnchor, c.anchor);
    f.reset();
  }
}

TEST_F(ShownRowsTest, TickAllFollowsTheOrderShownSoRecordActionsTakeTheFirstRowSeen) {
  Ready();
  Click(0, Col("L_ZTBH"));
  Click(0, Col("L_ZTBH"));  // descending: 8 … 1
  Click(0, Col("_Select"));
  EXPECT_EQ(Ticks(*f), "8,7,6,5,4,3,2,1");
  std::vector<std::string> edited;
  f->OnEditNode = TEditNodeEvent(f.get(), [&](const Variant& k) {
                                   edited.push_back(k[0].ToString());
                                   return false;
                                 });
  G()->setFocus();
  Key(Qt::Key_F2);  // the edit item's key
  EXPECT_EQ(edited, (std::vector<std::string>{"8"}));
}

// A tick kept by a key that matches its row only ignoring letter case takes the row's own key, so
// the row is drawn ticked and an action reaches it with the key the store holds.
struct SpellingCase {
  const char* what;
  std::vector<std::pair<int, const char*>> ticked;  // keys ticked before the reload
  std::function<void(std::vector<Row>&)> change;    // what the next answer holds
  const char* after;
};

TEST_F(ShownRowsTest, TicksTakeTheSpellingOfTheRowTheyFind) {
  const SpellingCase cases[] = {
      {"the row's spelling changed", {{3, "u3"}}, [](std::vector<Row>& r) { r[2].fzr = "U3"; }, "3:U3"},
      {"both spellings ticked, one row left", {{3, "u3"}, {3, "U3"}}, [](std::vector<Row>& r) { r[2].fzr = "U3"; },
       "3:U3"},
      {"a row with each spelling: the tick stays on its own", {{3, "u3"}},
       [](std::vector<Row>& r) { r.push_back({3, "U3", "另一个", 1}); }, "3:u3"},
      {"no change", {{3, "u3"}, {5, "u5"}}, [](std::vector<Row>&) {}, "3:u3,5:u5"},
  };
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    for (auto [ztbh, fzr] : c.ticked) f->SelectedList->Add(::Key(ztbh, fzr));
    c.change(f->rows);
    G()->setFocus();
    Key(Qt::Key_F5);  // refresh
    EXPECT_EQ(TickedKeys(*f), c.after);
    PaintProbe p;
    p.Run(*f);
    EXPECT_GT(MarkPixels(p.image, G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 3)), 0);
    f.reset();
  }
}

TEST_F(ShownRowsTest, SpaceTicksAndUnticksTheCurrentRow) {
  Ready();
  G()->setFocus();
  Click(3, Name());
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);
  EXPECT_EQ(Ticks(*f), "3,4");
  Key(Qt::Key_Space);
  EXPECT_EQ(Ticks(*f), "3");
  f->OnCanSelect = TCanSelectEvent(f.get(), [](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 5;
                                   });
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);  // vetoed
  EXPECT_EQ(Ticks(*f), "3");
  EXPECT_EQ(f->Data()->RecNo(), 5);
  f->SetMultiSelect(false);
  Key(Qt::Key_Space);  // no ticks to change
  EXPECT_EQ(f->Data()->RecNo(), 5);
}

// A reload keeps every tick whose row is still shown and drops the others, whatever the order of
// the ticks and of the rows, and asks OnCanSelect about the kept ones from the last tick back.
struct ReloadCase {
  const char* what;
  std::vector<Variant> ticked;                    // the keys ticked before the reload, in list order
  std::function<void(ShownRowsTest&)> change;     // the next answer, the order shown
  const char* after;                              // the ticks afterwards
  const char* asked;                              // the keys OnCanSelect was asked about
};

TEST_F(ShownRowsTest, AReloadKeepsTheTicksOfRowsShownWhateverTheirOrder) {
  auto keys = [](std::vector<int> ids) {
    std::vector<Variant> k;
    for (int i : ids) k.push_back(::Key(i, "u" + std::to_string(i)));
    return k;
  };
  const ReloadCase cases[] = {
      {"ticked in the order shown", keys({1, 2, 3, 4, 5, 6, 7, 8}), [](ShownRowsTest&) {}, "1:u1,2:u2,3:u3,4:u4,5:u5,6:u6,7:u7,8:u8",
       "8,7,6,5,4,3,2,1"},
      {"ticked against the order shown", keys({8, 6, 4, 2}), [](ShownRowsTest&) {}, "8:u8,6:u6,4:u4,2:u2", "2,4,6,8"},
      {"a few, out of order", keys({5, 1, 7, 3}), [](ShownRowsTest&) {}, "5:u5,1:u1,7:u7,3:u3", "3,7,1,5"},
      {"the rows come in the other order", keys({1, 2, 3, 4}),
       [](ShownRowsTest& t) { std::reverse(t.f->rows.begin(), t.f->rows.end()); }, "1:u1,2:u2,3:u3,4:u4", "4,3,2,1"},
      {"shown sorted descending", keys({1, 2, 3, 4}),
       [](ShownRowsTest& t) {
         t.Click(0, t.Col("L_ZTBH"));
         t.Click(0, t.Col("L_ZTBH"));
       },
       "1:u1,2:u2,3:u3,4:u4", "4,3,2,1"},
      {"rows gone between ticked ones", keys({2, 3, 4, 5, 6}),
       [](ShownRowsTest& t) {
         t.f->rows.erase(t.f->rows.begin() + 3);  // key 4
         t.f->rows.erase(t.f->rows.begin() + 1);  // key 2
       },
       "3:u3,5:u5,6:u6", "6,5,3"},
      {"a row whose person changed", keys({2, 3, 4}), [](ShownRowsTest& t) { t.f->rows[2].fzr = "u9"; }, "2:u2,4:u4",
       "4,2"},
      {"a key ticked twice", {::Key(3, "u3"), ::Key(4, "u4"), ::Key(3, "u3")}, [](ShownRowsTest&) {}, "3:u3,4:u4,3:u3",
       "3,4,3"},
      {"a key whose number is text", {::Key(2, "u2"), Variant(std::vector<Variant>{Variant("3"), Variant("u3")}), ::Key(4, "u4")},
       [](ShownRowsTest&) {}, "2:u2,3:u3,4:u4", "4,3,2"},
      {"a key with a Null", {::Key(2, "u2"), Variant(std::vector<Variant>{Variant(3), Variant::Null()}), ::Key(4, "u4")},
       [](ShownRowsTest&) {}, "2:u2,4:u4", "4,2"},
  };
  for (const ReloadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    c.change(*this);
    for (const Variant& k : c.ticked) f->SelectedList->Add(k);
    std::string asked;
    f->OnCanSelect = TCanSelectEvent(f.get(), [&](const Variant& k, bool& can) {
                                       asked += (asked.empty() ? "" : ",") + k[0].ToString();
                                       can = true;
                                     });
    f->RefreshList();
    EXPECT_EQ(TickedKeys(*f), c.after);
    EXPECT_EQ(asked, c.asked);
    f.reset();
  }
}

}  // namespace
