// The searchable value combo: real keys, paste and cut through the clipboard, local mode over a
// handed-over recordset and database mode with a recorded query handler.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include "controls/qvComboBoxValueEn.h"
#include "services/ui/Pinyin.h"
#include "platform/ui/Application.h"
#include "tests/controls/qstring_print.h"
#include "platform/ui/Form.h"

namespace {

RecordsetPtr Users() {
  std::vector<RsField> f(3);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_code", ftWideString};
  f[2] = {"vc_name", ftWideString};
  RecordsetPtr rs = Recordset::Create(f);
  rs->AddRow({1, "001", "Zhang San"});
  rs->AddRow({2, "002", "Li Si"});
  rs->AddRow({3, "010", "Wang Wu"});
  rs->AddRow({4, "A12", "O'Brien"});
  rs->AddRow({5, "B20", "张三丰"});
  rs->AddRow({6, "C30", "Ann Zhao"});
  return rs;
}

// The owner's query in database mode: mode 0 finds codes or names holding the text, mode 1 the
// record with that number. Every call is recorded as "mode:text".
struct Owner : QObject {
  QStringList calls;
  void DBQuery(const QString& text, int mode, RecordsetPtr& rs) {
    calls << QString::number(mode) + ":" + text;
    RecordsetPtr all = Users();
    rs = Recordset::Create(all->Fields());
    for (all->MoveFirst(); !all->Eof(); all->MoveNext()) {
      QString code = QString::fromStdString(all->Value("vc_code").ToString());
      QString name = QString::fromStdString(all->Value("vc_name").ToString());
      QString id = QString::fromStdString(all->Value("l_id").ToString());
      bool hit = mode == 0 ? code.contains(text, Qt::CaseInsensitive) || name.contains(text, Qt::CaseInsensitive) : id == text;
      if (hit) rs->AddRow({all->Value(0), all->Value(1), all->Value(2)});
    }
  }
};

class SearchCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    cb = new TqvComboBoxValueEn(&form);
    cb->setGeometry(10, 10, 200, 24);
    cb->SetKeyField("l_id");
    cb->SetListFields({"vc_code", "vc_name"});
    form.resize(400, 300);
    form.show();
    form.Activate();
    cb->setFocus();
    cb->OnChange = TNotifyEvent(&form, [this](QObject*) { ++changes; });
  }
  void Local(RecordsetPtr rs = Users()) {
    cb->SetConnecttDBQuery(false);
    cb->SetSourceRecordset(rs);
  }
  void Database() {
    cb->SetConnecttDBQuery(true);
    cb->OnDBQuery = {&owner, &Owner::DBQuery};
  }
  // Keys go where the window system sends them: to the open list, or to the focused combo.
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = QString()) {
    QTest::sendKeyEvent(QTest::Click, form.windowHandle(), k, text, m);
  }
  void Type(const QString& s) {
    for (QChar c : s) {
      Qt::Key k = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(QChar(c).toUpper().unicode()) : Qt::Key_unknown;
      Key(k, Qt::NoModifier, QString(c));
    }
  }
  // Where an input method delivers its text: the focus object of the focus window (with the list
  // open the offscreen platform may have none; the form's focus object stands in).
  QObject* InputTarget() {
    QObject* f = QGuiApplication::focusObject();
    return f ? f : form.windowHandle()->focusObject();
  }
  QStringList Items() const { return cb->Items()->ToStringList(); }
  QStringList Values() const { return cb->ValuesList(); }

  TForm form;
  TqvComboBoxValueEn* cb = nullptr;
  Owner owner;
  int changes = 0;
};

TEST_F(SearchCombo, NewControlDefaults) {
  EXPECT_TRUE(cb->ConnecttDBQuery());
  EXPECT_EQ(cb->ViewRecordCount(), 100);
  EXPECT_EQ(cb->Text(), "");
  EXPECT_FALSE(bool(cb->OnDBQuery));
  EXPECT_EQ(cb->DropDownCount(), 16);
  EXPECT_GE(cb->metaObject()->indexOfProperty("ConnecttDBQuery"), 0);
  EXPECT_GE(cb->metaObject()->indexOfProperty("ViewRecordCount"), 0);
}

