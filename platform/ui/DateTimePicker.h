#pragma once
// A date-time picker: an optional check box before the date; the format "'" shows nothing.
// Dates are TDateTime values: days since 1899-12-30, the time of day as the fraction.
// services/ui/qvkDateTimePicker.h is the shared library's picker with a Null date; it stays a
// class apart on purpose (the reason is written there).

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QWidget>

#include "platform/ui/Control.h"

using TDateTime = double;

// dtkTime also turns the calendar popup off, whatever the date mode.
enum TDateTimeKind { dtkDate = 0, dtkTime };
enum TDTDateFormat { dfShort = 0, dfLong };
enum TDTDateMode { dmComboBox = 0, dmUpDown };

// The two conversions are inverses down to a millisecond; a finer fraction is rounded. For example
// 2.5 is 1900-01-01 12:00.
QDateTime DateTimeToQDateTime(TDateTime d);
TDateTime QDateTimeToDateTime(const QDateTime& d);

class TDateTimePicker : public QWidget, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(double DateTime READ DateTime WRITE SetDateTime)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool ShowCheckbox READ ShowCheckbox WRITE SetShowCheckbox)
  Q_PROPERTY(QString Format READ Format WRITE SetFormat)
 public:
  explicit TDateTimePicker(QWidget* parent = nullptr);
  TDateTime DateTime() const;
  // Doesn't raise OnChange, so a handler may call it without being re-entered.
  void SetDateTime(TDateTime d);
  TDateTime Date() const;
  void SetDate(TDateTime d);
  bool Checked() const;
  void SetChecked(bool c);
  bool ShowCheckbox() const { return showCheckbox_; }
  void SetShowCheckbox(bool s);
  QString Format() const { return format_; }
  void SetFormat(const QString& f);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat f);
  TDTDateMode DateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode m);
  bool ParseInput() const { return parseInput_; }
  void SetParseInput(bool p) { parseInput_ = p; }
  // What the picker shows: empty with the "'" format.
  QString DisplayText() const;
  QDateTimeEdit* Editor() const { return edit_; }
  QCheckBox* CheckBox() const { return check_; }

  TNotifyEvent OnChange;

 protected:
  // Runs for user edits and check box clicks; an override has to call the base for OnChange to
  // fire.
  virtual void Change();
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ApplyFormat();
  // Both widgets are children of the picker, which deletes them.
  QCheckBox* check_;
  QDateTimeEdit* edit_;
  QString format_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat dateFormat_ = dfShort;
  TDTDateMode dateMode_ = dmComboBox;
  // setting_ is true just while code changes the editor, and mutes its change signal.
  bool showCheckbox_ = false, parseInput_ = false, setting_ = false;
};
