/*
 * Declares a framed container whose two bevel values share a single one-pixel border, with a
 * caption and a click event.
 */
#pragma once
// Panels: a container with an optional bevel and a centred caption.

#include <QFrame>

#include "platform/ui/Control.h"

// The border goes away only when both bevels are bvNone. As the outer bevel, bvSpace draws the
// same raised frame as bvRaised.
enum TBevelCut { bvNone = 0, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public QFrame, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int BevelOuter READ BevelOuter WRITE SetBevelOuter)
 public:
  explicit TCustomPanel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  TBevelCut BevelOuter() const { return outer_; }
  // Takes an int because the BevelOuter property is declared as int.
  void SetBevelOuter(int b);
  TBevelCut BevelInner() const { return inner_; }
  void SetBevelInner(int b);
  int BevelWidth() const { return 1; }

  TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void ApplyColor(const QColor& c) override;

 private:
  void UpdateFrame();
  QString caption_;
  TBevelCut outer_ = bvRaised, inner_ = bvNone;
};

class TPanel : public TCustomPanel {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr) : TCustomPanel(parent) {}
};
