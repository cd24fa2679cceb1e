#include "KVXLargeBlock.h"

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace KVXLargeBlock {

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kLargest = static_cast<std::size_t>(-1) / 4;

std::size_t MappedSize(std::size_t iBytes) { return (iBytes + kHugePage - 1) / kHugePage * kHugePage; }

std::atomic<Observer> gObserver{nullptr};

void Tell(long long iBytes) noexcept {
  if (const Observer observer = gObserver.load(std::memory_order_acquire)) observer(iBytes);
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)

// The mapped blocks kept for reuse, oldest first (one more place for the
// block being given back before the oldest leave).
struct Kept {
  void* block;
  std::size_t size;  // mapped
};
Kept gKept[kCacheBlocks + 1];
int gNbKept = 0;
std::size_t gKeptBytes = 0;
std::atomic_flag gKeptLock = ATOMIC_FLAG_INIT;

// Held only to look through or change the list, never around a system call.
class KeptGuard {
 public:
  KeptGuard() {
    while (gKeptLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~KeptGuard() { gKeptLock.clear(std::memory_order_release); }
  KeptGuard(const KeptGuard&) = delete;
  KeptGuard& operator=(const KeptGuard&) = delete;
};

// Takes entry k off the list (under the lock).
Kept TakeEntry(int k) {
  const Kept entry = gKept[k];
  for (int i = k + 1; i < gNbKept; ++i) gKept[i - 1] = gKept[i];
  --gNbKept;
  gKeptBytes -= entry.size;
  return entry;
}

// The smallest kept block of at least iSize mapped bytes, cut to iSize; null
// when none is kept.
void* TakeKept(std::size_t iSize) noexcept {
  Kept found{nullptr, 0};
  {
    KeptGuard guard;
    int best = -1;
    for (int k = 0; k < gNbKept; ++k)
      if (gKept[k].size >= iSize && (best < 0 || gKept[k].size < gKept[best].size)) best = k;
    if (best >= 0) found = TakeEntry(best);
  }
  if (found.block && found.size > iSize) ::munmap(static_cast<char*>(found.block) + iSize, found.size - iSize);
  return found.block;
}

// Keeps a block of iSize mapped bytes; the oldest kept go back to the system
// while the bound is passed.
void Keep(void* iBlock, std::size_t iSize) noexcept {
#if defined(MADV_FREE)
  ::madvise(iBlock, iSize, MADV_FREE);
#endif
  Kept leaving[kCacheBlocks + 1];
  int nbLeaving = 0;
  {
    KeptGuard guard;
    gKept[gNbKept++] = Kept{iBlock, iSize};
    gKeptBytes += iSize;
    while (gNbKept > kCacheBlocks || gKeptBytes > kCacheBytes) leaving[nbLeaving++] = TakeEntry(0);
  }
  for (int k = 0; k < nbLeaving; ++k) ::munmap(leaving[k].block, leaving[k].size);
}

#endif

}  // namespace

void* Allocate(std::size_t iBytes) noexcept {
  // Beyond any address space; the aligned new of some libraries rounds such
  // a size up past zero and hands out a tiny block.
  if (iBytes == 0 || iBytes > kLargest) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (iBytes >= kHugeThreshold) {
    const std::size_t size = MappedSize(iBytes);
    if (void* kept = TakeKept(size)) {
      Tell(static_cast<long long>(size));
      return kept;
    }
    // Mapped with a huge page of slack, then trimmed to an aligned block.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same.
    ::madvise(block, size, MADV_HUGEPAGE);
    Tell(static_cast<long long>(size));
    return block;
  }
#endif
  return ::operator new(iBytes, std::align_val_t(kLine), std::nothrow);
}

void Release(void* iBlock, std::size_t iBytes) noexcept {
  if (!iBlock) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (iBytes >= kHugeThreshold && iBytes <= kLargest) {
    const std::size_t size = MappedSize(iBytes);
    Tell(-static_cast<long long>(size));
    if (size <= kCacheBytes)
      Keep(iBlock, size);
    else
      ::munmap(iBlock, size);
    return;
  }
#endif
  ::operator delete(iBlock, std::align_val_t(kLine));
}

void SetObserver(Observer iObserver) noexcept { gObserver.store(iObserver, std::memory_order_release); }

std::size_t Trim() noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  Kept leaving[kCacheBlocks + 1];
  int nbLeaving = 0;
  std::size_t bytes = 0;
  {
    KeptGuard guard;
    bytes = gKeptBytes;
    while (gNbKept > 0) leaving[nbLeaving++] = TakeEntry(0);
  }
  for (int k = 0; k < nbLeaving; ++k) ::munmap(leaving[k].block, leaving[k].size);
  return bytes;
#else
  return 0;
#endif
}

}  // namespace KVXLargeBlock
