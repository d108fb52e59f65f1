// Orderings of the shared rows: a filter and a sort applied once, shared by every recordset that
// asks for the same pair, with alive counts (a Fenwick tree) kept in step with deletions.

#include <algorithm>
#include <numeric>

#include "platform/data/RecordsetStore.h"

// ---------------------------------------------------------------------------------------------
// Fenwick

void Fenwick::Build(const std::vector<uint8_t>& alive) {
  n_ = alive.size();
  tree_.assign(n_ + 1, 0);
  total_ = 0;
  for (size_t i = 1; i <= n_; ++i) {
    tree_[i] += alive[i - 1];
    total_ += alive[i - 1];
    // i & (~i + 1) is the lowest set bit of i, so j is the next node that also covers i's slots.
    // Each node is complete when reached and passes its count up once, which makes one pass
    // enough. Alive {1,0,1} gives nodes 1, 1, 1 and a total of 2.
    size_t j = i + (i & (~i + 1));
    if (j <= n_) tree_[j] += tree_[i];
  }
  // log_ becomes the largest power of two not above n_ (1 for an empty tree), the first stride
  // FindKth tries.
  log_ = 1;
  while ((log_ << 1) <= n_) log_ <<= 1;
}

// Every slot alive: each node counts the slots it covers, its index's lowest set bit.
void Fenwick::BuildAllAlive(size_t n) {
  n_ = n;
  // resize keeps old counts, so a reused tree is right only because node 0 and all nodes up to n_
  // are written again below.
  tree_.resize(n_ + 1);
  tree_[0] = 0;
  for (size_t i = 1; i <= n_; ++i) tree_[i] = static_cast<int32_t>(i & (~i + 1));
  total_ = static_cast<long>(n_);
  log_ = 1;
  while ((log_ << 1) <= n_) log_ <<= 1;
}

void Fenwick::Append(int alive) {
  // Nodes are numbered from 1. A tree that was never built needs the unused node 0 first, or the
  // new count would land one place too low.
  if (tree_.empty()) tree_.push_back(0);
  size_t i = ++n_;
  // For the sixth slot low is 2, so the node covers the fifth and sixth: alive + Prefix(4) -
  // Prefix(3). Both calls read older nodes only, so they work before the new node is pushed.
  size_t low = i & (~i + 1);
  // tree_[i] covers the slots (i - low, i]: the new one and those before it in that range.
  long sum = alive + (i - 1 > 0 ? Prefix(i - 2) : 0) - (i - low > 0 ? Prefix(i - low - 1) : 0);
  tree_.push_back(static_cast<int32_t>(sum));
  total_ += alive;
  // Zero doubled stays zero, and the loop below would never end.
  if (log_ == 0) log_ = 1;
  while ((log_ << 1) <= n_) log_ <<= 1;
}

// Climbs through the nodes whose ranges contain the slot. The slot must be below n_, because
// total_ changes before the bound is looked at.
void Fenwick::Add(size_t slot, int delta) {
  total_ += delta;
  for (size_t i = slot + 1; i <= n_; i += i & (~i + 1)) tree_[i] += delta;
}

// Counts the alive slots from 0 up to and including slot; a slot past the end gives the whole
// count.
long Fenwick::Prefix(size_t slot) const {
  long s = 0;
  for (size_t i = slot + 1 > n_ ? n_ : slot + 1; i > 0; i -= i & (~i + 1)) s += tree_[i];
  return s;
}

// Returns the zero-based slot of the k-th alive one, k counting from 1, or n_ when there is none.
// With alive {1,0,1} and k = 2, stride 2 skips one alive slot (pos 2, rem 1), stride 1 skips
// nothing, and the answer is slot 2.
size_t Fenwick::FindKth(long k) const {
  if (k < 1 || k > total_) return n_;
  size_t pos = 0;
  long rem = k;
  for (size_t step = log_; step; step >>= 1) {
    // Strictly less: a node holding exactly rem alive slots contains the wanted one and must not
    // be skipped.
    if (pos + step <= n_ && tree_[pos + step] < rem) {
      pos += step;
      rem -= tree_[pos];
    }
  }
  return pos;
}

// ---------------------------------------------------------------------------------------------
// Orderings

void RecordsetStore::Sync(RowOrdering& o) const {
  // deletesApplied is this ordering's own position in the shared log, so a deletion is subtracted
  // once however often Sync runs. Rows the filter left out have no slot and are passed over.
  for (; o.deletesApplied < deleteLog.size(); ++o.deletesApplied) {
    uint32_t slot = o.SlotOf(deleteLog[o.deletesApplied]);
    if (slot != RowOrdering::kNoSlot) o.alive.Add(slot, -1);
  }
}

