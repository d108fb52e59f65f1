// The filter condition dialog driven through its controls: rows set up by field type, rows added,
// and the last selection saved to and restored from the settings file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include "dialogs/FilterDialog.h"
#include "pubutils/qvPubUtils.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Panel.h"
#include "services/core/IniFile.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// The caption is what the field box shows, the name is the value behind it, and the type decides
// the row's conditions and editor.
struct Offered {
  const char* caption;
  const char* name;
  const char* type;
};
const Offered kFields[] = {{"名称", "NAME", "string"}, {"金额", "AMOUNT", "number"}, {"日期", "D", "date"}};

// What the list frame does before showing the dialog.
void Fill(TSelectForm& d, std::initializer_list<Offered> fields) {
  // All rows get the fields up front, including those still hidden, so a row added later already
  // has its choices.
  for (int k = 1; k <= TSelectForm::kMaxRows; ++k) {
    for (const Offered& f : fields) d.FieldBox(k)->AddItemValue(f.caption, f.name);
    d.FieldBox(k)->SetItemIndex(0);
  }
  // The types are looked up by the field's position in the box, so they must be added in the same
  // order as the items; one empty type follows the last.
  d.FFieldTypes.clear();
  for (const Offered& f : fields) d.FFieldTypes << f.type;
  d.FFieldTypes << QString();
  // The sender is the dialog itself here, where a change in a single row passes that row's field
  // box.
  d.zd1Change(&d);
}
void FillAll(TSelectForm& d) { Fill(d, {kFields[0], kFields[1], kFields[2]}); }

// Setting the index alone does not emit activated in Qt, and the dialog reacts to a choice through
// that signal.
void UserChooses(TCustomComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// Writes each item as caption/code and ends with the chosen index, so one comparison covers
// captions, codes, their order and the default.
QString Conditions(TqvComboBoxValue* box) {
  QStringList items;
  for (int i = 0; i < box->Items()->Count(); ++i) items << box->Items()->Strings(i) + "/" + box->Values()[i];
  return items.join(",") + " @" + QString::number(box->ItemIndex());
}

// Which editor row k shows: "text", "number", "date" (joined when several).
QString Editors(TSelectForm& d, int k) {
  QStringList shown;
  if (d.TextEditor(k)->Visible()) shown << "text";
  if (d.NumberEditor(k)->Visible()) shown << "number";
  if (d.DateEditor(k)->Visible()) shown << "date";
  return shown.join("+");
}

// The first item has an empty caption and code 99. The @1 at the end says that 等于 is chosen by
// default, not the empty condition.
const char* const kTextConditions = "/99,等于/0,不等于/1,开头是/2,结尾是/3,包含/4,不包含/5 @1";
const char* const kOrderConditions = "/99,等于/0,不等于/1,大于/6,小于/7 @1";

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The frame the window system adds on showing (the offscreen platform's too).
int FrameHeight(const TSelectForm& d) { return d.frameGeometry().height() - d.height(); }

// The temporary stream closes at the end of the statement, so the text is on disk before a dialog
// reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class SelectFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set. The file does not exist until a test writes it, and the dialog behaves
    // differently without one.
    ini_ = dir_.filePath("qvLib.ini").toStdString();
    setenv("QV_INI_FILE", ini_.c_str(), 1);
    boxes_.Install();
  }
  void TearDown() override {
    boxes_.Remove();
    unsetenv("QV_INI_FILE");
  }
  // Filled before it is shown, as in the list frame. The events are processed so that the window's
  // frame is in place when a test measures heights.
  std::unique_ptr<TSelectForm> Shown() {
    auto d = std::make_unique<TSelectForm>();
    FillAll(*d);
    d->show();
    QApplication::processEvents();
    return d;
  }
  QTemporaryDir dir_;
  std::string ini_;
  MessageBoxScript boxes_;
};

TEST_F(SelectFormTest, AFreshDialogShowsOneRowForTheFirstField) {
  auto d = Shown();
  EXPECT_EQ(d->FRowCount, 1);
  // The outer height is 150 with the frame, which is known only once the window is shown.
  EXPECT_GT(FrameHeight(*d), 0);
  EXPECT_EQ(d->frameGeometry().height(), 150);
  EXPECT_EQ(d->Height(), 150);
  // Qt's height() leaves the frame out, whereas Height() includes it.
  EXPECT_EQ(d->height(), 150 - FrameHeight(*d));
  EXPECT_FALSE(d->PanelHead->Visible());
  EXPECT_EQ(d->Caption(), "筛选条件设置");
  EXPECT_EQ(d->FieldBox(1)->CurrentValue(), "NAME");
  EXPECT_EQ(Conditions(d->ConditionBox(1)), kTextConditions);
  EXPECT_EQ(Editors(*d, 1), "text");
  for (int k = 2; k <= 10; ++k) EXPECT_FALSE(d->FieldBox(k)->Visible()) << k;
  d->BBtnOK->Click();
  EXPECT_EQ(d->ModalResult(), int(mrOk));
  EXPECT_FALSE(std::ifstream(ini_).good());  // without the file nothing is saved, and none is made
}

