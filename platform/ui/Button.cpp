/*
 * Joins Qt's click signal to the form: a click is counted on the parent form, hands it the
 * button's modal result and only then runs OnClick, so the handler can still set another.
 */
#include "platform/ui/Button.h"

#include "platform/ui/FocusFrame.h"
#include "platform/ui/Form.h"

TButton::TButton(QWidget* parent) : QPushButton(parent), TWinControl(this) {
  resize(75, 25);
  setAutoDefault(false);
  DrawFocusFrame(this);
  connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::SetCaption(const QString& c) {
  setText(c);
  if (!accelerator_.isEmpty()) SetAccelerator(accelerator_);  // setText put the caption's mnemonic in
}

void TButton::SetAccelerator(const QKeySequence& key) {
  accelerator_ = key;
  setShortcut(key);
  setToolTip(key.isEmpty() ? QString()
                           : QStringLiteral("%1 (%2)").arg(text(), key.toString(QKeySequence::PortableText)));
}

void TButton::SetDefault(bool d) {
  default_ = d;
  setDefault(d);
}

void TButton::Click() {
  if (TForm* f = GetParentForm(this)) {
    // TApplication::notify compares this count to tell whether Enter or Esc already pressed a
    // button.
    f->NoteButtonClick();
    f->SetModalResult(modalResult_);
  }
  if (OnClick) OnClick(this);
}
