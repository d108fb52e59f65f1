// The list frame's find action over a real dataset: the columns offered, the conditions as the
// user sets them in the filter condition dialog, and the rows that remain.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cstdlib>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTime>

#include "dialogs/FilterDialog.h"
#include "listframe/Base_ListFrame.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Edit.h"
#include "pubutils/qvPubUtils.h"
#include "services/ui/WaitForm.h"
#include "services/ui/qvComboBoxValue.h"
#include "services/ui/qvkDateTimePicker.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

// One condition row as the user sets it: the field box's caption, the condition's caption and the
// value ("unticked" leaves a date unticked).
struct Cond {
  // Field and condition are captions, not names or codes: Choose looks them up among the box's
  // items and fails the test when one is missing.
  const char* field;
  const char* condition;
  const char* value;
};

// Four records with the traits the cases lean on: blanks around Apple, the same word in lower
// case, boundary values (100.0, midnight of 4 March) and a record with Null amount and date. Each
// call builds a new recordset because a find deletes rows from the one it runs on.
RecordsetPtr Rows() {
  std::vector<RsField> f(6);
  const std::pair<const char*, TFieldType> defs[] = {{"NAME", ftWideString}, {"AMOUNT", ftFloat},
                                                     {"D", ftDateTime},      {"STATE", ftInteger},
                                                     {"HID", ftWideString},  {"TICK", ftBoolean}};
  for (size_t i = 0; i < f.size(); ++i) {
    f[i].name = defs[i].first;
    f[i].type = defs[i].second;
  }
  RecordsetPtr rs = Recordset::Create(f);
  auto day = [](int d, int h = 0) { return Variant::FromDate(EncodeDateTime(2024, 3, d, h, 30, 0)); };
  rs->AddRow({Variant(" Apple "), Variant(100.5), day(5, 10), Variant(11), Variant("h"), Variant(true)});
  rs->AddRow({Variant("apple"), Variant(100.0), Variant::FromDate(EncodeDate(2024, 3, 4)), Variant(1), Variant("h"),
              Variant(false)});
  rs->AddRow({Variant("Banana"), Variant::Null(), Variant::Null(), Variant(0), Variant("h"), Variant(false)});
  rs->AddRow({Variant("pineapple"), Variant(250.0), day(6), Variant(1), Variant("h"), Variant(true)});
  return rs;
}

class FilterFrame : public TBaseListFrame {
 public:
  FilterFrame() : TBaseListFrame(nullptr) {
    // The event passes the dataset pointer by reference; pointing it at the member makes
    // RefreshList work on the data the tests fill.
    OnRefresh = TRefreshEvent(this, [this](TDataSet*& d) { d = &data; });
  }
  TADODataSet data;
};

