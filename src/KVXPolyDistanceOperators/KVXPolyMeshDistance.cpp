/*
 * Computes, for each vertex of a measured mesh, its nearest point on the triangles of a target
 * mesh and stores the result in a KVXPolyMeshDistanceLayer. Initialize creates the layer and two
 * data sets, one over the vertices of the layer's own mesh and one over the target triangles. The
 * overrides at the end give the base engine its box bounds, exact distances and updates, with
 * UpdateDistanceIfNeeded writing the best record per vertex into the layer. The calls go
 * Initialize, Run, GetResult, and Reboot is needed before another Initialize.
 */
#include "KVXPolyMeshDistance.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshDistanceObserver.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXPolyQuellarHook.h"
#include "KVXPolyRunGuard.h"

namespace {

const char* ClassName() {
  static const char* const name = "KVXPolyMeshDistance";
  return name;
}

// A vertex of the measured copy.
class KVXPolyMeshDistanceVertex : public GenericDistanceOper_Element {
 public:
  KVXPolyMeshDistanceVertex(int iVertex, const KVXMathPoint& iPosition) : vertex(iVertex), position(iPosition) {}
  // The vertex number in the mesh, under which results are stored in the layer; it need not equal
  // the element's position in the set.
  int vertex;
  KVXMathPoint position;
};

// A triangle of the target, with its corners read once.
class KVXPolyMeshDistanceTriangle : public GenericDistanceOper_Element_ref {
 public:
  const KVXMathBox* GetBox() const override { return &box; }
  int triangle = 0;
  KVXMathPoint corners[3];
  KVXMathBox box;
};

class KVXPolyMeshDistanceRecord : public GenericDistanceOper_Distance {
 public:
  double GetDistance() const override { return distance; }
  double distance = -1.0;
  KVXMathPoint projection{0.0, 0.0, 0.0};
  // Stays undefined until ElementToElementDistance fills the record; UpdateDistanceIfNeeded turns
  // down a record still in this state.
  KVXPolyMeshDistanceLayer::Location location = KVXPolyMeshDistanceLayer::LocationUndefined;
  int facet = -1;
};

// What both sets hold of their mesh: the mesh, its box and its position layer.
class MeshHolder {
 public:
  MeshHolder() = default;
  MeshHolder(const MeshHolder&) = delete;
  MeshHolder& operator=(const MeshHolder&) = delete;
  // The iterator and the position layer were obtained from the mesh, so the mesh is released last.
  ~MeshHolder() {
    KVXPolyReleasePtr(_iterator);
    KVXPolyReleasePtr(_positions);
    KVXPolyReleasePtr(_mesh);
  }
  // KVX_E_FAIL when a mesh is already held or iMesh is null.
  KVXResult Take(KVXIPolyMesh* iMesh, bool iTriangles) {
    if (_mesh || !iMesh) return KVX_E_FAIL;
    _mesh = iMesh;
    _mesh->AddRef();
    _positions = _mesh->GetVertexPositionConstLayer();
    // The casts give both branches one pointer type, so a single member can walk triangles or
    // vertices.
    _iterator = iTriangles ? static_cast<KVXIPolySurfaceIndexIterator*>(_mesh->GetTriangleIterator())
                           : static_cast<KVXIPolySurfaceIndexIterator*>(_mesh->GetVertexIterator());
    if (_iterator) _iterator->Begin();
    _mesh->GetBoundingBox(_box);
    return KVX_S_OK;
  }
  KVXIPolyMesh* _mesh = nullptr;
  KVXIPolySurfaceVertexPositionConstLayer* _positions = nullptr;
  KVXIPolySurfaceIndexIterator* _iterator = nullptr;
  KVXMathBox _box;
  // Set when an element met a position that is not finite.
  bool _invalid = false;
};

// A data set over a held mesh: fails without a mesh, its layer or its
// iterator, and refuses (after cleaning up) a mesh with a non-finite position.
template <class DataSet>
class KVXPolyMeshHeldSet : public DataSet {
 public:
  KVXResult Initialize() override {
    if (!_held._mesh || !_held._positions || !_held._iterator) return KVX_E_FAIL;
    const KVXResult code = DataSet::Initialize();
    // The flag is checked after the base call because elements are read during it. A base failure
    // keeps its own code; only an otherwise successful result becomes KVX_E_INVALIDARG.
    if (code >= 0 && _held._invalid) {
      this->CleanUp();
      return KVX_E_INVALIDARG;
    }
    return code;
  }
  KVXResult GetBox(KVXMathBox& oBox) override {
    oBox = _held._box;
    return KVX_S_OK;
  }
  MeshHolder _held;
};

class KVXPolyMeshDistanceVertexSet : public KVXPolyMeshHeldSet<GenericDistanceOper_DataSet> {
 public:
  int CountElements() override { return _held._mesh ? _held._mesh->GetNbVertices() : 0; }
  GenericDistanceOper_Element* GetNextElt() override {
    if (!_held._mesh || !_held._positions || !_held._iterator || _held._iterator->End()) return nullptr;
    const int v = _held._iterator->Get();
    // Advanced before the checks, so a vertex that is refused is not read again by the next call.
    ++*_held._iterator;
    KVXMathPoint p;
    if (_held._positions->Get(v, p) < 0) return nullptr;
    if (!p.IsFinite()) {
      _held._invalid = true;
      return nullptr;
    }
    return new KVXPolyMeshDistanceVertex(v, p);
  }
};

class KVXPolyMeshDistanceTriangleSet : public KVXPolyMeshHeldSet<GenericDistanceOper_DataSet_ref> {
 public:
  int CountElements() override { return _held._mesh ? _held._mesh->GetNbFacets() : 0; }
  GenericDistanceOper_Element_ref* GetNextEltRef() override {
    if (!_held._mesh || !_held._positions || !_held._iterator || _held._iterator->End()) return nullptr;
    const int t = _held._iterator->Get();
    ++*_held._iterator;
    int v[3] = {0, 0, 0};
    if (_held._mesh->GetTriangle(t, v) < 0) return nullptr;
    auto* e = new KVXPolyMeshDistanceTriangle();
    e->triangle = t;
    for (int k = 0; k < 3; ++k) {
      const bool read = _held._positions->Get(v[k], e->corners[k]) >= 0;
      if (!read || !e->corners[k].IsFinite()) {
        // Only a position that was read and is not finite marks the set invalid; a failed read
        // just gives null. The element has not been handed out yet, so it is deleted here.
        if (read) _held._invalid = true;
        delete e;
        return nullptr;
      }
      e->box.AddInside(e->corners[k]);
    }
    return e;
  }
  KVXPolyVoxelPartitionIterator* NewVoxelIterator(int iIndex, const KVXPolyVoxelPartition& iPartition) override {
    // The cast relies on GetNextEltRef, which creates nothing but this triangle type.
    const auto* e = static_cast<const KVXPolyMeshDistanceTriangle*>(GetElementRef(iIndex));
    if (!e) return nullptr;
    return new KVXPolyVoxelPartitionIteratorTriangle(iPartition, e->corners[0], e->corners[1], e->corners[2]);
  }
};

}  // namespace

