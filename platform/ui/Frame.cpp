/*
 * Gives a panel its own component lookup and background, and re-attaches the action lists inside
 * it whenever its parent changes.
 */
#include "platform/ui/Frame.h"

#include <QEvent>

#include "platform/ui/ActionList.h"
#include "platform/ui/Component.h"

TFrame::TFrame(QWidget* parent) : QWidget(parent), TWinControl(this) {
  setFocusPolicy(Qt::TabFocus);
}

// The :: picks the free function; without it the method would hide that name.
QObject* TFrame::FindComponent(const QString& name) const { return ::FindComponent(this, name); }

// A frame moved into another form takes its action lists along.
bool TFrame::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange)
    for (TActionList* l : findChildren<TActionList*>()) l->AttachToForm();
  return QWidget::event(e);
}

void TFrame::ApplyColor(const QColor& c) {
  TControl::ApplyColor(c);
  setAutoFillBackground(true);
}
