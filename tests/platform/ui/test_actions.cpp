// Actions, shortcuts, pop-up menus, tool bars, and exceptions from handlers.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Images.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"

namespace {

// A frame with a few actions like the list frames: records what ran.
class RecFrame : public TFrame {
 public:
  // The codes set here are what the key tests rely on. acEdit gets 0, no shortcut, so a test that
  // wants a key for it has to put one on a menu item.
  explicit RecFrame(QWidget* parent, const QString& tag) : TFrame(parent), tag_(tag) {
    list = new TActionList(this);
    acAdd = Make("acAdd", "新建", 15, VK_INSERT);
    acOpen = Make("acOpen", "查看", 17, VK_RETURN);
    acDel = Make("acDel", "删除", 0, VK_DELETE);
    acFind = Make("acFind", "查找", 17, scCtrl | 'F');
    acRefresh = Make("acRefresh", "刷新", 20, VK_F5);
    acEdit = Make("acEdit", "编辑", 8, 0);
    edit = new TEdit(this);
  }
  // The handler copies the name, since it runs long after this call has returned. It logs tag and
  // name together, such as "A:acDel", so a test with two frames can tell whose action answered.
  TAction* Make(const QString& name, const QString& caption, int image, int sc) {
    auto* a = new TAction(list);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetImageIndex(image);
    a->SetShortCut(sc);
    a->OnExecute = TNotifyEvent(this, [this, name](QObject*) { log << tag_ + ":" + name; });
    return a;
  }
  TActionList* list;
  TAction *acAdd, *acOpen, *acDel, *acFind, *acRefresh, *acEdit;
  TEdit* edit;
  // One entry for each run, in order: comparing the whole list also catches an action that ran
  // twice or at the wrong moment.
  QStringList log;
  QString tag_;
};

struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* expect;
};

}  // namespace

TEST(Actions, ShortCutCodesAreVclValues) {
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  // Qt gives the keypad's Enter a key code and a modifier of its own; both must drop out, so that
  // it equals the main Return key.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(ShortCutOf(&ins), VK_INSERT);
  EXPECT_EQ(ShortCutOf(&ctrlF), scCtrl | 'F');
  EXPECT_EQ(ShortCutOf(&f2), VK_F2);
  EXPECT_EQ(ShortCutOf(&enter), VK_RETURN);
  EXPECT_EQ(ShortCutToText(scCtrl | 'F'), "Ctrl+F");
  // 'F' is 0x46, and the Ctrl flag adds 0x4000 to it.
  EXPECT_EQ(scCtrl | 'F', 0x4046) << "the number actions and menus store and publish";
}

// Keys typed into a control of the form run the actions of the form's action lists.
TEST(Actions, ShortcutKeysRunActions) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  form.show();
  // Qt gives a widget the keyboard focus only in an active window, so showing and activating come
  // before setFocus.
  form.Activate();
  frame->edit->setFocus();
  const KeyCase cases[] = {
      {Qt::Key_Insert, Qt::NoModifier, "A:acAdd"},
      {Qt::Key_Return, Qt::NoModifier, "A:acOpen"},
      {Qt::Key_Delete, Qt::NoModifier, "A:acDel"},
      {Qt::Key_F, Qt::ControlModifier, "A:acFind"},
      {Qt::Key_F5, Qt::NoModifier, "A:acRefresh"},
  };
  // Comparing the log with the full list after the loop shows that each key ran one action and no
  // other.
  QStringList expected;
  for (const KeyCase& c : cases) {
    QTest::keyClick(frame->edit, c.key, c.mods);
    expected << c.expect;
  }
  EXPECT_EQ(frame->log, expected);
  // A key that no action holds reaches the edit.
  QTest::keyClick(frame->edit, Qt::Key_X);
  // The edit holds the "x" alone: the keys typed before it left no trace in the text.
  EXPECT_EQ(frame->edit->Text(), "x");
  EXPECT_EQ(frame->log, expected);
}

