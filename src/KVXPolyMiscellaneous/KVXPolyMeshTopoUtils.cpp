/*
 * Collects neighbouring indices without duplicates: a set remembers what was already met, while
 * the output list keeps the order of first meeting. Triangles (1,2,3) and (3,2,4) thus give
 * vertices 1, 2, 3, 4.
 */
#include "KVXPolyMeshTopoUtils.h"

#include "KVXSetOfInt.h"

KVXResult KVXPolyMeshTopoUtils::GetTrianglesFromVertices(const KVXIPolyMesh& iMesh, const KVXRawCollint& iVertices,
                                                         KVXRawCollint& oTriangles) {
  // Emptied before the input is read, so the two lists must be different objects.
  oTriangles.RemoveAll();
  KVXSetOfInt seen(iVertices.Size());
  KVXRawCollint around;
  for (int v : iVertices) {
    if (iMesh.GetTrianglesAroundVertex(v, around) < 0) continue;
    for (int t : around)
      if (seen.Insert(t)) oTriangles.Append(t);
  }
  return 0;
}

KVXResult KVXPolyMeshTopoUtils::GetVerticesFromTriangles(const KVXIPolyMesh& iMesh, const KVXRawCollint& iTriangles,
                                                         KVXRawCollint& oVertices) {
  oVertices.RemoveAll();
  KVXSetOfInt seen(iTriangles.Size());
  for (int t : iTriangles) {
    int v[3] = {0, 0, 0};
    if (iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k)
      if (seen.Insert(v[k])) oVertices.Append(v[k]);
  }
  return 0;
}