TEST(SearchComboFilter, TypedTextCannotChangeWhatTheFilterDoes) {
  EXPECT_EQ(TqvComboBoxValueEn::ListFilter({"vc_code", "vc_name"}, "ab"),
            "(vc_code like '%ab%') or (vc_name like '%ab%')");
  EXPECT_EQ(TqvComboBoxValueEn::ListFilter({"", "vc_name", ""}, "x"), "(vc_name like '%x%')");
  EXPECT_EQ(TqvComboBoxValueEn::ListFilter({"vc_code"}, ""), "");
  EXPECT_EQ(TqvComboBoxValueEn::ListFilter({}, "x"), "");
  // Quotes are doubled: the text stays inside its literal.
  EXPECT_EQ(TqvComboBoxValueEn::ListFilter({"vc_name"}, "x') or (vc_code like '"),
            "(vc_name like '%x'') or (vc_code like ''%')");
  RecordsetPtr rs = Users();
  rs->SetFilter(TqvComboBoxValueEn::ListFilter({"vc_code", "vc_name"}, "x') or (vc_code like '"));
  EXPECT_EQ(rs->RecordCount(), 0);
}

// Two letters typed into an empty control: after each the list shows the records whose code or
// name holds the text so far, item 0 highlighted, the typed text kept with the caret after it.
TEST_F(SearchCombo, TypingNarrowsTheList) {
  Local();
  Type("a");
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "010 Wang Wu", "A12 O'Brien", "C30 Ann Zhao"}));
  EXPECT_EQ(Values(), (QStringList{"1", "3", "4", "6"}));
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->Text(), "a");
  EXPECT_EQ(cb->SelStart(), 1);
  EXPECT_TRUE(cb->DroppedDown());
  EXPECT_EQ(cb->view()->currentIndex().row(), 0);

  Type("N");  // typed while the list is open: it still goes into the edit field
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "010 Wang Wu", "C30 Ann Zhao"}));
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->Text(), "aN");
  EXPECT_EQ(cb->SelStart(), 2);
  EXPECT_EQ(cb->GetValue(), "");  // nothing chosen yet
  EXPECT_EQ(changes, 0);          // typing a character raises no Change

  // No match: an empty list, the text kept.
  Type("x");
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->Text(), "aNx");
}

TEST_F(SearchCombo, TypingReplacesTheSelection) {
  Local();
  Type("zhang");
  cb->lineEdit()->setSelection(1, 3);  // "han"
  Type("i");
  EXPECT_EQ(cb->Text(), "zig");
  EXPECT_EQ(cb->SelStart(), 2);
  EXPECT_TRUE(Items().isEmpty());
}

TEST_F(SearchCombo, BackspaceInTheMiddleAndAtTheStart) {
  Local();
  Type("an");
  Key(Qt::Key_Left);
  EXPECT_EQ(cb->SelStart(), 1);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(cb->Text(), "n");
  EXPECT_EQ(cb->SelStart(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "010 Wang Wu", "A12 O'Brien", "C30 Ann Zhao"}));
  EXPECT_EQ(cb->ItemIndex(), 0);

  // At the start nothing goes, but Change and the search still run.
  Key(Qt::Key_Backspace);
  EXPECT_EQ(cb->Text(), "n");
  EXPECT_EQ(cb->SelStart(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Items().size(), 4);

  // The whole text selected: removed, and the empty text shows every record, none chosen.
  cb->lineEdit()->selectAll();
  Key(Qt::Key_Backspace);
  EXPECT_EQ(cb->Text(), "");
  EXPECT_EQ(Items().size(), 6);
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(changes, 3);
}

