#include <gtest/gtest.h>

#include "services/core/VariantList.h"

#include <random>
#include <string>
#include <vector>

namespace {

Variant Key(int ztbh, const char* fzr) { return Variant(std::vector<Variant>{ztbh, fzr}); }

// The first equal entry of a plain vector searched from the front, -1 when absent.
int LinearIndexOf(const std::vector<Variant>& model, const Variant& v) {
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i] == v) return int(i);
  return -1;
}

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

// Many adds and deletes (duplicates, growth, slots freed between others) against a plain vector
// searched from the front.
TEST(VariantList, AgreesWithALinearSearchOverManyAddsAndDeletes) {
  TVariantList l;
  std::vector<Variant> model;
  std::mt19937 rnd(5);
  auto value = [&](int k) { return k % 3 == 0 ? Variant(k) : Key(k, k % 2 ? "x" : "y"); };
  for (int step = 0; step < 4000; ++step) {
    if (model.empty() || rnd() % 3 != 0) {
      Variant v = value(int(rnd() % 300));
      model.push_back(v);
      EXPECT_EQ(l.Add(std::move(v)), int(model.size()) - 1);
    } else {
      int at = int(rnd() % model.size());
      model.erase(model.begin() + at);
      l.Delete(at);
    }
    if (step % 397 == 0 || step > 3980) {
      ASSERT_EQ(l.Count(), int(model.size()));
      for (int k = 0; k < 300; ++k) {
        const int expected = LinearIndexOf(model, value(k));
        ASSERT_EQ(l.IndexOf(value(k)), expected) << "step " << step << " value " << k;
        ASSERT_EQ(l.Contains(value(k)), expected >= 0);
      }
    }
  }
  for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(l.Get(int(i)), model[i]);
  l.Clear();
  EXPECT_EQ(l.IndexOf(value(1)), -1);
  l.Add(value(1));
  EXPECT_EQ(l.IndexOf(value(1)), 0);
}

// Values added in batches (duplicates within a batch and of earlier entries, an index grown by
// a batch or reused after a clear, committed or ended) come out as the same adds one by one
// would: order, first index of each value, and deletes afterwards.
TEST(VariantList, BatchesAgreeWithAddsOneByOne) {
  TVariantList l;
  std::vector<Variant> model;
  std::mt19937 rnd(11);
  auto value = [&](int k) { return k % 3 == 0 ? Variant(k) : Key(k, k % 2 ? "x" : "y"); };
  for (int step = 0; step < 600; ++step) {
    const unsigned op = rnd() % 10;
    if (op < 5) {
      TVariantList::Batch b(l);
      const int n = int(rnd() % (step % 50 == 0 ? 2000 : 40));
      if (rnd() % 2) b.Reserve(size_t(n));
      for (int i = 0; i < n; ++i) {
        Variant v = value(int(rnd() % 400));
        model.push_back(v);
        b.Add(std::move(v));
      }
      if (rnd() % 4) b.Commit();  // else the batch's end commits them
    } else if (op < 8 || model.empty()) {
      Variant v = value(int(rnd() % 400));
      model.push_back(v);
      l.Add(std::move(v));
    } else if (op < 9) {
      int at = int(rnd() % model.size());
      model.erase(model.begin() + at);
      l.Delete(at);
    } else if (rnd() % 8 == 0) {
      model.clear();
      l.Clear();
    }
    ASSERT_EQ(l.Count(), int(model.size()));
    if (step % 23 == 0 || step > 590) {
      for (int k = 0; k < 400; ++k) {
        const int expected = LinearIndexOf(model, value(k));
        ASSERT_EQ(l.IndexOf(value(k)), expected) << "step " << step << " value " << k;
      }
    }
  }
  for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(l.Get(int(i)), model[i]);
}

}  // namespace
