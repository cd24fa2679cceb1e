#pragma once
// The pointer-list template behind the library's KVXListPtr... classes: a
// 1-based list of pointers to T that it does not own (null entries allowed).
//
// Storage: ten slots inside the object, then a heap array. Single insertions
// double the capacity (10, 20, 40, ...); appending a list grows it to exactly
// the sum of both sizes; Size(n) grows it to exactly n. The capacity never
// shrinks except through RemoveAll(KVXCollec::FreeAllocation) and a
// self-Remove, which go back to the inside slots.
//
// Positions are checked with KVX_ASSERT (text "AssertionFailed:" and the
// expression); after a failed check the call changes nothing (an access gives
// a scratch null entry).
//
// QuickSort and Compare hand the comparator to each call (no shared slot), so
// lists of one class may be sorted on several threads at once. The sorts use
// the C library's qsort and are not stable.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "KVXCollec.h"
#include "KVXCollecRoot.h"
#include "KVXFatalError.h"

// Counts of pointers in an open-addressing table (linear probing, at most
// half full): the long-list paths of RemoveDuplicates, Remove and Intersection
// stay linear without a node allocation per entry.
class KVXPolyPointerCounts {
 public:
  explicit KVXPolyPointerCounts(int iExpected) {
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < 2 * static_cast<std::size_t>(iExpected > 0 ? iExpected : 1)) capacity *= 2, ++bits;
    _keys.assign(capacity, nullptr);
    _counts.assign(capacity, 0);
    _mask = capacity - 1;
    _shift = 64 - bits;
  }
  // The count of iKey, made (at 0) when absent. Null, a valid entry, is
  // counted apart (the table marks free slots with null).
  int& operator[](const void* iKey) {
    if (!iKey) return _nullCount;
    const std::size_t slot = Slot(iKey);
    _keys[slot] = iKey;
    return _counts[slot];
  }
  // The count of iKey, 0 when absent.
  int Count(const void* iKey) const { return iKey ? _counts[Slot(iKey)] : _nullCount; }

 private:
  // The slot holding iKey, or the free slot where it would go.
  std::size_t Slot(const void* iKey) const {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(iKey));
    // The top bits of the product depend on every bit of the address: entries
    // at any power-of-two stride (arrays of large objects) still spread over
    // the whole table, where the low bits would pile them onto a few slots.
    std::size_t slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> _shift);
    while (_keys[slot] && _keys[slot] != iKey) slot = (slot + 1) & _mask;
    return slot;
  }

  std::vector<const void*> _keys;
  std::vector<int> _counts;
  std::size_t _mask = 0;
  int _shift = 60;
  int _nullCount = 0;
};

template <class T>
class KVXPolyListPtr : public KVXCollecRoot {
 public:
  // Compares two entries: negative, 0 or positive.
  typedef int (*PFCompare)(T*, T*);
  // Compares two slots given by their addresses (each a T* const*), as qsort does.
  typedef int (*PFCompareSlots)(const void*, const void*);

  static constexpr int _SBSize = 10;

  // An empty list; iInitialCapacity above 10 makes a heap array of that many slots.
  explicit KVXPolyListPtr(int iInitialCapacity = 0) {
    if (iInitialCapacity > _SBSize) UseHeap(iInitialCapacity);
  }
  // The first iCount pointers of iArray (capacity 10, or iCount when larger).
  KVXPolyListPtr(T* const* iArray, int iCount) {
    if (iCount <= 0 || !iArray) return;
    if (iCount > _SBSize) UseHeap(iCount);
    std::copy(iArray, iArray + iCount, _Storage);
    _Size = iCount;
  }
  KVXPolyListPtr(const KVXPolyListPtr& iOther) : KVXCollecRoot(iOther) {
    if (iOther._Size > _SBSize) UseHeap(iOther._Size);
    std::copy(iOther._Storage, iOther._Storage + iOther._Size, _Storage);
    _Size = iOther._Size;
  }
  ~KVXPolyListPtr() override { FreeHeap(); }

  // Copies the entries; a larger source replaces the storage by a heap array
  // of exactly its size, a smaller one keeps the current capacity.
  KVXPolyListPtr& operator=(const KVXPolyListPtr& iOther) {
    if (this == &iOther) return *this;
    if (iOther._Size > _Capacity) {
      FreeHeap();
      UseHeap(iOther._Size);
    }
    std::copy(iOther._Storage, iOther._Storage + iOther._Size, _Storage);
    _Size = iOther._Size;
    return *this;
  }

  int Size() const { return _Size; }
  // Sets the size; new entries are null. Growing past the capacity makes a
  // heap array of exactly iSize slots. A negative size counts as 0.
  void Size(int iSize) {
    if (iSize < 0) iSize = 0;
    if (iSize > _Capacity) Reallocate(iSize);
    if (iSize > _Size) std::fill(_Storage + _Size, _Storage + iSize, nullptr);
    _Size = iSize;
  }

