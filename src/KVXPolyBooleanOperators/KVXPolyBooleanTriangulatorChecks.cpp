// Checks and repairs of one intersected triangle of the current operand. The
// constructed points are rounded onto the grid, so in the 2D projection of a
// triangle a point may fall on or past a bar, the points of two bars may
// overlap near a corner (a fold), and segments may cross or pass over a
// corner or a bar point. Each repair reclassifies points, merges map points
// or splits segments and stops the triangle's processing; the triangles it
// touched come back to the pending sets. Results: 1 nothing changed, 0
// something changed, negative a failure. Every broken invariant is reported
// through the fatal-error call and fails the run.
#include <algorithm>
#include <limits>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyMathGeoUtil.h"

namespace {

// Rounds of crossing repairs on one triangle before it is given up.
constexpr int kMaxCrossingRounds = 256;

// Coordinates are compared exactly, without tolerance, so two points count as coincident only when
// their projections are identical.
bool Same(const KVXMathPoint2D& a, const KVXMathPoint2D& b) { return a.GetX() == b.GetX() && a.GetY() == b.GetY(); }

// The box alone does not put a point on a bar. Callers pair it with an orientation test: the
// orientation tells that the point is on or past the line, the box that this happens between the
// ends of the bar.
bool InBox(const KVXMathPoint2D& p, const KVXMathPoint2D& a, const KVXMathPoint2D& b) {
  return KVXPolyBooleanUtils::IsInsideBoundingBoxOfBar(p, a, b) != 0;
}

void PrintFatal() {
  KVXGMQOutput::GetOut() << "** Fatal error while processing intersecting segments! **" << "\n";
}

}  // namespace

// Null when _current is not 0 or 1 or when that operand has no manager. ProcessTriangle tests for
// null once; the repair methods it calls use the pointer untested and rely on that.
KVXPolyBooleanTriangleManager* KVXPolyBooleanTriangulator::CurrentManager() const {
  return (_current == 0 || _current == 1) ? _managers[_current].get() : nullptr;
}

// The position is asked from the map at each call and not cached, so a point read after a merge
// shows where it is now.
KVXMathPoint2D KVXPolyBooleanTriangulator::Point2D(int iMeshPoint) const {
  KVXMathPoint2D x;
  _map->ProjectMeshPoint(iMeshPoint, _object->GetProjectionCode(), x);
  return x;
}

// Positive means that c lies to the left of a to b. ProcessTriangle only goes on with corners in
// positive turning, so for a bar taken in corner order positive is the inner side, zero is on the
// line and negative is outside.
int KVXPolyBooleanTriangulator::Orientation(const KVXMathPoint2D& a, const KVXMathPoint2D& b,
                                            const KVXMathPoint2D& c) const {
  return _arithmetic->Orientation2D(a, b, c);
}

// Moves a stray point to the bar from iVertexA to iVertexB: it is merged with a candidate found
// there, or else added as a new point of the bar. Success is always 0, never 1, so that callers
// stop and leave their copied point lists behind. AddBarPointLike returns nothing here, hence the
// look at the manager's first failure.
KVXResult KVXPolyBooleanTriangulator::MergeOrPutOnBar(int iMeshPoint, int iVertexA, int iVertexB) {
  int candidate = 0, kind = 0;
  if (FindMergeCandidate(*_object, iVertexA, iVertexB, iMeshPoint, candidate, kind))
    return MergeMapPoints(iMeshPoint, candidate, kind) < 0 ? KVX_E_FAIL : 0;
  AddBarPointLike(iMeshPoint, _current, iVertexA, iVertexB);
  return CurrentManager()->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
}

