/*
 * Maps two bevel settings onto one QFrame border and draws the caption inside it; both bevel
 * setters go through UpdateFrame, which also realigns.
 */
#include "platform/ui/Panel.h"

#include <QMouseEvent>
#include <QPainter>

TCustomPanel::TCustomPanel(QWidget* parent) : QFrame(parent), TWinControl(this) {
  setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  UpdateFrame();
}

void TCustomPanel::SetCaption(const QString& c) {
  if (caption_ == c) return;
  caption_ = c;
  update();
}

void TCustomPanel::SetBevelOuter(int b) {
  outer_ = TBevelCut(b);
  UpdateFrame();
}

void TCustomPanel::SetBevelInner(int b) {
  inner_ = TBevelCut(b);
  UpdateFrame();
}

void TCustomPanel::UpdateFrame() {
  if (outer_ == bvNone && inner_ == bvNone) {
    setFrameStyle(QFrame::NoFrame);
  } else {
    // The outer bevel alone picks the direction: inner bvLowered with outer bvNone still gives a
    // raised frame.
    setFrameStyle(QFrame::Panel | ((outer_ == bvLowered) ? QFrame::Sunken : QFrame::Raised));
    setLineWidth(1);
  }
  Realign(this);
}

void TCustomPanel::ApplyColor(const QColor& c) {
  TControl::ApplyColor(c);
  setAutoFillBackground(true);
}

void TCustomPanel::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

void TCustomPanel::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  // Releasing the button after dragging off the panel does not count as a click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}
