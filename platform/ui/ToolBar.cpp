/*
 * Lays tool buttons out in one row and draws the bar's edge lines. Each setter stores its value
 * and calls ArrangeButtons, which has every live button take over the bar's look through Sync and
 * then places the visible ones from left to right. The list holds guarded pointers, so entries can
 * turn null and each loop skips them.
 */
#include "platform/ui/ToolBar.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>

#include "platform/ui/ImageList.h"
#include "platform/ui/ToolButton.h"

TToolBar::TToolBar(QWidget* parent) : QWidget(parent), TWinControl(this) {
  setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  setAutoFillBackground(true);
  resize(150, 29);
  SetAlign(alTop);
}

// The buttons die after this body (with QWidget): unhook them first.
TToolBar::~TToolBar() {
  // With toolBar_ null, a button's destructor does not touch buttons_, which is already destroyed
  // when QWidget deletes its children.
  for (auto& b : buttons_)
    if (b) b->toolBar_ = nullptr;
}

void TToolBar::SetButtonHeight(int h) {
  buttonHeight_ = h;
  ArrangeButtons();
}

void TToolBar::SetButtonWidth(int w) {
  buttonWidth_ = w;
  ArrangeButtons();
}

void TToolBar::SetFlat(bool f) {
  flat_ = f;
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool s) {
  showCaptions_ = s;
  ArrangeButtons();
}

void TToolBar::SetAutoSize(bool a) {
  autoSize_ = a;
  ArrangeButtons();
}

void TToolBar::SetEdgeBorders(TEdgeBorders e) {
  edges_ = e;
  ArrangeButtons();
  update();
}

void TToolBar::SetImages(TImageList* i) {
  images_ = i;
  ArrangeButtons();
}

int TToolBar::ButtonCount() const {
  int n = 0;
  for (auto& b : buttons_) n += b ? 1 : 0;
  return n;
}

// The index counts live buttons only, matching ButtonCount; an index out of range gives nullptr.
TToolButton* TToolBar::Buttons(int i) const {
  int n = 0;
  for (auto& b : buttons_)
    if (b && n++ == i) return b.data();
  return nullptr;
}

void TToolBar::AddButton(TToolButton* b) {
  // Drops entries of buttons that have died before the new one goes to the end.
  buttons_.removeAll(QPointer<TToolButton>());
  buttons_.append(b);
  ArrangeButtons();
}

// Each edge border takes two pixels (a shadow and a highlight line).
void TToolBar::ArrangeButtons() {
  // Sync can show or hide a button, and SetHeight can cause a resizeEvent; both may lead back
  // here, so a nested call returns at once.
  if (arranging_) return;
  arranging_ = true;
  int top = (edges_ & ebTop) ? 2 : 0, left = (edges_ & ebLeft) ? 2 : 0;
  int x = left;
  for (auto& p : buttons_) {
    TToolButton* b = p.data();
    if (!b) continue;
    // Sync comes before the hidden test because it applies the linked action's visibility.
    b->Sync();
    if (b->isHidden()) continue;
    int w = b->IsSeparator() ? b->width() : buttonWidth_;
    // A caption longer than the common width widens its own button rather than being cut.
    if (!b->IsSeparator() && showCaptions_ && !b->text().isEmpty())
      w = std::max(w, b->fontMetrics().horizontalAdvance(b->text()) + 10);
    // A drop-down's arrow comes beside the button's own width.
    if (b->Style() == tbsDropDown) w += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b) + 2;
    b->setGeometry(x, top, w, buttonHeight_);
    x += w;
  }
  if (autoSize_) {
    // With the default height of 22 and only the top edge, this gives 22 + 2 + 0 = 24.
    int h = buttonHeight_ + top + ((edges_ & ebBottom) ? 2 : 0);
    // Setting the height only when it differs avoids needless resize events.
    if (height() != h) SetHeight(h);
  }
  arranging_ = false;
}

void TToolBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ArrangeButtons();
}

void TToolBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor dark = ColorToQColor(clBtnShadow), light = ColorToQColor(clBtnHighlight);
  int w = width(), h = height();
  if (edges_ & ebTop) {
    p.setPen(dark);
    p.drawLine(0, 0, w - 1, 0);
    p.setPen(light);
    p.drawLine(0, 1, w - 1, 1);
  }
  if (edges_ & ebBottom) {
    p.setPen(dark);
    p.drawLine(0, h - 2, w - 1, h - 2);
    p.setPen(light);
    p.drawLine(0, h - 1, w - 1, h - 1);
  }
}
