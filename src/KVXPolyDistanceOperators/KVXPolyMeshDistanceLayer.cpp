/*
 * Keeps a private copy of a mesh, split to a bar limit on request, with one distance record per
 * vertex of that copy. Build sets up the copy, the records and the table from vertex number to
 * record once, at construction; the setters and getters then reach a record through Find.
 * ExportToTextureCoordLayer reads the distances back with the layer's own iterator and writes them
 * to the copy, scaled to 0..1. The table is numbered after refinement, so a vertex added to the
 * copy later has no record.
 */
#include "KVXPolyMeshDistanceLayer.h"

#include <new>

#include "KVXPolyHeldRef.h"
#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXPolyMeshCopier.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyPreAllocatedMesh.h"

namespace {
// Refinement passes before giving up on a limit that bisection cannot reach.
constexpr int kMaxRefinementPasses = 200;
}  // namespace

KVXPolyMeshDistanceLayer::KVXPolyMeshDistanceLayer(const KVXIPolyMesh& iMesh, double iRefinementLimit) {
  try {
    Build(iMesh, iRefinementLimit);
  } catch (const std::bad_alloc&) {
    // Mesh, records and table are dropped together, so a layer that ran out of memory refuses
    // every vertex instead of exposing a half-built state.
    KVXPolyReleasePtr(_mesh);
    _records.clear();
    _index.clear();
  }
}

KVXPolyMeshDistanceLayer::~KVXPolyMeshDistanceLayer() { KVXPolyReleasePtr(_mesh); }

void KVXPolyMeshDistanceLayer::Build(const KVXIPolyMesh& iMesh, double iRefinementLimit) {
  const bool refine = iRefinementLimit > 0.0;
  KVXPolyMeshImpl* mesh = nullptr;
  if (refine) {
    mesh = KVXPolyMeshImpl::New();
    // Export writes into this layer, so a copy that cannot have one is given up.
    if (mesh && mesh->CreateVertexTextureCoordinateLayer() < 0) KVXPolyReleasePtr(mesh);
  } else {
    mesh = KVXPolyPreAllocatedMesh::New(iMesh.GetNbVertices(), iMesh.GetNbFacets(), true, false);
  }
  if (!mesh) return;
  // Stored before it is filled, so that the constructor's handler can release it when a later step
  // throws.
  _mesh = mesh;
  KVXPolyMeshCopier::Copy(iMesh, *_mesh);

  if (refine) {
    KVXPolyLocalBisectionRefineOper::BarFilter* filter =
        KVXPolyLocalBisectionRefineOper::NewBarLengthFilter(*_mesh, iRefinementLimit);
    if (filter) {
      {
        // The inner scope ends the refiner before the filter it was given is deleted.
        KVXPolyLocalBisectionRefineOper refiner(*_mesh, filter, nullptr);
        // A pass reports on its last listed triangle only: go on while a pass
        // added triangles, so that no bar longer than the limit is left.
        for (int pass = 0; pass < kMaxRefinementPasses; ++pass) {
          const int before = _mesh->GetNbTriangles();
          const KVXResult code = refiner.Run();
          // An error or the pass limit also ends the loop; the triangles split so far are kept.
          if (code < 0 || _mesh->GetNbTriangles() == before) break;
        }
      }
      delete filter;
    }
  }

  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> vertices(_mesh->GetVertexIterator());
  if (!vertices) return;
  // Vertex numbers may have gaps, hence a table up to the largest one: vertices 2, 5 and 9 give
  // ten entries, with 2 -> 0, 5 -> 1, 9 -> 2 and -1 elsewhere.
  _index.assign(static_cast<std::size_t>(_mesh->GetMaxVertexIndex()) + 1, -1);
  int k = 0;
  for (vertices->Begin(); !vertices->End(); ++*vertices) {
    const int v = vertices->Get();
    if (v >= 0 && v < static_cast<int>(_index.size())) _index[static_cast<std::size_t>(v)] = k;
    ++k;
  }
  // Sized by the mesh's own count, not by k; if the walk gave 4 vertices for a count of 3,
  // position 3 would be turned back to -1 below.
  _records.assign(static_cast<std::size_t>(_mesh->GetNbVertices()), Record());
  // Every position handed out must lie inside the records.
  for (int& position : _index)
    if (position >= static_cast<int>(_records.size())) position = -1;
}

// The sign is tested before the cast to an unsigned index. The pointer stays valid for the layer's
// life, as the records are not resized after Build.
KVXPolyMeshDistanceLayer::Record* KVXPolyMeshDistanceLayer::Find(int iVertex) {
  if (iVertex < 0 || iVertex >= static_cast<int>(_index.size())) return nullptr;
  const int position = _index[static_cast<std::size_t>(iVertex)];
  return position < 0 ? nullptr : &_records[static_cast<std::size_t>(position)];
}

const KVXPolyMeshDistanceLayer::Record* KVXPolyMeshDistanceLayer::Find(int iVertex) const {
  return const_cast<KVXPolyMeshDistanceLayer*>(this)->Find(iVertex);
}

// The facet is stored as given, unlike in SetIdxFacet, which refuses values below 1.
long KVXPolyMeshDistanceLayer::SetData(int iVertex, const double& iDistance, const KVXMathPoint& iProjection,
                                       const Location& iLocation, const int& iFacet) {
  Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  r->distance = iDistance;
  r->projection = iProjection;
  r->location = iLocation;
  r->facet = iFacet;
  return KVX_S_OK;
}

