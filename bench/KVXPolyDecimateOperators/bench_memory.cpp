// Live and peak bytes of everything this benchmark program allocates through
// operator new (aligned or not) and of the mapped large blocks, for the
// peak-memory counters of the decimation benchmarks.
#include "bench_memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "KVXLargeBlock.h"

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
// Adds iBytes to the live count, then raises the peak to the new total. A failed
// compare_exchange_weak reloads peak, so the loop ends once this total is stored or another thread
// has stored one at least as high. With live at 90 and peak at 100, Count(32) makes both 122.
void Count(long long iBytes) {
  const long long live = bench::LiveBytes() += iBytes;
  long long peak = bench::PeakBytes().load();
  while (live > peak && !bench::PeakBytes().compare_exchange_weak(peak, live)) {
  }
}
void* CountedAlloc(std::size_t iSize) {
  // malloc(0) may return null, which the next line would take for a failure, so an empty request
  // asks for one byte.
  void* p = std::malloc(iSize ? iSize : 1);
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, not iSize, because CountedFree has just the pointer and must
  // subtract the same amount.
  Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void* CountedAlignedAlloc(std::size_t iSize, std::align_val_t iAlign) {
  // posix_memalign refuses an alignment below the size of a pointer, so 4 becomes 8 on a 64-bit
  // platform.
  const std::size_t align = std::max(static_cast<std::size_t>(iAlign), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, iSize ? iSize : 1) != 0) throw std::bad_alloc();
  Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
// The nothrow forms: the allocation's failure as null.
template <class Alloc>
void* OrNull(Alloc&& iAlloc) noexcept {
  // The callers are noexcept, so an exception that got past this point would end the program.
  try {
    return iAlloc();
  } catch (...) {
    return nullptr;
  }
}
// The large blocks that are mapped rather than allocated.
const bool gLargeBlocksCounted = [] {
  // Registered by the initialiser of a static, so main needs no call. The mapped bytes go through
  // the same Count as operator new.
  KVXLargeBlock::SetObserver([](long long iBytes) { Count(iBytes); });
  return true;
}();
void CountedFree(void* p) noexcept {
  if (!p) return;
  // The size must be read before free, after which p is no longer valid. The peak stays as it is.
  bench::LiveBytes() -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t iSize) { return CountedAlloc(iSize); }
void* operator new[](std::size_t iSize) { return CountedAlloc(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  return OrNull([&] { return CountedAlloc(iSize); });
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  return OrNull([&] { return CountedAlloc(iSize); });
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
// The size passed in is ignored, since the block itself gives the amount that was counted.
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void* operator new(std::size_t iSize, std::align_val_t iAlign) { return CountedAlignedAlloc(iSize, iAlign); }
void* operator new[](std::size_t iSize, std::align_val_t iAlign) { return CountedAlignedAlloc(iSize, iAlign); }
void* operator new(std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return OrNull([&] { return CountedAlignedAlloc(iSize, iAlign); });
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign, const std::nothrow_t&) noexcept {
  return OrNull([&] { return CountedAlignedAlloc(iSize, iAlign); });
}
// Blocks from posix_memalign are released with free too, so the aligned forms share CountedFree.
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
