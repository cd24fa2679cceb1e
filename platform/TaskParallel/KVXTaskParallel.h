#pragma once
// The task-parallel runtime of the platform: one loop wrapper over oneTBB and
// the runtime's concurrent containers.
//
// Loops:
// - KVXTaskParallel::For(n, body) calls body(i) for every i in [0, n);
// - KVXTaskParallel::ForEach(items, body) calls body(items[k]) for every entry;
// both return when every call has returned. A loop of one element runs in the
// caller's thread; so does every loop while the serial switch is on
// (SetSerial), or when the concurrency is limited to 1.
//
// Exceptions: the first exception a call throws stops the loop (calls not yet
// started are not made; calls already running on other workers finish) and is
// rethrown in the caller's thread once the loop has stopped.
//
// Workers: oneTBB's scheduler, or plain std::thread workers in a
// ThreadSanitizer build (KVX_TSAN, or the compiler's own TSan switch): a
// oneTBB that is not itself built with TSan shows false races inside its
// scheduler, so that build checks the library's code only. Both honour
// ScopedConcurrency.
//
// Containers (oneTBB builds only): KVXConcurrentHashMap, KVXConcurrentHashSet
// and KVXConcurrentVector, safe under concurrent inserts and lookups (not under
// concurrent erasure). Counters shared by workers are std::atomic.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define KVX_TASKPARALLEL_PLAIN_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVX_TASKPARALLEL_PLAIN_THREADS 1
#endif
#endif
#if defined(KVX_TSAN) && KVX_TSAN
#undef KVX_TASKPARALLEL_PLAIN_THREADS
#define KVX_TASKPARALLEL_PLAIN_THREADS 1
#endif
#if !defined(KVX_HAVE_TBB)
#undef KVX_TASKPARALLEL_PLAIN_THREADS
#define KVX_TASKPARALLEL_PLAIN_THREADS 1
#endif

#if defined(KVX_HAVE_TBB)
#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_unordered_set.h>
#include <tbb/concurrent_vector.h>
#endif

class KVXTaskParallel {
 public:
  // Serial switch, process-wide: while on, every loop runs in the caller's thread.
  static void SetSerial(bool iSerial);
  static bool IsSerial();

  // Number of threads a loop may use now (at least 1).
  static int GetConcurrency();

  // Limits the threads of every loop to iThreads (at least 1) while the object
  // lives, process-wide (over oneTBB: a tbb::global_control). Limits nest; the
  // smallest live one holds.
  class ScopedConcurrency {
   public:
    explicit ScopedConcurrency(int iThreads);
    ~ScopedConcurrency();
    ScopedConcurrency(const ScopedConcurrency&) = delete;
    ScopedConcurrency& operator=(const ScopedConcurrency&) = delete;

   private:
    struct Impl;
    Impl* _impl;
  };

  // body(i) for i in [0, iCount).
  template <class F>
  static void For(std::int64_t iCount, F&& iBody) {
    if (iCount <= 0) return;
    if (iCount == 1 || IsSerial() || GetConcurrency() <= 1) {
      for (std::int64_t i = 0; i < iCount; ++i) iBody(i);
      return;
    }
    Chunked(iCount, [&iBody](std::int64_t iBegin, std::int64_t iEnd) {
      for (std::int64_t i = iBegin; i < iEnd; ++i) iBody(i);
    });
  }

  // body(item) for every item of iItems.
  template <class T, class F>
  static void ForEach(const std::vector<T>& iItems, F&& iBody) {
    const T* items = iItems.data();
    For(static_cast<std::int64_t>(iItems.size()), [items, &iBody](std::int64_t i) { iBody(items[i]); });
  }

 private:
  // Runs iRange(begin, end) over sub-ranges of [0, iCount) on the workers.
  using RangeFn = void (*)(void*, std::int64_t, std::int64_t);
  static void RunChunks(std::int64_t iCount, RangeFn iFn, void* iContext);

  template <class R>
  static void Chunked(std::int64_t iCount, R&& iRange) {
    using Body = std::remove_reference_t<R>;
    RunChunks(
        iCount, [](void* c, std::int64_t b, std::int64_t e) { (*static_cast<Body*>(c))(b, e); },
        static_cast<void*>(&iRange));
  }
};

#if defined(KVX_HAVE_TBB)
template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
using KVXConcurrentHashMap = tbb::concurrent_unordered_map<K, V, H, E>;
template <class K, class H = std::hash<K>, class E = std::equal_to<K>>
using KVXConcurrentHashSet = tbb::concurrent_unordered_set<K, H, E>;
template <class T>
using KVXConcurrentVector = tbb::concurrent_vector<T>;
#endif
