#include "KVXPolySqrt3BulkSplit.h"

#include <climits>
#include <cstddef>
#include <new>
#include <optional>
#include <typeinfo>

#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshImpl.h"

namespace {

// Position of vertex v among the three corners u, -1 when absent.
int CornerOf(const int* u, int v) { return u[0] == v ? 0 : (u[1] == v ? 1 : (u[2] == v ? 2 : -1)); }

bool Holds(const int* u, int v) { return CornerOf(u, v) >= 0; }

}  // namespace

KVXPolySqrt3CornerTable::KVXPolySqrt3CornerTable(const KVXPolyMeshArrays& iArrays)
    : _start(static_cast<std::size_t>(iArrays.MaxVertex()) + 2, 0) {
  const int maxT = iArrays.MaxTriangle();
  for (int t = 1; t <= maxT; ++t) {
    if (!iArrays.IsTriangle(t)) continue;
    const int* u = iArrays.Triangle(t);
    for (int k = 0; k < 3; ++k) ++_start[static_cast<std::size_t>(u[k]) + 1];
  }
  for (std::size_t v = 1; v < _start.size(); ++v) _start[v] += _start[v - 1];
  _corners.resize(static_cast<std::size_t>(_start.back()));
  std::vector<int> fill(_start.begin(), _start.end() - 1);
  for (int t = 1; t <= maxT; ++t) {
    if (!iArrays.IsTriangle(t)) continue;
    const int* u = iArrays.Triangle(t);
    for (int k = 0; k < 3; ++k)
      _corners[static_cast<std::size_t>(fill[static_cast<std::size_t>(u[k])]++)] = {3 * (t - 1) + k, u[(k + 1) % 3],
                                                                                     u[(k + 2) % 3]};
  }
}

bool KVXPolySqrt3CanEditInBulk(const KVXPolyMeshImpl& iMesh) {
  return typeid(iMesh) == typeid(KVXPolyMeshImpl) && !iMesh.IsObserved();
}

