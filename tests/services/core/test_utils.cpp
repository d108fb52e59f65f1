/*
 * Checks the free helper functions of Utils with literal inputs and exact expected results. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "services/core/Utils.h"

namespace {

TEST(Utils, IIFAndStrToArray) {
  EXPECT_EQ(IIF(true, 1, "b"), Variant(1));
  EXPECT_EQ(IIF(false, 1, "b"), Variant("b"));
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  };
  const Case kCases[] = {
      {"基础|账套|维护", "|", {"基础", "账套", "维护"}},
      {"a||b|", "|", {"a", "", "b", ""}},
      {"one", "|", {"one"}},
      {"", "|", {}},
      {"a, b", ", ", {"a", "b"}},
  };
  // An empty text gives no pieces at all, yet empty pieces between or after separators are kept:
  // "a||b|" gives four. The separator may be longer than one character.
  for (const Case& c : kCases) EXPECT_EQ(StrToArray(c.text, c.sep), c.pieces) << c.text;
}

TEST(Utils, IsNumeric) {
  for (const char* yes : {"0", "-12", " 3.5 ", ".5", "1e3", "+7"}) EXPECT_TRUE(isNumeric(yes)) << yes;
  for (const char* no : {"", " ", "1,000", "abc", "1.2.3", "12a", "inf"}) EXPECT_FALSE(isNumeric(no)) << no;
}

TEST(Utils, DateTextsRoundTrip) {
  double d = EncodeDate(2024, 6, 30), dt = EncodeDateTime(2024, 6, 30, 8, 15, 0);
  EXPECT_EQ(qvDateToStr(d), "2024-06-30");
  EXPECT_EQ(qvDateToStr(dt), "2024-06-30 08:15:00");
  // The second argument is the fallback, returned when the text is empty or is no date.
  EXPECT_DOUBLE_EQ(qvStrToDateTime(qvDateToStr(d), 0), d);
  EXPECT_DOUBLE_EQ(qvStrToDateTime(qvDateToStr(dt), 0), dt);
  EXPECT_DOUBLE_EQ(qvStrToDateTime("not a date", 42), 42);
  EXPECT_DOUBLE_EQ(qvStrToDateTime("", 42), 42);
}

TEST(Utils, DoListSortIsStableByTheComparer) {
  struct Ctl {
    int top, left;
    char name;
  };
  std::vector<Ctl> list = {{20, 5, 'a'}, {10, 50, 'b'}, {10, 5, 'c'}, {20, 5, 'd'}, {0, 0, 'e'}};
  // a and d tie at (20, 5), so they must keep their input order behind e, c and b.
  doListSort(list, [](const Ctl& a, const Ctl& b) { return a.top != b.top ? a.top - b.top : a.left - b.left; });
  std::string order;
  for (const Ctl& c : list) order += c.name;
  EXPECT_EQ(order, "ecbad");
}

}  // namespace
