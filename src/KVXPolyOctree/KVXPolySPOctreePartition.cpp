/*
 * Sorts the triangles of a mesh into an octree over a cube and keeps that tree current as
 * triangles are added, removed or renumbered. A box must be accepted before a mesh, and the mesh
 * is then split from the root downwards, with a triangle listed in each child it touches. Later
 * additions and removals find their leaves by running the same placement test on the positions
 * they are given. Leaves hold ascending triangle lists in buffers from the memory manager, and
 * each node counts its distinct triangles. A failed allocation sets _failed, after which building
 * and editing are refused.
 */
#include "KVXPolySPOctreePartition.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXMathConstants.h"
#include "KVXPolySPOctreeMergeLists.h"
#include "KVXPolyTriangleBoxIntersector.h"
#include "internal/KVXPolySPOctreeMeshFollower.h"

namespace {

// 32767 cells of the box's extent make 32768 cells of the cube, so that the
// box never touches the cube's high faces and a cube at depth 15 is one cell.
constexpr double kCellsPerExtent = 32767.0;
constexpr double kCellsPerCube = 32768.0;
constexpr double kStartTolerance = 1e-6;

// A NaN or infinite coordinate would make the comparisons of the placement test meaningless, so
// positions pass through here before they are placed.
bool IsFinite(const KVXMathPoint& p) {
  return std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ());
}

// Each turn clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010, then
// 1000, then 0, giving 3.
int BitCount(unsigned int m) {
  int n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}

// Visits the leaves depth first in child order and skips empty slots. The function gets the leaf
// itself and may rewrite its list in place, but must not free it, as the slot would still point to
// it.
template <class F>
void ForEachLeaf(KVXPolySPOctreeNode* iNode, F&& iFunction) {
  for (int i = 0; i < 8; ++i) {
    if (iNode->IsChildANode(i))
      ForEachLeaf(iNode->GetChildNode(i), iFunction);
    else if (KVXPolySPOctreeLeaf* leaf = iNode->GetChildLeaf(i))
      iFunction(*leaf);
  }
}

// The children of iBox that accept the triangle at iTolerance, as a mask.
unsigned int AcceptingChildren(const KVXMathPoint iPositions[3], const double iBox[3][2], double iTolerance) {
  // The triangle's own box picks the candidate children with the same grown
  // bounds the intersector compares; a lone candidate needs no further test
  // because the triangle meets the parent cube and the grown children cover
  // the grown parent. A candidate holding a vertex needs none either; only
  // the others go through the full separating-axis test.
  double v[3][3];
  for (int t = 0; t < 3; ++t) iPositions[t].GetCoord(v[t]);
  // The two halves of an axis overlap by twice the tolerance around the middle. With an axis from
  // 0 to 8 and a triangle spanning 4 to 6, both flags become true, so a triangle that touches the
  // middle plane is stored on both sides of it.
  bool lowHalf[3], highHalf[3];
  double bounds[3][4];  // per axis: low, mid - tol, mid + tol, high, grown
  for (int k = 0; k < 3; ++k) {
    const double a = v[0][k], b = v[1][k], c = v[2][k];
    const double mn = a < b ? (a < c ? a : c) : (b < c ? b : c);
    const double mx = a > b ? (a > c ? a : c) : (b > c ? b : c);
    const double lo = iBox[k][0], hi = iBox[k][1];
    const double mid = (lo + hi) * 0.5;
    bounds[k][0] = lo - iTolerance;
    bounds[k][1] = mid - iTolerance;
    bounds[k][2] = mid + iTolerance;
    bounds[k][3] = hi + iTolerance;
    lowHalf[k] = mn <= bounds[k][2] && mx >= bounds[k][0];
    highHalf[k] = mx >= bounds[k][1] && mn <= bounds[k][3];
  }
  unsigned int candidates = 0;
  // Bit 4 of the child number picks the upper half in x, bit 2 in y and bit 1 in z, so child 5 is
  // high x, low y, high z. The three axis flags together test the triangle's box against the
  // child's grown box.
  for (int i = 0; i < 8; ++i) {
    const bool x = (i & 4) ? highHalf[0] : lowHalf[0];
    const bool y = (i & 2) ? highHalf[1] : lowHalf[1];
    const bool z = (i & 1) ? highHalf[2] : lowHalf[2];
    if (x && y && z) candidates |= KVXPolySPOctreeDefine::GetBitMask(i);
  }
  if (BitCount(candidates) <= 1) return candidates;
  static const int kAxisBit[3] = {4, 2, 1};
  unsigned int accepted = 0;
  for (int i = 0; i < 8; ++i) {
    if (!KVXPolySPOctreeDefine::IsBitSet(i, candidates)) continue;
    bool holdsVertex = false;
    // Uses the same grown bounds as the candidate test. One vertex inside is proof enough that the
    // triangle meets the child, which spares the costlier intersector call.
    for (int t = 0; t < 3 && !holdsVertex; ++t) {
      bool in = true;
      for (int k = 0; k < 3 && in; ++k) {
        const bool high = (i & kAxisBit[k]) != 0;
        const double lo = high ? bounds[k][1] : bounds[k][0], hi = high ? bounds[k][3] : bounds[k][2];
        in = v[t][k] >= lo && v[t][k] <= hi;
      }
      holdsVertex = in;
    }
    // What remains are candidates that hold no vertex. The triangle may still cross such a child
    // with an edge or its interior, or only its bounding box may reach it, and the intersector
    // tells these cases apart.
    if (!holdsVertex) {
      double child[3][2];
      KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
      if (!KVXPolyTriangleBoxIntersector::Intersects(iPositions[0], iPositions[1], iPositions[2], child, iTolerance))
        continue;
    }
    accepted |= KVXPolySPOctreeDefine::GetBitMask(i);
  }
  return accepted;
}

