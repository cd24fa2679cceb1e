#pragma once
// Whether a ray parallel to the z axis meets a bounding volume (an
// axis-aligned box). The answer is computed once, at construction.
#include "KVXMathBox.h"
#include "KVXMathPoint.h"

class KVXPolyBVZRayIntersector {
 public:
  // The ray starts at iOrigin and runs towards +z for iDirection >= 0, towards
  // -z otherwise. The box is widened by iTolerance (>= 0) on every side and
  // taken closed, so a ray along a face or from a point on the box meets it.
  // An empty box is never met.
  KVXPolyBVZRayIntersector(const KVXMathBox& iVolume, const KVXMathPoint& iOrigin, int iDirection,
                           double iTolerance);

  bool IsIntersecting() const { return _hit; }

 private:
  bool _hit;
};
