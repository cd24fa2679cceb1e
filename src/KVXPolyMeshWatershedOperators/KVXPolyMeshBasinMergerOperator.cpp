/*
 * Computes how far water must rise above a basin's minimum to reach the lowest vertex on its
 * boundary, from the boundary records filled beforehand and the heights of a borrowed mesh.
 */
#include "KVXPolyMeshBasinMergerOperator.h"

#include <algorithm>
#include <limits>
#include <new>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"

namespace {

class BasinMergerImpl : public KVXPolyMeshBasinMergerOperator {
 public:
  explicit BasinMergerImpl(const KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  KVXResult Run(KVXPolyCatchmentBasinOperator::Result_t&) override { return KVX_S_OK; }
  KVXResult SetDepthThreshold(double) override { return KVX_S_OK; }

  KVXResult GetBasinDepth(const KVXPolyCatchmentBasinOperator::Basin_t* iBasin, double& oDepth) const override {
    if (!iBasin || !_mesh) return KVX_E_FAIL;
    KVXMathPoint minimum;
    if (_mesh->GetVertexPosition(iBasin->m_Id, minimum) < 0) return KVX_E_FAIL;
    // Infinity is the neutral start of the running minimum: for a minimum at height 4 and boundary
    // lows at 12 and 9 it falls to 8, then to 5, the lowest way out.
    oDepth = std::numeric_limits<double>::infinity();
    for (const auto& boundary : iBasin->m_Boundaries) {
      KVXMathPoint lowest;
      if (!boundary || boundary->m_LowestVertex == -1 ||
          _mesh->GetVertexPosition(boundary->m_LowestVertex, lowest) < 0)
        return KVX_E_FAIL;
      oDepth = std::min(oDepth, lowest.GetZ() - minimum.GetZ());
    }
    return KVX_S_OK;
  }

 private:
  const KVXIPolyMesh* _mesh;
};

}  // namespace

KVXPolyMeshBasinMergerOperator* KVXPolyMeshBasinMergerOperator::CreateInstance(const KVXIPolyMesh* iMesh) {
  return new (std::nothrow) BasinMergerImpl(iMesh);
}