// The children accepting the triangle, doubling the tolerance from 1e-6 until
// it passes the cube's edge; 0 when none does by then.
unsigned int PlaceTriangle(const KVXMathPoint iPositions[3], const double iBox[3][2]) {
  // With exact tests a triangle that meets the parent cube is accepted at the
  // first tolerance; the doubling only covers positions that changed behind
  // the tree's back, and must end for positions that fit nowhere.
  const double edge = iBox[0][1] - iBox[0][0];
  // For an edge of 1 the tolerances run 1e-6, 2e-6 and so on up to about 1.05, the first value
  // above the edge. That one is still tried, and then the loop gives up after 21 tests.
  for (double tolerance = kStartTolerance;; tolerance *= 2.0) {
    const unsigned int mask = AcceptingChildren(iPositions, iBox, tolerance);
    if (mask) return mask;
    if (!(tolerance <= edge)) return 0;
  }
}

// True when the subtree of a node of count 1 holds iTriangle.
bool HoldsOnly(const KVXPolySPOctreeNode* iNode, int iTriangle) {
  // A count of 1 means that the leaves below can list only one distinct triangle, so the first
  // leaf met settles the question and the other branches need no visit.
  if (!iNode || iNode->GetNbTriangles() != 1) return false;
  const KVXPolySPOctreeNode* node = iNode;
  // The level bound ends the walk even if the nodes should be linked deeper than a path can reach.
  for (int level = 0; node && level <= KVXPolySPOctreePath::_MaxDepth; ++level) {
    const KVXPolySPOctreeNode* next = nullptr;
    for (int i = 0; i < 8 && !next; ++i) {
      if (node->IsChildANode(i)) {
        next = node->GetChildNode(i);
      } else if (const KVXPolySPOctreeLeaf* leaf = node->GetChildLeaf(i)) {
        return leaf->GetNbTriangles() >= 1 && leaf->GetTriangles() && leaf->GetTriangles()[0] == iTriangle;
      }
    }
    node = next;
  }
  return false;
}

}  // namespace

KVXPolySPOctreePartition::KVXPolySPOctreePartition(const KVXMathBox& iBox) {
  // With the non-throwing form a failed allocation gives null, which is recorded in _failed, so
  // that the constructor still completes and later calls report the failure.
  _memoryManager = new (std::nothrow) KVXPolySPOctreeMemoryManager();
  if (!_memoryManager) _failed = true;
  SetInitialBox(iBox);
}

KVXPolySPOctreePartition::~KVXPolySPOctreePartition() {
  // The follower holds this partition and the mesh, so it is stopped while both are still in
  // place. The nodes are not freed one by one here, because they belong to the memory manager
  // deleted last.
  StopFollowingMeshEdits();
  _root = nullptr;
  _mesh = nullptr;
  delete _memoryManager;
}

KVXResult KVXPolySPOctreePartition::SetInitialBox(const KVXMathBox& iBox) {
  // The cube cannot change once a mesh is set, because every child box of the tree is derived from
  // it by halving.
  if (iBox.IsEmpty() || _mesh) return KVX_E_FAIL;
  double lo[3], hi[3];
  iBox.GetLimits(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  double extent = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return KVX_E_FAIL;
    // The longest side sets the size for all three axes, which makes the result a cube anchored at
    // the box's low corner. An extent of 32767 gives a cell of 1 and an edge of 32768, and fifteen
    // halvings of that edge lead back to 1.
    extent = std::fmax(extent, hi[k] - lo[k]);
  }
  const double cell = extent / kCellsPerExtent;
  // Written as a negation so that a NaN cell is refused as well.
  if (!(cell >= KVXEpsg)) {
    KVXGMQOutput::GetOut() << "Octree bounding box is too small\n";
    return KVX_E_FAIL;
  }
  // The new limits are worked out in a local array first, so a limit that overflows leaves the
  // former box and cell sizes untouched.
  double box[3][2];
  for (int k = 0; k < 3; ++k) {
    box[k][0] = lo[k];
    box[k][1] = lo[k] + kCellsPerCube * cell;
    if (!std::isfinite(box[k][1])) return KVX_E_FAIL;
  }
  for (int k = 0; k < 3; ++k) {
    _box[k][0] = box[k][0];
    _box[k][1] = box[k][1];
    _cellSizes[k] = cell;
  }
  return KVX_S_OK;
}

