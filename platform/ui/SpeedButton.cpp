/*
 * Routes Qt's clicked signal through the virtual Click to OnClick.
 */
#include "platform/ui/SpeedButton.h"

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent), TGraphicControl(this) {
  setFocusPolicy(Qt::NoFocus);
  resize(23, 22);
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TSpeedButton::SetGlyph(const QPixmap& g) {
  glyph_ = g;
  setIcon(QIcon(g));
  setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetDown(bool d) {
  // setChecked has no effect on a button that is not checkable, so the first SetDown(true) makes
  // it so.
  setCheckable(d || isCheckable());
  setChecked(d);
}

void TSpeedButton::Click() {
  if (OnClick) OnClick(this);
}
