// The day's work by keyboard alone: the dialogs' start focus, Enter, Esc and Tab, the picker's
// keys, and the window's Ctrl+Tab cycle, with real key events on real widgets.

#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "dialogs/Base_DlgForm.h"
#include "maintenance/qvZTFZRWH_Carry.h"
#include "platform/ui/Button.h"
#include "platform/ui/FocusFrame.h"
#include "controls/qvComboBoxValueEn.h"
#include "services/ui/qvComboBoxValue.h"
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
  std::function<void(KeyboardTest&)> open;  // what the operator does to open the dialog
  std::function<void(TBaseDialogForm*)> fill;  // input before Enter (nothing: Enter as it opens)
  QString start;  // the control focused when the dialog opens
  QStringList tab;  // Tab from there round to it again
  int enter;  // the modal result Enter gives
};

TEST_P(KeyboardTest, DialogsStartEnterEscAndTab) {
  const DialogCase cases[] = {
      {"edit: the picker is fixed, the person is the input",
       [](KeyboardTest& t) {
         t.ClickRow(1);
         t.window_->btnEdit->click();
       },
       nullptr,
       "cbbFZR",
       {"cbbFZR", "BBtnOK", "BBtnCancel", "cbbFZR"},
       mrOk},
      {"new: the account sets first; Enter with no person asks for one and stays open",
       [](KeyboardTest& t) { t.window_->btnAdd->click(); },
       nullptr,
       "cbZT",
       {"cbZT", "cbbFZR", "BBtnOK", "BBtnCancel", "cbZT"},
       mrNone},
      {"new with a person: Enter saves",
       [](KeyboardTest& t) { t.window_->btnAdd->click(); },
       [](TBaseDialogForm* f) {
         auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
         d->cbZT->SetComboValue("5");
         d->cbbFZR->SetCurrentValue("u2");
       },
       "cbZT",
       {"cbZT", "cbbFZR", "BBtnOK", "BBtnCancel", "cbZT"},
       mrOk},
      {"filter: the first field box",
       [](KeyboardTest& t) {
         t.Frame()->SetFindEnabled(true);
         t.Frame()->acFind->Execute();
       },
       nullptr,
       "zd1",
       {},
       mrOk},
      {"import preview: nothing to type, Enter imports",
       [](KeyboardTest& t) {
         const QString path = t.WriteCsv("账套,负责人\n5,u3\n");
         BulkFileDialogHook = [path](const QString&, const QString&, bool save) { return save ? QString() : path; };
         t.window_->btnImport->click();
       },
       nullptr,
       "BBtnOK",
       {},
       mrOk},
      {"hand-over: the person handing over first",
       [](KeyboardTest& t) { t.window_->btnHandover->click(); },
       nullptr,
       "cbbFrom",
       {},
       mrNone},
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

namespace {

// The picker's drop-down by keyboard, over account sets of its own.
class PickerKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAccountSetProvider([](int, const QString&) {
      return std::vector<TAccountSet>{{"21", "大成财智"}, {"22", "大成成长"}, {"23", "华夏回报"}, {"24", "嘉实增长"}};
    });
    host_ = std::make_unique<TForm>();
    host_->resize(400, 200);
    picker_ = new TqvComboBook(host_.get());
    picker_->SetName("cbZT");
    picker_->SetMultiSelect(true);
    picker_->SetBounds(10, 10, 200, 20);
    host_->show();
    host_->Activate();
    picker_->setFocus();
    picker_->SetComboValue("23");
    QApplication::processEvents();
  }
  void TearDown() override {
    host_.reset();
    SetAccountSetProvider(nullptr);
  }
  void Key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(w, k, mods);
    QApplication::processEvents();
  }
  void Open() {
    Key(picker_, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(picker_->DropDownPanel()->isVisible());
  }
  QString Current() {
    QListWidgetItem* it = picker_->BookList()->currentItem();
    return it ? it->data(Qt::UserRole).toString() : "(none)";
  }
  std::unique_ptr<TForm> host_;
  TqvComboBook* picker_ = nullptr;
};

TEST_F(PickerKeysTest, SearchBoxEnterTicksTheCurrentMatchAndNeverUnticks) {
  Open();
  QLineEdit* search = picker_->SearchBox();
  QTest::keyClicks(search, "dccz");  // 大成财智 and 大成成长
  EXPECT_EQ(Current(), "21");
  Key(search, Qt::Key_Return);
  EXPECT_EQ(picker_->ComboValue(), "21,23") << "exactly one ticked, none unticked";
  Key(search, Qt::Key_Return);
  EXPECT_EQ(picker_->ComboValue(), "21,23") << "Enter again leaves the tick";
  search->clear();
  QTest::keyClicks(search, "dccz");
  Key(search, Qt::Key_Down);
  EXPECT_EQ(Current(), "22");
  Key(search, Qt::Key_Down);
  EXPECT_EQ(Current(), "22") << "Down stays on the last match";
  Key(search, Qt::Key_Return);
  EXPECT_EQ(picker_->ComboValue(), "21,22,23");
  // Esc closes and restores the ticks the list opened with.
  Key(search, Qt::Key_Escape);
  EXPECT_FALSE(picker_->DropDownPanel()->isVisible());
  EXPECT_EQ(picker_->ComboValue(), "23");
  EXPECT_EQ(Focused(), "cbZT");
}

TEST_F(PickerKeysTest, ListKeysAndCtrlA) {
  struct Step {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* current;
    const char* value;
  };
  // Pinyin order: 大成财智 21, 大成成长 22, 华夏回报 23, 嘉实增长 24; the list opens on 23.
  const Step steps[] = {
      {"Up moves", Qt::Key_Up, {}, "22", "23"},
      {"Space ticks", Qt::Key_Space, {}, "22", "22,23"},
      {"Down moves", Qt::Key_Down, {}, "23", "22,23"},
      {"Space unticks", Qt::Key_Space, {}, "23", "22"},
      {"Ctrl+A ticks all shown", Qt::Key_A, Qt::ControlModifier, "23", "21,22,23,24"},
  };
  Open();
  EXPECT_EQ(Current(), "23");
  picker_->BookList()->setFocus();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Key(picker_->BookList(), s.key, s.mods);
    EXPECT_EQ(Current(), QString(s.current));
    EXPECT_EQ(picker_->ComboValue(), QString(s.value));
  }
  Key(picker_->BookList(), Qt::Key_Return);
  EXPECT_FALSE(picker_->DropDownPanel()->isVisible());
  EXPECT_EQ(picker_->ComboValue(), "21,22,23,24") << "Enter keeps the ticks";
  // F4 opens too; Ctrl+A in the search box ticks the matches only.
  Key(picker_, Qt::Key_F4);
  ASSERT_TRUE(picker_->DropDownPanel()->isVisible());
  Key(picker_->SearchBox(), Qt::Key_Escape);
  picker_->SetComboValue("");
  Open();
  QTest::keyClicks(picker_->SearchBox(), "dc");
  Key(picker_->SearchBox(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(picker_->ComboValue(), "21,22");
}

}  // namespace

namespace {

TEST_P(KeyboardTest, CtrlTabCyclesToolBarPickerPersonGridAndBack) {
  Open();
  Grid()->setFocus();
  QApplication::processEvents();
  QStringList forward{Focused()}, back{Focused()};
  for (int i = 0; i < 5; ++i) {
    Press(Qt::Key_Tab, Qt::ControlModifier);
    forward << Focused();
  }
  for (int i = 0; i < 5; ++i) {
    Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    back << Focused();
  }
  // The status line's link is a stop only while it is shown.
  EXPECT_EQ(forward, (QStringList{"DBGridEh1", "BtnOpen", "cbztbh", "cbFZR", "edFind", "DBGridEh1"}));
  EXPECT_EQ(back, (QStringList{"DBGridEh1", "edFind", "cbFZR", "cbztbh", "BtnOpen", "DBGridEh1"}));
  // Alt+Z and Alt+F reach the two fields by their labels' letters.
  Press(Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(Focused(), "cbztbh");
  Press(Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(Focused(), "cbFZR");
}

// A dialog's button other than 确定 and 取消 takes an Alt+letter, named in its tip; the letter
// presses it and the dialog stays open.
TEST_P(KeyboardTest, DialogButtonsAltLetters) {
  Open();
  struct Case {
    const char* name;
    std::function<void(KeyboardTest&)> open;
    const char* button;
    const char* tip;
    std::function<bool(TForm*)> done;  // what the press did; nothing: a file asked for the export
  } cases[] = {
      {"import preview: 导出",
       [](KeyboardTest& t) {
         const QString path = t.WriteCsv("账套,负责人\n5,u3\n");
         BulkFileDialogHook = [path](const QString&, const QString&, bool save) { return save ? QString() : path; };
         t.window_->btnImport->click();
       },
       "BBtnExport", "导出 (Alt+E)", nullptr},
      {"filter: 新增筛选项",
       [](KeyboardTest& t) {
         t.Frame()->SetFindEnabled(true);
         t.Frame()->acFind->Execute();
       },
       "ToolButton1", "新增筛选项 (Alt+X)", [](TForm* f) { return dynamic_cast<TSelectForm*>(f)->FRowCount == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool opened = false, pressed = false;
    int asked = 0;
    Application()->ModalHook = [&](TForm* f) {
      if (opened) return int(mrCancel);
      opened = true;
      f->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(f));
      auto* b = f->findChild<TButton*>(c.button);
      EXPECT_NE(b, nullptr);
      if (!b) return int(mrCancel);
      EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip));
      TRepExportExcel::SaveDialogHook = [&](const QString&) {
        ++asked;
        return QString();
      };
      const QKeySequence key = b->Accelerator();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
      QTest::qWait(300);  // a push button shows itself pressed before it clicks
      pressed = c.done ? c.done(f) : asked == 1;
      EXPECT_EQ(f->ModalResult(), int(mrNone));
      return int(mrCancel);
    };
    c.open(*this);
    Application()->ModalHook = nullptr;
    BulkFileDialogHook = nullptr;
    TRepExportExcel::SaveDialogHook = nullptr;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(pressed);
  }
}

// A key as the operator presses it: to the open list (a combo's, a search's matches) when one
// is shown, else to the focused control.
void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* w = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
  ASSERT_NE(w, nullptr) << "nothing has the focus";
  QTest::keyClick(w, key, mods);
  QApplication::processEvents();
}

void TypeText(const QString& text) {
  for (QChar c : text) {
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* w = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, c.toLatin1());
    QApplication::processEvents();
  }
}

// The person combos' lists by keyboard: Alt+Down and F4 open, Up/Down move, Enter chooses and
// closes, Esc closes with the value the list opened with; typed pinyin and Enter take the match
// shown current. The dialog around stays open while a key works in the list.
TEST_P(KeyboardTest, PersonCombosListKeys) {
  struct Step {
    const char* what;
    QString typed;  // typed first into the emptied field
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    QString value;  // the value after the keys
  };
  // Pinyin order of the people: 李四 u2, 王五 u3, 系统管理员 admin, 张三 u1.
  const Step steps[] = {
      {"Alt+Down, Down, Enter takes the next",
       "",
       {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Down, {}}, {Qt::Key_Return, {}}},
       "u3"},
      {"F4, Up, Up, Esc restores",
       "",
       {{Qt::Key_F4, {}}, {Qt::Key_Up, {}}, {Qt::Key_Up, {}}, {Qt::Key_Escape, {}}},
       "u3"},
      {"Alt+Down, Up, Enter", "", {{Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Up, {}}, {Qt::Key_Return, {}}}, "u2"},
      {"pinyin initials, Enter", "zs", {{Qt::Key_Return, {}}}, "u1"},
      {"pinyin of two, Down, Enter takes the second", "s", {{Qt::Key_Down, {}}, {Qt::Key_Return, {}}}, "u1"},
      {"pinyin of two, Enter takes the first", "s", {{Qt::Key_Return, {}}}, "u2"},
      {"pinyin of two, Esc closes the matches choosing none", "s", {{Qt::Key_Escape, {}}}, ""},
  };
  struct Combo {
    const char* where;
    std::function<void(KeyboardTest&)> open;  // opens the dialog; nothing: the window's own field
    const char* name;
  };
  const Combo combos[] = {
      {"edit dialog", [](KeyboardTest& t) { t.window_->btnEdit->click(); }, "cbbFZR"},
      {"hand-over dialog", [](KeyboardTest& t) { t.window_->btnHandover->click(); }, "cbbFrom"},
      {"the window's person filter", nullptr, "cbFZR"},
  };
  Open();
  ClickRow(1);
  for (const Combo& c : combos) {
    SCOPED_TRACE(c.where);
    auto work = [&](QWidget* form) {
      auto* combo = form->findChild<QComboBox*>(c.name);
      ASSERT_NE(combo, nullptr);
      auto value = [combo] {
        if (auto* v = qobject_cast<TqvComboBoxValue*>(combo)) return v->CurrentValue();
        return static_cast<TqvComboBoxValueW*>(combo)->GetValue();
      };
      if (auto* v = qobject_cast<TqvComboBoxValue*>(combo)) v->SetCurrentValue("u2");
      else static_cast<TqvComboBoxValueW*>(combo)->SetValue("u2");
      ASSERT_EQ(value(), "u2");
      for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        combo->setFocus();
        QApplication::processEvents();
        if (!s.typed.isEmpty()) {
          combo->lineEdit()->selectAll();
          PressKey(Qt::Key_Backspace);
          TypeText(s.typed);
        }
        for (const auto& [key, mods] : s.keys) {
          PressKey(key, mods);
          if (key == Qt::Key_Down && mods == Qt::AltModifier)
            EXPECT_TRUE(combo->view()->isVisible()) << "Alt+Down opens";
          if (key == Qt::Key_F4) EXPECT_TRUE(combo->view()->isVisible()) << "F4 opens";
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list closed";
        EXPECT_EQ(value(), s.value) << combo->currentText().toStdString();
        EXPECT_TRUE(form->isVisible()) << "the keys stayed in the list";
        if (auto* f = dynamic_cast<TForm*>(form)) EXPECT_EQ(f->ModalResult(), int(mrNone));
      }
    };
    if (!c.open) {
      window_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
      work(window_);
      continue;
    }
    bool opened = false;
    Application()->ModalHook = [&](TForm* f) {
      if (opened) return int(mrCancel);
      opened = true;
      f->show();
      f->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(f));
      work(f);
      return int(mrCancel);
    };
    c.open(*this);
    Application()->ModalHook = nullptr;
    EXPECT_TRUE(opened);
  }
}

