#pragma once
// The value-list template behind the library's KVXListVal... classes: a
// 1-based list that owns its own copies of small value objects. Copying a list
// copies its elements; clearing or destroying one never touches another.
//
// The elements are stored contiguously: a reference obtained with operator[]
// stays valid until the next insertion or removal. Positions are checked with
// KVX_ASSERT; after a failed check the call changes nothing (an access gives a
// scratch default element).
#include <algorithm>
#include <vector>

#include "KVXCollec.h"
#include "KVXFatalError.h"

template <class T>
class KVXPolyListVal {
 public:
  KVXPolyListVal() = default;
  // An empty list with room for iCapacity elements.
  explicit KVXPolyListVal(int iCapacity) {
    if (iCapacity > 0) _Elements.reserve(static_cast<std::size_t>(iCapacity));
  }
  KVXPolyListVal(const KVXPolyListVal&) = default;
  KVXPolyListVal(KVXPolyListVal&&) noexcept = default;
  KVXPolyListVal& operator=(const KVXPolyListVal& iOther) {
    if (this != &iOther) _Elements.assign(iOther._Elements.begin(), iOther._Elements.end());
    return *this;
  }
  KVXPolyListVal& operator=(KVXPolyListVal&&) noexcept = default;
  ~KVXPolyListVal() = default;

  int Size() const { return static_cast<int>(_Elements.size()); }
  // Room for iCapacity elements without reallocation.
  void Reserve(int iCapacity) {
    if (iCapacity > 0) _Elements.reserve(static_cast<std::size_t>(iCapacity));
  }

  // The element at iPos (1 to Size()).
  T& operator[](int iPos) {
    if (KVX_ASSERT(iPos > 0 && iPos <= Size())) return _Elements[static_cast<std::size_t>(iPos - 1)];
    return Scratch();
  }
  const T& operator[](int iPos) const {
    if (KVX_ASSERT(iPos > 0 && iPos <= Size())) return _Elements[static_cast<std::size_t>(iPos - 1)];
    return Scratch();
  }

  // Stores a copy at the end (iElement may be an element of this list).
  void Append(const T& iElement) { _Elements.push_back(iElement); }
  // Stores copies of the other list's elements at the end (iOther may be this list).
  void Append(const KVXPolyListVal& iOther) {
    if (&iOther == this) {
      const std::size_t n = _Elements.size();
      _Elements.reserve(2 * n);
      for (std::size_t i = 0; i < n; ++i) _Elements.push_back(_Elements[i]);
    } else {
      _Elements.insert(_Elements.end(), iOther._Elements.begin(), iOther._Elements.end());
    }
  }
  // Stores a copy so that it takes position iPos (1 to Size() + 1).
  void InsertAt(int iPos, const T& iElement) {
    if (!KVX_ASSERT(iPos > 0 && iPos <= Size() + 1)) return;
    _Elements.insert(_Elements.begin() + (iPos - 1), iElement);
  }
  // Deletes the element at iPos (1 to Size()); later elements move down.
  void RemovePosition(int iPos) {
    if (!KVX_ASSERT(iPos > 0 && iPos <= Size())) return;
    _Elements.erase(_Elements.begin() + (iPos - 1));
  }
  // Deletes every element; KVXCollec::FreeAllocation (1) also frees the storage.
  void RemoveAll(KVXCollec::MemoryHandling iHow = KVXCollec::KeepAllocation) {
    _Elements.clear();
    if (iHow == KVXCollec::FreeAllocation) _Elements.shrink_to_fit();
  }
  void RemoveAll(int iHow) { RemoveAll(iHow ? KVXCollec::FreeAllocation : KVXCollec::KeepAllocation); }

  // Equal sizes and elements equal by T's operator==.
  bool operator==(const KVXPolyListVal& iOther) const {
    if (Size() != iOther.Size()) return false;
    for (std::size_t i = 0; i < _Elements.size(); ++i)
      if (!(_Elements[i] == iOther._Elements[i])) return false;
    return true;
  }
  bool operator!=(const KVXPolyListVal& iOther) const { return !(*this == iOther); }

  // Iteration from position 1, for loops inside the library.
  auto begin() { return _Elements.begin(); }
  auto end() { return _Elements.end(); }
  auto begin() const { return _Elements.begin(); }
  auto end() const { return _Elements.end(); }

 private:
  static T& Scratch() {
    thread_local T scratch{};
    scratch = T{};
    return scratch;
  }

  std::vector<T> _Elements;
};
