/*
 * Builds a titled container that never takes the keyboard focus itself.
 */
#include "platform/ui/GroupBox.h"

TCustomGroupBox::TCustomGroupBox(QWidget* parent) : QGroupBox(parent), TWinControl(this) {
  setFocusPolicy(Qt::NoFocus);
}