// Index 0, 1 and 2 are the text, number and date field. Each choice swaps the visible editor, but
// the hidden text editor keeps its content, so going back to the first field brings the text up
// again.
TEST_F(SelectFormTest, ChoosingAFieldSetsUpItsRow) {
  auto d = Shown();
  d->TextEditor(1)->SetText("kept");
  UserChooses(d->FieldBox(1), 1);
  EXPECT_EQ(Conditions(d->ConditionBox(1)), kOrderConditions);
  EXPECT_EQ(Editors(*d, 1), "number");
  UserChooses(d->FieldBox(1), 2);
  EXPECT_EQ(Conditions(d->ConditionBox(1)), kOrderConditions);
  EXPECT_EQ(Editors(*d, 1), "date");
  EXPECT_EQ(d->DateEditor(1)->DateTime(), BusinessDate());
  EXPECT_TRUE(d->DateEditor(1)->ShowCheckbox());
  EXPECT_TRUE(d->DateEditor(1)->Checked());
  UserChooses(d->FieldBox(1), 0);
  EXPECT_EQ(Conditions(d->ConditionBox(1)), kTextConditions);
  EXPECT_EQ(Editors(*d, 1), "text");
  EXPECT_EQ(d->TextEditor(1)->Text(), "kept");

  // Typed text that names no offered field has no type: the row stays as it is. Typed text that
  // is a field's caption chooses that field.
  UserChooses(d->ConditionBox(1), 5);
  // Only part of the caption 名称, so it names no field. SetText is followed by a direct call of the
  // change handler, which takes the place of typing.
  d->FieldBox(1)->SetText("名");
  d->zd1Change(d->FieldBox(1));
  EXPECT_EQ(d->SelectedField(1), -1);
  EXPECT_EQ(d->ConditionBox(1)->CurrentValue(), "4");
  EXPECT_EQ(Editors(*d, 1), "text");
  d->FieldBox(1)->SetText("金额");
  d->zd1Change(d->FieldBox(1));
  EXPECT_EQ(d->SelectedField(1), 1);
  EXPECT_EQ(Editors(*d, 1), "number");
}

// Nine clicks lead from one row to ten. Each adds 30 to the height and moves the window up by 15,
// so its middle stays in place: 150 becomes 420 and the top rises by 135.
TEST_F(SelectFormTest, TheTenthRowDisablesTheAddButton) {
  auto d = Shown();
  const int top = d->Top();
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(d->ToolButton1->Enabled());
    d->ToolButton1->Click();
  }
  EXPECT_EQ(d->FRowCount, 10);
  EXPECT_FALSE(d->ToolButton1->Enabled());
  EXPECT_EQ(d->frameGeometry().height(), 150 + 9 * 30);
  EXPECT_EQ(d->Top(), top - 9 * 15);
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(d->FieldBox(k)->Visible());
    EXPECT_TRUE(d->ConditionBox(k)->Visible());
    EXPECT_EQ(d->FieldBox(k)->CurrentValue(), "NAME");
    EXPECT_EQ(Editors(*d, k), "text");
    EXPECT_EQ(d->FieldBox(k)->Top(), 40 + 30 * (k - 1));
  }
}

