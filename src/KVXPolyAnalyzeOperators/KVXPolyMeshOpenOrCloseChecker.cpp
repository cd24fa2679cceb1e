#include "KVXPolyMeshOpenOrCloseChecker.h"

#include <new>

#include "KVXPolyBars.h"
#include "KVXPolyBarsExtractor.h"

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

bool KVXPolyMeshOpenOrCloseChecker::IsMeshClosed(const KVXIPolyMesh& iMesh, int* ioCounter) {
  if (ioCounter) *ioCounter = 0;
  // This answers a bool to hosts and must not throw: a set that cannot be made
  // gives "not closed", never "closed".
  try {
    KVXPolyBars bars;
    if (KVXPolyBarsExtractor::Run(iMesh, bars) < 0) return false;
    for (KVXPolyBarsBarIterator it(bars); !it.End(); ++it) {
      int a = 0, b = 0;
      if (bars.GetBar(it.Get(), a, b) < 0 || !IsOpenBar(iMesh, a, b)) continue;
      if (!ioCounter) return false;
      ++*ioCounter;
    }
  } catch (const std::bad_alloc&) {
    if (ioCounter) *ioCounter = 0;
    return false;
  }
  return !ioCounter || *ioCounter == 0;
}
