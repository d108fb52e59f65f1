/*
 * A common base holds the date, the tick and whether a date is set; the two controls show that
 * state through an edit field or a month calendar. Setters store and then call Present, which
 * pushes the state into the widgets without raising OnChange. User input goes through UserChanged,
 * which stores, presents and then notifies. The presenting_ flag keeps these two directions apart.
 */
#include "services/ui/qvkDateTimePicker.h"

#include <cmath>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>

TqvkCommonCalendar::TqvkCommonCalendar(QWidget* parent)
    : QWidget(parent), TWinControl(this), check_(new QCheckBox(this)),
      dateTime_(QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)))) {
  check_->setVisible(false);
  check_->setChecked(true);
  // Uses clicked, which setChecked does not emit, so Present can set the tick without coming back
  // here.
  connect(check_, &QCheckBox::clicked, this, [this](bool on) { UserChanged(dateTime_, on); });
}

void TqvkCommonCalendar::SetShowCheckbox(bool s) {
  showCheckbox_ = s;
  check_->setVisible(s);
  Present();
}

void TqvkCommonCalendar::SetChecked(bool c) {
  checked_ = c;
  // Ticking makes the stored date count as set; unticking leaves hasDate_ alone, so the date still
  // counts if the check box is not shown.
  if (c) hasDate_ = true;
  Present();
}

void TqvkCommonCalendar::SetDateTime(TDateTime d) {
  dateTime_ = d;
  hasDate_ = true;
  Present();
}

// The tick decides while the check box is shown, otherwise the stored flag does.
bool TqvkCommonCalendar::HasDate() const { return showCheckbox_ ? checked_ : hasDate_; }

Variant TqvkCommonCalendar::DateValue() const { return HasDate() ? Variant::FromDate(dateTime_) : Variant::Null(); }

// Null clears the date (and the tick); any other value is taken as a date and ticks the box.
void TqvkCommonCalendar::SetDateValue(const Variant& v) {
  if (v.IsNullOrEmpty()) {
    hasDate_ = false;
    checked_ = false;
  } else {
    dateTime_ = v.ToDate();
    hasDate_ = true;
    checked_ = true;
  }
  Present();
}

void TqvkCommonCalendar::UserChanged(TDateTime d, bool checked) {
  dateTime_ = d;
  checked_ = checked;
  hasDate_ = showCheckbox_ ? checked : true;
  Present();
  // Called last, so a handler reads the new date and tick.
  if (OnChange) OnChange(this);
}

// ---- TqvkDateTimePicker

TqvkDateTimePicker::TqvkDateTimePicker(QWidget* parent) : TqvkCommonCalendar(parent), edit_(new QDateTimeEdit(this)) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  lay->addWidget(check_);
  lay->addWidget(edit_, 1);
  setFocusProxy(edit_);
  setFocusPolicy(Qt::StrongFocus);
  resize(186, 21);
  connect(edit_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
    if (!presenting_) UserChanged(QDateTimeToDateTime(d), true);
  });
  Present();
}

void TqvkDateTimePicker::SetKind(TDateTimeKind k) {
  kind_ = k;
  Present();
}

void TqvkDateTimePicker::SetDateFormat(TDTDateFormat f) {
  dateFormat_ = f;
  Present();
}

void TqvkDateTimePicker::SetDateMode(TDTDateMode m) {
  dateMode_ = m;
  Present();
}

void TqvkDateTimePicker::Present() {
  // Setting the format or the date can emit dateTimeChanged; without the flag that would pass for
  // user input, tick the box and raise OnChange.
  presenting_ = true;
  edit_->setDisplayFormat(kind_ == dtkTime ? QStringLiteral("HH:mm:ss")
                                           : (dateFormat_ == dfLong ? QStringLiteral("yyyy'年'M'月'd'日'")
                                                                    : QStringLiteral("yyyy-MM-dd")));
  edit_->setCalendarPopup(dateMode_ == dmComboBox && kind_ == dtkDate);
  edit_->setDateTime(DateTimeToQDateTime(DateTime()));
  check_->setChecked(Checked());
  edit_->setEnabled(!ShowCheckbox() || Checked());
  // No date: the field stays blank (its text is painted in no colour).
  edit_->setStyleSheet(HasDate() ? QString() : QStringLiteral("QDateTimeEdit { color: transparent; }"));
  presenting_ = false;
}

QString TqvkDateTimePicker::DisplayText() const { return HasDate() ? edit_->text() : QString(); }

// ---- TqvkMonthCalendar

TqvkMonthCalendar::TqvkMonthCalendar(QWidget* parent) : TqvkCommonCalendar(parent), calendar_(new QCalendarWidget(this)) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(check_);
  lay->addWidget(calendar_, 1);
  calendar_->setGridVisible(true);
  resize(225, 160);
  connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
    if (presenting_) return;
    // A clicked day has no time, so the fraction of the old value is carried over. Days count from
    // 1899-12-30: with 06:00 stored (0.25), clicking 1900-01-01 gives 2.25.
    double t = DateTime() - std::floor(DateTime());
    UserChanged(double(QDate(1899, 12, 30).daysTo(d)) + t, true);
  });
  Present();
}

void TqvkMonthCalendar::Present() {
  presenting_ = true;
  calendar_->setSelectedDate(DateTimeToQDateTime(DateTime()).date());
  check_->setChecked(Checked());
  presenting_ = false;
}
