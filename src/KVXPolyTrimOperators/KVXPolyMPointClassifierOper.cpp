/*
 * Decides whether a position on a mesh is a vertex, a bar point or a triangle point, and answers
 * questions of adjacency between such points. Classification by triangle weighs the position
 * against the three corners, picks the nearest bar if one is close, and passes its projection to
 * the classification by bar, which may snap it further to a vertex. The free functions at the end
 * dispatch on the point type, mostly to the topology and geometry helpers, and return 0 or false
 * when there is no answer.
 */
#include "KVXPolyMPointClassifierOper.h"

#include <algorithm>
#include <cmath>

#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"
#include "KVXRawCollint.h"

namespace {

// Without a tolerance the classification works at this distance; the bar
// snapping threshold (in bar coordinates) is the same fixed value.
constexpr double kDefaultDistance = 0.001;
constexpr double kBarSnap = 0.001;
constexpr double kMinTriangleArea = 1e-9;

// Checked before any classification because comparisons with NaN are false: a NaN weight would not
// exceed its threshold and would pass as near a bar.
bool IsFinite(const KVXMathPoint& iP) {
  return std::isfinite(iP.GetX()) && std::isfinite(iP.GetY()) && std::isfinite(iP.GetZ());
}

// Orthogonal projection of iP on the line through iA and iB (iA for a point
// bar).
KVXMathPoint ProjectOnLine(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP) {
  const KVXMathVector ab = iB - iA;
  const double ll = ab.SquareNorm();
  // Catches a NaN length as well as zero, either of which would spoil the division. The parameter
  // is not clamped, so the result may lie past an end: for a bar from x = 0 to x = 2 and a point
  // at x = 3 it is 6 / 4 = 1.5, giving x = 3.
  if (!(ll > 0.0)) return iA;
  return iA + ab * ((iP - iA).Dot(ab) / ll);
}

double DistanceToLine(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP) {
  return (iP - ProjectOnLine(iA, iB, iP)).Norm();
}

void SetVertexPoint(const KVXIPolyMesh& iMesh, int iVertex, KVXPolyMPoint& oPoint) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  oPoint.SetVertex(iVertex);
  oPoint.SetPosition(p);
}

// The result doubles as the type test: callers take false to mean that the point is not a bar
// point.
bool GetBarOf(const KVXPolyMPoint& iPoint, int& oA, int& oB) { return KVXSucceeded(iPoint.GetBar(oA, oB)); }

}  // namespace

// ---- Coordinates ---------------------------------------------------------------

bool ComputeBarycentricCoordinates(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC,
                                   const KVXMathPoint& iP, double& oWA, double& oWB, double& oWC, double& oArea,
                                   double iEpsilon) {
  // Each weight is the area of the triangle formed by iP and the side opposite the corner, divided
  // by the whole area, and negative when that triangle turns against the normal. For corners
  // (0,0), (1,0), (0,1) and iP at (1,1) the weights are -1, 1 and 1. The area is given back even
  // when it is too small and the weights are not set.
  const KVXMathVector n = (iB - iA).Cross(iC - iA);
  const double area = n.Norm() / 2.0;
  oArea = area;
  // Written so that a NaN area fails too.
  if (!(area >= iEpsilon)) return false;
  const auto weight = [&](const KVXMathVector& iCross) {
    const double w = iCross.Norm() / 2.0 / area;
    return iCross.Dot(n) < 0.0 ? -w : w;
  };
  oWA = weight((iB - iP).Cross(iC - iP));
  oWB = weight((iC - iP).Cross(iA - iP));
  oWC = weight((iA - iP).Cross(iB - iP));
  return true;
}

bool ComputeBarCoordinates(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP, double& oSA,
                           double& oSB, double& oLength, double iTolerance) {
  // Each coordinate is the distance to the other end over the length, so it is 1 at its own end, 0
  // at the other and negative beyond that. On a bar from 0 to 4, a point at 1 gives 0.75 and 0.25,
  // and a point at 5 gives -0.25 and 1.25.
  const KVXMathVector ab = iB - iA;
  const double length = ab.Norm();
  oLength = length;
  // The second test still refuses a bar of no length when the caller passes a tolerance of zero.
  if (!(length >= iTolerance) || !(length > 0.0)) return false;
  const KVXMathVector bp = iB - iP, ap = iA - iP;
  oSA = bp.Norm() / length;
  if (bp.Dot(ab) < 0.0) oSA = -oSA;
  oSB = ap.Norm() / length;
  if (ap.Dot(ab) > 0.0) oSB = -oSB;
  return true;
}

// ---- Classifier ----------------------------------------------------------------

double KVXPolyMPointClassifierOper::ClassificationDistance() const {
  return _tolerance ? _tolerance->ConfusionDistance() : kDefaultDistance;
}

