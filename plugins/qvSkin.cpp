// libqvSkin.so: gives a dialog the host's look.

#include <QColor>
#include <QPalette>
#include <QWidget>

// Option 0 is the only look: a light background behind the dialog's controls.
extern "C" void SkinDialogForm(QWidget* form, int option) {
  if (!form) return;
  (void)option;
  QPalette pal = form->palette();
  pal.setColor(QPalette::Window, QColor(0xF3, 0xF6, 0xFA));
  form->setPalette(pal);
  form->setAutoFillBackground(true);
}
