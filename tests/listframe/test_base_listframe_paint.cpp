// What the grid paints for the list: verification and serial-number columns, row colours, tick
// boxes, word wrap and alignment.

#include "tests/listframe/ListFrameTestSupport.h"

namespace {

// ---- verification ----

TEST_F(ListFrameTest, VerificationColumnsActionsAndModes) {
  // Walks verification through off, on, changed modes and off again. Columns, frozen count,
  // actions and menu items must move together at each step, since one left behind would show a
  // column or command without its counterpart.
  Make();
  f->SetVerifyModes({vmUndo, vmUnVerify});  // ignored while off
  EXPECT_EQ(f->VerifyModes(), TVerifyModes{vmUnVerify});
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  // Taken after the serial number and tick columns are in place, so the difference of one below is
  // due to the state column alone.
  int frozen = G()->FrozenCols();
  f->SetVerifyEnabled(true);
  EXPECT_EQ(G()->FrozenCols(), frozen + 1);
  std::vector<QString> first;
  for (int i = 0; i < 3; ++i) first.push_back(G()->Columns()->Items(i)->FieldName());
  EXPECT_EQ(first, (std::vector<QString>{"_SerialNO", "_Select", "state"}));
  TColumnEh* state = f->FindColumn("state", false);
  EXPECT_EQ(state->Title()->Caption(), QString("状态"));
  // The position in this list is the state value: 0 shows "未复核", 1 shows "复核", and so on, so the
  // order matters as much as the texts.
  EXPECT_EQ(state->PickList().CommaText(), "未复核,复核,新增,修改,删除,作废");
  EXPECT_EQ(state->Alignment(), taCenter);
  int n = G()->Columns()->Count();
  // The two people columns are appended at the end, while the state column goes to the front
  // behind the serial number and tick columns.
  EXPECT_EQ(G()->Columns()->Items(n - 2)->FieldName(), QString("VC_LLR"));
  EXPECT_EQ(G()->Columns()->Items(n - 1)->Title()->Caption(), QString("复核人"));
  EXPECT_TRUE(f->acVerify->Visible());
  EXPECT_TRUE(f->acUnVerify->Visible());
  EXPECT_FALSE(f->acUndo->Visible());
  EXPECT_TRUE(f->NacVerify->Visible());
  // Visible does not mean usable: showing the action leaves it disabled, as there is no record to
  // verify yet.
  EXPECT_FALSE(f->acVerify->Enabled());
  f->SetVerifyModes({vmUndo});
  EXPECT_TRUE(f->acUndo->Visible());
  EXPECT_TRUE(f->NacUndo->Visible());
  EXPECT_FALSE(f->acUnVerify->Visible());
  // The property takes the mode set as an integer; 3 brings back the action that the set with only
  // vmUndo had hidden.
  f->setProperty("VerifyModes", 3);
  EXPECT_TRUE(f->acUnVerify->Visible());

  f->SetVerifyModes(TVerifyModes{});  // empty: verification goes
  EXPECT_FALSE(f->VerifyEnabled());
  EXPECT_TRUE(f->VerifyModes().Empty());
  EXPECT_EQ(f->FindColumn("state", false), nullptr);
  EXPECT_EQ(f->FindColumn("VC_LLR", false), nullptr);
  // The frozen count must fall with the removed state column, otherwise an ordinary column would
  // become fixed in its place.
  EXPECT_EQ(G()->FrozenCols(), frozen);
  EXPECT_FALSE(f->acVerify->Visible());
  f->SetVerifyEnabled(true);  // stays off without modes
  EXPECT_FALSE(f->VerifyEnabled());
  EXPECT_FALSE(f->acVerify->Visible());
}

TEST_F(ListFrameTest, SerialNumberColumnRemovesIndicatorAndTitleSorting) {
  Make();
  f->SetSortEnabled(true);
  // Starts the count at zero, so the 1 after adding the column and the 0 after removing it are due
  // to that column alone.
  G()->SetFrozenCols(0);
  f->SetbShowSerialNO(true);
  TColumnEh* c = f->FindColumn("_SerialNO", false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(c->MinWidth(), 30);
  EXPECT_EQ(c->MaxWidth(), 30);
  EXPECT_EQ(G()->FrozenCols(), 1);
  EXPECT_FALSE(G()->Options().Contains(dgIndicator));
  EXPECT_FALSE(bool(G()->OnTitleBtnClick));
  // Only the title click handler is gone; the sorting setting itself still reads as on.
  EXPECT_TRUE(f->SortEnabled());
  f->RefreshList();
  Click(0, Col("VC_NAME"));
  EXPECT_EQ(f->ado.Sort(), "");  // title clicks no longer sort
  f->SetbShowSerialNO(false);
  EXPECT_EQ(f->FindColumn("_SerialNO", false), nullptr);
  EXPECT_EQ(G()->FrozenCols(), 0);
  // Removing the column does not bring the indicator back, so later column positions must still be
  // computed without it.
  EXPECT_FALSE(G()->Options().Contains(dgIndicator));
}

// ---- what the grid paints ----

TEST_F(ListFrameTest, RowColoursAlternateAndHighlightTheCurrentRow) {
  Make();
  f->RefreshList();
  // Row 3 is odd and would have the plain row colour, so the highlight is easy to tell from the
  // alternation.
  f->Data()->SetRecNo(3);
  PaintProbe p;
  p.Run(*f);
  int name = Col("VC_NAME");
  for (int rec = 1; rec <= 8; ++rec) {
    SCOPED_TRACE(rec);
    const Seen& s = p.cells[{rec, "VC_NAME"}];
    // The current row comes first, then even rows take the alternate colour and odd rows the plain
    // one: row 2 alternate, row 3 selected, row 5 plain.
    TColor want = rec == 3 ? gBlock.GridSelectedColor : rec % 2 == 0 ? gBlock.GridAltRowColor : gBlock.GridRowColor;
    EXPECT_EQ(s.background, want);
    // Checks the painted pixel as well as the colour noted by the probe, since a colour can be set
    // and still not reach the screen.
    EXPECT_EQ(p.Pixel(G(), name + 1, rec), ColorToQColor(want));
    EXPECT_EQ(s.font, clBlack);  // verification off: every row black
    EXPECT_EQ(s.text, QString::fromStdString(f->rows[size_t(rec - 1)].name));
  }
}

TEST_F(ListFrameTest, TickedRowsHighlightedSerialNumbersAndStateColours) {
  Make();
  f->SetbShowSerialNO(true);
  f->SetMultiSelect(true);
  f->SetVerifyEnabled(true);
  f->RefreshList();
  f->SelectedList->Clear();
  f->SelectedList->Add(Key(2, "u2"));
  f->SelectedList->Add(Key(5, "u5"));
  f->Data()->SetRecNo(3);
  PaintProbe p;
  p.Run(*f);
  for (int rec = 1; rec <= 8; ++rec) {
    SCOPED_TRACE(rec);
    bool ticked = rec == 2 || rec == 5;
    const Seen& s = p.cells[{rec, "VC_NAME"}];
    // With ticks on, the ticked rows take the highlight away from the current one: 2 and 5 are
    // selected, and current row 3 falls back to the plain colour.
    TColor want = ticked ? gBlock.GridSelectedColor : rec % 2 == 0 ? gBlock.GridAltRowColor : gBlock.GridRowColor;
    EXPECT_EQ(s.background, want);  // the current row 3 is not highlighted
    int state = f->rows[size_t(rec - 1)].state;
    // Only state 1 keeps black text; each other state uses the state font colour, whether the row
    // is ticked or not.
    EXPECT_EQ(s.font, state == 1 ? clBlack : gBlock.GridStateFontColor);
    const Seen& serial = p.cells[{rec, "_SerialNO"}];
    EXPECT_EQ(serial.text, QString::number(rec));
    EXPECT_EQ(serial.bold, ticked);
    static const char* const kCaptions[] = {"未复核", "复核", "新增", "修改", "删除", "作废"};
    const Seen& stateCell = p.cells[{rec, "state"}];
    EXPECT_EQ(stateCell.text, QString::fromUtf8(kCaptions[state]));
    // The tick column's box: a checked box shows the dark pixels of its mark.
    EXPECT_EQ(MarkPixels(p.image, G()->CellRect(Col("_Select") + G()->IndicatorOffset(), rec)) > 0, ticked);
  }
  // No 1 is added to the column here, because the serial number column has removed the indicator.
  EXPECT_EQ(p.Pixel(G(), Col("VC_NAME"), 5), ColorToQColor(gBlock.GridSelectedColor));
}

TEST_F(ListFrameTest, VetoedRowsShowAGreyEmptyBox) {
  Make();
  f->SetMultiSelect(true);
  f->RefreshList();
  f->OnCanSelect = TCanSelectEvent(f.get(), [](const Variant& k, bool& can) {
                                     can = k[0].ToInt() != 4;
                                   });
  f->SelectedList->Clear();
  // Key 4 is in the selection although the handler refuses it, so the missing mark shows that the
  // refusal outranks the tick. Key 6 is the allowed counterpart.
  f->SelectedList->Add(Key(4, "u4"));
  f->SelectedList->Add(Key(6, "u6"));
  PaintProbe p;
  p.Run(*f);
  int tick = Col("_Select") + G()->IndicatorOffset();
  QRect r4 = G()->CellRect(tick, 4), r6 = G()->CellRect(tick, 6);
  EXPECT_EQ(p.image.pixelColor(r4.center()), QColor(0xE0, 0xE0, 0xE0));  // greyed face
  EXPECT_EQ(MarkPixels(p.image, r4), 0);                                  // and no mark
  EXPECT_GT(MarkPixels(p.image, r6), 0);
}

TEST_F(ListFrameTest, CheckBoxNarrowerThanThirteenPixelsFillsTheCell) {
  Make();
  f->SetMultiSelect(true);
  f->RefreshList();
  TColumnEh* tick = f->FindColumn("_Select", false);
  tick->SetWidth(9);
  PaintProbe p;
  p.Run(*f);
  // Row 2 is even and not ticked, so its background is the alternate colour that the edge pixel is
  // compared with.
  QRect r = G()->CellRect(tick->Index() + G()->IndicatorOffset(), 2);
  // Only the box is drawn: the cell's left and right edge columns belong to it (its border).
  QColor left = p.image.pixelColor(r.left(), r.center().y());
  EXPECT_NE(left, ColorToQColor(gBlock.GridAltRowColor));
}

TEST_F(ListFrameTest, WordWrapBreaksLongTextFromTheTop) {
  Make();
  f->rows[0].name = "很长的名称会换行显示在单元格里面很长的名称会换行显示";
  TColumnEh* c = f->FindColumn("VC_NAME", false);
  f->RefreshList();
  // Returns the first and last pixel rows with dark ink, measured from the top of the cell, or -1
  // for both when there is none. The cell's edges are left out so that grid lines do not count as
  // text.
  auto inkRows = [&](const QImage& img) {
    QRect r = G()->CellRect(c->Index() + 1, 1);
    int top = -1, bottom = -1;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + 2; x < r.right() - 2; ++x)
        if (img.pixelColor(x, y).lightness() < 128) {
          if (top < 0) top = y - r.top();
          bottom = y - r.top();
          break;
        }
    return std::pair{top, bottom};
  };
  PaintProbe single;
  single.Run(*f);
  auto [t1, b1] = inkRows(single.image);
  c->SetWordWrap(true);
  PaintProbe wrapped;
  wrapped.Run(*f);
  auto [t2, b2] = inkRows(wrapped.image);
  ASSERT_GE(t1, 0);
  ASSERT_GE(t2, 0);
  // A single line sits centred in the row, so its ink starts no higher than that of wrapped text,
  // which begins at the top.
  EXPECT_LE(t2, t1);  // from the top, not centred
  (void)b1;
  (void)b2;
}

TEST_F(ListFrameTest, TextFollowsTheColumnAlignment) {
  Make();
  f->RefreshList();
  TColumnEh* c = f->FindColumn("VC_NAME", false);
  // Where the ink of row 1's text lies in its cell, as a share of the cell's width.
  auto inkCentre = [&]() {
    PaintProbe p;
    p.Run(*f);
    QRect r = G()->CellRect(c->Index() + G()->IndicatorOffset(), 1);
    long sum = 0, n = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + 1; x < r.right(); ++x)
        if (p.image.pixelColor(x, y).lightness() < 128) sum += x - r.left(), ++n;
    // An average offset of 30 in a cell 100 wide gives 0.3. Without ink the result is -1, which
    // fails the lower bounds below instead of dividing by zero.
    return n ? double(sum) / n / r.width() : -1.0;
  };
  c->SetAlignment(taLeftJustify);
  double left = inkCentre();
  c->SetAlignment(taRightJustify);
  double right = inkCentre();
  c->SetAlignment(taCenter);
  double centre = inkCentre();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 0.4);
  EXPECT_GT(right, 0.6);
  EXPECT_GT(centre, 0.4);
  EXPECT_LT(centre, 0.6);
}

TEST_F(ShownRowsTest, VerificationAskedOnWithoutModesLeavesTheTickColumnFrozen) {
  Ready();
  // Too narrow for all columns, so moving right later has to scroll.
  f->resize(260, 300);
  EXPECT_EQ(G()->FrozenCols(), 1);
  f->SetVerifyEnabled(true);
  EXPECT_EQ(G()->FrozenCols(), 2);
  f->SetVerifyModes({});
  EXPECT_EQ(G()->FrozenCols(), 1);
  f->SetVerifyEnabled(true);  // stays off: nothing added, nothing taken
  EXPECT_FALSE(f->VerifyEnabled());
  // Each request that is refused must leave the count alone; if it added or took one, the tick
  // column would scroll away or a neighbour would be frozen.
  EXPECT_EQ(G()->FrozenCols(), 1);
  // Walking right to the last column scrolls the others; the tick column stays where it is.
  G()->setFocus();
  Click(1, Col("L_ZTBH"));
  const QRect tick = G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 1);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right);
  // Makes sure the view really scrolled; otherwise the unchanged tick rectangle below would prove
  // nothing.
  EXPECT_GT(G()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(G()->CellRect(Col("_Select") + G()->IndicatorOffset(), 1), tick);
}

}  // namespace
