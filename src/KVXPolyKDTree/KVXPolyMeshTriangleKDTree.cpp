/*
 * Builds a KD-tree over the triangles of a mesh, keeps it in step with the mesh's edits and
 * answers queries on it. Initialize binds the observer and the position layer, then builds from
 * all triangles. After that the observer files and removes triangles in the leaves, which marks
 * the leaves that received one as touched. Update walks the tree and splits touched leaves that
 * have grown large enough, on the worker threads when there are some. The leaves store only
 * triangle indices, so corners are read again from the mesh whenever they are needed.
 */
#include "KVXPolyMeshTriangleKDTree.h"

#include <exception>
#include <new>
#include <vector>

#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyRunGuard.h"
#include "KVXMathBox.h"
#include "internal/KVXPolyKDTreeDescent.h"
#include "internal/KVXPolyKDTreeObservers.h"

namespace {

// Holds one reference for the length of a build (the mesh or the layer).
template <class T>
class HeldForBuild {
 public:
  // A null object is accepted and is then neither referenced nor released.
  explicit HeldForBuild(const T* iObject) : _object(iObject) {
    if (_object) _object->AddRef();
  }
  ~HeldForBuild() {
    if (_object) _object->Release();
  }
  HeldForBuild(const HeldForBuild&) = delete;
  HeldForBuild& operator=(const HeldForBuild&) = delete;

 private:
  const T* _object;
};

bool SamePoint(const KVXMathPoint& a, const KVXMathPoint& b) {
  // Exact comparison, with no tolerance.
  return a.GetX() == b.GetX() && a.GetY() == b.GetY() && a.GetZ() == b.GetZ();
}

}  // namespace

// Observer ---------------------------------------------------------------------

KVXResult KVXPolyKDTreeTriangleObserver::ReactToAddTriangle(int iVertexA, int iVertexB, int iVertexC, int iTriangle) {
  KVXMathPoint corners[3];
  // Reads the corners through the vertex indices received, without looking the new triangle up in
  // the mesh.
  const KVXResult r = _tree->GetTriangle(iVertexA, iVertexB, iVertexC, corners);
  if (r < 0) return r;
  return _tree->_tree.AddTriangle(iTriangle, corners);
}

KVXResult KVXPolyKDTreeTriangleObserver::PrepareToRemoveTriangle(int iTriangle) {
  KVXMathPoint corners[3];
  // The triangle must still be readable in the mesh, since its corners are looked up by index.
  const KVXResult r = _tree->GetTriangle(iTriangle, corners);
  if (r < 0) return r;
  return _tree->_tree.RemoveTriangle(iTriangle, corners);
}

KVXResult KVXPolyKDTreeTriangleObserver::ReactToUpdateTriangle(int iTriangle1, int iTriangle2, int iVertex1,
                                                               int iVertex2) {
  // Told before the corner changes: triangle2 still reads with vertex1, as it
  // was filed.
  KVXMathPoint current[3], changed[3];
  // Gives the corners of iTriangle2 twice: as the mesh reads them now, and with the position of
  // iVertex2 wherever iVertex1 stands.
  KVXResult r = _tree->GetTriangle(iTriangle2, iVertex2, iVertex1, current, changed);
  if (r < 0) return r;
  r = _tree->_tree.RemoveTriangle(iTriangle1, current);
  if (r < 0) return r;
  return _tree->_tree.AddTriangle(iTriangle2, changed);
}

// Wrapper ----------------------------------------------------------------------

KVXPolyMeshTriangleKDTree::KVXPolyMeshTriangleKDTree(KVXIPolyMesh& iMesh) : KVXPolyMeshKDTreeBinding(iMesh) {}

KVXPolyMeshTriangleKDTree::~KVXPolyMeshTriangleKDTree() = default;

