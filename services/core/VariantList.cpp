#include "services/core/VariantList.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace {
// Spreads a value's hash over every bit: the slot is chosen from the low ones.
size_t Spread(size_t h) {
  uint64_t x = h;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return static_cast<size_t>(x);
}
}  // namespace

// A flat index instead of a node per key: ticking 100,000 rows allocates nothing per key here.
int TVariantList::Add(Variant&& v) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  size_t h = Spread(v.Hash());
  size_t i = FindSlot(v, h);
  items_.push_back(std::move(v));
  Slot& s = slots_[i];
  if (s.first < 0) {
    s = {h, Count() - 1, 1};
    ++used_;
  } else {
    ++s.count;
  }
  return Count() - 1;
}

void TVariantList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  const Variant& v = items_[static_cast<size_t>(index)];
  size_t i = FindSlot(v, Spread(v.Hash()));
  Slot& s = slots_[i];
  if (--s.count == 0) {
    FreeSlot(i);
  } else if (s.first == index) {
    for (int k = index + 1; k < Count(); ++k)
      if (items_[static_cast<size_t>(k)] == v) {
        s.first = k;
        break;
      }
  }
  items_.erase(items_.begin() + index);
  for (Slot& t : slots_)
    if (t.first > index) --t.first;
}

const Variant& TVariantList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

int TVariantList::IndexOf(const Variant& v) const {
  if (used_ == 0) return -1;
  return slots_[FindSlot(v, Spread(v.Hash()))].first;
}

bool TVariantList::Contains(const Variant& v) const { return IndexOf(v) >= 0; }

void TVariantList::Clear() {
  items_.clear();
  slots_.clear();
  used_ = 0;
}

size_t TVariantList::FindSlot(const Variant& v, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].first >= 0) {
    if (slots_[i].hash == hash && items_[static_cast<size_t>(slots_[i].first)] == v) return i;
    i = (i + 1) & mask;
  }
  return i;
}

void TVariantList::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.first < 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].first >= 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// Backward-shift deletion: the slots after i that probed past it move up, so no search stops early.
void TVariantList::FreeSlot(size_t i) {
  const size_t mask = slots_.size() - 1;
  for (size_t j = (i + 1) & mask; slots_[j].first >= 0; j = (j + 1) & mask) {
    size_t home = slots_[j].hash & mask;
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{};
  --used_;
}
