// Run of the network of 3D polylines: reset, crossings of the curves, merge of
// close crossings, edges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXMathBox.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurveNetworkNoSupportOperatorImpl.h"
#include "KVXTaskParallel.h"

namespace {

// Segments closer in direction than this (sine of the angle) never cross.
const double kMinCrossingSine = 5.0 * 3.14159265358979323846 / 180.0;
// A crossing within this length of a segment end is taken at that end.
constexpr double kEndSnapLength = 0.001;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point iStart) {
  return std::chrono::duration<double, std::milli>(Clock::now() - iStart).count();
}

// std::hypot avoids the overflow that squaring large components would cause.
double Norm3(const KVXMathVector& v) { return std::hypot(v.GetX(), v.GetY(), v.GetZ()); }
double Dot(const KVXMathVector& a, const KVXMathVector& b) {
  return a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
}
double Dot(const KVXMathVector& a, const KVXMathPoint& p) {
  return a.GetX() * p.GetX() + a.GetY() * p.GetY() + a.GetZ() * p.GetZ();
}
KVXMathVector Cross(const KVXMathVector& a, const KVXMathVector& b) {
  return {a.GetY() * b.GetZ() - a.GetZ() * b.GetY(), a.GetZ() * b.GetX() - a.GetX() * b.GetZ(),
          a.GetX() * b.GetY() - a.GetY() * b.GetX()};
}
KVXMathVector Scaled(const KVXMathVector& v, double s) { return {v.GetX() * s, v.GetY() * s, v.GetZ() * s}; }
// This form gives exactly a at t = 0 and exactly b at t = 1, so a parameter snapped to an end
// yields that end's coordinates without rounding.
KVXMathPoint Along(const KVXMathPoint& a, const KVXMathPoint& b, double t) {
  return {(1 - t) * a.GetX() + t * b.GetX(), (1 - t) * a.GetY() + t * b.GetY(), (1 - t) * a.GetZ() + t * b.GetZ()};
}

// The margin counts once per axis, as the largest gap still accepted. With a margin of 0.006, a
// box ending at x = 10 meets one starting at 10.005, since 9.999 <= 10.
bool BoxesMeet(const KVXMathBox& a, const KVXMathBox& b, double iMargin) {
  return a.GetMin().GetX() - iMargin <= b.GetMax().GetX() && b.GetMin().GetX() - iMargin <= a.GetMax().GetX() &&
         a.GetMin().GetY() - iMargin <= b.GetMax().GetY() && b.GetMin().GetY() - iMargin <= a.GetMax().GetY() &&
         a.GetMin().GetZ() - iMargin <= b.GetMax().GetZ() && b.GetMin().GetZ() - iMargin <= a.GetMax().GetZ();
}

// Same test as BoxesMeet on the boxes of the segments ab and cd, without building them. It can
// only rule a pair out; segments that pass may still miss each other.
bool SegmentsMayMeet(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c, const KVXMathPoint& d,
                     double iMargin) {
  return std::min(a.GetX(), b.GetX()) - iMargin <= std::max(c.GetX(), d.GetX()) &&
         std::min(c.GetX(), d.GetX()) - iMargin <= std::max(a.GetX(), b.GetX()) &&
         std::min(a.GetY(), b.GetY()) - iMargin <= std::max(c.GetY(), d.GetY()) &&
         std::min(c.GetY(), d.GetY()) - iMargin <= std::max(a.GetY(), b.GetY()) &&
         std::min(a.GetZ(), b.GetZ()) - iMargin <= std::max(c.GetZ(), d.GetZ()) &&
         std::min(c.GetZ(), d.GetZ()) - iMargin <= std::max(a.GetZ(), b.GetZ());
}

