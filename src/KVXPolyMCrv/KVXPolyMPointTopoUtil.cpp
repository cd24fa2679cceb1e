/*
 * Reduces each point location to a (type, a, b) record and answers by comparing indices or asking
 * the mesh. The shared-triangle queries go through CommonTriangle, whose raw answer Found then
 * checks against the mesh. The segment queries first settle the cases that types and indices
 * decide, then fall back on a shared-triangle search or a mesh lookup. Outputs are reset before
 * the mesh pointer is tested, so a null mesh still leaves 0 or an empty list. The mesh pointer is
 * the only member, so the queries need no order of calls.
 */
#include "KVXPolyMPointTopoUtil.h"

#include <utility>

#include "KVXPolyTopoUtil.h"

namespace {

// The location as (type, first index, second index), the type being
// eUndefined for anything outside the three defined kinds.
struct Location {
  // These defaults stand for an undefined location; b also stays 0 for a vertex or a triangle,
  // which need one index only.
  int type = KVXPoly::eUndefined;
  int a = 0;
  int b = 0;
};

Location Read(const KVXPolyMPointTopo& iP) {
  Location l;
  switch (iP.GetType()) {
    case KVXPoly::eVertex:
      l.type = KVXPoly::eVertex;
      iP.GetVertex(l.a);
      break;
    case KVXPoly::eBar:
      l.type = KVXPoly::eBar;
      iP.GetBar(l.a, l.b);
      break;
    case KVXPoly::eTriangle:
      l.type = KVXPoly::eTriangle;
      iP.GetTriangle(l.a);
      break;
    default:
      break;
  }
  return l;
}

// Bars have no direction: (3, 7) equals (7, 3). Only indices are compared, so the caller must
// already know that both locations are bars.
bool SameBar(const Location& iP, const Location& iQ) {
  return (iP.a == iQ.a && iP.b == iQ.b) || (iP.a == iQ.b && iP.b == iQ.a);
}

// The caller must have checked that iBar is a bar: for a triangle location, a is a triangle index
// and could match a vertex index by chance.
bool EndsBar(int iVertex, const Location& iBar) { return iVertex == iBar.a || iVertex == iBar.b; }

// A triangle holding both locations, by the platform query for the pair's
// types; 0 when none or when either location is undefined.
int CommonTriangle(const KVXPolyTopoUtil& iTopo, Location iP, Location iQ) {
  // Tested first because the last branch below takes whatever is neither vertex nor bar to be a
  // triangle.
  if (iP.type == KVXPoly::eUndefined || iQ.type == KVXPoly::eUndefined) return 0;
  // Order the pair so that iP's type is the lower one: vertex, bar, triangle.
  if (iP.type > iQ.type) std::swap(iP, iQ);
  // The return codes of the queries are dropped and t alone carries the answer; the public methods
  // pass it to Found, which turns 0 into KVX_E_FAIL.
  int t = 0;
  if (iP.type == KVXPoly::eVertex) {
    if (iQ.type == KVXPoly::eVertex) iTopo.CheckSameTriangleVertexVertex(iP.a, iQ.a, t);
    if (iQ.type == KVXPoly::eBar) iTopo.CheckSameTriangleVertexBar(iP.a, iQ.a, iQ.b, t);
    if (iQ.type == KVXPoly::eTriangle) iTopo.CheckSameTriangleVertexTriangle(iP.a, iQ.a, t);
  } else if (iP.type == KVXPoly::eBar) {
    if (iQ.type == KVXPoly::eBar) iTopo.CheckSameTriangleBarBar(iP.a, iP.b, iQ.a, iQ.b, t);
    if (iQ.type == KVXPoly::eTriangle) iTopo.CheckSameTriangleBarTriangle(iP.a, iP.b, iQ.a, t);
  } else if (iP.a == iQ.a) {
    // After the ordering both are triangles here: 5 with 5 gives 5, while 5 with 6 leaves 0.
    t = iP.a;
  }
  return t;
}

Location VertexLocation(int iVertex) { return {KVXPoly::eVertex, iVertex, 0}; }
Location BarLocation(int iA, int iB) { return {KVXPoly::eBar, iA, iB}; }
Location TriangleLocation(int iTriangle) { return {KVXPoly::eTriangle, iTriangle, 0}; }

}  // namespace

// Clears a rejected index, so a caller that ignores the return code still reads 0. It uses _mesh
// untested; each calling method has returned before this on a null mesh.
KVXResult KVXPolyMPointTopoUtil::Found(int& ioTriangle) const {
  if (ioTriangle != 0 && _mesh->IsTriangle(ioTriangle)) return KVX_S_OK;
  ioTriangle = 0;
  return KVX_E_FAIL;
}