TEST_F(SelectFormTest, OkSavesTheRowsAndTheNextDialogStartsFromThem) {
  // The file has to exist for anything to be saved, and its other section must come through
  // unchanged.
  WriteFile(ini_, "[Other]\nkeep=1\n");
  const double day = EncodeDate(2024, 3, 5);
  {
    auto d = Shown();
    UserChooses(d->ConditionBox(1), 5);  // 包含
    d->TextEditor(1)->SetText("abc");
    d->ToolButton1->Click();
    UserChooses(d->FieldBox(2), 1);
    UserChooses(d->ConditionBox(2), 3);  // 大于
    d->NumberEditor(2)->SetValue(1234.5);
    d->ToolButton1->Click();
    UserChooses(d->FieldBox(3), 2);
    UserChooses(d->ConditionBox(3), 4);  // 小于
    d->DateEditor(3)->SetDateTime(day);
    d->ToolButton1->Click();
    // The item's code is 99, but the file gets an empty FieldTJ4.
    UserChooses(d->ConditionBox(4), 0);  // the empty condition is saved too
    d->BBtnOK->Click();
  }
  EXPECT_EQ(ReadFile(ini_),
            "[Other]\nkeep=1\n\n"
            "[LastSelect]\niCount=4\n"
            "FieldName1=NAME\nFieldTJ1=4\nFieldValue1=abc\n"
            "FieldName2=AMOUNT\nFieldTJ2=6\nFieldValue2=1234.5\n"
            "FieldName3=D\nFieldTJ3=7\nFieldValue3=2024-03-05\n"
            "FieldName4=NAME\nFieldTJ4=\nFieldValue4=\n");

  auto d = Shown();
  EXPECT_EQ(d->FRowCount, 4);
  // Restored rows give 150 + 4 * 30 = 270, a step for each saved row, the first included.
  EXPECT_EQ(d->frameGeometry().height(), 150 + 4 * 30);
  EXPECT_EQ(d->TextEditor(1)->Text(), "abc");
  EXPECT_EQ(d->ConditionBox(1)->CurrentValue(), "4");
  EXPECT_EQ(Editors(*d, 2), "number");
  EXPECT_EQ(d->NumberEditor(2)->Value(), 1234.5);
  EXPECT_EQ(d->ConditionBox(2)->CurrentValue(), "6");
  EXPECT_EQ(Editors(*d, 3), "date");
  EXPECT_EQ(d->DateEditor(3)->DateTime(), day);
  EXPECT_TRUE(d->DateEditor(3)->Checked());
  EXPECT_EQ(d->ConditionBox(4)->CurrentValue(), "");  // the empty condition reads as none chosen
  EXPECT_FALSE(d->FieldBox(5)->Visible());

  // Cancel saves nothing.
  const std::string before = ReadFile(ini_);
  // One more row makes the dialog differ from the file, so an unchanged file shows that cancelling
  // did not write.
  d->ToolButton1->Click();
  d->BBtnCancel->Click();
  EXPECT_EQ(d->ModalResult(), int(mrCancel));
  EXPECT_EQ(ReadFile(ini_), before);
}

TEST_F(SelectFormTest, RestoringSkipsFieldsNoLongerOfferedAndStopsAtTen) {
  std::string text = "[LastSelect]\niCount=14\n";
  text += "FieldName1=GONE\nFieldTJ1=1\nFieldValue1=x\n";   // no longer offered: skipped
  text += "FieldName2=AMOUNT\nFieldValue2=not a number\n";  // no condition saved: 等于
  text += "FieldName3=D\nFieldTJ3=6\nFieldValue3=garbage\n";  // keeps the business date
  // Entry 1 is skipped, so entries 2 to 11 fill rows 1 to 10, and 12 to 14 find no room.
  for (int k = 4; k <= 14; ++k)
    text += "FieldName" + std::to_string(k) + "=NAME\nFieldTJ" + std::to_string(k) + "=2\nFieldValue" +
            std::to_string(k) + "=v" + std::to_string(k) + "\n";
  WriteFile(ini_, text);
  auto d = Shown();
  EXPECT_EQ(d->FRowCount, 10);
  EXPECT_FALSE(d->ToolButton1->Enabled());
  // This is 450, where ten rows reached with the add button give 420.
  EXPECT_EQ(d->frameGeometry().height(), 150 + 10 * 30);
  EXPECT_EQ(d->FieldBox(1)->CurrentValue(), "AMOUNT");
  EXPECT_EQ(d->ConditionBox(1)->CurrentValue(), "0");
  // Text that is no number leaves the editor at 0, and the row itself is kept.
  EXPECT_EQ(d->NumberEditor(1)->Value(), 0);
  EXPECT_EQ(d->FieldBox(2)->CurrentValue(), "D");
  EXPECT_EQ(d->DateEditor(2)->DateTime(), BusinessDate());
  EXPECT_TRUE(d->DateEditor(2)->Checked());
  for (int k = 3; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(d->FieldBox(k)->CurrentValue(), "NAME");
    // The skipped entry shifts the rest by one: row 3 shows v4 and row 10 shows v11.
    EXPECT_EQ(d->TextEditor(k)->Text(), "v" + QString::number(k + 1));
  }
}

TEST_F(SelectFormTest, NothingToRestore) {
  // A count of 0 wins over a field entry that is present, and a count in another section is not
  // read.
  for (const char* text : {"[LastSelect]\niCount=0\nFieldName1=NAME\n", "[Other]\niCount=3\n"}) {
    SCOPED_TRACE(text);
    WriteFile(ini_, text);
    auto d = Shown();
    EXPECT_EQ(d->FRowCount, 1);
    EXPECT_EQ(d->frameGeometry().height(), 150);
  }
}

}  // namespace