// Ties the map point of a mesh point lying exactly on a corner to that corner's vertex. An empty
// entry is filled and a matching one accepted, both with 1; an entry naming another vertex is a
// broken invariant, since one map point cannot stand for two vertices of an operand.
KVXResult KVXPolyBooleanTriangulator::RequireVertex(int iMeshPoint, int iVertex, const char* iText) {
  const int entry = _map->GetVertex(_current, _map->GetMapIndex(iMeshPoint));
  if (entry <= 0) return _map->SetVertex(iMeshPoint, _current, iVertex) < 0 ? KVX_E_FAIL : 1;
  if (entry == iVertex) return 1;
  KVXFatalError(iText, nullptr, nullptr, nullptr, __FILE__, __LINE__);
  return KVX_E_FAIL;
}

KVXResult KVXPolyBooleanTriangulator::ProcessTriangle(int iTriangle) {
  KVXPolyBooleanTriangleManager* manager = CurrentManager();
  // Removed before any repair, so that a triangle queued again because of its own repair stays in
  // the set for a later round.
  if (_pending[_current & 1]) _pending[_current & 1]->Remove(iTriangle);
  _object = manager ? manager->GetTriangle(iTriangle) : nullptr;
  if (!_object || !_map || !_segments) return KVX_E_FAIL;
  for (int k = 0; k < 3; ++k) {
    KVXRawCollint points;
    _object->GetBarMeshPoints(k, points);
    // The bar points are copied, with bar k running from corner k to corner k + 1. The corner
    // checks index into these copies, which go stale with the first repair; that is why a result
    // of 0 ends the processing.
    _work[k].assign(points.begin(), points.end());
  }
  const KVXMathPoint2D* q = _corners2D;
  for (int k = 0; k < 3; ++k) _corners2D[k] = _object->GetPoint2D(k);
  // All later side tests assume a positive turning, so a triangle that is flat or reversed in the
  // projection is refused here.
  if (Orientation(q[0], q[1], q[2]) <= 0) {
    KVXGMQOutput::GetOut() << "** Bad triangle! - ERROR! **" << "\n";
    return KVX_E_FAIL;
  }
  // Here 0 means that no point was outside and the checks may go on. After a reclassification the
  // result is 1, and the processing also ends, because the copies in _work no longer match the
  // bars.
  KVXResult rc = ReclassifyTrianglePoints();
  if (rc != 0) return rc;
  for (int k = 0; k < 3; ++k) {
    rc = ProcessCorner(k);
    if (rc <= 0) return rc;
  }
  bool changed = false;
  int p = 0, c = 0, r = 0;
  while (_object->FindSegmentOverBarPoint(p, r, c)) {
    // Both directions are looked up before either is split, because the first split edits the
    // segment set being searched.
    const bool found01 = _segments->LocateSegment(p, r);
    const bool found10 = _segments->LocateSegment(r, p);
    if (!KVX_ASSERT_TEXT(found01 || found10, "found01 || found10")) return KVX_E_FAIL;
    for (int pass = 0; pass < 2; ++pass) {
      if (!(pass == 0 ? found01 : found10)) continue;
      const KVXResult split = pass == 0 ? SplitSegment(p, r, c) : SplitSegment(r, p, c);
      if (split < 0) return split;
      if (split == 0) changed = true;
    }
  }
  // Crossings are looked at only when no segment was split over a bar point; otherwise the
  // triangle ends here with a change.
  return changed ? 0 : ProcessIntersectingSegments();
}

