// Live and peak bytes of everything this benchmark program allocates through
// operator new, for the peak-memory counters of the decimation benchmarks.
#include "bench_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace bench {
std::atomic<long long>& LiveBytes() {
  static std::atomic<long long> live{0};
  return live;
}
std::atomic<long long>& PeakBytes() {
  static std::atomic<long long> peak{0};
  return peak;
}
}  // namespace bench

namespace {
void* CountedAlloc(std::size_t iSize) {
  void* p = std::malloc(iSize ? iSize : 1);
  if (!p) throw std::bad_alloc();
  const long long live = bench::LiveBytes() += static_cast<long long>(malloc_usable_size(p));
  long long peak = bench::PeakBytes().load();
  while (live > peak && !bench::PeakBytes().compare_exchange_weak(peak, live)) {
  }
  return p;
}
void CountedFree(void* p) noexcept {
  if (!p) return;
  bench::LiveBytes() -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t iSize) { return CountedAlloc(iSize); }
void* operator new[](std::size_t iSize) { return CountedAlloc(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(iSize);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(iSize);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