// A find runs through acFindExecute until it shows its dialog and reaches the modal hook. The hook
// fills the rows from conds_ or script_, presses OK or cancels, and hands the result back. The
// tests then read the dataset, the wait window's history and what the hook noted down.
class ListFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No settings file unless a test makes one: nothing restored or saved.
    setenv("QV_INI_FILE", iniDir_.filePath("absent.ini").toLocal8Bit().constData(), 1);
    boxes_.Install();
    frame_ = std::make_unique<FilterFrame>();
    frame_->data.SetRecordset(Rows());
    frame_->RefreshList();
    auto column = [this](const char* field, const char* title) {
      TColumnEh* c = frame_->FindColumn(field, true);
      c->Title()->SetCaption(title);
      return c;
    };
    column("NAME", "名称");
    column("AMOUNT", "金额");
    column("D", "日期");
    TColumnEh* state = column("STATE", "状态");
    // Keys and captions belong together by position, so both lists grow in the same pass. Only the
    // first pair spells out its type; the other braces take it over. Keys 11 and 1 overlap as
    // text, which the exact-key cases depend on.
    for (auto [key, caption] : {std::pair{"11", "已复核"}, {"1", "复核"}, {"0", "未复核"}}) {
      state->KeyList().Add(key);
      state->PickList().Add(caption);
    }
    column("HID", "隐藏")->SetVisible(false);
    column("TICK", "勾选")->SetCheckboxes(true);
    column("MISSING", "无字段");
    // The hook belongs to the application but captures this fixture, so TearDown has to clear it.
    // A form other than the filter dialog is cancelled at once.
    Application()->ModalHook = [this](TForm* f) {
      auto* d = dynamic_cast<TSelectForm*>(f);
      if (!d) return int(mrCancel);
      // A QPointer turns null when its form is destroyed, so null after a dialog was shown proves
      // that the frame did not leave it behind.
      shown_ = d;
      // Only the last dialog's offer is kept. A field's type sits at the same index as its item in
      // the field box, which gives entries such as 金额:number.
      offered_.clear();
      for (int i = 0; i < d->FieldBox(1)->Items()->Count(); ++i)
        offered_ << d->FieldBox(1)->Items()->Strings(i) + ":" + d->FFieldTypes[i];
      if (script_) script_(*d);
      else SetRows(*d);
      // The cancel comes after the rows are set, so the dialog holds real conditions that the
      // frame has to ignore.
      if (cancel_) return int(mrCancel);
      d->BBtnOK->Click();
      return d->ModalResult();
    };
    ResetWaitFormHistory();
  }
  void TearDown() override {
    // The variable and the hooks are process-wide and would carry over into the next test.
    unsetenv("QV_INI_FILE");
    Application()->ModalHook = nullptr;
    boxes_.Remove();
    frame_.reset();
  }

  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by hand
  // to make the dialog react. A failed assertion leaves this function but not its caller. Being
  // static, it can be called from a script without captures.
  static void Choose(TqvComboBoxValue* box, const QString& caption) {
    int i = box->Items()->IndexOf(caption);
    ASSERT_GE(i, 0) << caption.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  // Rows count from 1 and row 1 is there from the start, so the add button is pressed from the
  // second condition on. The field goes first because choosing it refills the condition box and
  // decides which editor is visible; the value then goes to that editor.
  void SetRows(TSelectForm& d) {
    for (size_t r = 0; r < conds_.size(); ++r) {
      const int k = int(r) + 1;
      if (k > 1) d.ToolButton1->Click();
      Choose(d.FieldBox(k), QString::fromUtf8(conds_[r].field));
      Choose(d.ConditionBox(k), QString::fromUtf8(conds_[r].condition));
      const QString value = QString::fromUtf8(conds_[r].value);
      if (d.TextEditor(k)->Visible()) d.TextEditor(k)->SetText(value);
      if (d.NumberEditor(k)->Visible()) d.NumberEditor(k)->SetValue(value.toDouble());
      if (d.DateEditor(k)->Visible()) {
        if (value == "unticked") d.DateEditor(k)->SetChecked(false);
        else d.DateEditor(k)->SetDateTime(QDateTimeToDateTime(QDateTime::fromString(value, "yyyy-MM-dd")));
      }
      // The state column is a pick list: its conditions read the text editor.
      if (QString(conds_[r].field) == "状态") d.TextEditor(k)->SetText(value);
    }
  }
  // Joins the trimmed names in dataset order; an empty string means no record is left. The record
  // number is put back because callers check the current record after this walk.
  QString Remaining() {
    QStringList names;
    TDataSet& ds = frame_->data;
    int rec = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next()) names << QString::fromStdString(ds.FieldByName("NAME")->AsString()).trimmed();
    ds.SetRecNo(rec);
    return names.join(",");
  }

  QTemporaryDir iniDir_;
  MessageBoxScript boxes_;
  std::unique_ptr<FilterFrame> frame_;
  std::vector<Cond> conds_;
  bool cancel_ = false;
  std::function<void(TSelectForm&)> script_;  // instead of conds_
  QStringList offered_;
  QPointer<TSelectForm> shown_;
};

struct FilterCase {
  const char* what;
  std::vector<Cond> conds;
  const char* remaining;
};

