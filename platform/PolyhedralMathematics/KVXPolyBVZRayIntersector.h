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
  // Inline: hierarchy walks make one per volume they reach.
  KVXPolyBVZRayIntersector(const KVXMathBox& iVolume, const KVXMathPoint& iOrigin, int iDirection, double iTolerance)
      : _hit(false) {
    if (iVolume.IsEmpty()) return;
    const double t = iTolerance > 0.0 ? iTolerance : 0.0;
    const KVXMathPoint& lo = iVolume.GetMin();
    const KVXMathPoint& hi = iVolume.GetMax();
    const double x = iOrigin.GetX(), y = iOrigin.GetY(), z = iOrigin.GetZ();
    if (!(lo.GetX() - t <= x && x <= hi.GetX() + t && lo.GetY() - t <= y && y <= hi.GetY() + t)) return;
    _hit = iDirection >= 0 ? z <= hi.GetZ() + t : z >= lo.GetZ() - t;
  }

  bool IsIntersecting() const { return _hit; }

 private:
  bool _hit;
};