  // The entry at iPos (1 to Size()).
  T*& operator[](int iPos) {
    if (KVX_ASSERT(iPos > 0 && iPos <= _Size)) return _Storage[iPos - 1];
    return Scratch();
  }
  T* operator[](int iPos) const {
    if (KVX_ASSERT(iPos > 0 && iPos <= _Size)) return _Storage[iPos - 1];
    return nullptr;
  }

  // The slot array in use (entry 1 first).
  T** Storage() { return _Storage; }
  T* const* Storage() const { return _Storage; }
  // Copies the first min(iCount, Size()) entries into oArray.
  void FillArray(T** oArray, int iCount) const {
    const int n = std::min(iCount, _Size);
    if (n > 0 && oArray) std::copy(_Storage, _Storage + n, oArray);
  }

  // Adds an entry at the end; a full list doubles its capacity.
  void Append(T* iEntry) {
    if (_Size == _Capacity) Reallocate(2 * _Capacity);
    _Storage[_Size++] = iEntry;
  }
  // Adds the other list's entries after this list's; appending a list to
  // itself doubles it.
  void Append(const KVXPolyListPtr& iOther) {
    const int other = iOther._Size;
    if (_Size + other > _Capacity) Reallocate(_Size + other);
    // After a reallocation iOther._Storage is still valid unless iOther is this
    // list, whose entries have moved with it: read them from _Storage then.
    T* const* source = (&iOther == this) ? _Storage : iOther._Storage;
    std::copy(source, source + other, _Storage + _Size);
    _Size += other;
  }
  // Inserts so that the entry takes position iPos (1 to Size() + 1); later
  // entries move up one place.
  void InsertAt(int iPos, T* iEntry) {
    if (!KVX_ASSERT(iPos >= 1 && iPos <= _Size+1)) return;
    if (_Size == _Capacity) Reallocate(2 * _Capacity);
    std::copy_backward(_Storage + iPos - 1, _Storage + _Size, _Storage + _Size + 1);
    _Storage[iPos - 1] = iEntry;
    ++_Size;
  }

  // Removes the entry at iPos (1 to Size()); later entries move down one place.
  void RemovePosition(int iPos) {
    if (!KVX_ASSERT(iPos > 0 && iPos <= _Size)) return;
    std::copy(_Storage + iPos, _Storage + _Size, _Storage + iPos - 1);
    --_Size;
  }
  // Removes the first entry equal to iEntry; returns its former position, 0 when absent.
  int RemoveValue(T* iEntry) {
    const int pos = Locate(iEntry);
    if (pos) RemovePosition(pos);
    return pos;
  }
  // For each entry of iOther in order, removes the first equal entry of this
  // list; returns the number removed. With iOther this list itself: empties it,
  // goes back to the inside slots and returns the former size.
  int Remove(const KVXPolyListPtr& iOther) {
    if (&iOther == this) {
      const int former = _Size;
      RemoveAll(KVXCollec::FreeAllocation);
      return former;
    }
    if (_Size == 0 || iOther._Size == 0) return 0;
    // Removing the first occurrence of p once per occurrence of p in iOther is
    // removing the first k occurrences of p, k = min of both counts: one pass.
    KVXPolyPointerCounts toRemove(iOther._Size);
    for (int i = 0; i < iOther._Size; ++i) ++toRemove[iOther._Storage[i]];
    int kept = 0;
    for (int i = 0; i < _Size; ++i) {
      if (toRemove.Count(_Storage[i]) > 0) {
        --toRemove[_Storage[i]];
        continue;
      }
      _Storage[kept++] = _Storage[i];
    }
    const int removed = _Size - kept;
    _Size = kept;
    return removed;
  }
  // Empties the list; KVXCollec::FreeAllocation (1) also frees a heap array
  // and goes back to the inside slots.
  void RemoveAll(KVXCollec::MemoryHandling iHow = KVXCollec::KeepAllocation) {
    _Size = 0;
    if (iHow == KVXCollec::FreeAllocation) FreeHeap();
  }
  void RemoveAll(int iHow) { RemoveAll(iHow ? KVXCollec::FreeAllocation : KVXCollec::KeepAllocation); }
  // Keeps the first occurrence of each pointer in place and removes the later
  // ones, appending each removed pointer, in order, to oRemoved when given
  // (oRemoved must be another list). Returns the number removed.
  int RemoveDuplicates(KVXPolyListPtr* oRemoved = nullptr) {
    // Short lists are searched in place: cheaper than building a hash set.
    const bool small = _Size <= 4 * _SBSize;
    KVXPolyPointerCounts seen(small ? 0 : _Size);
    int kept = 0;
    for (int i = 0; i < _Size; ++i) {
      T* entry = _Storage[i];
      const bool first = small ? std::find(_Storage, _Storage + kept, entry) == _Storage + kept
                               : seen[entry]++ == 0;
      if (first) {
        _Storage[kept++] = entry;
      } else if (oRemoved && oRemoved != this) {
        oRemoved->Append(entry);
      }
    }
    const int removed = _Size - kept;
    _Size = kept;
    return removed;
  }
  // Removes every null entry, keeping the order of the others; returns how many.
  int RemoveNulls() {
    T** end = std::remove(_Storage, _Storage + _Size, nullptr);
    const int removed = _Size - static_cast<int>(end - _Storage);
    _Size -= removed;
    return removed;
  }

