// Any line as an automation console command: SplitConsoleLine either refuses it with a reason or
// splits it into words, and every word the console quotes for its output splits back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>
#include <QStringList>

#include "host/ConsoleSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringList words;
  QString error;
  if (!SplitConsoleLine(line, words, error)) {
    if (error.isEmpty()) std::abort();
  } else {
    QStringList quoted;
    for (const QString& w : words) quoted << QuoteValue(w);
    QStringList back;
    if (!SplitConsoleLine(quoted.join(' '), back, error) || back != words) std::abort();
  }
  // The whole input as one value.
  QStringList one;
  if (!SplitConsoleLine(QuoteValue(line), one, error) || one != QStringList{line}) std::abort();
  return 0;
}