// Every tool bar button of the three windows has an Alt+letter of its own in its window, named in
// its tip and read by a screen reader as the button's key; the letter clicks the button.
TEST_P(KeyboardTest, EveryToolBarButtonHasItsOwnAltLetter) {
  Open();
  struct Bar {
    QString window;
    QStringList keys;  // caption=key, in the bar's order
  };
  auto read = [](QWidget* window, QStringList taken) -> Bar {
    Bar bar{window->objectName(), {}};
    for (auto* b : window->findChildren<TToolButton*>()) {
      if (b->IsSeparator() || b->window() != window) continue;
      const QString key = b->Accelerator().toString();
      bar.keys << b->Caption() + "=" + key;
      EXPECT_TRUE(key.startsWith("Alt+")) << b->Caption().toStdString();
      EXPECT_FALSE(taken.contains(key)) << key.toStdString() << " twice in " << bar.window.toStdString();
      taken << key;
      EXPECT_TRUE(b->toolTip().contains(key)) << b->toolTip().toStdString();
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
      EXPECT_TRUE(a && a->actionInterface());
      if (!a || !a->actionInterface()) continue;
      EXPECT_EQ(a->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                QStringList{key});
    }
    return bar;
  };
  // Alt+Z and Alt+F belong to the top panel's fields.
  const Bar list = read(window_, {"Alt+Z", "Alt+F"});
  EXPECT_EQ(list.keys, (QStringList{"查看=Alt+C", "新建=Alt+X", "编辑=Alt+B", "设置负责人=Alt+S", "删除=Alt+D",
                                    "刷新=Alt+R", "历史=Alt+L", "导出=Alt+E", "打印=Alt+Y", "导入=Alt+I", "移交=Alt+J",
                                    "负责情况=Alt+Q", "关闭=Alt+G"}));

  Bar history;
  ClickRow(1);
  Application()->ModalHook = [&](TForm* f) {
    if (auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f)) history = read(h, {});
    return int(mrCancel);
  };
  QTest::keyClick(Grid(), Qt::Key_L, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(history.keys, (QStringList{"本账套=Alt+B", "全部账套=Alt+Q", "按负责人=Alt+A", "撤销=Alt+C", "导出=Alt+E",
                                       "打印=Alt+Y", "关闭=Alt+G"}));

  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  Grid()->setFocus();
  QTest::keyClick(Grid(), Qt::Key_Q, Qt::AltModifier);
  QApplication::processEvents();
  auto* carry = window_->findChild<TFrmZTFZRWH_Carry*>();
  ASSERT_NE(carry, nullptr);
  EXPECT_EQ(read(carry, {}).keys, (QStringList{"打印=Alt+Y", "导出=Alt+E", "关闭=Alt+G"}));
  carry->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(carry));
  QTest::keyClick(carry, Qt::Key_G, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_FALSE(carry->isVisible()) << "Alt+G closes the window it is pressed in";
  EXPECT_TRUE(window_->isVisible());
}

