#pragma once
// The pair search of KVXPolyBooleanSegmentsOper: the operands' corners read
// once per run and the records of the pairs with a contact, shared by its
// files.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyMeshArrays.h"
#include "KVXTaskParallel.h"

namespace kvxbooleansegments {

// Pairs are tested in blocks of consecutive cells of about this many pairs,
// a wave of so many blocks per worker at a time. The records of a wave are
// applied in block order, so neither size changes a result; the waves only
// bound the records held at once.
constexpr std::int64_t kBlockPairs = 1024;
constexpr std::size_t kWaveBlocksPerWorker = 8;

// The corners of one operand's triangles for the pair tests: gridded
// positions copied by vertex once per run, triangles read in place when the
// mesh is the concrete one.
class OperandCorners {
 public:
  void Load(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions) {
    _mesh = &iMesh;
    if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh)) _arrays.emplace(*concrete);
    const int last = std::max(iMesh.GetMaxVertexIndex(), 0);
    _positions.assign(static_cast<std::size_t>(last) + 1, KVXMathPoint());
    _known.assign(static_cast<std::size_t>(last) + 1, 0);
    constexpr int kChunk = 8192;
    KVXTaskParallel::For(last / kChunk + 1, [&](std::int64_t iChunk) {
      const int begin = std::max(1, static_cast<int>(iChunk) * kChunk);
      const int end = std::min(last, static_cast<int>(iChunk) * kChunk + kChunk - 1);
      for (int v = begin; v <= end; ++v)
        if (iPositions.Get(v, _positions[static_cast<std::size_t>(v)]) >= 0) _known[static_cast<std::size_t>(v)] = 1;
    });
    _eligible =
        std::vector<std::atomic<signed char>>(static_cast<std::size_t>(std::max(iMesh.GetMaxTriangleIndex(), 0)) + 1);
  }
  // A triangle of the mesh with known corners: its corner positions.
  bool Read(int iTriangle, KVXMathPoint oPoints[3]) const {
    int stored[3];
    const int* v = stored;
    if (_arrays) {
      if (!_arrays->IsTriangle(iTriangle)) return false;
      v = _arrays->Triangle(iTriangle);
    } else if (!_mesh->IsTriangle(iTriangle) || _mesh->GetTriangle(iTriangle, stored) < 0) {
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 1 || static_cast<std::size_t>(v[k]) >= _known.size() || !_known[static_cast<std::size_t>(v[k])])
        return false;
      oPoints[k] = _positions[static_cast<std::size_t>(v[k])];
    }
    return true;
  }
  // Whether the intersector can only answer "no contact" for this triangle
  // and any other one whose box lies apart: its corners are finite and not
  // colinear (neither an error nor a degenerate triangle could come out).
  // Found once per triangle by testing the triangle against itself.
  bool MaySkipApart(int iTriangle, const KVXMathPoint iPoints[3], KVXPolyTriangleIntersector& ioIntersector) const {
    if (iTriangle < 0 || static_cast<std::size_t>(iTriangle) >= _eligible.size()) return false;
    std::atomic<signed char>& state = _eligible[static_cast<std::size_t>(iTriangle)];
    signed char known = state.load(std::memory_order_relaxed);
    if (known == 0) {
      const int self = ioIntersector.Intersect(iPoints, iPoints);
      known =
          self == KVXPolyTriangleIntersector::DegenerateTriangle || self == KVXPolyTriangleIntersector::Error ? 2 : 1;
      state.store(known, std::memory_order_relaxed);
    }
    return known == 1;
  }

 private:
  const KVXIPolyMesh* _mesh = nullptr;
  std::optional<KVXPolyMeshArrays> _arrays;
  std::vector<KVXMathPoint> _positions;
  std::vector<unsigned char> _known;
  mutable std::vector<std::atomic<signed char>> _eligible;
};

struct Bounds {
  double low[3], high[3];
};

inline Bounds BoundsOf(const KVXMathPoint iP[3]) {
  Bounds b;
  for (int a = 0; a < 3; ++a) {
    b.low[a] = std::min(iP[0][a], std::min(iP[1][a], iP[2][a]));
    b.high[a] = std::max(iP[0][a], std::max(iP[1][a], iP[2][a]));
  }
  return b;
}

// Boxes apart on an axis hold triangles that cannot meet; the comparison of
// the doubles is exact.
inline bool Apart(const Bounds& iA, const Bounds& iB) {
  for (int a = 0; a < 3; ++a)
    if (iA.high[a] < iB.low[a] || iB.high[a] < iA.low[a]) return true;
  return false;
}

}  // namespace kvxbooleansegments

struct KVXPolyBooleanSegmentsOper::PairRecord {
  Pair pair;
  // The intersector's answer: 1 a point, 2 a segment, -6 or -2.
  int result = 0;
  // KVX_E_FAIL for a point count that does not fit the answer or a segment
  // that cannot be oriented, 0 otherwise.
  KVXResult code = 0;
  // The point, or the segment's ends in the intersector's order (triangles set).
  KVXPolyIntersectionPoint a, b;
  bool contributing = false;
  int orientation = 1;
};

struct KVXPolyBooleanSegmentsOper::PairSearch {
  explicit PairSearch(const KVXPolyMeshPartitionOper& iPartition) : cells(iPartition) {}
  KVXPolyMeshPartitionOper::TwoMeshCells cells;
  // First cell of each block, then the number of cells.
  std::vector<int> blocks;
  std::size_t nextBlock = 0;
  kvxbooleansegments::OperandCorners corners[2];
  std::vector<PairRecord> records;
  std::size_t nextRecord = 0;
};