// The update handler copies allow into the action, so the two key presses differ only in what that
// handler decides at the moment of the key. This shows that the shortcut search asks OnUpdate
// before it looks at the enabled state.
TEST(Actions, DisabledActionLetsTheKeyPassAndUpdateRunsFirst) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  bool allow = false;
  frame->acDel->OnUpdate = TNotifyEvent(frame, [&](QObject* s) { static_cast<TAction*>(s)->SetEnabled(allow); });
  form.show();
  form.Activate();
  frame->edit->SetText("abc");
  frame->edit->setFocus();
  // Delete removes the character after the cursor. With the cursor at the end the text would stay
  // "abc", and nothing would show that the key had arrived.
  frame->edit->setCursorPosition(0);
  QTest::keyClick(frame->edit, Qt::Key_Delete);
  EXPECT_TRUE(frame->log.isEmpty());
  EXPECT_EQ(frame->edit->Text(), "bc");  // the edit got the key
  allow = true;
  QTest::keyClick(frame->edit, Qt::Key_Delete);
  EXPECT_EQ(frame->log, QStringList{"A:acDel"});
  // Still "bc": a key that ran an action is used up and does not edit the text as well.
  EXPECT_EQ(frame->edit->Text(), "bc");
}

// Two frames on one form: the action list moved to the front answers the shared shortcuts.
TEST(Actions, ActionListMovedToFrontWins) {
  TForm form;
  auto* a = new RecFrame(&form, "A");
  auto* b = new RecFrame(&form, "B");
  ASSERT_EQ(form.ActionLists().size(), 2);
  form.show();
  form.Activate();
  // The focus stays in frame B for both key presses. The first F5 still runs A's action, because
  // the order of the form's lists decides and not the place of the focus.
  b->edit->setFocus();
  QTest::keyClick(b->edit, Qt::Key_F5);
  // ActionLists gives access to the form's own list, so moving an entry changes the search order
  // for the next key at once.
  form.ActionLists().move(1, 0);
  QTest::keyClick(b->edit, Qt::Key_F5);
  EXPECT_EQ(a->log, QStringList{"A:acRefresh"});
  EXPECT_EQ(b->log, QStringList{"B:acRefresh"});
  // A deleted frame takes its action list out of the form, which would otherwise keep a pointer to
  // a destroyed object. A's log is checked before this, as it goes with the frame.
  delete a;
  EXPECT_EQ(form.ActionLists().size(), 1);
}

TEST(Actions, ExecuteRunsUpdateThenExecuteWhenEnabled) {
  TActionList list;
  // Declared after its list, so it is destroyed first, before the list it belongs to.
  TAction a(&list);
  QStringList log;
  a.OnUpdate = TNotifyEvent(&list, [&](QObject*) { log << "update"; });
  a.OnExecute = TNotifyEvent(&list, [&](QObject*) { log << "execute"; });
  EXPECT_TRUE(a.Execute());
  a.SetEnabled(false);
  EXPECT_FALSE(a.Execute());
  // The last "update" comes from the refused call: OnUpdate runs even on a disabled action, which
  // gives it the chance to enable the action before the decision.
  EXPECT_EQ(log, (QStringList{"update", "execute", "update"}));
  a.OnExecute.Clear();
  a.SetEnabled(true);
  // Being enabled is not enough: with no OnExecute handler nothing is run, and the result says so.
  EXPECT_FALSE(a.Execute());
  log.clear();
  // The application's pass over the actions calls OnUpdate alone, and it reaches a list that
  // belongs to no form.
  Application()->UpdateActions();
  EXPECT_EQ(log, QStringList{"update"});
}

