// A clerk's day through the real window: pinyin in every person and account-set field, rows
// copied to the clipboard.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QStringList>
#include <QTest>

#include <zip.h>

#include "platform/ui/Clipboard.h"
#include "tests/maintenance/WindowFixture.h"

namespace {

// Key by key, as typed: Latin letters as their keys, other characters as committed text.
void TypeKeys(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 128) QTest::keyClick(w, char(c.unicode()));
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

class ClerkDayTest : public WindowTest {
 protected:
  // Types into a value combo's edit field as a user does, key by key.
  static void TypeInto(TqvComboBoxValue* combo, const QString& text) {
    combo->setFocus();
    combo->lineEdit()->clear();
    TypeKeys(combo->lineEdit(), text);
    QApplication::processEvents();
  }
  // What the matches list below the field offers.
  static QStringList Offered(TqvComboBoxValue* combo) {
    QStringList out;
    QCompleter* c = combo->lineEdit()->completer();
    if (!c || !c->popup() || !c->popup()->isVisible()) return out;
    for (int r = 0; r < c->completionModel()->rowCount(); ++r)
      out << c->completionModel()->index(r, 0).data().toString();
    return out;
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, ClerkDayTest, QV_STORE_BACKENDS);

// The typed texts and what each person field makes of them (users: 系统管理员, 张三 u1, 李四 u2,
// 王五 u3).
struct PersonCase {
  const char* typed;
  const char* value;  // the person chosen when the field is left as it is; "" none
  QStringList offered;  // the matches listed below the field
};
const PersonCase kPersonCases[] = {
    {"ww", "u3", {"王五"}},  // initials
    {"zhangsan", "u1", {"张三"}},  // full pinyin
    {"ZS", "u1", {"张三"}},  // upper case letters
    {"xtgl", kDemoOperator, {"系统管理员"}},  // initials of a longer name
    {"王", "u3", {"王五"}},  // a part of the name
    {"s", "", {"李四", "张三"}},  // two people: nobody until one is chosen
    {"qq", "", {}},  // nobody
};

// Each person field (edit dialog, hand-over from and to, history) answers the same.
TEST_P(ClerkDayTest, EveryPersonFieldFindsByPinyinAndListsInPinyinOrder) {
  Open();
  const QStringList pinyinOrder{"李四", "王五", "系统管理员", "张三"};
  EXPECT_EQ(window_->cbFZR->ItemsList(), (QStringList{""} + pinyinOrder)) << "the window's person filter";
  std::vector<std::pair<QString, TqvComboBoxValue*>> fields;
  std::vector<std::function<void()>> checks;
  auto check = [&](const QString& name, TqvComboBoxValue* combo) {
    EXPECT_EQ(combo->Items()->ToStringList(), pinyinOrder) << name.toStdString();
    for (const PersonCase& c : kPersonCases) {
      TypeInto(combo, QString::fromUtf8(c.typed));
      EXPECT_EQ(combo->CurrentValue(), QString::fromUtf8(c.value)) << name.toStdString() << " typed " << c.typed;
      EXPECT_EQ(Offered(combo), c.offered) << name.toStdString() << " typed " << c.typed;
    }
    // Two matches: the arrow and Enter choose one from the list (the first match is current).
    TypeInto(combo, "s");
    QAbstractItemView* popup = combo->lineEdit()->completer()->popup();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(combo->CurrentValue(), "u1") << name.toStdString();
    EXPECT_EQ(combo->Text(), "张三") << name.toStdString();
    // Leaving the field with a search that found one person shows that person's name.
    TypeInto(combo, "ww");
    combo->lineEdit()->editingFinished();
    EXPECT_EQ(combo->Text(), "王五") << name.toStdString();
  };
  int seen = 0;
  Application()->ModalHook = [&](TForm* f) {
    ++seen;
    if (auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f)) check("edit", d->cbbFZR);
    if (auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f)) {
      check("hand-over from", d->cbbFrom);
      check("hand-over to", d->cbbTo);
    }
    if (auto* d = dynamic_cast<TFrmZTFZRWH_History*>(f)) check("history", d->cbbPerson);
    if (auto* d = dynamic_cast<TFrmZTFZR_SetPerson*>(f)) check("set person", d->cbbFZR);
    return int(mrCancel);
  };
  Frame()->acAdd->Execute();
  Frame()->actHandover->Execute();
  Frame()->actHistory->Execute();
  ClickRow(1);
  ClickRow(2, Qt::ControlModifier);
  Frame()->actSetPerson->Execute();
  EXPECT_EQ(seen, 4);
}

