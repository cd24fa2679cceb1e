/*
 * Arranges closed hull meshes by containment and finds the hulls around a point. AddHull wraps a
 * mesh in a record, which waits in a list of solids or of cavities, by the sign of its volume.
 * SelectHulls walks down from a node, and Classify places the waiting records of each node it
 * reaches, so untouched branches cost nothing. A record belongs to one list or one node at a time,
 * which is what lets the destructor delete each just once.
 */
#include <algorithm>
#include <new>

#include "KVXIPolyFastMesh.h"
#include "KVXIPolyMesh.h"
#include "KVXMathBox.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXPolyVoxelConvexHullObserver.h"
#include "KVXTolerance.h"
#include "internal/KVXVCHOutputHullTree.h"

namespace {

class HullIterator : public KVXVCHullIterator {
 public:
  explicit HullIterator(KVXVCHOutputHullTreeNodeImp* iNode) : _node(iNode) {}
  void Release() override { delete this; }
  void Begin() override { _position = 0; }
  // A node with two children is walked through positions 0, 1 and 2, and ends at 3.
  bool IsEnd() override { return _position > _node->GetNbChildren(); }
  KVXVCHullIterator* Next() override {
    ++_position;
    return this;
  }
  KVXIPolyMesh* GetHull() const override {
    if (_position == 0) return _node->GetMesh();
    if (_position < 0 || _position > _node->GetNbChildren()) return nullptr;
    return _node->GetChild(_position - 1)->GetMesh();
  }
  // The cast picks the const overload; a plain call would come back to this one forever.
  KVXIPolyMesh* GetHull() override { return static_cast<const HullIterator*>(this)->GetHull(); }

 private:
  ~HullIterator() override = default;
  KVXVCHOutputHullTreeNodeImp* _node;
  int _position = 0;
};

}  // namespace

// Holds a reference on the mesh for the life of the record. Without a mesh the volume stays at
// minus infinity, which files the record as a cavity.
KVXVCHOutputHull::KVXVCHOutputHull(KVXIPolyMesh* iMesh)
    : mesh(iMesh), signedVolume(-KVXMathInfinite), boxVolume(KVXMathInfinite) {
  if (!mesh) return;
  mesh->AddRef();
  fastMesh = KVXIPolyFastMesh::New(*mesh, KVXIPolyFastMesh::UseVoxelTree, -1.0);
  KVXMathBox box;
  if (KVXSucceeded(mesh->GetBoundingBox(box)) && !box.IsEmpty()) {
    const KVXMathVector d = box.GetDiagonal();
    boxVolume = d.GetX() * d.GetY() * d.GetZ();
  }
  double volume = 0.0;
  if (KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator()) {
    for (it->Begin(); !it->End(); ++*it) {
      KVXMathPoint p[3];
      if (mesh->GetTrianglePositions(it->Get(), p) != KVX_S_OK) continue;
      const KVXMathVector u = p[1] - p[0], v = p[2] - p[0];
      const KVXMathVector n = u.Cross(v);
      // Adds the signed tetrahedron between the origin and the triangle: (1,0,0), (0,1,0), (0,0,1)
      // gives 1/6. Over a closed mesh the choice of origin cancels out, and the sum is negative
      // when the triangles face inward.
      volume += (p[0].GetX() * n.GetX() + p[0].GetY() * n.GetY() + p[0].GetZ() * n.GetZ()) / 6.0;
    }
    it->Release();
  }
  signedVolume = volume;
}

KVXVCHOutputHull::~KVXVCHOutputHull() {
  delete fastMesh;
  if (mesh) mesh->Release();
}

KVXVCHullSelector* KVXPolyVoxelConvexHull::NewHullSelector(KVXPolyVoxelConvexHullObserver* iObserver) {
  return new (std::nothrow) KVXVCHOutputHullTreeNodeImp(iObserver);
}

KVXVCHOutputHullTreeNodeImp::KVXVCHOutputHullTreeNodeImp(KVXPolyVoxelConvexHullObserver* iObserver)
    : _observer(iObserver) {}

// Takes ownership of iHull, which must not be null.
KVXVCHOutputHullTreeNodeImp::KVXVCHOutputHullTreeNodeImp(KVXVCHOutputHullTreeNodeImp* iParent, KVXVCHOutputHull* iHull)
    : _parent(iParent), _hull(iHull), _isOuter(iHull->signedVolume >= 0 ? 1 : 0) {}

KVXVCHOutputHullTreeNodeImp::~KVXVCHOutputHullTreeNodeImp() {
  delete _hull;
  for (KVXVCHOutputHull* r : _inner) delete r;
  for (KVXVCHOutputHull* r : _outer) delete r;
  for (KVXVCHOutputHullTreeNodeImp* c : _children) delete c;
}

KVXIPolyMesh* KVXVCHOutputHullTreeNodeImp::GetMesh() const { return _hull ? _hull->mesh : nullptr; }

// Returns 0 in all cases, also when the mesh is null or the record cannot be allocated.
long KVXVCHOutputHullTreeNodeImp::AddHull(KVXIPolyMesh* iHull) {
  if (!iHull) return 0;
  KVXVCHOutputHull* record = new (std::nothrow) KVXVCHOutputHull(iHull);
  if (!record) return 0;
  Insert(record);
  return 0;
}

