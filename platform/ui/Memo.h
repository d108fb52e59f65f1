/*
 * Presents QPlainTextEdit through the TCustomEdit interface. Text and read-only state stay in the
 * Qt editor and are only forwarded; wantReturns_ is the one setting kept here, read at each key
 * press.
 */
#pragma once
// A memo: multi-line edit; with WantReturns off, Enter goes to the form (default button).

#include <QPlainTextEdit>
#include <QStringList>

#include "platform/ui/Edit.h"

class TMemo : public QPlainTextEdit, public TCustomEdit {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
 public:
  explicit TMemo(QWidget* parent = nullptr);
  QString Text() const override { return toPlainText(); }
  void SetText(const QString& t) override { setPlainText(t); }
  bool ReadOnly() const override { return isReadOnly(); }
  void SetReadOnly(bool r) override { setReadOnly(r); }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool w) { wantReturns_ = w; }
  // Empty parts are kept, so an empty memo gives one empty line and "a\n" gives two entries.
  QStringList Lines() const { return toPlainText().split('\n'); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool wantReturns_ = true;
};
