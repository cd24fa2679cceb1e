#pragma once
// Surface interface of the platform: vertices with positions and layers, facets,
// observers, and the edits shared by every kind of surface.
//
// Indices of vertices and facets start at 1 and may have gaps after removals:
// loop from 1 to GetMaxVertexIndex() and skip indices for which IsVertex is
// false. Operations return a KVXResult (negative on failure) or a bool. Getters
// of iterators and layers hand one reference to the caller, who releases it; a
// null result is a failure (or, for optional layers, their absence).
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXIPolySurfaceObserver.h"
#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXIPolySurfaceVertexCellConstLayer;
class KVXIPolySurfaceVertexFacetNeighborhood;

class KVXIPolySurface : public KVXPolyRefCounted {
 public:
  // The triangle-mesh view of this surface, or null (no new reference).
  virtual KVXIPolyMesh* CastToPolyMesh() = 0;
  virtual const KVXIPolyMesh* CastToPolyMesh() const = 0;

  // Counts and bounds.
  virtual int GetNbVertices() const = 0;
  virtual int GetNbFacets() const = 0;
  virtual int GetMaxVertexIndex() const = 0;
  virtual int GetMaxFacetIndex() const = 0;
  virtual bool IsVertex(int iVertex) const = 0;
  virtual bool IsFacet(int iFacet) const = 0;
  // True when at least one facet uses the vertex.
  virtual bool IsVertexReferenced(int iVertex) const = 0;

  // The vertices of a facet in orientation order (replaces oVertices).
  virtual KVXResult GetFacetVertices(int iFacet, KVXRawCollint& oVertices) const = 0;
  // Every vertex index, increasing (replaces oVertices).
  virtual KVXResult GetVertices(KVXRawCollint& oVertices) const = 0;

  // Geometry.
  virtual KVXResult GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const = 0;
  virtual KVXResult SetVertexPosition(int iVertex, const KVXMathPoint& iPosition) = 0;
  // Box of the vertex positions; empty when there is no vertex.
  virtual KVXResult GetBoundingBox(KVXMathBox& oBox) const = 0;

  // Edits of vertices. A new vertex takes the index after the largest used.
  virtual KVXResult AddVertex(const KVXMathPoint& iPosition, int& oVertex) = 0;
  // A vertex at the origin, to be placed later.
  virtual KVXResult AddEmptyVertex(int& oVertex) = 0;
  // Removes a vertex that no facet uses; a referenced vertex is refused.
  virtual KVXResult RemoveVertex(int iVertex) = 0;
  // Moves every facet corner on iRemovedVertex to iKeptVertex. Facets that held
  // both vertices are removed (they would be degenerate). iRemovedVertex stays,
  // unreferenced, until the caller removes it.
  virtual KVXResult MergeVertices(int iKeptVertex, int iRemovedVertex) = 0;
  // Cuts every facet on the bar (a, b) at a new vertex in the bar's middle
  // (layers interpolated). The new vertex is returned in oNewVertex.
  virtual KVXResult SplitBar(int iVertexA, int iVertexB, int& oNewVertex) = 0;
  // Renumbers vertices and facets densely from 1, keeping their order.
  virtual KVXResult Compact() = 0;
  virtual KVXResult Reserve(int iNbVertices, int iNbFacets) = 0;
  // Ends a batch of edits. Nothing is deferred by this platform: returns 0.
  virtual KVXResult CompleteUpdate() = 0;

  // Iterators (one reference to the caller).
  virtual KVXIPolySurfaceVertexIterator* GetVertexIterator() const = 0;
  virtual KVXIPolySurfaceFacetIterator* GetFacetIterator() const = 0;

  // Layers (one reference to the caller). Normal, texture-coordinate, tangent
  // and binormal layers are null when the surface has none.
  virtual KVXIPolySurfaceVertexPositionLayer* GetVertexPositionLayer() = 0;
  virtual KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const = 0;
  virtual KVXIPolySurfaceVertexNormalLayer* GetVertexNormalLayer() = 0;
  virtual KVXIPolySurfaceVertexNormalConstLayer* GetVertexNormalConstLayer() const = 0;
  virtual KVXIPolySurfaceVertexTextureCoordinateLayer* GetVertexTextureCoordinateLayer() = 0;
  virtual KVXIPolySurfaceVertexTextureCoordinateConstLayer* GetVertexTextureCoordinateConstLayer() const = 0;
  KVXIPolySurfaceVertexTextureCoordLayer* GetVertexTextureCoordLayer() { return GetVertexTextureCoordinateLayer(); }
  KVXIPolySurfaceVertexTextureCoordConstLayer* GetVertexTextureCoordConstLayer() const {
    return GetVertexTextureCoordinateConstLayer();
  }
  virtual KVXIPolySurfaceVertexTangentLayer* GetVertexTangentLayer() = 0;
  virtual KVXIPolySurfaceVertexTangentConstLayer* GetVertexTangentConstLayer() const = 0;
  virtual KVXIPolySurfaceVertexBinormalLayer* GetVertexBinormalLayer() = 0;
  virtual KVXIPolySurfaceVertexBinormalConstLayer* GetVertexBinormalConstLayer() const = 0;

  // The vertex-facet neighbourhood (one reference to the caller), or null when
  // the surface is no triangle mesh. The default answers through CastToPolyMesh.
  virtual KVXIPolySurfaceVertexFacetNeighborhood* GetVertexFacetNeighborhood() const;
  // The body cell of each vertex when the surface is the mesh of a body face
  // (one reference to the caller), null otherwise. The default answers null.
  virtual KVXIPolySurfaceVertexCellConstLayer* GetVertexCellLayer() const { return nullptr; }

  // Observers. Registering twice is refused; unregistering an observer that is
  // not registered is refused. Both are allowed on a const surface (observing
  // does not change it).
  virtual KVXResult RegisterObserver(KVXIPolySurfaceObserver* iObserver) const = 0;
  virtual KVXResult UnregisterObserver(KVXIPolySurfaceObserver* iObserver) const = 0;

 protected:
  ~KVXIPolySurface() override = default;
};
