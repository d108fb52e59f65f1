// The console's command-line rules: words, quotes and escapes in, quoting out.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "host/ConsoleSyntax.h"

namespace {

struct SplitCase {
  const char* line;
  QStringList words;
  const char* error;  // nullptr when the line is valid
};

const SplitCase kSplit[] = {
    // blanks and tabs separate; runs of them count once
    {"click  :TFrm/btnAdd", {"click", ":TFrm/btnAdd"}, nullptr},
    {"a\tb \t c", {"a", "b", "c"}, nullptr},
    {"   ", {}, nullptr},
    // quotes group, escapes inside them
    {"set @modal/Edit1 Text \"a b\"", {"set", "@modal/Edit1", "Text", "a b"}, nullptr},
    {"type x \"say \\\"hi\\\"\"", {"type", "x", "say \"hi\""}, nullptr},
    {"type x \"a\\\\b\\tc\\nd\"", {"type", "x", "a\\b\tc\nd"}, nullptr},
    {"select p \"\"", {"select", "p", ""}, nullptr},
    // a bare word keeps quotes and backslashes that are not at its start
    {"get a\\b c\"d", {"get", "a\\b", "c\"d"}, nullptr},
    // faults
    {"type x \"open", {}, "unterminated quote"},
    {"type x \"a\\q\"", {}, "unknown escape \\q"},
    {"type x \"a\"b", {}, "a quoted argument must end at a blank"},
};

TEST(AutomationCommandLine, SplitsWordsQuotesAndEscapes) {
  for (const SplitCase& c : kSplit) {
    QStringList words;
    QString error;
    bool ok = SplitConsoleLine(QString::fromUtf8(c.line), words, error);
    if (c.error) {
      EXPECT_FALSE(ok) << c.line;
      EXPECT_EQ(error.toStdString(), c.error) << c.line;
    } else {
      ASSERT_TRUE(ok) << c.line << ": " << error.toStdString();
      EXPECT_EQ(words, c.words) << c.line;
    }
  }
}

TEST(AutomationCommandLine, QuotedValuesReadBackAsTheyWere) {
  for (const char* v : {"plain", "账套负责人维护", "", "two words", "tab\there", "quote\"inside", "back\\slash",
                        "line\nbreak", "carriage\rreturn"}) {
    QString value = QString::fromUtf8(v);
    QString quoted = QuoteValue(value);
    QStringList words;
    QString error;
    ASSERT_TRUE(SplitConsoleLine("x " + quoted, words, error)) << v << ": " << error.toStdString();
    ASSERT_EQ(words.size(), 2) << v;
    EXPECT_EQ(words[1], value) << v;
  }
  EXPECT_EQ(QuoteValue("plain"), "plain");
  EXPECT_EQ(QuoteValue(""), "\"\"");
}

}  // namespace