KVXResult KVXPolyMeshTriangleKDTree::GetTriangle(int iVertexA, int iVertexB, int iVertexC,
                                                 KVXMathPoint* oCorners) const {
  if (!_layer) return KVX_E_FAIL;
  const int v[3] = {iVertexA, iVertexB, iVertexC};
  for (int k = 0; k < 3; ++k) {
    // A failure returns at once; corners already written to oCorners stay.
    const KVXResult r = _layer->Get(v[k], oCorners[k]);
    if (r < 0) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshTriangleKDTree::GetTriangle(int iTriangle, KVXMathPoint* oCorners) const {
  int v[3];
  const KVXResult r = _mesh->GetTriangle(iTriangle, v);
  if (r < 0) return r;
  return GetTriangle(v[0], v[1], v[2], oCorners);
}

KVXResult KVXPolyMeshTriangleKDTree::GetTriangle(int iTriangle, int iNewVertex, int iOldVertex,
                                                 KVXMathPoint* oCurrent, KVXMathPoint* oChanged) const {
  int v[3];
  KVXResult r = _mesh->GetTriangle(iTriangle, v);
  if (r < 0) return r;
  // This call also refuses a null layer, which is why _layer can be used directly below.
  r = GetTriangle(v[0], v[1], v[2], oCurrent);
  if (r < 0) return r;
  KVXMathPoint moved;
  r = _layer->Get(iNewVertex, moved);
  if (r < 0) return r;
  // With vertices 4, 7, 9, old vertex 7 and new vertex 12, only the second corner takes the
  // position of 12.
  for (int k = 0; k < 3; ++k) oChanged[k] = v[k] == iOldVertex ? moved : oCurrent[k];
  return KVX_S_OK;
}

KVXResult KVXPolyMeshTriangleKDTree::Initialize() {
  // The tree is built once. The observer is kept even when a later step of the initialization
  // fails, so a second attempt is refused as well.
  if (IsBound() || _tree.GetRoot()) return KVX_E_FAIL;
  if (const KVXResult settings = _tree.CheckSettings(); settings < 0) return settings;
  return KVXPolyGuardedRun("KVXPolyMeshTriangleKDTree::Initialize", [this] { return InitializeTree(); });
}

KVXResult KVXPolyMeshTriangleKDTree::InitializeTree() {
  // Comes before any corner is read, because GetTriangle needs the layer that Bind takes. A failed
  // allocation passes null, which Bind turns into the out-of-memory code.
  KVXResult r = Bind(new (std::nothrow) KVXPolyKDTreeTriangleObserver(*this));
  if (r < 0) return r;
  KVXIPolyMeshTriangleIterator* iterator = _mesh->GetTriangleIterator();
  if (!iterator) return KVX_E_FAIL;
  KVXMathBox box;
  r = _mesh->GetBoundingBox(box);
  if (r < 0) {
    iterator->Release();
    return r;
  }
  HeldForBuild<KVXIPolyMesh> meshHeld(_mesh);
  HeldForBuild<KVXIPolySurfaceVertexPositionConstLayer> layerHeld(_layer);
  std::vector<PolyTriangleKDTree::TrianglePolygon> polygons;
  try {
    // A negative triangle count is taken as zero, or the cast would ask for a huge block.
    polygons.reserve(static_cast<std::size_t>(_mesh->GetNbTriangles() > 0 ? _mesh->GetNbTriangles() : 0));
    for (; !iterator->End(); ++*iterator) {
      const int t = iterator->Get();
      KVXMathPoint corners[3];
      r = GetTriangle(t, corners);
      if (r < 0) break;
      polygons.emplace_back(t, corners);
    }
  } catch (...) {
    // The iterator has no owner object, so it is released by hand before the exception goes on to
    // the guarded run in Initialize.
    iterator->Release();
    throw;
  }
  iterator->Release();
  // A corner that could not be read ended the loop early; no tree is built from a partial list.
  if (r < 0) return r;
  Box root;
  box.GetMin().GetCoord(root.corner[0]);
  box.GetMax().GetCoord(root.corner[1]);
  return _tree.Build(root, polygons);
}

// Calls iStep on each leaf side present when its node is reached, with the box of that side, going
// down the low side and stacking high nodes for later. A subtree that a step puts in place of a
// leaf is not entered. Each side's leaf flag is read before that side's step is called, because a
// queued step may change it from another thread. Returns the first negative status, otherwise the
// status of the last step, or KVX_S_FALSE for an empty tree.
template <class Step>
KVXResult KVXPolyMeshTriangleKDTree::TraverseLeaves(const Box& iRootBox, Step&& iStep) {
  Node* node = _tree._root;
  if (!node) return KVX_S_FALSE;
  // One stack per thread, kept between calls so that its memory is reused; it must therefore be
  // empty again on return.
  thread_local std::vector<std::pair<Node*, Box>> stack;
  KVXResult status = KVX_S_FALSE;
  Box box = iRootBox;
  for (;;) {
    const int a = node->axis;
    Box low = box, high = box;
    // With x from 0 to 10 and a cut at 4, the low box covers 0 to 4 and the high box 4 to 10; the
    // other axes stay as they are.
    low.corner[1][a] = node->cut;
    high.corner[0][a] = node->cut;
    bool pop = true;
    if (!node->IsLeaf(0)) {
      if (!node->IsLeaf(1)) {
        try {
          stack.emplace_back(node->child[1].node, high);
        } catch (const std::bad_alloc&) {
          status = KVX_E_OUTOFMEMORY;
        }
      } else {
        status = iStep(*node, std::uint8_t{1}, high);
      }
      if (status >= 0) {
        node = node->child[0].node;
        box = low;
        pop = false;
      }
    } else {
      // The step may turn child 0 into a node: child 1 is looked at afresh.
      const bool highIsLeaf = node->IsLeaf(1);
      Node* highNode = highIsLeaf ? nullptr : node->child[1].node;
      status = iStep(*node, std::uint8_t{0}, low);
      if (status >= 0) {
        if (!highIsLeaf) {
          node = highNode;
          box = high;
          pop = false;
        } else {
          status = iStep(*node, std::uint8_t{1}, high);
        }
      }
    }
    if (status < 0) break;
    if (pop) {
      if (stack.empty()) break;
      node = stack.back().first;
      box = stack.back().second;
      stack.pop_back();
    }
  }
  // A failed step leaves nodes on the stack, which the next walk on this thread would otherwise
  // visit.
  stack.clear();
  return status;
}

// Replaces a leaf by a subtree when a cut is worth it, and otherwise leaves it in place. Every
// return clears the touched flag, even after a failure, so the leaf is not tried again until
// another insertion marks it.
KVXResult KVXPolyMeshTriangleKDTree::RebuildLeaf(Node& ioNode, std::uint8_t iSide, const Box& iBox) {
  KVXPolyTriangleKDTree<int>::Leaf* leaf = ioNode.child[iSide].leaf;
  const std::size_t delta = _tree._minTriangleDelta;
  // With a minimum delta of 8, a leaf of 15 triangles stays as it is and one of 16 is examined.
  if (!leaf || leaf->count < 2 * delta) {
    ioNode.touched[iSide] = 0;
    return KVX_S_FALSE;
  }
  const double tol = _tree._tolerance;
  KVXResult result = KVX_S_OK;
  using Job = KVXPolyTriangleKDTree<int>::BuildJob;
  Job job{&ioNode, iSide, iBox, {}};
  try {
    job.polygons.reserve(leaf->count);
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
      const int t = leaf->Slots()[i];
      KVXMathPoint corners[3];
      result = GetTriangle(t, corners);
      if (result < 0) {
        ioNode.touched[iSide] = 0;
        return result;
      }
      PolyTriangleKDTree::TrianglePolygon polygon(t, corners);
      for (int a = 0; a < 3; ++a) {
        // Trims the triangle to the leaf's box widened by the tolerance, so the cut is chosen from
        // the part inside this leaf. A failed clip is thrown to reach the handler below, which
        // reports it as out of memory.
        if (!polygon.ClipInPlace(a, iBox.corner[0][a] - tol, true) ||
            !polygon.ClipInPlace(a, iBox.corner[1][a] + tol, false))
          throw std::bad_alloc();
      }
      polygon.ComputeBox();
      job.polygons.push_back(std::move(polygon));
    }
    std::uint8_t axis = 0;
    double cut = 0.0;
    std::size_t low = 0, high = 0;
    if (_tree.BuildCut(iBox, job.polygons, axis, cut, low, high) >= delta) {
      // With worker threads no local job list is passed; without them the jobs are collected in a
      // list and run here, before the old leaf is freed.
      if (_tree.HasWorkerThreads()) {
        result = _tree.BuildNode(job, axis, cut, low, high, nullptr);
      } else {
        std::vector<Job> jobs;
        result = _tree.BuildNode(job, axis, cut, low, high, &jobs);
        if (result >= 0) result = _tree.RunInline(jobs);
      }
      // The leaf goes once the node has taken its place.
      if (!ioNode.IsLeaf(iSide)) KVXPolyTriangleKDTree<int>::FreeLeaf(leaf);
    }
  } catch (const std::bad_alloc&) {
    result = KVX_E_OUTOFMEMORY;
  }
  ioNode.touched[iSide] = 0;
  return result;
}

KVXResult KVXPolyMeshTriangleKDTree::RebuildTouchedLeaf(Node& ioNode, std::uint8_t iSide, const Box& iBox) {
  if (!ioNode.touched[iSide]) return KVX_S_FALSE;
  if (!_tree.HasWorkerThreads()) return RebuildLeaf(ioNode, iSide, iBox);
  Node* node = &ioNode;
  // The box is captured by value because the walk's own box changes or ends before the task runs.
  // The node is captured by address, so it must stay alive until WaitForCompletion returns.
  return _tree.QueueCall([this, node, iSide, iBox]() -> KVXResult { return RebuildLeaf(*node, iSide, iBox); });
}

KVXResult KVXPolyMeshTriangleKDTree::Update() {
  if (!_tree.GetRoot()) return KVX_S_FALSE;
  KVXMathBox box;
  KVXResult result = _mesh->GetBoundingBox(box);
  if (result < 0) return result;
  // Both references last until this method returns, and so beyond the wait for the queued tasks,
  // which read the mesh and the layer.
  HeldForBuild<KVXIPolyMesh> meshHeld(_mesh);
  HeldForBuild<KVXIPolySurfaceVertexPositionConstLayer> layerHeld(_layer);
  Box root;
  box.GetMin().GetCoord(root.corner[0]);
  box.GetMax().GetCoord(root.corner[1]);
  result = TraverseLeaves(root, [this](Node& n, std::uint8_t side, const Box& b) { return RebuildTouchedLeaf(n, side, b); });
  // The wait is evaluated before result is looked at, so queued tasks are finished even when the
  // walk failed. The walk's own error code then takes precedence over a task's failure.
  if (_tree.HasWorkerThreads() && _tree.WaitForCompletion() < 0 && result >= 0) result = KVX_E_FAIL;
  return result;
}

KVXResult KVXPolyMeshTriangleKDTree::GetTriangles(const KVXMathPoint iCorners[3], double iDistance,
                                                  TriangleSet& ioTriangles) const {
  return _tree.GetTrianglesAroundTriangle(iCorners, iDistance, ioTriangles);
}

namespace {

// The vertical line down from a point: whatever lies below a cut along z may be
// under the point; along x and y the sides that hold the point's coordinate.
struct VerticalQuery {
  using State = KVXPolyKDTreeNoState;
  using Node = KVXPolyBaseKDTree<int>::Node;
  const KVXMathPoint& point;
  void Sides(const Node& iNode, const State&, bool& oLow, bool& oHigh) const {
    const int a = iNode.axis;
    const double p = point[a], cut = iNode.cut;
    // For a cut at 5 along x, a point at 3 goes low, at 8 high, and at exactly 5 to both sides.
    // Along z the low side is always visited: a point at 3 goes low only, a point at 8 to both.
    oLow = a == 2 || !(p > cut);
    oHigh = !(cut > p);
  }
  // The query carries nothing from node to node, so there is nothing to copy or narrow here.
  bool CopyForHigh(const Node&, const State&, State&) const { return true; }
  bool NarrowToLow(const Node&, State&) const { return true; }
  bool NarrowToHigh(const Node&, State&) const { return true; }
};

}  // namespace

template <class LeafTest>
KVXResult KVXPolyMeshTriangleKDTree::TraverseVertical(const KVXMathPoint& iPoint, LeafTest&& iTest) const {
  return KVXPolyKDTreeDescend(_tree._root, VerticalQuery{iPoint}, KVXPolyKDTreeNoState{}, iTest);
}

// Visits the leaves that the vertical line down from the vertex can meet and keeps one triangle,
// replacing it whenever the comparison along that line prefers a candidate. With no candidate it
// writes 0 to oTriangle and returns KVX_S_FALSE; on an error oTriangle is left untouched.
KVXResult KVXPolyMeshTriangleKDTree::GetTriangleBelow(const KVXPolyExactArithmetic& iArithmetic, int iVertex,
                                                      int& oTriangle) const {
  if (!_layer) return KVX_E_FAIL;
  KVXMathPoint p;
  KVXResult r = _layer->Get(iVertex, p);
  if (r < 0) return r;
  // Doubles as the flag for a triangle found, which relies on triangle indices being nonzero.
  int kept = 0;
  KVXMathPoint keptCorners[3];
  const auto test = [&](Node& n, std::uint8_t side) -> KVXResult {
    const KVXPolyTriangleKDTree<int>::Leaf* leaf = n.child[side].leaf;
    if (!leaf) return KVX_E_FAIL;
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
      const int t = leaf->Slots()[i];
      KVXMathPoint c[3];
      const KVXResult read = GetTriangle(t, c);
      if (read < 0) return read;
      // Leaves out triangles with a corner at the vertex's position, among them those that use the
      // vertex itself.
      if (SamePoint(c[0], p) || SamePoint(c[1], p) || SamePoint(c[2], p)) continue;
      // The winding of the triangle seen along z. Multiplying the tests below by it makes them
      // independent of the corner order; 0 means a vertical or degenerate triangle, which has no
      // interior in this projection.
      const int o = iArithmetic.Orientation2D(c[0], c[1], c[2]);
      if (o == 0) continue;
      // The point is outside as soon as it lies on the wrong side of one edge. A product of 0
      // passes, so a point exactly on an edge or corner in the projection still counts as covered.
      if (iArithmetic.Orientation2D(c[2], c[0], p) * o < 0 || iArithmetic.Orientation2D(c[0], c[1], p) * o < 0 ||
          iArithmetic.Orientation2D(c[1], c[2], p) * o < 0)
        continue;
      // A point in the plane of the triangle gives 0 and is kept as well.
      if (iArithmetic.Orientation3D(c[0], c[1], c[2], p) * o < 0) continue;
      // keptCorners is filled only once a triangle has been kept, so the first candidate skips the
      // comparison.
      if (kept && iArithmetic.CompareTrianglesAlongVerticalRay(p, keptCorners, c) != 1) continue;
      kept = t;
      for (int k = 0; k < 3; ++k) keptCorners[k] = c[k];
    }
    return KVX_S_OK;
  };
  try {
    r = TraverseVertical(p, test);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  if (r < 0) return r;
  oTriangle = kept;
  return kept ? KVX_S_OK : KVX_S_FALSE;
}