// Gives each point outside the triangle to a bar, in three attempts of falling certainty: a bar
// its map point is already on, a bar within tolerance in space whose 2D box holds it, and last the
// nearest bar, again only if the box agrees.
KVXResult KVXPolyBooleanTriangulator::ReclassifyTrianglePoints() {
  KVXRawCollint outside;
  _object->GetOutsideTrianglePoints(outside);
  if (outside.Size() == 0) return 0;
  KVXPolyBooleanTriangleManager* manager = CurrentManager();
  int v[3];
  for (int k = 0; k < 3; ++k) v[k] = _object->GetVertex(k);
  KVXResult rc = 1;
  for (int i = 1; i <= outside.Size(); ++i) {
    const int p = outside[i];
    const int m = _map->GetMapIndex(p);
    int chosen = -1;
    for (int k = 0; k < 3 && chosen < 0; ++k)
      if (manager->IsMapPointOnBar(m, v[k], v[(k + 1) % 3])) chosen = k;
    const KVXMathPoint& at = _map->GetMeshPointPosition(p);
    const KVXMathPoint2D at2D = Point2D(p);
    if (chosen < 0) {
      for (int k = 0; k < 3; ++k) {
        if (!_tools.IsPointWithinToleranceOfBar(at, _object->GetPoint(k), _object->GetPoint(k + 1)) ||
            !InBox(at2D, _corners2D[k], _corners2D[(k + 1) % 3]))
          continue;
        // The first matching bar becomes the point's own bar; a further match, as happens near a
        // corner, gets the point added as well, so that it lies on both.
        if (chosen < 0) {
          chosen = k;
        } else {
          AddBarPointLike(p, _current, v[k], v[(k + 1) % 3]);
          if (manager->GetFirstFailure() < 0) return KVX_E_FAIL;
        }
      }
    }
    if (chosen < 0) {
      double d[3];
      for (int k = 0; k < 3; ++k)
        d[k] = KVXPolyMathGeoUtil::ComputeSquareDistance(_object->GetPoint(k), _object->GetPoint(k + 1), at);
      const double smallest = std::min({d[0], d[1], d[2]});
      // The exact comparison is sound because smallest is a copy of one of the three distances. A
      // bar that is not nearest is not tried, even if its box holds the point.
      for (int k = 0; k < 3 && chosen < 0; ++k)
        if (d[k] == smallest && InBox(at2D, _corners2D[k], _corners2D[(k + 1) % 3])) chosen = k;
      if (chosen < 0) {
        // The failure is kept in rc while the loop goes on, so the remaining points are still
        // reclassified and reported before the triangle fails.
        rc = KVX_E_FAIL;
        continue;
      }
    }
    if (manager->ReclassifyTrianglePointAsBarPoint(p, v[chosen], v[(chosen + 1) % 3]) < 0) return KVX_E_FAIL;
    KVXGMQOutput::GetOut() << "** Triangle point reclassified as bar point (Point " << p << ") **" << "\n";
  }
  return rc;
}

// Checks the fold at corner k between the outgoing bar L, whose first point is nearest the corner,
// and the incoming bar M, whose last point is nearest. Each bar is first tested against the other;
// only if neither test handled anything are the two nearest points compared with each other.
KVXResult KVXPolyBooleanTriangulator::ProcessCorner(int k) {
  bool handled = false;
  KVXResult rc = CheckIncomingBar(k, handled);
  // This call resets the handled flag, so after an incoming check that ended with 1 it is the
  // outgoing check that decides whether the corner counts as handled.
  if (rc == 1) rc = CheckOutgoingBar(k, handled);
  const std::vector<int>& L = _work[k];
  const std::vector<int>& M = _work[(k + 2) % 3];
  if (handled || rc != 1 || L.empty() || M.empty()) return rc;
  const int vk = _object->GetVertex(k), vNext = _object->GetVertex((k + 1) % 3), vPrev = _object->GetVertex((k + 2) % 3);
  const KVXMathPoint2D &qk = _corners2D[k], &qNext = _corners2D[(k + 1) % 3], &qPrev = _corners2D[(k + 2) % 3];
  const int q = L.front(), m = M.back();
  const KVXMathPoint2D q2 = Point2D(q), m2 = Point2D(m);
  // The corner and its two nearest points must turn like the triangle. With the corner at (0,0), q
  // at (3,0) and m at (0,3) the turning is 3*3 - 0*0 = 9, and the corner is in order.
  if (Orientation(qk, q2, m2) > 0) return 1;
  const bool b1 = InBox(m2, qk, qNext), b2 = InBox(q2, qPrev, qk);
  if (b1) return MergeOrPutOnBar(m, vk, vNext);
  if (b2) return MergeOrPutOnBar(q, vPrev, vk);
  // Neither point fits on the other bar, so the triangle may be so thin that a far corner itself
  // falls within the opposite bar; that vertex then becomes a point of the bar.
  if (InBox(qNext, qPrev, qk)) {
    AddVertexAsBarPoint(vNext, _current, vPrev, vk);
    return CurrentManager()->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
  }
  if (InBox(qPrev, qk, qNext)) {
    AddVertexAsBarPoint(vPrev, _current, vk, vNext);
    return CurrentManager()->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
  }
  rc = SplitSegmentsAtCorner(k, q, true);
  if (rc == 1) rc = SplitSegmentsAtCorner(k, m, false);
  return rc;
}

