#include "KVXPolyPolygonTools2D.h"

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