KVXResult KVXPolyMPointTopoUtil::SameTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                                              int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  oTriangle = CommonTriangle(KVXPolyTopoUtil(_mesh), Read(iP), Read(iQ));
  return Found(oTriangle);
}

KVXResult KVXPolyMPointTopoUtil::SameTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ) const {
  int t = 0;
  return SameTriangle(iP, iQ, t);
}

KVXResult KVXPolyMPointTopoUtil::CheckSameTriangleMeshPointVertex(const KVXPolyMPointTopo& iP, int iVertex,
                                                                  int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  // With iP on bar (3, 7) and iVertex 9, CommonTriangle swaps the pair and asks the vertex-bar
  // query with 9, 3, 7.
  oTriangle = CommonTriangle(KVXPolyTopoUtil(_mesh), Read(iP), VertexLocation(iVertex));
  return Found(oTriangle);
}

KVXResult KVXPolyMPointTopoUtil::CheckSameTriangleMeshPointBar(const KVXPolyMPointTopo& iP, int iVertexA,
                                                               int iVertexB, int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  oTriangle = CommonTriangle(KVXPolyTopoUtil(_mesh), Read(iP), BarLocation(iVertexA, iVertexB));
  return Found(oTriangle);
}

KVXResult KVXPolyMPointTopoUtil::CheckSameTriangleMeshPointTriangle(const KVXPolyMPointTopo& iP, int iTriangle,
                                                                    int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  // For a triangle location no adjacency is searched, but Found still rejects an equal index that
  // is not a triangle of the mesh.
  oTriangle = CommonTriangle(KVXPolyTopoUtil(_mesh), Read(iP), TriangleLocation(iTriangle));
  return Found(oTriangle);
}

KVXResult KVXPolyMPointTopoUtil::GetTriangle(const KVXPolyMPointTopo& iP, int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  const Location p = Read(iP);
  if (p.type == KVXPoly::eVertex) {
    // One list per thread, kept between calls, so calls on different threads do not write to the
    // same list.
    thread_local KVXRawCollint around;
    // The return code is tested before the size because the list may still hold the triangles of
    // an earlier call. Entries are numbered from 1.
    if (_mesh->GetTrianglesAroundVertex(p.a, around) >= 0 && around.Size() > 0) oTriangle = around[1];
  } else if (p.type == KVXPoly::eBar) {
    // Two corners of a triangle are always joined by one of its sides, so a triangle holding both
    // ends holds the bar.
    KVXPolyTopoUtil(_mesh).CheckSameTriangleVertexVertex(p.a, p.b, oTriangle);
  } else if (p.type == KVXPoly::eTriangle) {
    oTriangle = p.a;
  }
  return Found(oTriangle);
}

KVXResult KVXPolyMPointTopoUtil::GetTriangleFromMeshPointSegment(const KVXPolyMPointTopo& iP,
                                                                 const KVXPolyMPointTopo& iQ,
                                                                 int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return KVX_E_FAIL;
  const Location p = Read(iP), q = Read(iQ);
  // A triangle location decides alone, iP's before iQ's: with iP in triangle 4 and iQ in triangle
  // 9 the answer is 4. The index is returned as stored, without the check of Found.
  if (p.type == KVXPoly::eTriangle) {
    oTriangle = p.a;
    return KVX_S_OK;
  }
  if (q.type == KVXPoly::eTriangle) {
    oTriangle = q.a;
    return KVX_S_OK;
  }
  if (p.type == KVXPoly::eUndefined || q.type == KVXPoly::eUndefined) return KVX_S_OK;
  // Two corners of one triangle are joined by its side, so such a segment has no single triangle
  // to run inside.
  if (p.type == KVXPoly::eVertex && q.type == KVXPoly::eVertex) return KVX_S_OK;
  // The returns above leave only vertices and bars, and not two vertices, so the other location is
  // a bar as EndsBar requires.
  if (p.type == KVXPoly::eVertex && EndsBar(p.a, q)) return KVX_S_OK;
  if (q.type == KVXPoly::eVertex && EndsBar(q.a, p)) return KVX_S_OK;
  if (p.type == KVXPoly::eBar && q.type == KVXPoly::eBar && SameBar(p, q)) return KVX_S_OK;
  int t = 0;
  // Vertex 9 with bar (3, 7) gets here, as do bars (3, 7) and (7, 9); vertex 3 with bar (3, 7) has
  // already returned 0.
  if (SameTriangle(iP, iQ, t) >= 0) oTriangle = t;
  return KVX_S_OK;
}

