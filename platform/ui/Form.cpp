/*
 * Runs a window's life: sizing, placing, showing, modal looping, closing and keyboard handling.
 * ShowModal places and shows the form, then waits until SetModalResult stores a result and ends
 * the loop; Close, the window's close button and Esc all arrive there while modal_ is set. Sizes
 * are asked for as outer sizes but applied to the client area, so pendingOuter_ holds a request
 * until a move, resize or show event finds the frame. Most window-only steps test isWindow(),
 * because a form can also be docked as a plain child.
 */
#include "platform/ui/Form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>

#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Component.h"
#include "platform/ui/Memo.h"

// The walk starts at w itself, so a form yields itself, and a control in a docked form yields that
// form, not the host's.
TForm* GetParentForm(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* f = qobject_cast<TForm*>(const_cast<QWidget*>(p))) return f;
  return nullptr;
}

TForm::TForm(QObject* owner) : QWidget(nullptr), TWinControl(this) {
  if (owner) SetOwner(this, owner);
  SetColor(clBtnFace);
}

TForm::~TForm() {
  // A form destroyed while its modal loop runs must end that loop, or it would go on waiting for a
  // result.
  if (loop_) loop_->exit(mrCancel);
  // The lists outlive this body (children go with QWidget's destructor): unhook them now.
  for (auto& l : actionLists_)
    if (l) l->DetachFromForm();
}

int TForm::Width() const {
  // Until the frame is known, the size asked for is reported, so a caller reads back what it set.
  if (pendingOuter_.isValid() && isWindow()) return pendingOuter_.width();
  return isWindow() ? frameGeometry().width() : width();
}

int TForm::Height() const {
  if (pendingOuter_.isValid() && isWindow()) return pendingOuter_.height();
  return isWindow() ? frameGeometry().height() : height();
}

void TForm::SetBounds(int left, int top, int w, int h) {
  int fw = isWindow() ? frameGeometry().width() - width() : 0;
  int fh = isWindow() ? frameGeometry().height() - height() : 0;
  if (isWindow()) move(left, top);
  else setGeometry(left, top, w, h);
  // Set before resizing, because resizeEvent compares against it. SetBounds with 400 x 300 on an
  // unframed window keeps 400 x 300 pending; once a frame adding 8 x 30 appears, the client
  // becomes 392 x 270.
  pendingOuter_ = isWindow() && fw == 0 && fh == 0 ? QSize(w, h) : QSize();
  ResizeClient(std::max(0, w - fw), std::max(0, h - fh));
}

void TForm::SetClientWidth(int w) {
  // An explicit client size replaces an outer size still waiting, which would otherwise shrink the
  // client later.
  pendingOuter_ = QSize();
  ResizeClient(w, height());
}

void TForm::SetClientHeight(int h) {
  pendingOuter_ = QSize();
  ResizeClient(width(), h);
}

void TForm::ApplyPendingOuterSize() {
  if (!pendingOuter_.isValid() || !isWindow() || !isVisible()) return;
  const int fw = frameGeometry().width() - width(), fh = frameGeometry().height() - height();
  if (fw == 0 && fh == 0) return;  // not framed yet (or never: then the client is the outer size)
  const QSize outer = pendingOuter_;
  // Cleared before the resize, whose resizeEvent calls this method again.
  pendingOuter_ = QSize();
  ResizeClient(std::max(0, outer.width() - fw), std::max(0, outer.height() - fh));
}

void TForm::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  ApplyPendingOuterSize();
}

// Resized to another size than the one asked for (by code, the operator or the window manager):
// that size counts from now on.
void TForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (pendingOuter_.isValid() && e->size() != pendingOuter_) pendingOuter_ = QSize();
  ApplyPendingOuterSize();
}

// A shown dialog keeps a fixed size, which code may still change (a dialog that grows by a row).
void TForm::ResizeClient(int w, int h) {
  // setFixedSize moves the minimum and maximum along with the size; a plain resize would be held
  // to the old fixed size.
  if (borderStyle_ == bsDialog && placed_ && isWindow()) setFixedSize(w, h);
  else resize(w, h);
  Realign(this);
}

void TForm::SetBorderStyle(TFormBorderStyle b) {
  borderStyle_ = b;
  if (!isWindow()) return;
  Qt::WindowFlags f = windowFlags() & ~Qt::WindowType_Mask;
  if (b == bsDialog) f |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
  else if (b == bsNone) f |= Qt::Window | Qt::FramelessWindowHint;
  else f |= Qt::Window;
  // setWindowFlags hides the widget, so a visible form has to be shown again.
  bool vis = isVisible();
  setWindowFlags(f);
  if (vis) show();
}