// 金额 小于 100.5 keeps only the 100.0 of apple: 100.5 is not below itself, 250 is too large and
// Banana's Null does not pass. 日期 小于 2024-03-06 drops pineapple, whose value is 00:30 on that very
// day.
const FilterCase kFilterCases[] = {
    {"the empty condition keeps every record", {{"名称", "", ""}}, "Apple,apple,Banana,pineapple"},
    {"begins with nothing: none", {{"名称", "开头是", ""}}, ""},
    {"contains nothing: none", {{"名称", "包含", ""}}, ""},
    {"ends with nothing: all", {{"名称", "结尾是", ""}}, "Apple,apple,Banana,pineapple"},
    {"does not contain nothing: all", {{"名称", "不包含", ""}}, "Apple,apple,Banana,pineapple"},
    {"equals is case-sensitive", {{"名称", "等于", "apple"}}, "apple"},
    {"equals trims both sides", {{"名称", "等于", "  Apple"}}, "Apple"},
    {"does not equal", {{"名称", "不等于", "apple"}}, "Apple,Banana,pineapple"},
    {"begins with", {{"名称", "开头是", "pine"}}, "pineapple"},
    {"ends with", {{"名称", "结尾是", "pple"}}, "Apple,apple,pineapple"},
    {"contains", {{"名称", "包含", "an"}}, "Banana"},
    {"does not contain", {{"名称", "不包含", "pp"}}, "Banana"},
    {"greater than 100 keeps 100.5, drops 100 and the empty value", {{"金额", "大于", "100"}}, "Apple,pineapple"},
    {"less than", {{"金额", "小于", "100.5"}}, "apple"},
    {"number equals the plain value", {{"金额", "等于", "250"}}, "pineapple"},
    {"date equals the day, whatever the time", {{"日期", "等于", "2024-03-05"}}, "Apple"},
    {"date greater", {{"日期", "大于", "2024-03-04"}}, "Apple,pineapple"},
    {"date less", {{"日期", "小于", "2024-03-06"}}, "Apple,apple"},
    {"unticked date equals only empty dates", {{"日期", "等于", "unticked"}}, "Banana"},
    {"unticked date greater: none", {{"日期", "大于", "unticked"}}, ""},
    {"pick list through its keys", {{"状态", "包含", "复核"}}, "Apple,apple,Banana,pineapple"},
    {"pick list: key 11 does not let 1 pass", {{"状态", "等于", "已复核"}}, "Apple"},
    {"pick list: key 1 does not let 11 pass", {{"状态", "等于", "复核"}}, "apple,pineapple"},
    {"two conditions on different columns", {{"名称", "包含", "pple"}, {"金额", "大于", "100"}}, "Apple,pineapple"},
};

TEST_F(ListFilterTest, ConditionCases) {
  for (const FilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.what);
    // The previous case deleted rows, so each case starts from a full set.
    frame_->data.SetRecordset(Rows());
    ResetWaitFormHistory();
    conds_ = c.conds;
    frame_->acFindExecute(frame_->acFind);
    EXPECT_EQ(Remaining(), c.remaining);
    EXPECT_EQ(WaitFormHistory().join("|"), "正在努力为您筛选数据，请稍候...|筛选数据成功");
    EXPECT_FALSE(WaitFormVisible());
    EXPECT_FALSE(frame_->data.ControlsDisabled());
    // With every record gone there is no first record to stand on, so the position is checked only
    // when some remain.
    if (!frame_->data.IsEmpty()) {
      EXPECT_EQ(frame_->data.RecNo(), 1);
    }
    EXPECT_TRUE(shown_.isNull());
  }
  // Hidden columns, tick columns and columns without a field are not offered; a number column
  // with a pick list is offered as text. By caption in pinyin order: jin, ming, ri, zhuang.
  EXPECT_EQ(offered_.join(","), "金额:number,名称:string,日期:date,状态:string");
  EXPECT_TRUE(boxes_.log.isEmpty());
}

