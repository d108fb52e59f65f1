/*
 * Keeps a number as a double and derives the visible text from it, through the format pattern at
 * rest and as plain digits during editing. Typing goes the other way: the edited text is parsed
 * into value_. Focus changes flip editing_ and then call ShowValue, which picks the rendering, so
 * value_ keeps its precision however few decimals are shown.
 */
#include "platform/ui/CurrencyEdit.h"

#include <cmath>

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

// With ",0.00;-,0.00" and -1234.5 the second section is chosen, its leading '-' becomes the
// prefix, 1234.50 is grouped to 1,234.50 and the result is -1,234.50.
QString FormatFloat(const QString& format, double v) {
  QStringList sections = format.split(';');
  QString sec = sections.value(0);
  bool negSection = v < 0 && sections.size() > 1 && !sections[1].isEmpty();
  if (negSection) sec = sections[1];
  if (sec.isEmpty()) return QString::number(v, 'g', 15);
  bool group = sec.contains(',');
  int dot = sec.indexOf('.');
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < sec.size() && (sec[i] == '0' || sec[i] == '#'); ++i) ++decimals;
  int first = -1, last = -1;
  for (int i = 0; i < sec.size(); ++i)
    if (sec[i] == '0' || sec[i] == '#' || sec[i] == ',' || sec[i] == '.') {
      if (first < 0) first = i;
      last = i;
    }
  QString prefix = first < 0 ? sec : sec.left(first), suffix = last < 0 ? QString() : sec.mid(last + 1);
  double a = negSection ? std::fabs(v) : v;
  QString num = QString::number(std::fabs(a), 'f', decimals);
  if (group) {
    int p = num.indexOf('.');
    QString ip = p < 0 ? num : num.left(p), fp = p < 0 ? QString() : num.mid(p);
    for (int i = ip.size() - 3; i > 0; i -= 3) ip.insert(i, ',');
    num = ip + fp;
  }
  // Without a negative section the sign is added here, and dropped when rounding leaves zero:
  // -0.001 at two decimals gives 0.00.
  bool minus = !negSection && a < 0 && QString::number(std::fabs(a), 'f', decimals).toDouble() != 0;
  return (minus ? QStringLiteral("-") : QString()) + prefix + num + suffix;
}

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : QLineEdit(parent), TCustomEdit(this) {
  resize(121, 21);
  SetColor(clWindow);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9,]*\\.?[0-9]*")), this));
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
    QString plain = QString(t).remove(',');
    bool ok = false;
    double v = plain.toDouble(&ok);
    value_ = ok ? v : 0;
    if (OnChange) OnChange(this);
  });
  ShowValue();
}

void TCurrencyEdit::SetValue(double v) {
  if (value_ == v && !text().isEmpty()) return;
  value_ = v;
  ShowValue();
  if (OnChange) OnChange(this);
}

void TCurrencyEdit::SetDisplayFormat(const QString& f) {
  format_ = f;
  ShowValue();
}

void TCurrencyEdit::SetDecimalPlaces(int d) {
  decimals_ = d;
  ShowValue();
}

void TCurrencyEdit::SetText(const QString& t) {
  bool ok = false;
  double v = QString(t).remove(',').toDouble(&ok);
  SetValue(ok ? v : 0);
}

void TCurrencyEdit::ShowValue() {
  QString t;
  if (!editing_) t = FormatFloat(format_, value_);
  else if (formatOnEditing_) t = QString::number(value_, 'f', decimals_);
  else t = QString::number(value_, 'g', 15);
  // setText moves the cursor and drops the undo history, so equal text is left alone.
  if (t != text()) setText(t);
}

void TCurrencyEdit::focusInEvent(QFocusEvent* e) {
  // Set before ShowValue, which reads it; a read-only edit keeps its formatted text on focus.
  editing_ = !isReadOnly();
  ShowValue();
  QLineEdit::focusInEvent(e);
  if (editing_) selectAll();
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* e) {
  editing_ = false;
  ShowValue();
  QLineEdit::focusOutEvent(e);
}

void TCurrencyEdit::keyPressEvent(QKeyEvent* e) {
  QString replaced;
  if (FilterKeyPress(e, replaced)) return;
  QLineEdit::keyPressEvent(e);
}