// Snaps a parameter within kEndSnapLength of an end of a segment of length iLength onto it.
void SnapToEnds(double& ioT, double iLength) {
  // Distances along the segment from its start and from its end. Being absolute, they also catch a
  // parameter just outside the segment: with length 10, t = 1.00005 gives e = 0.0005 and becomes
  // 1.
  const double s = std::fabs(iLength * ioT);
  const double e = std::fabs(iLength - iLength * ioT);
  if (s < kEndSnapLength) {
    // Both ends can be within reach on a very short segment, and then the nearer one wins, the end
    // on a tie. For length 0.0015 and t = 0.4, s = 0.0006 and e = 0.0009, so t becomes 0.
    ioT = (e >= kEndSnapLength || s < e) ? 0 : 1;
  } else if (e < kEndSnapLength) {
    ioT = 1;
  }
}

// Whether the crossing at ioT lies on the segment within iTolerance (an open
// curve's end segments reach iTolerance beyond their free end); a parameter
// on the segment within iTolerance of an end is moved onto it.
bool OnSegment(double& ioT, double iLength, unsigned char iFlags, double iTolerance) {
  if (ioT >= 0 && ioT <= 1) {
    const double s = iLength * ioT;
    const double e = (1 - ioT) * iLength;
    // When both ends are within the tolerance the nearer one is taken, here the start on a tie.
    if (s <= iTolerance && s <= e) {
      ioT = 0;
    } else if (e <= iTolerance && e <= s) {
      ioT = 1;
    }
    return true;
  }
  // A parameter accepted in an extension keeps its value outside 0 to 1. IntersectPair treats it
  // as a hit at the end point on that side.
  if ((iFlags & kKVXPolyMCNOExtendBefore) && ioT < 0 && std::fabs(iLength * ioT) <= iTolerance) return true;
  if ((iFlags & kKVXPolyMCNOExtendAfter) && ioT > 1 && std::fabs((1 - ioT) * iLength) <= iTolerance) return true;
  return false;
}

// Number of segments of a curve in the walk: p for an open curve, p + 1 for a
// closed one (its last segment ends at its first point).
int SegmentCount(const KVXPolyMCNOCurve& c) { return c.IsClosed() ? c.GetNbPoints() + 1 : c.GetNbPoints(); }
// The point that ends segment k of a curve of iSegments segments.
int SegmentEnd(const KVXPolyMCNOCurve& c, int k, int iSegments) {
  // Segment k runs from point k - 1 to this point, with k starting at 2. For a closed curve of 4
  // points iSegments is 5, and k = 2, 3, 4, 5 gives 2, 3, 4, 1.
  return c.IsClosed() ? (k - 1) % (iSegments - 1) + 1 : k;
}
unsigned char SegmentFlags(const KVXPolyMCNOCurve& c, int k, int iSegments) {
  if (c.IsClosed()) return 0;
  unsigned char flags = 0;
  // Only the two free ends of an open curve are extended. A curve of a single segment gets both
  // flags, as k = 2 is then also its last segment.
  if (k == 2) flags |= kKVXPolyMCNOExtendBefore;
  if (k == iSegments) flags |= kKVXPolyMCNOExtendAfter;
  return flags;
}

}  // namespace

