#pragma once
// The drop-path operator's implementation.
//
// Tables, read-only after Init: the ways out of every vertex, steepest first,
// for each direction in one flat array with offsets by vertex id (an empty
// range: no way out), their positions in one shared pool; and for every
// triangle side the triangle and side across it, kept densely by triangle id.
// Paths only read them, so any number of paths run at once.
#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

#include "KVXError.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXPolyMeshRingOperator.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

class KVXIPolySurfaceVertexIterator;
class KVXIPolySurfaceVertexFacetNeighborhood;

// A failed internal check of the drop-path operator.
class KVXPolyMeshDropPathInternalError : public KVXInternalError {
 public:
  using KVXInternalError::KVXInternalError;
  ~KVXPolyMeshDropPathInternalError() override = default;
};

class KVXPolyMeshDropPathOnTerrainOperatorImpl : public KVXPolyMeshDropPathOnTerrainOperator {
 public:
  KVXPolyMeshDropPathOnTerrainOperatorImpl(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
  ~KVXPolyMeshDropPathOnTerrainOperatorImpl() override;
  KVXPolyMeshDropPathOnTerrainOperatorImpl(const KVXPolyMeshDropPathOnTerrainOperatorImpl&) = delete;
  KVXPolyMeshDropPathOnTerrainOperatorImpl& operator=(const KVXPolyMeshDropPathOnTerrainOperatorImpl&) = delete;

  void SetSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) override;
  void SetIndexOperator(KVXPolyMeshCriticalMorseIndexOperator* iOperator) override;
  void SetRidgeValleyOperator(KVXPolyMeshRidgeValleyOperator* iOperator) override;
  void SetCallback(KVXPolyMeshWatershedCallback* iCallback) override { m_Callback = iCallback; }
  KVXResult Init() override;
  KVXResult Run(int iVertex, int iDirection, Path_t& ioPath) const override;
  KVXResult Run(const KVXMathPoint& iPoint, int iTriangle, int iDirection, Path_t& ioPath) const override;
  void ChangeSlopeTestStatus(bool iOn) override { m_CheckNullSlope = iOn; }

  // Init without the error frame and without the stage names: internal errors
  // (KVXPolyMeshDropPathInternalError) reach the caller.
  KVXResult InitInternal();
  // As Run from a vertex, but the first step follows iStartSlope.
  KVXResult Run(int iVertex, const Slope_t& iStartSlope, int iDirection, Path_t& ioPath) const;

  // Appends to oSlopes the ways out of the vertex through the elements of one
  // ring part (vertex elements: neighbours; triangle elements: triangles), or
  // through all its neighbours and triangles, steepest first. Raises
  // "Null triangle slope" (null-slope check on) and the mesh read errors.
  KVXResult ComputeSlopesAtVertex(int iVertex, const KVXPolyMeshRingDecomposition::RingPart_t& iPart,
                                  int iDirection, std::vector<Slope_t>& oSlopes) const;
  KVXResult ComputeSlopesAtVertex(int iVertex, int iDirection, std::vector<Slope_t>& oSlopes) const;
  // The same point of a side seen from the triangle across it; null at the
  // border. Raises "bad point position" for a position that is not on a side,
  // "unable to retrieve around edge " for a bar Init did not list.
  PositionPtr GetOppositeSidePosition(const PositionPtr& iSide) const;

  bool HasResults() const { return m_HasResults; }
  // The stored ways out of a vertex in a direction, steepest first (none: an
  // empty range).
  struct SlopeRange {
    const Slope_t* first = nullptr;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Slope_t& front() const { return first[0]; }
    const Slope_t& back() const { return first[count - 1]; }
  };
  SlopeRange GetStoredSlopes(int iVertex, int iDirection) const;

  // Set by users that trace from border vertices: a border start vertex does
  // not end a path that is still empty.
  bool m_AllowBorderStart = false;

