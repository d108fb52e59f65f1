// Controls: currency edit display, labels, bevels, buttons in read-only switching terms.

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"

TEST(CurrencyEdit, ShowsFormattedValueUnlessEditing) {
  // The part of the format after the semicolon serves negative values, so -1234.5 becomes
  // "-1,234.50". The value 1234567.891 is rounded to two decimals and grouped in thousands.
  struct Case {
    double v;
    const char* shown;
  };
  const Case cases[] = {{0, "0.00"}, {1234567.891, "1,234,567.89"}, {-1234.5, "-1,234.50"}, {0.01, "0.01"}};
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(",0.00;-,0.00", c.v), c.shown) << c.v;

  TForm form;
  auto* e = new TCurrencyEdit(&form);
  auto* other = new TCurrencyEdit(&form);
  e->SetMaxLength(21);
  e->SetFormatOnEditing(true);
  e->SetValue(1234.5);
  EXPECT_EQ(e->Text(), "1,234.50");
  // The form has to be shown and active before setFocus takes effect; the switch to the editing
  // text depends on the focus arriving.
  form.show();
  form.Activate();
  e->setFocus();
  EXPECT_EQ(e->Text(), "1234.50");  // no group separators while editing
  // Selecting everything makes the typed digits replace the old text. Value() follows the keys
  // while the focus is still inside, and the grouped form returns once other takes the focus.
  e->selectAll();
  QTest::keyClicks(e, "98765.4");
  EXPECT_DOUBLE_EQ(e->Value(), 98765.4);
  other->setFocus();
  EXPECT_EQ(e->Text(), "98,765.40");
  EXPECT_EQ(e->MaxLength(), 21);
  EXPECT_TRUE(dynamic_cast<TCustomEdit*>(static_cast<QWidget*>(e)));
}

TEST(Labels, AutoSizeFollowsTheCaption) {
  TForm form;
  auto* l = new TLabel(&form);
  l->SetCaption("账套");
  int w = l->Width();
  l->SetCaption("【账套负责人维护】");
  EXPECT_GT(l->Width(), w);
  // From here on the width is the caller's: a longer caption must leave it at 48.
  l->SetAutoSize(false);
  l->SetWidth(48);
  l->SetCaption("＊负责人负责人负责人");
  EXPECT_EQ(l->Width(), 48);
}

// Forms size fixed labels for a 12-pixel face; the substitute's taller line must not lose the
// bottom of the characters, and the label keeps the bounds it was given.
TEST(Labels, AFixedLabelShorterThanItsLineShowsWholeCharacters) {
  TForm form;
  // Counts the pixels darker than mid-grey, a measure of how much of the characters was drawn,
  // whatever their position in the label.
  auto ink = [](QWidget* w) {
    QImage img = w->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    return dark;
  };
  for (TTextLayout layout : {tlTop, tlCenter, tlBottom}) {
    SCOPED_TRACE(int(layout));
    auto* shortLabel = new TLabel(&form);
    auto* tallLabel = new TLabel(&form);
    // Both labels differ only in their bounds, so the tall one gives the amount of ink the short
    // one has to reach.
    for (TLabel* l : {shortLabel, tallLabel}) {
      l->SetAutoSize(false);
      l->SetAlignment(taRightJustify);
      l->SetLayout(layout);
      l->SetCaption("＊负责人");
    }
    shortLabel->SetBounds(71, 84, 48, 12);
    tallLabel->SetBounds(0, 0, 48, 40);
    // If the font's line fitted into 12 pixels nothing could be cut off, and the comparison below
    // would prove nothing.
    ASSERT_LT(shortLabel->Height(), shortLabel->fontMetrics().height()) << "the face fits 12 pixels";
    EXPECT_EQ(shortLabel->geometry(), QRect(71, 84, 48, 12));
    const int whole = ink(tallLabel);
    // An empty drawing would make the next check pass with 0 >= 0, so some ink is required first.
    // The 5 percent allowance leaves room for small drawing differences.
    ASSERT_GT(whole, 20);
    EXPECT_GE(ink(shortLabel), whole * 95 / 100) << "characters cut off";
  }
}
