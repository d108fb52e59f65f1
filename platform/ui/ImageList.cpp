#include "platform/ui/ImageList.h"

#include <QPainter>

TImageList::TImageList(QObject* parent, int width, int height) : TComponent(parent), width_(width), height_(height) {}

void TImageList::SetSize(int w, int h) {
  width_ = w;
  height_ = h;
}

int TImageList::Add(const QPixmap& p) {
  QPixmap img = p;
  if (!p.isNull() && (p.width() != width_ || p.height() != height_))
    img = p.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  images_.append(img);
  return int(images_.size()) - 1;
}

QIcon TImageList::Icon(int i) const {
  if (i < 0 || i >= images_.size()) return {};
  return QIcon(images_[i]);
}

void TImageList::Draw(QPainter& p, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= images_.size()) return;
  if (enabled) p.drawPixmap(x, y, images_[index]);
  else p.drawPixmap(x, y, Icon(index).pixmap(images_[index].size(), QIcon::Disabled));
}