TEST_F(SearchCombo, WholeCharactersGoInAndComeOut) {
  Local();
  Type("B");
  const QString wide = QString::fromUcs4(U"\U00020000");  // one character, two UTF-16 units
  Key(Qt::Key_unknown, Qt::NoModifier, wide);
  EXPECT_EQ(cb->Text(), "B" + wide);
  EXPECT_EQ(cb->SelStart(), 3);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(cb->Text(), "B");
  EXPECT_EQ(cb->SelStart(), 1);
  EXPECT_EQ(Items(), (QStringList{"A12 O'Brien", "B20 张三丰"}));
}

TEST_F(SearchCombo, InputMethodTextSearchesLikeTypedText) {
  Local();
  QInputMethodEvent commit;
  commit.setCommitString("张三");
  QApplication::sendEvent(InputTarget(), &commit);
  EXPECT_EQ(cb->Text(), "张三");
  EXPECT_EQ(Items(), QStringList{"B20 张三丰"});
  EXPECT_EQ(cb->ItemIndex(), 0);
  QInputMethodEvent more;
  more.setCommitString("丰");
  QApplication::sendEvent(InputTarget(), &more);  // the list is open now
  EXPECT_EQ(cb->Text(), "张三丰");
  EXPECT_EQ(Items(), QStringList{"B20 张三丰"});
}

// A typed quote is not inserted and the text stays whole.
TEST_F(SearchCombo, QuotesLeaveTheTextAsItWas) {
  Local();
  Type("o b");
  Key(Qt::Key_Left);
  Key(Qt::Key_Apostrophe, Qt::NoModifier, "'");
  Key(Qt::Key_QuoteDbl, Qt::NoModifier, "\"");
  EXPECT_EQ(cb->Text(), "o b");
  EXPECT_EQ(cb->SelStart(), 2);
}

// A filter the dataset rejects (a list field the records lack) is reported at each keystroke and
// the typed text stays; once the fields are right the next keystroke searches again.
TEST_F(SearchCombo, RejectedFilterIsReportedAndLosesNothing) {
  Local();
  cb->SetListFields({"vc_code", "vc_nosuch"});
  QStringList reported;
  Application()->ExceptionReporter = [&](const QString& m) { reported << m; };
  Type("a");
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(cb->Text(), "a");
  Type("n");
  EXPECT_EQ(reported.size(), 2);
  EXPECT_EQ(cb->Text(), "an");
  cb->SetListFields({"vc_code", "vc_name"});
  Key(Qt::Key_Backspace);
  EXPECT_EQ(reported.size(), 2);
  EXPECT_EQ(cb->Text(), "a");
  EXPECT_EQ(Items().size(), 4);
  Application()->ExceptionReporter = nullptr;
}

// '%' and '*' are plain characters of a code or a name: typed, they match themselves.
TEST_F(SearchCombo, TypedWildcardsMatchThemselves) {
  RecordsetPtr rs = Users();
  rs->AddRow({7, "D%1", "Discount"});
  rs->AddRow({8, "E*2", "Star * Fund"});
  Local(rs);
  QStringList reported;
  Application()->ExceptionReporter = [&](const QString& m) { reported << m; };
  Key(Qt::Key_Percent, Qt::NoModifier, "%");
  EXPECT_EQ(Items(), QStringList{"D%1 Discount"});
  Type("1");
  EXPECT_EQ(Items(), QStringList{"D%1 Discount"});
  cb->lineEdit()->selectAll();
  Key(Qt::Key_Asterisk, Qt::NoModifier, "*");
  EXPECT_EQ(Items(), QStringList{"E*2 Star * Fund"});
  EXPECT_EQ(cb->Text(), "*");
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
  Application()->ExceptionReporter = nullptr;
}

