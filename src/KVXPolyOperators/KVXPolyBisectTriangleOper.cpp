#include "KVXPolyBisectTriangleOper.h"

KVXPolyBisectTriangleOper::KVXPolyBisectTriangleOper(KVXIPolyMesh* iMesh) : KVXPolyModOper(iMesh) {}

KVXPolyBisectTriangleOper::~KVXPolyBisectTriangleOper() = default;

KVXResult KVXPolyBisectTriangleOper::RunOnSelectedTriangle(int iTriangle, int iVertex1, int iVertex2, int iNewVertex,
                                                           int& oTriangle1, int& oTriangle2) {
  if (!_polyMesh || !_topoUtil) return KVX_E_FAIL;
  int orientation = 0;
  _topoUtil->GetBarOrientation(iTriangle, iVertex1, iVertex2, orientation);
  const int a = orientation > 0 ? iVertex1 : iVertex2;
  const int b = orientation > 0 ? iVertex2 : iVertex1;
  int c = 0;
  _topoUtil->GetOppositeVertex(iTriangle, a, b, c);
  // The children come before the parent goes: a refused edit is then undone
  // by removals alone, which need no memory, and the mesh is left as it was.
  int t1 = 0;
  KVXResult r = _polyMesh->AddTriangle(c, a, iNewVertex, t1);
  if (r < 0) return r;
  int t2 = 0;
  r = _polyMesh->AddTriangle(c, iNewVertex, b, t2);
  if (r >= 0) r = _polyMesh->RemoveTriangle(iTriangle, 0);
  if (r < 0) {
    if (t2 > 0 && _polyMesh->IsTriangle(t2)) _polyMesh->RemoveTriangle(t2, 0);
    _polyMesh->RemoveTriangle(t1, 0);
    return r;
  }
  oTriangle1 = t1;
  oTriangle2 = t2;
  return r;
}

KVXResult KVXPolyBisectTriangleOper::RunOnSelectedTriangle(int iTriangle, int iVertex1, int iVertex2, int iNewVertex) {
  int t1 = 0, t2 = 0;
  return RunOnSelectedTriangle(iTriangle, iVertex1, iVertex2, iNewVertex, t1, t2);
}