// Looks at both segments along their common normal, solves the crossing in that plane, then
// accepts it if the gap along the normal is within the tolerance. The result is 0 whether or not
// they cross; oResult._found tells which.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::ComputeIntersectionBetween3DSegments(
    const KVXPolyMCNOPoint* iA, const KVXPolyMCNOPoint* iB, unsigned char iFlags1, const KVXPolyMCNOPoint* iC,
    const KVXPolyMCNOPoint* iD, unsigned char iFlags2, KVXPolyMCNOSegmentIntersection& oResult) const {
  oResult = KVXPolyMCNOSegmentIntersection();
  const KVXMathPoint& a = iA->GetPosition();
  const KVXMathPoint& b = iB->GetPosition();
  const KVXMathPoint& c = iC->GetPosition();
  const KVXMathPoint& d = iD->GetPosition();
  const KVXMathVector d1 = b - a, d2 = d - c;
  const double l1 = Norm3(d1), l2 = Norm3(d2);
  oResult._length1 = l1;
  oResult._length2 = l2;
  // A zero-length segment (points merged onto one another) has no direction:
  // it crosses nothing. Non-finite lengths come from coordinates too large
  // for their differences.
  if (!(l1 > 0) || !(l2 > 0) || !std::isfinite(l1) || !std::isfinite(l2)) return 0;
  // Unit directions first: their cross product cannot overflow.
  const KVXMathVector u = Scaled(d1, 1 / l1);
  // For unit vectors the length of the cross product is the sine of their angle, so parallel and
  // opposite directions both come out near zero.
  const KVXMathVector n = Cross(u, Scaled(d2, 1 / l2));
  const double sine = Norm3(n);
  // Below 5 degrees (a sine of about 0.087) the crossing would slide far along the segments for a
  // tiny change of position. The negated test also refuses NaN.
  if (!(sine >= kMinCrossingSine)) return 0;
  const KVXMathVector nHat = Scaled(n, 1 / sine);
  // Perpendicular to both the normal and the first segment, which makes (u, w, nHat) an
  // orthonormal frame in which the first segment runs along u.
  KVXMathVector w = Cross(nHat, u);
  w.Normalize();
  // Coordinates in the frame (u, w, nHat); the crossing is solved in (u, w).
  const double ax = Dot(u, a), ay = Dot(w, a);
  const double bx = Dot(u, b), by = Dot(w, b);
  const double cx = Dot(u, c), cy = Dot(w, c);
  const double dx = Dot(u, d), dy = Dot(w, d);
  // Solves a + t1 (b - a) = c + t2 (d - c) in the plane. With a = (0, 0), b = (10, 0), c = (4, -2)
  // and d = (4, 6), den is -80, t1 = -32 / -80 = 0.4 and t2 = -20 / -80 = 0.25, which is the point
  // (4, 0) on both.
  const double den = (cy - dy) * (bx - ax) - (by - ay) * (cx - dx);
  double t1 = ((cy - dy) * (cx - ax) - (cy - ay) * (cx - dx)) / den;
  double t2 = ((cy - ay) * (bx - ax) - (by - ay) * (cx - ax)) / den;
  if (!std::isfinite(t1) || !std::isfinite(t2)) return 0;
  // Snapping has to come before OnSegment: a parameter slightly outside 0 to 1 is moved onto the
  // end and then accepted, even on a closed curve, whose segments have no extension.
  SnapToEnds(t1, l1);
  SnapToEnds(t2, l2);
  if (!OnSegment(t1, l1, iFlags1, _tolerance) || !OnSegment(t2, l2, iFlags2, _tolerance)) return 0;
  const KVXMathPoint p1 = Along(a, b, t1);
  const KVXMathPoint p2 = Along(c, d, t2);
  oResult._squareDistance = p1.SquareDistanceTo(p2);
  // Only the distance along the normal decides. Snapping may have moved p1 and p2 within the
  // plane, and that shift shows in _squareDistance but must not reject the crossing.
  const double gap = std::fabs(Dot(nHat, p2 - p1));
  if (gap <= _tolerance) {
    oResult._t1 = t1;
    oResult._t2 = t2;
    oResult._found = 1;
  }
  return 0;
}

