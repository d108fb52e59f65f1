/*
 * Holds no text itself: each call asks the system clipboard anew.
 */
#pragma once
// The clipboard's text.

#include <QString>

class TClipboard {
 public:
  QString AsText() const;
  void SetAsText(const QString& t);
  bool HasText() const { return !AsText().isEmpty(); }
};

TClipboard* Clipboard();
