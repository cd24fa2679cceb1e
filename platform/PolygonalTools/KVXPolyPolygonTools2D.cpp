/*
 * Read-only queries on faces and on closed point loops. The two face queries rest on a vertex
 * count of three. IsInsidePolygon walks the edges once, looking for a boundary hit while counting
 * signed crossings of the point's height. KVXPolyArePointsTurningCCW sums integer cross products
 * on a grid and falls back to one orientation sign otherwise.
 */
#include "KVXPolyPolygonTools2D.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KVXResult.h"

bool KVXPolyPolygonTools2D::IsTriangular(const KVXPolyPolygon2D& iPolygon) {
  KVXPolyFaceIter2D faces(iPolygon, 1);
  for (KVXPolyFace2D* f = faces.Next(); f; f = faces.Next())
    if (f->GetNbVertices() != 3) return false;
  return true;
}

long KVXPolyPolygonTools2D::GetTriangularFace(const KVXPolyFace2D* iFace, KVXPolyVertex2D* oVertices[3]) {
  if (!iFace || iFace->GetNbVertices() != 3) return KVX_E_INVALIDARG;
  for (int i = 0; i < 3; ++i) oVertices[i] = iFace->GetVertex(i);
  return KVX_S_OK;
}

int KVXPolyPolygonTools2D::IsInsidePolygon(const KVXMathPoint2D* iPoints, int iNbPoints, const KVXMathPoint2D& iPoint,
                                           const KVXPolyExactArithmetic& iArithmetic, int& oEdge) {
  oEdge = -1;
  if (!iPoints || iNbPoints < 1) return -1;
  const double px = iPoint.GetX(), py = iPoint.GetY();
  int winding = 0;
  for (int k = 0; k < iNbPoints; ++k) {
    const KVXMathPoint2D& a = iPoints[k];
    const KVXMathPoint2D& b = iPoints[(k + 1) % iNbPoints];
    const int side = iArithmetic.Orientation2D(a, b, iPoint);
    // A zero side only places the point on the edge's infinite line; the box test limits it to the
    // segment. This has to come before the winding count, which has no answer for boundary points.
    if (side == 0 && std::min(a.GetX(), b.GetX()) <= px && px <= std::max(a.GetX(), b.GetX()) &&
        std::min(a.GetY(), b.GetY()) <= py && py <= std::max(a.GetY(), b.GetY())) {
      oEdge = k;
      return 0;
    }
    // Half-open in y, so that an edge end at the point's height is counted
    // by one of its two edges only.
    if (a.GetY() <= py) {
      // For the square (0,0), (2,0), (2,2), (0,2) and the point (1,1), only the edge going up at x
      // = 2 has the point on its left, so winding ends at 1. The edge coming down at x = 0 also
      // has it on its left and subtracts nothing.
      if (b.GetY() > py && side > 0) ++winding;
    } else if (b.GetY() <= py && side < 0) {
      --winding;
    }
  }
  return winding != 0 ? 1 : -1;
}

int KVXPolyArePointsTurningCCW(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint2D* iPoints,
                               int iNbPoints) {
  if (!iPoints || iNbPoints < 3) return 0;
  bool onGrid = iArithmetic.IsGridded();
  __int128 area = 0;
  std::int64_t previous[3] = {0, 0, 0}, first[3] = {0, 0, 0};
  for (int k = 0; k < iNbPoints && onGrid; ++k) {
    std::int64_t g[3];
    if (!iArithmetic.GetGridCoordinates(KVXMathPoint(iPoints[k].GetX(), iPoints[k].GetY(), 0.0), g)) {
      // One point without grid coordinates makes the partial sum useless, so the whole loop is
      // decided by the fallback below.
      onGrid = false;
      break;
    }
    if (k == 0) {
      first[0] = g[0];
      first[1] = g[1];
    } else {
      area += static_cast<__int128>(previous[0]) * g[1] - static_cast<__int128>(g[0]) * previous[1];
    }
    previous[0] = g[0];
    previous[1] = g[1];
  }
  if (onGrid) {
    // The closing edge back to the first point completes twice the signed area. For (0,0), (2,0),
    // (0,2) the terms are 0, 4 and 0, which gives 1.
    area += static_cast<__int128>(previous[0]) * first[1] - static_cast<__int128>(first[0]) * previous[1];
    return area > 0 ? 1 : (area < 0 ? -1 : 0);
  }
  int low = 0;
  for (int i = 1; i < iNbPoints; ++i)
    if (iPoints[i].GetY() < iPoints[low].GetY() ||
        (iPoints[i].GetY() == iPoints[low].GetY() && iPoints[i].GetX() < iPoints[low].GetX()))
      low = i;
  // Copies of the lowest point beside it are stepped over, because a turn with two equal points
  // has no sign. Coming back to low means that all the points coincide.
  int before = (low + iNbPoints - 1) % iNbPoints, after = (low + 1) % iNbPoints;
  while (before != low && iPoints[before] == iPoints[low]) before = (before + iNbPoints - 1) % iNbPoints;
  while (after != low && iPoints[after] == iPoints[low]) after = (after + 1) % iNbPoints;
  if (before == low || after == low) return 0;
  return iArithmetic.Orientation2D(iPoints[before], iPoints[low], iPoints[after]);
}