KVXPolyMeshDistance::KVXPolyMeshDistance(const KVXTolerance& iTolerance)
    : KVXPolyBodyDistanceGeneric(iTolerance), _toleranceCopy(iTolerance) {}

KVXPolyMeshDistance::~KVXPolyMeshDistance() { KVXPolyMeshDistance::Reboot(); }

// Takes effect on the layer at the next Initialize, since the limit is passed when the layer is
// built. The observer gets the raw value, while Initialize gives the layer 0 in place of a
// non-finite one.
void KVXPolyMeshDistance::SetRefinementLimit(double iLimit) {
  _refinementLimit = iLimit;
  if (_observer) _observer->ReactToSetRefinementLimit(_refinementLimit);
}

long KVXPolyMeshDistance::Initialize(KVXIPolyMesh* iMeasured, KVXIPolyMesh* iTarget) {
  // Leftovers of an earlier attempt, even a failed one, also block the call until Reboot clears
  // them.
  if (_comparedSet || _referenceSet || _layer || !iMeasured || !iTarget) return KVX_E_FAIL;
  // The flag pairs one Construct with one Destruct in Reboot, even if Initialize is tried again
  // after the layer could not be created.
  if (!_hooked) {
    KVXPolyQuellarHook::Construct(ClassName(), this, _extension);
    _hooked = true;
  }
  if (_observer) {
    _observer->ReactToSetTolerance(_toleranceCopy);
    _observer->ReactToSetRefinementLimit(_refinementLimit);
    _observer->ReactToSetMeshes(iMeasured, iTarget);
  }
  return KVXPolyGuardedRun("KVXPolyMeshDistance::Initialize", [&]() -> KVXResult {
    const double limit = std::isfinite(_refinementLimit) ? _refinementLimit : 0.0;
    _layer = new KVXPolyMeshDistanceLayer(*iMeasured, limit);
    auto* vertices = new KVXPolyMeshDistanceVertexSet();
    // Each set is stored in its member as soon as it exists, so it is not lost if a later step
    // fails or throws.
    _comparedSet = vertices;
    auto* triangles = new KVXPolyMeshDistanceTriangleSet();
    _referenceSet = triangles;
    KVXIPolyMesh* copy = nullptr;
    const long meshCode = _layer->GetPolyMesh(copy);
    if (meshCode < 0) return meshCode;
    KVXPolyHeldRef<KVXIPolyMesh> heldCopy(copy);
    // The vertices come from the layer's mesh rather than from iMeasured, so their numbers match
    // the layer they are written to. Take adds the set's own reference, which keeps the copy alive
    // after heldCopy goes out of scope.
    vertices->_held.Take(copy, false);
    triangles->_held.Take(iTarget, true);
    return KVXPolyBodyDistanceGeneric::Initialize();
  });
}

