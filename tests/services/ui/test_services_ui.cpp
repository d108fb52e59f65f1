// The shared control library's UI pieces, driven as a user would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Component.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/ui/WaitForm.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"

namespace {

// Drives the message box, wait form, combo boxes and date pickers through Qt key and mouse events,
// then checks the values, texts and change events that come back. Dialogs are answered by hooks on
// Application(), which stand in for the user, and the pickers take their account sets from a
// provider function. Hooks and provider outlive a single test, so a test that installs one first
// declares a Hooks, whose destructor clears all three even when an ASSERT returns early.
struct Hooks {
  ~Hooks() {
    Application()->ModalHook = nullptr;
    Application()->MessageBoxHook = nullptr;
    SetAccountSetProvider(nullptr);
  }
};

// Ignores both arguments. The order 1, 2, 3, 12 differs from the pinyin order of the names, so a
// test can tell which of the two a result follows.
std::vector<TAccountSet> FourBooks(int, const QString&) {
  return {{"1", "华夏成长基金"}, {"2", "南方稳健"}, {"3", "华夏回报"}, {"12", "博时价值"}};
}

// Searching hides rows without removing them, so row numbers elsewhere in these tests still index
// the full list.
QStringList VisibleRows(QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i)
    if (!l->isRowHidden(i)) out << l->item(i)->text();
  return out;
}

// Types any text, Chinese included, as key presses carrying the characters.
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    // The key code is 0, so the receiving widget has to take the character from the event's text.
    // QTest::keyClicks reduces its text to Latin-1 and would lose the Chinese characters.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

void ClickRow(QListWidget* l, int row) {
  // visualItemRect answers in viewport coordinates, which is why the click goes to viewport() and
  // not to the list. The row must be visible to have a place to click.
  QRect r = l->visualItemRect(l->item(row));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

}  // namespace

TEST(MsgBox, StylesGoThroughTheHookAndReturnItsButton) {
  Hooks h;
  struct Case {
    int style;
    int answer;
  };
  const int yesNo = MB_ICONEXCLAMATION | MB_YESNO, okCancel = MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2;
  // The two-button styles run with both answers, which shows that the result comes from the hook
  // and is not derived from the style.
  const Case cases[] = {{MB_ICONSTOP, IDOK}, {MB_ICONEXCLAMATION, IDOK}, {yesNo, IDYES},
                        {yesNo, IDNO},       {okCancel, IDCANCEL},      {okCancel, IDOK}};
  QString seen;
  int answer = 0;
  // Captures by reference, so assigning answer before a call decides what that call returns.
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    seen = QString("%1|%2|%3").arg(text, caption).arg(style);
    return answer;
  };
  for (const Case& c : cases) {
    answer = c.answer;
    EXPECT_EQ(qvMsgBox(QStringLiteral("请输入『负责人』"), QStringLiteral("提示"), c.style), c.answer);
    EXPECT_EQ(seen, QString("请输入『负责人』|提示|%1").arg(c.style));
  }
  answer = IDNO;
  EXPECT_EQ(qvMsgBox(std::string("文本"), std::string("标题"), MB_ICONEXCLAMATION | MB_YESNO), IDNO);
  // 52 is MB_ICONEXCLAMATION (48) plus MB_YESNO (4). The std::string overload must deliver its
  // UTF-8 bytes as the same characters.
  EXPECT_EQ(seen, "文本|标题|52");
}

TEST(WaitForm, SecondCallReplacesTheTextAndCloseHides) {
  // The history outlasts a single wait form, so it is emptied first; otherwise texts shown by
  // earlier tests would appear in the final comparison.
  ResetWaitFormHistory();
  ShowWaitForm(QStringLiteral("正在导出数据，请稍候……"));
  EXPECT_TRUE(WaitFormVisible());
  ShowWaitForm(std::string("正在打印……"));
  EXPECT_EQ(WaitFormText(), "正在打印……");
  CloseWaitForm();
  EXPECT_FALSE(WaitFormVisible());
  EXPECT_EQ(WaitFormText(), "");
  CloseWaitForm();  // closing twice is harmless
  EXPECT_EQ(WaitFormHistory(), (QStringList{"正在导出数据，请稍候……", "正在打印……"}));
}

