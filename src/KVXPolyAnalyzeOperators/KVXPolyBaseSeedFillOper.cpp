/*
 * Gathers the triangles reachable from a seed across mesh bars, leaving the acceptance test to
 * virtual hooks. Run checks the seed, gives SetupTriangle its turn, empties the visited set and
 * hands over to SeedFill, which puts unvisited neighbours to OkToFill. The set is owned by the
 * operator and reused between runs, so a direct SeedFill call would still skip triangles visited
 * earlier.
 */
#include "KVXPolyBaseSeedFillOper.h"

#include <new>
#include <vector>

#include "KVXPolyRunGuard.h"

KVXPolyBaseSeedFillOper::KVXPolyBaseSeedFillOper(const KVXIPolyMesh* iMesh)
    : KVXPolyAnalyzeOper(iMesh), _visited(nullptr), _maxTriangleIndex(iMesh ? iMesh->GetMaxTriangleIndex() : 0) {
  // A constructor cannot answer a result code: without memory the operator
  // simply has no set, and Run fails.
  if (_maxTriangleIndex >= 1) _visited = new (std::nothrow) KVXSetOfInt(_maxTriangleIndex);
}

KVXPolyBaseSeedFillOper::~KVXPolyBaseSeedFillOper() { delete _visited; }

KVXPolyBaseSeedFillOper::KVXPolyBaseSeedFillOper(const KVXPolyBaseSeedFillOper& iOther)
    : KVXPolyAnalyzeOper(iOther),
      _visited(iOther._visited ? new KVXSetOfInt(*iOther._visited) : nullptr),
      _maxTriangleIndex(iOther._maxTriangleIndex) {}

KVXPolyBaseSeedFillOper& KVXPolyBaseSeedFillOper::operator=(const KVXPolyBaseSeedFillOper& iOther) {
  if (this == &iOther) return *this;
  // Copied before anything is released, so a failed allocation leaves this operator as it was.
  KVXSetOfInt* visited = iOther._visited ? new KVXSetOfInt(*iOther._visited) : nullptr;
  KVXPolyAnalyzeOper::operator=(iOther);
  delete _visited;
  _visited = visited;
  _maxTriangleIndex = iOther._maxTriangleIndex;
  return *this;
}

bool KVXPolyBaseSeedFillOper::SetupTriangle(int) { return false; }

bool KVXPolyBaseSeedFillOper::OkToFill(int, int) const { return false; }

KVXResult KVXPolyBaseSeedFillOper::Run(int iSeed, KVXRawCollint& oTriangles) {
  // A seed that is no triangle would be handed back as filled.
  if (!_mesh || !_visited || !_mesh->IsTriangle(iSeed)) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBaseSeedFillOper::Run", [&] {
    SetupTriangle(iSeed);
    _visited->RemoveAll();
    return SeedFill(iSeed, oTriangles) ? KVX_S_OK : KVX_E_FAIL;
  });
}

bool KVXPolyBaseSeedFillOper::SeedFill(int iSeed, KVXRawCollint& oTriangles) {
  if (!_mesh || !_visited) return false;
  std::vector<int> stack{iSeed};
  oTriangles.Append(iSeed);
  _visited->Insert(iSeed);
  while (!stack.empty()) {
    const int t = stack.back();
    stack.pop_back();
    int n[3] = {0, 0, 0};
    if (_mesh->GetTriangleNeighbors(t, n) < 0) continue;
    for (int k = 0; k < 3; ++k) {
      // Rejected neighbours are not marked, so they are asked again when reached from another
      // triangle.
      if (n[k] <= 0 || _visited->Contains(n[k]) || !OkToFill(iSeed, n[k])) continue;
      oTriangles.Append(n[k]);
      // Marked when pushed, not when popped, so a triangle reached from two sides is listed once.
      // If seed 5 has accepted neighbours 2, 7 and 9, the list starts 5, 2, 7, 9 and 9 is expanded
      // next.
      _visited->Insert(n[k]);
      stack.push_back(n[k]);
    }
  }
  return true;
}
