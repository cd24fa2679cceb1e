/*
 * Finds the smallest squared distance between two placed triangle meshes and a point on each where
 * it is reached. Each mesh becomes a data set that transforms its vertices once and hands out
 * triangles as elements, each naming three slots in that position array. For a pair of elements,
 * ElementToElementUpperBound gives a cheap bound and ElementToElementDistance a full record, which
 * UpdateDistanceIfNeeded keeps in _result when it is closer. A set needs SetMesh before
 * Initialize, and attached sets must be of the type defined here, because the pair methods cast
 * them without a check.
 */
#include "KVXPolyMeshDistanceMin.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "KVXPolyHeldRef.h"
#include "KVXPolyMathGeoDistanceUtil.h"
#include "KVXPolyRunGuard.h"

namespace {

// Adds to the base's ceiling distance the two points that realise it, so distance and points
// travel as one.
class KVXPolyMeshDistanceMinRecord : public GenericDistanceMinOper_Distance {
 public:
  KVXMathPoint point1{0.0, 0.0, 0.0};
  KVXMathPoint point2{0.0, 0.0, 0.0};
};

// A triangle: the slots of its corners in its set's transformed positions.
class KVXPolyMeshDistanceMinTriangle : public GenericDistanceMinOper_Element {
 public:
  const KVXMathBox* GetBox() const override { return &box; }
  int slots[3] = {0, 0, 0};
  KVXMathBox box;
};

// One mesh as the engine sees it. It holds references on the mesh, its position layer and a
// triangle iterator that is started in SetMesh and only moves forward afterwards.
class KVXPolyMeshDistanceMinSet : public GenericDistanceMinOper_DataSet {
 public:
  // KVX_E_FAIL when a mesh is held already or iMesh is null.
  KVXResult SetMesh(KVXIPolyMesh* iMesh, const KVXMathTransformation* iTransformation) {
    if (_mesh || !iMesh) return KVX_E_FAIL;
    _mesh = iMesh;
    _mesh->AddRef();
    _positionLayer = _mesh->GetVertexPositionConstLayer();
    _triangles = _mesh->GetTriangleIterator();
    if (_triangles) _triangles->Begin();
    if (iTransformation) _transformation = *iTransformation;
    return KVX_S_OK;
  }

  // Positions, slot table and box must be ready before the base's Initialize, because GetNextElt
  // and GetBox serve from them.
  KVXResult Initialize() override {
    if (!_mesh || !_positionLayer) return KVX_E_FAIL;
    // A set is filled once: any size but -1 means it has been initialised already.
    if (SizeOfSet() != -1) return KVX_E_FAIL;
    KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> vertices(_mesh->GetVertexIterator());
    if (!vertices) return KVX_E_FAIL;
    _positions.clear();
    _positions.reserve(static_cast<std::size_t>(std::max(0, _mesh->GetNbVertices())));
    // Asked once for the whole mesh; an identity leaves the coordinates exactly as read, with no
    // rounding from a product.
    const bool identity = _transformation.IsIdentity();
    int largest = 0;
    for (vertices->Begin(); !vertices->End(); ++*vertices) {
      const int v = vertices->Get();
      KVXMathPoint p;
      if (_positionLayer->Get(v, p) < 0) return KVX_E_FAIL;
      if (!identity) p = _transformation * p;
      // Tested after the transformation, so a product that overflows is refused as well as a bad
      // input position.
      if (!p.IsFinite()) return KVX_E_INVALIDARG;
      _positions.push_back(p);
      largest = std::max(largest, v);
    }
    _index.assign(static_cast<std::size_t>(largest) + 1, -1);
    int k = 0;
    // This second walk must visit the vertices in the order of the first, since k stands for the
    // place in _positions. Vertices 1, 2 and 5 get slots 0, 1 and 2 in a table of six entries.
    for (vertices->Begin(); !vertices->End(); ++*vertices) _index[static_cast<std::size_t>(vertices->Get())] = k++;
    _box.SetToEmpty();
    for (const KVXMathPoint& p : _positions) _box.AddInside(p);
    const KVXResult code = GenericDistanceMinOper_DataSet::Initialize();
    // The swap gives the memory back, which clear() would not have to do. Elements hold slots by
    // now, so vertex numbers are no longer looked up.
    std::vector<int>().swap(_index);
    return code;
  }

