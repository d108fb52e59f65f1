#pragma once
// An ordered list of Variants (the ticked rows' keys). IndexOf compares by value, arrays element by
// element; Contains answers in constant time from a hash index kept beside the list.

#include <cstddef>
#include <vector>

#include "platform/data/Variant.h"

class TVariantList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  int Add(const Variant& v) { return Add(Variant(v)); }
  int Add(Variant&& v);
  void Delete(int index);                 // std::out_of_range for a bad index
  const Variant& Get(int index) const;    // std::out_of_range for a bad index
  const Variant& operator[](int index) const { return Get(index); }
  int IndexOf(const Variant& v) const;    // the first equal entry, -1 when absent
  bool Contains(const Variant& v) const;  // O(1)
  void Clear();
  void Reserve(int count);  // room for count entries without growing the index on the way

  // Many values added together, in order, as Add one by one would add them: each goes into the
  // list at once and is hashed while it is fresh in the cache; Commit (or the batch's end) gives
  // them to the index in the order of their slots, so that many keys cost no look-up at random.
  // Nothing else changes the list while a batch adds to it.
  class Batch {
   public:
    explicit Batch(TVariantList& list) : list_(list), base_(list.Count()) {}
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void Reserve(size_t count);
    void Add(Variant v);
    void Commit();  // std::bad_alloc takes the values of the batch out again

   private:
    TVariantList& list_;
    int base_;                    // the first value of the batch
    std::vector<size_t> hashes_;  // the values' hashes, from base_ on
  };
  const std::vector<Variant>& Items() const { return items_; }

 private:
  // One slot per distinct value: its hash, its first index in items_ (-1: the slot is free) and
  // how often it stands in the list. Open addressing with linear probing, at most half full.
  struct Slot {
    size_t hash = 0;
    int first = -1;
    int count = 0;
  };
  size_t FindSlot(const Variant& v, size_t hash) const;  // v's slot, or the free slot where it belongs
  void Grow();
  void Rehash(size_t size);  // a power of two
  void FreeSlot(size_t i);

  std::vector<Variant> items_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};
