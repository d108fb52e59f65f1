// Forms: modal showing through the hook, dialog keys, button results, message boxes, key preview.

#include <gtest/gtest.h>

#include <memory>

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Panel.h"

namespace {

// A dialog of the usual shape for the tests below: two edits and a bottom panel with OK and
// Cancel. Its log records the order of the create and show events. OK has no modal result of its
// own, so a test has to give it one or a click handler.
class Dialog : public TForm {
 public:
  Dialog() {
    SetCaption("对话框");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(429);
    SetClientHeight(322);
    foot = new TPanel(this);
    foot->SetHeight(41);
    foot->SetAlign(alBottom);
    ok = new TBitBtn(foot);
    ok->SetName("BBtnOK");
    ok->SetCaption("确定");
    ok->SetBounds(222, 8, 85, 25);
    cancel = new TBitBtn(foot);
    cancel->SetName("BBtnCancel");
    cancel->SetCaption("取消");
    // SetCancel lets Esc press this button from any control of the form, and the modal result is
    // what that press leaves behind as the answer of ShowModal.
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBounds(326, 8, 85, 25);
    edit1 = new TEdit(this);
    edit1->SetBounds(10, 10, 100, 21);
    edit2 = new TEdit(this);
    edit2->SetBounds(10, 40, 100, 21);
    OnShow = TNotifyEvent(this, [this](QObject*) { log << "show"; });
    OnCreate = TNotifyEvent(this, [this](QObject*) { log << "create"; });
    // Comes after OnCreate has been assigned, or "create" would be missing from the log.
    DoCreate();
  }
  TPanel* foot;
  TBitBtn *ok, *cancel;
  TEdit *edit1, *edit2;
  QStringList log;
};

// The hooks sit in the one Application object and outlive a test, while the lambdas put there
// refer to the test's locals. Clearing them in a destructor also covers a test that leaves early
// through a failed ASSERT.
struct HookGuard {
  ~HookGuard() {
    Application()->ModalHook = nullptr;
    Application()->MessageBoxHook = nullptr;
  }
};

}  // namespace

TEST(Forms, ShowModalGoesThroughTheHookWhichSeesTheShownDialog) {
  HookGuard g;
  Dialog d;
  int calls = 0;
  // The hook takes the place of the modal loop: the dialog is already visible and modal when it
  // runs, and what it returns becomes the result of ShowModal.
  Application()->ModalHook = [&](TForm* f) {
    ++calls;
    EXPECT_EQ(f, &d);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Modal());
    QTest::keyClick(d.edit1, Qt::Key_Escape);  // Esc presses Cancel
    return f->ModalResult();
  };
  EXPECT_EQ(d.ShowModal(), mrCancel);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(d.isVisible());
  // Showing adds one "show", and "create" stands before it from the constructor.
  EXPECT_EQ(d.log, (QStringList{"create", "show"}));

  // The same dialog is shown again, this time closed through a click handler that sets the result
  // itself. The earlier mrCancel must not carry over.
  d.ok->OnClick = TNotifyEvent(&d, [&](QObject*) { d.SetModalResult(mrOk); });
  Application()->ModalHook = [&](TForm*) {
    QTest::mouseClick(d.ok, Qt::LeftButton);
    return d.ModalResult();
  };
  EXPECT_EQ(d.ShowModal(), mrOk);
  EXPECT_EQ(d.ModalResult(), mrOk);
  // Closing the form while it is modal, without pressing a button, counts as cancelling.
  Application()->ModalHook = [&](TForm* f) {
    static_cast<TForm*>(f)->Close();
    return f->ModalResult();
  };
  EXPECT_EQ(d.ShowModal(), mrCancel);
}