TEST_F(SearchCombo, PasteAndCutFollowTheClipboard) {
  Local();
  QApplication::clipboard()->setText("O'B");  // a quote in pasted text is matched literally
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(cb->Text(), "O'B");
  EXPECT_EQ(Items(), QStringList{"A12 O'Brien"});
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->SelStart(), 3);
  EXPECT_TRUE(cb->DroppedDown());

  cb->lineEdit()->setSelection(1, 2);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "'B");
  EXPECT_EQ(cb->Text(), "O");
  EXPECT_EQ(Items(), (QStringList{"A12 O'Brien", "C30 Ann Zhao"}));

  // Shift+Insert pastes too, over the selection.
  QApplication::clipboard()->setText("Zhao");
  cb->lineEdit()->selectAll();
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(cb->Text(), "Zhao");
  EXPECT_EQ(cb->SelStart(), 4);
  EXPECT_EQ(Items(), QStringList{"C30 Ann Zhao"});
}

// The edit field's own menu and the middle button paste as Ctrl+V does (the search step, with the
// owner's query); the menu's cut as Ctrl+X does (no query).
TEST_F(SearchCombo, MenuAndMiddleButtonPasteRunTheSearchStep) {
  Database();
  auto fromMenu = [&](QKeySequence::StandardKey which) {
    const QString shortcut = '\t' + QKeySequence(which).toString(QKeySequence::NativeText);
    bool found = false;
    TCustomComboBox::EditMenuHook = [&](QMenu* menu) {
      for (QAction* a : menu->actions())
        if (a->text().endsWith(shortcut) && a->isEnabled()) {
          found = true;
          a->trigger();
        }
    };
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), cb->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(cb->lineEdit(), &e);
    TCustomComboBox::EditMenuHook = nullptr;
    return found;
  };
  QApplication::clipboard()->setText("20");
  ASSERT_TRUE(fromMenu(QKeySequence::Paste));
  EXPECT_EQ(cb->Text(), "20");
  EXPECT_EQ(owner.calls, QStringList{"0:20"});
  EXPECT_EQ(Items(), QStringList{"B20 张三丰"});
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_TRUE(cb->DroppedDown());

  cb->SetDroppedDown(false);
  cb->lineEdit()->setSelection(0, 1);
  ASSERT_TRUE(fromMenu(QKeySequence::Cut));
  EXPECT_EQ(cb->Text(), "0");
  EXPECT_EQ(QApplication::clipboard()->text(), "2");
  EXPECT_EQ(owner.calls.filter(QRegularExpression("^0:")), QStringList{"0:20"});  // a cut searches nothing
  EXPECT_TRUE(cb->DroppedDown());

  // The middle button pastes the selection where the platform has one; either way it is a paste.
  owner.calls.clear();
  cb->SetDroppedDown(false);
  QTest::mouseClick(cb->lineEdit(), Qt::MiddleButton, {}, QPoint(5, 5));
  ASSERT_EQ(owner.calls.size(), 1);
  EXPECT_EQ(owner.calls[0], "0:" + cb->Text());
  EXPECT_TRUE(cb->DroppedDown());

  // Read-only, the menu's paste is refused as Ctrl+V is.
  cb->SetDroppedDown(false);
  cb->SetText("");
  cb->SetReadOnly(true);
  owner.calls.clear();
  fromMenu(QKeySequence::Paste);
  QTest::mouseClick(cb->lineEdit(), Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(cb->Text(), "");
  EXPECT_TRUE(owner.calls.isEmpty());
}

// Enter on a highlighted item whose text differs from the edit text takes that item.
TEST_F(SearchCombo, EnterTakesTheHighlightedItem) {
  Local();
  Type("an");
  Key(Qt::Key_Down);
  EXPECT_EQ(cb->view()->currentIndex().row(), 1);
  EXPECT_EQ(cb->Text(), "an");
  Key(Qt::Key_Return);
  EXPECT_EQ(cb->Text(), "010 Wang Wu");
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(cb->GetValue(), "3");
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_GE(changes, 1);

  // The highlighted item already shows in the edit field: only the standard choice happens
  // (one Change for it).
  const int before = changes;
  Key(Qt::Key_F4);
  EXPECT_TRUE(cb->DroppedDown());
  EXPECT_EQ(cb->view()->currentIndex().row(), 1);
  Key(Qt::Key_Return);
  EXPECT_EQ(cb->Text(), "010 Wang Wu");
  EXPECT_EQ(changes, before + 1);
}