// Walks the segments of both curves and changes the curves as it goes, so that each crossing
// becomes one point object shared by the two. Depending on where the hit lies, a point is inserted
// in one or both curves, or two end points are merged. The counts and indices of the walk follow
// these changes. A missing point ends it with -666.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::IntersectPair(KVXPolyMCNOCurve* iCi, KVXPolyMCNOCurve* iCj,
                                                             bool& oFound, KVXListPtrKVXPolyMCNOPoint& ioNewPoints) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  // Everything a test can accept lies within a few times the larger of the
  // tolerance and the end snap of both segments.
  const double margin = 6 * std::max(_tolerance, kEndSnapLength);
  oFound = false;
  // Not constant: insertions and removals below change the number of points, and SegmentEnd wraps
  // a closed curve by this count, so an outdated value would pick the wrong end point.
  int si = SegmentCount(*iCi);
  KVXPolyMCNOPoint* a = iCi->GetNbPoints() > 0 ? iCi->GetPoint(1) : nullptr;
  for (int k = 2; k <= si; ++k) {
    KVXPolyMCNOPoint* b = iCi->GetPoint(SegmentEnd(*iCi, k, si));
    const unsigned char flags1 = SegmentFlags(*iCi, k, si);
    if (!a || !b) return -666;
    if (_useBoxFilters) {
      KVXMathBox segment;
      segment.AddInside(a->GetPosition());
      segment.AddInside(b->GetPosition());
      if (!BoxesMeet(segment, iCj->GetBox(), margin)) {
        // The start has to move on even for a skipped segment, or the next one would begin at the
        // wrong point. The same holds for c in the inner loop.
        a = b;
        continue;
      }
    }
    int sj = SegmentCount(*iCj);
    KVXPolyMCNOPoint* c = iCj->GetNbPoints() > 0 ? iCj->GetPoint(1) : nullptr;
    for (int l = 2; l <= sj; ++l) {
      KVXPolyMCNOPoint* d = iCj->GetPoint(SegmentEnd(*iCj, l, sj));
      const unsigned char flags2 = SegmentFlags(*iCj, l, sj);
      if (!c || !d) return -666;
      if (_useBoxFilters && !SegmentsMayMeet(a->GetPosition(), b->GetPosition(), c->GetPosition(),
                                              d->GetPosition(), margin)) {
        c = d;
        continue;
      }
      KVXPolyMCNOSegmentIntersection hit;
      if (ComputeIntersectionBetween3DSegments(a, b, flags1, c, d, flags2, hit) != 0) {
        out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::ComputeIntersectionBetween3DSegments\n";
        return -666;
      }
      if (!hit._found) {
        c = d;
        continue;
      }
      const bool insideAB = hit._t1 > 0 && hit._t1 < 1;
      const bool insideCD = hit._t2 > 0 && hit._t2 < 1;
      // The end point each hit refers to, used when the hit is not strictly inside. A parameter of
      // -0.01 from an extension selects the start, and 1.02 selects the end.
      KVXPolyMCNOPoint* p = hit._t1 <= 0 ? a : b;
      KVXPolyMCNOPoint* q = hit._t2 <= 0 ? c : d;
      KVXPolyMCNOPoint* x = nullptr;
      if (insideAB && insideCD) {
        // The new point lies on the segment of iCi. Where the curves pass each other at a small
        // gap, iCj is bent to go through it.
        x = new KVXPolyMCNOPoint(Along(a->GetPosition(), b->GetPosition(), hit._t1));
        x->AddRef();
        // Goes in just before b, looked up by pointer because earlier insertions may have shifted
        // its index.
        iCi->InsertPoint(iCi->GetPointIndex(b), x);
        ++si;
        iCj->InsertPoint(iCj->GetPointIndex(d), x);
        ++sj;
      } else if (insideAB) {
        // The hit is at an end point of iCj, so that existing point is inserted in iCi unmoved and
        // both curves share it. The next case is the mirror image.
        x = q;
        x->AddRef();
        iCi->InsertPoint(iCi->GetPointIndex(b), x);
        ++si;
      } else if (insideCD) {
        x = p;
        x->AddRef();
        iCj->InsertPoint(iCj->GetPointIndex(d), x);
        ++sj;
      } else if (p != q) {
        // Q merges into P: every curve of Q takes P instead, and P moves to
        // the middle of both. Q is held while its curves let it go.
        q->AddRef();
        if (q->IsIntersectionPoint() && _vertexSet.count(q)) {
          q->SetIntersectionPoint(0);
          // The entries are set to null rather than removed so that the other positions stay put.
          // ComputeIntersectionPoints compacts _vertices once all pairs are done.
          for (int v = 1; v <= _vertices.Size(); ++v)
            if (_vertices.Storage()[v - 1] == q) _vertices.Storage()[v - 1] = nullptr;
          for (int v = 1; v <= ioNewPoints.Size(); ++v)
            if (ioNewPoints.Storage()[v - 1] == q) ioNewPoints.Storage()[v - 1] = nullptr;
          _vertexSet.erase(q);
        }
        const KVXRawCollPV& curvesOfQ = *q->GetAllCurvesAroundIntersectionPoint();
        // Backwards, because RemoveCurve takes entries out of this same list while it is being
        // walked.
        for (int m = curvesOfQ.Size(); m >= 1; --m) {
          auto* curve = static_cast<KVXPolyMCNOCurve*>(curvesOfQ[m]);
          if (!curve) {
            q->Release();
            return -666;
          }
          if (curve->ReplacePoint(q, p)) {
            p->AddCurve(curve);
            q->RemoveCurve(curve);
          } else if (curve->GetPointIndex(p) && curve->GetPointIndex(q)) {
            // The curve already goes through P: Q leaves it, or it would be
            // merged into P once more by a later pair.
            const int at = curve->GetPointIndex(q);
            curve->RemovePoint(at, 1);
            q->RemoveCurve(curve);
            if (curve == iCi) {
              --si;
              // Removing a point before the current segment's end shifts that end down by one.
              // With Q at position 3 and k = 5, the same end point is now at 4, and without the
              // correction the walk would skip a segment.
              if (at < k) --k;
            }
            if (curve == iCj) {
              --sj;
              if (at < l) --l;
            }
          }
        }
        // b and d become the starts of the next segments, so they must not keep pointing at Q.
        if (b == q) b = p;
        if (d == q) d = p;
        const KVXMathPoint& pp = p->GetPosition();
        const KVXMathPoint& qp = q->GetPosition();
        p->GetLocation().SetPosition(KVXMathPoint((pp.GetX() + qp.GetX()) / 2, (pp.GetY() + qp.GetY()) / 2,
                                                  (pp.GetZ() + qp.GetZ()) / 2));
        // Released only now, since qp refers to Q's own position, which the midpoint above still
        // reads.
        q->Release();
        const KVXRawCollPV& curvesOfP = *p->GetAllCurvesAroundIntersectionPoint();
        // P has moved, which changes the shape of every curve through it, including curves outside
        // this pair.
        for (void* curve : curvesOfP)
          if (curve) static_cast<KVXPolyMCNOCurve*>(curve)->InvalidateOBB();
        x = p;
      } else {
        // The curves already share this point. It still has to be registered below, since it may
        // not be a vertex yet.
        x = p;
      }
      x->SetIntersectionPoint(1);
      x->AddCurve(iCi);
      x->AddCurve(iCj);
      // A point can be hit by several segment pairs and several curves, but is listed as a vertex
      // once.
      if (!_vertexSet.count(x)) {
        _vertexSet.insert(x);
        _vertices.Append(x);
        ioNewPoints.Append(x);
      }
      oFound = true;
      c = d;
    }
    a = b;
  }
  return 0;
}