// Only stores the limit. A tree that already stands is not rebuilt to fit it.
KVXResult KVXPolySPOctreePartition::SetMaximumDepth(int iDepth) {
  if (iDepth < 1 || iDepth > KVXPolySPOctreePath::_MaxDepth) return KVX_E_FAIL;
  _maximumDepth = iDepth;
  return KVX_S_OK;
}

KVXResult KVXPolySPOctreePartition::SetMesh(const KVXIPolyMesh* iMesh) {
  // A positive cell size shows that a box was accepted. A partition takes one mesh only, and a
  // second call is refused while the first mesh or a tree is present.
  if (!(_cellSizes[0] > 0.0) || !iMesh || _mesh || _root || !_memoryManager) return KVX_E_FAIL;
  KVXMathBox meshBox;
  if (KVXFailed(iMesh->GetBoundingBox(meshBox)) || meshBox.IsEmpty()) return KVX_E_FAIL;
  if (!IsFinite(meshBox.GetMin()) || !IsFinite(meshBox.GetMax())) return KVX_E_INVALIDARG;
  KVXMathBox cube;
  GetBoundingBox(cube);
  if (!cube.IsContaining(meshBox.GetMin()) || !cube.IsContaining(meshBox.GetMax())) return KVX_E_FAIL;
  // Must be set before SetRoot, which reads the triangles through _mesh, as does the splitting
  // below it.
  _mesh = iMesh;
  const KVXResult r = SetRoot();
  // A mesh refused for its positions can be mended and given again.
  if (r == KVX_E_INVALIDARG) _mesh = nullptr;
  return r;
}

// Builds the whole tree from the mesh as it stands now. It serves both the first build and the
// rebuild after a renumbering, and a mesh without triangles still gets an empty root, so that
// triangles can be added later.
KVXResult KVXPolySPOctreePartition::SetRoot() {
  if (!_mesh || !_memoryManager || _failed) return KVX_E_FAIL;
  const int n = _mesh->GetNbTriangles();
  if (n <= 0) {
    _root = _memoryManager->NewNode();
    if (!_root) _failed = true;
    return _root ? KVX_S_OK : KVX_E_FAIL;
  }
  int* triangles = _memoryManager->NewTriangleBuffer(n);
  if (!triangles) {
    _failed = true;
    return KVX_E_FAIL;
  }
  int count = 0;
  const int maxT = _mesh->GetMaxTriangleIndex();
  // Triangle numbers start at 1 and may have gaps. Going upwards makes the list ascending, which
  // the leaf searches and the list merge depend on, and the scan stops once n are found: with
  // triangles 1, 2 and 5 it ends after 5, even if the highest index is 7.
  for (int t = 1; t <= maxT && count < n; ++t)
    if (_mesh->IsTriangle(t)) triangles[count++] = t;
  _placementError = KVX_S_OK;
  _root = SplitRecursively(_box, triangles, count, 0);
  // The splitting copies what it keeps into buffers of its own, so the list can go back whether or
  // not it succeeded. It is returned with n, the count it was requested with.
  _memoryManager->DeleteTriangleBuffer(triangles, n);
  if (_root) return KVX_S_OK;
  return KVXFailed(_placementError) ? _placementError : KVX_E_FAIL;
}

