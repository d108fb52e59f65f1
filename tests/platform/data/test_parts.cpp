// Work in parts: every part runs once, the first on the calling thread, and an error comes back
// only after every part has ended (the lowest-numbered one when several fail).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/data/Parts.h"

namespace {

TEST(Parts, EveryPartRunsOnceAndTheFirstOnTheCallingThread) {
  for (size_t parts : {0u, 1u, 2u, 8u}) {
    std::atomic<int> runs{0};
    std::mutex m;
    std::set<size_t> seen;
    std::thread::id first;
    RunParts(parts, [&](size_t k) {
      ++runs;
      std::lock_guard<std::mutex> lock(m);
      seen.insert(k);
      if (k == 0) first = std::this_thread::get_id();
    });
    EXPECT_EQ(runs.load(), int(parts));
    EXPECT_EQ(seen.size(), parts);
    if (parts > 0) {
      EXPECT_EQ(first, std::this_thread::get_id());
    }
  }
}

TEST(Parts, AnErrorComesBackAfterEveryPartHasEnded) {
  std::atomic<int> ended{0};
  try {
    RunParts(6, [&](size_t k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(k == 5 ? 50 : 0));
      ++ended;
      if (k == 4 || k == 2) throw std::runtime_error("part " + std::to_string(k));
    });
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 2");
    EXPECT_EQ(ended.load(), 6);
  }
}

}  // namespace
