#include "KVXPolyMeshSqrt3RefinementOper.h"

#include <cmath>
#include <new>
#include <numbers>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXPolyFinitePositions.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

namespace {

using Bar = std::pair<int, int>;
using PositionMap = std::unordered_map<int, KVXMathPoint>;

Bar Sorted(int a, int b) { return a < b ? Bar(a, b) : Bar(b, a); }

// The smoothed position of a vertex, from the positions of the mesh as they
// stand (the caller reads them all before editing).
KVXResult Smooth(const KVXIPolyMesh& iMesh, const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood, int iVertex,
                 const KVXMathPoint& iPosition, KVXRawCollint& ioScratch, KVXMathPoint& oPosition) {
  oPosition = iPosition;
  const KVXResult r = iNeighborhood.GetVerticesAroundVertex(iVertex, ioScratch);
  if (r < 0) return r;
  const int n = ioScratch.Size();
  if (n == 0) return KVX_S_OK;
  double sx = 0, sy = 0, sz = 0;
  for (int k = 1; k <= n; ++k) {
    KVXMathPoint q;
    const KVXResult rq = iMesh.GetVertexPosition(ioScratch[k], q);
    if (rq < 0) return rq;
    sx += q.GetX();
    sy += q.GetY();
    sz += q.GetZ();
  }
  const double beta = (4.0 - 2.0 * std::cos(2.0 * std::numbers::pi / n)) / 9.0;
  const double w = beta / n;
  oPosition = KVXMathPoint((1.0 - beta) * iPosition.GetX() + w * sx, (1.0 - beta) * iPosition.GetY() + w * sy,
                           (1.0 - beta) * iPosition.GetZ() + w * sz);
  return KVX_S_OK;
}

// Releases what a run obtained from the mesh, on every way out.
struct RunScratch {
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = nullptr;
  KVXIPolyMeshTriangleIterator* triangles = nullptr;
  KVXIPolySurfaceVertexIterator* vertices = nullptr;
  ~RunScratch() {
    KVXPolyReleasePtr(neighborhood);
    KVXPolyReleasePtr(triangles);
    KVXPolyReleasePtr(vertices);
  }
};

}  // namespace

KVXPolyMeshSqrt3RefinementOper::KVXPolyMeshSqrt3RefinementOper(KVXIPolyMesh& iMesh) : _mesh(&iMesh) {
  _mesh->AddRef();
}

KVXPolyMeshSqrt3RefinementOper::KVXPolyMeshSqrt3RefinementOper(const KVXPolyMeshSqrt3RefinementOper& iOther)
    : _mesh(iOther._mesh) {
  _mesh->AddRef();
}

KVXPolyMeshSqrt3RefinementOper::~KVXPolyMeshSqrt3RefinementOper() { _mesh->Release(); }

