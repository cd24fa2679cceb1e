/*
 * Finds the triangle that holds given vertices or bars, and tells how bars and borders run, from
 * corner indices alone. Queries that name a triangle test its corners. The others reduce their
 * input to distinct vertices, then go either to FindTriangleAround, which scans the triangles of
 * one vertex, or to CheckSameTriangleVertexVertex, which asks the mesh for the triangles of a bar.
 * Index 0 stands for no vertex or no triangle, and Found turns it into a result code.
 */
#include "KVXPolyTopoUtil.h"

namespace {

bool HasCorner(const int iCorners[3], int iVertex) {
  return iCorners[0] == iVertex || iCorners[1] == iVertex || iCorners[2] == iVertex;
}

KVXResult Found(int iTriangle) { return iTriangle ? KVX_S_OK : KVX_E_FAIL; }

}  // namespace

int KVXPolyTopoUtil::FindTriangleAround(int iAround, int iOther1, int iOther2) const {
  if (!_mesh || !_mesh->IsVertex(iAround)) return 0;
  // Reused between calls: the curve and boolean code asks this once per point
  // pair, and a fresh list each time would dominate the cost.
  thread_local KVXRawCollint around;
  if (_mesh->GetTrianglesAroundVertex(iAround, around) < 0) return 0;
  for (int t : around) {
    int corners[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, corners) < 0) continue;
    // The two other vertices are tested independently, so repeated values pass; callers that need
    // three distinct corners must check that themselves.
    if (HasCorner(corners, iOther1) && HasCorner(corners, iOther2)) return t;
  }
  return 0;
}

KVXResult KVXPolyTopoUtil::CheckSameTriangleVertexVertex(int iVertex1, int iVertex2, int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  if (iVertex1 == iVertex2) {
    // With the same vertex given three times both corner tests hold, so the first readable
    // triangle around it is returned.
    oTriangle = FindTriangleAround(iVertex1, iVertex1, iVertex1);
    return Found(oTriangle);
  }
  if (!_mesh->IsVertex(iVertex1) || !_mesh->IsVertex(iVertex2)) return KVX_E_FAIL;
  int forward = 0, backward = 0;
  if (_mesh->GetBarTriangles(iVertex1, iVertex2, forward, backward) < 0) return KVX_E_FAIL;
  // The triangle running from iVertex2 to iVertex1 is used only when none runs the other way, as
  // can happen on a border bar.
  oTriangle = forward ? forward : backward;
  return Found(oTriangle);
}

KVXResult KVXPolyTopoUtil::CheckSameTriangleVertexBar(int iVertex, int iBarVertexA, int iBarVertexB,
                                                      int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  // Only two distinct vertices are left here, so this becomes a bar query and follows its
  // preference for the forward triangle rather than the order around iVertex.
  if (iVertex == iBarVertexA || iVertex == iBarVertexB)
    return CheckSameTriangleVertexVertex(iBarVertexA, iBarVertexB, oTriangle);
  oTriangle = FindTriangleAround(iVertex, iBarVertexA, iBarVertexB);
  return Found(oTriangle);
}

KVXResult KVXPolyTopoUtil::CheckSameTriangleVertexTriangle(int iVertex, int iTriangle, int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  int corners[3] = {0, 0, 0};
  if (_mesh->GetTriangle(iTriangle, corners) < 0 || !HasCorner(corners, iVertex)) return KVX_E_FAIL;
  oTriangle = iTriangle;
  return KVX_S_OK;
}

KVXResult KVXPolyTopoUtil::CheckSameTriangleBarBar(int iBar1VertexA, int iBar1VertexB, int iBar2VertexA,
                                                   int iBar2VertexB, int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  // The vertices of both bars, each once: a triangle holds them only when
  // there are at most three.
  int distinct[4];
  int n = 0;
  // Bars (5, 8) and (8, 9) leave 5, 8, 9 and n = 3; bars (5, 8) and (8, 5) leave 5, 8 and n = 2,
  // in the first bar's direction.
  for (int v : {iBar1VertexA, iBar1VertexB, iBar2VertexA, iBar2VertexB}) {
    bool seen = false;
    for (int i = 0; i < n; ++i) seen = seen || distinct[i] == v;
    if (!seen) distinct[n++] = v;
  }
  if (n > 3) return KVX_E_FAIL;
  if (n == 3) {
    oTriangle = FindTriangleAround(distinct[0], distinct[1], distinct[2]);
    return Found(oTriangle);
  }
  // Here n is 1 or 2. With n = 1, when all four indices are equal, distinct[n - 1] is distinct[0]
  // and the call becomes the single-vertex query.
  return CheckSameTriangleVertexVertex(distinct[0], distinct[n - 1], oTriangle);
}

