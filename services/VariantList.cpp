/*
 * Keeps an ordered list and a hash index from each distinct value to its count and first position.
 * Add and Delete update both, but a delete before the end only marks the positions stale. IndexOf
 * repairs them when next asked for a value that is present.
 */
#include "services/VariantList.h"

#include <stdexcept>
#include <string>

int TVariantList::Add(const Variant& v) {
  items_.push_back(v);
  Entry& e = index_[v];
  if (e.count++ == 0) e.first = Count() - 1;
  return Count() - 1;
}

void TVariantList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  auto it = index_.find(items_[static_cast<size_t>(index)]);
  // After adding 5, 7, 5 the count of 5 is 2; deleting one 5 leaves 1, so Contains(5) stays true
  // until the other goes.
  if (it != index_.end() && --it->second.count == 0) index_.erase(it);
  items_.erase(items_.begin() + index);
  // Positions after the deleted entry moved; rebuilt on the next IndexOf that needs them.
  if (index != Count()) positionsStale_ = true;
}

const Variant& TVariantList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

int TVariantList::IndexOf(const Variant& v) const {
  auto it = index_.find(v);
  // Absent values are answered before the rebuild, which walks the whole list.
  if (it == index_.end()) return -1;
  if (positionsStale_) {
    for (auto& [key, e] : index_) e.first = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
      Entry& e = index_[items_[i]];
      if (e.first < 0) e.first = static_cast<int>(i);
    }
    positionsStale_ = false;
    it = index_.find(v);
  }
  return it->second.first;
}

bool TVariantList::Contains(const Variant& v) const { return index_.find(v) != index_.end(); }

void TVariantList::Clear() {
  items_.clear();
  index_.clear();
  positionsStale_ = false;
}