KVXResult KVXPolyMeshSqrt3RefinementOper::SubdivideTriangle(int iTriangle) {
  int v[3];
  KVXResult r = _mesh->GetTriangle(iTriangle, v);
  if (r < 0) return r;
  KVXMathPoint p[3];
  for (int k = 0; k < 3; ++k) {
    r = _mesh->GetVertexPosition(v[k], p[k]);
    if (r < 0) return r;
  }
  const KVXMathPoint centre((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3.0,
                            (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3.0,
                            (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3.0);
  const int tag = _mesh->GetTriangleTag(iTriangle);
  // The centre and the children come before the triangle goes: a refused edit
  // is then undone by removals alone, and the triangle is never lost.
  int m = 0;
  r = _mesh->AddVertex(centre, m);
  if (r < 0) return r;
  int children[3] = {0, 0, 0};
  for (int k = 0; k < 3 && r >= 0; ++k) r = _mesh->AddTriangleWithTag(v[k], v[(k + 1) % 3], m, tag, children[k]);
  if (r >= 0) r = _mesh->RemoveTriangle(iTriangle, 0);
  if (r < 0) {
    for (const int child : children)
      if (child > 0 && _mesh->IsTriangle(child)) _mesh->RemoveTriangle(child, 0);
    _mesh->RemoveVertex(m);
    return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSqrt3RefinementOper::Run(const std::vector<int>& iTriangles) {
  if (const KVXResult finite = KVXPolyCheckFinitePositions(*_mesh, "KVXPolyMeshSqrt3RefinementOper"); finite < 0)
    return finite;
  RunScratch scratch;
  std::vector<int> selection;
  PositionMap positions;
  std::vector<Bar> flips;
  try {
    // Rules first, from the mesh as it stands; no edit until all are known.
    std::unordered_set<int> listed;
    std::unordered_set<int> inner;
    std::set<Bar> border;
    listed.reserve(iTriangles.size());
    selection.reserve(iTriangles.size());
    for (int t : iTriangles) {
      int v[3];
      if (_mesh->GetTriangle(t, v) < 0) continue;
      if (!listed.insert(t).second) continue;
      selection.push_back(t);
      for (int k = 0; k < 3; ++k) {
        inner.insert(v[k]);
        const Bar bar = Sorted(v[k], v[(k + 1) % 3]);
        const auto found = border.find(bar);
        if (found != border.end())
          border.erase(found);
        else
          border.insert(bar);
      }
    }
    for (const Bar& bar : border) {
      inner.erase(bar.first);
      inner.erase(bar.second);
    }

    positions.reserve(static_cast<std::size_t>(_mesh->GetNbVertices()));
    scratch.neighborhood = _mesh->GetVertexFacetNeighborhood();
    if (!scratch.neighborhood) return KVX_E_FAIL;
    KVXRawCollint around;
    for (int v : inner) {
      KVXMathPoint p, moved;
      KVXResult r = _mesh->GetVertexPosition(v, p);
      if (r < 0) return r;
      r = Smooth(*_mesh, *scratch.neighborhood, v, p, around, moved);
      if (r < 0) return r;
      positions.emplace(v, moved);
    }

    // A listed triangle that is not in the mesh stops the run here.
    for (int t : iTriangles) {
      int v[3];
      const KVXResult r = _mesh->GetTriangle(t, v);
      if (r < 0) return r;
    }
    flips.reserve(3 * selection.size());
    for (int t : selection) {
      int v[3];
      _mesh->GetTriangle(t, v);
      for (int k = 0; k < 3; ++k) {
        const Bar bar = Sorted(v[k], v[(k + 1) % 3]);
        if (!border.count(bar)) flips.push_back(bar);
      }
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }

  // A refused split ends the run: the triangles split so far stay split, but
  // neither smoothing nor flips, which assume the whole region split, follow.
  for (int t : selection) {
    const KVXResult r = SubdivideTriangle(t);
    if (r < 0) return r;
  }
  for (const auto& [v, p] : positions) _mesh->SetVertexPosition(v, p);
  // An inner bar is listed by both its triangles: the first flip joins their
  // centres, the second finds no such bar any more and is refused.
  for (const Bar& bar : flips) _mesh->FlipBar(bar.first, bar.second);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSqrt3RefinementOper::Run() {
  if (const KVXResult finite = KVXPolyCheckFinitePositions(*_mesh, "KVXPolyMeshSqrt3RefinementOper"); finite < 0)
    return finite;
  RunScratch scratch;
  std::vector<int> triangles;
  PositionMap positions;
  std::vector<Bar> flips;
  try {
    const int nbTriangles = _mesh->GetNbTriangles();
    triangles.reserve(static_cast<std::size_t>(nbTriangles));
    positions.reserve(static_cast<std::size_t>(_mesh->GetNbVertices()));
    scratch.triangles = _mesh->GetTriangleIterator();
    scratch.vertices = _mesh->GetVertexIterator();
    scratch.neighborhood = _mesh->GetVertexFacetNeighborhood();
    if (!scratch.triangles || !scratch.vertices || !scratch.neighborhood) return KVX_E_FAIL;

    KVXRawCollint around;
    for (scratch.vertices->Begin(); !scratch.vertices->End(); ++*scratch.vertices) {
      const int v = scratch.vertices->Get();
      KVXMathPoint p;
      KVXResult r = _mesh->GetVertexPosition(v, p);
      if (r < 0) return r;
      KVXMathPoint moved = p;
      if (!_mesh->IsBoundaryVertex(v)) {
        r = Smooth(*_mesh, *scratch.neighborhood, v, p, around, moved);
        if (r < 0) return r;
      }
      positions.emplace(v, moved);
    }

    flips.reserve(static_cast<std::size_t>(nbTriangles) * 3 / 2 + 3);
    for (scratch.triangles->Begin(); !scratch.triangles->End(); ++*scratch.triangles) {
      const int t = scratch.triangles->Get();
      triangles.push_back(t);
      int v[3];
      const KVXResult r = _mesh->GetTriangle(t, v);
      if (r < 0) return r;
      // Each inner bar of a consistently oriented mesh runs from its smaller
      // to its larger vertex in exactly one of its two triangles.
      for (int k = 0; k < 3; ++k)
        if (v[k] < v[(k + 1) % 3]) flips.emplace_back(v[k], v[(k + 1) % 3]);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }

  const int nb = static_cast<int>(triangles.size());
  _mesh->Reserve(_mesh->GetMaxVertexIndex() + nb, _mesh->GetMaxTriangleIndex() + 3 * nb);
  for (int t : triangles) {
    const KVXResult r = SubdivideTriangle(t);
    if (r < 0) return r;
  }
  for (const auto& [v, p] : positions) _mesh->SetVertexPosition(v, p);
  // A boundary bar has one triangle: the mesh refuses its flip, as it should.
  for (const Bar& bar : flips) _mesh->FlipBar(bar.first, bar.second);
  return KVX_S_OK;
}
