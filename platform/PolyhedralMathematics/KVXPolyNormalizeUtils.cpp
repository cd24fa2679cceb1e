/*
 * Derives a power-of-two grid step from the largest coordinate magnitude of a box or point set,
 * creates the grid arithmetic for it and rounds the bounds outward to that grid. Both normalizing
 * methods measure first, then choose the exponent, then allocate, and they modify the caller's box
 * or points only after those steps have succeeded. A point set can instead reuse an arithmetic it
 * is given, in which case its extent is checked against that grid.
 */
#include "KVXPolyNormalizeUtils.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The box's limits as grid values, outward, within the grid's largest coordinate.
void WidenToGrid(const KVXPolyExactArithmetic& iArithmetic, double& ioMin, double& ioMax) {
  const double step = iArithmetic.GetGridStep();
  const double maximum = static_cast<double>(iArithmetic.GetMaximumCoordinate());
  ioMin = std::max(std::floor(ioMin / step) * step, -maximum);
  ioMax = std::min(std::ceil(ioMax / step) * step, maximum);
  // Rounding up -0.3 yields -0.0, which compares equal to 0.0, so this assignment leaves a plain
  // +0.0 as the limit.
  if (ioMin == 0.0) ioMin = 0.0;
  if (ioMax == 0.0) ioMax = 0.0;
}

}  // namespace

KVXResult KVXPolyGetMaximumCoordinate(const KVXMathBox& iBox, double& oMaximum) {
  if (iBox.IsEmpty()) return KVX_E_FAIL;
  double limits[6];
  iBox.GetLimits(limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
  double maximum = 0.0;
  for (double v : limits) {
    // Tested before the max, since std::max(maximum, NaN) returns maximum and would hide the NaN.
    if (!std::isfinite(v)) return KVX_E_FAIL;
    maximum = std::max(maximum, std::fabs(v));
  }
  oMaximum = maximum;
  return KVX_S_OK;
}

KVXResult KVXPolyNormalizeUtils::GetStepExponent(double iMaximum, int& oExponent) {
  if (!(iMaximum >= 0.0) || !std::isfinite(iMaximum)) return KVX_E_FAIL;
  const double target = iMaximum * (1.0 + 0x1p-16);
  int exponent = KVXPolyExactArithmetic::MinStepExponent;
  if (target > 0.0) {
    // Smallest power of two 2^p >= target, then step 2^(p - 24).
    int e2 = 0;
    const double fraction = std::frexp(target, &e2);
    // frexp gives a fraction in [0.5, 1), so exactly 0.5 means target is itself a power of two,
    // 2^(e2 - 1). For iMaximum = 1024 the margin lifts target to 1024.015625, so e2 = 11, p = 11
    // and the step is 2^-13, unless the minimum exponent is larger.
    const int p = fraction == 0.5 ? e2 - 1 : e2;
    exponent = std::max(p - KVXPolyExactArithmetic::GridBits, KVXPolyExactArithmetic::MinStepExponent);
  }
  if (exponent > KVXPolyExactArithmetic::MaxStepExponent) return KVX_E_FAIL;
  oExponent = exponent;
  return KVX_S_OK;
}

KVXResult KVXPolyNormalizeUtils::NormalizeBoundingBox(KVXMathBox& ioBox, KVXPolyExactArithmetic*& oArithmetic) {
  oArithmetic = nullptr;
  double maximum = 0.0;
  KVXResult rc = KVXPolyGetMaximumCoordinate(ioBox, maximum);
  if (rc < 0) return rc;
  int exponent = 0;
  rc = GetStepExponent(maximum, exponent);
  if (rc < 0) return rc;
  KVXPolyExactArithmetic* arithmetic = new (std::nothrow) KVXPolyExactArithmetic(KVXPolyExactArithmetic::GridMode, exponent);
  if (!arithmetic) return KVX_E_OUTOFMEMORY;
  double x0, x1, y0, y1, z0, z1;
  ioBox.GetLimits(x0, x1, y0, y1, z0, z1);
  WidenToGrid(*arithmetic, x0, x1);
  WidenToGrid(*arithmetic, y0, y1);
  WidenToGrid(*arithmetic, z0, z1);
  ioBox.SetLimits(KVXMathPoint(x0, y0, z0), KVXMathPoint(x1, y1, z1));
  oArithmetic = arithmetic;
  return KVX_S_OK;
}

KVXResult KVXPolyNormalizeUtils::NormalizePoints(KVXMathPoint2D* ioPoints, int iCount, KVXMathBox2D& oBox,
                                                 KVXPolyExactArithmetic*& ioArithmetic) {
  if (!ioPoints || iCount < 1) return KVX_E_FAIL;
  KVXMathBox2D box;
  double maximum = 0.0;
  for (int i = 0; i < iCount; ++i) {
    const double x = ioPoints[i].GetX(), y = ioPoints[i].GetY();
    if (!std::isfinite(x) || !std::isfinite(y)) return KVX_E_FAIL;
    // The box gathers the points before snapping; on a grid it is widened further down, otherwise
    // it is returned as gathered.
    box.AddInside(ioPoints[i]);
    maximum = std::max({maximum, std::fabs(x), std::fabs(y)});
  }
  KVXPolyExactArithmetic* arithmetic = ioArithmetic;
  bool made = false;
  if (!arithmetic) {
    int exponent = 0;
    const KVXResult rc = GetStepExponent(maximum, exponent);
    if (rc < 0) return rc;
    arithmetic = new (std::nothrow) KVXPolyExactArithmetic(KVXPolyExactArithmetic::GridMode, exponent);
    if (!arithmetic) return KVX_E_OUTOFMEMORY;
    made = true;
  } else if (arithmetic->IsGridded() && maximum > static_cast<double>(arithmetic->GetMaximumCoordinate())) {
    return KVX_E_FAIL;
  }
  // Snapping in place cannot be undone, so it starts only after every failing return is behind.
  for (int i = 0; i < iCount; ++i) arithmetic->Normalize(ioPoints[i]);
  if (arithmetic->IsGridded()) {
    double x0, x1, y0, y1;
    box.GetLimits(x0, x1, y0, y1);
    WidenToGrid(*arithmetic, x0, x1);
    WidenToGrid(*arithmetic, y0, y1);
    box.SetLimits(KVXMathPoint2D(x0, y0), KVXMathPoint2D(x1, y1));
  }
  oBox = box;
  // Only an arithmetic created here is handed out; one passed in stays the caller's pointer.
  if (made) ioArithmetic = arithmetic;
  return KVX_S_OK;
}