TEST(ComboBoxValue, ValuesFollowTheChosenItem) {
  TForm form;
  auto* cb = new TqvComboBoxValue(&form);
  cb->SetStyle(csDropDownList);
  cb->AddItemValue("系统管理员", "admin");
  cb->AddItemValue("张三", "zhangs");
  cb->AddItemValue("李四", "lis");
  EXPECT_EQ(cb->CurrentValue(), "");
  cb->SetCurrentValue("zhangs");
  EXPECT_EQ(cb->Text(), "张三");
  // An unknown value clears the choice; it does not leave 张三 selected.
  cb->SetCurrentValue("nobody");
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->CurrentValue(), "");
  int changes = 0;
  cb->OnChange = TNotifyEvent(&form, [&](QObject*) { ++changes; });
  form.show();
  form.Activate();
  cb->setFocus();
  // Choosing in code raises no OnChange. Only the Down key that follows does, moving from row 0 to
  // row 1, so the count ends at 1.
  cb->SetItemIndex(0);
  QTest::keyClick(cb, Qt::Key_Down);
  EXPECT_EQ(cb->CurrentValue(), "zhangs");
  EXPECT_EQ(changes, 1);
  // Read-only: neither keys nor the mouse change the choice.
  ASSERT_TRUE(cb->setProperty("ReadOnly", true));
  QTest::keyClick(cb, Qt::Key_Down);
  QTest::mouseClick(cb, Qt::LeftButton);
  EXPECT_EQ(cb->CurrentValue(), "zhangs");
  EXPECT_FALSE(cb->DroppedDown());
  // Clear still works while ReadOnly is set, and it empties items and values together so that the
  // two lists stay in step.
  cb->Clear();
  EXPECT_EQ(cb->Items()->Count(), 0);
  EXPECT_TRUE(cb->Values().isEmpty());
}

TEST(ComboBoxValue, TypedTextInAnotherCaseFindsTheItem) {
  TForm form;
  auto* cb = new TqvComboBoxValue(&form);
  cb->AddItemValue("Alpha", "A1");
  cb->SetText("alpha");
  EXPECT_EQ(cb->CurrentValue(), "A1");
}

// Ticking in the drop-down, narrowing by typing, and the value text.
TEST(ComboBook, TickingAndSearchingGiveTheChosenCodes) {
  Hooks h;
  SetAccountSetProvider(FourBooks);
  TForm form;
  auto* cb = new TqvComboBook(&form);
  cb->SetBounds(57, 10, 190, 20);
  cb->SetMultiSelect(true);
  cb->SetShowEditButton(true);
  cb->SetBookType("[无权限]");
  QStringList changes;
  // Stores the value at each event instead of a count, so both the number of events and what each
  // one saw can be checked.
  cb->OnChange = TNotifyEvent(&form, [&](QObject*) { changes << cb->ComboValue(); });
  form.show();
  form.Activate();

  QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  ASSERT_TRUE(cb->DroppedDown());
  QListWidget* list = cb->BookList();
  EXPECT_EQ(list->count(), 4);
  // By name in pinyin order: bo, hua xia cheng, hua xia hui, nan.
  EXPECT_EQ(VisibleRows(list), (QStringList{"12  博时价值", "1  华夏成长基金", "3  华夏回报", "2  南方稳健"}));
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  // Rows 2 and 1 are codes 3 and 1, ticked in the reverse of the account sets' order.
  ClickRow(list, 2);
  ClickRow(list, 1);
  EXPECT_EQ(cb->ComboValue(), "1,3");  // the value keeps the account sets' own order
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  Type(cb->SearchBox(), "华夏");
  EXPECT_EQ(VisibleRows(list), (QStringList{"1  华夏成长基金", "3  华夏回报"}));
  // Emptied first, or the digits would be appended to 华夏.
  cb->SearchBox()->clear();
  QTest::keyClicks(cb->SearchBox(), "12");
  EXPECT_EQ(VisibleRows(list), QStringList{"12  博时价值"});
  // Row 0 is 12 博时价值, the only row still showing. Rows 1 and 3 of the value are hidden by the
  // search but keep their ticks, so the result is 1,3,12.
  ClickRow(list, 0);
  EXPECT_EQ(cb->ComboValue(), "1,3,12");
  ClickRow(list, 0);
  EXPECT_EQ(changes, (QStringList{"3", "1,3", "1,3,12", "1,3"}));
  cb->hidePopup();
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->Text(), "华夏成长基金,华夏回报");

  changes.clear();
  // Blanks around a code are dropped, unknown codes are left out and the rest is put in the
  // account sets' order.
  cb->SetComboValue("12, 99 ,2");  // 99 is no account set
  EXPECT_EQ(cb->ComboValue(), "2,12");
  cb->SetComboValue("2,12");
  EXPECT_EQ(changes, QStringList{"2,12"});  // no event without a change
  cb->SetComboValue("");
  EXPECT_EQ(cb->ComboValue(), "");
  EXPECT_TRUE(cb->Text().isEmpty());
}