TEST(Menus, ItemsFollowTheirActionUnlessGivenTheirOwn) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  auto* menu = new TPopupMenu(frame);
  // The action is set before the tests give an item values of its own, so those later values must
  // win over what the action supplied.
  auto add = [&](const QString& name, TAction* a) {
    auto* item = new TMenuItem(frame);
    item->SetName(name);
    item->SetAction(a);
    menu->Items()->Add(item);
    return item;
  };
  TMenuItem* nOpen = add("NacOpen", frame->acOpen);
  nOpen->SetDefault(true);
  auto* sep = add("Nac_Sep1", nullptr);
  sep->SetCaption("-");
  TMenuItem* nEdit = add("NacEdit", frame->acEdit);
  // acEdit has no shortcut, so F2 belongs to this item alone.
  nEdit->SetShortCut(VK_F2);
  TMenuItem* nUndo = add("NacUndo", frame->acDel);
  nUndo->SetCaption("撤回");

  EXPECT_EQ(FindComponent(frame, "NacEdit"), nEdit);
  EXPECT_EQ(nOpen->Caption(), "查看");
  EXPECT_EQ(nOpen->ShortCut(), VK_RETURN);
  EXPECT_EQ(nEdit->ShortCut(), VK_F2);
  EXPECT_EQ(nUndo->Caption(), "撤回");
  // The changes are made on the action after the item was linked. nOpen has no caption of its own
  // and must follow them, while nUndo keeps the one it was given.
  frame->acOpen->SetVisible(false);
  frame->acOpen->SetCaption("查看明细");
  EXPECT_FALSE(nOpen->Visible());
  EXPECT_EQ(nOpen->Caption(), "查看明细");
  EXPECT_EQ(menu->DefaultItem(), nOpen);
  EXPECT_EQ(nOpen->GetParentMenu(), menu);
  EXPECT_EQ(sep->MenuIndex(), 1);

  // Find ignores '&' and case; Insert places an item.
  auto* show = new TMenuItem(menu);
  show->SetCaption("&Show");
  // Inserting at 1 pushes the separator and the items after it one place down; the count goes from
  // 4 to 5.
  menu->Items()->Insert(1, show);
  EXPECT_EQ(menu->Items()->Find("show"), show);
  EXPECT_EQ(menu->Items()->Find("SH&OW"), show);
  EXPECT_EQ(show->MenuIndex(), 1);
  EXPECT_EQ(menu->Items()->Count(), 5);

  // Clicking an item runs its action; an item's own handler wins.
  nEdit->Click();
  QStringList clicks;
  // nUndo is still linked to acDel, yet the click leaves no "A:acDel" in the log: the item's
  // handler runs in place of the action, not beside it.
  nUndo->OnClick = TNotifyEvent(frame, [&](QObject*) { clicks << "own"; });
  nUndo->Click();
  EXPECT_EQ(frame->log, QStringList{"A:acEdit"});
  EXPECT_EQ(clicks, QStringList{"own"});
}

