#pragma once
// The catchment basin operator's implementation.
#include <map>
#include <memory>
#include <vector>

#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "internal/KVXPolyConvexComplex.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

class KVXIPolySurfaceVertexIterator;
class KVXIPolySurfaceVertexFacetNeighborhood;
class KVXPolyMeshCriticalMorseIndexOperator;
class KVXPolyMeshDropPathOnTerrainOperatorImpl;

class KVXPolyCatchmentBasinOperatorImpl : public KVXPolyCatchmentBasinOperator {
 public:
  using Slope_t = KVXPolyMeshDropPathOnTerrainOperator::Slope_t;
  using Path_t = KVXPolyMeshDropPathOnTerrainOperator::Path_t;

  KVXPolyCatchmentBasinOperatorImpl(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
  ~KVXPolyCatchmentBasinOperatorImpl() override;

  KVXResult Run(Result_t& oResult) override;
  KVXIPolyMesh* GetResultMesh() override;

  // Steps of Run, open for checks.
  KVXResult Init();
  // Cuts the flows where they reach a bar point (closer than the resolution)
  // or a non-saddle vertex met before.
  KVXResult MergeFlows(std::vector<Path_t>& ioFlows) const;
  const std::vector<Path_t>& Flows() const { return m_Flows; }
  const std::map<int, std::vector<Slope_t>>& SaddleSlopes() const { return m_SaddleSlopes; }
  const std::vector<int>& Minima() const { return m_Minima; }

  // Wall-clock seconds of the phases of the last Run (copy: construction).
  struct PhaseTimes {
    double copy = 0, init = 0, trace = 0, complex = 0, flood = 0;
  };
  const PhaseTimes& Times() const { return m_Times; }

 private:
  KVXResult Segment(Result_t& oResult);

  KVXIPolyMesh* m_Copy = nullptr;
  KVXPolyMeshDropPathOnTerrainOperatorImpl* m_FlowOpe = nullptr;
  KVXPolyMeshCriticalMorseIndexOperator* m_IndexOpe = nullptr;
  KVXIPolySurfaceVertexIterator* m_VertexIterator = nullptr;
  KVXIPolySurfaceVertexFacetNeighborhood* m_Neighborhood = nullptr;
  std::map<int, std::vector<Slope_t>> m_SaddleSlopes;
  std::unique_ptr<KVXPolyConvexComplex> m_Complex;
  std::vector<Path_t> m_Flows;
  const KVXTolerance* m_Tolerance;
  std::vector<int> m_Minima;
  std::unique_ptr<KVXPolyMeshRingOperatorImpl> m_RingOpe;
  bool m_HasRun = false;
  PhaseTimes m_Times;
};
