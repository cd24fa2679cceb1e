#include "KVXPolyBuildBarsOper.h"

#include <new>
#include <typeinfo>
#include <vector>

#include "KVXHTableOfIntInt.h"
#include "KVXHTableOfIntToInt.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshTopoUtils.h"
#include "KVXPolyRunGuard.h"

KVXPolyBuildBarsOper::KVXPolyBuildBarsOper(KVXIPolyMesh* iMesh)
    : KVXPolyAnalyzeOper(iMesh), _excludeBoundary(false), _excludedVertices(nullptr) {}

KVXPolyBuildBarsOper::~KVXPolyBuildBarsOper() { _excludedVertices = nullptr; }

void KVXPolyBuildBarsOper::ExcludeBoundaryVertices(bool iExclude) {
  _excludeBoundary = iExclude;
  _excludedVertices = nullptr;
}

KVXResult KVXPolyBuildBarsOper::Run() {
  if (!_mesh) return KVX_E_FAIL;
  _boundaryVertices.clear();
  KVXIPolyMeshTriangleIterator* triangles = _mesh->GetTriangleIterator();
  if (!triangles) return KVX_E_POINTER;
  // The concrete mesh flags the first side of every bar at once; when memory
  // for that runs out, the table of bars seen does the same.
  std::vector<unsigned char> firstSides;
  if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(*_mesh)) {
    try {
      KVXPolyMeshArrays(*concrete).MarkFirstSides(firstSides);
    } catch (const std::bad_alloc&) {
      firstSides.clear();
    }
  }
  const KVXResult result =
      RunOnSelectedTriangles(_mesh->GetNbTriangles(), *triangles, firstSides.empty() ? nullptr : firstSides.data());
  triangles->Release();
  return result;
}

namespace {

// True when iTriangles lists every triangle of iMesh once, in increasing
// order: each number a triangle and above the one before, and as many as the
// mesh has (counted from its corner array). That is, the list is the mesh's
// triangles in increasing order: the two are walked side by side once.
bool ListsEveryTriangleInOrder(const KVXPolyMeshArrays& iMesh, const KVXRawCollint& iTriangles) {
  const int* listed = iTriangles.Data();
  const int* const end = listed + (listed ? iTriangles.Size() : 0);
  for (int t = 1; t <= iMesh.MaxTriangle(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    if (listed == end || *listed != t) return false;
    ++listed;
  }
  return listed == end;
}

}  // namespace

KVXResult KVXPolyBuildBarsOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  if (!_mesh) return KVX_E_FAIL;
  _boundaryVertices.clear();
  KVXPolyListTriangleIterator triangles(iTriangles);
  // A list of every triangle in increasing order (a whole-mesh decimation) is
  // walked as Run walks the mesh: on exactly the concrete mesh, whose
  // triangle calls answer from the arrays the marks are read from, the first
  // side of every bar is flagged at once instead of a table of bars seen
  // being filled side by side. When memory for the marks runs out, the table
  // does the same.
  std::vector<unsigned char> firstSides;
  if (typeid(*_mesh) == typeid(KVXPolyMeshImpl)) {
    const KVXPolyMeshArrays arrays(*static_cast<const KVXPolyMeshImpl*>(_mesh));
    if (ListsEveryTriangleInOrder(arrays, iTriangles)) {
      try {
        if (_markBoundaryVertices)
          arrays.MarkFirstSidesAndBoundaryVertices(firstSides, _boundaryVertices);
        else
          arrays.MarkFirstSides(firstSides);
      } catch (const std::bad_alloc&) {
        firstSides.clear();
        _boundaryVertices.clear();
      }
      if (!firstSides.empty()) {
        const KVXResult result = RunOnSelectedTriangles(iTriangles.Size(), triangles, firstSides.data(), &arrays);
        // Marks only beside the table they were made with.
        if (result < 0) _boundaryVertices.clear();
        return result;
      }
    }
  }
  return RunOnSelectedTriangles(iTriangles.Size(), triangles);
}

KVXResult KVXPolyBuildBarsOper::RunOnSelectedVertices(const KVXRawCollint& iVertices) {
  if (!_mesh) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyBuildBarsOper::RunOnSelectedVertices", [&] {
    KVXRawCollint triangles;
    KVXPolyMeshTopoUtils::GetTrianglesFromVertices(*_mesh, iVertices, triangles);
    return RunOnSelectedTriangles(triangles);
  });
}

