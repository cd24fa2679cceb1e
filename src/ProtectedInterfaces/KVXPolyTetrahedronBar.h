#pragma once
// Whether collapsing a bar would fold a tetrahedron: the bar (iKept, iRemoved)
// has the triangles (kept, removed, c) and (removed, kept, d), and the mesh also
// holds triangles (kept, c, d) and (removed, c, d). The collapse would turn the
// last two into one triangle twice, and the next collapse would delete the
// shell: collapsers that keep closed shells stop there.
#include "KVXIPolyMesh.h"
#include "KVXRawCollint.h"

// The corner of triangle iTriangle that is neither iA nor iB; 0 when there is
// none or the triangle cannot be read.
inline int KVXPolyThirdCorner(const KVXIPolyMesh& iMesh, int iTriangle, int iA, int iB) {
  int c[3] = {0, 0, 0};
  if (iTriangle == 0 || iMesh.GetTriangle(iTriangle, c) < 0) return 0;
  for (const int v : c)
    if (v != iA && v != iB) return v;
  return 0;
}

inline bool KVXPolyIsTetrahedronBar(const KVXIPolyMesh& iMesh, int iKept, int iRemoved, int iC, int iD,
                                    KVXRawCollint& ioScratch) {
  if (iC == 0 || iD == 0 || iC == iD || !iMesh.IsBar(iC, iD)) return false;
  iMesh.GetTrianglesAroundBar(iC, iD, ioScratch);
  bool withKept = false, withRemoved = false;
  for (const int t : ioScratch) {
    int v[3] = {0, 0, 0};
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) {
      withKept = withKept || v[k] == iKept;
      withRemoved = withRemoved || v[k] == iRemoved;
    }
  }
  return withKept && withRemoved;
}