  KVXResult GetBox(KVXMathBox& oBox) override {
    oBox = _box;
    return KVX_S_OK;
  }
  int CountElements() override { return _mesh ? _mesh->GetNbFacets() : 0; }
  // Hands out a new element that the caller owns. The iterator moves on before the corners are
  // looked up, so a triangle that fails is not met again. Null means the end, an unreadable
  // triangle or a corner without a slot.
  GenericDistanceMinOper_Element* GetNextElt() override {
    if (!_mesh || !_positionLayer || !_triangles || _triangles->End()) return nullptr;
    const int t = _triangles->Get();
    ++*_triangles;
    int v[3] = {0, 0, 0};
    if (_mesh->GetTriangle(t, v) < 0) return nullptr;
    auto* e = new KVXPolyMeshDistanceMinTriangle();
    for (int k = 0; k < 3; ++k) {
      const int slot = v[k] >= 0 && v[k] < static_cast<int>(_index.size()) ? _index[static_cast<std::size_t>(v[k])] : -1;
      if (slot < 0) {
        delete e;
        return nullptr;
      }
      e->slots[k] = slot;
      e->box.AddInside(_positions[static_cast<std::size_t>(slot)]);
    }
    return e;
  }
  // Works from the stored slots and placed positions, so it does not need the slot table.
  KVXPolyVoxelPartitionIterator* NewVoxelIterator(int iIndex, const KVXPolyVoxelPartition& iPartition) override {
    const auto* e = static_cast<const KVXPolyMeshDistanceMinTriangle*>(GetElement(iIndex));
    if (!e) return nullptr;
    return new KVXPolyVoxelPartitionIteratorTriangle(iPartition, Position(e->slots[0]), Position(e->slots[1]),
                                                     Position(e->slots[2]));
  }

  // No range check: GetNextElt gives an element only slots that it found in the table.
  const KVXMathPoint& Position(int iSlot) const { return _positions[static_cast<std::size_t>(iSlot)]; }
  bool HasMesh() const { return _mesh != nullptr; }

 protected:
  ~KVXPolyMeshDistanceMinSet() override {
    // The iterator and the layer were obtained from the mesh, so they are released before it.
    KVXPolyReleasePtr(_triangles);
    KVXPolyReleasePtr(_positionLayer);
    KVXPolyReleasePtr(_mesh);
  }

 private:
  KVXIPolyMesh* _mesh = nullptr;
  KVXMathTransformation _transformation;
  KVXMathBox _box;
  KVXIPolySurfaceVertexPositionConstLayer* _positionLayer = nullptr;
  KVXIPolyMeshTriangleIterator* _triangles = nullptr;
  // Placed positions in vertex walk order; elements refer to them by slot, so the order must not
  // change once elements exist.
  std::vector<KVXMathPoint> _positions;
  std::vector<int> _index;  // vertex number -> slot, during Initialize only
};

}  // namespace

KVXPolyMeshDistanceMin::KVXPolyMeshDistanceMin(const KVXTolerance& iTolerance)
    : KVXPolyBodyDistanceMinGeneric(iTolerance) {
  // Result gives its distance no default. Starting from the large ceiling lets the first record
  // below it win.
  _result.distance = GenericDistanceMinOper_Distance::GetDefaultCeilingDistance();
}

KVXPolyMeshDistanceMin::~KVXPolyMeshDistanceMin() = default;

long KVXPolyMeshDistanceMin::Initialize(KVXIPolyMesh* iMesh1, KVXIPolyMesh* iMesh2,
                                        const KVXMathTransformation* iTransformation1,
                                        const KVXMathTransformation* iTransformation2) {
  if (_firstSet || _secondSet || !iMesh1 || !iMesh2) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyMeshDistanceMin::Initialize", [&]() -> KVXResult {
    auto* first = new KVXPolyMeshDistanceMinSet();
    KVXPolyMeshDistanceMinSet* second = new (std::nothrow) KVXPolyMeshDistanceMinSet();
    if (!second) {
      first->Release();
      return KVX_E_FAIL;
    }
    // Neither call can refuse: the sets are new and the meshes were checked for null. A missing
    // position layer only shows when the set is initialised.
    first->SetMesh(iMesh1, iTransformation1);
    second->SetMesh(iMesh2, iTransformation2);
    // Attached before the engine's Initialize, which takes no arguments and works on these
    // members.
    _firstSet = first;
    _secondSet = second;
    return KVXPolyBodyDistanceMinGeneric::Initialize();
  });
}

GenericDistanceMinOper_DataSet* KVXPolyMeshDistanceMin::BuildDetachedDataSet(KVXIPolyMesh* iMesh,
                                                                             const KVXMathTransformation* iTransformation) {
  if (!iMesh) return nullptr;
  KVXPolyMeshDistanceMinSet* set = new (std::nothrow) KVXPolyMeshDistanceMinSet();
  if (!set) return nullptr;
  KVXPolyGuardedRun("KVXPolyMeshDistanceMin::BuildDetachedDataSet", [&]() -> KVXResult {
    set->SetMesh(iMesh, iTransformation);
    return set->Initialize();
  });
  return set;
}

