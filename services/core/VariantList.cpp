#include "services/core/VariantList.h"

#include <algorithm>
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

void TVariantList::Reserve(int count) {
  if (count <= 0) return;
  items_.reserve(static_cast<size_t>(count));
  size_t want = 16;
  while (want < static_cast<size_t>(count) * 2) want <<= 1;
  if (slots_.size() < want) Rehash(want);
}

TVariantList::Batch::~Batch() {
  try {
    Commit();
  } catch (...) {
    // Out of memory: the batch's values are out of the list again.
  }
}

void TVariantList::Batch::Reserve(size_t count) {
  list_.items_.reserve(list_.items_.size() + count);
  hashes_.reserve(hashes_.size() + count);
}

void TVariantList::Batch::Add(Variant v) {
  hashes_.push_back(Spread(v.Hash()));
  try {
    list_.items_.push_back(std::move(v));
  } catch (...) {
    hashes_.pop_back();
    throw;
  }
}

void TVariantList::Batch::Commit() {
  if (hashes_.empty()) return;
  TVariantList& l = list_;
  std::vector<std::pair<size_t, int>> order;
  try {
    l.Reserve(l.Count());
    // The new entries in the order of their home slots (a counting sort on the slot's high bits):
    // the probes then walk the table from one end to the other.
    const size_t mask = l.slots_.size() - 1;
    int shift = 0;
    while ((mask >> shift) >= 16384) ++shift;
    std::vector<uint32_t> start((mask >> shift) + 2, 0);
    for (size_t h : hashes_) ++start[((h & mask) >> shift) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    order.resize(hashes_.size());
    for (size_t k = 0; k < hashes_.size(); ++k)
      order[start[(hashes_[k] & mask) >> shift]++] = {hashes_[k], base_ + static_cast<int>(k)};
  } catch (...) {
    l.items_.erase(l.items_.begin() + base_, l.items_.end());
    hashes_.clear();
    throw;
  }
  // Nothing below allocates: the list is never left half indexed. The slots a few entries ahead
  // are fetched early: within a stretch of the table the entries still come in no order.
  const size_t mask = l.slots_.size() - 1;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + 16 < order.size()) __builtin_prefetch(&l.slots_[order[k + 16].first & mask], 1);
    const auto& [hash, index] = order[k];
    Slot& s = l.slots_[l.FindSlot(l.items_[static_cast<size_t>(index)], hash)];
    if (s.first < 0) {
      s = {hash, index, 1};
      ++l.used_;
    } else {
      // Equal values met out of order: the first stays the earliest.
      s.first = std::min(s.first, index);
      ++s.count;
    }
  }
  hashes_.clear();
  base_ = l.Count();
}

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

void TVariantList::Grow() { Rehash(slots_.empty() ? 16 : slots_.size() * 2); }

void TVariantList::Rehash(size_t size) {
  // An empty index of about that size (the list was cleared) is reused: no fresh pages to fault in.
  if (used_ == 0 && slots_.capacity() >= size && slots_.capacity() <= size * 2) {
    slots_.assign(size, Slot{});
    return;
  }
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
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