// The search box also reads typed Latin letters as pinyin; a search that finds nothing says so.
TEST(ComboBook, SearchFindsByPinyinAndSaysWhenNothingMatches) {
  Hooks h;
  // Adds a name that mixes Latin and Chinese and an empty name, to cover sorting and searching on
  // both.
  SetAccountSetProvider([](int, const QString&) {
    return std::vector<TAccountSet>{{"1", "华夏成长基金"}, {"2", "南方稳健"}, {"3", "华夏回报"}, {"12", "博时价值"},
                                    {"7", "Alpha 价值"}, {"8", ""}};
  });
  TForm form;
  auto* cb = new TqvComboBook(&form);
  form.show();
  form.Activate();
  cb->showPopup();
  struct Case {
    const char* typed;
    QStringList rows;
  };
  // Letters match pinyin initials (hx for 华夏) or whole syllables (nanfang), in either case, and
  // may start inside the name: jz finds 价值 at its end.
  const Case kCases[] = {
      {"", {"8  ", "7  Alpha 价值", "12  博时价值", "1  华夏成长基金", "3  华夏回报", "2  南方稳健"}},
      {"hx", {"1  华夏成长基金", "3  华夏回报"}},
      {"HXH", {"3  华夏回报"}},
      {"nanfang", {"2  南方稳健"}},
      {"jz", {"7  Alpha 价值", "12  博时价值"}},
      {"al", {"7  Alpha 价值"}},
      {"1", {"12  博时价值", "1  华夏成长基金"}},  // digits: the number's text
      {"价值", {"7  Alpha 价值", "12  博时价值"}},
      {"zz", {}},
  };
  for (const Case& c : kCases) {
    cb->SearchBox()->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(VisibleRows(cb->BookList()), c.rows) << c.typed;
    EXPECT_EQ(cb->NoMatchLabel()->isVisible(), c.rows.isEmpty()) << c.typed;
  }
  EXPECT_EQ(cb->NoMatchLabel()->text(), "无匹配");
}

// Keys typed in the picker's search box stay there: the form's shortcuts do not run.
TEST(ComboBook, SearchBoxKeysDoNotRunFormShortcuts) {
  Hooks h;
  SetAccountSetProvider(FourBooks);
  TForm form;
  auto* list = new TActionList(&form);
  auto* del = new TAction(list);
  del->SetShortCut(VK_DELETE);
  int ran = 0;
  del->OnExecute = TNotifyEvent(&form, [&](QObject*) { ++ran; });
  auto* cb = new TqvComboBook(&form);
  form.show();
  form.Activate();
  cb->showPopup();
  QTest::keyClicks(cb->SearchBox(), "12");
  // Home puts the cursor before the 1, so Delete removes it and "12" becomes "2".
  QTest::keyClick(cb->SearchBox(), Qt::Key_Home);
  QTest::keyClick(cb->SearchBox(), Qt::Key_Delete);
  EXPECT_EQ(cb->SearchBox()->text(), "2");
  EXPECT_EQ(ran, 0);
  cb->hidePopup();
  // With the list closed the same key reaches the action. This proves the shortcut works, so the
  // zero count above means the search box really held the key back.
  QTest::keyClick(cb, Qt::Key_Delete);
  EXPECT_EQ(ran, 1);
}

