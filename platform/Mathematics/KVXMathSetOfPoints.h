#pragma once
// Array of 3D points with indices from 0.
#include <vector>

#include "KVXMathPoint.h"

class KVXMathSetOfPoints {
 public:
  KVXMathSetOfPoints() = default;
  explicit KVXMathSetOfPoints(int iNumber) { SetNumberOfPoints(iNumber); }
  void SetNumberOfPoints(int iNumber) { _points.resize(iNumber > 0 ? static_cast<std::size_t>(iNumber) : 0u); }
  int GetNumberOfPoints() const { return static_cast<int>(_points.size()); }
  // Index from 0; an index out of range is ignored by SetPoint.
  void SetPoint(const KVXMathPoint& iPoint, int iIndex) {
    if (iIndex >= 0 && iIndex < GetNumberOfPoints()) _points[static_cast<std::size_t>(iIndex)] = iPoint;
  }
  KVXMathPoint GetPoint(int iIndex) const {
    if (iIndex >= 0 && iIndex < GetNumberOfPoints()) return _points[static_cast<std::size_t>(iIndex)];
    return {};
  }
  void AddPoint(const KVXMathPoint& iPoint) { _points.push_back(iPoint); }

 private:
  std::vector<KVXMathPoint> _points;
};
