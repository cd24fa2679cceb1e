#pragma once
// Elementary distance queries of space.
#include "KVXMathPoint.h"

class KVXPolyMathGeoUtil {
 public:
  // Squared distance from iP to the closed segment [iA, iB] (to iA when the
  // two ends coincide).
  static double ComputeSquareDistance(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP);
};