bool KVXPolyMPointClassifierOper::IsAtCorner(const KVXMathPoint& iP, const KVXMathPoint& iCorner) const {
  if (_tolerance) {
    const double t = ClassificationDistance();
    // Squares are compared to avoid a root, and the bound is strict: a point exactly at the
    // tolerance is not at the corner.
    return t * t > (iP - iCorner).SquareNorm();
  }
  return KVXPolyComparePoints(iP, iCorner);
}

// Tries the bars first, then the interior, then the corners. oMeshPoint is written only when the
// result is true.
bool KVXPolyMPointClassifierOper::Classify(const KVXIPolyMesh* iMesh, int iTriangle, const KVXMathPoint& iP,
                                           KVXPolyMPoint& oMeshPoint) const {
  if (!iMesh || iTriangle == 0 || !IsFinite(iP)) return false;
  int u[3], neighbors[3];
  if (!iMesh->IsTriangle(iTriangle) || KVXFailed(iMesh->GetTriangleAndNeighbors(iTriangle, u, neighbors)))
    return false;
  KVXMathPoint a, b, c;
  if (KVXFailed(iMesh->GetVertexPosition(u[0], a)) || KVXFailed(iMesh->GetVertexPosition(u[1], b)) ||
      KVXFailed(iMesh->GetVertexPosition(u[2], c)))
    return false;
  double wA = 0, wB = 0, wC = 0, area = 0;
  if (!ComputeBarycentricCoordinates(a, b, c, iP, wA, wB, wC, area, kMinTriangleArea)) return false;

  const double dAB = (a - b).Norm(), dBC = (b - c).Norm(), dCA = (c - a).Norm();
  // Turns the distance into a bound on the weights, which depend on side length and area. A point
  // at height h over a side weighs h * side / (2 * area), so the bound is met up to twice the
  // distance: with legs of 1, area 0.5 and distance 0.001 it is 0.002 for a leg, where the weight
  // equals the height. It is capped at 1, the weight of a corner itself.
  const double k = ClassificationDistance() / area;
  const double rAB = std::min(1.0, k * dAB), rBC = std::min(1.0, k * dBC), rCA = std::min(1.0, k * dCA);
  // Starting bounds for the search: the largest threshold and the longest side. A bar must come in
  // below both to be chosen.
  double r = std::max({rAB, rBC, rCA});
  double d = std::max({dAB, dBC, dCA});
  int best[2] = {0, 0};
  bool near = false;

  // Each bar in turn, by the weight of its opposite corner: the nearest bar
  // within its threshold wins.
  const auto tryBar = [&](double iWeight, double iThreshold, const KVXMathPoint& iX, const KVXMathPoint& iY, int iU,
                          int iV) {
    if (std::fabs(iWeight) > iThreshold) return;
    // Set even when the bar then loses to a better one, so the interior case is ruled out as soon
    // as one bar is close.
    near = true;
    if (!(std::fabs(iWeight) < r)) return;
    const double dist = DistanceToLine(iX, iY, iP);
    if (dist < d) {
      d = dist;
      r = std::fabs(iWeight);
      best[0] = iU;
      best[1] = iV;
    }
  };
  // A corner's weight drops to zero on the side opposite it, so each bar is paired with the weight
  // of the corner it does not touch.
  tryBar(wC, rAB, a, b, u[0], u[1]);
  tryBar(wA, rBC, b, c, u[1], u[2]);
  tryBar(wB, rCA, c, a, u[2], u[0]);

  if (!near) {
    // Strictly inside and away from the bars: the position is stored as given, not projected on
    // the plane of the triangle.
    if (wA > 0 && wA < 1 && wB > 0 && wB < 1 && wC > 0 && wC < 1) {
      oMeshPoint.SetTriangle(iTriangle);
      oMeshPoint.SetPosition(iP);
      return true;
    }
    // Outside the triangle and near no bar, only a corner can still take the point; otherwise it
    // does not belong to this triangle.
    const KVXMathPoint* corners[3] = {&a, &b, &c};
    for (int j = 0; j < 3; ++j) {
      if (IsAtCorner(iP, *corners[j])) {
        oMeshPoint.SetVertex(u[j]);
        oMeshPoint.SetPosition(*corners[j]);
        return true;
      }
    }
    return false;
  }
  // Near a bar but none strictly nearer than the starting bounds: no sound
  // location to give.
  if (!best[0]) return false;
  KVXMathPoint x, y;
  iMesh->GetVertexPosition(best[0], x);
  iMesh->GetVertexPosition(best[1], y);
  // Calls the overload for bars, not this one again. A point close to a corner arrives here
  // through one of the bars at that corner and becomes a vertex there.
  return Classify(iMesh, best[0], best[1], ProjectOnLine(x, y, iP), oMeshPoint);
}