bool KVXPolySqrt3SplitAndFlipInBulk(KVXPolyMeshImpl& ioMesh, const std::vector<KVXPolySqrt3Split>& iSplits,
                                    const std::vector<std::pair<int, int>>& iFlips,
                                    const KVXPolySqrt3CornerTable* iCorners) {
  if (!KVXPolySqrt3CanEditInBulk(ioMesh)) return false;
  const int maxV = ioMesh.GetMaxVertexIndex(), maxT = ioMesh.GetMaxTriangleIndex();
  const std::size_t n = iSplits.size();
  if (n > static_cast<std::size_t>(INT_MAX / 3 - 1 - maxT) / 3 || n > static_cast<std::size_t>(INT_MAX - maxV))
    return false;
  try {
    const KVXPolyMeshArrays arrays(ioMesh);
    std::optional<KVXPolySqrt3CornerTable> ownTable;
    if (!iCorners) iCorners = &ownTable.emplace(arrays);
    // Child 3 i + k of split i is (v[k], v[k + 1], m_i), triangle maxT + 3 i + k + 1,
    // with m_i = maxV + i + 1: the numbers the edits give them one by one.
    std::vector<int> splitOf(static_cast<std::size_t>(maxT) + 1, -1);
    std::vector<int> corners(9 * n), tags(3 * n), removed(n);
    std::vector<double> centres(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const KVXPolySqrt3Split& split = iSplits[i];
      const int t = split.triangle;
      if (!arrays.IsTriangle(t) || splitOf[static_cast<std::size_t>(t)] >= 0) return false;
      const int* u = arrays.Triangle(t);
      if (u[0] != split.vertices[0] || u[1] != split.vertices[1] || u[2] != split.vertices[2]) return false;
      splitOf[static_cast<std::size_t>(t)] = static_cast<int>(i);
      removed[i] = t;
      const int m = maxV + static_cast<int>(i) + 1;
      for (std::size_t k = 0; k < 3; ++k) {
        int* child = &corners[9 * i + 3 * k];
        child[0] = u[k];
        child[1] = u[(k + 1) % 3];
        child[2] = m;
        tags[3 * i + k] = split.tag;
      }
      centres[3 * i] = split.centre.GetX();
      centres[3 * i + 1] = split.centre.GetY();
      centres[3 * i + 2] = split.centre.GetZ();
    }

    // A child keeps both old vertices until the flip of its own old bar, the
    // only flip that touches it; a flipped child holds one old vertex and two
    // centres. So the triangles on an old bar are the children of the
    // triangles on it in the mesh as it stands (found through its corner
    // lists), still holding both ends, and the unsplit triangles on it; and
    // only children of the two triangles whose centres they are can join two
    // centres.
    // The flips' corners lie anywhere in the table: each flip asks for those
    // of a flip further on ahead of use.
    constexpr std::size_t kAhead = 8;
    for (std::size_t j = 0; j < iFlips.size(); ++j) {
      if (j + kAhead < iFlips.size()) {
        const int ahead = iFlips[j + kAhead].first;
        if (arrays.IsVertex(ahead)) __builtin_prefetch(iCorners->Begin(ahead));
      }
      const auto [a, b] = iFlips[j];
      if (!arrays.IsVertex(a) || !arrays.IsVertex(b) || a == b) continue;
      int count = 0, t1 = -1, t2 = -1;
      bool unsplitForward = false, unsplitBackward = false;
      for (const KVXPolySqrt3CornerTable::Corner *corner = iCorners->Begin(a), *end = iCorners->End(a);
           corner != end && count <= 2; ++corner) {
        const int k = corner->corner % 3;
        // The side of the bar in its triangle, and whether it runs from a to b.
        int side;
        bool forward;
        if (corner->next == b) {
          side = k;
          forward = true;
        } else if (corner->previous == b) {
          side = (k + 2) % 3;
          forward = false;
        } else {
          continue;
        }
        const int i = splitOf[static_cast<std::size_t>(corner->corner / 3 + 1)];
        if (i < 0) {
          ++count;
          (forward ? unsplitForward : unsplitBackward) = true;
          continue;
        }
        // Child k of a split holds side k of its parent until that bar's flip.
        const int child = 3 * i + side;
        const int* w = &corners[3 * static_cast<std::size_t>(child)];
        const int ka = CornerOf(w, a);
        if (ka < 0) continue;
        if (w[(ka + 1) % 3] == b) {
          ++count;
          t1 = child;
        } else if (w[(ka + 2) % 3] == b) {
          ++count;
          t2 = child;
        }
      }
      // A flip between a child and an unsplit triangle is not modelled here.
      if (count == 2 && ((unsplitForward && t2 >= 0) || (unsplitBackward && t1 >= 0))) return false;
      if (count != 2 || t1 < 0 || t2 < 0) continue;
      int* w1 = &corners[3 * static_cast<std::size_t>(t1)];
      int* w2 = &corners[3 * static_cast<std::size_t>(t2)];
      const int c = w1[3 - CornerOf(w1, a) - CornerOf(w1, b)];
      const int d = w2[3 - CornerOf(w2, a) - CornerOf(w2, b)];
      if (c <= maxV || d <= maxV) return false;
      if (c == d) continue;
      bool joined = false;
      for (const int parent : {t1 / 3, t2 / 3})
        for (int k = 0; k < 3 && !joined; ++k) {
          const int* w = &corners[9 * static_cast<std::size_t>(parent) + 3 * static_cast<std::size_t>(k)];
          joined = Holds(w, c) && Holds(w, d);
        }
      if (joined) continue;
      // (a, b, c) -> (a, d, c) and (b, a, d) -> (b, c, d).
      w1[CornerOf(w1, b)] = d;
      w2[CornerOf(w2, a)] = c;
    }

    return ioMesh.AddAndRemoveInBulk(centres.data(), static_cast<int>(n), corners.data(), tags.data(),
                                     static_cast<int>(3 * n), removed.data(), static_cast<int>(n)) >= 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
