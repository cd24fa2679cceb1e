#include "KVXLargeBlock.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace KVXLargeBlock {

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kLargest = static_cast<std::size_t>(-1) / 4;

std::size_t MappedSize(std::size_t iBytes) { return (iBytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* Allocate(std::size_t iBytes) noexcept {
  // Beyond any address space; the aligned new of some libraries rounds such
  // a size up past zero and hands out a tiny block.
  if (iBytes == 0 || iBytes > kLargest) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (iBytes >= kHugeThreshold) {
    // Mapped with a huge page of slack, then trimmed to an aligned block.
    const std::size_t size = MappedSize(iBytes);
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
    return block;
  }
#endif
  return ::operator new(iBytes, std::align_val_t(kLine), std::nothrow);
}

void Release(void* iBlock, std::size_t iBytes) noexcept {
  if (!iBlock) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (iBytes >= kHugeThreshold && iBytes <= kLargest) {
    ::munmap(iBlock, MappedSize(iBytes));
    return;
  }
#endif
  ::operator delete(iBlock, std::align_val_t(kLine));
}

}  // namespace KVXLargeBlock
