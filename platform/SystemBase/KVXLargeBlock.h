#pragma once
// Memory for large arrays that are read at random once filled (search trees,
// records in tree order). A block of at least kHugeThreshold bytes is mapped
// on its own, aligned to kHugePage and rounded up to a multiple of it, and
// the system is asked to back it with huge pages (transparent huge pages in
// "madvise" mode), which takes most of the address-translation misses and
// page faults off the walks and fills over it. Where that is not available,
// and for smaller blocks, the block comes from the ordinary heap, aligned to
// a cache line.
//
// The contents of a new block are unspecified. Allocator and Deleter put the
// blocks behind std::vector and std::unique_ptr<T[]>.
//
// Mapped blocks given back are kept for reuse, within a bound: at most
// kCacheBlocks of them and kCacheBytes in all (the oldest go back to the
// system first), each advised as free (the system may take its pages back
// whenever it needs them, and then gives fresh zero pages on the next write).
// A later Allocate of a mapped size takes the smallest kept block that holds
// it, its excess given back to the system, so that a build run again, or a
// later step of the same build, finds most of its pages already in place
// rather than faulted in and cleared anew. Safe on several threads at once;
// Trim gives every kept block back.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace KVXLargeBlock {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeThreshold = kHugePage;
constexpr int kCacheBlocks = 8;
constexpr std::size_t kCacheBytes = std::size_t{512} << 20;

// iBytes of memory aligned to at least 64 bytes, or null when none can be had
// (or iBytes is 0, or beyond any address space).
void* Allocate(std::size_t iBytes) noexcept;
// Gives back a block of Allocate(iBytes); null is ignored.
void Release(void* iBlock, std::size_t iBytes) noexcept;
// Gives back to the system every block kept for reuse; returns the bytes kept
// until then.
std::size_t Trim() noexcept;

// A count of the caller's that operator new does not see (a benchmark's
// memory peak, say) can follow the mapped blocks: the observer is told the
// mapped bytes of each such block as it is handed out (positive) and given
// back (negative), on the thread that does it. Blocks below kHugeThreshold
// come from operator new and are not reported. Null (the default) tells no
// one; set it while no mapped block is out, or the count will not balance.
using Observer = void (*)(long long iBytes);
void SetObserver(Observer iObserver) noexcept;

template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t iCount) {
    if (iCount > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = Allocate(iCount * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* iBlock, std::size_t iCount) noexcept { Release(iBlock, iCount * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// For arrays of trivially destructible T made by New.
template <class T>
struct Deleter {
  std::size_t count = 0;
  void operator()(T* iBlock) const noexcept { Release(iBlock, count * sizeof(T)); }
};
template <class T>
using Array = std::unique_ptr<T[], Deleter<T>>;

// An array of iCount T left uninitialised (T trivial), empty for 0 or when
// the memory cannot be had (then oFailed is set).
template <class T>
Array<T> New(std::size_t iCount, bool& oFailed) noexcept {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  oFailed = false;
  if (iCount == 0) return Array<T>(nullptr, Deleter<T>{0});
  if (iCount > static_cast<std::size_t>(-1) / sizeof(T)) {
    oFailed = true;
    return Array<T>(nullptr, Deleter<T>{0});
  }
  T* p = static_cast<T*>(Allocate(iCount * sizeof(T)));
  oFailed = p == nullptr;
  return Array<T>(p, Deleter<T>{p ? iCount : 0});
}

}  // namespace KVXLargeBlock
