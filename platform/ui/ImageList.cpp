/*
 * Keeps two parallel lists in which slot i of pending_ holds the function that still has to draw
 * slot i of images_. Pixmap() runs it on first use, and Icon() and Draw() go through Pixmap().
 * Adding and clearing must touch both lists.
 */
#include "platform/ui/ImageList.h"

#include <QPainter>

TImageList::TImageList(QObject* parent, int width, int height) : TComponent(parent), width_(width), height_(height) {}

void TImageList::SetSize(int w, int h) {
  // Stored pictures keep their old size; only those fitted later use the new one.
  width_ = w;
  height_ = h;
}

QPixmap TImageList::Fitted(const QPixmap& p) const {
  if (!p.isNull() && (p.width() != width_ || p.height() != height_))
    return p.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return p;
}

int TImageList::Add(const QPixmap& p) {
  images_.append(Fitted(p));
  pending_.emplace_back();
  return int(images_.size()) - 1;
}

void TImageList::AddDrawn(int count, const std::function<QPixmap(int)>& draw) {
  for (int i = 0; i < count; ++i) {
    images_.append(QPixmap());
    pending_.emplace_back([draw, i] { return draw(i); });
  }
}

void TImageList::Clear() {
  images_.clear();
  pending_.clear();
}

QPixmap TImageList::Pixmap(int i) const {
  if (i < 0 || i >= images_.size()) return {};
  if (auto& draw = pending_[size_t(i)]; draw) {
    images_[i] = Fitted(draw());
    // An empty function marks the slot as done, so even a null result is not drawn again.
    draw = nullptr;
  }
  return images_[i];
}

QIcon TImageList::Icon(int i) const {
  if (i < 0 || i >= images_.size()) return {};
  return QIcon(Pixmap(i));
}

void TImageList::Draw(QPainter& p, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= images_.size()) return;
  const QPixmap picture = Pixmap(index);
  if (enabled) p.drawPixmap(x, y, picture);
  else p.drawPixmap(x, y, QIcon(picture).pixmap(picture.size(), QIcon::Disabled));
}