// Leaves the location alone: a record filled only through here still reads LocationUndefined.
long KVXPolyMeshDistanceLayer::SetDistance(int iVertex, const double& iDistance) {
  Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  r->distance = iDistance;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::SetProjection(int iVertex, const KVXMathPoint& iProjection) {
  Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  r->projection = iProjection;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::SetLocation(int iVertex, Location iLocation) {
  Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  r->location = iLocation;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::SetIdxFacet(int iVertex, const int& iFacet) {
  Record* r = Find(iVertex);
  if (!r || iFacet < 1) return KVX_E_FAIL;
  r->facet = iFacet;
  return KVX_S_OK;
}

// On failure the output is left untouched. A stored 0.0 may mean contact or nothing stored yet;
// the location tells which.
long KVXPolyMeshDistanceLayer::GetDistance(int iVertex, double& oDistance) const {
  const Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  oDistance = r->distance;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::GetProjection(int iVertex, KVXMathPoint& oProjection) const {
  const Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  oProjection = r->projection;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::GetLocation(int iVertex, Location& oLocation) const {
  const Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  oLocation = r->location;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::GetIdxFacet(int iVertex, int& oFacet) const {
  const Record* r = Find(iVertex);
  if (!r) return KVX_E_FAIL;
  oFacet = r->facet;
  return KVX_S_OK;
}

long KVXPolyMeshDistanceLayer::GetPolyMesh(KVXIPolyMesh*& oMesh) const {
  oMesh = _mesh;
  if (!_mesh) return KVX_E_FAIL;
  _mesh->AddRef();
  return KVX_S_OK;
}

// The iterator takes its own reference on the mesh, so it can outlive the layer; the caller
// deletes it.
long KVXPolyMeshDistanceLayer::GetIterator(KVXPolyMeshDistanceLayerIterator*& oIterator) const {
  oIterator = nullptr;
  if (!_mesh) return KVX_E_FAIL;
  oIterator = new (std::nothrow) KVXPolyMeshDistanceLayerIterator(_mesh);
  return oIterator ? KVX_S_OK : KVX_E_OUTOFMEMORY;
}

// Works in two walks, first the extremes, then the writing. Distances 1, 4 and 9 have a range of 8
// and become 0, 0.375 and 1. Records never filled count as 0.0 and so pull the minimum down.
long KVXPolyMeshDistanceLayer::ExportToTextureCoordLayer() const {
  if (!_mesh) return KVX_E_FAIL;
  double minimum = 0.0, maximum = 0.0;
  {
    KVXPolyMeshDistanceLayerIterator it(_mesh);
    bool first = true;
    int v = -1;
    for (it.Begin(); !it.End(); it.Next()) {
      double d = 0.0;
      if (it.Get(v) < 0 || GetDistance(v, d) < 0) continue;
      if (first) {
        minimum = maximum = d;
        first = false;
      } else if (d < minimum) {
        minimum = d;
      } else if (d > maximum) {
        maximum = d;
      }
    }
  }
  const double range = maximum - minimum;
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> vertices(_mesh->GetVertexIterator());
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> coordinates(_mesh->GetVertexTextureCoordinateLayer());
  if (!vertices || !coordinates) return KVX_E_FAIL;
  long status = KVX_S_OK;
  for (vertices->Begin(); !vertices->End() && status >= 0; ++*vertices) {
    const int v = vertices->Get();
    double d = 0.0;
    if (GetDistance(v, d) < 0) {
      status = KVX_E_FAIL;
      break;
    }
    // Equal distances all map to 0 rather than to 0 / 0.
    const double t = range > 0.0 ? (d - minimum) / range : 0.0;
    // The first failing write ends the loop; vertices already written keep their new coordinates.
    status = coordinates->Set(v, t, t);
  }
  return status;
}

KVXPolyMeshDistanceLayerIterator::KVXPolyMeshDistanceLayerIterator(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyMeshDistanceLayerIterator::~KVXPolyMeshDistanceLayerIterator() {
  // The vertex iterator goes before the mesh it walks.
  KVXPolyReleasePtr(_vertices);
  KVXPolyReleasePtr(_mesh);
}

bool KVXPolyMeshDistanceLayerIterator::Make() {
  if (!_vertices && _mesh) _vertices = _mesh->GetVertexIterator();
  return _vertices != nullptr;
}

void KVXPolyMeshDistanceLayerIterator::Begin() {
  if (Make()) _vertices->Begin();
}

// True before the first Begin or Get, since neither has made the vertex iterator yet; a loop must
// therefore call Begin before testing End.
bool KVXPolyMeshDistanceLayerIterator::End() const { return !_vertices || _vertices->End(); }

// Without a prior Begin, the first call starts the walk itself and gives the first vertex.
long KVXPolyMeshDistanceLayerIterator::Get(int& oVertex) {
  if (!_vertices) {
    if (!Make()) {
      oVertex = -1;
      return KVX_E_FAIL;
    }
    _vertices->Begin();
  }
  if (_vertices->End()) {
    oVertex = -1;
    return KVX_E_FAIL;
  }
  oVertex = _vertices->Get();
  return KVX_S_OK;
}

void KVXPolyMeshDistanceLayerIterator::Next() {
  if (_vertices && !_vertices->End()) ++*_vertices;
}