void TForm::SetParent(QWidget* parent) {
  if (parent) {
    setParent(parent, Qt::Widget);
  } else {
    // A docked form skipped the window flags in SetBorderStyle, so they are applied now that it is
    // a window again.
    setParent(nullptr, Qt::Window);
    SetBorderStyle(borderStyle_);
  }
  for (TActionList* l : findChildren<TActionList*>()) l->AttachToForm();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Activate() {
  if (!isWindow()) return;
  activateWindow();
  QApplication::setActiveWindow(this);
}

void TForm::ApplyColor(const QColor& c) {
  TControl::ApplyColor(c);
  setAutoFillBackground(true);
}

// Places a window once before its first show, as its Position asks.
void TForm::PlaceOnShow() {
  // Later calls leave the window where the operator has moved it.
  if (placed_ || !isWindow()) return;
  placed_ = true;
  QRect area;
  const bool centred = position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
                       position_ == poOwnerFormCenter;
  // A dialog stands in the middle of the window it was opened from, where the operator looks.
  if (centred && modal_ && opener_ && opener_->isVisible()) area = opener_->frameGeometry();
  if (area.isNull() && (position_ == poMainFormCenter || position_ == poOwnerFormCenter)) {
    QWidget* ref = nullptr;
    if (position_ == poOwnerFormCenter) ref = qobject_cast<QWidget*>(::Owner(this));
    if (!ref && Application() && Application()->MainForm() != this) ref = Application()->MainForm();
    if (ref && ref->isVisible()) area = ref->frameGeometry();
  }
  QScreen* s = !area.isNull() ? QGuiApplication::screenAt(area.center()) : nullptr;
  if (!s) s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect screenArea = s ? s->availableGeometry() : QRect();
  // With poDesigned or poDefault the area stays null and the window is not moved, since only the
  // centred positions look at the opener or a reference form.
  if (area.isNull() && position_ != poDesigned && position_ != poDefault) area = screenArea;
  if (!area.isNull()) {
    QSize sz = frameGeometry().size();
    QPoint p(area.x() + (area.width() - sz.width()) / 2, area.y() + (area.height() - sz.height()) / 2);
    // Kept on the screen when the window it centres on reaches past its edge.
    if (screenArea.isValid()) {
      // right() is the last pixel inside, hence the + 1. On a screen 0 to 1919, a 600-wide window
      // centred on an area at 1600, 400 wide, would start at 1500 and is pulled back to 1320. The
      // outer max lets the left edge win when the window is wider than the screen.
      p.setX(std::max(screenArea.left(), std::min(p.x(), screenArea.right() + 1 - sz.width())));
      p.setY(std::max(screenArea.top(), std::min(p.y(), screenArea.bottom() + 1 - sz.height())));
    }
    move(p);
  }
  if (borderStyle_ == bsDialog) setFixedSize(size());
}

void TForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ApplyPendingOuterSize();
  // Spontaneous events come from the window system, such as a restore from minimized, and must not
  // run OnShow again.
  if (e->spontaneous()) return;
  if (pendingActive_) {
    pendingActive_->setFocus(Qt::OtherFocusReason);
    pendingActive_ = nullptr;
  }
  if (OnShow) OnShow(this);
}

int TForm::ShowModal() {
  modalResult_ = mrNone;
  modal_ = true;
  // Its destructor runs on every way out of ShowModal, an exception included, so the form never
  // stays visible or marked modal.
  struct Done {
    TForm* f;
    ~Done() {
      f->modal_ = false;
      f->hide();
    }
  } done{this};
  if (isWindow()) setWindowModality(Qt::ApplicationModal);
  // Taken before show() and Activate(), after which this form itself would be the active window.
  // PlaceOnShow then centres on it.
  if (QWidget* active = QApplication::activeWindow(); active && active != this) opener_ = active;
  PlaceOnShow();
  show();
  Activate();
  int r = Application() ? Application()->RunModal(this) : ExecModalLoop();
  modalResult_ = r;
  return r;
}

int TForm::ExecModalLoop() {
  if (!isVisible()) show();
  // An OnShow handler may already have set a result, when there was no loop to exit; starting one
  // now would wait for a second result.
  if (modalResult_ != mrNone) return modalResult_;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  // A loop ended from elsewhere, without a result, counts as cancelled.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

void TForm::SetModalResult(int r) {
  modalResult_ = r;
  if (modal_ && r != mrNone && loop_) loop_->exit(r);
}

void TForm::Close() {
  // The modal path does not ask OnClose; ShowModal hides the form once the loop has ended.
  if (modal_) {
    SetModalResult(mrCancel);
    return;
  }
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (action == caFree) {
    hide();
    // Deletion is deferred because the call may come from a handler of this form or its children,
    // which still has to return.
    deleteLater();
    return;
  }
  hide();
}

void TForm::closeEvent(QCloseEvent* e) {
  if (modal_) {
    // A result already chosen is kept, not overwritten with mrCancel.
    if (modalResult_ == mrNone) SetModalResult(mrCancel);
    e->accept();
    return;
  }
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) e->ignore();
  else e->accept();
}

