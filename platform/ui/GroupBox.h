#pragma once
// Group boxes: a titled container; the read-only switching keeps their own look.

#include <QGroupBox>

#include "platform/ui/Control.h"

class TCustomGroupBox : public QGroupBox, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
 public:
  explicit TCustomGroupBox(QWidget* parent = nullptr);
  QString Caption() const { return title(); }
  void SetCaption(const QString& c) { setTitle(c); }
};

class TGroupBox : public TCustomGroupBox {
  Q_OBJECT
 public:
  explicit TGroupBox(QWidget* parent = nullptr) : TCustomGroupBox(parent) {}
};