// Builds the node for iBox at iDepth and everything below it. The caller keeps ownership of
// iTriangles, which must be ascending and free of repeats. Null means that nothing of the new
// subtree is left behind, with the cause in _failed or _placementError.
KVXPolySPOctreeNode* KVXPolySPOctreePartition::SplitRecursively(const double iBox[3][2], const int* iTriangles,
                                                                int iNbTriangles, int iDepth) {
  if (!_memoryManager || !_mesh || _failed) return nullptr;
  KVXPolySPOctreeNode* node = _memoryManager->NewNode();
  if (!node) {
    _failed = true;
    return nullptr;
  }
  if (!iTriangles || iNbTriangles <= 0) return node;

  // The first pass stores one byte per triangle, a bit for each accepting child. This gives the
  // exact length of each child's list before it is allocated, and the geometry test runs once per
  // triangle instead of once per child.
  unsigned char* masks = new (std::nothrow) unsigned char[static_cast<std::size_t>(iNbTriangles)];
  if (!masks) {
    _failed = true;
    _memoryManager->DeleteNode(node);
    return nullptr;
  }
  bool ok = true;
  int childCounts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int n = 0; n < iNbTriangles && ok; ++n) {
    KVXMathPoint p[3];
    if (KVXFailed(_mesh->GetTrianglePositions(iTriangles[n], p))) {
      _placementError = KVX_E_FAIL;
      ok = false;
      break;
    }
    if (!IsFinite(p[0]) || !IsFinite(p[1]) || !IsFinite(p[2])) {
      _placementError = KVX_E_INVALIDARG;
      ok = false;
      break;
    }
    const unsigned int mask = PlaceTriangle(p, iBox);
    if (!mask) {
      _placementError = KVX_E_FAIL;
      ok = false;
      break;
    }
    masks[n] = static_cast<unsigned char>(mask);
    for (int i = 0; i < 8; ++i)
      if (mask & KVXPolySPOctreeDefine::GetBitMask(i)) ++childCounts[i];
  }

  for (int i = 0; i < 8 && ok && !_failed; ++i) {
    const int c = childCounts[i];
    // A child without triangles stays a null slot and gets no leaf.
    if (c == 0) continue;
    int* list = _memoryManager->NewTriangleBuffer(c);
    if (!list) {
      _failed = true;
      break;
    }
    const unsigned int bit = KVXPolySPOctreeDefine::GetBitMask(i);
    int m = 0;
    // Copying in input order keeps each child's list ascending.
    for (int n = 0; n < iNbTriangles; ++n)
      if (masks[n] & bit) list[m++] = iTriangles[n];
    double child[3][2];
    KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
    if (SplitTest(c, iDepth + 1)) {
      KVXPolySPOctreeNode* sub = SplitRecursively(child, list, c, iDepth + 1);
      // The sub-node has made its own copies, so this list is finished with. In the leaf branch
      // the list is handed over instead and belongs to the leaf from then on.
      _memoryManager->DeleteTriangleBuffer(list, c);
      if (!sub) {
        ok = false;
        break;
      }
      node->SetChildNode(i, sub);
    } else {
      KVXPolySPOctreeLeaf* leaf = _memoryManager->NewLeaf(list, c);
      if (!leaf) {
        _memoryManager->DeleteTriangleBuffer(list, c);
        _failed = true;
        break;
      }
      node->SetChildLeaf(i, leaf);
    }
  }
  delete[] masks;
  // Children already attached are freed through the node, which is why each one is attached as
  // soon as it is built.
  if (!ok || _failed) {
    ClearRecursively(node);
    _memoryManager->DeleteNode(node);
    return nullptr;
  }
  // The number of triangles received, not the sum over the children: a triangle listed in three
  // children counts once.
  node->SetNbTriangles(iNbTriangles);
  return node;
}

// A negative number would turn an addition into a removal and back.
KVXResult KVXPolySPOctreePartition::AddTriangle(int iTriangle) {
  return iTriangle > 0 ? ProcessTriangle(iTriangle) : KVX_E_FAIL;
}

KVXResult KVXPolySPOctreePartition::RemoveTriangle(int iTriangle) {
  return iTriangle > 0 ? ProcessTriangle(-iTriangle) : KVX_E_FAIL;
}

// The sign carries the operation: 7 adds triangle 7 and -7 removes it. Positions are read from the
// mesh at this moment, so a removal must come while the mesh still has the triangle at the place
// where it was stored.
KVXResult KVXPolySPOctreePartition::ProcessTriangle(int iTriangle) {
  // INT_MIN has no positive counterpart in an int, so negating it would overflow.
  if (!_mesh || iTriangle == 0 || iTriangle == INT_MIN) return KVX_E_FAIL;
  const int t = iTriangle > 0 ? iTriangle : -iTriangle;
  int v[3] = {0, 0, 0};
  const KVXResult r = _mesh->GetTriangle(t, v);
  if (KVXFailed(r)) return r;
  KVXMathPoint p[3];
  for (int k = 0; k < 3; ++k) {
    const KVXResult rp = _mesh->GetVertexPosition(v[k], p[k]);
    if (KVXFailed(rp)) return rp;
  }
  return ProcessTriangle(iTriangle, p);
}

// This form takes the positions from the caller, which allows a removal with the old positions
// after the mesh has changed. They must be the ones the triangle was stored with, as they alone
// decide which leaves are searched.
KVXResult KVXPolySPOctreePartition::ProcessTriangle(int iTriangle, const KVXMathPoint iPositions[3]) {
  if (!_mesh || iTriangle == 0 || iTriangle == INT_MIN) return KVX_E_FAIL;
  if (!_root || !_memoryManager || _failed) return KVX_E_FAIL;
  for (int k = 0; k < 3; ++k)
    if (!IsFinite(iPositions[k])) return KVX_E_INVALIDARG;
  KVXMathBox cube;
  GetBoundingBox(cube);
  // One vertex outside the cube is enough to leave the tree untouched and answer KVX_S_FALSE,
  // which lets a caller tell this from an error.
  for (int k = 0; k < 3; ++k)
    if (!cube.IsContaining(iPositions[k])) return KVX_S_FALSE;
  if (iTriangle > 0) return AddRecursively(_root, _box, iPositions, iTriangle, 0);
  return RemoveRecursively(_root, _box, iPositions, -iTriangle, 0);
}