TEST(Menus, PopupRunsOnPopupAndShowsActionCaptions) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  auto* menu = new TPopupMenu(frame);
  for (TAction* a : {frame->acOpen, frame->acAdd, frame->acDel}) {
    auto* item = new TMenuItem(frame);
    item->SetAction(a);
    menu->Items()->Add(item);
  }
  menu->Items()->Items(0)->SetDefault(true);
  auto* sep = new TMenuItem(frame);
  sep->SetCaption("-");
  // The order becomes 查看, separator, 新建, 删除. The hook below counts the separator too, so 新建 is at
  // index 2.
  menu->Items()->Insert(1, sep);
  // Nothing else disables acDel, so the false at the end of the enabled list shows that the
  // actions were updated before the menu was built for display.
  frame->acDel->OnUpdate = TNotifyEvent(frame, [](QObject* s) { static_cast<TAction*>(s)->SetEnabled(false); });
  QStringList seen;
  menu->OnPopup = TNotifyEvent(frame, [&](QObject*) { seen << "popup"; });
  frame->edit->SetPopupMenu(menu);

  QStringList shown;
  QList<bool> enabled;
  bool bold = false;
  // The hook receives the finished QMenu and plays the user's part, so the test need not wait for
  // a real click.
  TPopupMenu::PopupHook = [&](TPopupMenu* m, QMenu* q) {
    EXPECT_EQ(m->PopupComponent(), frame->edit);
    for (QAction* a : q->actions()) {
      shown << (a->isSeparator() ? QString("-") : a->text());
      enabled << a->isEnabled();
    }
    bold = q->actions().value(0)->font().bold();
    q->actions().value(2)->trigger();  // the user picks "新建"
  };
  // Qt emits this signal for a right click under the custom context menu policy; sending it by
  // hand takes the same path.
  emit frame->edit->customContextMenuRequested(QPoint(5, 5));
  // The hook is static and holds references to locals of this test, so it must be cleared before
  // they go out of scope.
  TPopupMenu::PopupHook = nullptr;
  EXPECT_EQ(seen, QStringList{"popup"});
  EXPECT_EQ(shown, (QStringList{"查看", "-", "新建", "删除"}));
  EXPECT_EQ(enabled, (QList<bool>{true, true, true, false}));  // the separator counts as enabled
  EXPECT_TRUE(bold);
  EXPECT_EQ(frame->log, QStringList{"A:acAdd"});
}

TEST(Menus, MenuItemShortcutOfTheFocusedControlsMenuRuns) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  auto* menu = new TPopupMenu(frame);
  auto* nEdit = new TMenuItem(frame);
  nEdit->SetAction(frame->acEdit);
  nEdit->SetShortCut(VK_F2);
  menu->Items()->Add(nEdit);
  // The menu is never opened here. Hanging it on the focused edit is enough for F2 to be found
  // among its items, and the item then runs its action.
  frame->edit->SetPopupMenu(menu);
  form.show();
  form.Activate();
  frame->edit->setFocus();
  QTest::keyClick(frame->edit, Qt::Key_F2);
  EXPECT_EQ(frame->log, QStringList{"A:acEdit"});
}

TEST(ToolBars, ButtonsShowTheirActionAndRunIt) {
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  auto* bar = new TToolBar(&form);
  bar->SetImages(ToolImages(&form));
  bar->SetButtonHeight(54);
  bar->SetButtonWidth(43);
  bar->SetEdgeBorders(ebBottom);
  bar->SetFlat(true);
  bar->SetShowCaptions(true);
  bar->SetAutoSize(true);
  auto* open = new TToolButton(bar);
  open->SetCaption("查看");
  open->SetImageIndex(17);
  auto* sep = new TToolButton(bar);
  sep->SetStyle(tbsSeparator);
  auto* add = new TToolButton(bar);
  add->SetCaption("新建");
  add->SetImageIndex(15);

  // Auto size makes the bar follow its buttons: 54 for the buttons and 2 beyond them.
  EXPECT_EQ(bar->Height(), 56);
  EXPECT_EQ(open->BoundsRect(), QRect(0, 0, 43, 54));
  EXPECT_EQ(sep->BoundsRect(), QRect(43, 0, 8, 54));
  // The first button is 43 wide and the separator 8, so the next one starts at 51.
  EXPECT_EQ(add->Left(), 51);
  QTest::mouseClick(open, Qt::LeftButton);  // no action yet: nothing runs
  EXPECT_TRUE(frame->log.isEmpty());

  // Unlike a value set on a menu item after linking, the caption and image given earlier are
  // replaced by those of the action.
  open->SetAction(frame->acDel);
  EXPECT_EQ(open->Caption(), "删除");
  EXPECT_EQ(open->ImageIndex(), 0);
  EXPECT_EQ(open->text(), "删除");
  frame->acDel->SetEnabled(false);
  EXPECT_FALSE(open->isEnabled());
  frame->acDel->SetEnabled(true);
  form.show();
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(frame->log, QStringList{"A:acDel"});
  frame->acDel->SetVisible(false);
  EXPECT_TRUE(open->isHidden());
  // A hidden button leaves no gap: the separator moves from 43 to 0.
  EXPECT_EQ(sep->Left(), 0);
}