// Removals are applied first, so that removed curves are not intersected with new ones. Then the
// pairs are walked, and in an update the touched curves and new points go to
// UpdateExistingNetworkWhenAddingCurves. A first Run takes every pair and skips both update steps.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::ComputeIntersectionPoints() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  if (_built && _curvesRemoved) {
    const int rc = UpdateExistingNetworkWhenRemovingCurves();
    if (rc != 0) {
      out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::UpdateExistingNetworkWhenRemovingCurves, "
             "Error = "
          << rc << "\n";
      return rc;
    }
  }
  KVXRawCollPV touched;
  std::unordered_set<const KVXPolyMCNOCurve*> isTouched;
  KVXListPtrKVXPolyMCNOPoint newPoints;
  // Rebuilt from _vertices on each call, because the removal step above and the merges of an
  // earlier Run change that list.
  _vertexSet.clear();
  for (int v = 1; v <= _vertices.Size(); ++v)
    if (_vertices.Storage()[v - 1]) _vertexSet.insert(_vertices.Storage()[v - 1]);
  auto touch = [&](KVXPolyMCNOCurve* iCurve) {
    if (isTouched.insert(iCurve).second) touched.Append(iCurve);
  };
  const double margin = 6 * std::max(_tolerance, kEndSnapLength);
  const int n = _curves.Size();
  // An update intersects only pairs with a curve added since the last Run:
  // an old curve meets the new ones only, in collection order.
  std::vector<int> newPositions;
  if (_built)
    for (int j = 1; j <= n; ++j)
      if (_newCurves.count(CurveAt(j))) newPositions.push_back(j);
  std::vector<int> partners;
  for (int i = 1; i <= n; ++i) {
    KVXPolyMCNOCurve* ci = CurveAt(i);
    if (!ci) return -666;
    partners.clear();
    // A new curve meets every later curve, and an old one only the later new ones, so no pair
    // comes up twice. With 5 curves of which 2 and 5 are new, curve 1 meets 2 and 5, curve 2 meets
    // 3, 4 and 5, and curves 3 and 4 meet only 5.
    if (!_built || _newCurves.count(ci)) {
      for (int j = i + 1; j <= n; ++j) partners.push_back(j);
    } else {
      for (auto it = std::upper_bound(newPositions.begin(), newPositions.end(), i); it != newPositions.end(); ++it)
        partners.push_back(*it);
    }
    bool ciFound = false;
    for (int j : partners) {
      KVXPolyMCNOCurve* cj = CurveAt(j);
      if (!cj) return -666;
      if (_useBoxFilters && !BoxesMeet(ci->GetBox(), cj->GetBox(), margin)) continue;
      bool found = false;
      if (const int rc = IntersectPair(ci, cj, found, newPoints); rc != 0) return rc;
      if (found) {
        ciFound = true;
        // Touched curves matter only to an update, where their existing edges may have to be
        // split. A first Run has no edges yet.
        if (_built) touch(cj);
      }
    }
    if (_built && ciFound) touch(ci);
  }
  _vertices.RemoveNulls();
  // The literal is split after the escape because the letter e is a hexadecimal digit and would be
  // read as part of it.
  out << _vertices.Size() << " intersections identifi\xE9""es avant nettoyage --> " << newPoints.Size()
      << " nouvelles\n";
  if (_built && _curvesAdded) {
    const int rc = UpdateExistingNetworkWhenAddingCurves(touched, &newPoints);
    if (rc != 0) {
      out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::UpdateExistingNetworkWhenAddingCurves, "
             "Error = "
          << rc << "\n";
      return rc;
    }
  }
  return 0;
}

