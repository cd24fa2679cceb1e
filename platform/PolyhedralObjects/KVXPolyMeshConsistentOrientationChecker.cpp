#include "KVXPolyMeshConsistentOrientationChecker.h"

#include "KVXIPolySurfaceIterators.h"

namespace {
// Whether triangle iVertices runs the bar iA -> iB.
bool RunsBar(const int iVertices[3], int iA, int iB) {
  for (int k = 0; k < 3; ++k) {
    if (iVertices[k] == iA && iVertices[(k + 1) % 3] == iB) return true;
  }
  return false;
}
}  // namespace

int KVXPolyMeshConsistentOrientationChecker::Check(const KVXIPolyMesh* iMesh) {
  if (!iMesh) return -1;
  KVXIPolyMeshTriangleIterator* it = iMesh->GetTriangleIterator();
  if (!it) return -1;
  int inconsistent = 0;
  bool readable = true;
  for (it->Begin(); !it->End(); ++(*it)) {
    const int t = it->Get();
    int v[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    if (iMesh->GetTriangleAndNeighbors(t, v, n) < 0) {
      readable = false;
      break;
    }
    for (int k = 0; k < 3; ++k) {
      // Each bar once, from its triangle of smaller index.
      if (n[k] <= t) continue;
      const int a = v[k], b = v[(k + 1) % 3];
      int w[3] = {0, 0, 0};
      if (iMesh->GetTriangle(n[k], w) < 0) {
        readable = false;
        break;
      }
      // Only a bar of exactly two triangles counts (asked only when they run
      // it the same way, the rare case).
      if (RunsBar(w, a, b) && iMesh->GetNbTrianglesAroundBar(a, b) == 2) ++inconsistent;
    }
    if (!readable) break;
  }
  it->Release();
  return readable ? inconsistent : -1;
}