void RecordsetStore::Recount(RowOrdering& o) const {
  std::vector<uint8_t> alive(o.Size());
  for (size_t slot = 0; slot < alive.size(); ++slot) alive[slot] = !deleted[o.RowAt(slot)];
  o.alive.Build(alive);
  // The flags just counted already include the logged deletions; without this Sync would subtract
  // them a second time.
  o.deletesApplied = deleteLog.size();
}

void RecordsetStore::SetSortCaptions(int field, Recordset::SortCaptions captions) {
  if (captions) sortCaptions[field] = std::move(captions);
  else sortCaptions.erase(field);
  // The cache key holds only the filter and sort texts, so an ordering made with the old captions
  // would be found again.
  cache_.clear();
  recent_.clear();
}

void RecordsetStore::Reorder() {
  // identity_ stays: it lists rows in store order, which changed values cannot alter.
  ++rowsVersion;
  cache_.clear();
  recent_.clear();
}

std::shared_ptr<RowOrdering> RecordsetStore::Ordering(const std::string& filter, const std::string& sort,
                                                      const std::function<bool(uint32_t)>* keep) {
  // Built anew for each call, since the cache key could not tell one function from another.
  if (keep && *keep) return Build(filter, sort, keep);
  if (filter.empty() && sort.empty()) {
    if (auto o = identity_.lock()) {
      while (o->alive.size() < rowCount) o->alive.Append(1);
      // Runs after the appended rows are counted, because a logged deletion of a new row needs its
      // slot in the tree.
      Sync(*o);
      return o;
    }
    auto o = Build(filter, sort);
    identity_ = o;
    return o;
  }
  auto key = std::make_pair(filter, sort);
  std::shared_ptr<RowOrdering> o;
  auto it = cache_.find(key);
  if (it != cache_.end()) o = it->second.lock();
  if (o) {
    Sync(*o);
  } else {
    o = Build(filter, sort);
    cache_[key] = o;
  }
  // cache_ holds weak pointers, and recent_ keeps the last four orderings alive after their
  // recordsets let go. Removing o first stops it from taking two of the four places.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), o), recent_.end());
  recent_.insert(recent_.begin(), o);
  if (recent_.size() > 4) recent_.pop_back();
  return o;
}

std::shared_ptr<RowOrdering> RecordsetStore::Build(const std::string& filter, const std::string& sort,
                                                   const std::function<bool(uint32_t)>* keep) {
  auto o = std::make_shared<RowOrdering>();
  o->deletesApplied = deleteLog.size();
  const bool judged = keep && *keep;
  if (filter.empty() && sort.empty() && !judged) {
    o->identity = true;
    // Deleted rows keep a slot here, counted as 0, so that slot and row number stay equal.
    std::vector<uint8_t> alive(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r) alive[r] = !deleted[r];
    o->alive.Build(alive);
    return o;
  }
  FilterPtr expr;
  if (!filter.empty()) expr = ParseFilter(*this, filter);
  std::vector<SortKey> keys;
  if (!sort.empty()) keys = ParseSort(*this, sort);
  // A keystroke in a combo builds one of these over every row: the plain cases take one pass.
  std::vector<uint32_t> rows;
  if (deleteLog.empty()) {
    rows.resize(rowCount);
    std::iota(rows.begin(), rows.end(), 0u);
  } else {
    rows.reserve(rowCount - deleteLog.size());
    for (uint32_t r = 0; r < rowCount; ++r)
      if (!deleted[r]) rows.push_back(r);
  }
  if (expr) {
    // Hides the parameter of the same name inside this block; the caller's function is applied
    // further down.
    std::vector<uint8_t> keep;
    EvaluateFilter(*expr, *this, rows, keep);
    size_t w = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (keep[i]) rows[w++] = rows[i];
    rows.resize(w);
  }
  if (judged) {
    // w never overtakes the row being read, so the list can be packed in place.
    size_t w = 0;
    for (uint32_t r : rows)
      if ((*keep)(r)) rows[w++] = r;
    rows.resize(w);
  }
  if (!keys.empty()) {
    SortRows(*this, keys, rows);
    // Sorted rows cannot be searched by number, so the reverse table is stored: rows {7, 2} give
    // slotOf[7] = 0 and slotOf[2] = 1.
    o->slotOf.assign(rowCount, RowOrdering::kNoSlot);
    for (size_t i = 0; i < rows.size(); ++i) o->slotOf[rows[i]] = static_cast<uint32_t>(i);
  } else {
    o->ascending = true;  // a row's slot is found by halving
  }
  o->alive.BuildAllAlive(rows.size());
  o->rows = std::move(rows);
  return o;
}