// Walks the incoming bar from its far end towards the corner and tests each point against the
// outgoing bar. Positions handed to ResolveCoincidence count from 1; 0 on the incoming bar stands
// for the previous corner and nL + 1 on the outgoing bar for the next corner.
KVXResult KVXPolyBooleanTriangulator::CheckIncomingBar(int k, bool& oHandled) {
  oHandled = false;
  const std::vector<int>& L = _work[k];
  const std::vector<int>& M = _work[(k + 2) % 3];
  const int nL = static_cast<int>(L.size()), nM = static_cast<int>(M.size());
  const int vk = _object->GetVertex(k), vNext = _object->GetVertex((k + 1) % 3), vPrev = _object->GetVertex((k + 2) % 3);
  const KVXMathPoint2D &qk = _corners2D[k], &qNext = _corners2D[(k + 1) % 3], &qPrev = _corners2D[(k + 2) % 3];
  // The search starts at the far end, so the coincidence found is the one farthest from the corner
  // and the fold to resolve is the longest.
  for (int i = nL; i >= 1; --i) {
    if (!Same(Point2D(L[i - 1]), qPrev)) continue;
    if (RequireVertex(L[i - 1], vPrev, "AssertionFailed:vertex == vertex2") < 0) return KVX_E_FAIL;
    oHandled = true;
    return ResolveCoincidence(k, i, 0);
  }
  KVXResult rc = 1;
  for (int j = 1; j <= nM && !oHandled && rc == 1; ++j) {
    const int m = M[j - 1];
    KVXMathPoint2D m2 = Point2D(m);
    if (Same(m2, qNext)) {
      if (RequireVertex(m, vNext, "AssertionFailed:vertex == vertex1") < 0) return KVX_E_FAIL;
      oHandled = true;
      rc = ResolveCoincidence(k, nL + 1, j);
      break;
    }
    for (int i = nL; i >= 1; --i) {
      const int q = L[i - 1];
      if (!Same(m2, Point2D(q))) continue;
      // Points at the same 2D place must share one map point before the fold is resolved, since
      // ResolveCoincidence asserts equal map indices for such pairs.
      if (_map->GetMapIndex(m) != _map->GetMapIndex(q) &&
          _map->Merge(_map->GetMapIndex(m), _map->GetMapIndex(q)) < 0)
        return KVX_E_FAIL;
      m2 = Point2D(m);
      oHandled = true;
      rc = ResolveCoincidence(k, i, j);
      break;
    }
    // Rounding can push a point over a close bar. With corner (0,0), next (20,7) and previous
    // (20,8), the point (6,2.4) rounds to (6,2); 20*2 - 7*6 = -2 puts it past the outgoing bar,
    // and as it is inside that bar's box it is moved there.
    if (oHandled || Orientation(qk, qNext, m2) > 0) continue;
    if (InBox(m2, qk, qNext)) {
      oHandled = true;
      rc = MergeOrPutOnBar(m, vk, vNext);
    } else if (InBox(qk, qNext, qPrev)) {
      rc = SplitSegmentsAtCorner(k, m, false);
    }
  }
  return rc;
}