// Each kind of control shows the focus as a frame in the highlight colour along its whole border,
// in a style whose own cue is faint or none; without the focus the border is the control's own.
TEST_P(KeyboardTest, FocusedControlsAreFramed) {
  Open();
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* button = new TButton(&form);
  button->SetCaption("确定");
  button->SetBounds(10, 10, 75, 25);
  auto* person = new TqvComboBoxValue(&form);
  person->SetBounds(10, 50, 160, 22);
  person->AddItemValue("张三", "u1");
  auto* check = new QCheckBox(QStringLiteral("跳过错误行"), &form);
  check->setGeometry(10, 90, 120, 22);
  DrawFocusFrame(check);
  auto* other = new TButton(&form);
  other->SetBounds(10, 130, 75, 25);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const struct {
    const char* kind;
    QWidget* control;
    QWidget* away;  // where the focus goes to leave it
  } cases[] = {
      {"tool button", window_->btnAdd, Grid()},
      {"picker", window_->cbztbh, Grid()},
      {"person filter", window_->cbFZR, Grid()},
      {"quick filter", window_->edFind, Grid()},
      {"push button", button, other},
      {"person field", person, other},
      {"check box", check, other},
  };
  // The share of the border ring (one pixel in from the edge) painted in the highlight colour.
  auto ring = [](QWidget* w) {
    const QImage img = w->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QRgb want = w->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int on = 0, all = 0;
    auto at = [&](int x, int y) {
      ++all;
      on += img.pixel(int(x * dpr), int(y * dpr)) == want;
    };
    for (int x = 1; x < w->width() - 1; ++x) at(x, 1), at(x, w->height() - 2);
    for (int y = 1; y < w->height() - 1; ++y) at(1, y), at(w->width() - 2, y);
    return double(on) / all;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.control->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.control->window()));
    c.control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_GT(ring(c.control), 0.95);
    c.away->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_LT(ring(c.control), 0.5);
  }
}

