#include "platform/ui/ToolButton.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/FocusFrame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/ToolBar.h"

namespace {

// The key that runs an action: its own shortcut, else the own shortcut of a menu item of the same
// owner that runs it (a list keeps its edit key on the menu item).
TShortCut ActionKey(const TAction* a) {
  if (a->ShortCut()) return a->ShortCut();
  const QObject* scope = a->ActionList() ? a->ActionList()->parent() : a->parent();
  if (!scope) return 0;
  // Covers the owner's whole subtree; the first linked item that has a key wins.
  for (const TMenuItem* m : scope->findChildren<TMenuItem*>())
    if (m->Action() == a && m->ShortCut()) return m->ShortCut();
  return 0;
}

}  // namespace

TToolButton::TToolButton(TToolBar* toolBar) : QToolButton(toolBar), TGraphicControl(this), toolBar_(toolBar) {
  // Reached by Tab and Ctrl+Tab, never by a click (the grid keeps the focus under the mouse).
  setFocusPolicy(Qt::TabFocus);
  DrawFocusFrame(this);
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
  if (toolBar) toolBar->AddButton(this);
}

TToolButton::~TToolButton() {
  // If the bar went first, its destructor has cleared toolBar_, so the bar's list is not touched
  // here.
  if (toolBar_) toolBar_->buttons_.removeAll(QPointer<TToolButton>(this));
}

// An own caption, even an empty one, hides the action's until another action is linked.
QString TToolButton::Caption() const { return ownCaption_ || !action_ ? caption_ : action_->Caption(); }

void TToolButton::SetCaption(const QString& c) {
  caption_ = c;
  ownCaption_ = true;
  Sync();
}

int TToolButton::ImageIndex() const { return ownImage_ || !action_ ? imageIndex_ : action_->ImageIndex(); }

void TToolButton::SetImageIndex(int i) {
  imageIndex_ = i;
  ownImage_ = true;
  Sync();
}

void TToolButton::SetStyle(TToolButtonStyle s) {
  style_ = s;
  if (IsSeparator()) {
    // ArrangeButtons keeps a separator's width, so these 8 pixels are the gap it leaves.
    resize(8, height());
    setEnabled(false);
  }
  if (toolBar_) toolBar_->ArrangeButtons();
}

TPopupMenu* TToolButton::DropdownMenu() const { return dropdown_.data(); }

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
  dropdown_ = m;
  if (!m) {
    setMenu(nullptr);
    setPopupMode(QToolButton::DelayedPopup);
    if (style_ == tbsDropDown) style_ = tbsButton;
  } else {
    if (!dropdownShown_) {
      dropdownShown_ = new QMenu(this);
      // Filled afresh each time, so the items' enabling and captions are current.
      connect(dropdownShown_, &QMenu::aboutToShow, this, [this] {
        dropdownShown_->clear();
        if (dropdown_) dropdown_->FillMenu(dropdownShown_);
      });
    }
    setMenu(dropdownShown_);
    setPopupMode(QToolButton::MenuButtonPopup);
    style_ = tbsDropDown;
  }
  if (toolBar_) toolBar_->ArrangeButtons();
}

void TToolButton::SetVisible(bool v) {
  TGraphicControl::SetVisible(v);
  if (toolBar_) toolBar_->ArrangeButtons();
}

void TToolButton::SetEnabled(bool e) { setEnabled(e); }

// Linking an action makes caption and image follow it again.
void TToolButton::SetAction(TAction* a) {
  if (action_.data() == a) return;
  // Without this the former action would go on triggering Sync.
  if (actionLink_) disconnect(actionLink_);
  action_ = a;
  if (a) {
    ownCaption_ = ownImage_ = false;
    actionLink_ = connect(a, &TAction::Changed, this, [this] {
      bool wasHidden = isHidden();
      Sync();
      // The other buttons need to move only when this one appeared or vanished.
      if (wasHidden != isHidden() && toolBar_) toolBar_->ArrangeButtons();
    });
  }
  // Arranging syncs the bar's buttons, so Sync is called directly only when there is no bar.
  if (toolBar_) toolBar_->ArrangeButtons();
  else Sync();
}

void TToolButton::SetAccelerator(const QKeySequence& key) {
  accelerator_ = key;
  Sync();
}

void TToolButton::Sync() {
  if (IsSeparator()) return;
  TToolBar* bar = toolBar_.data();
  bool captions = !bar || bar->ShowCaptions();
  setText(captions ? Caption() : QString());
  setShortcut(accelerator_);  // setText put the caption's mnemonic (none) in its place
  setAutoRaise(bar && bar->Flat());
  TImageList* images = bar ? bar->Images() : nullptr;
  int idx = ImageIndex();
  if (images && idx >= 0 && idx < images->Count()) {
    setIcon(images->Icon(idx));
    setIconSize(QSize(images->Width(), images->Height()));
    setToolButtonStyle(captions && !Caption().isEmpty() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  } else {
    setIcon(QIcon());
    setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
  QStringList keys;
  if (!accelerator_.isEmpty()) keys << accelerator_.toString(QKeySequence::PortableText);
  if (action_) {
    setEnabled(action_->Enabled());
    setVisible(action_->Visible());
    QString tip = GetShortHint(action_->Hint().isEmpty() ? action_->Caption() : action_->Hint());
    if (TShortCut key = ActionKey(action_)) keys << ShortCutToText(key);
    if (!keys.isEmpty()) tip += QStringLiteral(" (%1)").arg(keys.join(QStringLiteral(", ")));
    setToolTip(tip);
  } else if (!keys.isEmpty()) {
    const QString hint = GetShortHint(Hint());
    setToolTip(QStringLiteral("%1 (%2)").arg(hint.isEmpty() ? Caption() : hint, keys.join(QStringLiteral(", "))));
  }
}

// The accelerator clicks in place: no focus move and no pressed-look delay, so the dialog it opens
// returns the focus to the grid the operator was working in.
bool TToolButton::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    if (!static_cast<QShortcutEvent*>(e)->isAmbiguous() && isEnabled() && isVisible()) Click();
    return true;
  }
  return QToolButton::event(e);
}

void TToolButton::Click() {
  if (OnClick) {
    OnClick(this);
    return;
  }
  if (action_) action_->Execute();
}

void TToolButton::paintEvent(QPaintEvent* e) {
  if (!IsSeparator()) {
    QToolButton::paintEvent(e);
    return;
  }
  if (style_ == tbsDivider) {
    QPainter p(this);
    // At the width of 8 the dark line is at x = 4 and the light one at 5.
    int x = width() / 2;
    p.setPen(ColorToQColor(clBtnShadow));
    p.drawLine(x, 2, x, height() - 3);
    p.setPen(ColorToQColor(clBtnHighlight));
    p.drawLine(x + 1, 2, x + 1, height() - 3);
  }
}
