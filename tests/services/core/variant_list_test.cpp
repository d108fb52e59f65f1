/*
 * Treats TVariantList as an ordered list searched by value: Add returns the new entry's position,
 * IndexOf the first equal entry or -1, and deleting shifts the later positions down.
 */
#include <gtest/gtest.h>

#include "services/VariantList.h"

namespace {

Variant Key(int ztbh, const char* fzr) { return Variant(std::vector<Variant>{ztbh, fzr}); }

TEST(VariantList, OrderIndexOfAndContainsByValue) {
  TVariantList l;
  EXPECT_EQ(l.Add(Key(1, "a")), 0);
  l.Add(Key(2, "b"));
  l.Add(Variant(7));
  l.Add(Variant::Null());
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOf(Key(2, "b")), 1);
  EXPECT_EQ(l.IndexOf(Variant(std::vector<Variant>{int64_t(2), "b"})), 1);  // element by element, numbers by value
  EXPECT_EQ(l.IndexOf(Key(2, "B")), -1);
  // Numbers match across numeric types, so 7.0 finds the integer 7, but the text "7" does not.
  EXPECT_EQ(l.IndexOf(Variant(7.0)), 2);
  EXPECT_EQ(l.IndexOf(Variant("7")), -1);
  EXPECT_EQ(l.IndexOf(Variant::Null()), 3);
  EXPECT_TRUE(l.Contains(Key(1, "a")));
  EXPECT_FALSE(l.Contains(Key(1, "a ")));
  EXPECT_THROW(l.Get(4), std::out_of_range);
  EXPECT_THROW(l.Delete(-1), std::out_of_range);
}

TEST(VariantList, DeleteKeepsIndexesAndDuplicatesRight) {
  TVariantList l;
  for (int i = 0; i < 5; ++i) l.Add(Variant(i));
  l.Add(Variant(2));  // a duplicate
  // The list 0 1 2 3 4 2 becomes 1 2 3 4 2. Deleting position 1 then leaves 1 3 4 2, so the second
  // 2 is found at 3.
  l.Delete(0);
  EXPECT_EQ(l.IndexOf(Variant(3)), 2);
  EXPECT_EQ(l.IndexOf(Variant(2)), 1);
  l.Delete(1);
  EXPECT_TRUE(l.Contains(Variant(2)));  // the second one is still there
  EXPECT_EQ(l.IndexOf(Variant(2)), 3);
  l.Delete(3);
  EXPECT_FALSE(l.Contains(Variant(2)));
  EXPECT_EQ(l.IndexOf(Variant(2)), -1);
  std::vector<std::string> left;
  for (int i = 0; i < l.Count(); ++i) left.push_back(l.Get(i).ToString());
  EXPECT_EQ(left, (std::vector<std::string>{"1", "3", "4"}));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_FALSE(l.Contains(Variant(1)));
}

}  // namespace
