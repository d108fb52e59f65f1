/*
 * Declares a button that keeps its caption, flat and down state in QToolButton itself and adds a
 * stored glyph and a click event.
 */
#pragma once
// A speed button: a flat, non-windowed button that never takes the focus.

#include <QPixmap>
#include <QToolButton>

#include "platform/ui/Control.h"

class TSpeedButton : public QToolButton, public TGraphicControl {
  Q_OBJECT
  QV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
 public:
  explicit TSpeedButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
  QPixmap Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& g);
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool f) { setAutoRaise(f); }
  // True for a latched button and also while the mouse holds it pressed.
  bool Down() const { return isChecked() || isDown(); }
  void SetDown(bool d);

  TNotifyEvent OnClick;
  virtual void Click();

 private:
  QPixmap glyph_;
};
