#pragma once
// The application object shared by the host and every module in the process.

#include <exception>
#include <functional>

#include <QApplication>
#include <QPointer>
#include <QString>

#include "platform/ui/MessageBox.h"

class QKeyEvent;
class TForm;
class TAction;

enum TCursor { crDefault = 0, crArrow = -2, crHourGlass = -11, crSQLWait = -17 };

class TApplication : public QApplication {
  Q_OBJECT
  Q_PROPERTY(QString ExeName READ ExeName)
  Q_PROPERTY(int Handle READ Handle)
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Positive, random, the same for every module in the process; the host makes it unique on the
  // machine by renewing it until its settings block's name is free.
  int Handle() const;
  int RenewHandle();  // a new random handle, different from the former one
  QString ExeName() const;
  void ProcessMessages();

  // The screen cursor: crHourGlass shows the wait cursor, crDefault the normal one.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  TForm* MainForm() const;
  void SetMainForm(TForm* f);

  // Every exception that leaves an event handler ends here instead of ending the program.
  std::function<void(const QString& message)> ExceptionReporter;
  void HandleException(const std::exception_ptr& e);

  // ShowModal and message boxes go through these; unset, the Qt dialogs run.
  std::function<int(TForm*)> ModalHook;
  std::function<int(const QString& text, const QString& caption, int style)> MessageBoxHook;
  int MessageBox(const QString& text, const QString& caption, int style);
  // The file a file dialog would answer (save: a file to write); empty for cancel. Unset, Qt's
  // file dialog runs.
  std::function<QString(const QString& caption, const QString& suggested, const QString& filter, bool save)>
      FileDialogHook;
  QString ChooseFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter, bool save);
  int RunModal(TForm* f);
  // Modal forms and message boxes open now (those shown through the hooks too).
  int ModalDepth() const { return modalDepth_; }

  // Runs the update handler of every action; also done each time the event loop is about to wait.
  void UpdateActions();

  bool notify(QObject* receiver, QEvent* e) override;

 private:
  bool HandleKey(QWidget* target, QKeyEvent* e);
  bool CycleKey(QWidget* target, QKeyEvent* e);
  TForm* DialogKeyForm(QWidget* target, QKeyEvent* e);
  int handle_ = 0;
  TCursor cursor_ = crDefault;
  QPointer<TForm> mainForm_;
  bool updatingActions_ = false;
  int modalDepth_ = 0;
  bool reporting_ = false;
};

// The one application object, or nullptr before it is made.
TApplication* Application();

// The real message box: icon and buttons from the style's low bits, default button from 0x100/0x200.
int RunQtMessageBox(const QString& text, const QString& caption, int style);
class QMessageBox;
// The box RunQtMessageBox shows, not yet shown; codes[i] is the code of its i-th button.
QMessageBox* MakeQtMessageBox(const QString& text, const QString& caption, int style, QList<int>& codes);