KVXResult KVXPolyMPointTopoUtil::GetTrianglesFromMeshPointSegment(const KVXPolyMPointTopo& iP,
                                                                  const KVXPolyMPointTopo& iQ,
                                                                  KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  if (!_mesh) return KVX_E_FAIL;
  const Location p = Read(iP), q = Read(iQ);
  if (p.type == KVXPoly::eTriangle) {
    oTriangles.Append(p.a);
    return KVX_S_OK;
  }
  if (q.type == KVXPoly::eTriangle) {
    oTriangles.Append(q.a);
    return KVX_S_OK;
  }
  int a = 0, b = 0;
  // This must come before SameTriangle, which would give just one triangle for a segment along a
  // bar, while the bar may have others.
  if (IsSegmentOnBar(iP, iQ, a, b)) {
    if (_mesh->GetTrianglesAroundBar(a, b, oTriangles) < 0) oTriangles.RemoveAll();
    return KVX_S_OK;
  }
  int t = 0;
  // An undefined location fails both tests and leaves the list empty, still with KVX_S_OK.
  if (SameTriangle(iP, iQ, t) >= 0) oTriangles.Append(t);
  return KVX_S_OK;
}

bool KVXPolyMPointTopoUtil::IsSegmentOnBar(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                                           int& oVertexA, int& oVertexB) const {
  oVertexA = oVertexB = 0;
  if (!_mesh) return false;
  const Location p = Read(iP), q = Read(iQ);
  Location bar;
  if (p.type == KVXPoly::eVertex && q.type == KVXPoly::eVertex) {
    // Two vertices do not name a bar by themselves, so the mesh is asked; in the other cases the
    // location already holds the bar. Equal vertices make a point, not a bar.
    if (p.a == q.a || !_mesh->IsBar(p.a, q.a)) return false;
    bar = BarLocation(p.a, q.a);
  } else if (p.type == KVXPoly::eVertex && q.type == KVXPoly::eBar) {
    if (!EndsBar(p.a, q)) return false;
    bar = q;
  } else if (p.type == KVXPoly::eBar && q.type == KVXPoly::eVertex) {
    if (!EndsBar(q.a, p)) return false;
    bar = p;
  } else if (p.type == KVXPoly::eBar && q.type == KVXPoly::eBar) {
    if (!SameBar(p, q)) return false;
    bar = p;
  } else {
    return false;
  }
  oVertexA = bar.a;
  oVertexB = bar.b;
  return true;
}

bool KVXPolyMPointTopoUtil::IsSegmentOnTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                                                int& oTriangle) const {
  oTriangle = 0;
  if (!_mesh) return false;
  Location p = Read(iP), q = Read(iQ);
  if (p.type == KVXPoly::eUndefined || q.type == KVXPoly::eUndefined) return false;
  // The answer does not depend on direction, so ordering by type halves the mixed cases.
  if (p.type > q.type) std::swap(p, q);
  const KVXPolyTopoUtil topo(_mesh);
  if (p.type == KVXPoly::eVertex && q.type == KVXPoly::eVertex) return false;
  if (p.type == KVXPoly::eVertex && q.type == KVXPoly::eBar) return topo.IsTriangleValid(q.a, q.b, p.a, oTriangle);
  // Two different sides of a triangle share a corner: (3, 7) and (7, 9) name the three vertices 3,
  // 7 and 9.
  if (p.type == KVXPoly::eBar && q.type == KVXPoly::eBar) return topo.IsTriangleValid(p.a, p.b, q.a, q.b, oTriangle);
  // One triangle location (q, after the ordering) at least.
  int corners[3] = {0, 0, 0};
  if (_mesh->GetTriangle(q.a, corners) < 0) return false;
  auto corner = [&](int v) { return v == corners[0] || v == corners[1] || v == corners[2]; };
  bool inside = false;
  if (p.type == KVXPoly::eVertex) inside = corner(p.a);
  // Both ends must be corners: for corners 3, 7, 9 the bar (3, 9) is inside, (3, 5) is not.
  if (p.type == KVXPoly::eBar) inside = corner(p.a) && corner(p.b);
  if (p.type == KVXPoly::eTriangle) inside = p.a == q.a;
  if (inside) oTriangle = q.a;
  return inside;
}

bool KVXPolyMPointTopoUtil::IsHoleMeshPoint(const KVXPolyMPointTopo& iP) const {
  if (!_mesh) return false;
  const Location p = Read(iP);
  if (p.type == KVXPoly::eVertex) return _mesh->IsBoundaryVertex(p.a);
  if (p.type == KVXPoly::eBar) return _mesh->IsBoundaryBar(p.a, p.b);
  return false;
}

bool KVXPolyMPointTopoUtil::IsMeshPointOnBar(const KVXPolyMPointTopo& iP, int iVertexA, int iVertexB) {
  const Location p = Read(iP);
  if (p.type == KVXPoly::eVertex) return p.a == iVertexA || p.a == iVertexB;
  // Only indices are compared, so nothing tells whether the mesh has such a bar.
  if (p.type == KVXPoly::eBar) return SameBar(p, BarLocation(iVertexA, iVertexB));
  return false;
}
