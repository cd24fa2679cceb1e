#pragma once
// Distances between simple figures of space, all squared.
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyMathGeoDistanceUtil {
 public:
  // Smallest squared distance between the closed triangles iT1 and iT2, with a
  // closest point on each. Triangles that cross or touch give 0 and one point
  // twice. Otherwise the minimum lies between a corner and the other triangle
  // or between two sides, and every such pair is measured; parallel triangles
  // and degenerate ones (segments, points) are handled as the sets they are.
  // iSquareTolerance: a squared length; its root is the location tolerance of
  // the corner-to-triangle distance (it classifies, never moves, the closest
  // point). iCubeTolerance is accepted for callers that pass both and unused.
  // 0 with the outputs set; KVX_E_INVALIDARG (outputs untouched) for a
  // coordinate that is not finite.
  static KVXResult SqDistanceMin_TriangleTriangle(const KVXMathPoint iT1[3], const KVXMathPoint iT2[3],
                                                  double& oSquaredDistance, KVXMathPoint& oPoint1,
                                                  KVXMathPoint& oPoint2, double iSquareTolerance,
                                                  double iCubeTolerance);

  // Closest points of the closed segments [iP1, iQ1] and [iP2, iQ2]: their
  // squared distance, with oPoint1 on the first and oPoint2 on the second.
  static double SqDistance_SegmentSegment(const KVXMathPoint& iP1, const KVXMathPoint& iQ1, const KVXMathPoint& iP2,
                                          const KVXMathPoint& iQ2, KVXMathPoint& oPoint1, KVXMathPoint& oPoint2);
};
