#pragma once
// Tables of the non-planar hole filler's dynamic programme.
#include <cstddef>
#include <limits>
#include <vector>

#include "KVXGMQOutput.h"

// Entries (i, j) with 0 <= i <= j < n, row after row in one block. An access
// outside the triangle prints a line and gives entry (0, 0).
template <class T>
class UpperTriangularMatrix {
 public:
  // At least one row; every entry gets T's zero.
  void Resize(int iN) {
    _n = iN < 1 ? 1 : iN;
    _rowStart.resize(static_cast<std::size_t>(_n));
    std::size_t start = 0;
    for (int i = 0; i < _n; ++i) {
      // Row i starts where entry (i, 0) would be, so that (i, j) is start + j.
      _rowStart[static_cast<std::size_t>(i)] = start - static_cast<std::size_t>(i);
      start += static_cast<std::size_t>(_n - i);
    }
    _entries.assign(start, T(0));
  }
  int Size() const { return _n; }
  void Fill(const T& iValue) { _entries.assign(_entries.size(), iValue); }

  T& operator()(int iI, int iJ) {
    if (iI < 0 || iI >= _n || iJ < iI || iJ >= _n) return OutOfBounds();
    return _entries[_rowStart[static_cast<std::size_t>(iI)] + static_cast<std::size_t>(iJ)];
  }
  const T& operator()(int iI, int iJ) const { return const_cast<UpperTriangularMatrix&>(*this)(iI, iJ); }

 private:
  T& OutOfBounds() {
    KVXGMQOutput::GetOut() << "UpperTriangularMatrix: Index out of bounds"
                           << "\n";
    return _entries[0];
  }

  int _n = 0;
  std::vector<std::size_t> _rowStart;
  std::vector<T> _entries = std::vector<T>(1, T(0));
};

// Weight of the angle-area measure: the largest angle, then the summed area.
struct AngleAreaWeight {
  static constexpr double kInfiniteAngle = 4.0;  // above every angle between two vectors
  static constexpr double kInfiniteArea = std::numeric_limits<double>::max();

  double angle = 0.0;
  double area = 0.0;
  double infiniteAngle = kInfiniteAngle;
  double infiniteArea = kInfiniteArea;

  AngleAreaWeight() = default;
  explicit AngleAreaWeight(int iValue) : angle(iValue), area(iValue) {}
  AngleAreaWeight(double iAngle, double iArea) : angle(iAngle), area(iArea) {}

  void SetInfinite() {
    angle = infiniteAngle;
    area = infiniteArea;
  }
  // The larger angle and the summed area.
  AngleAreaWeight Combine(const AngleAreaWeight& iOther) const {
    return AngleAreaWeight(angle > iOther.angle ? angle : iOther.angle, area + iOther.area);
  }
  bool IsBetterThan(const AngleAreaWeight& iOther) const {
    return angle < iOther.angle || (angle == iOther.angle && area < iOther.area);
  }
};
