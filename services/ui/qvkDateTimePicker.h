#pragma once
// The shared library's date controls. DateValue is the date as a Variant, Null when no date is
// set (the check box shown and not ticked, or a Null given to SetDateValue).
//
// Why not platform/ui's TDateTimePicker: the two are different classes to the code that asks a
// control's class. The base dialog's required-field check and its filling of controls treat a
// TDateTimePicker as empty when its check box is shown and not ticked, and a TqvkDateTimePicker
// as empty when its DateValue is Null (Base_DlgForm.cpp's table); a TqvkDateTimePicker that were
// a TDateTimePicker would match the first rule. They share the day numbers and the Qt editor
// (DateTimeToQDateTime), not the class.

#include <QWidget>

#include "platform/data/Variant.h"
#include "platform/ui/Control.h"
#include "platform/ui/DateTimePicker.h"

class QCalendarWidget;
class QCheckBox;
class QDateTimeEdit;

class TqvkCommonCalendar : public QWidget, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(double DateTime READ DateTime WRITE SetDateTime)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
 public:
  explicit TqvkCommonCalendar(QWidget* parent = nullptr);

  bool ShowCheckbox() const { return showCheckbox_; }
  void SetShowCheckbox(bool s);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);
  TDateTime DateTime() const { return dateTime_; }
  void SetDateTime(TDateTime d);
  Variant DateValue() const;
  void SetDateValue(const Variant& v);
  bool HasDate() const;

  TNotifyEvent OnChange;

 protected:
  // Shows the present state in the subclass's widgets.
  virtual void Present() = 0;
  // The user picked a date or ticked the box.
  void UserChanged(TDateTime d, bool checked);
  QCheckBox* check_;

 private:
  TDateTime dateTime_;
  bool showCheckbox_ = false, checked_ = true, hasDate_ = true;
};

class TqvkDateTimePicker : public TqvkCommonCalendar {
  Q_OBJECT
 public:
  explicit TqvkDateTimePicker(QWidget* parent = nullptr);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat f);
  TDTDateMode DateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode m);
  bool ParseInput() const { return parseInput_; }
  void SetParseInput(bool p) { parseInput_ = p; }
  QString DisplayText() const;
  QDateTimeEdit* Editor() const { return edit_; }
  QCheckBox* CheckBox() const { return check_; }

 protected:
  void Present() override;

 private:
  QDateTimeEdit* edit_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat dateFormat_ = dfShort;
  TDTDateMode dateMode_ = dmComboBox;
  bool parseInput_ = false, presenting_ = false;
};

class TqvkMonthCalendar : public TqvkCommonCalendar {
  Q_OBJECT
 public:
  explicit TqvkMonthCalendar(QWidget* parent = nullptr);
  QCalendarWidget* Calendar() const { return calendar_; }

 protected:
  void Present() override;

 private:
  QCalendarWidget* calendar_;
  bool presenting_ = false;
};
