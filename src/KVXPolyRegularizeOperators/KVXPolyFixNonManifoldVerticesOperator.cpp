#include "KVXPolyFixNonManifoldVerticesOperator.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXMathPoint.h"
#include "KVXPolyTopoUtil.h"
#include "KVXResult.h"

namespace {

// The messages are French, with é as the single byte 0xE9.
constexpr const char* kDetectError = "@@@@ Erreur dans KVXPolyFixNonManifoldVerticesOperator::DetectNonManifoldVertices(...)\n";
constexpr const char* kFixError = "@@@@ Erreur dans KVXPolyFixNonManifoldVerticesOperator::FixNonManifoldVertices(...)\n";
constexpr const char* kDetected = " vertex non-manifold ont \xE9t\xE9 d\xE9tect\xE9s\n";
constexpr const char* kSectors = "Nbre de secteurs identifi\xE9s autour du vertex ";
constexpr const char* kSectorCountError = "@@@@ Erreur dans le nombre de secteurs\n";

// The triangles around one vertex, with the sector walk's marks.
class Fan {
 public:
  Fan(const KVXIPolyMesh& iMesh, int iVertex, const KVXRawCollint& iTriangles)
      : _mesh(iMesh), _v(iVertex), _triangles(iTriangles) {
    const int n = iTriangles.Size();
    _byNumber.reserve(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) _byNumber.emplace_back(iTriangles[k], k);
    std::sort(_byNumber.begin(), _byNumber.end());
    _marked.assign(static_cast<std::size_t>(n) + 1, false);
  }

  // Splits the triangles into sectors, in the order their first triangle
  // appears in the list. KVX_E_FAIL when a walk leaves the vertex's triangles.
  KVXResult Sectors(std::vector<KVXRawCollint>& oSectors) {
    const int n = _triangles.Size();
    for (int k = 1; k <= n; ++k) {
      if (_marked[static_cast<std::size_t>(k)]) continue;
      oSectors.emplace_back();
      KVXRawCollint& sector = oSectors.back();
      const int t = _triangles[k];
      sector.Append(t);
      _marked[static_cast<std::size_t>(k)] = true;
      int tv[3];
      const KVXResult r = _mesh.GetTriangle(t, tv);
      if (r < 0) return r;
      int i = 0;
      while (i < 3 && tv[i] != _v) ++i;
      if (i == 3) return KVX_E_FAIL;
      const int p = tv[(i + 1) % 3], q = tv[(i + 2) % 3];
      KVXResult w = Walk(t, p, sector);
      if (w < 0) return w;
      w = Walk(t, q, sector);
      if (w < 0) return w;
    }
    return KVX_S_OK;
  }

 private:
  int Find(int iTriangle) const {
    const auto it = std::lower_bound(_byNumber.begin(), _byNumber.end(), std::make_pair(iTriangle, 0));
    return it != _byNumber.end() && it->first == iTriangle ? it->second : 0;
  }

  int Across(int iPivot, int iFrom) const {
    int t1 = 0, t2 = 0;
    if (_mesh.GetBarTriangles(_v, iPivot, t1, t2) < 0) return 0;
    return t1 == iFrom ? t2 : t1;
  }

  // Walks the fan from iStart across the bar (v, iFirst) until the walk comes
  // back to iFirst or reaches a border. Bars of three or more triangles can
  // send the walk round a cycle that never comes back: a walk is never longer
  // than a full turn of the states it can be in, so it stops there.
  KVXResult Walk(int iStart, int iFirst, KVXRawCollint& ioSector) {
    const long maxSteps = 3L * _triangles.Size() + 3;
    int pivot = iFirst;
    int u = Across(pivot, iStart);
    for (long step = 0; u != 0 && step < maxSteps; ++step) {
      const int k = Find(u);
      if (k == 0) return KVX_E_FAIL;
      if (!_marked[static_cast<std::size_t>(k)]) {
        ioSector.Append(u);
        _marked[static_cast<std::size_t>(k)] = true;
      }
      int uv[3];
      const KVXResult r = _mesh.GetTriangle(u, uv);
      if (r < 0) return r;
      const int x = KVXPolyTopoUtil::GetOppositeVertex(uv, _v, pivot);
      if (x == 0 || x == iFirst) break;
      const int next = Across(x, u);
      pivot = x;
      u = next;
    }
    return KVX_S_OK;
  }

