/*
 * Paints one pixmap inside a widget. The setters only store a value and call update(), so the
 * change appears when Qt next runs paintEvent().
 */
#include "platform/ui/Image.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent), TGraphicControl(this) { resize(105, 105); }

void TImage::SetPicture(const QPixmap& p) {
  picture_ = p;
  update();
}

void TImage::SetStretch(bool s) {
  stretch_ = s;
  update();
}

void TImage::SetTransparent(bool t) {
  transparent_ = t;
  update();
}

void TImage::SetCenter(bool c) {
  center_ = c;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretching wins over centring. A 45-wide picture centred in the default 105-wide control
  // starts at x = 30.
  if (stretch_) p.drawPixmap(rect(), picture_);
  else if (center_) p.drawPixmap((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_);
  else p.drawPixmap(0, 0, picture_);
}