// A pick-list column beside rows whose value has no caption (5) or is Null, with an empty key of
// its own ("" captioned 未填).
const FilterCase kPickListCases[] = {
    {"the empty condition keeps every record", {{"状态", "", ""}}, "Apple,apple,Banana,pineapple,Cherry,Date"},
    {"the empty key is a key: equals its caption keeps the Null value", {{"状态", "等于", "未填"}}, "Date"},
    {"does not equal: the keys of the other captions", {{"状态", "不等于", "复核"}}, "Apple,Banana,Date"},
};

// With 不等于 复核 the passing keys are 11, 0 and the empty one, so Apple, Banana and Date stay.
// Cherry's 5 is no key at all and goes, though the empty condition keeps it.
TEST_F(ListFilterTest, PickListConditionsWithoutACaptionOrKey) {
  TColumnEh* state = frame_->FindColumn("STATE", false);
  state->KeyList().Add("");
  state->PickList().Add("未填");
  for (const FilterCase& c : kPickListCases) {
    SCOPED_TRACE(c.what);
    RecordsetPtr rs = Rows();
    rs->AddRow({Variant("Cherry"), Variant(1.0), Variant::Null(), Variant(5), Variant("h"), Variant(false)});
    rs->AddRow({Variant("Date"), Variant(2.0), Variant::Null(), Variant::Null(), Variant("h"), Variant(false)});
    frame_->data.SetRecordset(rs);
    conds_ = c.conds;
    frame_->acFindExecute(frame_->acFind);
    EXPECT_EQ(Remaining(), c.remaining);
  }
}

// The find takes rows out of the list: their ticks go with them, so no batch action reaches a row
// the operator can no longer see.
TEST_F(ListFilterTest, RowsTheFindTakesAwayLeaveTheTicks) {
  frame_->SetMultiSelect(true);
  frame_->RefreshList();
  frame_->SelectedList->Clear();
  for (const char* name : {" Apple ", "Banana", "pineapple"}) frame_->SelectedList->Add(Variant(name));
  conds_ = {{"名称", "包含", "pple"}};
  frame_->acFindExecute(frame_->acFind);
  EXPECT_EQ(Remaining(), "Apple,apple,pineapple");
  // Three ticks become two: Banana left the list, while apple stays in it but was never ticked.
  // This is an ASSERT because the two reads below need both entries.
  ASSERT_EQ(frame_->SelectedList->Count(), 2);
  EXPECT_EQ(frame_->SelectedList->Get(0), Variant(" Apple "));
  EXPECT_EQ(frame_->SelectedList->Get(1), Variant("pineapple"));
  EXPECT_EQ(frame_->data.RecNo(), 1);  // the walk still ends on the first remaining record
}

// The second dialog opens with the first one's condition, and its find narrows the three rows
// left, with amounts 100.5, 100 and 250, to the two above 100.
TEST_F(ListFilterTest, TheNextFindStartsFromTheSavedSelectionOverTheRemainingRows) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("qvLib.ini");
  QFile file(ini);
  // An empty file is enough, but it has to exist: the dialog saves nothing without one and does
  // not create it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  setenv("QV_INI_FILE", ini.toLocal8Bit().constData(), 1);
  conds_ = {{"名称", "包含", "pple"}};
  frame_->acFindExecute(frame_->acFind);
  EXPECT_EQ(Remaining(), "Apple,apple,pineapple");
  const QStringList firstOffer = offered_;

  // Row 1 comes filled from the file, 4 being the code of 包含. The script only adds a second row,
  // and a record has to meet both.
  script_ = [](TSelectForm& d) {
    EXPECT_EQ(d.FRowCount, 1);
    EXPECT_EQ(d.FieldBox(1)->CurrentValue(), "NAME");
    EXPECT_EQ(d.ConditionBox(1)->CurrentValue(), "4");
    EXPECT_EQ(d.TextEditor(1)->Text(), "pple");
    d.ToolButton1->Click();
    Choose(d.FieldBox(2), "金额");
    Choose(d.ConditionBox(2), "大于");
    d.NumberEditor(2)->SetValue(100);
  };
  frame_->acFindExecute(frame_->acFind);
  EXPECT_EQ(offered_, firstOffer);
  EXPECT_EQ(Remaining(), "Apple,pineapple");
}