TEST(Forms, OuterSizeAndClientAreaAndNextControlMessage) {
  Dialog d;
  EXPECT_EQ(d.ClientWidth(), 429);
  // The foot is aligned to the bottom and so spans the client width. The outer width may equal the
  // client width where the platform draws no frame.
  EXPECT_EQ(d.foot->Width(), 429);
  EXPECT_GE(d.Width(), d.ClientWidth());
  d.show();
  d.Activate();
  d.edit1->setFocus();
  EXPECT_EQ(d.ActiveControl(), d.edit1);
  // With both parameters zero the message moves the focus to the next control in tab order, from
  // edit1 to edit2.
  SendMessage(&d, WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(d.ActiveControl(), d.edit2);
}

TEST(Forms, KeyPreviewHandlerMaySwallowTheCharacter) {
  Dialog d;
  d.SetKeyPreview(true);
  // The character is passed by reference, so the handler can change what the edit will receive. A
  // zero character means nothing is typed: "a<b" arrives as "ab".
  d.OnKeyPress = TEvent<QObject*, QChar&>(&d, [](QObject*, QChar& c) {
    if (c == '<') c = QChar(0);
  });
  d.show();
  d.Activate();
  d.edit1->setFocus();
  QTest::keyClicks(d.edit1, "a<b");
  EXPECT_EQ(d.edit1->Text(), "ab");
}

TEST(Forms, MemoWithoutWantReturnsLeavesEnterToTheForm) {
  Dialog d;
  auto* memo = new TMemo(&d);
  d.ok->SetDefault(true);
  int clicked = 0;
  d.ok->OnClick = TNotifyEvent(&d, [&](QObject*) { ++clicked; });
  d.show();
  d.Activate();
  // A memo takes Enter for itself at first: the key adds a line break and the default button stays
  // unpressed.
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(clicked, 0);
  EXPECT_EQ(memo->Text(), "\n");
  // Now Enter passes to the form and presses the default button. The text must not gain a second
  // line break on the way.
  memo->SetWantReturns(false);
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(memo->Text(), "\n");
}

TEST(Forms, MessageBoxHookReturnsTheScriptedButton) {
  HookGuard g;
  QStringList seen;
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    // Text and caption are filled in by one arg call, so a percent sign in the text is not taken
    // for a place marker when the caption is inserted.
    seen << QString("%1|%2|%3").arg(text, caption).arg(style);
    return style == (MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2) ? IDCANCEL : IDYES;
  };
  EXPECT_EQ(Application()->MessageBox("是否更新？", "新建账套负责人", MB_ICONEXCLAMATION | MB_YESNO), IDYES);
  EXPECT_EQ(Application()->MessageBox("确认删除？", "删除", MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  // The style arrives as the sum of its flags: 48 + 4 = 52 for the exclamation icon with Yes and
  // No, and 32 + 1 + 256 = 289 for the question icon with OK and Cancel and the second button as
  // default.
  EXPECT_EQ(seen, (QStringList{"是否更新？|新建账套负责人|52", "确认删除？|删除|289"}));
}

// The real box: icon, buttons, default and escape buttons of each style.
TEST(Forms, QtMessageBoxStyles) {
  // Each case lists the captions and the codes in the same order, so buttons[i] belongs to
  // codes[i]. def is the caption of the button that Enter should press.
  struct Case {
    int style;
    QMessageBox::Icon icon;
    QStringList buttons;
    QList<int> codes;
    QString def;
  };
  const Case cases[] = {
      {MB_ICONSTOP, QMessageBox::Critical, {"确定"}, {IDOK}, "确定"},
      {MB_ICONEXCLAMATION, QMessageBox::Warning, {"确定"}, {IDOK}, "确定"},
      {MB_ICONEXCLAMATION | MB_YESNO, QMessageBox::Warning, {"是", "否"}, {IDYES, IDNO}, "是"},
      {MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2, QMessageBox::Question, {"确定", "取消"}, {IDOK, IDCANCEL}, "取消"},
  };
  for (const Case& c : cases) {
    QList<int> codes;
    // The caller owns the box and receives the codes of its buttons through the last argument. The
    // box is only inspected here and never run.
    std::unique_ptr<QMessageBox> box(MakeQtMessageBox("正文", "标题", c.style, codes));
    EXPECT_EQ(box->icon(), c.icon) << c.style;
    EXPECT_EQ(codes, c.codes) << c.style;
    QStringList texts;
    // Buttons are looked up by the code stored on them, in the order of the expected codes,
    // because the order of buttons() need not be the order in which they were added.
    for (int code : c.codes)
      for (QAbstractButton* b : box->buttons())
        if (b->property("qvCode").toInt() == code) texts << b->text();
    EXPECT_EQ(texts, c.buttons) << c.style;
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), c.def) << c.style;
    EXPECT_EQ(box->windowTitle(), "标题");
  }
}

TEST(Forms, ShownDialogCanStillGrow) {
  HookGuard g;
  Dialog d;
  d.SetClientHeight(150);
  Application()->ModalHook = [&](TForm* f) {
    // The outer height grows by 30 and the client area has to follow in full: 150 + 30 = 180. The
    // bottom panel moves along to 180 - 41 = 139.
    d.SetHeight(d.Height() + 30);
    EXPECT_EQ(d.ClientHeight(), 180);
    EXPECT_EQ(d.foot->Top(), 139);
    // Nothing in this hook closes the dialog, so mrCancel is the answer when no result has been
    // set.
    return f->ModalResult() ? f->ModalResult() : int(mrCancel);
  };
  d.ShowModal();
  // The new height must also survive the end of the modal showing.
  EXPECT_EQ(d.ClientHeight(), 180);
}