// The mirror of CheckIncomingBar: points of the outgoing bar are tested against the incoming one,
// again from the far end towards the corner, which here means descending positions in L but
// ascending ones in M.
KVXResult KVXPolyBooleanTriangulator::CheckOutgoingBar(int k, bool& oHandled) {
  oHandled = false;
  const std::vector<int>& L = _work[k];
  const std::vector<int>& M = _work[(k + 2) % 3];
  const int nL = static_cast<int>(L.size()), nM = static_cast<int>(M.size());
  const int vk = _object->GetVertex(k), vNext = _object->GetVertex((k + 1) % 3), vPrev = _object->GetVertex((k + 2) % 3);
  const KVXMathPoint2D &qk = _corners2D[k], &qNext = _corners2D[(k + 1) % 3], &qPrev = _corners2D[(k + 2) % 3];
  for (int j = 1; j <= nM; ++j) {
    if (!Same(Point2D(M[j - 1]), qNext)) continue;
    if (RequireVertex(M[j - 1], vNext, "AssertionFailed:vertex == vertex1") < 0) return KVX_E_FAIL;
    oHandled = true;
    return ResolveCoincidence(k, nL + 1, j);
  }
  KVXResult rc = 1;
  for (int i = nL; i >= 1 && !oHandled && rc == 1; --i) {
    const int q = L[i - 1];
    KVXMathPoint2D q2 = Point2D(q);
    if (Same(q2, qPrev)) {
      if (RequireVertex(q, vPrev, "AssertionFailed:vertex == vertex2") < 0) return KVX_E_FAIL;
      oHandled = true;
      rc = ResolveCoincidence(k, i, 0);
      break;
    }
    for (int j = 1; j <= nM; ++j) {
      const int m = M[j - 1];
      if (!Same(q2, Point2D(m))) continue;
      if (_map->GetMapIndex(m) != _map->GetMapIndex(q) &&
          _map->Merge(_map->GetMapIndex(q), _map->GetMapIndex(m)) < 0)
        return KVX_E_FAIL;
      q2 = Point2D(q);
      oHandled = true;
      rc = ResolveCoincidence(k, i, j);
      break;
    }
    if (oHandled || Orientation(qPrev, qk, q2) > 0) continue;
    if (InBox(q2, qPrev, qk)) {
      oHandled = true;
      rc = MergeOrPutOnBar(q, vPrev, vk);
    } else if (InBox(qk, qNext, qPrev)) {
      rc = SplitSegmentsAtCorner(k, q, true);
    }
  }
  return rc;
}

