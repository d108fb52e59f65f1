/*
 * Keeps a label's size and alignment in step with its caption, font and bounds. Fit() resizes an
 * auto-sized label to its size hint, and UpdateAlignment() merges the two alignment properties
 * into Qt's flags. The latter depends on the height, so resizeEvent() runs it again.
 */
#include "platform/ui/Label.h"

#include <QEvent>
#include <QMouseEvent>

TLabel::TLabel(QWidget* parent) : QLabel(parent), TGraphicControl(this) {
  // Without this, QLabel would guess the format and could read a caption such as "<b>" as markup.
  setTextFormat(Qt::PlainText);
  UpdateAlignment();
  Fit();
}

void TLabel::SetCaption(const QString& c) {
  if (text() == c) return;
  setText(c);
  Fit();
}

void TLabel::SetAutoSize(bool a) {
  autoSize_ = a;
  Fit();
  UpdateAlignment();
}

void TLabel::SetTransparent(bool t) {
  transparent_ = t;
  setAutoFillBackground(!t && Color() != clDefault);
}

void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  UpdateAlignment();
}

void TLabel::SetLayout(TTextLayout l) {
  layout_ = l;
  UpdateAlignment();
}

void TLabel::UpdateAlignment() {
  Qt::Alignment h = alignment_ == taRightJustify ? Qt::AlignRight : alignment_ == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  Qt::Alignment v = layout_ == tlBottom ? Qt::AlignBottom : layout_ == tlCenter ? Qt::AlignVCenter : Qt::AlignTop;
  // Forms give a fixed label the height of a 12-pixel face. A taller substitute's line overflows
  // such a box; centred, its characters stay inside instead of losing their bottom.
  if (!autoSize_ && !wordWrap() && height() < fontMetrics().height()) v = Qt::AlignVCenter;
  setAlignment(h | v);
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  TGraphicControl::SetBounds(left, top, width, height);
  Fit();
}

void TLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  UpdateAlignment();
}

void TLabel::Fit() {
  // fitting_ stops a nested call, should a size change below lead back here through SetBounds().
  if (!autoSize_ || fitting_ || Align() == alClient) return;
  fitting_ = true;
  // The destructor clears the flag however the function is left, even by an exception.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{fitting_};
  QSize s = sizeHint();
  // An edge-aligned label follows its caption in one direction only.
  if (Align() == alTop || Align() == alBottom) SetHeight(s.height());
  else if (Align() == alLeft || Align() == alRight) SetWidth(s.width());
  else resize(s);
}

void TLabel::ApplyColor(const QColor& c) {
  TControl::ApplyColor(c);
  setAutoFillBackground(!transparent_);
}

void TLabel::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // The size comes first, because the alignment compares the height with the font's.
    Fit();
    UpdateAlignment();
  }
}

void TLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // Releasing the button outside the label cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}