// Goes down into each accepting child and adds the triangle to the leaves it reaches. A leaf that
// grows enough for SplitTest is replaced by a subtree built from its full list, which already
// includes the new triangle.
KVXResult KVXPolySPOctreePartition::AddRecursively(KVXPolySPOctreeNode* ioNode, const double iBox[3][2],
                                                   const KVXMathPoint iPositions[3], int iTriangle, int iDepth) {
  if (!ioNode || !_memoryManager || _failed) return KVX_E_FAIL;
  const unsigned int mask = PlaceTriangle(iPositions, iBox);
  if (!mask) return KVX_E_FAIL;
  KVXResult code = KVX_S_OK;
  for (int i = 0; i < 8 && KVXSucceeded(code); ++i) {
    if (!(mask & KVXPolySPOctreeDefine::GetBitMask(i))) continue;
    double child[3][2];
    KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
    if (ioNode->IsChildANode(i)) {
      code = AddRecursively(ioNode->GetChildNode(i), child, iPositions, iTriangle, iDepth + 1);
      continue;
    }
    KVXPolySPOctreeLeaf* leaf = ioNode->GetChildLeaf(i);
    // The leaf variable is a local copy of the slot, so a leaf made by AddTriangle has to be
    // attached to the node afterwards.
    const bool created = leaf == nullptr;
    code = AddTriangle(iTriangle, leaf);
    if (KVXFailed(code)) break;
    if (created) ioNode->SetChildLeaf(i, leaf);
    if (SplitTest(leaf->GetNbTriangles(), iDepth + 1)) {
      // A split that fails leaves the full leaf in place: the triangle is
      // stored either way, and the tree stays consistent.
      KVXPolySPOctreeNode* sub = SplitRecursively(child, leaf->GetTriangles(), leaf->GetNbTriangles(), iDepth + 1);
      if (sub) {
        // The slot is switched to the new node before the old leaf and its buffer are released, so
        // it never points to freed memory.
        ioNode->SetChildNode(i, sub);
        _memoryManager->DeleteTriangleBuffer(leaf->GetTriangles(), leaf->GetNbTriangles());
        _memoryManager->DeleteLeaf(leaf);
      }
    }
  }
  // Raised once per node, however many of its children took the triangle.
  if (KVXSucceeded(code)) ioNode->AddTriangle();
  return code;
}

// Mirrors AddRecursively: the same positions and box give the same child mask, so the search
// reaches the leaves where the triangle was put. A leaf that lacks the triangle makes the call
// fail.
KVXResult KVXPolySPOctreePartition::RemoveRecursively(KVXPolySPOctreeNode* ioNode, const double iBox[3][2],
                                                      const KVXMathPoint iPositions[3], int iTriangle, int iDepth) {
  if (!ioNode || !_memoryManager || _failed) return KVX_E_FAIL;
  const unsigned int mask = PlaceTriangle(iPositions, iBox);
  if (!mask) return KVX_E_FAIL;
  KVXResult code = KVX_S_OK;
  for (int i = 0; i < 8 && KVXSucceeded(code); ++i) {
    if (!(mask & KVXPolySPOctreeDefine::GetBitMask(i))) continue;
    if (!ioNode->IsChildANode(i)) {
      KVXPolySPOctreeLeaf* leaf = ioNode->GetChildLeaf(i);
      code = RemoveTriangle(iTriangle, leaf);
      // RemoveTriangle sets the leaf to null when its last triangle has gone. The slot must then
      // be cleared, since it still holds the pointer to the freed leaf.
      if (KVXSucceeded(code) && !leaf) ioNode->ClearChild(i);
      continue;
    }
    KVXPolySPOctreeNode* sub = ioNode->GetChildNode(i);
    // The test is given the count as it will be after the removal.
    if (MergeTest(sub->GetNbTriangles() - 1, iDepth + 1)) {
      // A node of one triangle goes as a whole, but only when that triangle
      // is the one removed: another would be lost without a word.
      if (!HoldsOnly(sub, iTriangle)) {
        code = KVX_E_FAIL;
        break;
      }
      // The sub-node is taken out of its parent first. ClearRecursively then empties it but does
      // not free the node itself, so DeleteNode has to follow.
      ioNode->ClearChild(i);
      ClearRecursively(sub);
      _memoryManager->DeleteNode(sub);
      continue;
    }
    double child[3][2];
    KVXPolySPOctreeElement::GetOctoCube(iBox, i, child);
    code = RemoveRecursively(sub, child, iPositions, iTriangle, iDepth + 1);
  }
  if (KVXSucceeded(code)) ioNode->RemoveTriangle();
  return code;
}

