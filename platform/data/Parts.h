#pragma once
// Work split in parts that run at once: a keystroke's filter over a million rows, a long answer
// written from rows already fetched.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// How many parts `items` are cut into: each of at least minPerPart items, no more than maxParts
// nor the machine's cores; 1 when there is not enough to share.
inline size_t PartCount(size_t items, size_t minPerPart, size_t maxParts) {
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());  // reads a file: once
  return std::max<size_t>(1, std::min({maxParts, cores, items / minPerPart}));
}

// Runs part(k) for every k below parts: part 0 and any part no thread can be had for on the
// calling thread, the others on threads of their own. Returns once every part has ended; the
// first part's error (by number) is thrown then.
// The rule for every part: it never calls back into the store it reads (no cell write, no cache,
// no lazily built index) and writes only its own part's state (its stretch of the output, its own
// fork or writer); what the parts share, they only read.
template <class Part>
void RunParts(size_t parts, const Part& part) {
  std::vector<std::exception_ptr> failed(parts);
  auto run = [&](size_t k) {
    try {
      part(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  size_t k = 1;
  try {
    for (; k < parts; ++k) threads.emplace_back(run, k);
  } catch (const std::system_error&) {
    // No more threads to be had: the parts left run here.
  }
  for (; k < parts; ++k) run(k);
  if (parts > 0) run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}