// A field that holds a time of day only is filtered by that time: the row's editor shows a time,
// and the order comparisons order times.
TEST_F(ListFilterTest, TimeOnlyFieldsFilterByTheirTime) {
  std::vector<RsField> f(2);
  f[0] = {"NAME", ftWideString};
  f[1] = {"T", ftTime};
  auto rows = [&] {
    RecordsetPtr rs = Recordset::Create(f);
    // 30 December 1899 is day zero of the date type, so these values are only a fraction of a day:
    // 12:00 is 0.5.
    auto at = [](int h, int m, int s) { return Variant::FromDate(EncodeDateTime(1899, 12, 30, h, m, s)); };
    rs->AddRow({Variant("early"), at(8, 30, 0)});
    rs->AddRow({Variant("noon"), at(12, 0, 0)});
    rs->AddRow({Variant("late"), at(17, 45, 10)});
    rs->AddRow({Variant("none"), Variant::Null()});
    return rs;
  };
  frame_ = std::make_unique<FilterFrame>();
  frame_->data.SetRecordset(rows());
  frame_->RefreshList();
  frame_->FindColumn("NAME", true)->Title()->SetCaption("名称");
  frame_->FindColumn("T", true)->Title()->SetCaption("时间");
  // 小于 12:00:01 keeps noon by one second, so seconds count. The Null time passes 不等于 and the
  // unticked 等于, but neither order comparison.
  struct Case {
    const char* condition;
    const char* time;  // empty: unticked
    const char* remaining;
  } cases[] = {
      {"等于", "12:00:00", "noon"},
      {"大于", "09:00:00", "noon,late"},
      {"小于", "12:00:01", "early,noon"},
      {"不等于", "08:30:00", "noon,late,none"},
      {"等于", "", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " " + c.time);
    frame_->data.SetRecordset(rows());
    script_ = [&](TSelectForm& d) {
      Choose(d.FieldBox(1), "时间");
      EXPECT_EQ(d.DateEditor(1)->Kind(), dtkTime);
      Choose(d.ConditionBox(1), QString::fromUtf8(c.condition));
      // The editor gets the business date plus a fraction: 09:00:00 is 32400 / 86400 = 0.375. The
      // rows lie on day zero, so the expected names come out only if the date part is ignored.
      if (!*c.time) d.DateEditor(1)->SetChecked(false);
      else d.DateEditor(1)->SetDateTime(BusinessDate() + QTime(0, 0).secsTo(QTime::fromString(c.time, "HH:mm:ss")) / 86400.0);
    };
    frame_->acFindExecute(frame_->acFind);
    EXPECT_EQ(Remaining(), c.remaining);
  }
  EXPECT_EQ(offered_.join(","), "名称:string,时间:time");
}

// Applied, this condition would remove every record, so a full list shows that the cancel was
// respected. The empty history shows that the wait window does not open before the dialog is
// accepted.
TEST_F(ListFilterTest, CancelLeavesTheListAlone) {
  conds_ = {{"名称", "开头是", ""}};
  cancel_ = true;
  frame_->acFindExecute(frame_->acFind);
  EXPECT_EQ(Remaining(), "Apple,apple,Banana,pineapple");
  EXPECT_TRUE(WaitFormHistory().isEmpty());
}

TEST_F(ListFilterTest, TheWalkRunsWithTheControlsDetached) {
  int events = 0;
  int id = frame_->dsData->AddListener([&](TDataEvent) { ++events; });
  conds_ = {{"名称", "包含", "pple"}};
  frame_->acFindExecute(frame_->acFind);
  // Taken off before Remaining, whose own walk over the records would add to the count.
  frame_->dsData->RemoveListener(id);
  EXPECT_EQ(Remaining(), "Apple,apple,pineapple");
  EXPECT_LE(events, 2);  // the move to the last record, then one change when they are attached again
}