// Works on a fold whose two bars meet at x, away from the corner. From x to the corner both bars
// must hold the same points; beyond x the bars must still enclose a positive triangle x, next,
// previous. The first deviation is repaired and ends the call with 0; 1 means the fold is already
// consistent.
KVXResult KVXPolyBooleanTriangulator::ResolveCoincidence(int k, int iPosL, int iPosM) {
  const std::vector<int>& L = _work[k];
  const std::vector<int>& M = _work[(k + 2) % 3];
  const int nL = static_cast<int>(L.size()), nM = static_cast<int>(M.size());
  const int vk = _object->GetVertex(k), vNext = _object->GetVertex((k + 1) % 3), vPrev = _object->GetVertex((k + 2) % 3);
  const KVXMathPoint2D &qNext = _corners2D[(k + 1) % 3], &qPrev = _corners2D[(k + 2) % 3];
  const bool inL = iPosL >= 1 && iPosL <= nL, inM = iPosM >= 1 && iPosM <= nM;
  const KVXMathPoint2D x = inL ? Point2D(L[iPosL - 1]) : (inM ? Point2D(M[iPosM - 1]) : qNext);
  // Points past the coincidence on the wrong side of the bars it now bounds.
  for (int i = iPosL + 1; i <= nL; ++i) {
    const KVXMathPoint2D q2 = Point2D(L[i - 1]);
    if (Orientation(qPrev, x, q2) <= 0 && InBox(q2, qPrev, x)) return MergeOrPutOnBar(L[i - 1], vPrev, vk);
  }
  for (int j = std::min(iPosM, nM + 1) - 1; j >= 1; --j) {
    const KVXMathPoint2D m2 = Point2D(M[j - 1]);
    if (Orientation(x, qNext, m2) <= 0 && InBox(m2, x, qNext)) return MergeOrPutOnBar(M[j - 1], vk, vNext);
  }
  // Points of the fold before the coincidence must be on both bars.
  int reference = _map->GetMapIndex(inL ? L[iPosL - 1] : M[iPosM - 1]);
  // From x back to the corner, each outgoing point needs a partner at the same place on the
  // incoming bar, or is put there. Neighbouring entries with the same map point are tested once.
  for (int i = std::min(iPosL, nL + 1) - 1; i >= 1; --i) {
    const int q = L[i - 1];
    const int mq = _map->GetMapIndex(q);
    if (mq == reference) continue;
    reference = mq;
    const KVXMathPoint2D q2 = Point2D(q);
    bool partner = false;
    for (int j = std::max(iPosM, 1); j <= nM && !partner; ++j) {
      if (!Same(q2, Point2D(M[j - 1]))) continue;
      if (!KVX_ASSERT_TEXT(mq == _map->GetMapIndex(M[j - 1]), "mapIndex0 == mapIndex2")) return KVX_E_FAIL;
      partner = true;
    }
    if (!partner) return MergeOrPutOnBar(q, vPrev, vk);
  }
  reference = _map->GetMapIndex(inM ? M[iPosM - 1] : L[iPosL - 1]);
  for (int j = iPosM + 1; j <= nM; ++j) {
    const int m = M[j - 1];
    const int mm = _map->GetMapIndex(m);
    if (mm == reference) continue;
    reference = mm;
    const KVXMathPoint2D m2 = Point2D(m);
    bool partner = false;
    for (int i = iPosL > nL ? nL : iPosL; i >= 1 && !partner; --i) {
      if (!Same(m2, Point2D(L[i - 1]))) continue;
      if (!KVX_ASSERT_TEXT(mm == _map->GetMapIndex(L[i - 1]), "mapIndex0 == mapIndex2")) return KVX_E_FAIL;
      partner = true;
    }
    if (!partner) return MergeOrPutOnBar(m, vk, vNext);
  }
  // The part beyond the fold must keep its positive turning. When x is itself a far corner nothing
  // remains beyond it, and the fold is accepted.
  if (Orientation(x, qNext, qPrev) > 0 || Same(x, qNext) || Same(x, qPrev)) return 1;
  if (InBox(qPrev, x, qNext)) {
    AddVertexAsBarPoint(vPrev, _current, vk, vNext);
    return CurrentManager()->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
  }
  if (InBox(qNext, qPrev, x)) {
    AddVertexAsBarPoint(vNext, _current, vPrev, vk);
    return CurrentManager()->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
  }
  // The remaining part is flat or reversed, yet neither far corner lies within the other bar; no
  // repair applies.
  KVX_ASSERT_TEXT(false, "0");
  return KVX_E_FAIL;
}

// Splits at the corner vertex those segments from a bar point that run over or behind the corner.
// For an outgoing point (3,1) and other end (-3,-2) around corner (0,0), 3*(-2) - 1*(-3) = -3 and
// the corner is inside the box of both ends, so the segment is split. For the incoming bar the
// arguments swap because the turning is mirrored.
KVXResult KVXPolyBooleanTriangulator::SplitSegmentsAtCorner(int k, int iMeshPoint, bool iOutgoing) {
  KVXPolyBooleanTriangleManager* manager = CurrentManager();
  const int vk = _object->GetVertex(k);
  const int va = iOutgoing ? vk : _object->GetVertex((k + 2) % 3);
  const int vb = iOutgoing ? _object->GetVertex((k + 1) % 3) : vk;
  const KVXMathPoint2D& qk = _corners2D[k];
  const KVXMathPoint2D p2 = Point2D(iMeshPoint);
  KVXRawCollint ends, others;
  _object->GetSegmentsAt(_map->GetMapIndex(iMeshPoint), ends, others);
  KVXResult rc = 1;
  for (int i = 1; i <= ends.Size(); ++i) {
    const int e = ends[i], r = others[i];
    // A segment along the same bar or already ending at the corner cannot pass over it and is left
    // alone.
    if (manager->IsPointOnBar(r, va, vb) || _map->GetVertex(_current, _map->GetMapIndex(r)) == vk) continue;
    const KVXMathPoint2D r2 = Point2D(r);
    const bool over = iOutgoing ? Orientation(qk, p2, r2) <= 0 && InBox(qk, p2, r2)
                                : Orientation(qk, r2, p2) <= 0 && InBox(qk, r2, p2);
    if (!over) continue;
    const KVXResult split = AddVertexPointOnSegments(e, r, vk);
    if (split < 0) return split;
    if (split == 0) rc = 0;
  }
  return rc;
}

