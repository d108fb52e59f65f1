/*
 * Stores a widget's accessible name and, for announcements, then sends a name change followed by
 * an alert; a null widget is ignored.
 */
#include "platform/ui/Accessible.h"

#include <QAccessible>
#include <QWidget>

void AnnounceText(QWidget* w, const QString& text) {
  if (!w) return;
  w->setAccessibleName(text);
  QAccessibleEvent name(w, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleEvent alert(w, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void SetAccessibleName(QWidget* w, const QString& name) {
  if (w) w->setAccessibleName(name);
}
