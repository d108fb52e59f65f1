/*
 * Pins down how a data value prints, which conversions succeed or throw ConversionError, when two
 * values count as equal, and how date and float text is parsed and written. Many cases sit in
 * tables whose rows don't depend on each other, so a new case is usually one more row. Equality
 * and hashing are checked together because values are used as keys of an unordered_set through
 * VariantHash. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/data/Variant.h"

namespace {

TEST(Variant, TextForms) {
  struct Case {
    Variant v;
    const char* text;
  };
  // Currency is given in ten-thousandths, so 125000 prints as 12.5 and -1 as -0.0001. INT64_MIN
  // has no positive counterpart in int64_t, so code that simply negated it to print the digits
  // would overflow. Date 0 is 1899-12-30, and a time is printed only where the value has one.
  const Case kCases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-42), "-42"},
      {Variant(int64_t(1) << 40), "1099511627776"},
      {Variant(0.1), "0.1"},
      {Variant(2.5), "2.5"},
      {Variant(1e20), "1E20"},
      {Variant(-1.5e-7), "-1.5E-7"},
      {Variant(100.0), "100"},
      {Variant::FromCurrency(125000), "12.5"},
      {Variant::FromCurrency(-1), "-0.0001"},
      {Variant::FromCurrency(INT64_MIN), "-922337203685477.5808"},
      {Variant::FromDecimal("0012.500"), "12.5"},
      {Variant::FromDecimal(".00"), "0"},
      {Variant::FromDecimal("-0.0"), "0"},
      {Variant::FromDate(EncodeDate(2024, 2, 29)), "2024-02-29"},
      {Variant::FromDate(EncodeDateTime(2024, 2, 29, 13, 5, 9)), "2024-02-29 13:05:09"},
      {Variant::FromDate(0), "1899-12-30"},
      {Variant("文本"), "文本"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.v.ToString(), c.text);
}

TEST(Variant, NumberConversionsAndErrors) {
  EXPECT_EQ(Variant(2.5).ToInt(), 3);    // half away from zero
  EXPECT_EQ(Variant(-2.5).ToInt(), -3);
  EXPECT_EQ(Variant(" 17 ").ToInt(), 17);
  EXPECT_EQ(Variant::Null().ToInt(), 0);
  EXPECT_DOUBLE_EQ(Variant(" 1.25 ").ToDouble(), 1.25);
  // The fifth decimal is rounded, not cut: 12.34567 is 123456.7 ten-thousandths, which becomes
  // 123457.
  EXPECT_EQ(Variant("12.34567").ToCurrency(), 123457);
  EXPECT_EQ(Variant::FromDecimal("-922337203685477.5808").ToCurrency(), INT64_MIN);
  EXPECT_TRUE(Variant("true").ToBool());
  EXPECT_FALSE(Variant("0").ToBool());
  EXPECT_THROW(Variant("abc").ToInt(), ConversionError);
  EXPECT_THROW(Variant("1,5").ToDouble(), ConversionError);
  EXPECT_THROW(Variant("").ToDouble(), ConversionError);
  // The value doesn't fit an int, so it must throw; keeping only the low 32 bits would quietly
  // give 0.
  EXPECT_THROW(Variant(int64_t(1) << 40).ToInt(), ConversionError);
  EXPECT_THROW(Variant("maybe").ToBool(), ConversionError);
  EXPECT_THROW(Variant::FromDecimal("1e5x"), ConversionError);
  EXPECT_THROW(Variant(std::vector<Variant>{1}).ToString(), ConversionError);
  EXPECT_THROW(Variant("2024-13-01").ToDate(), ConversionError);
  EXPECT_DOUBLE_EQ(Variant("2024-01-02 03:04:05").ToDate(), EncodeDateTime(2024, 1, 2, 3, 4, 5));
}

TEST(Variant, EqualityAndHashAgreeAcrossNumericTypes) {
  const Variant equalGroups[][4] = {
      {Variant(5), Variant(int64_t(5)), Variant(5.0), Variant::FromCurrency(50000)},
      {Variant::FromDecimal("12.5"), Variant(12.5), Variant::FromCurrency(125000), Variant::FromDecimal("12.50")},
  };
  // Compares each member with each other one in both directions and with itself. Equal values must
  // also hash alike, or a hashed container would look in the wrong bucket.
  for (const auto& g : equalGroups)
    for (const Variant& a : g)
      for (const Variant& b : g) {
        EXPECT_EQ(a, b) << a.ToString() << " vs " << b.ToString();
        EXPECT_EQ(a.Hash(), b.Hash());
      }
  EXPECT_NE(Variant(5), Variant("5"));     // text is not a number
  EXPECT_NE(Variant::Null(), Variant());   // Null equals only Null
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_NE(Variant(1), Variant(true));
  EXPECT_NE(Variant("a"), Variant("A"));
  // Arrays compare element by element with the same rules, so int 1 matches int64_t 1; a different
  // element or a different length makes them unequal.
  Variant a1(std::vector<Variant>{1, "x"}), a2(std::vector<Variant>{int64_t(1), "x"}), a3(std::vector<Variant>{1, "y"});
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1.Hash(), a2.Hash());
  EXPECT_NE(a1, a3);
  EXPECT_NE(a1, Variant(std::vector<Variant>{1}));
  std::unordered_set<Variant, VariantHash> set{Variant(7), Variant("x")};
  // Stored as the int 7 and found by the double 7.0, which takes both an equal hash and an equal
  // comparison.
  EXPECT_TRUE(set.count(Variant(7.0)));
}

TEST(Variant, ArraysCopyOnWrite) {
  Variant a = Variant::MakeArray(2);
  a[0] = 1;
  Variant b = a;
  // The write through b must give b its own elements first, or a[0] would turn into 2 as well.
  b[0] = 2;
  EXPECT_EQ(a[0], Variant(1));
  EXPECT_EQ(b[0], Variant(2));
  EXPECT_TRUE(a[1].IsEmpty());
  EXPECT_THROW(a[2], std::out_of_range);
  EXPECT_EQ(a.ArraySize(), 2u);
  EXPECT_EQ(Variant(3).ArraySize(), 0u);
}

TEST(DateText, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    const char* back;
  };
  // Zone suffixes are accepted but shift nothing: 08:09:10-05:00 stays 08:09:10. Fractions of a
  // second are not printed, and a time alone falls on day zero, 1899-12-30. The 1899-12-29 row
  // lies before day zero, where parser and formatter must still agree on the time of day.
  const Case kCases[] = {
      {"2024-01-05", true, "2024-01-05"},
      {"2024-1-5", true, "2024-01-05"},
      {"2024/01/05 08:09", true, "2024-01-05 08:09:00"},
      {"2024-01-05T08:09:10", true, "2024-01-05 08:09:10"},
      {"2024-01-05T08:09:10.5Z", true, "2024-01-05 08:09:10"},
      {"2024-01-05T08:09:10-05:00", true, "2024-01-05 08:09:10"},
      {"1899-12-29 06:00:00", true, "1899-12-29 06:00:00"},
      {"12:30:00", true, "1899-12-30 12:30:00"},
      {"2023-02-29", false, ""},
      {"2024-01-05X", false, ""},
      {"25:00:00", false, ""},
      {"", false, ""},
      {"yesterday", false, ""},
  };
  for (const Case& c : kCases) {
    double dt = 0;
    EXPECT_EQ(TextToDateTime(c.text, dt), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(DateTimeToText(dt), c.back) << c.text;
    }
  }
  int y, m, d, h, n, s, ms;
  // One millisecond before midnight on a date before day zero: an error of a single millisecond
  // upwards would carry into the next day.
  DecodeDateTime(EncodeDateTime(1800, 3, 1, 23, 59, 59, 999), y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{1800, 3, 1, 23, 59, 59, 999}));
  EXPECT_THROW(EncodeDate(2023, 2, 29), ConversionError);
}

TEST(FloatText, ParseStrictly) {
  double v = 0;
  EXPECT_TRUE(TextToFloat("  -1.5e3 ", v));
  EXPECT_DOUBLE_EQ(v, -1500);
  EXPECT_TRUE(TextToFloat(".5", v));
  EXPECT_TRUE(TextToFloat("+2", v));
  // Holds texts that the C library's strtod would take wholly or in part, such as inf, 0x10 or the
  // 1 of "1,5"; here the whole text must be a plain decimal number.
  for (const char* bad : {"", " ", "1,5", "abc", "inf", "nan", "1.2.3", "--1", "0x10"}) EXPECT_FALSE(TextToFloat(bad, v)) << bad;
  // Fifteen digits before the point still print in full; 1e15 needs sixteen and switches to the
  // exponent form.
  EXPECT_EQ(FloatToText(123456789012345.0), "123456789012345");
  EXPECT_EQ(FloatToText(1e15), "1E15");
  EXPECT_EQ(FloatToText(0.0001), "0.0001");
}

}  // namespace