TEST_F(SearchCombo, SetValueSelectsOrAddsTheRecord) {
  Local();
  cb->SetViewRecordCount(2);
  cb->LoadItems("");
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "002 Li Si"}));

  cb->SetValue("2");
  EXPECT_EQ(cb->ItemIndex(), 1);
  EXPECT_EQ(cb->GetValue(), "2");
  EXPECT_EQ(changes, 1);

  // In the records but not among the items: added at the top and selected.
  cb->SetValue("5");
  EXPECT_EQ(Items(), (QStringList{"B20 张三丰", "001 Zhang San", "002 Li Si"}));
  EXPECT_EQ(Values(), (QStringList{"5", "1", "2"}));
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->Text(), "B20 张三丰");
  EXPECT_EQ(cb->GetValue(), "5");
  EXPECT_EQ(changes, 2);

  // Empty or unknown values change nothing.
  cb->SetValue("");
  cb->SetValue("99");
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(Items().size(), 3);
  EXPECT_EQ(changes, 2);
}

TEST_F(SearchCombo, LocalModeNeedsItsRecordset) {
  cb->SetConnecttDBQuery(false);
  cb->SetValue("1");
  Type("a");
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_EQ(cb->Text(), "a");

  // The owner's recordset keeps its own filter and cursor; the control filters its clone.
  RecordsetPtr rs = Users();
  rs->MoveLast();
  Local(rs);
  cb->LoadItems("zhang");
  // The text's match first, then the one found by its pinyin.
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "B20 张三丰"}));
  EXPECT_EQ(rs->Filter(), "");
  EXPECT_EQ(rs->RecordCount(), 6);
  EXPECT_EQ(rs->AbsolutePosition(), 6);
}

TEST_F(SearchCombo, ViewRecordCountLimitsTheItems) {
  std::vector<RsField> f = Users()->Fields();
  RecordsetPtr many = Recordset::Create(f);
  for (int i = 1; i <= 250; ++i) many->AddRow({i, "K" + std::to_string(i), "same name"});
  Local(many);
  Type("name");
  EXPECT_EQ(Items().size(), 100);
  EXPECT_EQ(Values().front(), "1");
  EXPECT_EQ(Values().back(), "100");
  cb->SetViewRecordCount(0);
  cb->LoadItems("name");
  EXPECT_EQ(Items(), QStringList{"K1 same name"});

  // Without list fields every text shows every record.
  cb->SetViewRecordCount(1000);
  cb->SetListFields({});
  cb->LoadItems("nothing like this");
  EXPECT_EQ(Items().size(), 250);
}

