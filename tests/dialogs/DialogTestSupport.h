#pragma once
// Scripted message boxes and the shared library's controls for the dialog tests.

#include <ostream>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/ui/Application.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Records every message box as "caption|style|text" and answers from `answers` in order (1, OK,
// once they run out).
struct MessageBoxScript {
  QStringList log;
  QList<int> answers;
  void Install() {
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
      log << caption + "|" + QString::number(style) + "|" + text;
      return answers.isEmpty() ? 1 : answers.takeFirst();
    };
  }
  void Remove() { Application()->MessageBoxHook = nullptr; }
};

class QWidget;
// "valuecombo" (values u1, u2, u3), "book" (an account-set picker), "qvpicker" (the shared date
// picker); nullptr for another kind.
QObject* MakeServiceControl(QWidget* parent, const QString& kind);
// The value such a control shows: CurrentValue, ComboValue, or the date ("Null" for none).
QString ReadServiceControl(QObject* o);