KVXResult KVXPolyTopoUtil::CheckSameTriangleBarTriangle(int iBarVertexA, int iBarVertexB, int iTriangle,
                                                        int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  int corners[3] = {0, 0, 0};
  if (_mesh->GetTriangle(iTriangle, corners) < 0) return KVX_E_FAIL;
  if (!HasCorner(corners, iBarVertexA) || !HasCorner(corners, iBarVertexB)) return KVX_E_FAIL;
  oTriangle = iTriangle;
  return KVX_S_OK;
}

bool KVXPolyTopoUtil::IsTriangleValid(int iVertexA, int iVertexB, int iVertex, int& oTriangle) const {
  oTriangle = 0;
  // The distinctness test is needed because FindTriangleAround accepts repeats: 5, 8, 8 would
  // match any triangle on the bar (5, 8).
  if (!_mesh || iVertexA == iVertexB || iVertexA == iVertex || iVertexB == iVertex) return false;
  oTriangle = FindTriangleAround(iVertex, iVertexA, iVertexB);
  return oTriangle != 0;
}

bool KVXPolyTopoUtil::IsTriangleValid(int iBar1VertexA, int iBar1VertexB, int iBar2VertexA, int iBar2VertexB,
                                      int& oTriangle) const {
  oTriangle = 0;
  if (iBar1VertexA == iBar1VertexB || iBar2VertexA == iBar2VertexB) return false;
  // Finds the common end by trying the four pairings. Bars (5, 8) and (9, 5) match in the second
  // one: shared is 5, and the others are 8 and 9.
  int shared = 0, other1 = 0, other2 = 0;
  if (iBar1VertexA == iBar2VertexA) {
    shared = iBar1VertexA, other1 = iBar1VertexB, other2 = iBar2VertexB;
  } else if (iBar1VertexA == iBar2VertexB) {
    shared = iBar1VertexA, other1 = iBar1VertexB, other2 = iBar2VertexA;
  } else if (iBar1VertexB == iBar2VertexA) {
    shared = iBar1VertexB, other1 = iBar1VertexA, other2 = iBar2VertexB;
  } else if (iBar1VertexB == iBar2VertexB) {
    shared = iBar1VertexB, other1 = iBar1VertexA, other2 = iBar2VertexA;
  } else {
    return false;
  }
  // Sharing both ends means the same bar, which makes no triangle by itself.
  if (other1 == other2) return false;
  // The null mesh is caught in this overload, which also requires three distinct vertices.
  return IsTriangleValid(other1, other2, shared, oTriangle);
}

int KVXPolyTopoUtil::GetNextHoleVertex(int iVertex, int iPrevious) const {
  if (!_mesh || !_mesh->IsVertex(iVertex)) return 0;
  thread_local KVXRawCollint around;
  if (_mesh->GetTrianglesAroundVertex(iVertex, around) < 0) return 0;
  // +1: the bar from iPrevious runs into iVertex around its triangle, so the
  // next bar must run out of iVertex; -1 the other way; 0 unknown.
  int sense = 0;
  // The first pass only settles the direction of arrival. For the triangle (7, 4, 9) with iVertex
  // 4 and iPrevious 7, k is 1 and the corner before it is 7, so sense becomes 1.
  for (int t : around) {
    int c[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, c) < 0) continue;
    // Corner 2 is assumed when the first two do not match, which relies on the mesh listing only
    // triangles that have iVertex as a corner.
    const int k = c[0] == iVertex ? 0 : (c[1] == iVertex ? 1 : 2);
    if (c[(k + 2) % 3] == iPrevious) sense = 1;
    if (c[(k + 1) % 3] == iPrevious) sense = -1;
  }
  int fallback = 0;
  for (int t : around) {
    int c[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, c) < 0) continue;
    const int k = c[0] == iVertex ? 0 : (c[1] == iVertex ? 1 : 2);
    const int out = c[(k + 1) % 3], in = c[(k + 2) % 3];
    for (int w : {out, in}) {
      // Skipping iPrevious keeps the walk from turning back along the bar it arrived by.
      if (w == iPrevious || !_mesh->IsBoundaryBar(iVertex, w)) continue;
      // A positive sense accepts only the corner after iVertex, a negative one only the corner
      // before it. An unknown sense accepts the first boundary bar met.
      if (sense == 0 || (sense > 0) == (w == out)) return w;
      // Remembers the first boundary bar that runs the wrong way; it is returned only if the whole
      // scan finds none that fits, for instance where neighbouring triangles disagree in
      // orientation.
      if (!fallback) fallback = w;
    }
  }
  return fallback;
}