// Database mode: each keystroke and each paste asks the owner (mode 0), SetValue looks one value
// up (mode 1), a cut asks nothing and refills from the last answer.
TEST_F(SearchCombo, DatabaseModeAsksTheOwner) {
  Database();
  Type("a");
  Type("n");
  EXPECT_EQ(owner.calls, (QStringList{"0:a", "0:an"}));
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "010 Wang Wu", "C30 Ann Zhao"}));

  Key(Qt::Key_Home);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(owner.calls.back(), "0:an");
  EXPECT_EQ(owner.calls.size(), 3);

  // No match, then a cut: no query, the items come from the last answer whatever the text.
  Key(Qt::Key_End);
  Type("q");
  EXPECT_EQ(owner.calls.back(), "0:anq");
  EXPECT_TRUE(Items().isEmpty());
  cb->lineEdit()->setSelection(2, 1);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(cb->Text(), "an");
  EXPECT_EQ(owner.calls.size(), 4);
  EXPECT_TRUE(Items().isEmpty());

  QApplication::clipboard()->setText("20");
  cb->lineEdit()->selectAll();
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(owner.calls.back(), "0:20");
  EXPECT_EQ(Items(), QStringList{"B20 张三丰"});
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->Text(), "20");

  // A value not among the items is looked up and added at the top.
  owner.calls.clear();
  cb->SetValue("2");
  EXPECT_EQ(owner.calls, QStringList{"1:2"});
  EXPECT_EQ(Items(), (QStringList{"002 Li Si", "B20 张三丰"}));
  EXPECT_EQ(cb->ItemIndex(), 0);
  EXPECT_EQ(cb->GetValue(), "2");

  owner.calls.clear();
  cb->SetValue("");
  cb->SetValue("2");  // already selected: looked up again, nothing else changes
  EXPECT_EQ(owner.calls, QStringList{"1:2"});
  EXPECT_EQ(Items().size(), 2);
  EXPECT_EQ(cb->ItemIndex(), 0);
}

// Before any answer there are no records: a value matches nothing and changes nothing.
TEST_F(SearchCombo, DatabaseModeWithoutRecordsChangesNothing) {
  cb->SetValue("1");
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_EQ(changes, 0);
  Database();
  owner.calls.clear();
  cb->SetValue("99");
  EXPECT_EQ(owner.calls, QStringList{"1:99"});
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(changes, 0);
}

// The pending load fills an empty list at the next drop-down without asking the owner.
TEST_F(SearchCombo, PendingLoadRefillsWithoutAQuery) {
  Database();
  Type("zh");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(cb->DroppedDown());
  cb->Items()->Clear();
  cb->Values()->Clear();
  owner.calls.clear();
  cb->SetDroppedDown(true);
  EXPECT_TRUE(owner.calls.isEmpty());
  EXPECT_EQ(Items(), (QStringList{"001 Zhang San", "C30 Ann Zhao"}));
}

TEST_F(SearchCombo, ReadOnlyRefusesTyping) {
  Local();
  cb->SetReadOnly(true);
  Type("an");
  QApplication::clipboard()->setText("zz");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(cb->Text(), "");
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_FALSE(cb->DroppedDown());
}

// ---- pinyin search -----------------------------------------------------------------------------

RecordsetPtr ChineseUsers() {
  std::vector<RsField> f(3);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_code", ftWideString};
  f[2] = {"vc_name", ftWideString};
  RecordsetPtr rs = Recordset::Create(f);
  rs->AddRow({1, "001", "张三"});
  rs->AddRow({2, "002", "华夏基金"});
  rs->AddRow({3, "003", "李娜"});
  rs->AddRow({4, "004", "梁晨"});
  rs->AddRow({5, "005", "Hx Tech"});
  rs->AddRow({6, "006", ""});
  rs->AddRow({7, "007", Variant::Null()});
  rs->AddRow({8, "x9", "黄敏2号"});
  return rs;
}

