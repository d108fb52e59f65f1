/*
 * Prepares a plain-text editor and checks each key press before the Qt editor handles it.
 */
#include "platform/ui/Memo.h"

#include <QKeyEvent>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), TCustomEdit(this) {
  resize(185, 89);
  SetColor(clWindow);
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (OnChange) OnChange(this);
  });
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !wantReturns_ &&
      !(e->modifiers() & Qt::ControlModifier)) {
    // An ignored key event goes on to the parent widget. Ctrl+Enter skips this branch.
    e->ignore();
    return;
  }
  QString replaced;
  if (FilterKeyPress(e, replaced)) return;
  if (!replaced.isEmpty()) {
    // Key code 0 leaves only the replacement text to act on.
    QKeyEvent k(e->type(), 0, e->modifiers(), replaced);
    QPlainTextEdit::keyPressEvent(&k);
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}
