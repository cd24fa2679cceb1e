#pragma once
// Growable array of items of one type, numbered from 1, kept in fixed-size
// pages behind a page table: an item never moves once appended (until
// RemoveAll), and growth copies page pointers only, never items.
//
// Page geometry per item type (class-wide, computed once at load):
//   V         = 512 / sizeof(T), rounded down (0 for items above 512 bytes)
//   Shift()   = bit length of V, at least 1
//   PageSize()= 2^Shift()  (the smallest power of two above V)
//   Mask()    = PageSize() - 1
// Item i lives in page (i - 1) >> Shift() at slot (i - 1) & Mask().
//
// Pages of class types are default-constructed whole when allocated and
// destroyed whole by RemoveAll; pages of trivial types (pointers, plain
// records) are left uninitialised. The array never owns what pointer items
// designate. There is no destructor: the holder calls RemoveAll (after
// deleting what its pointer items designate, when it owns that). No locking;
// one thread at a time per instance. The constants are dynamic-initialised, so
// no paged array may be appended to from another object's static initialiser.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace kvx_paged_array_detail {
// Deliberately not constexpr: the page geometry is set when the library loads.
unsigned ComputeShift(std::size_t iItemSize);
}  // namespace kvx_paged_array_detail

template <class T>
class KVXPolyPagedArray {
 public:
  KVXPolyPagedArray() = default;
  // Copies would share pages; the holders never copy an array.
  KVXPolyPagedArray(const KVXPolyPagedArray&) = delete;
  KVXPolyPagedArray& operator=(const KVXPolyPagedArray&) = delete;

  static unsigned Shift() { return _shift; }
  static unsigned PageSize() { return _pageSize; }
  static unsigned Mask() { return _mask; }

  // Stores a copy of iItem as item Count() + 1 and returns the new count (the
  // item's 1-based index). Returns 0 with nothing stored when memory runs out
  // (a table already grown stays grown).
  std::uint32_t Append(const T& iItem);

  // Item iIndex, 1 <= iIndex <= Count() (not checked).
  T& operator[](int iIndex) { return Slot(iIndex - 1); }
  const T& operator[](int iIndex) const { return Slot(iIndex - 1); }

  int Count() const { return _count; }
  std::uint32_t PageTableSize() const { return _pageTableSize; }
  bool IsPageAllocated(std::uint32_t iPage) const { return iPage < _pageTableSize && _pageTable[iPage]; }

  // Releases every page and the page table; the count becomes 0. Does nothing
  // while the count is 0 (pages that exist then stay).
  void RemoveAll();

 private:
  T& Slot(int iZeroBased) const {
    const auto k = static_cast<std::uint32_t>(iZeroBased);
    return _pageTable[k >> _shift][k & _mask];
  }
  // Pages are built whole unless items need neither construction nor
  // destruction.
  static constexpr bool kBuildsPages =
      !(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  static T* NewPage();
  static void DeletePage(T* iPage);

  // Each constant is computed from the item size alone: the dynamic
  // initialisation of a class template's static members is unordered, so one
  // may not read another (it could still be zero).
  static inline const unsigned _shift = kvx_paged_array_detail::ComputeShift(sizeof(T));
  static inline const unsigned _pageSize = 1u << kvx_paged_array_detail::ComputeShift(sizeof(T));
  static inline const unsigned _mask = (1u << kvx_paged_array_detail::ComputeShift(sizeof(T))) - 1u;

  std::uint32_t _pageTableSize = 0;
  T** _pageTable = nullptr;
  int _count = 0;
};

inline unsigned kvx_paged_array_detail::ComputeShift(std::size_t iItemSize) {
  std::size_t v = 512 / (iItemSize ? iItemSize : 1);
  unsigned bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits ? bits : 1;
}

template <class T>
T* KVXPolyPagedArray<T>::NewPage() {
  void* raw = ::operator new(sizeof(T) * _pageSize, static_cast<std::align_val_t>(alignof(T)), std::nothrow);
  if (!raw) return nullptr;
  T* page = static_cast<T*>(raw);
  if constexpr (kBuildsPages) {
    unsigned built = 0;
    try {
      for (; built < _pageSize; ++built) new (page + built) T();
    } catch (...) {
      while (built) page[--built].~T();
      ::operator delete(raw, static_cast<std::align_val_t>(alignof(T)));
      return nullptr;
    }
  }
  return page;
}

template <class T>
void KVXPolyPagedArray<T>::DeletePage(T* iPage) {
  if constexpr (kBuildsPages) {
    for (unsigned s = _pageSize; s > 0; --s) iPage[s - 1].~T();
  }
  ::operator delete(static_cast<void*>(iPage), static_cast<std::align_val_t>(alignof(T)));
}

template <class T>
std::uint32_t KVXPolyPagedArray<T>::Append(const T& iItem) {
  const auto k = static_cast<std::uint32_t>(_count);
  const std::uint32_t p = k >> _shift;
  if (_pageTableSize <= p) {
    const std::uint32_t newSize = _pageTableSize ? 2 * _pageTableSize : 2;
    T** table = new (std::nothrow) T*[newSize];
    if (!table) return 0;
    if (_pageTableSize) std::memcpy(table, _pageTable, sizeof(T*) * _pageTableSize);
    for (std::uint32_t e = _pageTableSize; e < newSize; ++e) table[e] = nullptr;
    delete[] _pageTable;
    _pageTable = table;
    _pageTableSize = newSize;
    if (_pageTableSize <= p) return 0;
  }
  if (!_pageTable[p]) {
    _pageTable[p] = NewPage();
    if (!_pageTable[p]) return 0;
  }
  T& slot = _pageTable[p][k & _mask];
  if constexpr (!kBuildsPages) {
    // Slots of trivial pages hold no object yet: copy-construct in place.
    new (&slot) T(iItem);
  } else {
    slot = iItem;
  }
  return static_cast<std::uint32_t>(++_count);
}

template <class T>
void KVXPolyPagedArray<T>::RemoveAll() {
  if (_count <= 0) return;
  if (_pageTableSize == 0) {
    _count = 0;
    return;
  }
  while (_pageTableSize > 0) {
    --_pageTableSize;
    T*& entry = _pageTable[_pageTableSize];
    if (entry) {
      DeletePage(entry);
      entry = nullptr;
    }
  }
  delete[] _pageTable;
  _pageTable = nullptr;
  _count = 0;
}
