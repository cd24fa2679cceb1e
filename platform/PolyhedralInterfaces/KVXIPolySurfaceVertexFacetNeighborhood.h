#pragma once
// Vertex-facet neighbourhood of a surface: the adjacency queries that the
// operators ask by vertex and by facet. Obtained from
// KVXIPolySurface::GetVertexFacetNeighborhood (one reference to the caller).
//
// The neighbourhood answers from the surface as it stands at the time of each
// call, so it stays current through edits of the surface; it keeps a reference
// on the surface while it lives. List outputs are replaced, not appended to.
// A negative result means the index is not a vertex (or a facet) of the surface.
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXIPolySurfaceVertexFacetNeighborhood : public KVXPolyRefCounted {
 public:
  // The facets using the vertex, each once.
  virtual KVXResult GetFacetNeighborsOfVertex(int iVertex, KVXRawCollint& oFacets) const = 0;
  // The facets across the sides of a facet, side by side: entry k + 1 is the
  // facet across side k (its vertices k and k + 1), 0 where there is none.
  virtual KVXResult GetFacetNeighborsOfFacet(int iFacet, KVXRawCollint& oFacets) const = 0;
  // The vertices joined to the vertex by a bar, each once.
  virtual KVXResult GetVertexNeighborsOfVertex(int iVertex, KVXRawCollint& oVertices) const = 0;
  virtual bool IsBar(int iVertexA, int iVertexB) const = 0;
  virtual bool IsManifoldVertex(int iVertex) const = 0;
  virtual bool IsManifoldBar(int iVertexA, int iVertexB) const = 0;
  virtual bool IsBoundaryVertex(int iVertex) const = 0;
  virtual bool IsBoundaryBar(int iVertexA, int iVertexB) const = 0;

  // The same queries under the names some operators use.
  KVXResult GetFacetsAroundVertex(int iVertex, KVXRawCollint& oFacets) const {
    return GetFacetNeighborsOfVertex(iVertex, oFacets);
  }
  KVXResult GetFacetsAroundFacet(int iFacet, KVXRawCollint& oFacets) const {
    return GetFacetNeighborsOfFacet(iFacet, oFacets);
  }
  KVXResult GetVerticesAroundVertex(int iVertex, KVXRawCollint& oVertices) const {
    return GetVertexNeighborsOfVertex(iVertex, oVertices);
  }

 protected:
  ~KVXIPolySurfaceVertexFacetNeighborhood() override = default;
};
