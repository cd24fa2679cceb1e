#pragma once
// A sort that leaves elements in std::sort's order, equal keys included, with
// fewer mispredicted branches.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace KVXPolySameOrder {

// std::sort of libstdc++ step for step (introsort: the median of three moved
// to the front, Hoare's partition, heap sort past the depth limit, a final
// insertion sort), its partition's scans gathered in blocks without branches:
// the same comparisons make the same moves, so the order is std::sort's, the
// one of equal keys included. KeyOf gives the key that operator< compares.
template <class T, class KeyOf>
class SameOrderSort {
 public:
  explicit SameOrderSort(KeyOf iKey) : _key(iKey) {}

  void Sort(T* iFirst, T* iLast) const {
    if (iFirst == iLast) return;
    const auto n = static_cast<std::uint64_t>(iLast - iFirst);
    Introsort(iFirst, iLast, 2 * (std::bit_width(n) - 1));
    if (iLast - iFirst > kThreshold) {
      InsertionSort(iFirst, iFirst + kThreshold);
      for (T* i = iFirst + kThreshold; i != iLast; ++i) UnguardedLinearInsert(i);
    } else {
      InsertionSort(iFirst, iLast);
    }
  }

 private:
  static constexpr std::ptrdiff_t kThreshold = 16;
  static constexpr int kBlock = 64;

  bool Less(const T& a, const T& b) const { return _key(a) < _key(b); }

  void Introsort(T* iFirst, T* iLast, std::uint64_t iDepth) const {
    while (iLast - iFirst > kThreshold) {
      if (iDepth == 0) {
        std::partial_sort(iFirst, iLast, iLast, [this](const T& a, const T& b) { return Less(a, b); });
        return;
      }
      --iDepth;
      MoveMedianToFirst(iFirst, iFirst + 1, iFirst + (iLast - iFirst) / 2, iLast - 1);
      T* cut = Partition(iFirst + 1, iLast, _key(*iFirst));
      Introsort(cut, iLast, iDepth);
      iLast = cut;
    }
  }

  void MoveMedianToFirst(T* iResult, T* a, T* b, T* c) const {
    if (Less(*a, *b)) {
      if (Less(*b, *c))
        std::swap(*iResult, *b);
      else if (Less(*a, *c))
        std::swap(*iResult, *c);
      else
        std::swap(*iResult, *a);
    } else if (Less(*a, *c)) {
      std::swap(*iResult, *a);
    } else if (Less(*b, *c)) {
      std::swap(*iResult, *c);
    } else {
      std::swap(*iResult, *b);
    }
  }

  // Hoare's partition around the key iPivot. The left scan stops on the
  // elements not below the pivot, the right scan on those not above it; the
  // k-th stop of each is swapped with the other's k-th while the left one is
  // below the right one. Before the scans meet, each judges elements no swap
  // has touched yet, so both lists of stops can be gathered ahead from the
  // elements as they are, a block at a time. The left scan that finds no stop
  // below the last swapped right position stops there (that element came from
  // a left stop); the right scan that finds none above the left stop ends at
  // or below it: either way the partition point is the left stop.
  template <class Key>
  T* Partition(T* iFirst, T* iLast, const Key& iPivot) const {
    T* leftStops[kBlock];
    T* rightStops[kBlock];
    int leftCount = 0, leftNext = 0, rightCount = 0, rightNext = 0;
    T* leftScan = iFirst;  // next element the left gathering judges
    T* rightScan = iLast;  // one past the next one the right gathering judges
    T* swappedRight = iLast;
    for (;;) {
      while (leftNext == leftCount) {
        if (leftScan >= swappedRight) return swappedRight;
        const std::ptrdiff_t span = swappedRight - leftScan < kBlock ? swappedRight - leftScan : kBlock;
        leftCount = leftNext = 0;
        for (std::ptrdiff_t i = 0; i < span; ++i) {
          leftStops[leftCount] = leftScan + i;
          leftCount += !(_key(leftScan[i]) < iPivot);
        }
        leftScan += span;
      }
      T* left = leftStops[leftNext];
      if (left >= swappedRight) return swappedRight;
      while (rightNext == rightCount) {
        if (rightScan - 1 <= left) return left;
        const std::ptrdiff_t span = rightScan - 1 - left < kBlock ? rightScan - 1 - left : kBlock;
        rightCount = rightNext = 0;
        for (std::ptrdiff_t i = 1; i <= span; ++i) {
          rightStops[rightCount] = rightScan - i;
          rightCount += !(iPivot < _key(rightScan[-i]));
        }
        rightScan -= span;
      }
      T* right = rightStops[rightNext];
      if (right <= left) return left;
      std::swap(*left, *right);
      ++leftNext;
      ++rightNext;
      swappedRight = right;
    }
  }

  void InsertionSort(T* iFirst, T* iLast) const {
    if (iFirst == iLast) return;
    for (T* i = iFirst + 1; i != iLast; ++i) {
      if (Less(*i, *iFirst)) {
        T value = std::move(*i);
        std::move_backward(iFirst, i, i + 1);
        *iFirst = std::move(value);
      } else {
        UnguardedLinearInsert(i);
      }
    }
  }

  void UnguardedLinearInsert(T* i) const {
    T value = std::move(*i);
    T* next = i - 1;
    while (Less(value, *next)) {
      *i = std::move(*next);
      i = next;
      --next;
    }
    *i = std::move(value);
  }

  KeyOf _key;
};

// Sorts iCount elements as std::sort with operator< on their keys does.
template <class T, class KeyOf>
void SortLikeStdSort(T* ioFirst, std::size_t iCount, KeyOf iKey) {
#if defined(__GLIBCXX__)
  SameOrderSort<T, KeyOf>(iKey).Sort(ioFirst, ioFirst + iCount);
#else
  std::sort(ioFirst, ioFirst + iCount, [&](const T& a, const T& b) { return iKey(a) < iKey(b); });
#endif
}

}  // namespace KVXPolySameOrder
