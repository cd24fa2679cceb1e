#pragma once
// Choice of the exact-arithmetic grid for a box or a set of 2D points.
#include "KVXMathBox.h"
#include "KVXMathBox2D.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXResult.h"

// Largest coordinate magnitude of the box (the largest |limit| of its six
// limits). KVX_E_FAIL, with oMaximum untouched, for an empty box or a limit
// that is not finite.
KVXResult KVXPolyGetMaximumCoordinate(const KVXMathBox& iBox, double& oMaximum);

class KVXPolyNormalizeUtils {
 public:
  // Exponent e of the grid step 2^e chosen for coordinates of magnitude up
  // to iMaximum: the smallest one whose largest coordinate 2^(24 + e) holds
  // iMaximum with a relative margin of 2^-16 (room for a box widened to the
  // grid), but at least KVXPolyExactArithmetic::MinStepExponent. KVX_E_FAIL
  // when iMaximum is negative, not finite, or beyond the largest grid (about
  // 1.7e38, the float range).
  static KVXResult GetStepExponent(double iMaximum, int& oExponent);

  // Makes a grid arithmetic whose grid holds the box and widens the box
  // outward to grid values (so the snapped position of any point of the box
  // stays in it). oArithmetic receives a new object that the caller deletes,
  // or null on failure; a pointer it held before is overwritten, not
  // deleted. KVX_E_FAIL for an empty box or one beyond the largest grid (the
  // box is then unchanged).
  static KVXResult NormalizeBoundingBox(KVXMathBox& ioBox, KVXPolyExactArithmetic*& oArithmetic);

  // Snaps iCount 2D points in place. With ioArithmetic null, first makes a
  // grid arithmetic for the points' box (a new object the caller deletes).
  // With an arithmetic given, uses it (a floating one leaves the points as
  // they are). oBox receives the points' box, widened outward to the grid on
  // a grid. KVX_E_FAIL, with the points, the box and ioArithmetic untouched,
  // for no points (null or iCount < 1), a coordinate that is not finite, or
  // points beyond the largest coordinate of the grid.
  static KVXResult NormalizePoints(KVXMathPoint2D* ioPoints, int iCount, KVXMathBox2D& oBox,
                                   KVXPolyExactArithmetic*& ioArithmetic);
};
