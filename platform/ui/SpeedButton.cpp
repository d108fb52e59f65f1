/*
 * A small tool button that stays out of the focus order by default and passes Qt's clicked signal
 * on to OnClick.
 */
#include "platform/ui/SpeedButton.h"

#include "platform/ui/FocusFrame.h"

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent), TGraphicControl(this) {
  setFocusPolicy(Qt::NoFocus);
  resize(23, 22);
  DrawFocusFrame(this);  // reached by the keyboard where a window gives it a focus policy
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TSpeedButton::SetGlyph(const QPixmap& g) {
  glyph_ = g;
  setIcon(QIcon(g));
  setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetDown(bool d) {
  // Qt ignores setChecked on a button that is not checkable; once made checkable, the button stays
  // so.
  setCheckable(d || isCheckable());
  setChecked(d);
}

void TSpeedButton::Click() {
  if (OnClick) OnClick(this);
}
