/*
 * Paints the bevel as pairs of one-pixel lines, one in the shadow colour and one in the highlight
 * colour. The setters store a value and request a repaint; paintEvent takes the colour order from
 * the style and the position from the shape.
 */
#include "platform/ui/Bevel.h"

#include <QPainter>

TBevel::TBevel(QWidget* parent) : QWidget(parent), TGraphicControl(this) { resize(50, 50); }

void TBevel::SetShape(int s) {
  shape_ = TBevelShape(s);
  update();
}

void TBevel::SetStyle(int s) {
  style_ = TBevelStyle(s);
  update();
}

// A lowered line is a shadow line above a highlight line; raised is the reverse.
void TBevel::paintEvent(QPaintEvent*) {
  if (shape_ == bsSpacer) return;
  QPainter p(this);
  QColor dark = ColorToQColor(clBtnShadow), light = ColorToQColor(clBtnHighlight);
  QColor first = style_ == bsLowered ? dark : light, second = style_ == bsLowered ? light : dark;
  int w = width(), h = height();
  auto hline = [&](int y) {
    p.setPen(first);
    p.drawLine(0, y, w - 1, y);
    p.setPen(second);
    p.drawLine(0, y + 1, w - 1, y + 1);
  };
  auto vline = [&](int x) {
    p.setPen(first);
    p.drawLine(x, 0, x, h - 1);
    p.setPen(second);
    p.drawLine(x + 1, 0, x + 1, h - 1);
  };
  switch (shape_) {
    case bsTopLine: hline(0); break;
    // The pair fills rows y and y + 1, hence h - 2: at height 50 it covers rows 48 and 49.
    case bsBottomLine: hline(h - 2); break;
    case bsLeftLine: vline(0); break;
    case bsRightLine: vline(w - 2); break;
    default:
      p.setPen(first);
      p.drawRect(0, 0, w - 2, h - 2);
      p.setPen(second);
      p.drawRect(1, 1, w - 2, h - 2);
  }
}