// Inserts into one leaf, keeping its list ascending. A null leaf is created with this one triangle
// and returned through the reference. A triangle already in the list is an error and changes
// nothing.
KVXResult KVXPolySPOctreePartition::AddTriangle(int iTriangle, KVXPolySPOctreeLeaf*& ioLeaf) {
  if (!_memoryManager) return KVX_E_FAIL;
  if (!ioLeaf) {
    int* list = _memoryManager->NewTriangleBuffer(1);
    if (!list) {
      _failed = true;
      return KVX_E_FAIL;
    }
    list[0] = iTriangle;
    ioLeaf = _memoryManager->NewLeaf(list, 1);
    if (!ioLeaf) {
      _memoryManager->DeleteTriangleBuffer(list, 1);
      _failed = true;
      return KVX_E_FAIL;
    }
    return KVX_S_OK;
  }
  int* a = ioLeaf->GetTriangles();
  const int n = ioLeaf->GetNbTriangles();
  if (!a || n < 1) return KVX_E_FAIL;
  const int k = ioLeaf->GetInsertionIndex(iTriangle);
  if (k < n && a[k] <= iTriangle) return KVX_E_FAIL;
  // A buffer's real size follows from the count, so a larger size than n means there is a spare
  // place. Inserting 9 into 3, 8, 12 gives k = 2: the 12 moves up by one and 9 takes its place.
  if (KVXPolySPOctreeMemoryManager::GetTriangleBufferSize(n) > n) {
    std::memmove(a + k + 1, a + k, sizeof(int) * static_cast<std::size_t>(n - k));
    a[k] = iTriangle;
    ioLeaf->SetNbTriangles(n + 1);
    return KVX_S_OK;
  }
  int* b = _memoryManager->NewTriangleBuffer(n + 1);
  if (!b) {
    _failed = true;
    return KVX_E_FAIL;
  }
  // The new buffer is filled in two parts around position k, and only then is the old one
  // released, with the count n it was held under.
  std::memcpy(b, a, sizeof(int) * static_cast<std::size_t>(k));
  b[k] = iTriangle;
  std::memcpy(b + k + 1, a + k, sizeof(int) * static_cast<std::size_t>(n - k));
  _memoryManager->DeleteTriangleBuffer(a, n);
  ioLeaf->SetTriangles(b);
  ioLeaf->SetNbTriangles(n + 1);
  return KVX_S_OK;
}

// Takes the triangle out of one leaf and closes the gap. The leaf is left as it was if the
// triangle is not in it.
KVXResult KVXPolySPOctreePartition::RemoveTriangle(int iTriangle, KVXPolySPOctreeLeaf*& ioLeaf) {
  if (!ioLeaf || !_memoryManager || !ioLeaf->GetTriangles()) return KVX_E_FAIL;
  int* a = ioLeaf->GetTriangles();
  const int n = ioLeaf->GetNbTriangles();
  const int k = ioLeaf->GetInsertionIndex(iTriangle);
  if (k < 0 || k >= n || a[k] != iTriangle) return KVX_E_FAIL;
  // The buffer size is always worked out from the count, so when n - 1 belongs to a smaller size
  // the list has to move to a smaller buffer. Otherwise a later release with the new count would
  // name the wrong size.
  if (KVXPolySPOctreeMemoryManager::GetTriangleBufferSize(n - 1) < n) {
    if (n == 1) {
      _memoryManager->DeleteLeaf(ioLeaf);
      _memoryManager->DeleteTriangleBuffer(a, 1);
      ioLeaf = nullptr;
      return KVX_S_OK;
    }
    int* b = _memoryManager->NewTriangleBuffer(n - 1);
    if (!b) {
      _failed = true;
      return KVX_E_FAIL;
    }
    std::memcpy(b, a, sizeof(int) * static_cast<std::size_t>(k));
    std::memcpy(b + k, a + k + 1, sizeof(int) * static_cast<std::size_t>(n - k - 1));
    _memoryManager->DeleteTriangleBuffer(a, n);
    ioLeaf->SetTriangles(b);
  } else {
    std::memmove(a + k, a + k + 1, sizeof(int) * static_cast<std::size_t>(n - k - 1));
  }
  ioLeaf->SetNbTriangles(n - 1);
  return KVX_S_OK;
}

// Frees everything below ioNode, children before their parents, and leaves ioNode with empty
// slots. Its triangle count is not reset, so the callers here delete the node next.
void KVXPolySPOctreePartition::ClearRecursively(KVXPolySPOctreeNode* ioNode) {
  if (!ioNode || !_memoryManager) return;
  for (int i = 0; i < 8; ++i) {
    if (ioNode->IsChildANode(i)) {
      KVXPolySPOctreeNode* sub = ioNode->GetChildNode(i);
      ClearRecursively(sub);
      _memoryManager->DeleteNode(sub);
    } else if (KVXPolySPOctreeLeaf* leaf = ioNode->GetChildLeaf(i)) {
      _memoryManager->DeleteTriangleBuffer(leaf->GetTriangles(), leaf->GetNbTriangles());
      _memoryManager->DeleteLeaf(leaf);
    }
    ioNode->ClearChild(i);
  }
}