// Each vertex in turn leads a group made of the later vertices within the tolerance of it, moves
// to their average and takes over their curves. Distances are measured from the leader's place
// before it moves, so a chain of close vertices is not drawn together without limit.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::MergeClosedIntersectionPoints() {
  const int size = _vertices.Size();
  // This pointer holds for the whole method because nothing is appended to _vertices before it
  // ends.
  KVXPolyMCNOPoint** vertices = _vertices.Storage();
  for (int i = 0; i < size; ++i)
    if (vertices[i]) vertices[i]->RemoveAllCurvesNotContainingPoint();
  // Only the leader at position i moves during its turn, and only later
  // vertices join its group: every candidate still stands where it stood at
  // the start, so one grid of cells of the tolerance's size finds the groups.
  const double cell = _tolerance > 0 ? _tolerance : 1;
  auto cellOf = [cell](double v) {
    const double c = std::floor(v / cell);
    constexpr double limit = 4.0e18;
    // Converting a value outside the range of a 64-bit integer is undefined, so far cells are
    // clamped, and NaN lands here too. The limit leaves room for the steps of one cell either way
    // in the search.
    if (!(c > -limit)) return static_cast<std::int64_t>(-limit);
    if (!(c < limit)) return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(c);
  };
  struct Key {
    std::int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return static_cast<std::size_t>(k.x * 73856093LL ^ k.y * 19349663LL ^ k.z * 83492791LL);
    }
  };
  std::unordered_map<Key, std::vector<int>, KeyHash> grid;
  std::vector<Key> keys(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    if (!vertices[i]) continue;
    const KVXMathPoint& p = vertices[i]->GetPosition();
    keys[static_cast<std::size_t>(i)] = {cellOf(p.GetX()), cellOf(p.GetY()), cellOf(p.GetZ())};
    grid[keys[static_cast<std::size_t>(i)]].push_back(i);
  }
  std::vector<int> group;
  for (int i = 0; i < size; ++i) {
    KVXPolyMCNOPoint* p = vertices[i];
    if (!p) continue;
    group.clear();
    const Key& k = keys[static_cast<std::size_t>(i)];
    // With cells as wide as the tolerance, two vertices within it are at most one cell apart on
    // each axis, so these 27 cells are enough. For a tolerance of 0.1, x = 0.09 is in cell 0 and x
    // = 0.11 in cell 1.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          auto it = grid.find({k.x + dx, k.y + dy, k.z + dz});
          if (it == grid.end()) continue;
          for (int j : it->second)
            if (j > i && vertices[j] && p->SquareDistanceTo(*vertices[j]) <= _squareTolerance) group.push_back(j);
        }
    if (group.empty()) continue;
    // The grid yields candidates cell by cell. Sorting makes the sums and the merges follow the
    // vertex order instead.
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    double sx = p->GetPosition().GetX(), sy = p->GetPosition().GetY(), sz = p->GetPosition().GetZ();
    for (int j : group) {
      const KVXMathPoint& q = vertices[j]->GetPosition();
      sx += q.GetX();
      sy += q.GetY();
      sz += q.GetZ();
    }
    const double count = static_cast<double>(group.size() + 1);
    // The leader counts as one of the averaged points: x values of 0, 0.06 and 0.09 give 0.15 / 3
    // = 0.05.
    p->GetLocation().SetPosition(KVXMathPoint(sx / count, sy / count, sz / count));
    for (int j : group) {
      KVXPolyMCNOPoint* q = vertices[j];
      // Holds q while its curves give it up one by one, until the Release below.
      q->AddRef();
      q->RemoveAllCurvesNotContainingPoint();
      const KVXRawCollPV& curvesOfQ = *q->GetAllCurvesAroundIntersectionPoint();
      for (int m = curvesOfQ.Size(); m >= 1; --m) {
        auto* curve = static_cast<KVXPolyMCNOCurve*>(curvesOfQ[m]);
        if (curve && curve->ReplacePoint(q, p)) {
          p->AddCurve(curve);
          q->RemoveCurve(curve);
        }
      }
      q->SetIntersectionPoint(0);
      // Null marks the vertex as merged, so it neither leads a group nor joins another. The list
      // is compacted only at the end because the grid stores positions in it.
      vertices[j] = nullptr;
      q->Release();
    }
    for (void* curve : *p->GetAllCurvesAroundIntersectionPoint())
      if (curve) static_cast<KVXPolyMCNOCurve*>(curve)->InvalidateOBB();
  }
  _vertices.RemoveNulls();
  return 0;
}

