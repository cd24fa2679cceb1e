#pragma once
// Gridded positions of a mesh for tests and benchmarks: a grid arithmetic
// chosen for the mesh's bounding box (KVXPolyNormalizeUtils) and every
// vertex's position snapped to it, read by vertex index. The snapshot is
// taken at construction; later edits of the mesh are not seen.
#include <memory>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyGriddedPositions.h"
#include "KVXPolyNormalizeUtils.h"

namespace kvxtest {

class GriddedMeshPositions : public KVXPolyGriddedPositions {
 public:
  using KVXPolyGriddedPositions::Get;
  using KVXPolyGriddedPositions::Set;

  // The arithmetic must outlive the positions.
  GriddedMeshPositions(const KVXIPolyMesh& iMesh, const KVXPolyExactArithmetic& iArithmetic)
      : KVXPolyGriddedPositions(iArithmetic) {
    _positions.resize(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1);
    _known.resize(_positions.size(), 0);
    for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) continue;
      iArithmetic.Normalize(p);
      _positions[static_cast<std::size_t>(v)] = p;
      _known[static_cast<std::size_t>(v)] = 1;
    }
  }
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override {
    if (iVertex < 1 || static_cast<std::size_t>(iVertex) >= _positions.size() || !_known[static_cast<std::size_t>(iVertex)])
      return KVX_E_FAIL;
    _positions[static_cast<std::size_t>(iVertex)].GetCoord(oX, oY, oZ);
    return 0;
  }
  KVXResult Set(int iVertex, double iX, double iY, double iZ) override {
    if (iVertex < 1) return KVX_E_FAIL;
    // A vertex added to the mesh after the snapshot gets its place here.
    if (static_cast<std::size_t>(iVertex) >= _positions.size()) {
      _positions.resize(static_cast<std::size_t>(iVertex) + 1);
      _known.resize(_positions.size(), 0);
    }
    _positions[static_cast<std::size_t>(iVertex)].SetCoord(iX, iY, iZ);
    _known[static_cast<std::size_t>(iVertex)] = 1;
    return 0;
  }

 private:
  std::vector<KVXMathPoint> _positions;
  std::vector<char> _known;
};

// A grid arithmetic whose grid holds the mesh's bounding box; null for an
// empty mesh or one beyond the largest grid.
inline std::unique_ptr<KVXPolyExactArithmetic> GridArithmeticFor(const KVXIPolyMesh& iMesh) {
  KVXMathBox box;
  if (iMesh.GetBoundingBox(box) < 0) return nullptr;
  KVXPolyExactArithmetic* arithmetic = nullptr;
  if (KVXPolyNormalizeUtils::NormalizeBoundingBox(box, arithmetic) < 0) return nullptr;
  return std::unique_ptr<KVXPolyExactArithmetic>(arithmetic);
}

}  // namespace kvxtest
