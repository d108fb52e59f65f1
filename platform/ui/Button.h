#pragma once
// A push button; a click sets the form's modal result to the button's ModalResult, then runs OnClick.

#include <QKeySequence>
#include <QPushButton>

#include "platform/ui/Control.h"

class TButton : public QPushButton, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
 public:
  explicit TButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c);
  // A key (an Alt+letter) that presses the button while its window is active, named in its tip;
  // a caption set later keeps it.
  QKeySequence Accelerator() const { return accelerator_; }
  void SetAccelerator(const QKeySequence& key);
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int r) { modalResult_ = r; }
  // Esc presses the Cancel button, Enter the Default one.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool c) { cancel_ = c; }
  bool Default() const { return default_; }
  void SetDefault(bool d);

  TNotifyEvent OnClick;
  virtual void Click();

 private:
  QKeySequence accelerator_;
  int modalResult_ = 0;
  bool cancel_ = false, default_ = false;
};
