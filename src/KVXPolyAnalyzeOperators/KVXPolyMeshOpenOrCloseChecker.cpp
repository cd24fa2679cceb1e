#include "KVXPolyMeshOpenOrCloseChecker.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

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

// Every bar is settled at its lower vertex v: the triangles around v give, for
// each neighbour w above v, +1 when they run v -> w and -1 when they run
// w -> v, which is IsOpenBar's sum for (v, w). This visits each triangle three
// times and needs no bar set, where collecting the bars first and asking for
// the triangles of each would cost several times as much time and memory.
bool KVXPolyMeshOpenOrCloseChecker::IsMeshClosed(const KVXIPolyMesh& iMesh, int* ioCounter) {
  if (ioCounter) *ioCounter = 0;
  // This answers a bool to hosts and must not throw: when memory runs out the
  // answer is "not closed", never "closed".
  try {
    std::vector<std::pair<int, int>> link;
    const int maxVertex = iMesh.GetMaxVertexIndex();
    for (int v = 1; v <= maxVertex; ++v) {
      if (!iMesh.IsVertex(v) || iMesh.GetTrianglesAroundVertex(v, _triangles) < 0) continue;
      link.clear();
      for (int t : _triangles) {
        int u[3] = {0, 0, 0};
        if (iMesh.GetTriangle(t, u) < 0) continue;
        const int k = u[0] == v ? 0 : (u[1] == v ? 1 : (u[2] == v ? 2 : -1));
        if (k < 0) continue;
        const int next = u[(k + 1) % 3], previous = u[(k + 2) % 3];
        if (next > v) link.emplace_back(next, 1);
        if (previous > v) link.emplace_back(previous, -1);
      }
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
  } catch (const std::bad_alloc&) {
    if (ioCounter) *ioCounter = 0;
    return false;
  }
  return !ioCounter || *ioCounter == 0;
}