TEST(PinyinIndex, SyllablesAndMatches) {
  EXPECT_EQ(TPinyinIndex::Syllables("张三"), "zhang san");
  EXPECT_EQ(TPinyinIndex::Syllables("001 华夏A股"), "001 hua xia a gu");
  EXPECT_EQ(TPinyinIndex::Syllables(""), "");
  struct Case {
    const char* text;
    const char* typed;
    bool match;
  };
  const Case kCases[] = {
      {"张三", "zs", true},        {"张三", "zhangs", true},  {"张三", "zhangsan", true},
      {"张三", "ZhangSan", true},  {"张三", "zsan", true},    {"张三", "san", true},   // from any syllable
      {"张三", "zz", false},       {"张三", "zhangsanx", false}, {"张三", "hang", false},  // not inside a syllable
      {"华夏基金", "hx", true},    {"华夏基金", "hxjj", true}, {"华夏基金", "xj", true},
      {"华夏基金", "hj", false},   // initials of consecutive syllables only
      {"李娜", "ln", true},        {"梁晨", "lc", true},      {"黄敏2号", "hm2", true},
      {"黄敏2号", "hm2h", true},   {"001 华夏", "001hx", true}, {"001 华夏", "01", false},
      {"Hx Tech", "ht", true},     {"", "a", false},          {"", "", false},
  };
  TPinyinIndex index;
  for (const Case& c : kCases) index.Add(QString::fromUtf8(c.text));
  for (int i = 0; i < int(std::size(kCases)); ++i) {
    const Case& c = kCases[i];
    EXPECT_EQ(index.Matches(i, TPinyinIndex::Fold(c.typed)), c.match) << c.text << " / " << c.typed;
  }
  // What the index answers: Latin letters, digits with at least one letter.
  EXPECT_TRUE(TPinyinIndex::IsQuery("hx"));
  EXPECT_TRUE(TPinyinIndex::IsQuery("a1"));
  EXPECT_FALSE(TPinyinIndex::IsQuery("12"));
  EXPECT_FALSE(TPinyinIndex::IsQuery(""));
  EXPECT_FALSE(TPinyinIndex::IsQuery("张"));
  EXPECT_FALSE(TPinyinIndex::IsQuery("h x"));
}

TEST(PinyinIndex, OrderIsPinyinWithDigitsAndLatinFirstAndStable) {
  const QStringList texts{"黄敏", "胡燕", "梁晨", "李娜", "Zhao", "abc", "10", "", "9", "张三", "李娜", "阿"};
  QStringList sorted;
  std::vector<int> order = PinyinOrder(texts);
  for (int i : order) sorted << texts[i] + "#" + QString::number(i);
  EXPECT_EQ(sorted.join(' '), "#7 10#6 9#8 abc#5 Zhao#4 阿#11 胡燕#1 黄敏#0 李娜#3 李娜#10 梁晨#2 张三#9");
}

TEST_F(SearchCombo, LatinLettersFindByPinyinAfterTheTextMatches) {
  struct Case {
    const char* typed;
    QStringList items;
  };
  const Case kCases[] = {
      {"zs", {"001 张三"}},
      {"zhangs", {"001 张三"}},
      {"zhangsan", {"001 张三"}},
      {"hx", {"005 Hx Tech", "002 华夏基金"}},  // the text's match first
      {"ln", {"003 李娜"}},
      {"hm2", {"x9 黄敏2号"}},
      {"00", {"001 张三", "002 华夏基金", "003 李娜", "004 梁晨", "005 Hx Tech", "006 ", "007 "}},  // digits: text only; empty and Null names
      {"张", {"001 张三"}},
      {"q", {}},
  };
  Local(ChineseUsers());
  for (const Case& c : kCases) {
    cb->LoadItems(QString::fromUtf8(c.typed));
    EXPECT_EQ(Items(), c.items) << c.typed;
  }
  // A record found only by its pinyin is chosen with Enter like any other.
  Type("ln");
  ASSERT_EQ(Items(), QStringList{"003 李娜"});
  Key(Qt::Key_Return);
  EXPECT_EQ(cb->GetValue(), "3");
  EXPECT_EQ(cb->Text(), "003 李娜");
}

TEST_F(SearchCombo, NothingFoundSaysSo) {
  Local(ChineseUsers());
  Type("qq");
  EXPECT_TRUE(Items().isEmpty());
  ASSERT_TRUE(cb->NoMatchHint());
  EXPECT_TRUE(cb->NoMatchHint()->isVisible());
  EXPECT_EQ(cb->NoMatchHint()->text(), "无匹配");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Backspace);
  Type("zs");
  EXPECT_EQ(Items(), QStringList{"001 张三"});
  EXPECT_FALSE(cb->NoMatchHint()->isVisible());
}

}  // namespace
