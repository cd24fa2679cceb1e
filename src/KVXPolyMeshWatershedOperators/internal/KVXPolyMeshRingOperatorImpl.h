#pragma once
// The ring operator's implementation; also embedded in the Morse index and the
// vertex gradient operators.
//
// Tables are dense, indexed by vertex id: the sorted neighbour vertices and
// sorted triangles of every vertex in two flat arrays, and the decomposition
// with its upper and lower wedges.
#include <cstdint>
#include <vector>

#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXPolyMeshRingOperator.h"

class KVXPolyMeshRingOperatorImpl : public KVXPolyMeshRingOperator {
 public:
  explicit KVXPolyMeshRingOperatorImpl(const KVXIPolyMesh& iMesh);
  ~KVXPolyMeshRingOperatorImpl() override;
  KVXPolyMeshRingOperatorImpl(const KVXPolyMeshRingOperatorImpl&) = delete;
  KVXPolyMeshRingOperatorImpl& operator=(const KVXPolyMeshRingOperatorImpl&) = delete;

  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { _callback = iCallback; }
  KVXResult GetOrderedOneRing(int iVertex, std::vector<int>& ioRing) const override;
  KVXResult GetDecomposedOneRing(const int& iVertex, KVXPolyMeshRingDecomposition& oRing) const override;
  KVXResult GetWedges(const int& iVertex, KVXPolyMeshRingDecomposition& oWedges, int iWhich) const override;
  bool IsLower(int iVertexA, int iVertexB) const override;
  bool HasResults() const override { return _hasResults; }
  KVXResult Run() override;

  // Rings only: Run builds the table of rings and checks that every vertex's
  // wedges can be computed (failing as it would otherwise), but keeps no
  // decomposition, so GetDecomposedOneRing and GetWedges answer 0x80004005.
  // For users of the ordered one-rings alone (the parallel Morse index).
  void SetRingsOnly(bool iRingsOnly) { _ringsOnly = iRingsOnly; }

  // The sorted triangles around a listed vertex (null and 0 when not listed).
  const int* TrianglesOf(int iVertex, std::size_t& oCount) const;
  const int* NeighborsOf(int iVertex, std::size_t& oCount) const;

 private:
  struct Decompositions {
    KVXPolyMeshRingDecomposition ring, upper, lower;
  };

  template <class Sink>
  KVXResult WalkParts(int iVertex, Sink& ioSink) const;
  KVXResult ComputeDecomposedOneRing(int iVertex, KVXPolyMeshRingDecomposition& oRing) const;
  KVXResult CheckWedgesComputable(int iVertex) const;
  KVXResult FindStart(int iVertex, bool iBoundary, const std::vector<int>& iNeighborsLeft, int& oVertex,
                      int& oTriangle) const;
  KVXResult ComputeWedges(const KVXPolyMeshRingDecomposition& iRing, KVXPolyMeshRingDecomposition& oWedges,
                          int iWhich) const;
  bool Listed(int iVertex) const {
    return iVertex > 0 && static_cast<std::size_t>(iVertex) < _listed.size() && _listed[iVertex];
  }

  const KVXIPolyMesh* _mesh;
  KVXIPolySurfaceVertexFacetNeighborhood* _neighborhood = nullptr;
  // Table of rings: per vertex id, offsets into the flat arrays.
  std::vector<char> _listed;
  std::vector<std::uint32_t> _neighborBegin, _neighborCount, _triangleBegin, _triangleCount;
  std::vector<int> _neighbors, _triangles;
  // Table of decompositions.
  std::vector<char> _decomposed;
  std::vector<Decompositions> _decompositions;
  KVXPolyMeshWatershedCallback* _callback = nullptr;
  bool _hasResults = false;
  bool _ringsOnly = false;
};
