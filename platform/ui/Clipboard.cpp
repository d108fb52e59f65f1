/*
 * Passes text to and from Qt's clipboard through one shared object, created on first use.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

QString TClipboard::AsText() const { return QGuiApplication::clipboard()->text(); }

void TClipboard::SetAsText(const QString& t) { QGuiApplication::clipboard()->setText(t); }

TClipboard* Clipboard() {
  static TClipboard c;
  return &c;
}