// A caption longer than the common width widens its button; a drop-down's arrow comes beside it,
// and the arrow shows the menu's items as they stand then.
TEST(ToolBars, LongCaptionsAndDropDownsWidenTheirButtonsOnly) {
  TForm form;
  auto* bar = new TToolBar(&form);
  bar->SetImages(ToolImages(&form));
  bar->SetButtonHeight(54);
  bar->SetButtonWidth(43);
  bar->SetShowCaptions(true);
  auto* shortOne = new TToolButton(bar);
  shortOne->SetCaption("新建");
  shortOne->SetImageIndex(15);
  auto* longOne = new TToolButton(bar);
  longOne->SetCaption("设置负责人");
  longOne->SetImageIndex(23);
  auto* drop = new TToolButton(bar);
  drop->SetCaption("导入");
  drop->SetImageIndex(10);
  // Measured before the menu is attached, to compare with the width with the arrow and again after
  // the menu is taken away.
  const int plain = drop->width();
  TPopupMenu menu(&form);
  auto* item = new TMenuItem(&menu);
  item->SetCaption("导入说明");
  menu.Items()->Add(item);
  drop->SetDropdownMenu(&menu);

  EXPECT_EQ(shortOne->width(), 43);
  EXPECT_GE(longOne->width(), longOne->fontMetrics().horizontalAdvance("设置负责人") + 10);
  // The next button starts where the long one really ends, not at a multiple of the common width
  // of 43.
  EXPECT_EQ(drop->Left(), longOne->Left() + longOne->width());
  EXPECT_GT(drop->width(), plain);
  EXPECT_EQ(drop->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(drop->text(), "导入");
  // The item changes after the menu was attached. Opening the arrow must show the new caption, and
  // the count of 1 shows that the old entries are replaced and not added to.
  item->SetCaption("导入说明…");
  emit drop->menu()->aboutToShow();
  ASSERT_EQ(drop->menu()->actions().size(), 1);
  EXPECT_EQ(drop->menu()->actions()[0]->text(), "导入说明…");
  drop->SetDropdownMenu(nullptr);
  EXPECT_EQ(drop->width(), plain);
  EXPECT_EQ(drop->menu(), nullptr);
}

TEST(Images, ToolAndTreeImagesHaveTheirSizes) {
  // No owner is passed in, so the test holds the lists itself and frees them.
  std::unique_ptr<TImageList> tools(ToolImages());
  std::unique_ptr<TImageList> tree(TreeImages());
  EXPECT_EQ(tools->Count(), 31);
  EXPECT_EQ(tools->Width(), 36);
  EXPECT_EQ(tools->Height(), 34);
  EXPECT_EQ(tree->Count(), 4);
  EXPECT_EQ(tree->Pixmap(3).size(), QSize(20, 20));
  // Every picture draws something, and no two of the used ones look alike.
  QList<QImage> seen;
  for (int i : {0, 1, 2, 3, 8, 9, 15, 17, 19, 20}) {
    QImage img = tools->Pixmap(i).toImage();
    // QImage compares by content, so two indexes drawing the same picture are caught even though
    // each image is a separate object.
    EXPECT_FALSE(seen.contains(img)) << i;
    seen.append(img);
  }
  EXPECT_EQ(MapToolsBitmap().size(), QSize(48, 47));
  QImage res(QStringLiteral(":/MAP_TOOLS.png"));  // the resource the base dialog loads
  ASSERT_FALSE(res.isNull());
  EXPECT_EQ(res.size(), QSize(48, 47));
  EXPECT_FALSE(res.hasAlphaChannel());
}

// A drawn list counts its pictures before drawing any, draws each one when first asked for and
// once, fitted to the list's size, beside the pictures added as they are.
TEST(Images, DrawnPicturesAreMadeWhenFirstAskedForAndOnce) {
  TImageList list(nullptr, 20, 10);
  std::vector<int> drawn;
  // The three places are taken at once although nothing is drawn yet, which is why the plain
  // picture added next gets index 3.
  list.AddDrawn(3, [&drawn](int i) {
    drawn.push_back(i);
    QPixmap p(40, 20);
    // The hue carries the index: picture 1 has hue 100, so the pixel checked below proves which
    // one was drawn. At 40 by 20 it is twice the list's size and has to be scaled down.
    p.fill(QColor::fromHsv(i * 100, 200, 200));
    return p;
  });
  QPixmap plain(20, 10);
  plain.fill(Qt::black);
  EXPECT_EQ(list.Add(plain), 3);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(list.Pixmap(1).size(), QSize(20, 10));
  EXPECT_EQ(list.Pixmap(1).toImage().pixel(5, 5), QColor::fromHsv(100, 200, 200).rgb());
  list.Icon(1);
  QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  list.Draw(painter, 0, 0, 2);
  list.Draw(painter, 20, 0, 3, false);
  painter.end();
  // Picture 1 was asked for several times, through Pixmap and Icon, but drawn once; 2 was drawn
  // for Draw, and 0 not at all, since nobody asked for it.
  EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Pixmap(3).toImage().pixel(1, 1), QColor(Qt::black).rgb());
  EXPECT_TRUE(list.Pixmap(7).isNull());
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Pixmap(0).isNull());
}

