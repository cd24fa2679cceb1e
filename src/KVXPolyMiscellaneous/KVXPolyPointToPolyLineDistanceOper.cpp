/*
 * Finds the closest point of a polyline by projecting the query onto each segment in turn and
 * keeping the nearest result. The operator owns a private array of points, filled by the
 * constructors and the assignment, and Run stores its distance, segment and point in members that
 * the getters read afterwards.
 */
#include "KVXPolyPointToPolyLineDistanceOper.h"

#include <algorithm>
#include <new>

#include "KVXMathConstants.h"
#include "KVXResult.h"

KVXPolyPointToPolyLineDistanceOper::KVXPolyPointToPolyLineDistanceOper(const KVXMathSetOfPoints& iPoints)
    : _distance(0.0), _segment(-1), _nbPoints(iPoints.GetNumberOfPoints()), _points(nullptr) {
  // Without memory for the copy the operator holds no points, so Run fails.
  if (_nbPoints > 0) _points = new (std::nothrow) KVXMathPoint[static_cast<std::size_t>(_nbPoints)];
  // Covers an empty set as well as a failed allocation: a positive _nbPoints implies a valid
  // _points.
  if (!_points) _nbPoints = 0;
  for (int i = 0; i < _nbPoints; ++i) _points[i] = iPoints.GetPoint(i);
}

KVXPolyPointToPolyLineDistanceOper::~KVXPolyPointToPolyLineDistanceOper() { delete[] _points; }

KVXPolyPointToPolyLineDistanceOper::KVXPolyPointToPolyLineDistanceOper(
    const KVXPolyPointToPolyLineDistanceOper& iOther)
    : _distance(iOther._distance),
      _segment(iOther._segment),
      _projectedPoint(iOther._projectedPoint),
      _nbPoints(iOther._nbPoints),
      _points(nullptr) {
  if (_nbPoints > 0) _points = new (std::nothrow) KVXMathPoint[static_cast<std::size_t>(_nbPoints)];
  // Unlike the assignment, a copy that gets no memory ends up without points, though it still
  // carries the other operator's last results.
  if (!_points) _nbPoints = 0;
  if (_nbPoints > 0) std::copy(iOther._points, iOther._points + _nbPoints, _points);
}

KVXPolyPointToPolyLineDistanceOper& KVXPolyPointToPolyLineDistanceOper::operator=(
    const KVXPolyPointToPolyLineDistanceOper& iOther) {
  if (this == &iOther) return *this;
  KVXMathPoint* points = nullptr;
  if (iOther._nbPoints > 0) {
    points = new (std::nothrow) KVXMathPoint[static_cast<std::size_t>(iOther._nbPoints)];
    // Keep the current polyline rather than lose it to a failed copy.
    if (!points) return *this;
    std::copy(iOther._points, iOther._points + iOther._nbPoints, points);
  }
  // The old array goes only once the new one is filled; nothing after this point can fail for lack
  // of memory for the points.
  delete[] _points;
  _points = points;
  _nbPoints = iOther._nbPoints;
  _distance = iOther._distance;
  _segment = iOther._segment;
  _projectedPoint = iOther._projectedPoint;
  return *this;
}

KVXResult KVXPolyPointToPolyLineDistanceOper::Run(const KVXMathPoint& iPoint) {
  // Only the distance and segment are reset; the projected point is meaningful only when Run
  // succeeds.
  _distance = KVXdoubleMax;
  _segment = -1;
  if (_nbPoints < 2) return KVX_E_FAIL;
  for (int k = 0; k + 1 < _nbPoints; ++k) {
    const KVXMathPoint& a = _points[k];
    const KVXMathVector ab = _points[k + 1] - a;
    const double squaredLength = ab.SquareNorm();
    // Handled apart because the division by squaredLength below needs a length that is not close
    // to zero.
    if (squaredLength < KVXEpsilon) {
      const double d = a.DistanceTo(iPoint);
      if (d < _distance) {
        _distance = d;
        _segment = k;
        _projectedPoint = a;
      }
      continue;
    }
    // From (0,0,0) to (10,0,0), the query (4,3,0) gives t = 40 / 100 = 0.4, the point (4,0,0) and
    // the distance 3.
    double t = (iPoint - a).Dot(ab) / squaredLength;
    // The open range with its 0.001 margins is the contract: a query beyond it
    // belongs to a neighbouring segment, or to none.
    if (!(t > -0.001 && t < 1.001)) continue;
    // A query just past the end, say t = 1.0005, is accepted but must land on the end point, not
    // beyond the segment.
    t = std::clamp(t, 0.0, 1.0);
    const KVXMathPoint q = a + ab * t;
    const double d = q.DistanceTo(iPoint);
    if (d < _distance) {
      _distance = d;
      _segment = k;
      _projectedPoint = q;
    }
  }
  return _segment >= 0 ? KVX_S_OK : KVX_E_FAIL;
}

void KVXPolyPointToPolyLineDistanceOper::GetProjectInfo(double& oDistance, int& oSegment,
                                                        KVXMathPoint& oPoint) const {
  oDistance = _distance;
  oSegment = _segment;
  oPoint = _projectedPoint;
}