// Turns the subtree into one ascending list of its distinct triangles and uses up all nodes and
// leaves below ioNode, which the caller then deletes. Null is the normal answer for a count of 0
// and a failure for any other, so the caller must know the count.
int* KVXPolySPOctreePartition::MergeRecursively(KVXPolySPOctreeNode* ioNode) {
  if (!_memoryManager || !ioNode || _failed) return nullptr;
  const int n = ioNode->GetNbTriangles();
  int* output = nullptr;
  if (n > 0) {
    output = _memoryManager->NewTriangleBuffer(n);
    if (!output) {
      _failed = true;
      return nullptr;
    }
  }
  const int* lists[8] = {};
  int counts[8] = {};
  for (int i = 0; i < 8 && !_failed; ++i) {
    if (ioNode->IsChildANode(i)) {
      KVXPolySPOctreeNode* sub = ioNode->GetChildNode(i);
      // Read before the merge, because the count is the length of the returned list and the
      // sub-node is deleted further down.
      const int c = sub->GetNbTriangles();
      int* merged = MergeRecursively(sub);
      if (!merged && c != 0) _failed = true;
      lists[i] = merged;
      counts[i] = merged ? c : 0;
      _memoryManager->DeleteNode(sub);
    } else if (KVXPolySPOctreeLeaf* leaf = ioNode->GetChildLeaf(i)) {
      // Only the leaf record is freed here. Its buffer stays in use as an input list until the
      // merge is done.
      lists[i] = leaf->GetTriangles();
      counts[i] = leaf->GetNbTriangles();
      _memoryManager->DeleteLeaf(leaf);
    }
    ioNode->ClearChild(i);
  }
  bool merged = false;
  if (!_failed && output) {
    // Leaves 2, 5 and 5, 9 under a node of count 3 merge to 2, 5, 9, so written equals n. The
    // capacity n stops a longer union from running past the buffer.
    const int written = KVXPolySPOctreeMergeLists(lists, counts, output, n);
    // A union that does not match the count means the counts were wrong; the
    // merged list would break the leaf's size class.
    merged = written == n;
    if (!merged) _failed = true;
  }
  // The input lists are released on success and on failure alike, as the leaves that owned them no
  // longer exist.
  for (int i = 0; i < 8; ++i)
    if (lists[i]) _memoryManager->DeleteTriangleBuffer(const_cast<int*>(lists[i]), counts[i]);
  if (!merged) {
    _memoryManager->DeleteTriangleBuffer(output, n);
    return nullptr;
  }
  return output;
}

void KVXPolySPOctreePartition::GetDepth(const KVXPolySPOctreeNode* iNode, int iLevel, int& ioDeepest) const {
  if (!iNode) return;
  for (int i = 0; i < 8; ++i) {
    if (!iNode->IsChildANode(i)) continue;
    if (iLevel + 1 > ioDeepest) ioDeepest = iLevel + 1;
    GetDepth(iNode->GetChildNode(i), iLevel + 1, ioDeepest);
  }
}

// Counts levels of nodes, not of leaves: a root without child nodes gives 1, as does a partition
// without a tree, and a root with one child node gives 2.
int KVXPolySPOctreePartition::GetDepth() const {
  if (!_root) return 1;
  int deepest = 0;
  GetDepth(_root, 0, deepest);
  return 1 + deepest;
}

void KVXPolySPOctreePartition::GetBoundingBox(KVXMathBox& oBox) const {
  if (!(_cellSizes[0] > 0.0)) {
    oBox.SetToEmpty();
    return;
  }
  oBox.SetLimits(KVXMathPoint(_box[0][0], _box[1][0], _box[2][0]), KVXMathPoint(_box[0][1], _box[1][1], _box[2][1]));
}

// Divides the leaf or empty slot at the end of the path, even if SplitTest would not ask for it;
// deeper levels follow that test again. An empty slot becomes a node without triangles.
KVXResult KVXPolySPOctreePartition::SplitVoxel(KVXPolySPOctreePath& ioPath) {
  if (!_memoryManager || _failed) return KVX_E_FAIL;
  const int d = ioPath.GetDepth();
  if (d == 0 || d >= _maximumDepth) return KVX_E_FAIL;
  KVXPolySPOctreeNode* last = ioPath.GetLastNode();
  if (!last) return KVX_E_FAIL;
  const int i = ioPath.GetLastChildNumber();
  if (last->IsChildANode(i)) return KVX_E_FAIL;
  KVXPolySPOctreeLeaf* leaf = last->GetChildLeaf(i);
  double box[3][2];
  ioPath.GetBox(_box, box);
  // The new node takes the slot's own depth d. On failure the leaf is still in its slot and
  // nothing has changed there.
  KVXPolySPOctreeNode* sub = SplitRecursively(box, leaf ? leaf->GetTriangles() : nullptr,
                                              leaf ? leaf->GetNbTriangles() : 0, d);
  if (!sub) return KVX_E_FAIL;
  const KVXResult r = last->SetChildNode(i, sub);
  if (leaf) {
    _memoryManager->DeleteTriangleBuffer(leaf->GetTriangles(), leaf->GetNbTriangles());
    _memoryManager->DeleteLeaf(leaf);
  }
  return r;
}

