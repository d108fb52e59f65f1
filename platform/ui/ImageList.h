#pragma once
// An image list: pictures of one size, addressed by index.

#include <functional>
#include <vector>

#include <QIcon>
#include <QList>
#include <QPixmap>

#include "platform/ui/Component.h"

class QPainter;

class TImageList : public TComponent {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width)
  Q_PROPERTY(int Height READ Height)
  Q_PROPERTY(int Count READ Count)
 public:
  explicit TImageList(QObject* parent = nullptr, int width = 16, int height = 16);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int w, int h);
  int Count() const { return int(images_.size()); }
  // Scaled to the list's size when it differs; returns the new index.
  int Add(const QPixmap& p);
  // count pictures, the i-th drawn by draw(i) when it is first asked for: a tool bar shows a few
  // of the many pictures its list holds.
  void AddDrawn(int count, const std::function<QPixmap(int)>& draw);
  void Clear();
  QPixmap Pixmap(int i) const;
  QIcon Icon(int i) const;
  void Draw(QPainter& p, int x, int y, int index, bool enabled = true) const;

 private:
  QPixmap Fitted(const QPixmap& p) const;
  int width_, height_;
  mutable QList<QPixmap> images_;
  mutable std::vector<std::function<QPixmap()>> pending_;  // beside images_; empty once drawn
};