// The top accepts everything without a test; other nodes compare the record with their own hull.
// On false the caller keeps the record and must file it elsewhere.
bool KVXVCHOutputHullTreeNodeImp::Insert(KVXVCHOutputHull* iRecord) {
  _classified = 0;
  if (!_parent) {
    (iRecord->signedVolume >= 0 ? _outer : _inner).push_back(iRecord);
    _needsSort = 1;
    return true;
  }
  // Without both fast meshes nothing can be compared, so the record is refused.
  if (!_hull->fastMesh || !iRecord->fastMesh) return false;
  switch (KVXIPolyFastMesh::FindContainment(*_hull->fastMesh, *iRecord->fastMesh)) {
    // The new hull surrounds this one: it takes over the node, and the former hull goes to the
    // list below it.
    case KVXIPolyFastMesh::Mesh1InsideMesh2:
      (_isOuter ? _outer : _inner).push_back(_hull);
      _hull = iRecord;
      return true;
    case KVXIPolyFastMesh::Mesh2InsideMesh1:
    // Of two coinciding hulls, the one already in place stays above.
    case KVXIPolyFastMesh::MeshesCoincide:
      (iRecord->signedVolume >= 0 ? _outer : _inner).push_back(iRecord);
      return true;
    default:
      return false;
  }
}

void KVXVCHOutputHullTreeNodeImp::AddChild(KVXVCHOutputHull* iRecord) {
  auto* child = new KVXVCHOutputHullTreeNodeImp(this, iRecord);
  // Hulls nested in the new child may still wait in its ancestors' lists: it
  // gathers them when a descent first reaches it.
  child->_classified = 0;
  _children.push_back(child);
}

// First takes from the ancestors' lists what belongs in this node, then turns its own list into
// children. For a solid S1 with a cavity C1 around a solid S2, S1 fetches C1 from the top, and C1
// later fetches S2 from the list of S1.
void KVXVCHOutputHullTreeNodeImp::Classify() {
  if (_classified) return;
  // A solid gathers cavities, the top or a cavity gathers solids.
  const auto listOf = [this](KVXVCHOutputHullTreeNodeImp* n) -> std::vector<KVXVCHOutputHull*>& {
    return _isOuter ? n->_inner : n->_outer;
  };
  for (KVXVCHOutputHullTreeNodeImp* a = _parent; a; a = a->_parent) {
    std::vector<KVXVCHOutputHull*>& list = listOf(a);
    std::vector<KVXVCHOutputHull*> kept;
    std::vector<KVXVCHOutputHull*> offered;
    // The list is emptied first, so that it can be refilled with the refused records in their old
    // order.
    offered.swap(list);
    for (KVXVCHOutputHull* r : offered)
      if (!Insert(r)) kept.push_back(r);
    // Insert may have filed records back into this node only; the ancestor
    // keeps what this node did not take.
    list.insert(list.begin(), kept.begin(), kept.end());
  }
  std::vector<KVXVCHOutputHull*>& own = listOf(this);
  while (!own.empty()) {
    KVXVCHOutputHull* r = own.front();
    own.erase(own.begin());
    bool taken = false;
    // The first child that accepts the record ends the search; if none does, the record becomes a
    // child itself.
    for (KVXVCHOutputHullTreeNodeImp* c : _children)
      if ((taken = c->Insert(r))) break;
    if (!taken) AddChild(r);
  }
  // Must come last, since Insert clears the flag on each call.
  _classified = 1;
}

KVXVCHullIterator* KVXVCHOutputHullTreeNodeImp::SelectHulls(const KVXMathPoint& iPoint) {
  if (_observer) _observer->ReactToSelectHulls(iPoint);
  if (_needsSort) {
    // Solids come smallest first, but cavities largest first, as their volumes are negative: -8
    // before -1.
    const auto byVolume = [](const KVXVCHOutputHull* a, const KVXVCHOutputHull* b) {
      return a->signedVolume < b->signedVolume;
    };
    std::stable_sort(_inner.begin(), _inner.end(), byVolume);
    std::stable_sort(_outer.begin(), _outer.end(), byVolume);
    _needsSort = 0;
  }
  KVXVCHOutputHullTreeNodeImp* n = this;
  for (;;) {
    n->Classify();
    KVXVCHOutputHullTreeNodeImp* next = nullptr;
    for (KVXVCHOutputHullTreeNodeImp* c : n->_children) {
      // A child whose test fails or that has no fast mesh is not entered.
      int position = KVXIPolyFastMesh::PositionError;
      if (c->_hull && c->_hull->fastMesh && KVXSucceeded(c->_hull->fastMesh->ClassifyPoint(iPoint, position)) &&
          position == KVXIPolyFastMesh::PointInside) {
        next = c;
        break;
      }
    }
    if (!next) break;
    n = next;
  }
  // The node reached has been classified, so its children are in place for the iterator.
  KVXVCHullIterator* it = new (std::nothrow) HullIterator(n);
  if (_observer) _observer->ReactToSelectResult(it);
  return it;
}

KVXVCHullIterator* KVXVCHOutputHullTreeNodeImp::SelectOuterHulls() {
  // Relies on no hull holding a point at infinity, so the descent stops at this node.
  return SelectHulls(KVXMathPoint(KVXMathInfinite, KVXMathInfinite, KVXMathInfinite));
}

void KVXVCHOutputHullTreeNodeImp::Release() {
  if (_observer) _observer->ReactToRunEnd();
  // Climbs to the top, so that a call on any node destroys the whole tree.
  KVXVCHOutputHullTreeNodeImp* top = this;
  while (top->_parent) top = top->_parent;
  delete top;
}