// Takes one crossing per round, given as two end map points s1 and s2 and the map point c between
// them, and splits the segments there. It returns at the first round that makes something new; a
// round that does not goes on to the next crossing, up to the limit.
KVXResult KVXPolyBooleanTriangulator::ProcessIntersectingSegments() {
  KVXPolyBooleanTriangleManager* manager = CurrentManager();
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  for (int round = 0; round < kMaxCrossingRounds; ++round) {
    int s1 = 0, s2 = 0, c = 0;
    if (!_object->CheckSegments(s1, s2, c)) return 0;
    // A degenerate segment or an unexpected answer names no crossing: the
    // polygon construction merges what coincides.
    if (s1 == 0 || s2 == 0 || c == 0) return 0;
    // Merging an end into the crossing point takes precedence over splitting, and returns at once
    // because the map indices just read may no longer hold.
    if (CanCollapseSegment(s1, c)) return _map->Merge(s1, c) < 0 ? KVX_E_FAIL : 0;
    if (CanCollapseSegment(s2, c)) return _map->Merge(s2, c) < 0 ? KVX_E_FAIL : 0;
    const int r = manager->FindMeshPointInTriangle(c, _object->GetTriangle());
    int a = 0, b = 0;
    // The search is repeated after each split and covers both directions, so the loops end only
    // when no segment joins s1 and s2 directly.
    auto nextSegment = [&]() { return _map->FindSegmentBetween(s1, s2, a, b) || _map->FindSegmentBetween(s2, s1, a, b); };
    bool any = false, madeNew = false;
    // Without a mesh point for c in this triangle, the crossing can only be at a vertex of the
    // operand; anything else is fatal.
    if (r == 0) {
      const int w = _map->GetVertex(_current, c);
      if (w <= 0) {
        out << "** Unhandled case. **" << "\n";
        _object->Print(out);
        KVX_ASSERT_TEXT(false, "0");
        PrintFatal();
        return KVX_E_FAIL;
      }
      KVXResult last = 1;
      while (nextSegment()) {
        any = true;
        last = AddVertexPointOnSegments(a, b, w);
        if (last < 0) return last;
      }
      if (!any) {
        PrintFatal();
        return KVX_E_FAIL;
      }
      madeNew = last == 0;
    } else {
      while (nextSegment()) {
        any = true;
        const KVXResult split = SplitSegment(a, b, r);
        if (split < 0) return split;
        if (split == 0) madeNew = true;
      }
      // No segment joins the two ends, so the connection may be a bar of the triangle. If both
      // ends lie on the same bar, the crossing point is added to that bar.
      if (!any) {
        for (int k = 0; k < 3; ++k) {
          const int va = _object->GetVertex(k), vb = _object->GetVertex((k + 1) % 3);
          if (manager->IsMapPointOnBar(s1, va, vb) && manager->IsMapPointOnBar(s2, va, vb)) {
            AddBarPointLike(r, _current, va, vb);
            return manager->GetFirstFailure() < 0 ? KVX_E_FAIL : 0;
          }
        }
        PrintFatal();
        return KVX_E_FAIL;
      }
    }
    if (madeNew) return 0;
  }
  PrintFatal();
  return KVX_E_FAIL;
}
