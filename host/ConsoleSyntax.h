#pragma once
// The words of a console line: splitting a command into them, quoting values written back, and
// reading the numbers, keys, modifiers and buttons its arguments name.

#include <stdexcept>

#include <QString>
#include <QStringList>
#include <Qt>

// A failed command: its text follows "error: ".
struct CommandError : std::runtime_error {
  explicit CommandError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// A command line split into its words: blanks separate, double quotes group, with \" \\ \t \n \r
// escapes inside quotes. false with a reason for an unterminated quote or a bad escape.
bool SplitConsoleLine(const QString& line, QStringList& words, QString& error);
// A value as the console writes it: bare when it needs no quoting, else quoted with escapes.
QString QuoteValue(const QString& value);
QString BoolText(bool b);

// Argument readers; each throws CommandError naming what it could not read. `what` names the
// argument in that message.
int ParseInt(const QString& s, const char* what);
Qt::KeyboardModifiers ParseMods(const QString& s);
Qt::Key ParseKey(const QString& name);
Qt::MouseButton ParseButton(const QString& s);
