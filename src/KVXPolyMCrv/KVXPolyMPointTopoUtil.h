#pragma once
// Questions about point locations (KVXPolyMPointTopo) on one mesh: the triangle
// two locations share, whether the segment between two locations runs along a
// bar or inside a triangle, whether a location lies on a hole boundary.
//
// The utility keeps a pointer to the mesh given to its constructor (no
// reference taken); it owns nothing and can be copied. With a null mesh every
// query fails at once (KVX_E_FAIL or false).
//
// "Found" below: the query returns 0 when the triangle t it sets is not 0 and
// is a triangle of the mesh (IsTriangle), KVX_E_FAIL otherwise; t is set to 0
// first. Each query costs O(valence) of the vertices involved.
#include "KVXIPolyMesh.h"
#include "KVXPolyMPointTopo.h"
#include "KVXRawCollint.h"

class KVXPolyMPointTopoUtil {
 public:
  explicit KVXPolyMPointTopoUtil(const KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  // A triangle holding both locations, which must both be defined:
  // vertex-vertex, vertex-bar, vertex-triangle, bar-bar and bar-triangle pairs
  // (in either order) go to the matching KVXPolyTopoUtil query; two triangle
  // locations share a triangle only when they are the same one. Found.
  KVXResult SameTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ, int& oTriangle) const;
  KVXResult SameTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ) const;

  // The same question between a location and a vertex, a bar or a triangle
  // given by indices (a triangle location and iTriangle share iTriangle only
  // when they are the same triangle). Found.
  KVXResult CheckSameTriangleMeshPointVertex(const KVXPolyMPointTopo& iP, int iVertex, int& oTriangle) const;
  KVXResult CheckSameTriangleMeshPointBar(const KVXPolyMPointTopo& iP, int iVertexA, int iVertexB,
                                          int& oTriangle) const;
  KVXResult CheckSameTriangleMeshPointTriangle(const KVXPolyMPointTopo& iP, int iTriangle, int& oTriangle) const;

  // A triangle the location lies on: for a vertex the first triangle the mesh
  // lists around it, for a bar a triangle holding both ends, for a triangle
  // itself. Found.
  KVXResult GetTriangle(const KVXPolyMPointTopo& iP, int& oTriangle) const;

  // The one triangle in which the segment from iP to iQ runs, or 0 when it runs
  // along a bar or nothing is known: iP's triangle when iP is a triangle
  // location, else iQ's when iQ is one; 0 for two vertices, for a vertex that
  // ends the other's bar, for two equal bars and for an undefined location;
  // otherwise the triangle of SameTriangle (0 when none). Returns 0 (KVX_E_FAIL
  // only for a null mesh).
  KVXResult GetTriangleFromMeshPointSegment(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                                            int& oTriangle) const;
  // The triangles the segment from iP to iQ touches (replaces oTriangles):
  // iP's triangle, else iQ's; else every triangle of the bar when the segment
  // runs along one (IsSegmentOnBar); else the triangle of SameTriangle when
  // there is one. Returns 0 (KVX_E_FAIL only for a null mesh).
  KVXResult GetTrianglesFromMeshPointSegment(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                                             KVXRawCollint& oTriangles) const;

  // True, with (oVertexA, oVertexB) set, when the segment runs along a bar: two
  // different vertices joined by a bar of the mesh, giving (p, q); a vertex
  // that ends the other location's bar, giving that bar as stored; the same bar
  // twice (unordered), giving iP's bar. Otherwise false (triangle and
  // undefined locations included). The outputs are set to 0 first.
  bool IsSegmentOnBar(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ, int& oVertexA,
                      int& oVertexB) const;
  // True, with oTriangle set, when both locations lie in one triangle and the
  // segment is not on a bar: a vertex and a bar, or two bars, whose vertices
  // make up a triangle of the mesh; a vertex (or both ends of a bar) that are
  // corners of a triangle location; the same triangle twice. False for two
  // vertices and for undefined locations. oTriangle is set to 0 first.
  bool IsSegmentOnTriangle(const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ, int& oTriangle) const;

  // A vertex location on a boundary vertex or a bar location on a boundary bar.
  bool IsHoleMeshPoint(const KVXPolyMPointTopo& iP) const;

  // A vertex location on iVertexA or iVertexB, or a bar location on the bar
  // (a, b) in either order. No mesh is needed.
  static bool IsMeshPointOnBar(const KVXPolyMPointTopo& iP, int iVertexA, int iVertexB);

 private:
  KVXResult Found(int& ioTriangle) const;

  const KVXIPolyMesh* _mesh;
};
