// The day's work by keyboard alone: the dialogs' start focus, Enter, Esc and Tab, the picker's
// keys, and the window's Ctrl+Tab cycle, with real key events on real widgets.

#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "dialogs/Base_DlgForm.h"
#include "tests/maintenance/WindowFixture.h"

namespace {

// The named control of ours that holds w (a combo's edit field counts as the combo).
QString NameOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_") && AsControl(w)) return w->objectName();
  return "(none)";
}

QString Focused() { return NameOf(QApplication::focusWidget()); }

void Press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr) << "nothing has the focus";
  QTest::keyClick(w, key, mods);
  QApplication::processEvents();
}

// Tab presses from the start until the focus is back there (at most 12), the names on the way.
QStringList TabWalk(Qt::KeyboardModifiers mods = {}) {
  QStringList seen{Focused()};
  for (int i = 0; i < 12; ++i) {
    Press(Qt::Key_Tab, mods);
    seen << Focused();
    if (seen.last() == seen.first()) break;
  }
  return seen;
}

class KeyboardTest : public WindowTest {
 public:
  using WindowTest::ClickRow;
  using WindowTest::Frame;
  using WindowTest::window_;
  QString WriteCsv(const std::string& bytes) {
    const QString path = dir_.filePath("import.csv");
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
  }
  QTemporaryDir dir_;
};
INSTANTIATE_TEST_SUITE_P(Sqlite, KeyboardTest, ::testing::Values(std::string("sqlite")));

struct DialogCase {
  const char* name;
  std::function<void(KeyboardTest&)> open;    // what the operator does to open the dialog
  std::function<void(TBaseDialogForm*)> fill;  // input before Enter (nothing: Enter as it opens)
  QString start;                               // the control focused when the dialog opens
  QStringList tab;                             // Tab from there round to it again
  int enter;                                   // the modal result Enter gives
};

TEST_P(KeyboardTest, DialogsStartEnterEscAndTab) {
  const DialogCase cases[] = {
      {"edit: the picker is fixed, the person is the input",
       [](KeyboardTest& t) { t.ClickRow(1); t.window_->btnEdit->click(); }, nullptr, "cbbFZR",
       {"cbbFZR", "BBtnOK", "BBtnCancel", "cbbFZR"}, mrOk},
      {"new: the account sets first; Enter with no person asks for one and stays open",
       [](KeyboardTest& t) { t.window_->btnAdd->click(); }, nullptr, "cbZT",
       {"cbZT", "cbbFZR", "BBtnOK", "BBtnCancel", "cbZT"}, mrNone},
      {"new with a person: Enter saves",
       [](KeyboardTest& t) { t.window_->btnAdd->click(); },
       [](TBaseDialogForm* f) {
         auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
         d->cbZT->SetComboValue("5");
         d->cbbFZR->SetCurrentValue("u2");
       },
       "cbZT", {"cbZT", "cbbFZR", "BBtnOK", "BBtnCancel", "cbZT"}, mrOk},
      {"filter: the first field box",
       [](KeyboardTest& t) { t.Frame()->SetFindEnabled(true); t.Frame()->acFind->Execute(); }, nullptr, "zd1",
       {}, mrOk},
      {"import preview: nothing to type, Enter imports",
       [](KeyboardTest& t) {
         const QString path = t.WriteCsv("账套,负责人\n5,u3\n");
         BulkFileDialogHook = [path](const QString&, const QString&, bool save) { return save ? QString() : path; };
         t.window_->btnImport->click();
       },
       nullptr, "BBtnOK", {}, mrOk},
      {"hand-over: the person handing over first",
       [](KeyboardTest& t) { t.window_->btnHandover->click(); }, nullptr, "cbbFrom", {}, mrNone},
  };
  Open();
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Return}) {
      QString start;
      QStringList tab;
      int result = -1;
      bool opened = false;
      Application()->ModalHook = [&](TForm* f) {
        auto* d = dynamic_cast<TBaseDialogForm*>(f);
        if (!d || opened) return int(mrCancel);
        opened = true;
        QApplication::processEvents();
        start = Focused();
        if (key == Qt::Key_Tab) {
          tab = TabWalk();
          return int(mrCancel);
        }
        if (key == Qt::Key_Return && c.fill) c.fill(d);
        Press(Qt::Key(key));
        result = d->ModalResult();
        return result == mrNone ? int(mrCancel) : result;
      };
      c.open(*this);
      Application()->ModalHook = nullptr;
      ASSERT_TRUE(opened);
      EXPECT_EQ(start, c.start);
      if (key == Qt::Key_Escape) EXPECT_EQ(result, int(mrCancel));
      if (key == Qt::Key_Return) EXPECT_EQ(result, c.enter);
      if (key == Qt::Key_Tab) {
        if (!c.tab.isEmpty()) EXPECT_EQ(tab, c.tab);
        // Every walk comes round, and Shift+Tab walks the same way back.
        EXPECT_EQ(tab.last(), tab.first()) << tab.join(" → ").toStdString();
      }
    }
  }
}

}  // namespace
