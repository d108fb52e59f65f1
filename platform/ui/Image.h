/*
 * Holds a pixmap and its display flags behind setters that schedule a repaint, so several changes
 * in a row can share one paint.
 */
#pragma once
// An image: a non-windowed picture, stretched or centred.

#include <QPixmap>
#include <QWidget>

#include "platform/ui/Control.h"

class TImage : public QWidget, public TGraphicControl {
  Q_OBJECT
  QV_CONTROL_PROPERTIES
 public:
  explicit TImage(QWidget* parent = nullptr);
  QPixmap Picture() const { return picture_; }
  void SetPicture(const QPixmap& p);
  bool HasPicture() const { return !picture_.isNull(); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool s);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  bool Center() const { return center_; }
  void SetCenter(bool c);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
  // With both stretch_ and center_ set, stretching wins; with neither, the picture keeps its size
  // at the top left.
  bool stretch_ = false, transparent_ = false, center_ = false;
};
