/*
 * Wraps a QDateTimeEdit and an optional check box, and converts between Qt dates and day-count
 * doubles at the boundary. The editor holds the value; the class itself keeps just the display
 * settings, which ApplyFormat turns into an editor format. User edits reach OnChange through
 * Change, while setting_ silences the editor's signal during changes made by code.
 */
#include "platform/ui/DateTimePicker.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>

namespace {
const QDate kEpoch(1899, 12, 30);
}

QDateTime DateTimeToQDateTime(TDateTime d) {
  // floor keeps the fraction non-negative before the epoch too: -1.25 splits into day -2 and 0.75,
  // which is 1899-12-28 18:00. A fraction that rounds up to 86400000 ms rolls into the next day
  // through addMSecs.
  double days = std::floor(d);
  qint64 ms = qint64(std::llround((d - days) * 86400000.0));
  return QDateTime(kEpoch.addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
}

TDateTime QDateTimeToDateTime(const QDateTime& d) {
  return double(kEpoch.daysTo(d.date())) + d.time().msecsSinceStartOfDay() / 86400000.0;
}

TDateTimePicker::TDateTimePicker(QWidget* parent)
    : QWidget(parent), TWinControl(this), check_(new QCheckBox(this)), edit_(new QDateTimeEdit(this)) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  lay->addWidget(check_);
  lay->addWidget(edit_, 1);
  check_->setVisible(false);
  // Checked although hidden, so turning the check box on later leaves the editor enabled.
  check_->setChecked(true);
  setFocusProxy(edit_);
  setFocusPolicy(Qt::StrongFocus);
  edit_->setCalendarPopup(true);
  edit_->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
  resize(186, 21);
  connect(edit_, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!setting_) Change();
  });
  // clicked comes from the user and not from setChecked, so SetChecked doesn't raise OnChange.
  connect(check_, &QCheckBox::clicked, this, [this] {
    edit_->setEnabled(check_->isChecked());
    Change();
  });
  ApplyFormat();
}

TDateTime TDateTimePicker::DateTime() const { return QDateTimeToDateTime(edit_->dateTime()); }

void TDateTimePicker::SetDateTime(TDateTime d) {
  setting_ = true;
  edit_->setDateTime(DateTimeToQDateTime(d));
  setting_ = false;
}

TDateTime TDateTimePicker::Date() const { return std::floor(DateTime()); }

// Replaces the day and keeps the time: 45000.75 set to 45010 becomes 45010.75.
void TDateTimePicker::SetDate(TDateTime d) {
  double t = DateTime() - std::floor(DateTime());
  SetDateTime(std::floor(d) + t);
}

// Without a visible check box the date always counts as checked, whatever state check_ holds.
bool TDateTimePicker::Checked() const { return !showCheckbox_ || check_->isChecked(); }

void TDateTimePicker::SetChecked(bool c) {
  check_->setChecked(c);
  edit_->setEnabled(!showCheckbox_ || c);
}

void TDateTimePicker::SetShowCheckbox(bool s) {
  showCheckbox_ = s;
  check_->setVisible(s);
  edit_->setEnabled(!s || check_->isChecked());
}

void TDateTimePicker::SetFormat(const QString& f) {
  format_ = f;
  ApplyFormat();
}

void TDateTimePicker::SetKind(TDateTimeKind k) {
  kind_ = k;
  ApplyFormat();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
  dateFormat_ = f;
  ApplyFormat();
}

void TDateTimePicker::SetDateMode(TDTDateMode m) {
  dateMode_ = m;
  edit_->setCalendarPopup(m == dmComboBox && kind_ == dtkDate);
}

// The one-quote format blanks the field; the text stays but is painted in no colour.
void TDateTimePicker::ApplyFormat() {
  // The blank format still gives the editor a real pattern, chosen by kind and date format as for
  // an empty one. Any other format overrides both settings.
  bool blank = format_ == QLatin1String("'");
  QString f = format_;
  if (f.isEmpty() || blank)
    f = kind_ == dtkTime ? QStringLiteral("HH:mm:ss")
                         : (dateFormat_ == dfLong ? QStringLiteral("yyyy'年'M'月'd'日'") : QStringLiteral("yyyy-MM-dd"));
  // Keeps a value change caused by the new pattern from being reported as a user edit.
  setting_ = true;
  edit_->setDisplayFormat(f);
  setting_ = false;
  edit_->setCalendarPopup(dateMode_ == dmComboBox && kind_ == dtkDate);
  edit_->setStyleSheet(blank ? QStringLiteral("QDateTimeEdit { color: transparent; }") : QString());
}

QString TDateTimePicker::DisplayText() const {
  if (format_ == QLatin1String("'")) return QString();
  return edit_->text();
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