KVXResult KVXPolyTopoUtil::GetNextHoleVertex(int iVertex, int iPrevious, int& oNext) const {
  oNext = GetNextHoleVertex(iVertex, iPrevious);
  return Found(oNext);
}

KVXResult KVXPolyTopoUtil::GetBarOrientation(int iTriangle, int iVertex1, int iVertex2, int& oOrientation) const {
  oOrientation = 0;
  int v[3] = {0, 0, 0};
  if (!_mesh || iVertex1 == iVertex2 || _mesh->GetTriangle(iTriangle, v) < 0) return KVX_E_FAIL;
  // The index wraps, so the closing side is covered: in the triangle (4, 7, 9), the bar (9, 4)
  // matches at k = 2 and gives 1, while (7, 4) matches at k = 0 and gives -1.
  for (int k = 0; k < 3; ++k) {
    const int next = v[(k + 1) % 3];
    if (v[k] == iVertex1 && next == iVertex2) {
      oOrientation = 1;
      return KVX_S_OK;
    }
    if (v[k] == iVertex2 && next == iVertex1) {
      oOrientation = -1;
      return KVX_S_OK;
    }
  }
  return KVX_E_FAIL;
}

KVXResult KVXPolyTopoUtil::GetOppositeVertex(int iTriangle, int iVertexA, int iVertexB, int& oVertex) const {
  oVertex = 0;
  int v[3] = {0, 0, 0};
  if (!_mesh || _mesh->GetTriangle(iTriangle, v) < 0) return KVX_E_FAIL;
  oVertex = GetOppositeVertex(v, iVertexA, iVertexB);
  return oVertex ? KVX_S_OK : KVX_E_FAIL;
}

int KVXPolyTopoUtil::GetOppositeCorner(const int iVertices[3], int iVertexA, int iVertexB) {
  if (iVertexA == iVertexB) return -1;
  int found = 0, other = -1;
  // Counts the corners that are bar ends and remembers the one that is not. For (4, 7, 9) and the
  // bar (9, 4), found reaches 2 and other is 1; a bar with one end elsewhere stops at 1 and yields
  // -1.
  for (int k = 0; k < 3; ++k) {
    if (iVertices[k] == iVertexA || iVertices[k] == iVertexB)
      ++found;
    else
      other = k;
  }
  return found == 2 ? other : -1;
}

int KVXPolyTopoUtil::GetOppositeVertex(const int iVertices[3], int iVertexA, int iVertexB) {
  const int corner = GetOppositeCorner(iVertices, iVertexA, iVertexB);
  return corner < 0 ? 0 : iVertices[corner];
}

bool KVXPolyTopoUtil::GetBarOppositeVertex(const int iVertices[3], int iVertex, int& oVertexA, int& oVertexB) {
  // Taking the two following corners in cyclic order keeps the orientation: vertex 7 of (4, 7, 9)
  // gives the bar from 9 to 4.
  for (int k = 0; k < 3; ++k)
    if (iVertices[k] == iVertex) {
      oVertexA = iVertices[(k + 1) % 3];
      oVertexB = iVertices[(k + 2) % 3];
      return true;
    }
  return false;
}

KVXResult KVXPolyTopoUtil::GetVerticesFromBarIndex(int iTriangle, int iBarIndex, int& oVertexA, int& oVertexB) const {
  oVertexA = oVertexB = 0;
  int v[3] = {0, 0, 0};
  if (!_mesh || iBarIndex < 0 || iBarIndex > 2 || _mesh->GetTriangle(iTriangle, v) < 0) return KVX_E_FAIL;
  oVertexA = v[iBarIndex];
  // The wrap makes side 2 run from the last corner back to the first.
  oVertexB = v[(iBarIndex + 1) % 3];
  return KVX_S_OK;
}

bool KVXPolyTopoUtil::IsATriangleNeighborOfTriangle(int iTriangle1, int iTriangle2) const {
  if (!_mesh || iTriangle1 == iTriangle2) return false;
  int a[3], b[3];
  if (_mesh->GetTriangle(iTriangle1, a) < 0 || _mesh->GetTriangle(iTriangle2, b) < 0) return false;
  // Counts equal pairs over all nine corner combinations, so neither order nor orientation
  // matters: (4, 7, 9) and (9, 7, 2) share 7 and 9, which makes 2.
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i] == b[j]) ++shared;
  // Two different triangles on the same three vertices count 3 and are neighbours too.
  return shared >= 2;
}