// Takes the network apart but leaves the curves in place, ready for a full rebuild. Edges and
// vertices go to the removed records before their lists are emptied, so the getters can still
// report them after this Run. An edge without both extremities stops the reset with -666.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::ResetNetwork() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  // The history takes over the references of the edge list here, so the list can be emptied below
  // without releasing the edges.
  for (int i = _edges.Size(); i >= 1; --i) AddToHistory(_edges.Storage()[i - 1]);
  for (int i = _edges.Size(); i >= 1; --i) {
    KVXPolyMCNOEdge* e = _edges.Storage()[i - 1];
    if (!e) continue;
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    e->GetExtremities(a, b);
    if (!a || !b) return -666;
    out << "  Suppression de la NetworkEdge v" << a->GetID() << " ----> v" << b->GetID() << "\n";
    a->RemoveEdge(e);
    b->RemoveEdge(e);
  }
  _edges.RemoveAll();
  // Comes before the vertices are stripped and dropped, since AddRemovedVertex takes the reference
  // under which they remain available to the getters.
  for (int i = 1; i <= _vertices.Size(); ++i) AddRemovedVertex(_vertices.Storage()[i - 1]);
  for (int i = _vertices.Size(); i >= 1; --i) {
    KVXPolyMCNOPoint* v = _vertices.Storage()[i - 1];
    if (!v) continue;
    out << "  Suppression du NetworkVertex v" << v->GetID() << "\n";
    v->SetIntersectionPoint(0);
    v->RemoveAllCurvesNotContainingPoint();
  }
  _vertices.RemoveAll();
  // The one parallel loop of the networks: each curve takes its points back
  // for itself alone, under each point's lock (points are shared).
  std::vector<KVXPolyMCNOCurve*> curves;
  curves.reserve(static_cast<std::size_t>(_curves.Size()));
  // Null entries are left out beforehand because the parallel body uses its curve unchecked.
  for (void* c : _curves)
    if (c) curves.push_back(static_cast<KVXPolyMCNOCurve*>(c));
  KVXTaskParallel::ForEach(curves, [](KVXPolyMCNOCurve* iCurve) { iCurve->ClearAllCurvesFromPoints(); });
  return 0;
}

