// The value-paired combo: the value rules, the value list's re-selection, the drop-down and the
// read-only mode driven by real keys and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "controls/qvComboBoxValueEn.h"
#include "tests/controls/qstring_print.h"
#include "platform/ui/Form.h"

namespace {

struct Counter : QObject {
  int changes = 0;
  void Change(QObject*) { ++changes; }
};

// items and values are given as "text=value" (a missing '=' leaves the item without a value).
void Fill(TqvComboBoxValueW& cb, const QStringList& pairs) {
  QStringList values;
  for (const QString& p : pairs) {
    int eq = p.indexOf('=');
    cb.Items()->Add(eq < 0 ? p : p.left(eq));
    if (eq >= 0) values << p.mid(eq + 1);
  }
  cb.SetValuesList(values);
}

enum Action { kSetValue, kGetValue, kGetItemValue };

struct ValueCase {
  const char* name;
  TComboBoxStyle style;
  QStringList pairs;
  int index;        // selected before the action (-1: none)
  QString text;     // typed into the edit field before the action (edit styles; null: leave)
  Action action;
  QString arg;      // the value for SetValue, the index for GetItemValue
  QString result;   // GetValue / GetItemValue result, or the value after SetValue
  int indexAfter;
  int changes;      // OnChange raised by the action
};

const ValueCase kValueCases[] = {
    // An item without a value entry, or with an empty one, goes by its text for GetItemValue
    // and SetValue, but GetValue gives nothing for it.
    {"MissingEntryFallsBackToText", csDropDownList, {"甲=1", "乙"}, 1, {}, kGetItemValue, "1", "乙", 1, 0},
    {"EmptyEntryFallsBackToText", csDropDownList, {"甲=1", "乙="}, 1, {}, kGetItemValue, "1", "乙", 1, 0},
    {"IndexOutOfRangeIsEmpty", csDropDownList, {"甲=1"}, 0, {}, kGetItemValue, "5", "", 0, 0},
    {"GetValueOfEmptyEntryIsEmpty", csDropDownList, {"甲=1", "乙="}, 1, {}, kGetValue, {}, "", 1, 0},
    {"GetValueOfMissingEntryIsEmpty", csDropDownList, {"甲=1", "乙"}, 1, {}, kGetValue, {}, "", 1, 0},
    {"SetValueByTextOfItemWithoutValue", csDropDownList, {"甲=1", "乙"}, -1, {}, kSetValue, "乙", "", 1, 1},
    // Several items with the same value: the current one stays when it carries it.
    {"SameValueKeepsCurrentItem", csDropDownList, {"a=1", "b=2", "c=2"}, 2, {}, kSetValue, "2", "2", 2, 0},
    {"SameValueSelectsFirstCarrier", csDropDownList, {"a=1", "b=2", "c=2"}, 0, {}, kSetValue, "2", "2", 1, 1},
    {"ValueComparisonCountsCase", csDropDownList, {"a=x", "b=X"}, -1, {}, kSetValue, "X", "X", 1, 1},
    // A value no item carries clears the selection, raising OnChange only if there was one.
    {"UnknownValueClearsSelection", csDropDownList, {"a=1", "b=2"}, 1, {}, kSetValue, "9", "", -1, 1},
    {"UnknownValueWithoutSelection", csDropDownList, {"a=1", "b=2"}, -1, {}, kSetValue, "9", "", -1, 0},
    // Edit style: the typed text finds its item, case ignored, although nothing is selected.
    {"TypedTextOtherCaseFindsValue", csDropDown, {"Alpha=A1", "Beta=B1"}, -1, "bETA", kGetValue, {}, "B1", -1, 0},
    {"EmptyTextIsEmptyValue", csDropDown, {"Alpha=A1"}, 0, "", kGetValue, {}, "", 0, 0},
    {"SelectedItemMatchingTextWins", csDropDown, {"x=1", "x=2"}, 1, {}, kGetValue, {}, "2", 1, 0},
    {"TextMatchingNoItemIsEmpty", csDropDown, {"Alpha=A1"}, -1, "Alp", kGetValue, {}, "", -1, 0},
};

class ValueRules : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRules, Hold) {
  const ValueCase& c = GetParam();
  TqvComboBoxValueW cb;
  cb.SetStyle(c.style);
  Fill(cb, c.pairs);
  cb.SetItemIndex(c.index);
  if (!c.text.isNull()) cb.setEditText(c.text);
  Counter counter;
  cb.OnChange = {&counter, &Counter::Change};
  QString result;
  switch (c.action) {
    case kSetValue:
      cb.SetValue(c.arg);
      result = cb.GetValue();
      break;
    case kGetValue: result = cb.GetValue(); break;
    case kGetItemValue: result = cb.GetItemValue(c.arg.toInt()); break;
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(cb.ItemIndex(), c.indexAfter);
  EXPECT_EQ(counter.changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueRules, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValueCombo, NewControlDefaults) {
  TqvComboBoxValueW cb;
  EXPECT_EQ(cb.DropDownCount(), 16);
  EXPECT_FALSE(cb.ReadOnly());
  EXPECT_FALSE(cb.DropDownAutoWidth());
  EXPECT_EQ(cb.Values()->Count(), 0);
  for (const char* name : {"ReadOnly", "Values", "DropDownAutoWidth", "Items", "ItemIndex", "Style", "Text",
                           "DropDownCount", "AutoComplete", "Color", "Enabled", "TabStop"})
    EXPECT_GE(cb.metaObject()->indexOfProperty(name), 0) << name;
  EXPECT_LT(cb.metaObject()->indexOfProperty("AutoDropDown"), 0);

  // Published access reaches the value list and the read-only mode.
  cb.setProperty("Items", QStringList{"a", "b"});
  cb.setProperty("Values", QStringList{"1", "2"});
  cb.SetValue("2");
  EXPECT_EQ(cb.property("ItemIndex").toInt(), 1);
  cb.setProperty("ReadOnly", true);
  EXPECT_TRUE(cb.ReadOnly());
  EXPECT_TRUE(cb.lineEdit()->isReadOnly());
}

TEST(ValueCombo, ClearEmptiesItemsTextAndValues) {
  TqvComboBoxValueW cb;
  Fill(cb, {"a=1", "b=2"});
  cb.SetItemIndex(1);
  cb.Clear();
  EXPECT_EQ(cb.Items()->Count(), 0);
  EXPECT_EQ(cb.Text(), "");
  EXPECT_EQ(cb.Values()->Count(), 0);
}

// The value list re-selects the item that carries the current value whenever it changes.
TEST(ValueCombo, ChangingValuesReselectsByCurrentValue) {
  TqvComboBoxValueW cb;
  cb.SetStyle(csDropDownList);
  Fill(cb, {"a=1", "b=2"});
  cb.SetItemIndex(1);
  Counter counter;
  cb.OnChange = {&counter, &Counter::Change};

  // Emptying the values: the current value becomes empty and no item carries it.
  cb.Values()->Clear();
  EXPECT_EQ(cb.ItemIndex(), -1);
  EXPECT_EQ(counter.changes, 1);

  // Assigning keeps the list object and selects nothing new (the current value is empty).
  TStringList other;
  other.Add("1");
  other.Add("2");
  TStringList* before = cb.Values();
  cb.SetValues(other);
  EXPECT_EQ(cb.Values(), before);
  EXPECT_EQ(cb.ValuesList(), (QStringList{"1", "2"}));
  EXPECT_EQ(cb.ItemIndex(), -1);
  EXPECT_EQ(counter.changes, 1);

  // Inside an update nothing happens until it ends.
  cb.SetItemIndex(0);
  cb.Values()->BeginUpdate();
  cb.Values()->SetString(0, "7");
  EXPECT_EQ(cb.ItemIndex(), 0);
  cb.Values()->EndUpdate();
  EXPECT_EQ(cb.ItemIndex(), 0);  // current value "7" is still carried by item 0
  EXPECT_EQ(counter.changes, 1);
}

// A user's choice raises OnClick and OnChange once each and leaves the value readable.
TEST(ValueCombo, UserChoiceRaisesClickAndChange) {
  TForm form;
  auto* cb = new TqvComboBoxValueW(&form);
  cb->SetStyle(csDropDownList);
  Fill(*cb, {"a=1", "b=2", "c=3"});
  cb->SetItemIndex(0);
  QStringList log;
  cb->OnChange = TNotifyEvent(&form, [&](QObject*) { log << "change:" + cb->GetValue(); });
  cb->OnClick = TNotifyEvent(&form, [&](QObject*) { log << "click:" + cb->GetValue(); });
  form.show();
  form.Activate();
  cb->setFocus();
  QTest::keyClick(form.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(log, (QStringList{"click:2", "change:2"}));
}

TEST(ValueCombo, DropDownAutoWidth) {
  TForm form;
  auto* cb = new TqvComboBoxValueW(&form);
  cb->resize(120, 21);
  cb->Items()->Add("a");
  cb->Items()->Add("b");
  form.show();

  // Off: the drop-down width is left alone.
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  EXPECT_EQ(cb->DropDownWidth(), 0);

  // Short items: exactly the control's width.
  cb->SetDropDownAutoWidth(true);
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  EXPECT_EQ(cb->DropDownWidth(), 120);

  // A long item: its width plus 10 pixels.
  const QString longText = "一个很长很长很长很长很长很长很长很长的项目文字 with more text";
  cb->Items()->Add(longText);
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  EXPECT_EQ(cb->DropDownWidth(), QFontMetrics(cb->font()).horizontalAdvance(longText) + 10);
  EXPECT_GT(cb->DropDownWidth(), 120);
}

// A subclass's pending load runs at the next drop-down while the list is empty, once.
TEST(ValueCombo, PendingLoadRunsAtDropDownWhenEmpty) {
  struct Loading : TqvComboBoxValueW {
    QStringList loads;
    bool LoadItems(const QString& f) override {
      loads << f;
      Items()->Add("loaded");
      return true;
    }
    void SetPending() { FLoadPending = true; }
  };
  TForm form;
  auto* cb = new Loading;
  cb->setParent(&form);
  form.show();
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  EXPECT_TRUE(cb->loads.isEmpty());
  cb->SetPending();
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  cb->SetDroppedDown(true);
  cb->SetDroppedDown(false);
  EXPECT_EQ(cb->loads, QStringList{""});
  EXPECT_EQ(cb->Items()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Read-only mode, by real keys and clicks.

class ReadOnlyCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    cb = new TqvComboBoxValueW(&form);
    cb->setGeometry(10, 10, 150, 24);
    Fill(*cb, {"甲=1", "乙=2", "丙=3"});
    cb->SetItemIndex(1);
    form.resize(300, 200);
    form.show();
    form.Activate();
    cb->setFocus();
    cb->SetReadOnly(true);
  }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(form.windowHandle(), k, m); }
  void ExpectUnchanged() {
    EXPECT_EQ(cb->ItemIndex(), 1);
    EXPECT_EQ(cb->Text(), "乙");
    EXPECT_FALSE(cb->DroppedDown());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  QPoint Arrow() const { return QPoint(cb->width() - 6, cb->height() / 2); }
  TForm form;
  TqvComboBoxValueW* cb = nullptr;
};

TEST_F(ReadOnlyCombo, EditStyleRefusesMouseAndKeys) {
  EXPECT_TRUE(cb->lineEdit()->isReadOnly());
  QTest::mouseClick(cb, Qt::LeftButton, {}, Arrow());
  ExpectUnchanged();
  QTest::mouseDClick(cb, Qt::LeftButton, {}, Arrow());
  ExpectUnchanged();
  for (Qt::Key k : {Qt::Key_X, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_F4})
    Key(k);
  Key(Qt::Key_Down, Qt::AltModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  ExpectUnchanged();
  QWheelEvent wheel(QPointF(20, 10), cb->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(cb, &wheel);
  ExpectUnchanged();
}

TEST_F(ReadOnlyCombo, CtrlCCopiesAndAltF4StillClosesTheWindow) {
  QApplication::clipboard()->setText("before");
  cb->lineEdit()->selectAll();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "乙");

  // The window system closes a window on Alt+F4; here a filter on the form stands in for it.
  struct WindowManager : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_F4 && (k->modifiers() & Qt::AltModifier)) static_cast<QWidget*>(o)->close();
      return false;
    }
  } wm;
  form.installEventFilter(&wm);
  Key(Qt::Key_F4, Qt::AltModifier);
  EXPECT_FALSE(form.isVisible());
  ExpectUnchanged();
}

TEST_F(ReadOnlyCombo, ListStyleRefusesMouseAndKeys) {
  cb->SetReadOnly(false);
  cb->SetStyle(csDropDownList);
  cb->SetReadOnly(true);
  cb->setFocus();
  QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(20, 10));
  ExpectUnchanged();
  QTest::mouseDClick(cb, Qt::LeftButton, {}, QPoint(20, 10));
  ExpectUnchanged();
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_Space, Qt::Key_F4})
    Key(k);
  Key(Qt::Key_Down, Qt::AltModifier);
  ExpectUnchanged();

  // Back to normal: the keys work again.
  cb->SetReadOnly(false);
  Key(Qt::Key_Down);
  EXPECT_EQ(cb->ItemIndex(), 2);
}

}  // namespace