QWidget* TForm::ActiveControl() const {
  // Before the form is shown, the control waiting for focus is the answer.
  if (pendingActive_) return pendingActive_.data();
  QWidget* f = focusWidget();
  return f && isAncestorOf(f) ? f : nullptr;
}

void TForm::SetActiveControl(QWidget* w) {
  if (!w) return;
  if (isVisible()) w->setFocus(Qt::OtherFocusReason);
  else pendingActive_ = w;
}

bool TForm::IsShortCut(TShortCut sc) {
  // Iterates over a copy, so a change to the order of actionLists_ during the search cannot
  // disturb the loop.
  for (const QPointer<TActionList>& l : QList<QPointer<TActionList>>(actionLists_))
    if (l && l->IsShortCut(sc)) return true;
  return false;
}

bool TForm::DialogKey(int vk) {
  TButton* press = nullptr;
  if (vk == VK_RETURN) {
    // A focused push button is the one Enter presses, as on every desktop.
    QWidget* f = focusWidget();
    if (auto* b = dynamic_cast<TButton*>(f); b && GetParentForm(b) == this && b->isVisible() && b->isEnabled())
      press = b;
  }
  if (!press)
    for (TButton* b : findChildren<TButton*>()) {
      // Buttons of another form docked inside this one are left to that form.
      if (GetParentForm(b) != this || !b->isVisibleTo(this) || !b->isEnabled()) continue;
      if ((vk == VK_ESCAPE && b->Cancel()) || (vk == VK_RETURN && b->Default())) {
        press = b;
        break;
      }
    }
  if (!press) return false;
  press->Click();
  return true;
}

bool TForm::WantsDialogKey(const QWidget* w, int vk) {
  if (!w) return false;
  if (vk == VK_RETURN) {
    if (auto* memo = dynamic_cast<const TMemo*>(w)) return memo->WantReturns() && !memo->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  }
  // An open list of a combo, a picker's drop-down: the key closes or chooses there.
  if (w->window()->windowType() == Qt::Popup) return true;
  // Climbs from the focused part to its combo, but no further than the window.
  for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
    if (auto* combo = qobject_cast<const QComboBox*>(p); combo && combo->view() && combo->view()->isVisible())
      return true;
  return false;
}

// The stop holding the focused control, then the next one that can take the focus.
bool TForm::CycleFocus(bool forward) {
  const int n = int(FocusCycle.size());
  if (n == 0) return false;
  QWidget* focused = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < n && at < 0; ++i) {
    QWidget* stop = FocusCycle[size_t(i)] ? FocusCycle[size_t(i)]() : nullptr;
    if (stop && focused && (stop == focused || stop->isAncestorOf(focused))) at = i;
  }
  for (int step = 1; step <= n; ++step) {
    // Steps around the ring, with + n keeping the index from going negative. With three stops and
    // focus in the last, forward gives (2 + 1 + 3) % 3 = 0. With focus in none, forward starts at
    // 0 and backward at 2. The final step comes back to the current stop.
    const int i = ((at < 0 ? (forward ? -1 : 0) : at) + (forward ? step : -step) % n + n) % n;
    QWidget* stop = FocusCycle[size_t(i)] ? FocusCycle[size_t(i)]() : nullptr;
    if (!stop || !stop->isVisible() || !stop->isEnabled()) continue;
    QWidget* target = nullptr;
    if (stop->focusPolicy() & Qt::TabFocus) target = stop;
    else
      for (QWidget* w = stop->nextInFocusChain(); w && w != stop; w = w->nextInFocusChain()) {
        if (!stop->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
          target = w;
          break;
        }
      }
    if (!target) continue;
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

void TForm::keyPressEvent(QKeyEvent* e) {
  int vk = QtKeyToVK(e->key());
  if ((vk == VK_ESCAPE || vk == VK_RETURN) && e->modifiers() == Qt::NoModifier && DialogKey(vk)) {
    e->accept();
    return;
  }
  // Without a usable Cancel button, Esc still cancels a modal form.
  if (vk == VK_ESCAPE && modal_) {
    SetModalResult(mrCancel);
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NEXTDLGCTL:
      // A zero WParam moves to the next control, any other value to the previous one.
      focusNextPrevChild(m.WParam == 0);
      break;
    case WM_CLOSE:
      Close();
      break;
    default:
      TWinControl::Dispatch(m);
  }
}
