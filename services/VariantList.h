#pragma once
// An ordered list of Variants (the ticked rows' keys). IndexOf compares by value, arrays element by
// element; Contains answers in constant time from a hash index kept beside the list.

#include <unordered_map>
#include <vector>

#include "platform/data/Variant.h"

class TVariantList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  int Add(const Variant& v);
  void Delete(int index);                 // std::out_of_range for a bad index
  const Variant& Get(int index) const;    // std::out_of_range for a bad index
  const Variant& operator[](int index) const { return Get(index); }
  int IndexOf(const Variant& v) const;    // the first equal entry, -1 when absent
  bool Contains(const Variant& v) const;  // O(1)
  void Clear();
  const std::vector<Variant>& Items() const { return items_; }

 private:
  struct Entry {
    int count = 0;  // how often the value stands in the list
    int first = 0;  // its first index, valid while !positionsStale_
  };
  std::vector<Variant> items_;
  mutable std::unordered_map<Variant, Entry, VariantHash> index_;
  mutable bool positionsStale_ = false;
};
