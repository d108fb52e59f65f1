#include <gtest/gtest.h>

#include "platform/data/StringList.h"

namespace {

TEST(StringList, DelimitedTextReading) {
  struct Case {
    char delimiter;
    const char* text;
    std::vector<std::string> items;
  };
  const Case kCases[] = {
      {';', "L_ZTBH;VC_FZR", {"L_ZTBH", "VC_FZR"}},
      {';', "  A ; B  ", {"A", "B"}},              // blanks around items are dropped
      {';', "A B;C", {"A", "B", "C"}},             // a blank also ends an item
      {';', "\"A B\";\"C;D\"", {"A B", "C;D"}},    // quotes hold blanks and delimiters
      {';', "\"say \"\"hi\"\"\"", {"say \"hi\""}}, // doubled quotes
      {';', "A;;B", {"A", "", "B"}},               // empty items between delimiters are kept
      {';', "A;", {"A", ""}},                      // a trailing delimiter adds one empty item
      {';', "", {}},
      {',', "Width=30,Title=序号", {"Width=30", "Title=序号"}},
      {';', "A\tB\nC", {"A", "B", "C"}},           // control characters end items
      {';', "\"open", {"open"}},                   // an unclosed quote runs to the end
  };
  for (const Case& c : kCases) {
    TStringList l(c.delimiter);
    l.SetDelimitedText(c.text);
    EXPECT_EQ(l.Items(), c.items) << c.text;
  }
}

TEST(StringList, DelimitedTextWritingRoundTrips) {
  TStringList l(';');
  for (const char* s : {"plain", "with blank", "semi;colon", "quo\"te", "", "中文"}) l.Add(s);
  EXPECT_EQ(l.DelimitedText(), "plain;\"with blank\";\"semi;colon\";\"quo\"\"te\";;中文");
  TStringList back(';');
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_EQ(back.Items(), l.Items());
  TStringList c;
  c.Add("a,b");
  c.Add("c");
  EXPECT_EQ(c.CommaText(), "\"a,b\",c");
  TStringList one;
  one.Add("");
  EXPECT_EQ(one.DelimitedText(), "\"\"");
}

TEST(StringList, TextLinesIndexOfAndBounds) {
  TStringList l;
  l.SetText("a\r\nB\nc\rd\n");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "B", "c", "d"}));
  EXPECT_EQ(l.Text(), "a\nB\nc\nd\n");
  EXPECT_EQ(l.IndexOf("b"), 1);  // ASCII case ignored
  EXPECT_EQ(l.IndexOf("x"), -1);
  EXPECT_THROW(l[4], std::out_of_range);
  EXPECT_THROW(l.Delete(-1), std::out_of_range);
}

TEST(StringList, NameValuePairs) {
  TStringList l(';');
  l.SetDelimitedText("Width=30;Title=序号;Index=0;flag;a=b=c");
  EXPECT_EQ(l.Values("width"), "30");
  EXPECT_EQ(l.Values("Title"), "序号");
  EXPECT_EQ(l.Values("flag"), "");
  EXPECT_EQ(l.IndexOfName("INDEX"), 2);
  EXPECT_EQ(l.IndexOfName("flag"), -1);
  EXPECT_EQ(l.Names(4), "a");
  EXPECT_EQ(l.ValueFromIndex(4), "b=c");
}

TEST(StringList, ChangeNotificationsAndUpdateBrackets) {
  TStringList l;
  int changes = 0;
  l.OnChange = [&](TStringList&) { ++changes; };
  l.Add("a");
  EXPECT_EQ(changes, 1);
  l.BeginUpdate();
  l.BeginUpdate();
  l.Add("b");
  l.Delete(0);
  l.EndUpdate();
  EXPECT_EQ(changes, 1);  // still inside the outer bracket
  l.EndUpdate();
  EXPECT_EQ(changes, 2);
  l.BeginUpdate();
  l.EndUpdate();  // the outermost EndUpdate always notifies
  EXPECT_EQ(changes, 3);
  l.SetCommaText("x,y,z");
  EXPECT_EQ(changes, 4);  // one notification for the whole text
  EXPECT_EQ(l.Delimiter(), ',');
}

}  // namespace
