#pragma once
// Edits. TCustomEdit is the common part of one-line edits, memos and the currency edit, so generic
// code tests dynamic_cast<TCustomEdit*> whichever Qt widget carries it.

#include <QLineEdit>

#include "platform/ui/Control.h"

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(QWidget* self) : TWinControl(self) {}
  virtual QString Text() const = 0;
  virtual void SetText(const QString& t) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnly(bool r) = 0;
  virtual int MaxLength() const { return 0; }
  virtual void SetMaxLength(int) {}
  virtual int SelStart() const { return 0; }
  virtual void SetSelStart(int) {}
  virtual int SelLength() const { return 0; }
  virtual void SetSelLength(int) {}
  virtual void SelectAll() {}
  void Clear() { SetText(QString()); }

  TNotifyEvent OnChange;
  // The typed character; set it to 0 to swallow the key.
  TEvent<QObject*, QChar&> OnKeyPress;

 protected:
  // Runs OnKeyPress for a typed character; true when the key is to be dropped, `replaced` when the
  // handler changed the character.
  bool FilterKeyPress(QKeyEvent* e, QString& replaced);
};

class TEdit : public QLineEdit, public TCustomEdit {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
 public:
  explicit TEdit(QWidget* parent = nullptr);
  QString Text() const override { return text(); }
  void SetText(const QString& t) override { setText(t); }
  bool ReadOnly() const override { return isReadOnly(); }
  void SetReadOnly(bool r) override { setReadOnly(r); }
  int MaxLength() const override { return maxLength() == 32767 ? 0 : maxLength(); }
  void SetMaxLength(int m) override { setMaxLength(m <= 0 ? 32767 : m); }
  int SelStart() const override;
  void SetSelStart(int s) override { setCursorPosition(s); }
  int SelLength() const override { return selectedText().size(); }
  void SetSelLength(int n) override { setSelection(SelStart(), n); }
  void SelectAll() override { selectAll(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};