KVXResult KVXPolyMeshDistance::Run() {
  if (_observer) _observer->ReactToRunStart();
  return KVXPolyBodyDistanceGeneric::Run();
}

// Null until Initialize has created the layer. The caller receives its own reference and must
// release it. The observer learns of the run's end here, not in Run, and is told again on each
// further call.
KVXPolyMeshDistanceLayer* KVXPolyMeshDistance::GetResult() {
  if (!_layer) return nullptr;
  _layer->AddRef();
  if (_observer) {
    _observer->ReactToResult(_layer);
    _observer->ReactToRunEnd();
  }
  return _layer;
}

// The observer is told first and is still passed to Destruct, so its pointer may be cleared only
// afterwards. A layer already handed out by GetResult lives on through the caller's reference.
void KVXPolyMeshDistance::Reboot() {
  if (_observer) _observer->ReactToDestruction();
  if (_hooked) {
    KVXPolyQuellarHook::Destruct(ClassName(), _observer, _extension);
    _hooked = false;
  }
  _observer = nullptr;
  KVXPolyBodyDistanceGeneric::Reboot();
  KVXPolyReleasePtr(_layer);
}

// Squared distance from the vertex to the box, 0 when it lies inside. For the point (5, 0.5, -1)
// and a box from 0 to 1 on each axis, x adds 16, y nothing and z 1, giving 17.
double KVXPolyMeshDistance::ElementToBoxDistance(const GenericDistanceOper_Element& iElement,
                                                 const KVXMathBox& iBox) const {
  const KVXMathPoint& p = static_cast<const KVXPolyMeshDistanceVertex&>(iElement).position;
  double d = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double lo = iBox.GetMin()[a], hi = iBox.GetMax()[a], c = p[a];
    if (c < lo)
      d += (lo - c) * (lo - c);
    else if (c > hi)
      d += (c - hi) * (c - hi);
  }
  return d;
}