bool KVXPolyMPointClassifierOper::Classify(const KVXIPolyMesh* iMesh, int iVertex1, int iVertex2,
                                           const KVXMathPoint& iP, KVXPolyMPoint& oMeshPoint) const {
  if (!iMesh || iVertex1 == 0 || iVertex2 == 0 || !IsFinite(iP)) return false;
  if (!iMesh->IsVertex(iVertex1) || !iMesh->IsVertex(iVertex2)) return false;
  KVXMathPoint a, b;
  if (KVXFailed(iMesh->GetVertexPosition(iVertex1, a)) || KVXFailed(iMesh->GetVertexPosition(iVertex2, b)))
    return false;
  const double dA = (iP - a).SquareNorm(), dB = (iP - b).SquareNorm();
  const bool nearA = IsAtCorner(iP, a), nearB = IsAtCorner(iP, b);
  // On a short bar both ends may be near. The closer one wins, and the first vertex wins a tie.
  if (nearA && (!nearB || dA <= dB)) {
    SetVertexPoint(*iMesh, iVertex1, oMeshPoint);
    return true;
  }
  if (nearB) {
    SetVertexPoint(*iMesh, iVertex2, oMeshPoint);
    return true;
  }
  double sA = 0, sB = 0, length = 0;
  if (!ComputeBarCoordinates(a, b, iP, sA, sB, length, ClassificationDistance())) return false;
  // This snap is relative to the bar, unlike the distance tests above: on a bar of length 50,
  // 0.001 reaches about 0.05 from the end.
  if (std::fabs(sA - 1.0) < kBarSnap) {
    SetVertexPoint(*iMesh, iVertex1, oMeshPoint);
    return true;
  }
  if (std::fabs(sB - 1.0) < kBarSnap) {
    SetVertexPoint(*iMesh, iVertex2, oMeshPoint);
    return true;
  }
  // Past either end one coordinate is negative, so the point is refused rather than pulled back to
  // the end. An accepted point is stored as its projection, which puts it on the bar.
  if (sA > 0 && sA < 1 && sB > 0 && sB < 1) {
    oMeshPoint.SetBar(iVertex1, iVertex2);
    oMeshPoint.SetPosition(ProjectOnLine(a, b, iP));
    return true;
  }
  return false;
}

// ---- Mesh-point helpers ----------------------------------------------------------

int GetMeshPointTriangle(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iPoint) {
  // Gives one triangle touching the point. A vertex takes the first triangle listed around it, and
  // a triangle point returns its own index without a check that the mesh still has it. A result of
  // 0 means none was found.
  if (!iMesh) return 0;
  int first = 0, second = 0;
  switch (iPoint.GetType()) {
    case KVXPoly::eVertex: {
      iPoint.GetVertex(first);
      KVXRawCollint around;
      if (KVXFailed(iMesh->GetTrianglesAroundVertex(first, around)) || around.Size() < 1) return 0;
      return around[1];
    }
    case KVXPoly::eBar: {
      if (!iTopo) return 0;
      iPoint.GetBar(first, second);
      int t = 0;
      return KVXSucceeded(iTopo->CheckSameTriangleVertexVertex(first, second, t)) ? t : 0;
    }
    case KVXPoly::eTriangle:
      iPoint.GetTriangle(first);
      return first;
    default:
      return 0;
  }
}

int GetCommonTriangleWithBar(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iPoint,
                             int iU, int iV) {
  if (!iMesh || !iTopo) return 0;
  int t = 0, first = 0, second = 0;
  // Starts as a failure so that an unknown point type falls through to 0, and a t left by a failed
  // check is never returned.
  KVXResult rc = KVX_E_FAIL;
  switch (iPoint.GetType()) {
    case KVXPoly::eVertex:
      iPoint.GetVertex(first);
      rc = iTopo->CheckSameTriangleVertexBar(first, iU, iV, t);
      break;
    case KVXPoly::eBar:
      iPoint.GetBar(first, second);
      rc = iTopo->CheckSameTriangleBarBar(first, second, iU, iV, t);
      break;
    case KVXPoly::eTriangle:
      iPoint.GetTriangle(first);
      rc = iTopo->CheckSameTriangleBarTriangle(iU, iV, first, t);
      break;
    default:
      break;
  }
  return KVXSucceeded(rc) ? t : 0;
}

