#include "KVXPolyPolygonTools2D.h"

#include <algorithm>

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
    if (side == 0 && std::min(a.GetX(), b.GetX()) <= px && px <= std::max(a.GetX(), b.GetX()) &&
        std::min(a.GetY(), b.GetY()) <= py && py <= std::max(a.GetY(), b.GetY())) {
      oEdge = k;
      return 0;
    }
    // Half-open in y, so that an edge end at the point's height is counted
    // by one of its two edges only.
    if (a.GetY() <= py) {
      if (b.GetY() > py && side > 0) ++winding;
    } else if (b.GetY() <= py && side < 0) {
      --winding;
    }
  }
  return winding != 0 ? 1 : -1;
}
