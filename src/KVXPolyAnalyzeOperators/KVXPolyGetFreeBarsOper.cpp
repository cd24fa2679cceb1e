#include "KVXPolyGetFreeBarsOper.h"

#include <new>
#include <vector>

#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"

namespace {
// Calls iOnBar(a, b) for every free bar and iOnTriangle(t) for every triangle
// that carries one, in the documented order. The concrete mesh has its
// boundary sides marked at once; when memory for that runs out, or for any
// other mesh, each side is asked of the mesh.
template <class OnBar, class OnTriangle>
void ForEachFreeBar(const KVXIPolyMesh& iMesh, OnBar&& iOnBar, OnTriangle&& iOnTriangle) {
  const int max = iMesh.GetMaxTriangleIndex();
  std::vector<unsigned char> boundarySides;
  const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh);
  if (concrete) {
    try {
      KVXPolyMeshArrays(*concrete).MarkBoundarySides(boundarySides);
    } catch (const std::bad_alloc&) {
      boundarySides.clear();
    }
  }
  if (!boundarySides.empty()) {
    const KVXPolyMeshArrays arrays(*concrete);
    for (int t = 1; t <= max; ++t) {
      if (!arrays.IsTriangle(t)) continue;
      const int* u = arrays.Triangle(t);
      const unsigned char* free = boundarySides.data() + 3 * (t - 1);
      if (!(free[0] | free[1] | free[2])) continue;
      for (int k = 0; k < 3; ++k)
        if (free[k]) iOnBar(u[k], u[(k + 1) % 3]);
      iOnTriangle(t);
    }
    return;
  }
  for (int t = 1; t <= max; ++t) {
    int u[3] = {0, 0, 0};
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, u) < 0) continue;
    bool carries = false;
    for (int k = 0; k < 3; ++k) {
      const int a = u[k], b = u[(k + 1) % 3];
      if (iMesh.IsBoundaryBar(a, b)) {
        iOnBar(a, b);
        carries = true;
      }
    }
    if (carries) iOnTriangle(t);
  }
}
}  // namespace

KVXPolyGetFreeBarsOper::KVXPolyGetFreeBarsOper(const KVXIPolyMesh* iMesh) : KVXPolyAnalyzeOper(iMesh) {}
KVXPolyGetFreeBarsOper::~KVXPolyGetFreeBarsOper() = default;

KVXResult KVXPolyGetFreeBarsOper::Run(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds, KVXRawCollint* oTriangles) {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyGetFreeBarsOper::Run", [&] {
    oFirsts.RemoveAll();
    oSeconds.RemoveAll();
    if (oTriangles) oTriangles->RemoveAll();
    ForEachFreeBar(
        *_mesh,
        [&](int a, int b) {
          oFirsts.Append(a);
          oSeconds.Append(b);
        },
        [&](int t) {
          if (oTriangles) oTriangles->Append(t);
        });
    return KVX_S_OK;
  });
}

KVXResult KVXPolyGetFreeBarsOper::Run(int& oCount) {
  oCount = 0;
  if (!_mesh) return KVX_E_FAIL;
  int count = 0;
  ForEachFreeBar(*_mesh, [&](int, int) { ++count; }, [](int) {});
  oCount = count;
  return KVX_S_OK;
}