int GetCommonTriangle(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iA,
                      const KVXPolyMPoint& iB) {
  if (!iMesh || !iTopo) return 0;
  int t = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  KVXResult rc = KVX_E_FAIL;
  const KVXPoly::MeshPointType ta = iA.GetType(), tb = iB.GetType();
  // Bar points go first, on either side, through the helper that takes a bar and any other point.
  // Only vertices and triangles remain below.
  if (ta == KVXPoly::eBar) {
    iA.GetBar(a1, a2);
    return GetCommonTriangleWithBar(iMesh, iTopo, iB, a1, a2);
  }
  if (tb == KVXPoly::eBar) {
    iB.GetBar(b1, b2);
    return GetCommonTriangleWithBar(iMesh, iTopo, iA, b1, b2);
  }
  if (ta == KVXPoly::eVertex && tb == KVXPoly::eVertex) {
    iA.GetVertex(a1);
    iB.GetVertex(b1);
    rc = iTopo->CheckSameTriangleVertexVertex(a1, b1, t);
  } else if (ta == KVXPoly::eVertex && tb == KVXPoly::eTriangle) {
    iA.GetVertex(a1);
    iB.GetTriangle(b1);
    rc = iTopo->CheckSameTriangleVertexTriangle(a1, b1, t);
  } else if (ta == KVXPoly::eTriangle && tb == KVXPoly::eVertex) {
    iA.GetTriangle(a1);
    iB.GetVertex(b1);
    // The check takes the vertex before the triangle, so the two points are swapped here.
    rc = iTopo->CheckSameTriangleVertexTriangle(b1, a1, t);
  } else if (ta == KVXPoly::eTriangle && tb == KVXPoly::eTriangle) {
    iA.GetTriangle(a1);
    iB.GetTriangle(b1);
    // Two triangle points share a triangle only when both name the same one and it still exists in
    // the mesh.
    return a1 == b1 && iMesh->IsTriangle(a1) ? a1 : 0;
  }
  return KVXSucceeded(rc) ? t : 0;
}

bool ComputeMeshPointNormal(const KVXIPolyMesh* iMesh, const KVXPolyGeoUtil* iGeo, const KVXPolyTopoUtil* iTopo,
                            const KVXPolyMPoint& iPoint, KVXMathVector& oNormal) {
  if (!iMesh || !iGeo || !iTopo) return false;
  int first = 0, second = 0;
  switch (iPoint.GetType()) {
    case KVXPoly::eVertex:
      iPoint.GetVertex(first);
      return KVXSucceeded(iGeo->GetVertexNormal(first, oNormal));
    case KVXPoly::eBar:
      iPoint.GetBar(first, second);
      return KVXSucceeded(iGeo->GetBarNormal(first, second, oNormal));
    case KVXPoly::eTriangle:
      iPoint.GetTriangle(first);
      return KVXSucceeded(iGeo->GetTriangleNormal(first, oNormal));
    default:
      return false;
  }
}

bool IsMeshPointOnBorder(const KVXIPolyMesh* iMesh, const KVXPolyMPoint& iPoint) {
  if (!iMesh) return false;
  int first = 0, second = 0;
  if (iPoint.GetType() == KVXPoly::eVertex) {
    iPoint.GetVertex(first);
    return iMesh->IsVertex(first) && iMesh->IsBoundaryVertex(first);
  }
  // Reached by bar and triangle points; the latter fail in GetBarOf and so are never on the
  // border.
  if (GetBarOf(iPoint, first, second)) return iMesh->IsBoundaryBar(first, second);
  return false;
}

int GetNextBorderVertex(const KVXIPolyMesh* iMesh, int iV) {
  if (!iMesh || !iMesh->IsVertex(iV) || !iMesh->IsBoundaryVertex(iV)) return 0;
  KVXRawCollint around;
  if (KVXFailed(iMesh->GetVerticesAroundVertex(iV, around))) return 0;
  // Returns the first listed neighbour whose bar with iV lacks a triangle on one side. No
  // direction of travel is considered, so which of the border neighbours comes back depends on the
  // order of the list.
  for (int i = 1; i <= around.Size(); ++i) {
    int t1 = 0, t2 = 0;
    if (KVXFailed(iMesh->GetBarTriangles(iV, around[i], t1, t2))) continue;
    if (t1 == 0 || t2 == 0) return around[i];
  }
  return 0;
}

// Not symmetric: iBar must be a bar point, while iB may be a point on the same bar or one of its
// end vertices. Bars compare without direction, so (3, 8) equals (8, 3), and for that bar vertex 8
// passes but vertex 5 does not.
bool IsOnBarOf(const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iBar, const KVXPolyMPoint& iB) {
  int a = 0, b = 0;
  if (!iTopo || !GetBarOf(iBar, a, b)) return false;
  int c = 0, d = 0;
  if (GetBarOf(iB, c, d)) return (a == c && b == d) || (a == d && b == c);
  if (iB.GetType() == KVXPoly::eVertex) {
    iB.GetVertex(c);
    return c == a || c == b;
  }
  return false;
}

void ReleaseCurves(KVXListPtrKVXPolyMCurve& ioCurves) { KVXPolyUtil::ReleaseObjects(ioCurves); }