double KVXPolyMeshDistance::ElementToElementUpperBound(const GenericDistanceOper_Element& iElement,
                                                       const GenericDistanceOper_Element_ref& iReference) const {
  const KVXMathPoint& p = static_cast<const KVXPolyMeshDistanceVertex&>(iElement).position;
  const auto& t = static_cast<const KVXPolyMeshDistanceTriangle&>(iReference);
  // The corners belong to the triangle, so its nearest point is no farther than the nearest
  // corner. Squared corner distances of 9, 4 and 25 give the bound 4.
  return std::min({p.SquareDistanceTo(t.corners[0]), p.SquareDistanceTo(t.corners[1]),
                   p.SquareDistanceTo(t.corners[2])});
}

GenericDistanceOper_Distance* KVXPolyMeshDistance::ElementToElementDistance(
    const GenericDistanceOper_Element& iElement, const GenericDistanceOper_Element_ref& iReference) const {
  if (!_comparedSet || !_referenceSet) return nullptr;
  const auto& vertex = static_cast<const KVXPolyMeshDistanceVertex&>(iElement);
  const auto& t = static_cast<const KVXPolyMeshDistanceTriangle&>(iReference);
  const double tolerance = GetToleranceValue();
  const KVXPolyPointTriangleDistance distance(tolerance, tolerance);
  KVXPolyPointTriangleDistance::Result r;
  if (distance.Run(vertex.position, t.corners[0], t.corners[1], t.corners[2], r) < 0) return nullptr;
  // The non-throwing form turns a lack of memory into the same null result as a failed
  // computation.
  auto* record = new (std::nothrow) KVXPolyMeshDistanceRecord();
  if (!record) return nullptr;
  record->distance = r.distance;
  KVXMathPoint q(0.0, 0.0, 0.0);
  // The projection is the weighted sum of the corners: weights 0.5, 0.5 and 0 on (0,0,0), (2,0,0)
  // and a third corner give (1,0,0).
  for (int a = 0; a < 3; ++a)
    q[a] = r.weights[0] * t.corners[0][a] + r.weights[1] * t.corners[1][a] + r.weights[2] * t.corners[2][a];
  record->projection = q;
  record->location = r.location == 0 ? KVXPolyMeshDistanceLayer::LocationInside : KVXPolyMeshDistanceLayer::LocationBoundary;
  record->facet = t.triangle;
  return record;
}

long KVXPolyMeshDistance::UpdateDistanceIfNeeded(const GenericDistanceOper_Element* iElement,
                                                 const GenericDistanceOper_Distance& iDistance) {
  if (!iElement || !_layer) return KVX_E_FAIL;
  const int v = static_cast<const KVXPolyMeshDistanceVertex*>(iElement)->vertex;
  const auto& record = static_cast<const KVXPolyMeshDistanceRecord&>(iDistance);
  double stored = 0.0;
  KVXPolyMeshDistanceLayer::Location location = KVXPolyMeshDistanceLayer::LocationUndefined;
  _layer->GetDistance(v, stored);
  if (_layer->GetLocation(v, location) < 0) location = KVXPolyMeshDistanceLayer::LocationUndefined;
  if (record.location == KVXPolyMeshDistanceLayer::LocationUndefined) return 1;
  // An undefined location means the vertex has no result yet, so its stored distance is ignored
  // and the first record is taken. After that only a strictly smaller distance replaces it: with 3
  // stored, another 3 returns 1 and a 2 is written.
  if (location != KVXPolyMeshDistanceLayer::LocationUndefined && !(stored > record.distance)) return 1;
  const long code = _layer->SetData(v, record.distance, record.projection, record.location, record.facet);
  // Success codes are folded into 0, because 1 would read as not better.
  return code < 0 ? code : 0;
}