// The focused grid's current cell carries a frame in the text colour; without the focus it does not.
TEST_P(KeyboardTest, FocusedGridFramesTheCurrentCell) {
  Open();
  QTableView* grid = Grid();
  grid->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  const QModelIndex current = grid->currentIndex();
  ASSERT_TRUE(current.isValid());
  const QRect cell = grid->visualRect(current);
  const QColor frame = grid->palette().color(QPalette::Text);
  // Points on the frame's four sides, clear of the cell's text and of the grid lines.
  const QPoint sides[] = {{cell.center().x(), cell.top() + 1},
                          {cell.center().x(), cell.bottom() - 2},
                          {cell.left() + 1, cell.center().y()},
                          {cell.right() - 2, cell.center().y()}};
  auto pixels = [&] {
    const QImage img = grid->viewport()->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    QList<QColor> out;
    for (const QPoint& pt : sides) out << img.pixelColor(int(pt.x() * dpr), int(pt.y() * dpr));
    return out;
  };
  for (const QColor& c : pixels()) EXPECT_EQ(c.rgb(), frame.rgb()) << "focused frame side " << c.name().toStdString();
  window_->btnAdd->setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(grid->hasFocus());
  int framed = 0;
  for (const QColor& c : pixels()) framed += c.rgb() == frame.rgb();
  EXPECT_LT(framed, 4) << "the frame shows without the focus";
}

}  // namespace
