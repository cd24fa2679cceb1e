#pragma once
// Flood fill over the triangles of a mesh, from seed triangles up to walls
// made of vertex paths.
//
// The fill moves from a triangle to its neighbour across a bar unless the bar
// belongs to a wall; a wall bar blocks the passage from either side, whatever
// the order of its two vertices in the path. It is depth first, last seed
// first, on an explicit stack (no recursion, whatever the region's size).
//
// The mesh is read, never changed; it is not owned and must outlive the
// operator. Every failure answers KVX_E_FAIL and leaves the seeds and walls
// already set as they were.
#include "KVXHTableOfIntInt.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"

class KVXPolyMCurve;

class KVXPolySeedFillOper : public KVXPolyAnalyzeOper {
 public:
  // No walls, no seeds, no result.
  explicit KVXPolySeedFillOper(const KVXIPolyMesh* iMesh);
  ~KVXPolySeedFillOper() override;
  // A copy owns a copy of the walls.
  KVXPolySeedFillOper(const KVXPolySeedFillOper& iOther);
  KVXPolySeedFillOper& operator=(const KVXPolySeedFillOper& iOther);

  // Appends a seed. KVX_E_FAIL without a mesh or when the index is no
  // triangle of the mesh.
  KVXResult SetSeedTriangle(int iTriangle);
  // SetSeedTriangle for each entry in order, stopping at the first failure
  // (the seeds before it stay); the last result, 0 for an empty list.
  KVXResult SetSeedTriangles(const KVXRawCollint& iTriangles);

  // Adds the bars (v[i], v[i + 1]) of the path to the walls. KVX_E_FAIL
  // without a mesh, for a path of fewer than 2 vertices, or when the walls
  // cannot be made.
  KVXResult AddVertexPath(const KVXRawCollint& iVertices);
  // The same with the vertices of a curve. KVX_E_FAIL for a null curve, a
  // curve on another mesh or one that is not a vertex path.
  KVXResult AddVertexPath(const KVXPolyMCurve* iCurve);
  // AddVertexPath for each curve in order, stopping at the first failure (the
  // walls of the curves before it stay); the last result, 0 for an empty list.
  KVXResult AddVertexPaths(const KVXListPtrKVXPolyMCurve& iCurves);

  // Fills from the seeds. The seeds that are triangles come first in the
  // result, in their order, each once; then the triangles in the order they
  // are reached. The seed list serves as the fill's stack: afterwards it holds
  // triangles of the filled region instead of the seeds given (a second run
  // without new walls fills the same region). KVX_E_FAIL without a mesh,
  // without seeds, or when the working memory cannot be had; the result is
  // empty then.
  KVXResult Run() override;

  // The triangles of the last run, in the order they were reached.
  const KVXRawCollint& GetSeedFillTriangles() const { return _filled; }
  // Replaces oTriangles by every triangle of the mesh, increasing, that the
  // last run did not fill. KVX_E_FAIL without a mesh or when the working
  // memory cannot be had (oTriangles then empty).
  KVXResult GetSeedFillTrianglesComplement(KVXRawCollint& oTriangles) const;

 private:
  KVXHTableOfIntInt* _walls;
  KVXRawCollint _seeds;
  KVXRawCollint _filled;
};
