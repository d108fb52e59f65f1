#pragma once
// A frame: a reusable panel of components that owns what is built inside it.

#include <QWidget>

#include "platform/ui/Control.h"

class TFrame : public QWidget, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
 public:
  explicit TFrame(QWidget* parent = nullptr);
  QObject* FindComponent(const QString& name) const;

 protected:
  bool event(QEvent* e) override;
  void ApplyColor(const QColor& c) override;
};
