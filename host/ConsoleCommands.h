#pragma once
// The console's commands as one table: name, arguments, a one-line summary and the handler. The
// table checks each line's argument count ("usage: NAME ARGUMENTS" when too few) and feeds `help`.

#include <span>

#include <QString>
#include <QStringList>

class TForm;

// What a command reaches of the console that runs it.
class TCommandContext {
 public:
  virtual ~TCommandContext() = default;
  // One output line.
  virtual void Emit(const QString& line) = 0;
  // The topmost open dialog ("@modal" in paths), or nullptr.
  virtual TForm* TopModal() const = 0;
  // The button the next message box answers.
  virtual void QueueAnswer(int button) = 0;
  // The file the next save dialog answers.
  virtual void QueueSaveAs(const QString& file) = 0;
  // The file the next open dialog answers.
  virtual void QueueOpenFile(const QString& file) = 0;
  // Ends the console once the command's "ok" is written.
  virtual void RequestQuit() = 0;
};

struct ConsoleCommand {
  const char* name;
  const char* arguments;  // as the usage shows them; optional ones in brackets
  int required;           // how many arguments a line must give
  const char* summary;
  void (*run)(TCommandContext& console, const QStringList& words);  // words[0] is the name
};

std::span<const ConsoleCommand> ConsoleCommands();
// The command of that name (as typed, case counts), or nullptr.
const ConsoleCommand* FindConsoleCommand(const QString& name);
// "NAME ARGUMENTS", as usage errors and help show it.
QString UsageOf(const ConsoleCommand& command);
// Whether the command acts on the console alone (its queues, help, quit): such a command is also
// run while a dialog of Qt's own holds the program.
bool IsConsoleOwnCommand(const QString& name);
// Runs one split line: the command its first word names, after checking the argument count.
// Throws CommandError for an unknown command, too few arguments or a failed command.
void RunConsoleCommand(TCommandContext& console, const QStringList& words);
