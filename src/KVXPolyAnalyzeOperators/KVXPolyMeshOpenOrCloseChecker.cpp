#include "KVXPolyMeshOpenOrCloseChecker.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "KVXPolyMeshArrays.h"

KVXPolyMeshOpenOrCloseChecker::KVXPolyMeshOpenOrCloseChecker() = default;
KVXPolyMeshOpenOrCloseChecker::~KVXPolyMeshOpenOrCloseChecker() = default;

bool KVXPolyMeshOpenOrCloseChecker::IsOpenBar(const KVXIPolyMesh& iMesh, int iVertexA, int iVertexB) {
  try {
    if (iMesh.GetTrianglesAroundBar(iVertexA, iVertexB, _triangles) < 0) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  int sum = 0;
  for (int t : _triangles) {
    int v[3] = {0, 0, 0};
    if (iMesh.GetTriangle(t, v) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      if ((a == iVertexA && b == iVertexB) || (a == iVertexB && b == iVertexA)) {
        sum += a == iVertexA ? 1 : -1;
        break;
      }
    }
  }
  return sum != 0;
}

namespace {

// Every bar is settled at its lower vertex v: the triangles around v give, for
// each neighbour w above v, +1 when they run v -> w and -1 when they run
// w -> v, which is IsOpenBar's sum for (v, w). This visits each triangle three
// times and needs no bar set, where collecting the bars first and asking for
// the triangles of each would cost several times as much time and memory.
// iTrianglesOf(v, emit) calls emit(u) with the vertex triple u of every
// triangle around v, in the mesh's order, and answers false to skip v.
template <class TrianglesOf>
bool CountOpenBars(int iMaxVertex, const TrianglesOf& iTrianglesOf, int* ioCounter) {
  std::vector<std::pair<int, int>> link;
  for (int v = 1; v <= iMaxVertex; ++v) {
    link.clear();
    const auto emit = [&link, v](const int* u) {
      const int k = u[0] == v ? 0 : (u[1] == v ? 1 : (u[2] == v ? 2 : -1));
      if (k < 0) return;
      const int next = u[(k + 1) % 3], previous = u[(k + 2) % 3];
      if (next > v) link.emplace_back(next, 1);
      if (previous > v) link.emplace_back(previous, -1);
    };
    if (!iTrianglesOf(v, emit)) continue;
    std::sort(link.begin(), link.end());
    for (std::size_t i = 0; i < link.size();) {
      int sum = 0;
      const int w = link[i].first;
      for (; i < link.size() && link[i].first == w; ++i) sum += link[i].second;
      if (sum == 0) continue;
      if (!ioCounter) return false;
      ++*ioCounter;
    }
  }
  return !ioCounter || *ioCounter == 0;
}

}  // namespace

bool KVXPolyMeshOpenOrCloseChecker::IsMeshClosed(const KVXIPolyMesh& iMesh, int* ioCounter) {
  if (ioCounter) *ioCounter = 0;
  // This answers a bool to hosts and must not throw: when memory runs out the
  // answer is "not closed", never "closed".
  try {
    const int maxVertex = iMesh.GetMaxVertexIndex();
    if (const KVXPolyMeshImpl* impl = KVXPolyMeshArrays::Concrete(iMesh)) {
      // The concrete mesh: its corner lists read in place, in the same order
      // as GetTrianglesAroundVertex gives them.
      const KVXPolyMeshArrays arrays(*impl);
      return CountOpenBars(
          maxVertex,
          [&arrays](int v, const auto& emit) {
            if (!arrays.IsVertex(v)) return false;
            for (int c = arrays.First(v); c >= 0; c = arrays.Next(c)) emit(arrays.TriangleOfCorner(c));
            return true;
          },
          ioCounter);
    }
    KVXRawCollint& triangles = _triangles;
    return CountOpenBars(
        maxVertex,
        [&iMesh, &triangles](int v, const auto& emit) {
          if (!iMesh.IsVertex(v) || iMesh.GetTrianglesAroundVertex(v, triangles) < 0) return false;
          for (int t : triangles) {
            int u[3] = {0, 0, 0};
            if (iMesh.GetTriangle(t, u) < 0) continue;
            emit(u);
          }
          return true;
        },
        ioCounter);
  } catch (const std::bad_alloc&) {
    if (ioCounter) *ioCounter = 0;
    return false;
  }
}
