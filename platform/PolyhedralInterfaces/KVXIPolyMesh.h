#pragma once
// Triangle-mesh interface of the platform: the surface interface plus triangles
// and their adjacency. Triangles are the surface's facets (same indices).
//
// A bar is two vertex indices in either order. Side k of a triangle (a0, a1, a2)
// is the bar (ak, a(k+1) mod 3). In neighbour outputs 0 stands for no triangle.
// Bars may carry any number of triangles (non-manifold bars are allowed). The
// triangle across a side is the first other triangle found on that bar.
#include "KVXIPolySurface.h"

class KVXPolyAttribute;

class KVXIPolyMesh : public KVXIPolySurface {
 public:
  // Counts and bounds (same as the facet ones).
  virtual int GetNbTriangles() const = 0;
  virtual int GetMaxTriangleIndex() const = 0;
  virtual bool IsTriangle(int iTriangle) const = 0;

  // Topology.
  virtual KVXResult GetTriangle(int iTriangle, int oVertices[3]) const = 0;
  KVXResult GetTriangle(int iTriangle, int& oA, int& oB, int& oC) const {
    int v[3] = {0, 0, 0};
    const KVXResult r = GetTriangle(iTriangle, v);
    oA = v[0];
    oB = v[1];
    oC = v[2];
    return r;
  }
  // oNeighbors[k]: the triangle across side k, 0 where none.
  virtual KVXResult GetTriangleNeighbors(int iTriangle, int oNeighbors[3]) const = 0;
  virtual KVXResult GetTriangleAndNeighbors(int iTriangle, int oVertices[3], int oNeighbors[3]) const = 0;
  // The triangle where the bar runs a->b (oTriangle1) and the one where it runs
  // b->a (oTriangle2), 0 for a missing side. On a non-manifold bar the first of
  // each; on a bar whose two triangles run the same way, both found triangles.
  virtual KVXResult GetBarTriangles(int iVertexA, int iVertexB, int& oTriangle1, int& oTriangle2) const = 0;
  // Every triangle on the bar (replaces oTriangles); fails when it is no bar.
  virtual KVXResult GetTrianglesAroundBar(int iVertexA, int iVertexB, KVXRawCollint& oTriangles) const = 0;
  // Every triangle using the vertex (replaces oTriangles).
  virtual KVXResult GetTrianglesAroundVertex(int iVertex, KVXRawCollint& oTriangles) const = 0;
  // Every vertex joined to the vertex by a bar, each once (replaces oVertices).
  virtual KVXResult GetVerticesAroundVertex(int iVertex, KVXRawCollint& oVertices) const = 0;
  // Every triangle index, increasing (replaces oTriangles).
  virtual KVXResult GetTriangles(KVXRawCollint& oTriangles) const = 0;
  // Side iSide (0 to 2) of a triangle as a bar.
  virtual KVXResult GetBar(int iTriangle, int iSide, int& oVertexA, int& oVertexB) const = 0;
  // The bar two triangles share; fails when they share none.
  virtual KVXResult GetSharedBar(int iTriangle1, int iTriangle2, int& oVertexA, int& oVertexB) const = 0;
  // Number of triangles on a bar (0 when it is no bar).
  virtual int GetNbTrianglesAroundBar(int iVertexA, int iVertexB) const = 0;
  virtual bool IsBar(int iVertexA, int iVertexB) const = 0;
  // A bar with a triangle on one side only.
  virtual bool IsBoundaryBar(int iVertexA, int iVertexB) const = 0;
  // A bar with one or two triangles.
  virtual bool IsManifoldBar(int iVertexA, int iVertexB) const = 0;
  // A referenced vertex on at least one boundary bar.
  virtual bool IsBoundaryVertex(int iVertex) const = 0;
  // A referenced vertex whose triangles form a single fan of manifold bars.
  virtual bool IsManifoldVertex(int iVertex) const = 0;
  virtual int GetTriangleTag(int iTriangle) const = 0;
  virtual KVXResult SetTriangleTag(int iTriangle, int iTag) = 0;

  // Geometry.
  virtual KVXResult GetTrianglePositions(int iTriangle, KVXMathPoint oPositions[3]) const = 0;

  // Edits. A triangle needs three distinct existing vertices. A new triangle
  // takes the index after the largest used.
  virtual KVXResult AddTriangle(int iVertexA, int iVertexB, int iVertexC, int& oTriangle) = 0;
  virtual KVXResult AddTriangleWithTag(int iVertexA, int iVertexB, int iVertexC, int iTag, int& oTriangle) = 0;
  // Removes a triangle; with iRemoveVertices 1 also the vertices it leaves unreferenced.
  virtual KVXResult RemoveTriangle(int iTriangle, int iRemoveVertices = 0) = 0;
  // Gives a triangle new vertices (observers: removed, then added).
  virtual KVXResult SetTriangle(int iTriangle, int iVertexA, int iVertexB, int iVertexC) = 0;
  // Reverses the orientation: (a, b, c) becomes (a, c, b).
  virtual KVXResult ReverseTriangle(int iTriangle) = 0;
  // Replaces the bar (a, b) of its two triangles (a, b, c) and (b, a, d) by the
  // bar (c, d): they become (a, d, c) and (b, c, d). Refused unless the bar has
  // exactly two triangles of opposite orientation, c != d and (c, d) is no bar.
  virtual KVXResult FlipBar(int iVertexA, int iVertexB) = 0;

  // The attribute of the kind given (see KVXPolyAttribute), one reference to
  // the caller; null when the mesh has none. The default has none.
  virtual KVXPolyAttribute* GetAttribute(int iKind) const {
    (void)iKind;
    return nullptr;
  }

  // Iterators (one reference to the caller).
  virtual KVXIPolyMeshTriangleIterator* GetTriangleIterator() const = 0;
  virtual KVXIPolyMeshTriangleVertexIterator* GetTriangleVertexIterator() const = 0;

 protected:
  ~KVXIPolyMesh() override = default;
};
