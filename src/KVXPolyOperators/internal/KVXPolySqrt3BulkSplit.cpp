#include "KVXPolySqrt3BulkSplit.h"

#include <climits>
#include <cstddef>
#include <new>
#include <typeinfo>

#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshImpl.h"

namespace {

// Position of vertex v among the three corners u, -1 when absent.
int CornerOf(const int* u, int v) { return u[0] == v ? 0 : (u[1] == v ? 1 : (u[2] == v ? 2 : -1)); }

bool Holds(const int* u, int v) { return CornerOf(u, v) >= 0; }

}  // namespace

bool KVXPolySqrt3SplitAndFlipInBulk(KVXPolyMeshImpl& ioMesh, const std::vector<KVXPolySqrt3Split>& iSplits,
                                    const std::vector<std::pair<int, int>>& iFlips) {
  // A mesh derived from the concrete one may answer edits its own way.
  if (typeid(ioMesh) != typeid(KVXPolyMeshImpl) || ioMesh.IsObserved()) return false;
  const int maxV = ioMesh.GetMaxVertexIndex(), maxT = ioMesh.GetMaxTriangleIndex();
  const std::size_t n = iSplits.size();
  if (n > static_cast<std::size_t>(INT_MAX / 3 - 1 - maxT) / 3 || n > static_cast<std::size_t>(INT_MAX - maxV))
    return false;
  try {
    const KVXPolyMeshArrays arrays(ioMesh);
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
    for (const auto& [a, b] : iFlips) {
      if (!arrays.IsVertex(a) || !arrays.IsVertex(b) || a == b) continue;
      int count = 0, t1 = -1, t2 = -1;
      for (int c = arrays.First(a); c != -1 && count <= 2; c = arrays.Next(c)) {
        const int* u = arrays.TriangleOfCorner(c);
        const int k = c % 3;
        int side;
        if (u[(k + 1) % 3] == b)
          side = k;
        else if (u[(k + 2) % 3] == b)
          side = (k + 2) % 3;
        else
          continue;
        const int i = splitOf[static_cast<std::size_t>(c / 3 + 1)];
        if (i < 0) {
          // An unsplit triangle on the bar never takes part in a flip here.
          ++count;
          continue;
        }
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
