#pragma once
// Topological queries bound to one triangle mesh. The utility keeps a pointer
// to the mesh given to its constructor (no reference is taken: the owner of the
// utility keeps the mesh alive) and answers from the mesh as it stands at each
// call. It owns nothing and can be copied.
//
// Same-triangle queries: each sets oTriangle to a triangle of the mesh that
// holds both elements (every vertex of a bar, the vertex, or the triangle
// itself), or to 0, and returns 0 when one is found, KVX_E_FAIL otherwise
// (also for a null mesh and for indices that are not vertices or triangles).
// When several triangles qualify, a query that comes down to a bar (two
// vertices, a bar and one of its ends, a bar twice) gives the triangle in which
// the bar runs from its first vertex to its second when there is one (else the
// other); the others give the first the mesh lists around the first vertex
// given. Bars are unordered pairs; a vertex is held by a triangle it is a
// corner of. Cost: O(valence).
#include "KVXIPolyMesh.h"
#include "KVXResult.h"

class KVXPolyTopoUtil {
 public:
  explicit KVXPolyTopoUtil(const KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  const KVXIPolyMesh* GetPolyMesh() const { return _mesh; }

  // A triangle with both vertices as corners. For iVertex1 == iVertex2, the
  // first triangle around that vertex; otherwise a triangle of the bar between
  // them, so the query fails when they are joined by no bar.
  KVXResult CheckSameTriangleVertexVertex(int iVertex1, int iVertex2, int& oTriangle) const;
  // A triangle with the vertex and both ends of the bar (a, b) as corners: a
  // triangle of the bar when the vertex is one of its ends, else the triangle
  // (a, b, vertex) when the mesh has it.
  KVXResult CheckSameTriangleVertexBar(int iVertex, int iBarVertexA, int iBarVertexB, int& oTriangle) const;
  // iTriangle itself when the vertex is one of its corners.
  KVXResult CheckSameTriangleVertexTriangle(int iVertex, int iTriangle, int& oTriangle) const;
  // A triangle with the ends of both bars as corners: a triangle of the bar when
  // both are the same bar, the triangle the two bars span when they share one
  // end, none when they share no end.
  KVXResult CheckSameTriangleBarBar(int iBar1VertexA, int iBar1VertexB, int iBar2VertexA, int iBar2VertexB,
                                    int& oTriangle) const;
  // iTriangle itself when both ends of the bar are corners of it.
  KVXResult CheckSameTriangleBarTriangle(int iBarVertexA, int iBarVertexB, int iTriangle, int& oTriangle) const;

  // True, with oTriangle set, when the three vertices are distinct and make up
  // a triangle of the mesh (in any order); else false and oTriangle = 0.
  bool IsTriangleValid(int iVertexA, int iVertexB, int iVertex, int& oTriangle) const;
  // True, with oTriangle set, when the bars (a, b) and (c, d) are two different
  // sides of one triangle of the mesh: they share exactly one end and their
  // three vertices make up a triangle. Else false and oTriangle = 0.
  bool IsTriangleValid(int iBar1VertexA, int iBar1VertexB, int iBar2VertexA, int iBar2VertexB,
                       int& oTriangle) const;

  // How the bar (iVertex1, iVertex2) runs in the triangle: oOrientation 1 when
  // the triangle's vertex order goes from iVertex1 to iVertex2, -1 when it goes
  // the other way, 0 (and KVX_E_FAIL) when the bar is no side of the triangle.
  KVXResult GetBarOrientation(int iTriangle, int iVertex1, int iVertex2, int& oOrientation) const;
  // The corner of the triangle that is neither end of the bar (a, b); 0 (and
  // KVX_E_FAIL) when the bar is no side of the triangle.
  KVXResult GetOppositeVertex(int iTriangle, int iVertexA, int iVertexB, int& oVertex) const;
  // Side iBarIndex (0 to 2) of the triangle: its corners iBarIndex and
  // iBarIndex + 1 (mod 3). Both 0 (and KVX_E_FAIL) for a bad index or triangle.
  KVXResult GetVerticesFromBarIndex(int iTriangle, int iBarIndex, int& oVertexA, int& oVertexB) const;
  // The side of the triangle opposite its corner iCorner (0 to 2): oVertexA is
  // corner iCorner + 1, oVertexB corner iCorner + 2 (mod 3), so the bar runs in
  // the triangle's orientation. Both 0 (and KVX_E_FAIL) for a bad corner or
  // triangle.
  KVXResult GetOppositeBar(int iTriangle, int iCorner, int& oVertexA, int& oVertexB) const;

  // The same answers on a triangle's vertices as GetTriangle gives them, for
  // callers that have read them already. The corner (0 to 2) that is neither
  // end of the bar (a, b), -1 when the bar is no side of the triangle:
  static int GetOppositeCorner(const int iVertices[3], int iVertexA, int iVertexB);
  // The vertex of that corner, 0 when the bar is no side of the triangle:
  static int GetOppositeVertex(const int iVertices[3], int iVertexA, int iVertexB);
  // The side opposite the corner that is iVertex, in the triangle's
  // orientation as GetOppositeBar gives it; false, and both left alone, when
  // iVertex is no corner of the triangle.
  static bool GetBarOppositeVertex(const int iVertices[3], int iVertex, int& oVertexA, int& oVertexB);

  // Walking a border (a hole or the outer border) that came to iVertex from
  // iPrevious: the vertex that follows, that is the other end of a boundary bar
  // (a bar of one triangle) of iVertex other than iPrevious. Where several
  // boundary bars leave iVertex (borders touching at a vertex), the one that
  // runs around its triangle the same way as the bar (iPrevious, iVertex) is
  // taken, so the walk stays on one border. 0 when there is none (also for an
  // index that is no vertex). Cost: O(valence^2).
  int GetNextHoleVertex(int iVertex, int iPrevious) const;
  // The same, with the vertex in oNext: 0 when found, KVX_E_FAIL otherwise.
  KVXResult GetNextHoleVertex(int iVertex, int iPrevious, int& oNext) const;

  // Walking a border bar by bar: given the free bar (ioFirst, ioSecond) of
  // ioTriangle, in the triangle's orientation (ioFirst before ioSecond around
  // it), moves the three values to the next free bar of the same border, the
  // one leaving ioSecond with the triangle that carries it. The fan of
  // triangles around ioSecond is turned from ioTriangle across shared bars to
  // the first free bar, so where borders touch at a vertex the walk stays in
  // the fan it came through and each free bar has one successor and one
  // predecessor. Where the fan cannot be turned (a bar whose triangles do not
  // alternate in orientation), the first free bar leaving ioSecond is taken.
  // 0 when found; KVX_E_FAIL (values unchanged) when there is none or the input
  // is no free bar of the triangle. Cost: O(valence).
  KVXResult GetNextHoleBar(int& ioTriangle, int& ioFirst, int& ioSecond) const;

  // The free bars of a triangle (bars that no other triangle carries), in the
  // triangle's orientation: bar k runs from oBars[2k] to oBars[2k + 1], sides
  // taken in the order (c0, c1), (c1, c2), (c2, c0); oCount of them (0 to 3).
  // KVX_E_FAIL, with oCount 0, when iTriangle is no triangle.
  KVXResult GetHoleBarsFromTriangle(int iTriangle, int oBars[6], int& oCount) const;

  // Whether two distinct triangles of the mesh share a bar (two vertices).
  // False when either is not a triangle.
  bool IsATriangleNeighborOfTriangle(int iTriangle1, int iTriangle2) const;

 private:
  // The first triangle around iAround that has iOther1 and iOther2 (either may
  // be iAround itself) as corners, 0 when none.
  int FindTriangleAround(int iAround, int iOther1, int iOther2) const;

  const KVXIPolyMesh* _mesh;
};
