/*
 * Reads and writes the application's clipboard through Qt; the one shared TClipboard keeps no
 * copy, so a read gives the current content.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QString TClipboard::AsText() const { return QGuiApplication::clipboard()->text(); }

void TClipboard::SetAsText(const QString& t) { QGuiApplication::clipboard()->setText(t); }

void TClipboard::SetAsTextAndHtml(const QString& text, const QString& html) {
  auto* data = new QMimeData;
  data->setText(text);
  data->setHtml(html);
  // The clipboard takes ownership of data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

QString TClipboard::AsHtml() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasHtml() ? data->html() : QString();
}

TClipboard* Clipboard() {
  static TClipboard c;
  return &c;
}