TEST(ComboBook, SingleChoiceAndReadOnly) {
  Hooks h;
  SetAccountSetProvider(FourBooks);
  TForm form;
  auto* cb = new TqvComboBook(&form);
  // Without multi-select only the first code listed is kept, here 3, even though 1 comes earlier
  // among the account sets.
  cb->SetComboValue("3,1");
  EXPECT_EQ(cb->ComboValue(), "3");
  EXPECT_EQ(cb->Text(), "3 华夏回报");
  form.show();
  form.Activate();
  cb->showPopup();
  Type(cb->SearchBox(), "南方");
  QTest::keyClick(cb->SearchBox(), Qt::Key_Return);  // the first row left chooses
  EXPECT_EQ(cb->ComboValue(), "2");
  EXPECT_FALSE(cb->DroppedDown());

  ASSERT_TRUE(cb->setProperty("ReadOnly", true));
  QTest::mouseClick(cb, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_FALSE(cb->OpenChooser());
  EXPECT_EQ(cb->ComboValue(), "2");
}

// The edit button opens the larger chooser; the scripted user ticks and confirms.
TEST(ComboBook, EditButtonOpensTheChooser) {
  Hooks h;
  SetAccountSetProvider(FourBooks);
  TForm form;
  auto* cb = new TqvComboBook(&form);
  cb->SetMultiSelect(true);
  cb->SetShowEditButton(true);
  cb->SetComboValue("2");
  int opened = 0;
  // Runs in place of the modal loop, and what it returns becomes the dialog's result. Both returns
  // must have the same type for the lambda to compile, hence the int cast on mrCancel.
  Application()->ModalHook = [&](TForm* f) {
    ++opened;
    auto* chooser = dynamic_cast<TqvBookChooser*>(f);
    EXPECT_NE(chooser, nullptr);
    if (!chooser) return int(mrCancel);
    EXPECT_EQ(chooser->List()->item(3)->checkState(), Qt::Checked);  // 2 南方稳健, last by pinyin
    Type(chooser->Search(), "华夏");
    // The button ticks only the rows the search leaves, 1 and 3. The hidden 2 keeps its earlier
    // tick and 12 stays unticked, which gives 1,2,3.
    QTest::mouseClick(FindComponentAs<TButton>(chooser, "btnAll"), Qt::LeftButton);
    QTest::mouseClick(chooser->OKButton(), Qt::LeftButton);
    return f->ModalResult();
  };
  form.show();
  ASSERT_TRUE(cb->EditButton()->isVisible());
  QTest::mouseClick(cb->EditButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(cb->ComboValue(), "1,2,3");

  Application()->ModalHook = [&](TForm* f) {
    QTest::keyClick(f, Qt::Key_Escape);
    return f->ModalResult();
  };
  EXPECT_FALSE(cb->OpenChooser());
  EXPECT_EQ(cb->ComboValue(), "1,2,3");
}

// Without a provider the picker reads the account sets through the business method.
TEST(ComboBook, DefaultProviderReadsTheServersAccountSets) {
  // mkdtemp writes the directory name over the X characters, so this must be a writable array.
  // XDG_DATA_HOME then has to point there before the data access opens.
  char tmpl[] = "/tmp/qvservicesui-test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_DATA_HOME", tmpl, 1);
  std::string error;
  ASSERT_TRUE(OpenDataAccess("", "admin", &error)) << error;
  {
    // The inner block destroys the form and its picker before the data access is closed and its
    // directory removed.
    TForm form;
    auto* cb = new TqvComboBook(&form);
    ASSERT_FALSE(cb->Books().empty());
    QString first = cb->Books().front().first;
    cb->SetComboValue(first + ",-5");
    EXPECT_EQ(cb->ComboValue(), first);
    EXPECT_FALSE(cb->Books().front().second.isEmpty());
  }
  CloseDataAccess();
  std::filesystem::remove_all(tmpl);
}

TEST(DatePickers, DateValueIsNullWithoutADate) {
  TForm form;
  auto* p = new TqvkDateTimePicker(&form);
  EXPECT_FALSE(p->DateValue().IsNull());
  p->SetDateValue(Variant::Null());
  EXPECT_TRUE(p->DateValue().IsNull());
  EXPECT_EQ(p->DisplayText(), "");
  p->SetDateValue(Variant::FromDate(45000));
  EXPECT_EQ(p->DateValue(), Variant::FromDate(45000));
  // Dates count days from 1899-12-30, so 45000 is 2023-03-15.
  EXPECT_EQ(p->DisplayText(), "2023-03-15");
  p->SetShowCheckbox(true);
  // Unticking makes the value Null but keeps the date underneath; ticking the box again brings
  // 45000 back.
  p->SetChecked(false);
  EXPECT_TRUE(p->DateValue().IsNull());
  int changes = 0;
  p->OnChange = TNotifyEvent(&form, [&](QObject*) { ++changes; });
  form.show();
  QTest::mouseClick(p->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(p->Checked());
  EXPECT_EQ(p->DateValue(), Variant::FromDate(45000));
  EXPECT_EQ(changes, 1);
  // The fraction is the time of day: .25 is 06:00.
  p->SetDateTime(45001.25);
  EXPECT_DOUBLE_EQ(p->DateTime(), 45001.25);

  auto* m = new TqvkMonthCalendar(&form);
  m->SetDateValue(Variant::FromDate(45000));
  EXPECT_EQ(m->Calendar()->selectedDate(), QDate(2023, 3, 15));
  m->SetDateValue(Variant::Null());
  EXPECT_TRUE(m->DateValue().IsNull());
}
