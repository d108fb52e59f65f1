#pragma once
// The host's automation console: commands read from standard input, one per line, answered on
// standard output. The host team drives real windows with it before each release, and the
// module's end-to-end tests run through it.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "host/ConsoleCommands.h"

class QEvent;
class QSocketNotifier;
class QWidget;
class TForm;

// Reads the input, runs each line at the modal level it belongs to, reports the program's dialogs
// and answers its message boxes and save dialogs from what the script queued; the commands
// themselves are in ConsoleCommands.
class TAutomationConsole : public QObject, private TCommandContext {
  Q_OBJECT
 public:
  // out receives every output line (without its line break); quit is called by "quit" and at the
  // end of the input.
  TAutomationConsole(std::function<void(const QString&)> out, std::function<void()> quit, QObject* parent = nullptr);
  ~TAutomationConsole() override;

  // Reads commands from a file descriptor (standard input) as they arrive.
  void ReadFrom(int fd);
  // Queues lines as if they had been read; the end of input after them when endOfInput is set.
  void Feed(const QStringList& lines, bool endOfInput);
  // Echo every command as "> LINE" before its output (readable transcripts).
  void SetEcho(bool on) { echo_ = on; }

  // Runs one command line now and returns its output lines, the final "ok"/"error: ..." included.
  QStringList RunLine(const QString& line);

 private:
  void OnReadable();
  void SchedulePump();
  void Pump();
  void Execute(const QString& line);
  void InstallHooks();
  void RemoveHooks();
  // What the commands reach.
  void Emit(const QString& line) override;
  TForm* TopModal() const override;
  void QueueAnswer(int button) override { answers_ << button; }
  void QueueSaveAs(const QString& file) override { saveAs_ << file; }
  void QueueOpenFile(const QString& file) override { openFile_ << file; }
  // Reports a dialog of Qt's own that holds the program modally, and lets the console's own
  // commands through while it is open.
  bool eventFilter(QObject* watched, QEvent* event) override;
  QWidget* ForeignModal() const;
  void RequestQuit() override { quitRequested_ = true; }

  std::function<void(const QString&)> out_;
  std::function<void()> quit_;
  QSocketNotifier* notifier_ = nullptr;
  int fd_ = -1;
  std::string pending_;
  std::deque<QString> queue_;
  bool endOfInput_ = false;
  bool pumpScheduled_ = false;
  bool quitting_ = false;
  bool quitRequested_ = false;
  bool echo_ = false;
  // One entry per modal level (0: the main windows): whether a command runs at that level.
  std::vector<bool> busy_{false};
  QList<QPointer<TForm>> modals_;
  QList<int> answers_;
  QStringList saveAs_;
  QStringList openFile_;
  QStringList* capture_ = nullptr;
};