// Runs the steps in a fixed order: crossings, merge of close ones, then edges, which must be built
// on the final vertices. The result of the failing step is stored and returned at once.
int KVXPolyMCurveNetworkNoSupportOperatorImpl::Run() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  _runDone = 1;
  // An error left in _lastRunResult is returned again without touching the network, which the
  // failed step may have left half updated.
  if (_lastRunResult != 0) return _lastRunResult;
  // From here on the edges and vertices reported for the previous Run are released, so what the
  // getters return describes this Run alone.
  ClearRemoved();
  if (_toleranceChanged) {
    // Makes ComputeIntersectionPoints take the path of a first Run, with every pair of curves and
    // no incremental update.
    _built = 0;
    const int rc = ResetNetwork();
    if (rc != 0) out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::ResetNetwork, Error = " << rc << "\n";
    _lastRunResult = rc;
    if (rc != 0) {
      out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::Initialize()\n";
      return rc;
    }
  }
  Clock::time_point start = Clock::now();
  _lastRunResult = ComputeIntersectionPoints();
  if (_lastRunResult != 0) {
    out << "@@@@ Erreur dans KVXPolyMCurveNetworkNoSupportOperatorImpl::ComputeIntersectionPoints()\n";
    return _lastRunResult;
  }
  out << "Temps pour KVXPolyMCurveNetworkNoSupportOperatorImpl::ComputeIntersectionPoints : " << Milliseconds(start)
      << " ms\n";
  start = Clock::now();
  _lastRunResult = MergeClosedIntersectionPoints();
  if (_lastRunResult != 0) {
    out << "@@@@ Erreur dans KVXPolyMCurveNetworkOperatorBaseImpl::MergeClosedIntersectionPoints()\n";
    return _lastRunResult;
  }
  out << "Temps pour KVXPolyMCurveNetworkOperatorBaseImpl::MergeClosedIntersectionPoints : " << Milliseconds(start)
      << " ms\n";
  start = Clock::now();
  // The history is passed along so that edges replaced while building are recorded with those
  // removed by the earlier steps.
  _lastRunResult = BuildEdgesNetwork(0, &_history);
  if (_lastRunResult != 0) {
    out << "@@@@ Erreur dans KVXPolyMCurveNetworkOperatorBaseImpl::BuildEdgesNetwork()\n";
    return _lastRunResult;
  }
  out << "Temps pour KVXPolyMCurveNetworkOperatorBaseImpl::BuildEdgesNetwork : " << Milliseconds(start) << " ms\n";
  // The counts, flags and pending lists change only after every step succeeded. Clearing
  // _newCurves earlier would lose track of curves that have not been intersected yet.
  _curvesAtLastRun = _curves.Size();
  _verticesAtLastRun = _vertices.Size();
  _edgesAtLastRun = _edges.Size();
  _built = 1;
  _curvesAdded = 0;
  _curvesRemoved = 0;
  _toleranceChanged = 0;
  _curvesToRemove.RemoveAll();
  _handleCounterAtLastRun = _handleCounter;
  _newCurves.clear();
  return 0;
}