double KVXPolyMeshDistanceMin::GetMinimalDistance() const { return _result.distance; }

// Succeeds even before a Run, with the large default distance and both points at the origin, so a
// caller must look at the distance first.
long KVXPolyMeshDistanceMin::GetResults(double& oSquaredDistance, KVXMathPoint& oPoint1, KVXMathPoint& oPoint2) const {
  oSquaredDistance = _result.distance;
  oPoint1 = _result.point1;
  oPoint2 = _result.point2;
  return KVX_S_OK;
}

void KVXPolyMeshDistanceMin::Reboot() {
  KVXPolyBodyDistanceMinGeneric::Reboot();
  // The points keep their previous values until a closer record replaces them.
  _result.distance = GenericDistanceMinOper_Distance::GetDefaultCeilingDistance();
}

// The least of the nine corner-to-corner squared distances. Corners belong to their triangles, so
// the true distance cannot be larger. For (0,0,0), (4,0,0), (0,4,0) against a triangle whose
// lowest corner is (1,1,1), the others being far above, the bound is 3 while the true value is 1.
double KVXPolyMeshDistanceMin::ElementToElementUpperBound(const GenericDistanceMinOper_Element& iFirst,
                                                          const GenericDistanceMinOper_Element& iSecond) const {
  const auto* s1 = static_cast<const KVXPolyMeshDistanceMinSet*>(_firstSet);
  const auto* s2 = static_cast<const KVXPolyMeshDistanceMinSet*>(_secondSet);
  const auto& t1 = static_cast<const KVXPolyMeshDistanceMinTriangle&>(iFirst);
  const auto& t2 = static_cast<const KVXPolyMeshDistanceMinTriangle&>(iSecond);
  double best = s1->Position(t1.slots[0]).SquareDistanceTo(s2->Position(t2.slots[0]));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) best = std::min(best, s1->Position(t1.slots[i]).SquareDistanceTo(s2->Position(t2.slots[j])));
  return best;
}

// The caller owns the record. When the computation fails, the record keeps the ceiling it was
// built with; null is returned only for a missing set or mesh, or when memory runs out.
GenericDistanceMinOper_Distance* KVXPolyMeshDistanceMin::ElementToElementDistance(
    const GenericDistanceMinOper_Element& iFirst, const GenericDistanceMinOper_Element& iSecond) const {
  const auto* s1 = static_cast<const KVXPolyMeshDistanceMinSet*>(_firstSet);
  const auto* s2 = static_cast<const KVXPolyMeshDistanceMinSet*>(_secondSet);
  if (!s1 || !s2 || !s1->HasMesh() || !s2->HasMesh()) return nullptr;
  const auto& t1 = static_cast<const KVXPolyMeshDistanceMinTriangle&>(iFirst);
  const auto& t2 = static_cast<const KVXPolyMeshDistanceMinTriangle&>(iSecond);
  const KVXMathPoint a[3] = {s1->Position(t1.slots[0]), s1->Position(t1.slots[1]), s1->Position(t1.slots[2])};
  const KVXMathPoint b[3] = {s2->Position(t2.slots[0]), s2->Position(t2.slots[1]), s2->Position(t2.slots[2])};
  auto* record = new (std::nothrow) KVXPolyMeshDistanceMinRecord();
  if (!record) return nullptr;
  // The engine's tolerance object takes precedence over the plain value. With t = 0.01 the call
  // below receives 0.0001 and 0.000001.
  const double t = GetTolerance() ? GetTolerance()->GetCheckedConfusionDistance() : GetToleranceValue();
  double d = 0.0;
  KVXMathPoint p1, p2;
  if (KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(a, b, d, p1, p2, t * t, t * t * t) >= 0 &&
      record->GetCeilingDistance() > d) {
    record->SetCeilingDistance(d);
    record->point1 = p1;
    record->point2 = p2;
  }
  return record;
}

// Returns 0 when the record is taken and 1 when it is not. The comparison is strict: with 4 held,
// another 4 is refused and the earlier points stay, while 3.9 replaces distance and points
// together. Written as a negation, it also refuses a distance that is not a number.
long KVXPolyMeshDistanceMin::UpdateDistanceIfNeeded(const GenericDistanceMinOper_Distance& iDistance) {
  const auto& record = static_cast<const KVXPolyMeshDistanceMinRecord&>(iDistance);
  if (!(_result.distance > record.GetCeilingDistance())) return 1;
  _result.distance = record.GetCeilingDistance();
  _result.point1 = record.point1;
  _result.point2 = record.point2;
  return 0;
}