 private:
  struct Crossing {
    KVXMathPoint point;
    PositionPtr position;
  };
  struct SideExit {
    KVXMathPoint point;
    double parameter = -1.0;
    bool found = false;
  };
  // Positions allocated in one block store, each held through the store's count.
  struct PositionPool {
    std::shared_ptr<std::deque<Position_t>> store = std::make_shared<std::deque<Position_t>>();
    std::shared_ptr<Position_t> New() {
      store->emplace_back();
      return std::shared_ptr<Position_t>(store, &store->back());
    }
  };
  struct SlopeTable {
    std::vector<Slope_t> slopes;
    std::vector<std::uint32_t> begin;  // by vertex id, one more than the ids
  };
  // The triangle and side across one triangle side (triangle 0: none).
  struct Across {
    int triangle = 0;
    int a = -1;
  };

  [[noreturn]] void Raise(const char* iMessage, int iLine) const;
  bool InDirection(const KVXMathPoint& iFrom, const KVXMathPoint& iTo, int iDirection) const;
  KVXResult RunSubOperators();
  KVXResult ComputeVertexSlopeTables();
  KVXResult BuildEdgeSides();
  KVXResult ComputeSlopes(int iVertex, const int* iNeighbors, int iNbNeighbors, const int* iTriangles,
                          int iNbTriangles, int iDirection, std::vector<Slope_t>& oSlopes,
                          PositionPool* ioPool) const;
  SideExit IntersectOppositeSide(const KVXMathPoint& iP, int iTriangle, int iK, const KVXMathVector& iS) const;

  KVXResult RunInternal(int iVertex, int iDirection, Path_t& ioPath, std::vector<Slope_t>& ioStart) const;
  KVXResult RunInternal(const KVXMathPoint& iPoint, int iTriangle, int iDirection, Path_t& ioPath) const;
  KVXResult RunFramed(int iVertex, const Slope_t* iStartSlope, int iDirection, Path_t& ioPath) const;
  KVXResult MainLoop(PositionPtr ioPos, KVXMathPoint iP, int iDirection, Path_t& ioPath,
                     std::vector<Slope_t>& ioStart) const;
  KVXResult HandleOnTriangle(PositionPtr& ioPos, KVXMathPoint& ioP, int iDirection, PositionPtr& oExit,
                             const KVXMathVector& iPrevious) const;
  KVXResult HandleOnEdge(PositionPtr& ioPos, KVXMathPoint& ioP, int iDirection, const KVXMathVector& iPrevious,
                         PositionPtr& oExit) const;
  KVXResult HandleOnVertex(PositionPtr& ioPos, KVXMathPoint& ioP, int iDirection, int& oCrossed,
                           const SlopeRange& iSlopes, PositionPtr& oExit) const;
  Crossing CrossTriangle(const KVXMathPoint& iP, int iTriangle, int iDirection, int iSkip,
                         const KVXMathVector& iPrevious) const;
  Crossing CrossFlatTriangle(const KVXMathPoint& iP, int iTriangle, int iSkip, const KVXMathVector& iPrevious) const;
  PositionPtr LocatePointInTriangle(const KVXMathPoint& iP, int iTriangle) const;
  int CheckElementCrossing(const PositionPtr& iStart, const PositionPtr& iEnd) const;

  const KVXIPolyMesh* m_Mesh;
  bool m_CheckNullSlope = true;
  bool m_OwnSlopeOpe = true;
  KVXPolyMeshSteepestSlopeOperator* m_SlopeOpe = nullptr;
  bool m_OwnIndexOpe = true;
  KVXPolyMeshCriticalMorseIndexOperator* m_IndexOpe = nullptr;
  bool m_OwnRidgeValleyOpe = true;
  KVXPolyMeshRidgeValleyOperator* m_RidgeValleyOpe = nullptr;
  SlopeTable m_DescentSlopes, m_AscentSlopes;
  std::vector<Across> m_EdgeSides;  // 3 per triangle id
  std::vector<char> m_SidesListed;  // per triangle id
  const KVXTolerance* m_Tolerance;
  double m_Epsilon;
  KVXPolyMeshWatershedCallback* m_Callback = nullptr;
  bool m_HasResults = false;
  KVXIPolySurfaceVertexIterator* m_VertexIterator = nullptr;
  KVXIPolySurfaceVertexFacetNeighborhood* m_Neighborhood = nullptr;
  KVXPolyMeshRingOperatorImpl m_RingOpe;
};