  // Position of the first entry equal to iEntry at or after iStart, 0 when none.
  int Locate(T* iEntry, int iStart = 1) const {
    for (int i = std::max(iStart, 1); i <= _Size; ++i)
      if (_Storage[i - 1] == iEntry) return i;
    return 0;
  }
  // Number of entries equal to iEntry.
  int NbOccur(T* iEntry) const { return static_cast<int>(std::count(_Storage, _Storage + _Size, iEntry)); }
  // Exchanges the entries at two positions (each 1 to Size()).
  void Swap(int iPos1, int iPos2) {
    if (!KVX_ASSERT(iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size)) return;
    std::swap(_Storage[iPos1 - 1], _Storage[iPos2 - 1]);
  }

  // Equal sizes and equal pointers at every position.
  bool operator==(const KVXPolyListPtr& iOther) const {
    if (this == &iOther) return true;
    return _Size == iOther._Size && std::equal(_Storage, _Storage + _Size, iOther._Storage);
  }
  bool operator!=(const KVXPolyListPtr& iOther) const { return !(*this == iOther); }

  // Appends to oOut (not emptied first) every entry of iA, in iA's order, that
  // occurs in iB; an entry repeated in iA is appended each time.
  static void Intersection(const KVXPolyListPtr& iA, const KVXPolyListPtr& iB, KVXPolyListPtr& oOut) {
    if (&iA == &iB) {
      oOut.Append(iA);
      return;
    }
    KVXPolyPointerCounts inB(iB._Size);
    for (int i = 0; i < iB._Size; ++i) inB[iB._Storage[i]] = 1;
    // oOut may be iA or iB: gather first, append after.
    KVXPolyListPtr found(iA._Size);
    for (int i = 0; i < iA._Size; ++i)
      if (inB.Count(iA._Storage[i])) found.Append(iA._Storage[i]);
    oOut.Append(found);
  }

  // 0 for the same list; -1 when iA is shorter, 1 when longer; otherwise the
  // first non-zero iCompare(iA[i], iB[i]) in position order, or 0.
  static int Compare(const KVXPolyListPtr& iA, const KVXPolyListPtr& iB, PFCompare iCompare) {
    if (&iA == &iB) return 0;
    if (iA._Size != iB._Size) return iA._Size < iB._Size ? -1 : 1;
    for (int i = 0; i < iA._Size; ++i)
      if (const int c = iCompare(iA._Storage[i], iB._Storage[i])) return c;
    return 0;
  }
  // The same with a comparator that receives the addresses of the two slots.
  static int Compare_s(const KVXPolyListPtr& iA, const KVXPolyListPtr& iB, PFCompareSlots iCompare) {
    if (&iA == &iB) return 0;
    if (iA._Size != iB._Size) return iA._Size < iB._Size ? -1 : 1;
    for (int i = 0; i < iA._Size; ++i)
      if (const int c = iCompare(iA._Storage + i, iB._Storage + i)) return c;
    return 0;
  }

  // Sorts the entries by iCompare (not stable).
  void QuickSort(PFCompare iCompare) {
    if (_Size < 2 || !iCompare) return;
    // qsort_r carries the comparator to the trampoline with the call itself.
    qsort_r(_Storage, static_cast<std::size_t>(_Size), sizeof(T*), &CompareSlotsTrampoline,
            reinterpret_cast<void*>(iCompare));
  }
  // Sorts with a comparator that receives the addresses of two slots (not stable).
  void QuickSort_s(PFCompareSlots iCompare) {
    if (_Size < 2) return;
    std::qsort(_Storage, static_cast<std::size_t>(_Size), sizeof(T*), iCompare);
  }

 private:
  static int CompareSlotsTrampoline(const void* iSlot1, const void* iSlot2, void* iCompare) {
    return reinterpret_cast<PFCompare>(iCompare)(*static_cast<T* const*>(iSlot1), *static_cast<T* const*>(iSlot2));
  }
  static T*& Scratch() {
    thread_local T* scratch = nullptr;
    scratch = nullptr;
    return scratch;
  }
  bool OnHeap() const { return _Storage != _SB; }
  void FreeHeap() {
    if (OnHeap()) delete[] _Storage;
    _Storage = _SB;
    _Capacity = _SBSize;
  }
  // A heap array of iCapacity slots on an empty list.
  void UseHeap(int iCapacity) {
    _Storage = new T*[static_cast<std::size_t>(iCapacity)];
    _Capacity = iCapacity;
  }
  // Moves the entries to a new heap array of iCapacity (> _Capacity) slots.
  void Reallocate(int iCapacity) {
    T** grown = new T*[static_cast<std::size_t>(iCapacity)];
    std::copy(_Storage, _Storage + _Size, grown);
    if (OnHeap()) delete[] _Storage;
    _Storage = grown;
    _Capacity = iCapacity;
  }

  int _Size = 0;
  int _Capacity = _SBSize;
  T* _SB[_SBSize] = {};
  T** _Storage = _SB;
};
