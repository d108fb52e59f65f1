#pragma once
// Mouse and key events sent to a widget as a person's would arrive: press and release in order,
// with the text a typed key carries.

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

// A press and release at pos (widget coordinates); a double click adds its second press.
void ClickAt(QWidget* w, const QPoint& pos, Qt::MouseButton b, Qt::KeyboardModifiers m, bool dbl = false);
void SendKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers m, const QString& text = {});
// Where typed keys go: an editable combo's edit field, else the widget's focus proxy, else itself.
QWidget* KeyTarget(QWidget* w);
// The text a key types (empty under Ctrl or Alt); name is the key as the script wrote it.
QString KeyText(Qt::Key key, Qt::KeyboardModifiers m, const QString& name);
