#pragma once
// The ticked keys' list. Uses the services' TVariantList; until that is in the tree, a minimal
// list of the same shape stands in (ordered, O(1) Contains).

#if __has_include("services/VariantList.h")
#include "services/VariantList.h"
#else
#include <unordered_map>
#include <vector>

#include "platform/data/Variant.h"

class TVariantList {
 public:
  int Count() const { return int(items_.size()); }
  int Add(const Variant& v) {
    items_.push_back(v);
    ++counts_[v];
    return Count() - 1;
  }
  void Delete(int i) {
    auto it = counts_.find(items_[size_t(i)]);
    if (--it->second == 0) counts_.erase(it);
    items_.erase(items_.begin() + i);
  }
  const Variant& Get(int i) const { return items_.at(size_t(i)); }
  int IndexOf(const Variant& v) const {
    if (!Contains(v)) return -1;
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == v) return int(i);
    return -1;
  }
  bool Contains(const Variant& v) const { return counts_.count(v) != 0; }
  void Clear() {
    items_.clear();
    counts_.clear();
  }

 private:
  std::vector<Variant> items_;
  std::unordered_map<Variant, int, VariantHash> counts_;
};
#endif
