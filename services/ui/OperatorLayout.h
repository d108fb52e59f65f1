#pragma once
// What an operator arranged and finds again at the next start: window places and sizes, column
// widths, the sort, the last export folder. One file, $XDG_CONFIG_HOME/qvZTFZRWH/layout.ini
// (~/.config when the variable is unset), a section per operator; 0600 in a 0700 folder,
// rewritten whole through a new temporary file and a rename, so a failed write keeps the former
// file. Off until the host names the operator: tests and other programs leave the file alone.

#include <QMap>
#include <QSize>
#include <QString>

class QWidget;

namespace layout {

QString FilePath();
// Turns remembering on for this operator; an empty name turns it off.
void SetOperator(const QString& name);
bool Enabled();

// The operator's value, empty when absent or when remembering is off.
QString Value(const QString& key);
// Writes the values (other keys and operators are kept); false with the reason on failure, and
// then the former file is unchanged. Nothing is written while remembering is off.
bool SetValues(const QMap<QString, QString>& values, QString* error = nullptr);

// A window's place, size and maximised state under a name.
void SaveWindow(const QWidget* w, const QString& name);
// false when nothing was saved: the caller then places the window itself (FitToScreen).
bool RestoreWindow(QWidget* w, const QString& name);
// 90% of the available area of the window's screen, centred on it.
void FitToScreen(QWidget* w);

}  // namespace layout
