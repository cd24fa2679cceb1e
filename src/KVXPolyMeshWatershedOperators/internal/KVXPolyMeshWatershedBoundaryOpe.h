#pragma once
// Flooding of a re-triangulated terrain into catchment basins and the chains of
// bars between neighbouring basins.
//
// Each minimum, in list order, floods the triangles around it without crossing
// a forbidden bar; a triangle belongs to the first flood that reaches it.
// Triangles no minimum reaches are flooded from the smallest id left and named
// after their lowest vertex. Every bar between two basins gives one record,
// directed as the triangle of the smaller basin id lists it; the records of a
// basin pair are chained into boundaries, each with its ends (-1 when closed)
// and its lowest vertex.
//
// Lines: "KVXPolyMeshWatershedBoundaryOpe::<step> : [W] ..." for warnings
// (the run goes on) and "[E]" for errors.
#include <set>
#include <utility>
#include <vector>

#include "KVXPolyBitSet.h"
#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXResult.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

class KVXIPolyMesh;
class KVXIPolySurfaceVertexFacetNeighborhood;

class KVXPolyMeshWatershedBoundaryOpe {
 public:
  using Result_t = KVXPolyCatchmentBasinOperator::Result_t;
  using Basin_t = KVXPolyCatchmentBasinOperator::Basin_t;
  using Boundary_t = KVXPolyCatchmentBasinOperator::Boundary_t;

  // The caller keeps the mesh, the bars (smaller id first) and the minima.
  KVXPolyMeshWatershedBoundaryOpe(const KVXIPolyMesh& iMesh, const std::set<std::pair<int, int>>& iForbidden,
                                  const std::vector<int>& iMinima);
  ~KVXPolyMeshWatershedBoundaryOpe();
  KVXPolyMeshWatershedBoundaryOpe(const KVXPolyMeshWatershedBoundaryOpe&) = delete;
  KVXPolyMeshWatershedBoundaryOpe& operator=(const KVXPolyMeshWatershedBoundaryOpe&) = delete;

  // Adds the basins to ioResult (passed in empty): 0, or 0x80004005 with the
  // basins made so far left in ioResult. Throws std::runtime_error for a bar
  // with more than two triangles on a flood front and for a failed mesh read.
  KVXResult Run(Result_t& ioResult);
  // One flood from the triangles on ioStack (taken from its back) into oOut,
  // sorted; marks them in ioVisited.
  void FillTriangleSet(std::vector<int>& oOut, std::vector<int>& ioStack, KVXPolyBitSet& ioVisited) const;
  // The first lowest (z only) vertex of the bars, -1 for none.
  int GetLowestVertex(const std::vector<std::pair<int, int>>& iBars) const;

 private:
  struct BoundaryEdge_t {
    int triangle = 0, neighbor = 0;
    int m_Vertices[2] = {0, 0};
    int basin = 0, neighborBasin = 0;
    BoundaryEdge_t* previous = nullptr;
    BoundaryEdge_t* next = nullptr;
  };

  void StoreBasin(Result_t& ioResult, int iId, const std::vector<int>& iTriangles, std::vector<int>& ioBasinOf);
  KVXResult BuildChains(Result_t& ioResult, std::vector<BoundaryEdge_t>& ioRecords) const;

  const KVXIPolyMesh* m_Mesh;
  KVXIPolySurfaceVertexFacetNeighborhood* m_Neighborhood = nullptr;
  KVXPolyMeshRingOperatorImpl m_RingOpe;
  const std::set<std::pair<int, int>>* m_Forbidden;
  const std::vector<int>* m_Minima;
};
