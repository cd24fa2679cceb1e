// The loop wrapper of the task-parallel runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "KVXTaskParallel.h"

namespace {

// Checks the parallel loop by its visible effects: which indices the body saw, on which thread it
// ran and what reached the caller. The bodies may run on several threads at once, so they count in
// atomics, which the tests read after For or ForEach has returned. Scoped limits cap the
// concurrency, so the same checks run with one thread and with several.
TEST(KVXTaskParallelLoopParallel, EveryIndexOnceAtAnyConcurrency) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    KVXTaskParallel::ScopedConcurrency limit(threads);
    // Only an upper bound is checked, since the runtime may grant fewer threads than the limit
    // allows.
    EXPECT_LE(KVXTaskParallel::GetConcurrency(), threads);
    for (std::int64_t n : {0, 1, 2, 7, 1000, 100003}) {
      std::vector<std::atomic<int>> seen(static_cast<std::size_t>(n));
      KVXTaskParallel::For(n, [&seen](std::int64_t i) { ++seen[static_cast<std::size_t>(i)]; });
      int wrong = 0;
      for (auto& s : seen) wrong += s.load() != 1;
      EXPECT_EQ(wrong, 0) << n;
    }
    std::vector<int> items{5, 6, 7, 8};
    std::atomic<int> sum{0};
    KVXTaskParallel::ForEach(items, [&sum](int v) { sum += v; });
    EXPECT_EQ(sum.load(), 26);
  }
}

TEST(KVXTaskParallelLoopParallel, OneElementSerialSwitchAndOneThreadRunInTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  auto body = [&](std::int64_t) {
    if (std::this_thread::get_id() != caller) ++elsewhere;
  };
  KVXTaskParallel::For(1, body);
  EXPECT_EQ(elsewhere.load(), 0);
  KVXTaskParallel::SetSerial(true);
  EXPECT_TRUE(KVXTaskParallel::IsSerial());
  KVXTaskParallel::For(10000, body);
  KVXTaskParallel::SetSerial(false);
  EXPECT_EQ(elsewhere.load(), 0);
  {
    KVXTaskParallel::ScopedConcurrency limit(1);
    EXPECT_EQ(KVXTaskParallel::GetConcurrency(), 1);
    KVXTaskParallel::For(10000, body);
  }
  EXPECT_EQ(elsewhere.load(), 0);
}

TEST(KVXTaskParallelLoopParallel, LimitsNestAndTheSmallestHolds) {
  const int full = KVXTaskParallel::GetConcurrency();
  {
    KVXTaskParallel::ScopedConcurrency a(2);
    {
      KVXTaskParallel::ScopedConcurrency b(1);
      EXPECT_EQ(KVXTaskParallel::GetConcurrency(), 1);
    }
    // With b gone the limit of a holds again; the min covers a runtime whose full concurrency is
    // 1.
    EXPECT_EQ(KVXTaskParallel::GetConcurrency(), std::min(2, full));
  }
  EXPECT_EQ(KVXTaskParallel::GetConcurrency(), full);
}

TEST(KVXTaskParallelLoopParallel, FirstExceptionStopsTheLoopAndIsRethrownInTheCaller) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    KVXTaskParallel::ScopedConcurrency limit(threads);
    std::atomic<std::int64_t> calls{0};
    try {
      KVXTaskParallel::For(1000000, [&calls](std::int64_t i) {
        ++calls;
        if (i == 10) throw std::runtime_error("worker failed");
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "worker failed");
    }
    // The count goes up before the throw, so a loop that carried on through the other indices
    // would reach exactly 1000000.
    EXPECT_LT(calls.load(), 1000000);
  }
}

}  // namespace
