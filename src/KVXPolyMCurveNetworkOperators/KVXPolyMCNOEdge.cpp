/*
 * Keeps an edge's two extremities in step with the chain of points it owns, and derives from them
 * the opposite end, the direction at an end and the curves through both. The extremities are
 * cached from the chain's first and last entries, so the chain must be reversed through
 * InvertExtremities and not on its own.
 */
#include "KVXPolyMCNOEdge.h"

#include <algorithm>
#include <cmath>

#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOIdentifiers.h"
#include "KVXPolyMCNOPoint.h"

namespace {
// Chain points closer than this to the extremity on every axis give no direction.
constexpr double kSamePositionEpsilon = 1e-8;
}  // namespace

KVXPolyMCNOEdge::KVXPolyMCNOEdge(KVXRawCollPV* iPoints)
    : _id(KVXPolyMCNOIdentifiers::NextEdgeID()), _points(iPoints) {
  if (!_points || _points->Size() == 0) return;
  _start = static_cast<KVXPolyMCNOPoint*>((*_points)[1]);
  _end = static_cast<KVXPolyMCNOPoint*>((*_points)[_points->Size()]);
  // A chain that begins and ends at one point takes two references on it, matched by the two
  // releases in the destructor.
  if (_start) _start->AddRef();
  if (_end) _end->AddRef();
}

KVXPolyMCNOEdge::~KVXPolyMCNOEdge() {
  if (_start) _start->Release();
  if (_end) _end->Release();
  delete _points;
}

KVXPolyMCNOPoint* KVXPolyMCNOEdge::GetOtherExtremity(const KVXPolyMCNOPoint* iPoint) const {
  // On an edge that starts and ends at one point, this test answers that same point, not null.
  if (iPoint == _start) return _end;
  if (iPoint == _end) return _start;
  return nullptr;
}

void KVXPolyMCNOEdge::InvertExtremities() {
  std::swap(_start, _end);
  if (_points) std::reverse(_points->begin(), _points->end());
}

int KVXPolyMCNOEdge::GetLocalEdgeDirection(KVXPolyMCNOPoint* iExtremity, KVXMathVector& oDirection) const {
  if (!iExtremity || !_points) return -666;
  const int k = _points->Size();
  // When one point is both ends, the walk goes forward from the start. A point that is neither end
  // is also treated as the start, so callers must pass an extremity.
  const bool fromEnd = iExtremity == _end && iExtremity != _start;
  const int step = fromEnd ? -1 : 1;
  const KVXMathPoint& origin = iExtremity->GetPosition();
  // The walk skips the extremity itself: in a chain of 5 it covers positions 2 to 5 from the
  // start, or 4 down to 1 from the end. A chain of one point has nothing to walk and gives 1.
  for (int pos = fromEnd ? k - 1 : 2; pos >= 1 && pos <= k; pos += step) {
    const auto* p = static_cast<const KVXPolyMCNOPoint*>((*_points)[pos]);
    if (!p) return -666;
    const KVXMathVector d = p->GetPosition() - origin;
    if (std::fabs(d.GetX()) >= kSamePositionEpsilon || std::fabs(d.GetY()) >= kSamePositionEpsilon ||
        std::fabs(d.GetZ()) >= kSamePositionEpsilon) {
      oDirection = d;
      return 0;
    }
  }
  return 1;
}

void KVXPolyMCNOEdge::GetAllSupportingCurves(std::set<KVXPolyMCNOCurve*>& oCurves) const {
  if (!_start || !_end) return;
  const KVXRawCollPV* curves = _start->GetAllCurvesAroundIntersectionPoint();
  for (int i = curves->Size(); i >= 1; --i) {
    auto* curve = static_cast<KVXPolyMCNOCurve*>((*curves)[i]);
    // The set absorbs repeats, so a caller can collect the curves of several edges into one
    // oCurves.
    if (_end->IsPartOfCurvesAround(curve)) oCurves.insert(curve);
  }
}