// Without a hook the form runs its own modal loop; a queued click ends it (no timer involved).
TEST(Forms, RealModalLoopEndsWithTheModalResult) {
  Dialog d;
  d.ok->SetModalResult(mrOk);
  // Queued, the click waits until the modal loop handles events; called directly it would reach
  // the button before the dialog is shown. The button's own modal result ends the loop, with no
  // click handler.
  QMetaObject::invokeMethod(&d, [&] { QTest::mouseClick(d.ok, Qt::LeftButton); }, Qt::QueuedConnection);
  EXPECT_EQ(d.ShowModal(), mrOk);
  EXPECT_FALSE(d.isVisible());
  // Closing the window in a running loop gives mrCancel, and the mrOk of the first showing is
  // gone.
  QMetaObject::invokeMethod(&d, [&] { d.close(); }, Qt::QueuedConnection);
  EXPECT_EQ(d.ShowModal(), mrCancel);
}

// A dialog stands in the middle of the window it was opened from (whatever its Position asks of
// the screen), kept on the screen when that window reaches past the screen's edge.
TEST(Forms, DialogsCentreOnTheWindowThatOpenedThem) {
  HookGuard g;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    TPosition position;
    QRect opener;
    bool clampedLeftTop;
  };
  // The first two openers are larger than the 429 by 322 client area, so their dialogs fit around
  // the centre. For the last one the centred left edge would be about 10 + 100 - 214 = -104 from
  // the edge of the area, so the dialog must stop at the top left corner.
  const Case kCases[] = {
      {poScreenCenter, QRect(area.x() + 40, area.y() + 30, 500, 400), false},
      {poMainFormCenter, QRect(area.x() + 60, area.y() + 50, 520, 380), false},
      {poDesktopCenter, QRect(area.x() + 10, area.y() + 10, 200, 150), true},  // smaller than the dialog
  };
  for (const Case& c : kCases) {
    TForm opener;
    opener.setGeometry(c.opener);
    opener.show();
    opener.Activate();
    // The dialog is told nothing about its opener, which therefore has to be the active window
    // when ShowModal looks for one.
    QApplication::setActiveWindow(&opener);
    Dialog d;
    d.SetPosition(c.position);
    QRect at;
    Application()->ModalHook = [&](TForm* f) {
      // The position is taken inside the hook, while the dialog is on the screen; ShowModal hides
      // it once the hook has returned.
      at = f->frameGeometry();
      return int(mrCancel);
    };
    d.ShowModal();
    // Within the window frame's few pixels, which the platform adds once the dialog shows.
    if (c.clampedLeftTop) {
      EXPECT_LE(std::abs(at.left() - area.left()), 3) << int(c.position);
      EXPECT_LE(std::abs(at.top() - area.top()), 3) << int(c.position);
    } else {
      // manhattanLength adds the horizontal and vertical distances, so 6 allows about 3 pixels in
      // each direction.
      EXPECT_LE((at.center() - opener.frameGeometry().center()).manhattanLength(), 6) << int(c.position);
    }
  }
}

// The real message box stands in the middle of the window the operator works in.
TEST(Forms, MessageBoxCentresOnTheActiveWindow) {
  HookGuard g;
  TForm opener;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  opener.setGeometry(area.x() + 20, area.y() + 20, 520, 400);
  opener.show();
  opener.Activate();
  QApplication::setActiveWindow(&opener);
  QRect at;
  // Runs inside the box's own event loop, once it shows.
  QMetaObject::invokeMethod(qApp, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      at = box->frameGeometry();
      box->buttons().first()->click();
    }
  }, Qt::QueuedConnection);
  // No hook is set, so this call opens the real box and blocks until the queued click. MB_OK gives
  // it a single button, and the click on the first one therefore answers IDOK.
  EXPECT_EQ(Application()->MessageBox("正文", "标题", MB_OK), IDOK);
  // A default QRect is invalid, so this shows that the queued step did find the box and took its
  // place on the screen.
  ASSERT_TRUE(at.isValid());
  EXPECT_LE((at.center() - opener.frameGeometry().center()).manhattanLength(), 6);
}
