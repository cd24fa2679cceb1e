/*
 * Eight threads bump one plain counter under a scoped lock, so a lost update changes the total.
 * Plain, recursive and disabled locks are then probed with TryLock, from a second thread or again
 * by the holder.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KVXMutex.h"

namespace {

// Unsynchronised read-modify-write under the lock: any lost update shows.
TEST(KVXMutexParallel, ExcludesOtherThreads) {
  KVXMutex mutex(0, 1, 0);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        KVXMutexLock lock(mutex);
        const long seen = counter;
        counter = seen + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(KVXMutexParallel, RecursiveAndTryLock) {
  KVXMutex plain;
  EXPECT_FALSE(plain.IsRecursive());
  plain.Lock();
  // Starts true, so only a refused TryLock can make it false. Each probing thread is joined at
  // once, so its write is complete before the check.
  bool other = true;
  std::thread([&] { other = plain.TryLock(); }).join();
  EXPECT_FALSE(other);
  plain.Unlock();
  std::thread([&] {
    other = plain.TryLock();
    if (other) plain.Unlock();
  }).join();
  EXPECT_TRUE(other);

  KVXMutex recursive(1, 1, 0);
  EXPECT_TRUE(recursive.IsRecursive());
  recursive.Lock();
  EXPECT_TRUE(recursive.TryLock());
  recursive.Unlock();
  recursive.Unlock();

  // A disabled lock never blocks.
  KVXMutex disabled(0, 0, 0);
  disabled.Lock();
  disabled.Lock();
  EXPECT_TRUE(disabled.TryLock());
  disabled.Unlock();
}

}  // namespace