KVXResult KVXPolyBuildBarsOper::RunOnSelectedTriangles(int iSizeHint, KVXIPolyMeshTriangleIterator& iTriangles,
                                                       const unsigned char* iFirstSides,
                                                       const KVXPolyMeshArrays* iArrays) {
  if (!_mesh || iSizeHint < 1) return KVX_E_FAIL;
  _ends.clear();
  return KVXPolyGuardedRun("KVXPolyBuildBarsOper::RunOnSelectedTriangles", [&] {
    const KVXIPolyMesh& mesh = *_mesh;
    // The boundary test walks a vertex's link, and every vertex is asked once
    // per bar it ends: remember the answers (0 unknown, 1 inner, 2 boundary).
    std::vector<unsigned char> boundary;
    if (_excludeBoundary) boundary.assign(static_cast<std::size_t>(mesh.GetMaxVertexIndex()) + 1u, 0);
    auto excluded = [&](int v) {
      if (_excludedVertices && _excludedVertices->Contains(v)) return true;
      if (!_excludeBoundary) return false;
      if (v < 0 || static_cast<std::size_t>(v) >= boundary.size()) return mesh.IsBoundaryVertex(v);
      unsigned char& known = boundary[static_cast<std::size_t>(v)];
      if (!known) known = mesh.IsBoundaryVertex(v) ? 2 : 1;
      return known == 2;
    };
    // Built aside so that a failed run leaves an empty table, not a partial one.
    KVXHTableOfIntInt bars(iFirstSides ? 1 : iSizeHint);
    // A closed surface has 3/2 bars a triangle; an open one grows the table.
    std::vector<int, KVXLargeBlock::Allocator<int>> ends;
    ends.reserve(2u * (static_cast<std::size_t>(iSizeHint) + static_cast<std::size_t>(iSizeHint) / 2u + 2u));
    ends.push_back(0);
    ends.push_back(0);
    auto addSides = [&](int t, const int u[3]) {
      for (int k = 0; k < 3; ++k) {
        const int a = u[k], b = u[(k + 1) % 3];
        if (iFirstSides && !iFirstSides[3 * (t - 1) + k]) continue;
        if (excluded(a) || excluded(b)) continue;
        if (iFirstSides || bars.Insert(a, b)) {
          ends.push_back(a);
          ends.push_back(b);
        }
      }
    };
    if (iArrays && iFirstSides && !_excludeBoundary && !_excludedVertices) {
      // Every triangle in increasing order and nothing excluded: each first
      // side is a bar, in the order addSides would list it.
      for (int t = 1; t <= iArrays->MaxTriangle(); ++t) {
        if (!iArrays->IsTriangle(t)) continue;
        const int* u = iArrays->Triangle(t);
        const unsigned char* first = iFirstSides + 3 * (t - 1);
        if (first[0]) ends.insert(ends.end(), {u[0], u[1]});
        if (first[1]) ends.insert(ends.end(), {u[1], u[2]});
        if (first[2]) ends.insert(ends.end(), {u[2], u[0]});
      }
    } else if (iArrays && iFirstSides) {
      // The iteration is every triangle in increasing order: read from the
      // arrays that answer the mesh's triangle calls.
      for (int t = 1; t <= iArrays->MaxTriangle(); ++t)
        if (iArrays->IsTriangle(t)) addSides(t, iArrays->Triangle(t));
    } else {
      for (iTriangles.Begin(); !iTriangles.End(); ++iTriangles) {
        const int t = iTriangles.Get();
        if (!mesh.IsTriangle(t)) continue;
        int u[3] = {0, 0, 0};
        if (mesh.GetTriangle(t, u) < 0) continue;
        addSides(t, u);
      }
    }
    if (ends.size() > 2u) _ends = std::move(ends);
    return KVX_S_OK;
  });
}

bool KVXPolyBuildBarsOper::GetBar(int iBar, int& oFirst, int& oSecond) const {
  if (iBar < 1 || iBar > GetNbBars()) return false;
  oFirst = _ends[2u * static_cast<std::size_t>(iBar)];
  oSecond = _ends[2u * static_cast<std::size_t>(iBar) + 1u];
  return true;
}

bool KVXPolyBuildBarsOper::GetBars(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds) const {
  oFirsts.RemoveAll();
  oSeconds.RemoveAll();
  for (int b = 1; b <= GetNbBars(); ++b) {
    const int first = _ends[2u * static_cast<std::size_t>(b)], second = _ends[2u * static_cast<std::size_t>(b) + 1u];
    if (first >= 1 && second >= 1) {
      oFirsts.Append(first);
      oSeconds.Append(second);
    }
  }
  return true;
}

bool KVXPolyBuildBarsOper::GetVertices(KVXRawCollint& oVertices) const {
  oVertices.RemoveAll();
  if (!_mesh) return false;
  try {
    KVXSetOfInt seen(2 * GetNbBars());
    for (int b = 1; b <= GetNbBars(); ++b) {
      for (int v : {_ends[2u * static_cast<std::size_t>(b)], _ends[2u * static_cast<std::size_t>(b) + 1u]})
        if (v != 0 && seen.Insert(v)) oVertices.Append(v);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool KVXPolyBuildBarsOper::GetVertices(KVXRawCollint& oVertices, KVXRawCollPV& ioBarsPerVertex) const {
  if (!GetVertices(oVertices)) return false;
  std::vector<KVXRawCollint*> lists;
  try {
    KVXHTableOfIntToInt positionOf(oVertices.Size());
    lists.reserve(static_cast<std::size_t>(oVertices.Size()));
    for (int i = 1; i <= oVertices.Size(); ++i) {
      lists.push_back(new KVXRawCollint);
      positionOf.Insert(oVertices[i], i - 1);
    }
    for (int b = 1; b <= GetNbBars(); ++b) {
      for (int v : {_ends[2u * static_cast<std::size_t>(b)], _ends[2u * static_cast<std::size_t>(b) + 1u]}) {
        int position = -1;
        if (v != 0 && positionOf.Locate(v, position)) lists[static_cast<std::size_t>(position)]->Append(b);
      }
    }
    ioBarsPerVertex.Reserve(ioBarsPerVertex.Size() + static_cast<int>(lists.size()));
  } catch (const std::bad_alloc&) {
    for (KVXRawCollint* list : lists) delete list;
    oVertices.RemoveAll();
    return false;
  }
  for (KVXRawCollint* list : lists) ioBarsPerVertex.Append(list);
  return true;
}
