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

class QSocketNotifier;
class QWidget;
class TForm;

// A command line split into its words: blanks separate, double quotes group, with \" \\ \t \n \r
// escapes inside quotes. false with a reason for an unterminated quote or a bad escape.
bool SplitCommandLine(const QString& line, QStringList& words, QString& error);
// The button a message box of this style answers when nobody chooses one.
int MessageBoxDefaultButton(int style);
// A value as the console writes it: bare when it needs no quoting, else quoted with escapes.
QString QuoteValue(const QString& value);

class TAutomationConsole : public QObject {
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
  void Emit(const QString& line);
  void InstallHooks();
  void RemoveHooks();
  QObject* Resolve(const QString& path, QString& error) const;
  QWidget* ResolveWidget(const QString& path, QString& error) const;
  TForm* TopModal() const;

  std::function<void(const QString&)> out_;
  std::function<void()> quit_;
  QSocketNotifier* notifier_ = nullptr;
  int fd_ = -1;
  std::string pending_;
  std::deque<QString> queue_;
  bool endOfInput_ = false;
  bool pumpScheduled_ = false;
  bool quitting_ = false;
  bool echo_ = false;
  // One entry per modal level (0: the main windows): whether a command runs at that level.
  std::vector<bool> busy_{false};
  QList<QPointer<TForm>> modals_;
  QList<int> answers_;
  QStringList saveAs_;
  QStringList* capture_ = nullptr;
};
