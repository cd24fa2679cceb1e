/*
 * Runs the index range of a loop in chunks, on oneTBB or on plain threads depending on the build.
 * Live ScopedConcurrency objects record their limits in a set guarded by a mutex and publish the
 * smallest in an atomic, so GetConcurrency reads it without locking.
 */
#include "KVXTaskParallel.h"

#include <set>

#if !KVX_TASKPARALLEL_PLAIN_THREADS
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace {

std::atomic<bool> gSerial{false};

// Live concurrency limits; the smallest one holds.
std::mutex& LimitsMutex() {
  static std::mutex m;
  return m;
}
std::multiset<int>& Limits() {
  static std::multiset<int> limits;
  return limits;
}
std::atomic<int> gLimit{0};  // 0: no limit

int HardwareThreads() {
#if KVX_TASKPARALLEL_PLAIN_THREADS
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
#else
  return std::max(1, tbb::this_task_arena::max_concurrency());
#endif
}

#if KVX_TASKPARALLEL_PLAIN_THREADS
// Plain workers: the caller and GetConcurrency() - 1 threads take chunks from a
// shared counter until the range is done or a call has thrown.
void RunOnThreads(std::int64_t iCount, void (*iFn)(void*, std::int64_t, std::int64_t), void* iContext) {
  const int threads = static_cast<int>(std::min<std::int64_t>(KVXTaskParallel::GetConcurrency(), iCount));
  // Aims at about eight chunks per thread, so that uneven work still balances. With 1000 elements
  // on 4 threads a chunk is 1000 / 32 = 31, giving 32 full chunks and a last one of 8; short
  // ranges fall back to chunks of 1.
  const std::int64_t chunk = std::max<std::int64_t>(1, iCount / (static_cast<std::int64_t>(threads) * 8));
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto work = [&]() {
    while (!stop.load(std::memory_order_relaxed)) {
      // The atomic add gives each chunk to exactly one worker. The counter can run past iCount,
      // hence the test on begin and the clamp on end.
      const std::int64_t begin = next.fetch_add(chunk);
      if (begin >= iCount) return;
      const std::int64_t end = std::min(iCount, begin + chunk);
      try {
        iFn(iContext, begin, end);
      } catch (...) {
        // An exception leaving a thread's function would end the program, so it is kept here for
        // the caller; later ones are dropped.
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) error = std::current_exception();
        stop = true;
        return;
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads - 1));
  try {
    // Starts at 1 because the caller is itself a worker.
    for (int k = 1; k < threads; ++k) workers.emplace_back(work);
  } catch (...) {
    // No more threads: the ones started and the caller finish the range.
  }
  work();
  // The workers use this function's locals by reference, so all must be joined before it returns
  // or rethrows. After the joins, error can be read without the lock.
  for (std::thread& w : workers) w.join();
  if (error) std::rethrow_exception(error);
}
#endif

}  // namespace

void KVXTaskParallel::SetSerial(bool iSerial) { gSerial = iSerial; }
bool KVXTaskParallel::IsSerial() { return gSerial.load(); }

int KVXTaskParallel::GetConcurrency() {
  const int hardware = HardwareThreads();
  const int limit = gLimit.load();
  return limit > 0 ? std::min(limit, hardware) : hardware;
}

struct KVXTaskParallel::ScopedConcurrency::Impl {
  int threads;
#if !KVX_TASKPARALLEL_PLAIN_THREADS
  tbb::global_control control;
  explicit Impl(int n)
      : threads(n), control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(n)) {}
#else
  explicit Impl(int n) : threads(n) {}
#endif
};

KVXTaskParallel::ScopedConcurrency::ScopedConcurrency(int iThreads) : _impl(new Impl(std::max(1, iThreads))) {
  std::lock_guard<std::mutex> lock(LimitsMutex());
  Limits().insert(_impl->threads);
  gLimit = *Limits().begin();
}

KVXTaskParallel::ScopedConcurrency::~ScopedConcurrency() {
  {
    std::lock_guard<std::mutex> lock(LimitsMutex());
    // Erasing through an iterator removes one entry only. Erasing by value would also drop the
    // equal limit of another live object.
    Limits().erase(Limits().find(_impl->threads));
    gLimit = Limits().empty() ? 0 : *Limits().begin();
  }
  delete _impl;
}

void KVXTaskParallel::RunChunks(std::int64_t iCount, RangeFn iFn, void* iContext) {
#if KVX_TASKPARALLEL_PLAIN_THREADS
  RunOnThreads(iCount, iFn, iContext);
#else
  // oneTBB cancels the loop's task group on the first exception and rethrows
  // it here once the running tasks have returned.
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, iCount),
                    [iFn, iContext](const tbb::blocked_range<std::int64_t>& r) { iFn(iContext, r.begin(), r.end()); });
#endif
}
