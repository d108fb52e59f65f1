#pragma once
// The clipboard's text, and a table offered as plain text and as HTML at once (rich targets such
// as spreadsheets and mail take the HTML, editors the text).

#include <QString>

class TClipboard {
 public:
  QString AsText() const;
  void SetAsText(const QString& t);
  bool HasText() const { return !AsText().isEmpty(); }
  void SetAsTextAndHtml(const QString& text, const QString& html);
  QString AsHtml() const;  // empty when the clipboard holds no HTML
};

TClipboard* Clipboard();
