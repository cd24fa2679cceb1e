#pragma once
// Closest point of a polyline (an ordered point set, segments between
// consecutive points) to a query point, with the segment it lies on.
//
// The operator copies the polyline's points when it is built and answers any
// number of queries; each Run replaces the results.
#include "KVXMathPoint.h"
#include "KVXMathSetOfPoints.h"
#include "KVXResult.h"

class KVXPolyPointToPolyLineDistanceOper {
 public:
  // Copies the points (indices from 0). Distance 0, segment -1, point at the origin.
  explicit KVXPolyPointToPolyLineDistanceOper(const KVXMathSetOfPoints& iPoints);
  ~KVXPolyPointToPolyLineDistanceOper();
  // A copy owns its own copy of the points and of the last results.
  KVXPolyPointToPolyLineDistanceOper(const KVXPolyPointToPolyLineDistanceOper& iOther);
  KVXPolyPointToPolyLineDistanceOper& operator=(const KVXPolyPointToPolyLineDistanceOper& iOther);

  // Segment k joins points k and k + 1. A segment shorter than KVXEpsilon
  // (squared length) stands for its first point. Any other segment is
  // considered only when the query projects onto its line at a parameter t
  // with -0.001 < t < 1.001 (t = 0 at point k, 1 at point k + 1); its closest
  // point is then taken at t clamped to [0, 1]. A segment onto whose line the
  // query projects outside that range is not considered at all, not even by
  // its end points. Of equally close segments the earlier one is kept.
  // Returns 0 when a segment was kept; KVX_E_FAIL for fewer than 2 points or
  // when no segment was considered (the distance is then KVXdoubleMax and the
  // segment -1).
  KVXResult Run(const KVXMathPoint& iPoint);

  // Results of the last Run (distance, not squared; 0-based segment).
  double GetDistance() const { return _distance; }
  int GetSegment() const { return _segment; }
  KVXMathPoint GetPoint() const { return _projectedPoint; }
  void GetProjectInfo(double& oDistance, int& oSegment, KVXMathPoint& oPoint) const;

 private:
  double _distance;
  int _segment;
  KVXMathPoint _projectedPoint;
  int _nbPoints;
  KVXMathPoint* _points;
};