// The window's person filter and the account-set picker answer pinyin too.
TEST_P(ClerkDayTest, FilterAndPickerFindByPinyin) {
  Open();
  window_->Activate();
  window_->cbFZR->setFocus();
  QTest::keyClicks(window_->cbFZR->lineEdit(), "ww");
  QTest::keyClick(window_->cbFZR->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(window_->PersonFilter(), "u3");

  struct BookCase {
    const char* typed;
    QStringList shown;
  };
  const BookCase books[] = {
      {"wjeh", {"稳健二号"}},  // initials
      {"hongli", {"红利四号"}},  // full pinyin of a part
      {"五", {"指数五号"}},  // a part of the name
      {"3", {"价值三号"}},  // the number
  };
  TqvComboBook* picker = window_->cbztbh;
  for (const BookCase& c : books) {
    picker->showPopup();
    picker->SearchBox()->clear();
    TypeKeys(picker->SearchBox(), QString::fromUtf8(c.typed));
    QStringList shown;
    for (int r = 0; r < picker->BookList()->count(); ++r)
      if (!picker->BookList()->item(r)->isHidden()) shown << picker->BookList()->item(r)->text();
    for (QString& s : shown) s = s.section(' ', -1);
    EXPECT_EQ(shown, c.shown) << c.typed;
    picker->hidePopup();
  }
}

// Ctrl+C: ticked rows, else the current row, with the titles, names not codes, text and HTML.
TEST_P(ClerkDayTest, CtrlCCopiesTickedRowsElseTheCurrentRow) {
  Open();
  ClickRow(2);
  Frame()->SelectedList->Clear();  // no ticks: the current row
  Grid()->setFocus();
  Clipboard()->SetAsText("");
  QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
  QStringList lines = Clipboard()->AsText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << Clipboard()->AsText().toStdString();
  EXPECT_TRUE(lines[0].startsWith("账套编号\t账套\t负责人\t")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("2\t稳健二号\t李四\t")) << lines[1].toStdString();

  Frame()->SelectedList->Add(Variant(std::vector<Variant>{Variant(int32_t(1)), Variant(std::string("u1"))}));
  Frame()->SelectedList->Add(Variant(std::vector<Variant>{Variant(int32_t(3)), Variant(std::string("u3"))}));
  QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
  lines = Clipboard()->AsText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("1\t成长一号\t张三\t")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("3\t价值三号\t王五\t")) << lines[2].toStdString();
  const QString html = Clipboard()->AsHtml();
  EXPECT_TRUE(html.contains("<th>账套</th>")) << html.toStdString();
  EXPECT_TRUE(html.contains("<td>成长一号</td><td>张三</td>")) << html.toStdString();
  EXPECT_EQ(html.count("<tr>"), 3);
  EXPECT_EQ(window_->StatusMessage(), "已复制2行");
}

// One part of a zip file as text; empty when it is not there.
std::string ZipPart(const std::string& path, const char* name) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name, 0)) {
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

// The number column: after the ticks, sorted as numbers, hideable, in the export and the print.
TEST_P(ClerkDayTest, NumberColumnSortsNumericallyAndGoesIntoTheExport) {
  {
    auto owner = Raw();
    AddAccount(*owner, 10, "十号", std::nullopt);
    AddAccount(*owner, 21, "二十一号", std::nullopt);
  }
  Call("Add_Ztfzrwh", 10, "u2");
  Call("Add_Ztfzrwh", 21, "u2");
  Open();
  TColumnEh* no = Frame()->FindColumn("L_ZTBH_NO", false);
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(no->Title()->Caption(), "账套编号");
  TColumnsEh* cols = Grid()->Columns();
  ASSERT_GE(cols->Count(), 3);
  EXPECT_TRUE(cols->Items(0)->Checkboxes()) << "选择 first";
  EXPECT_EQ(cols->Items(1), no) << "the number right after it";
  // A title click sorts by number, not as text (10 after 4, not after 1).
  Frame()->GridTitleBtnClick(nullptr, 0, no);
  EXPECT_EQ(Shown("L_ZTBH_NO"), (QStringList{"1", "2", "3", "4", "10", "21"}));
  Frame()->GridTitleBtnClick(nullptr, 0, no);
  EXPECT_EQ(Shown("L_ZTBH_NO"), (QStringList{"21", "10", "4", "3", "2", "1"}));

  QTemporaryDir dir;
  const QString path = dir.filePath("out.xlsx");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  Frame()->actExcel->Execute();
  SheetRows rows;
  std::string error;
  ASSERT_TRUE(ReadSheetFile(path.toStdString(), rows, error)) << error;
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], "账套编号");
  EXPECT_EQ(rows[1][1], "账套");
  EXPECT_EQ(rows[2][0], "21");
  EXPECT_EQ(rows[2][1], "二十一号");
  EXPECT_EQ(rows[2][2], "李四");
  EXPECT_NE(ZipPart(path.toStdString(), "xl/workbook.xml").find("name=\"账套负责人\""), std::string::npos)
      << ZipPart(path.toStdString(), "xl/workbook.xml");
  // The number is stored as a number.
  EXPECT_NE(ZipPart(path.toStdString(), "xl/worksheets/sheet1.xml").find("<c r=\"A3\"><v>21</v>"), std::string::npos)
      << ZipPart(path.toStdString(), "xl/worksheets/sheet1.xml").substr(0, 1200);

  // Hidden, it leaves the export.
  no->SetVisible(false);
  Frame()->actExcel->Execute();
  ASSERT_TRUE(ReadSheetFile(path.toStdString(), rows, error)) << error;
  EXPECT_EQ(rows[1][0], "账套");
}

TEST(CopiedRows, CellsThatWouldBreakARowAreQuoted) {
  EXPECT_EQ(RowsAsTsv({"a", "b"}, {{"x\ty", "say \"hi\""}, {"two\nlines", ""}}),
            "a\tb\n\"x\ty\"\t\"say \"\"hi\"\"\"\n\"two\nlines\"\t\n");
  EXPECT_EQ(RowsAsHtml({"<t>"}, {{"a&b"}}), "<table><tr><th>&lt;t&gt;</th></tr><tr><td>a&amp;b</td></tr></table>");
}

}  // namespace
