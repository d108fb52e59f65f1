#pragma once
// A currency edit: a number shown with its display format (",0.00;-,0.00") while not being edited,
// and as the plain value without group separators while the user edits it.

#include <QLineEdit>

#include "platform/ui/Edit.h"

class TCurrencyEdit : public QLineEdit, public TCustomEdit {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(double Value READ Value WRITE SetValue)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
 public:
  explicit TCurrencyEdit(QWidget* parent = nullptr);
  double Value() const { return value_; }
  void SetValue(double v);
  QString DisplayFormat() const { return format_; }
  void SetDisplayFormat(const QString& f);
  int DecimalPlaces() const { return decimals_; }
  void SetDecimalPlaces(int d);
  bool FormatOnEditing() const { return formatOnEditing_; }
  void SetFormatOnEditing(bool f) { formatOnEditing_ = f; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool a) { autoSize_ = a; }

  QString Text() const override { return text(); }
  void SetText(const QString& t) override;
  bool ReadOnly() const override { return isReadOnly(); }
  void SetReadOnly(bool r) override { setReadOnly(r); }
  int MaxLength() const override { return maxLength() == 32767 ? 0 : maxLength(); }
  void SetMaxLength(int m) override { setMaxLength(m <= 0 ? 32767 : m); }
  bool Editing() const { return editing_; }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowValue();
  QString format_ = QStringLiteral(",0.00;-,0.00");
  double value_ = 0;
  int decimals_ = 2;
  bool formatOnEditing_ = false, autoSize_ = true, editing_ = false;
};

// A number in a Delphi-style format: sections "pos;neg", ',' groups thousands, ".00" decimals.
QString FormatFloat(const QString& format, double v);
