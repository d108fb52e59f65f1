/*
 * Declares a widget whose shape selects a box, a line along one edge or no drawing, and whose
 * style selects a lowered or raised look. The Shape property is an int, as its setter's parameter
 * is.
 */
#pragma once
// A bevel: a non-windowed line or box.

#include <QWidget>

#include "platform/ui/Control.h"

enum TBevelShape { bsBox = 0, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered = 0, bsRaised };

class TBevel : public QWidget, public TGraphicControl {
  Q_OBJECT
  QV_CONTROL_PROPERTIES
  Q_PROPERTY(int Shape READ Shape WRITE SetShape)
 public:
  explicit TBevel(QWidget* parent = nullptr);
  TBevelShape Shape() const { return shape_; }
  void SetShape(int s);
  TBevelStyle Style() const { return style_; }
  void SetStyle(int s);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};
