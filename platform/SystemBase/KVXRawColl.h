#pragma once
// Growable array with 1-based positions, the common ground of KVXRawCollint,
// KVXRawColldouble and KVXRawCollPV. Every position is bound-checked with
// KVX_ASSERT; an access outside 1..Size() reports the fatal error and then works
// on a scratch element, never on memory outside the collection.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "KVXCollec.h"
#include "KVXFatalError.h"

template <class T>
class KVXRawColl {
 public:
  KVXRawColl() = default;
  // iInitialCapacity only reserves storage; the collection starts empty.
  explicit KVXRawColl(int iInitialCapacity) {
    if (iInitialCapacity > 0) _data.reserve(static_cast<std::size_t>(iInitialCapacity));
  }
  KVXRawColl(std::initializer_list<T> iValues) : _data(iValues) {}
  KVXRawColl(const KVXRawColl&) = default;
  KVXRawColl(KVXRawColl&&) noexcept = default;
  KVXRawColl& operator=(const KVXRawColl&) = default;
  KVXRawColl& operator=(KVXRawColl&&) noexcept = default;
  ~KVXRawColl() = default;

  int Size() const { return static_cast<int>(_data.size()); }
  // Resizes to iSize elements; new elements are value-initialised (0, 0.0, null).
  void Size(int iSize) { _data.resize(iSize > 0 ? static_cast<std::size_t>(iSize) : 0u); }
  void Reserve(int iCapacity) {
    if (iCapacity > 0) _data.reserve(static_cast<std::size_t>(iCapacity));
  }

  T& operator[](int iPos) {
    if (KVX_ASSERT(iPos > 0 && iPos <= Size())) return _data[static_cast<std::size_t>(iPos - 1)];
    return Scratch();
  }
  const T& operator[](int iPos) const {
    if (KVX_ASSERT(iPos > 0 && iPos <= Size())) return _data[static_cast<std::size_t>(iPos - 1)];
    return Scratch();
  }

  // Appends one value; returns its position.
  int Append(const T& iValue) {
    _data.push_back(iValue);
    return Size();
  }
  // Appends every element of iOther in order (iOther may be this collection).
  void Append(const KVXRawColl& iOther) {
    if (&iOther == this) {
      const std::size_t n = _data.size();
      _data.reserve(2 * n);
      for (std::size_t i = 0; i < n; ++i) _data.push_back(_data[i]);
    } else {
      _data.insert(_data.end(), iOther._data.begin(), iOther._data.end());
    }
  }
  // Inserts iValue so that it ends at position iPos (1..Size()+1).
  void InsertAt(int iPos, const T& iValue) {
    if (!KVX_ASSERT(iPos > 0 && iPos <= Size() + 1)) return;
    _data.insert(_data.begin() + (iPos - 1), iValue);
  }
  // Removes the element at iPos; later elements move down by one.
  void RemovePosition(int iPos) {
    if (!KVX_ASSERT(iPos > 0 && iPos <= Size())) return;
    _data.erase(_data.begin() + (iPos - 1));
  }
  // Removes the first element equal to iValue; returns its former position, 0 when absent.
  int RemoveValue(const T& iValue) {
    const int pos = Locate(iValue, 1);
    if (pos) _data.erase(_data.begin() + (pos - 1));
    return pos;
  }
  // Position of the first element equal to iValue at or after iStart, 0 when none.
  int Locate(const T& iValue, int iStart = 1) const {
    const int n = Size();
    for (int i = std::max(iStart, 1); i <= n; ++i)
      if (_data[static_cast<std::size_t>(i - 1)] == iValue) return i;
    return 0;
  }
  // Empties the collection; FreeAllocation also returns its storage.
  void RemoveAll(KVXCollec::MemoryHandling iHow = KVXCollec::KeepAllocation) {
    _data.clear();
    if (iHow == KVXCollec::FreeAllocation) _data.shrink_to_fit();
  }
  void RemoveAll(int iHow) { RemoveAll(static_cast<KVXCollec::MemoryHandling>(iHow ? 1 : 0)); }

  bool operator==(const KVXRawColl& iOther) const { return _data == iOther._data; }
  bool operator!=(const KVXRawColl& iOther) const { return !(*this == iOther); }

  // Contiguous storage of the elements (position 1 first); null when empty.
  T* Data() { return _data.empty() ? nullptr : _data.data(); }
  const T* Data() const { return _data.empty() ? nullptr : _data.data(); }
  // Standard iteration, for range-for loops inside the library.
  auto begin() { return _data.begin(); }
  auto end() { return _data.end(); }
  auto begin() const { return _data.begin(); }
  auto end() const { return _data.end(); }

 private:
  static T& Scratch() {
    thread_local T scratch{};
    scratch = T{};
    return scratch;
  }
  std::vector<T> _data;
};