// The reverse of SplitVoxel: replaces the node at the end of the path by one leaf with its
// distinct triangles, or by an empty slot when it had none.
KVXResult KVXPolySPOctreePartition::MergeVoxels(KVXPolySPOctreePath& ioPath) {
  if (!_memoryManager || _failed || ioPath.GetDepth() == 0) return KVX_E_FAIL;
  KVXPolySPOctreeNode* last = ioPath.GetLastNode();
  if (!last) return KVX_E_FAIL;
  const int i = ioPath.GetLastChildNumber();
  KVXPolySPOctreeNode* node = last->GetChildNode(i);
  if (!node) return KVX_E_FAIL;
  const int n = node->GetNbTriangles();
  // SetChildLeaf refuses a slot that is still marked as a node, so the slot is emptied before the
  // merged leaf is stored.
  last->ClearChild(i);
  int* merged = MergeRecursively(node);
  KVXResult r = KVX_S_OK;
  if (merged) {
    KVXPolySPOctreeLeaf* leaf = _memoryManager->NewLeaf(merged, n);
    if (!leaf) {
      _memoryManager->DeleteTriangleBuffer(merged, n);
      _failed = true;
      r = KVX_E_FAIL;
    } else {
      r = last->SetChildLeaf(i, leaf);
    }
  } else if (n != 0) {
    r = KVX_E_FAIL;
  }
  _memoryManager->DeleteNode(node);
  return r;
}

// iMap gives the new number at the index of the old one. The leaves are rewritten in place when
// the order in each of them survives; otherwise the tree is rebuilt from the mesh, which must
// already use the new numbers by then.
KVXResult KVXPolySPOctreePartition::RenumberTriangles(const KVXRawCollint& iMap) {
  if (!_root) return KVX_S_OK;
  const int size = iMap.Size();
  bool keepsOrder = true;
  // This pass only checks, so no leaf is changed before all have passed. A leaf 2, 5 mapped to 1,
  // 3 keeps its order, while 4, 3 does not. Since previous starts at 0, a number mapped to 0 or
  // outside the map fails too.
  ForEachLeaf(_root, [&](KVXPolySPOctreeLeaf& leaf) {
    const int* a = leaf.GetTriangles();
    int previous = 0;
    for (int k = 0; k < leaf.GetNbTriangles() && keepsOrder; ++k) {
      const int mapped = (a[k] >= 1 && a[k] <= size) ? iMap[a[k]] : 0;
      if (mapped <= previous) keepsOrder = false;
      previous = mapped;
    }
  });
  if (keepsOrder) {
    ForEachLeaf(_root, [&](KVXPolySPOctreeLeaf& leaf) {
      int* a = leaf.GetTriangles();
      for (int k = 0; k < leaf.GetNbTriangles(); ++k) a[k] = iMap[a[k]];
    });
    return KVX_S_OK;
  }
  // A map that drops a stored triangle or reorders them: sort afresh.
  ClearRecursively(_root);
  _memoryManager->DeleteNode(_root);
  _root = nullptr;
  return SetRoot();
}

// Needs a finished tree and allows one follower at a time. The follower is kept only after it has
// started, and one that fails to start is released at once.
KVXResult KVXPolySPOctreePartition::FollowMeshEdits() {
  if (!_mesh || !_root || _follower || _failed) return KVX_E_FAIL;
  KVXPolySPOctreeMeshFollower* follower = KVXPolySPOctreeMeshFollower::New(this, _mesh);
  if (!follower) return KVX_E_FAIL;
  const KVXResult r = follower->Start();
  if (KVXFailed(r)) {
    follower->Release();
    return KVX_E_FAIL;
  }
  _follower = follower;
  return KVX_S_OK;
}

void KVXPolySPOctreePartition::StopFollowingMeshEdits() {
  if (!_follower) return;
  KVXPolySPOctreeMeshFollower* follower = _follower;
  // Cleared before Stop, so the partition no longer refers to the follower while it is being shut
  // down.
  _follower = nullptr;
  follower->Stop();
  follower->Release();
}

KVXResult KVXPolySPOctreePartition::GetFollowStatus() const { return _follower ? _follower->GetStatus() : KVX_S_OK; }

// Without a tree only the title line is written. The walk starts at depth 0 with no path, so the
// root supplies its own.
void KVXPolySPOctreePartition::Print(KVXGMQOutput& ioOut) const {
  ioOut << "*** Octree Spatial Partition ***\n";
  if (!_root) return;
  ioOut << "Maximum depth: " << _maximumDepth << "\n";
  ioOut << "Bounding box: (" << _box[0][0] << ", " << _box[1][0] << ", " << _box[2][0] << "); (" << _box[0][1]
        << ", " << _box[1][1] << ", " << _box[2][1] << ")\n";
  ioOut << "Number of triangles: " << _root->GetNbTriangles() << "\n";
  ioOut << "Depth: " << GetDepth() << "\n";
  ioOut << "Partition Data: \n";
  _root->Print(ioOut, 0, nullptr);
  ioOut << "\n";
}
