/*
 * Lays out aligned and anchored children and gives Qt widgets their common control behaviour:
 * hints, colours, pop-up menus, focus and tab order. Setters call Realign directly, and the event
 * filter installed by Watch does so when Qt itself resizes, shows, hides or reparents a widget.
 * Realign first shifts anchored children by the change since the recorded size, then deals out
 * strips to the aligned ones, and Place carries the layout down into the children it positions. A
 * shared set of widgets being laid out keeps the resulting events from re-entering a layout in
 * progress.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPalette>
#include <QResizeEvent>
#include <QSet>

#include "platform/ui/Component.h"
#include "platform/ui/PopupMenu.h"

namespace {

quint64 g_seq = 0;
QHash<const QWidget*, QSize> g_lastSize;   // size at the last layout, for anchor deltas
QSet<const QWidget*> g_aligning;

// Re-lays out a parent when it is resized by Qt (the user, a layout) and a child when it is
// shown, hidden or moved to another parent.
class Aligner : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return false;
    switch (e->type()) {
      case QEvent::Resize:
        TControl::Realign(w);
        // An aligned child that changes size alters the space left for its siblings. If the
        // parent's own layout caused the resize, the guard in Realign makes this call return at
        // once.
        if (TControl* c = AsControl(w); c && c->Align() != alNone && w->parentWidget())
          TControl::Realign(w->parentWidget());
        break;
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        if (TControl* c = AsControl(w); c && c->Align() != alNone && w->parentWidget())
          TControl::Realign(w->parentWidget());
        break;
      case QEvent::ParentChange:
        if (w->parentWidget()) {
          w->parentWidget()->installEventFilter(this);
          TControl::Realign(w->parentWidget());
        }
        break;
      case QEvent::Destroy:
        g_lastSize.remove(w);
        break;
      default:
        break;
    }
    return false;
  }
};

Aligner* TheAligner() {
  static Aligner* a = new Aligner;
  return a;
}

// Can be called repeatedly: a size already recorded is kept, because overwriting it would lose a
// change the anchors have not yet followed.
void Watch(QWidget* w) {
  if (!w) return;
  w->removeEventFilter(TheAligner());
  w->installEventFilter(TheAligner());
  if (!g_lastSize.contains(w)) {
    g_lastSize.insert(w, w->size());
    // Keeps a later widget at the same address from inheriting this size.
    QObject::connect(w, &QObject::destroyed, [w] { g_lastSize.remove(w); });
  }
}

void Place(QWidget* w, int x, int y, int cw, int ch) {
  QRect r(x, y, std::max(0, cw), std::max(0, ch));
  if (w->geometry() != r) w->setGeometry(r);
  // Qt holds back resize events for widgets not yet shown, so the filter alone would not lay out
  // their children.
  TControl::Realign(w);
}

}  // namespace

TControl::TControl(QWidget* self) : self_(self), seq_(++g_seq) {}

TControl::~TControl() = default;

QObject* TControl::Owner() const { return ::Owner(self_); }

void TControl::SetBounds(int left, int top, int width, int height) {
  QRect r(left, top, std::max(0, width), std::max(0, height));
  if (self_->geometry() != r) self_->setGeometry(r);
  Realign(self_);
  // The parent then overrides part of these bounds. For a lone alTop control in a 300 wide parent
  // without margins, (10, 50, 80, 20) becomes (0, 0, 300, 20): only the height survives, while Top
  // decides the order among several.
  if (align_ != alNone && Parent()) Realign(Parent());
}

void TControl::SetAlign(TAlign a) {
  if (align_ == a) return;
  align_ = a;
  // Done even without a parent, so that a later ParentChange event brings the control into the
  // layout.
  Watch(self_);
  if (Parent()) {
    Watch(Parent());
    Realign(Parent());
  }
}

void TControl::SetAnchors(TAnchors a) {
  anchors_ = a;
  Watch(self_);
  if (Parent()) Watch(Parent());
}

void TControl::SetVisible(bool v) {
  if (Visible() == v) return;
  self_->setVisible(v);
  if (align_ != alNone && Parent()) Realign(Parent());
}

// Aligned children take their strips in the order top, bottom, left, right, then the client area;
// within one alignment they keep their present order of position, then of creation.
void TControl::Realign(QWidget* w) {
  if (!w || g_aligning.contains(w)) return;
  g_aligning.insert(w);
  struct Guard {
    QWidget* w;
    ~Guard() { g_aligning.remove(w); }
  } guard{w};

  QSize now = w->size();
  QSize before = g_lastSize.value(w, now);
  int dw = now.width() - before.width(), dh = now.height() - before.height();
  // Recorded before the children move, so a second call for the same resize sees no difference and
  // does not shift them twice. An unwatched widget has no entry and yields zero deltas.
  if (g_lastSize.contains(w)) g_lastSize[w] = now;

  QList<TControl*> kids;
  for (QObject* o : w->children()) {
    auto* cw = qobject_cast<QWidget*>(o);
    if (!cw || cw->isWindow()) continue;
    if (TControl* c = AsControl(cw)) kids.append(c);
  }
  if (kids.isEmpty()) return;

  if (dw || dh) {
    for (TControl* c : kids) {
      if (c->Align() != alNone) continue;
      TAnchors a = c->Anchors();
      QRect g = c->Widget()->geometry();
      int x = g.x(), y = g.y(), cw = g.width(), ch = g.height();
      // If the parent grows from 200 to 260, a child anchored left and right widens by 60, and one
      // anchored only right moves by 60. Hidden children follow too, unlike in the aligned groups
      // below.
      if (a & akRight) {
        if (a & akLeft) cw += dw;
        else x += dw;
      }
      if (a & akBottom) {
        if (a & akTop) ch += dh;
        else y += dh;
      }
      if (QRect(x, y, cw, ch) != g) Place(c->Widget(), x, y, cw, ch);
    }
  }

  QRect r = w->contentsRect();
  // Right and bottom are exclusive edges here; QRect's own right() and bottom() would be one less.
  int x = r.x(), y = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
  auto group = [&](TAlign a) {
    QList<TControl*> g;
    for (TControl* c : kids)
      if (c->Align() == a && !c->Widget()->isHidden()) g.append(c);
    std::stable_sort(g.begin(), g.end(), [a](TControl* p, TControl* q) {
      int kp = 0, kq = 0;
      switch (a) {
        case alTop: kp = p->Top(); kq = q->Top(); break;
        // Negated far edges put the outermost control first: bottoms at 100 and 80 give keys -100
        // and -80, so the one at 100 keeps the lowest strip.
        case alBottom: kp = -(p->Top() + p->Height()); kq = -(q->Top() + q->Height()); break;
        case alLeft: kp = p->Left(); kq = q->Left(); break;
        case alRight: kp = -(p->Left() + p->Width()); kq = -(q->Left() + q->Width()); break;
        default: break;
      }
      if (kp != kq) return kp < kq;
      // The child list cannot break ties, since raise and lower reorder it.
      return p->CreationIndex() < q->CreationIndex();
    });
    return g;
  };
  for (TControl* c : group(alTop)) {
    int h = c->Height();
    Place(c->Widget(), x, y, right - x, h);
    y += h;
  }
  for (TControl* c : group(alBottom)) {
    int h = c->Height();
    Place(c->Widget(), x, bottom - h, right - x, h);
    bottom -= h;
  }
  for (TControl* c : group(alLeft)) {
    int cw = c->Width();
    Place(c->Widget(), x, y, cw, bottom - y);
    x += cw;
  }
  for (TControl* c : group(alRight)) {
    int cw = c->Width();
    Place(c->Widget(), right - cw, y, cw, bottom - y);
    right -= cw;
  }
  // Each client control gets the whole remainder, so several overlap. In a 300 by 200 area, a top
  // strip of 30, a bottom one of 20 and a left one of 50 leave (50, 30, 250, 150).
  for (TControl* c : group(alClient)) Place(c->Widget(), x, y, right - x, bottom - y);
}

void TControl::SetColor(TColor c) {
  color_ = c;
  ApplyColor(ColorToQColor(c));
}

void TControl::ApplyColor(const QColor& c) {
  QPalette p = self_->palette();
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Button, c);
  self_->setPalette(p);
}

void TControl::SetHint(const QString& h) {
  hint_ = h;
  self_->setToolTip(showHint_ ? GetShortHint(h) : QString());
}

void TControl::SetShowHint(bool s) {
  showHint_ = s;
  // Sets the same hint again to fill or empty the tooltip.
  SetHint(hint_);
}

TPopupMenu* TControl::PopupMenu() const { return popup_.data(); }

void TControl::SetPopupMenu(TPopupMenu* m) {
  // The handler is connected once and reads popup_ when the menu is requested, so later calls only
  // swap the pointer. After a reset to null the policy is still custom, which prevents a second
  // connection.
  bool first = popup_.isNull() && self_->contextMenuPolicy() != Qt::CustomContextMenu;
  popup_ = m;
  if (m && first) {
    self_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(self_, &QWidget::customContextMenuRequested, self_, [this](const QPoint& pos) {
      if (TPopupMenu* pm = popup_.data()) {
        pm->SetPopupComponent(self_);
        QPoint g = self_->mapToGlobal(pos);
        pm->Popup(g.x(), g.y());
      }
    });
  }
}

void TControl::SetZOrder(bool topMost) {
  if (topMost) self_->raise();
  else self_->lower();
}

bool TControl::CanFocus() const {
  if (!IsWindowed()) return false;
  for (const QWidget* w = self_; w && !w->isWindow(); w = w->parentWidget())
    if (w->isHidden() || !w->isEnabled()) return false;
  // The loop stops short of the window, but Qt passes a disabled window's state down to its
  // children, so this still rules them out.
  return self_->isEnabled();
}

void TControl::SetFocus() {
  if (self_->window()->isVisible()) self_->activateWindow();
  self_->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const {
  // Asks the window for its focus widget, so the answer can be true while another window is
  // active. The proxy tests cover a control whose focus is held by an inner widget or the reverse.
  QWidget* f = self_->window()->focusWidget();
  return f == self_ || (f && f->focusProxy() == self_) || (f && self_->isAncestorOf(f) && self_->focusProxy() == f);
}

intptr_t TControl::Perform(unsigned msg, intptr_t wParam, intptr_t lParam) {
  TMessage m{msg, wParam, lParam, 0};
  Dispatch(m);
  return m.Result;
}

void TControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_SETFOCUS) SetFocus();
}

TWinControl::TWinControl(QWidget* self) : TControl(self), policy_(self->focusPolicy()) {}

QList<TWinControl*> TWinControl::TabList(QWidget* parent) {
  QList<TWinControl*> list;
  if (!parent) return list;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (auto* c = dynamic_cast<TWinControl*>(w)) list.append(c);
  }
  // Controls never given an order keep their creation order after the ordered ones.
  std::stable_sort(list.begin(), list.end(), [](TWinControl* a, TWinControl* b) {
    // Turns the unset order of -1 into the largest key.
    int ka = a->tabOrder_ < 0 ? INT_MAX : a->tabOrder_, kb = b->tabOrder_ < 0 ? INT_MAX : b->tabOrder_;
    if (ka != kb) return ka < kb;
    return a->CreationIndex() < b->CreationIndex();
  });
  return list;
}

// The position is worked out from the siblings, not read from tabOrder_; a control outside the
// list, such as one without a parent, gives -1.
int TWinControl::TabOrder() const { return TabList(Parent()).indexOf(const_cast<TWinControl*>(this)); }

// Renumbers the siblings and rebuilds Qt's focus chain in that order.
void TWinControl::SetTabOrder(int order) {
  QList<TWinControl*> list = TabList(Parent());
  list.removeAll(this);
  // Clamped after the control is taken out, so the size is the last valid position. Moving C to 0
  // in A, B, C gives C, A, B.
  order = std::clamp(order, 0, int(list.size()));
  list.insert(order, this);
  for (int i = 0; i < list.size(); ++i) list[i]->tabOrder_ = i;
  // Must run in ascending order, as each call places the second widget after the first.
  for (int i = 1; i < list.size(); ++i) QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
}

void TWinControl::SetTabStop(bool s) {
  if (tabStop_ == s) return;
  tabStop_ = s;
  if (!s) {
    // Saved at this moment, so a policy changed since construction comes back when the tab stop is
    // turned on again.
    policy_ = Widget()->focusPolicy();
    if (policy_ & Qt::TabFocus) Widget()->setFocusPolicy(Qt::ClickFocus);
  } else {
    Widget()->setFocusPolicy(policy_);
  }
}

QString GetShortHint(const QString& hint) {
  // "Open|Opens a file" splits into "Open" and "Opens a file"; without a bar, both functions
  // return the whole text.
  int i = hint.indexOf('|');
  return i < 0 ? hint : hint.left(i);
}

QString GetLongHint(const QString& hint) {
  int i = hint.indexOf('|');
  return i < 0 ? hint : hint.mid(i + 1);
}

QFont VclFont(const QString& name, int height, bool bold) {
  QFont f(name);
  // A height of -13 gives 13 pixels; a positive 16 is scaled to 16 * 3 / 4 + 1 = 13, and 0 gives
  // 1.
  f.setPixelSize(height < 0 ? -height : std::max(1, height * 3 / 4 + 1));
  f.setBold(bold);
  return f;
}