// An update handler that always fails is reported once per idle moment, not once per nested report.
TEST(Exceptions, FailingUpdateHandlerDoesNotStackReports) {
  QStringList reported;
  TActionList list;
  TAction a(&list);
  int depth = 0, maxDepth = 0;
  a.OnUpdate = TNotifyEvent(&list, [](QObject*) { throw std::runtime_error("更新失败"); });
  // The reporter signals idle again while it is still running. If that started another update
  // pass, the handler would throw again and the reporter would be entered a second time, raising
  // depth to 2 and beyond.
  Application()->ExceptionReporter = [&](const QString& m) {
    reported << m;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // The report itself waits in an event loop, as a message box would.
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    --depth;
  };
  emit QAbstractEventDispatcher::instance()->aboutToBlock();  // the loop is about to wait
  // The failing handler goes before the reporter does, so no later idle moment can throw with
  // nobody to report to.
  a.OnUpdate.Clear();
  Application()->ExceptionReporter = nullptr;
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(reported, QStringList{"更新失败"});
}

namespace {
// Throws straight from a Qt event handler, with no action in between, to cover the other way an
// exception can leave a handler.
class Thrower : public TForm {
 public:
  void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("处理失败"); }
};
}  // namespace

// A handler's exception reaches the reporter; the program goes on.
TEST(Exceptions, HandlerExceptionReachesTheReporter) {
  QStringList reported;
  Application()->ExceptionReporter = [&](const QString& m) { reported << m; };
  TForm form;
  auto* frame = new RecFrame(&form, "A");
  // This replaces the logging handler, so acAdd leaves no entry in the frame's log.
  frame->acAdd->OnExecute = TNotifyEvent(frame, [](QObject*) { throw std::runtime_error("账套不存在"); });
  form.show();
  form.Activate();
  frame->edit->setFocus();
  QTest::keyClick(frame->edit, Qt::Key_Insert);
  Thrower t;
  QTest::keyClick(&t, Qt::Key_A);
  // The reporter refers to a local list, and the application object outlives this test.
  Application()->ExceptionReporter = nullptr;
  EXPECT_EQ(reported, (QStringList{"账套不存在", "处理失败"}));
  // After both exceptions the same form still finds and runs a shortcut.
  QTest::keyClick(frame->edit, Qt::Key_F5);
  EXPECT_EQ(frame->log, QStringList{"A:acRefresh"});
}
