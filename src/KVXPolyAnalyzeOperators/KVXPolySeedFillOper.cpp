/*
 * Grows a region of triangles from seeds across shared bars, stopping at bars listed as walls.
 * Seeds and walls are set first, in either order, and Run reads both. The complement is worked out
 * from what Run left in _filled, so before a run it is the whole mesh.
 */
#include "KVXPolySeedFillOper.h"

#include <new>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyRunGuard.h"

namespace {

// The operator answers every failure, running out of memory included, with
// KVX_E_FAIL.
template <class F>
KVXResult Guarded(const char* iWhere, F&& iBody) {
  const KVXResult rc = KVXPolyGuardedRun(iWhere, static_cast<F&&>(iBody));
  return rc == KVX_E_OUTOFMEMORY ? KVX_E_FAIL : rc;
}

}  // namespace

KVXPolySeedFillOper::KVXPolySeedFillOper(const KVXIPolyMesh* iMesh) : KVXPolyAnalyzeOper(iMesh), _walls(nullptr) {}

KVXPolySeedFillOper::~KVXPolySeedFillOper() { delete _walls; }

KVXPolySeedFillOper::KVXPolySeedFillOper(const KVXPolySeedFillOper& iOther)
    : KVXPolyAnalyzeOper(iOther),
      _walls(iOther._walls ? new KVXHTableOfIntInt(*iOther._walls) : nullptr),
      _seeds(iOther._seeds),
      _filled(iOther._filled) {}

KVXPolySeedFillOper& KVXPolySeedFillOper::operator=(const KVXPolySeedFillOper& iOther) {
  if (this == &iOther) return *this;
  // The walls are copied before this object changes, so an allocation that throws leaves the
  // target as it was.
  KVXHTableOfIntInt* walls = iOther._walls ? new KVXHTableOfIntInt(*iOther._walls) : nullptr;
  KVXPolyAnalyzeOper::operator=(iOther);
  delete _walls;
  _walls = walls;
  _seeds = iOther._seeds;
  _filled = iOther._filled;
  return *this;
}

KVXResult KVXPolySeedFillOper::SetSeedTriangle(int iTriangle) {
  if (!_mesh || !_mesh->IsTriangle(iTriangle)) return KVX_E_FAIL;
  return Guarded("KVXPolySeedFillOper::SetSeedTriangle", [&] {
    _seeds.Append(iTriangle);
    return KVX_S_OK;
  });
}

KVXResult KVXPolySeedFillOper::SetSeedTriangles(const KVXRawCollint& iTriangles) {
  KVXResult rc = KVX_S_OK;
  for (int i = 1; i <= iTriangles.Size() && rc >= 0; ++i) rc = SetSeedTriangle(iTriangles[i]);
  return rc;
}

KVXResult KVXPolySeedFillOper::AddVertexPath(const KVXRawCollint& iVertices) {
  if (!_mesh || iVertices.Size() < 2) return KVX_E_FAIL;
  return Guarded("KVXPolySeedFillOper::AddVertexPath", [&] {
    // The table is made with the first path and later paths add to it. A path 4, 7, 9 inserts the
    // bars (4, 7) and (7, 9); it is not closed back to 4.
    if (!_walls) _walls = new KVXHTableOfIntInt(_mesh->GetNbVertices());
    for (int i = 1; i < iVertices.Size(); ++i) _walls->Insert(iVertices[i], iVertices[i + 1]);
    return KVX_S_OK;
  });
}

KVXResult KVXPolySeedFillOper::AddVertexPath(const KVXPolyMCurve* iCurve) {
  if (!iCurve || !_mesh || iCurve->GetPolyMesh() != _mesh || !iCurve->IsAVertexPath()) return KVX_E_FAIL;
  KVXRawCollint vertices;
  const KVXResult rc = Guarded("KVXPolySeedFillOper::AddVertexPath", [&] {
    return iCurve->GetVertexPath(vertices) ? KVX_S_OK : KVX_E_FAIL;
  });
  return rc < 0 ? rc : AddVertexPath(vertices);
}

KVXResult KVXPolySeedFillOper::AddVertexPaths(const KVXListPtrKVXPolyMCurve& iCurves) {
  KVXResult rc = KVX_S_OK;
  for (int i = 1; i <= iCurves.Size() && rc >= 0; ++i) rc = AddVertexPath(iCurves[i]);
  return rc;
}

KVXResult KVXPolySeedFillOper::Run() {
  _filled.RemoveAll();
  if (!_mesh || _seeds.Size() == 0) return KVX_E_FAIL;
  const KVXResult rc = Guarded("KVXPolySeedFillOper::Run", [&] {
    const int max = _mesh->GetMaxTriangleIndex();
    std::vector<unsigned char> marked(static_cast<std::size_t>(max > 0 ? max : 0) + 1, 0);
    for (int i = 1; i <= _seeds.Size(); ++i) {
      const int s = _seeds[i];
      // The mesh may have changed since the seeds were set, hence the second check. A repeated
      // seed is listed once.
      if (s < 1 || s > max || marked[s] || !_mesh->IsTriangle(s)) continue;
      _filled.Append(s);
      marked[s] = 1;
    }
    int top = _seeds.Size();
    while (top > 0) {
      // Popping only lowers top, and pushes reuse the freed places. With seeds 5 and 8, popping 8
      // leaves top at 1; if 9 and 10 are then reached, 9 overwrites place 2 and 10 is appended as
      // place 3.
      const int t = _seeds[top--];
      int v[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      if (!_mesh->IsTriangle(t) || _mesh->GetTriangleAndNeighbors(t, v, n) < 0) continue;
      for (int k = 0; k < 3; ++k) {
        // Bar k joins corner k to the next, wrapping from 2 to 0, and n[k] is taken as the
        // triangle beyond it. A blocked neighbour stays unmarked, so the fill can still reach it
        // by another way.
        if (_walls && _walls->Locate(v[k], v[(k + 1) % 3])) continue;
        const int m = n[k];
        if (m < 1 || m > max || marked[m]) continue;
        _filled.Append(m);
        // Marking at the push, not at the pop, keeps a triangle reached from two sides from being
        // listed twice.
        marked[m] = 1;
        if (++top > _seeds.Size())
          _seeds.Append(m);
        else
          _seeds[top] = m;
      }
    }
    return KVX_S_OK;
  });
  if (rc < 0) _filled.RemoveAll();
  return rc;
}

KVXResult KVXPolySeedFillOper::GetSeedFillTrianglesComplement(KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  if (!_mesh) return KVX_E_FAIL;
  const KVXResult rc = Guarded("KVXPolySeedFillOper::GetSeedFillTrianglesComplement", [&] {
    const int max = _mesh->GetMaxTriangleIndex();
    std::vector<unsigned char> filled(static_cast<std::size_t>(max > 0 ? max : 0) + 1, 0);
    // The range test keeps the index inside the array if the mesh's highest triangle number has
    // dropped since the run.
    for (int t : _filled)
      if (t >= 1 && t <= max) filled[t] = 1;
    for (int t = 1; t <= max; ++t)
      if (!filled[t] && _mesh->IsTriangle(t)) oTriangles.Append(t);
    return KVX_S_OK;
  });
  if (rc < 0) oTriangles.RemoveAll();
  return rc;
}
