/*
 * Wraps a message in a Qt event and either sends it at once, reading the answer back from the
 * event, or queues it.
 */
#include "platform/ui/Message.h"

#include <QCoreApplication>
#include <QWidget>

TMessageEvent::TMessageEvent(const TMessage& m) : QEvent(EventType()), Message(m) {}

QEvent::Type TMessageEvent::EventType() {
  static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
  return t;
}

intptr_t SendMessage(QWidget* w, unsigned msg, intptr_t wParam, intptr_t lParam) {
  if (!w) return 0;
  TMessageEvent e(TMessage{msg, wParam, lParam, 0});
  QCoreApplication::sendEvent(w, &e);
  return e.Message.Result;
}

void PostMessage(QWidget* w, unsigned msg, intptr_t wParam, intptr_t lParam) {
  // Must be a heap object: Qt's queue takes ownership and deletes it after delivery.
  if (w) QCoreApplication::postEvent(w, new TMessageEvent(TMessage{msg, wParam, lParam, 0}));
}
