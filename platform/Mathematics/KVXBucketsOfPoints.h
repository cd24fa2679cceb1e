#pragma once
// Store of 3D points numbered from 1 in the order they are added. Points are
// kept in pages that never move, so the address of a stored coordinate triple
// (GetCoordinates) stays valid for the life of the store. Nothing is removed.
#include <memory>
#include <new>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXBucketsOfPoints {
 public:
  KVXBucketsOfPoints() = default;
  KVXBucketsOfPoints(const KVXBucketsOfPoints&) = delete;
  KVXBucketsOfPoints& operator=(const KVXBucketsOfPoints&) = delete;

  // The number of the new point, or 0 when no memory could be had.
  int Add(const KVXMathPoint& iPoint) {
    if (_count == kMaxPoints) return 0;
    const int page = _count / kPageSize, slot = _count % kPageSize;
    if (page == static_cast<int>(_pages.size())) {
      try {
        _pages.emplace_back(new double[3 * kPageSize]);
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    double* xyz = &_pages[static_cast<std::size_t>(page)][3 * slot];
    xyz[0] = iPoint.GetX();
    xyz[1] = iPoint.GetY();
    xyz[2] = iPoint.GetZ();
    return ++_count;
  }
  int GetNbPoints() const { return _count; }
  // The stored triple of a point, null for a number not handed out.
  const double* GetCoordinates(int iPoint) const {
    if (iPoint < 1 || iPoint > _count) return nullptr;
    const int k = iPoint - 1;
    return &_pages[static_cast<std::size_t>(k / kPageSize)][3 * (k % kPageSize)];
  }
  // KVX_E_INVALIDARG (output untouched) for a number not handed out.
  KVXResult Get(int iPoint, KVXMathPoint& oPoint) const {
    const double* xyz = GetCoordinates(iPoint);
    if (!xyz) return KVX_E_INVALIDARG;
    oPoint = KVXMathPoint(xyz[0], xyz[1], xyz[2]);
    return KVX_S_OK;
  }
  KVXResult Get(int iPoint, double& oX, double& oY, double& oZ) const {
    const double* xyz = GetCoordinates(iPoint);
    if (!xyz) return KVX_E_INVALIDARG;
    oX = xyz[0];
    oY = xyz[1];
    oZ = xyz[2];
    return KVX_S_OK;
  }

 private:
  static constexpr int kPageSize = 1024;
  static constexpr int kMaxPoints = 0x7FFFFFFF - kPageSize;
  std::vector<std::unique_ptr<double[]>> _pages;
  int _count = 0;
};