  const KVXIPolyMesh& _mesh;
  const int _v;
  const KVXRawCollint& _triangles;
  std::vector<std::pair<int, int>> _byNumber;  // (triangle, its entry), by triangle
  std::vector<bool> _marked;
};

}  // namespace

KVXPolyFixNonManifoldVerticesOperator::KVXPolyFixNonManifoldVerticesOperator(KVXIPolyMesh& iMesh) : _mesh(&iMesh) {}

KVXPolyFixNonManifoldVerticesOperator::~KVXPolyFixNonManifoldVerticesOperator() = default;

KVXResult KVXPolyFixNonManifoldVerticesOperator::Run() {
  KVXRawCollint vertices;
  KVXResult r;
  try {
    r = DetectNonManifoldVertices(vertices);
  } catch (...) {
    r = KVX_E_POINTER;
  }
  _result = static_cast<int>(r);
  if (r < 0) {
    KVXGMQOutput::GetOut() << kDetectError;
    return r;
  }
  if (vertices.Size() == 0) return r;
  try {
    r = FixNonManifoldVertices(vertices);
  } catch (const std::bad_alloc&) {
    r = KVX_E_POINTER;
  } catch (...) {
    r = KVX_E_FAIL;
  }
  _result = static_cast<int>(r);
  if (r < 0) KVXGMQOutput::GetOut() << kFixError;
  return r;
}

KVXResult KVXPolyFixNonManifoldVerticesOperator::DetectNonManifoldVertices(KVXRawCollint& oVertices) {
  KVXIPolySurfaceVertexIterator* it = _mesh->GetVertexIterator();
  if (!it) return KVX_E_POINTER;
  const int before = oVertices.Size();
  for (it->Begin(); !it->End(); ++*it) {
    const int v = it->Get();
    // A vertex no triangle uses is not manifold to the mesh, but it has no
    // sector to split: leave it.
    if (_mesh->IsVertexReferenced(v) && !_mesh->IsManifoldVertex(v)) oVertices.Append(v);
  }
  it->Release();
  KVXGMQOutput::GetOut() << (oVertices.Size() - before) << kDetected;
  return KVX_S_OK;
}

KVXResult KVXPolyFixNonManifoldVerticesOperator::FixNonManifoldVertices(const KVXRawCollint& iVertices) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  const int nbVertices = iVertices.Size();
  for (int i = 1; i <= nbVertices; ++i) {
    const int v = iVertices[i];
    KVXRawCollint around;
    KVXResult r = _mesh->GetTrianglesAroundVertex(v, around);
    if (r < 0) return r;
    std::vector<KVXRawCollint> sectors;
    try {
      Fan fan(*_mesh, v, around);
      r = fan.Sectors(sectors);
    } catch (const std::bad_alloc&) {
      return KVX_E_POINTER;
    }
    if (r < 0) return r;
    out << kSectors << v << ": " << static_cast<int>(sectors.size()) << "\n";
    if (sectors.size() < 2) {
      out << kSectorCountError;
      return KVX_E_FAIL;
    }
    KVXMathPoint position;
    r = _mesh->GetVertexPosition(v, position);
    if (r < 0) return r;
    for (std::size_t s = 1; s < sectors.size(); ++s) {
      int nv = 0;
      r = _mesh->AddVertex(position, nv);
      if (r < 0) return r;
      const KVXRawCollint& sector = sectors[s];
      for (int k = 1; k <= sector.Size(); ++k) {
        const int t = sector[k];
        int tv[3];
        r = _mesh->GetTriangle(t, tv);
        if (r < 0) return r;
        for (int& c : tv)
          if (c == v) c = nv;
        const int tag = _mesh->GetTriangleTag(t);
        // The new triangle comes before the old one goes, so that a refused
        // edit is undone by a removal: no triangle is lost, and a new vertex
        // that nothing uses yet goes again.
        int added = 0;
        r = _mesh->AddTriangleWithTag(tv[0], tv[1], tv[2], tag, added);
        if (r >= 0) {
          r = _mesh->RemoveTriangle(t, 0);
          if (r < 0) _mesh->RemoveTriangle(added, 0);
        }
        if (r < 0) {
          if (!_mesh->IsVertexReferenced(nv)) _mesh->RemoveVertex(nv);
          return r;
        }
      }
    }
  }
  return KVX_S_OK;
}
