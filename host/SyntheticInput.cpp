/*
 * Turns clicks and key strokes into Qt events. QApplication::sendEvent delivers them
 * synchronously, so the target has handled one before the next is built. SendKey uses the widget
 * and text exactly as given; a caller that wants the combo, proxy or Shift rules applies KeyTarget
 * and KeyText first.
 */
#include "host/SyntheticInput.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace {

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods) {
  QPointF local(pos);
  QPointF global(target->mapToGlobal(pos));
  // Qt's button mask describes the state after the event, so a release names its button but
  // reports none still held.
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, local, local, global, button, buttons, mods);
  QApplication::sendEvent(target, &e);
}

}  // namespace

void ClickAt(QWidget* w, const QPoint& pos, Qt::MouseButton b, Qt::KeyboardModifiers m, bool dbl) {
  SendMouse(w, QEvent::MouseButtonPress, pos, b, m);
  SendMouse(w, QEvent::MouseButtonRelease, pos, b, m);
  if (dbl) {
    SendMouse(w, QEvent::MouseButtonDblClick, pos, b, m);
    SendMouse(w, QEvent::MouseButtonRelease, pos, b, m);
  }
}

void SendKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers m, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, m, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, m, text);
  QApplication::sendEvent(w, &release);
}

QWidget* KeyTarget(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) return c->lineEdit();
  if (w->focusProxy()) return w->focusProxy();
  return w;
}

QString KeyText(Qt::Key key, Qt::KeyboardModifiers m, const QString& name) {
  if (m & (Qt::ControlModifier | Qt::AltModifier)) return {};
  if (key == Qt::Key_Return) return "\r";
  if (key == Qt::Key_Escape) return QString(QChar(27));
  if (key == Qt::Key_Backspace) return QString(QChar(8));
  if (key == Qt::Key_Tab) return "\t";
  if (key == Qt::Key_Space) return " ";
  // A one-character name follows Shift alone: "A" without it types "a", while a longer name such
  // as "F5" types nothing.
  if (name.size() == 1) return (m & Qt::ShiftModifier) ? name.toUpper() : name.toLower();
  return {};
}
