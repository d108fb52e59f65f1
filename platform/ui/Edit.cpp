/*
 * A line edit that passes typed characters through OnKeyPress before Qt handles them, so a handler
 * can swallow or replace them.
 */
#include "platform/ui/Edit.h"

#include <QKeyEvent>

#include "platform/ui/FocusFrame.h"

bool TCustomEdit::FilterKeyPress(QKeyEvent* e, QString& replaced) {
  if (!OnKeyPress || e->text().isEmpty()) return false;
  QChar ch = e->text().at(0), before = ch;
  OnKeyPress(Widget(), ch);
  if (ch.isNull()) return true;
  if (ch != before) replaced = QString(ch);
  return false;
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TCustomEdit(this) {
  resize(121, 21);
  SetColor(clWindow);
  DrawFocusFrame(this);
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange(this);
  });
}

// selectionStart is -1 without a selection, so the cursor position stands in.
int TEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TEdit::keyPressEvent(QKeyEvent* e) {
  QString replaced;
  if (FilterKeyPress(e, replaced)) return;
  if (!replaced.isEmpty()) {
    // Key code 0 lets QLineEdit insert the new text, say ',' for a typed '.', without acting on
    // the original key.
    QKeyEvent k(e->type(), 0, e->modifiers(), replaced);
    QLineEdit::keyPressEvent(&k);
    return;
  }
  QLineEdit::keyPressEvent(e);
}