// Three of the four records fail the condition, so the find has to attempt a deletion, and the
// exception passes out through acFindExecute. Dialog, wait window and controls must be put right
// while it unwinds, and no success text may follow.
TEST_F(ListFilterTest, AnErrorInTheWalkReattachesTheControlsAndClosesTheWaitWindow) {
  frame_->data.SetRecordset(Rows()->Clone(true));  // a dataset that refuses deletions
  conds_ = {{"名称", "等于", "apple"}};
  EXPECT_THROW(frame_->acFindExecute(frame_->acFind), std::exception);
  EXPECT_FALSE(frame_->data.ControlsDisabled());
  EXPECT_FALSE(WaitFormVisible());
  EXPECT_EQ(WaitFormHistory().join("|"), "正在努力为您筛选数据，请稍候...");
  EXPECT_TRUE(shown_.isNull());
  EXPECT_EQ(Remaining(), "Apple,apple,Banana,pineapple");
}

// A null shown_ would also fit a dialog that had opened and closed; the empty offer is what proves
// that none opened.
TEST_F(ListFilterTest, NothingHappensWithoutRows) {
  frame_->data.SetRecordset(nullptr);
  frame_->acFindExecute(frame_->acFind);
  EXPECT_TRUE(shown_.isNull());
  EXPECT_TRUE(offered_.isEmpty());
  EXPECT_TRUE(WaitFormHistory().isEmpty());
}

// The arguments are the entered value, the record's text, the condition code and whether both are
// dates. 1e3 against 999 with code 7 passes because 999 is below 1000. 长 against 很长 with code 3
// passes because the record's text ends with the entered one.
TEST(ListFilterMatch, ConditionCodes) {
  TBaseListFrame frame(nullptr);
  struct M {
    const char* value;
    const char* field;
    const char* code;
    bool date;
    bool result;
  };
  const M cases[] = {
      {"a", "a", "x", false, true},           // not an integer: no condition
      {"a", "b", "99", false, true},
      {"2024-03-05", "20240305", "0", true, true},  // dashes removed on both sides for dates
      {"2024-03-05", "2024-03-05", "6", true, false},
      {"2024-03-05", "2024-03-06", "6", true, true},
      {"1e3", "999", "7", false, true},
      {"abc", "5", "6", false, false},        // the entered value is no number
      {"\t x \n", "x", "0", false, true},     // control characters trimmed
      {"-5", "-4", "6", false, true},         // a minus sign is no date dash
      {"长", "很长", "3", false, true},
      {"很长的字", "长", "3", false, false},
  };
  for (const M& m : cases) {
    SCOPED_TRACE(std::string(m.value) + " " + m.code + " " + m.field);
    EXPECT_EQ(frame.MatchCondition(QString::fromUtf8(m.value), QString::fromUtf8(m.field), m.code, m.date), m.result);
  }
  // The keys of the captions that pass, each followed by ";".
  TColumnEh* c = frame.FindColumn("S", true);
  for (auto [key, caption] : {std::pair{"0", "未复核"}, {"1", "复核"}, {"2", "新增"}}) {
    c->KeyList().Add(key);
    c->PickList().Add(caption);
  }
  QString keys;
  // Code 4 is contains: 未复核 and 复核 hold the text and 新增 does not, so keys 0 and 1 come back.
  frame.MatchPickListKeys(frame.DBGridEh1, frame.DBGridEh1->Columns()->IndexOf(c), "复核", "4", keys);
  EXPECT_EQ(keys, "0;1;");
  // The string still holds the earlier result here, so an empty one afterwards shows that the call
  // replaces it and does not append.
  frame.MatchPickListKeys(frame.DBGridEh1, frame.DBGridEh1->Columns()->IndexOf(c), "x", "4", keys);
  EXPECT_EQ(keys, "");
}

}  // namespace
