#include "KVXPolyMeshVertexKDTree.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyKDTreeObservers.h"
#include "internal/KVXPolyLeafNearest.h"
#include "internal/KVXPolySideBoxDistances.h"
#include "internal/KVXPolyVertexKDTreeWalks.h"
#include "internal/KVXPolyLeafSlab.h"

namespace {

double SquaredDistance(const KVXMathPoint& a, const double b[3]) {
  const double dx = a.GetX() - b[0], dy = a.GetY() - b[1], dz = a.GetZ() - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Squares decide while they neither overflow nor underflow; otherwise
// (coordinates 1e300 or 1e-300 apart) distances do.
bool IsSafeSquare(double iSquare) { return iSquare > 1e-300 && iSquare < 1e300; }

// The sphere walk's starting radius when the smallest square is 0: every
// vertex whose square underflows to 0 lies within it (a vertex at the centre
// or a hair off it, 1e-200 away say), and a vertex whose square is above
// 1e-290 lies beyond it.
constexpr double kTinyRadius = 1e-150;

// Where the sphere walk starts once iBest, the smallest square, is known:
// just above that distance (kShrunk), at kTinyRadius or a smaller iRadius
// when it is 0 (kTiny), else at iRadius, ioRadius left as it is (kKept: a
// square that does not decide, or no nearer start).
enum class WalkStart { kKept, kTiny, kShrunk };
WalkStart StartWalk(double iBest, double iRadius, double& ioRadius) {
  if (iBest == 0.0) {
    ioRadius = std::min(iRadius, kTinyRadius);
    return WalkStart::kTiny;
  }
  if (IsSafeSquare(iBest) && std::sqrt(iBest) * (1.0 + 1e-9) < iRadius) {
    ioRadius = std::sqrt(iBest) * (1.0 + 1e-9);
    return WalkStart::kShrunk;
  }
  return WalkStart::kKept;
}

// Whether a point at squared distance iD2 from the centre lies within
// iRadius (iR2 its square).
bool InSphere(const KVXMathPoint& iPoint, const double iCentre[3], double iD2, double iRadius, double iR2) {
  if (IsSafeSquare(iD2) && IsSafeSquare(iR2)) return iD2 <= iR2;
  return KVXPolyRobustDistance(iPoint, KVXMathPoint(iCentre)) <= iRadius;
}

// iVisit(vertex, position, square from iCentre) for each vertex of a leaf of
// the tree whose position the reader has, in slot order.
template <class LeafType, class Reader, class Visit>
void ForLeafVertices(const LeafType& iLeaf, const Reader& iPositions, const double iCentre[3], Visit&& iVisit) {
  for (std::uint32_t i = 0; i < iLeaf.count; ++i) {
    const int v = iLeaf.Slots()[i];
    KVXMathPoint position;
    if (!iPositions.Get(v, position)) continue;
    iVisit(v, position, SquaredDistance(position, iCentre));
  }
}

// The distance of a point at squared distance iD2 from the centre.
double DistanceFromCentre(const KVXMathPoint& iPoint, const double iCentre[3], double iD2) {
  return IsSafeSquare(iD2) ? std::sqrt(iD2) : KVXPolyRobustDistance(iPoint, KVXMathPoint(iCentre));
}

using Node = KVXPolyVertexKDTree<int>::Node;
using Leaf = KVXPolyVertexKDTree<int>::Leaf;

// Vertex positions for the queries: in place from the concrete mesh's array,
// else through the position layer. Get fails as the layer's Get does, on an
// index that is not a vertex of the mesh.
class PositionReader {
 public:
  PositionReader(const KVXPolyMeshImpl* iConcrete, const KVXIPolySurfaceVertexPositionConstLayer& iLayer)
      : _layer(&iLayer) {
    if (iConcrete) _arrays.emplace(*iConcrete);
  }
  bool Get(int iVertex, KVXMathPoint& oPosition) const {
    if (!_arrays) return _layer->Get(iVertex, oPosition) >= 0;
    if (!_arrays->IsVertex(iVertex)) return false;
    const double* p = _arrays->Position(iVertex);
    oPosition.SetCoord(p[0], p[1], p[2]);
    return true;
  }

 private:
  const KVXIPolySurfaceVertexPositionConstLayer* _layer;
  std::optional<KVXPolyMeshArrays> _arrays;
};

// A lower bound of the squared distance from the centre to the points of a
// cell: the gap along each axis to the cut that bounds the cell on the far
// side of the centre (0 while the centre is inside), and their sum of squares.
struct CellBound {
  double gap[3] = {0.0, 0.0, 0.0};
  double sum = 0.0;
  // The bound of the side of iNode's cut that does not hold the centre.
  CellBound Beyond(const Node& iNode, const double iCentre[3]) const {
    CellBound far = *this;
    const double g = iCentre[iNode.axis] - iNode.cut;
    far.sum += g * g - gap[iNode.axis] * gap[iNode.axis];
    far.gap[iNode.axis] = g;
    return far;
  }
};

// The side of a cut that holds the centre, as the point descent takes it.
std::uint8_t NearSide(const Node& iNode, const double iCentre[3]) { return iCentre[iNode.axis] >= iNode.cut ? 1 : 0; }

using PolyVertexKDTree::NodeBoxes;
using PolyVertexKDTree::SideBox;

const std::vector<NodeBoxes> kNoBoxes;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kMaxF = std::numeric_limits<float>::max();

SideBox EmptyBox() { return {{kInfF, kInfF, kInfF}, {-kInfF, -kInfF, -kInfF}}; }

// The largest float at most iValue, the smallest at least iValue (iValue finite).
float FloatBelow(double iValue) {
  if (iValue >= static_cast<double>(kMaxF)) return kMaxF;
  if (iValue < -static_cast<double>(kMaxF)) return -kInfF;
  const float f = static_cast<float>(iValue);
  return static_cast<double>(f) > iValue ? std::nextafter(f, -kInfF) : f;
}
float FloatAbove(double iValue) { return -FloatBelow(-iValue); }

// Grows the box by a position; a position that is not finite opens it on
// every side (it then bounds nothing).
void Grow(SideBox& ioBox, const double iPosition[3]) {
  if (!(std::isfinite(iPosition[0]) && std::isfinite(iPosition[1]) && std::isfinite(iPosition[2]))) {
    ioBox = {{-kInfF, -kInfF, -kInfF}, {kInfF, kInfF, kInfF}};
    return;
  }
  for (int a = 0; a < 3; ++a) {
    ioBox.lo[a] = std::min(ioBox.lo[a], FloatBelow(iPosition[a]));
    ioBox.hi[a] = std::max(ioBox.hi[a], FloatAbove(iPosition[a]));
  }
}

void Unite(SideBox& ioBox, const SideBox& iOther) {
  for (int a = 0; a < 3; ++a) {
    ioBox.lo[a] = std::min(ioBox.lo[a], iOther.lo[a]);
    ioBox.hi[a] = std::max(ioBox.hi[a], iOther.hi[a]);
  }
}

// The squared distance from a finite centre to the box (infinite for an
// empty box, 0 for an open one).
double BoxDistance2(const SideBox& iBox, const double iCentre[3]) {
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double c = iCentre[a], lo = iBox.lo[a], hi = iBox.hi[a];
    const double g = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
    sum += g * g;
  }
  return sum;
}

// The box index below a side of the node of index iBoxes (-1: none).
std::int32_t BoxChild(const std::vector<NodeBoxes>& iBoxes, std::int32_t iIndex, std::uint8_t iSide) {
  return iIndex >= 0 ? iBoxes[static_cast<std::size_t>(iIndex)].child[iSide] : -1;
}

// The smallest squared distance from iCentre to a readable vertex (false when
// none is read). The walk goes down the side of each cut that holds the
// centre first and leaves the other side aside with its bound (its box where
// the node has boxes, else its cell bound), skipped once the best found is
// below it. It only bounds the answer: the vertex is chosen by the sphere
// walk. The margin on the bounds keeps every side whose vertices may round
// to the smallest distance.
//
// It stops once it has scanned iLeafBudget leaves (oComplete false): oBest is
// then the smallest distance found so far (infinite when none). The leaves
// scanned are added to ioLeaves.
bool SmallestSquaredDistance(const Node* iRoot, const double iCentre[3], const PositionReader& iPositions,
                             const std::vector<NodeBoxes>& iBoxes, std::size_t iLeafBudget, double& oBest,
                             bool& oComplete, std::size_t& ioLeaves) {
  struct Aside {
    const Node* node;
    std::uint8_t side;
    std::int32_t boxes;
    CellBound bound;
    double key;
  };
  thread_local std::vector<Aside> aside;
  aside.clear();
  double best = oBest;
  bool found = false;
  std::size_t leaves = 0;
  const auto keep = [&](double iBound) { return iBound <= best * (1.0 + 1e-9); };
  const auto scan = [&](const Leaf* iLeaf) {
    if (++leaves > iLeafBudget) {
      aside.clear();
      return;
    }
    if (!iLeaf) return;
    KVXMathPoint position;
    for (std::uint32_t i = 0; i < iLeaf->count; ++i) {
      if (!iPositions.Get(iLeaf->Slots()[i], position)) continue;
      const double d2 = SquaredDistance(position, iCentre);
      if (d2 < best) {
        best = d2;
        found = true;
      }
    }
    // Nothing comes closer than the centre itself.
    if (best == 0.0) aside.clear();
  };
  const Node* node = iRoot;
  CellBound bound;
  std::int32_t boxes = iBoxes.empty() ? -1 : 0;
  while (node) {
    for (;;) {
      std::uint8_t near = NearSide(*node, iCentre);
      const NodeBoxes* b = boxes >= 0 ? &iBoxes[static_cast<std::size_t>(boxes)] : nullptr;
      double nearKey = 0.0, farKey = 0.0;
      if (b) {
        // The side of the nearer box first.
        nearKey = BoxDistance2(b->box[near], iCentre);
        farKey = BoxDistance2(b->box[1 - near], iCentre);
        if (farKey < nearKey) {
          std::swap(nearKey, farKey);
          near = static_cast<std::uint8_t>(1 - near);
        }
      }
      const std::uint8_t farSide = static_cast<std::uint8_t>(1 - near);
      // Below a node with boxes the cell bounds are not used.
      const CellBound far = b ? bound : bound.Beyond(*node, iCentre);
      if (!b) farKey = far.sum;
      if (keep(farKey)) aside.push_back({node, farSide, BoxChild(iBoxes, boxes, farSide), far, farKey});
      if (b && !keep(nearKey)) break;
      if (node->IsLeaf(near)) {
        scan(node->child[near].leaf);
        break;
      }
      boxes = BoxChild(iBoxes, boxes, near);
      node = node->child[near].node;
    }
    node = nullptr;
    while (!aside.empty()) {
      const Aside next = aside.back();
      aside.pop_back();
      if (!keep(next.key)) continue;
      if (next.node->IsLeaf(next.side)) {
        scan(next.node->child[next.side].leaf);
        continue;
      }
      node = next.node->child[next.side].node;
      bound = next.bound;
      boxes = next.boxes;
      break;
    }
  }
  aside.clear();
  oBest = best;
  oComplete = leaves <= iLeafBudget;
  ioLeaves += std::min(leaves, iLeafBudget);
  return found;
}

// The sphere walk in the shared descent's order (the sides of each node that
// the sphere reaches, low before high, a high leaf beside a low node first),
// less the sides whose vertices are all outside the sphere: a side whose
// cell lies wholly beyond limit2 (a squared distance the walk's radius stays
// below) and, with boxes, a side whose box lies beyond the current radius by
// a margin well above the rounding of the squares. Such a side holds no
// vertex the walk would take, so the vertices taken and their order are the
// plain walk's. The state carries the cell bound and the node's box index
// (-1: no boxes).
struct BoundedSphereQuery {
  struct State {
    CellBound bound;
    std::int32_t boxes = -1;
  };
  const PolyVertexKDTree::Sphere& sphere;
  double limit2;
  const std::vector<NodeBoxes>& boxes;

  CellBound Enter(const Node& iNode, std::uint8_t iSide, const CellBound& iBound) const {
    return iSide != NearSide(iNode, sphere.centre) ? iBound.Beyond(iNode, sphere.centre) : iBound;
  }
  void Sides(const Node& iNode, const State& iState, bool& oLow, bool& oHigh) const {
    const double* centre = sphere.centre;
    const double r = sphere.radius, c = centre[iNode.axis];
    oLow = iNode.cut > c - r;
    oHigh = c + r >= iNode.cut;
    if (iState.bound.Beyond(iNode, centre).sum > limit2) (NearSide(iNode, centre) == 1 ? oLow : oHigh) = false;
    if (iState.boxes < 0) return;
    const double r2 = r * r;
    if (!IsSafeSquare(r2)) return;
    const double limit = r2 * (1.0 + 1e-6);
    const NodeBoxes& b = boxes[static_cast<std::size_t>(iState.boxes)];
    if (oLow && BoxDistance2(b.box[0], centre) > limit) oLow = false;
    if (oHigh && BoxDistance2(b.box[1], centre) > limit) oHigh = false;
  }
  bool CopyForHigh(const Node& iNode, const State& iState, State& oHigh) const {
    oHigh = {Enter(iNode, 1, iState.bound), BoxChild(boxes, iState.boxes, 1)};
    return true;
  }
  bool NarrowToLow(const Node& iNode, State& ioState) const { return NarrowTo(iNode, 0, ioState); }
  bool NarrowToHigh(const Node& iNode, State& ioState) const { return NarrowTo(iNode, 1, ioState); }
  // One side only: the cell bound stays as it is (as the plain walk's).
  bool NarrowToOne(const Node&, std::uint8_t iSide, State& ioState) const {
    ioState.boxes = BoxChild(boxes, ioState.boxes, iSide);
    return true;
  }

 private:
  bool NarrowTo(const Node& iNode, std::uint8_t iSide, State& ioState) const {
    ioState = {Enter(iNode, iSide, ioState.bound), BoxChild(boxes, ioState.boxes, iSide)};
    return true;
  }
};

}  // namespace

// The compact copy ------------------------------------------------------------

namespace PolyVertexKDTree {

// The tree in two arrays. Nodes in depth-first order, low side first (a node's
// low child right after it), each with the boxes of its sides, its cut and,
// per side, the index of the node below or of the leaf (high bit set); the
// axis sits in bits 29-30 of link[0]. The leaves' vertices lie in leaf order
// (the sphere walk's: a high leaf beside a low node before that node's
// subtree), slots in order, each leaf's range given by leafStart; their
// positions, as read when the copy was made, beside them: for the leaf of
// range [s, e), the x of its vertices from 3s on, then their y, then their z.
struct QueryCopy {
  struct alignas(64) CopyNode {
    float lo[2][3];
    float hi[2][3];
    double cut;
    std::uint32_t link[2];
    int Axis() const { return static_cast<int>((link[0] >> 29) & 3u); }
    bool IsLeaf(int iSide) const { return (link[iSide] & kLeafBit) != 0; }
    std::uint32_t Index(int iSide) const { return link[iSide] & kIndexMask; }
  };
  static constexpr std::uint32_t kLeafBit = 0x80000000u;
  static constexpr std::uint32_t kIndexMask = 0x1FFFFFFFu;
  std::vector<CopyNode> nodes;
  std::vector<std::uint32_t> leafStart;
  std::vector<double> positions;  // three per vertex, by coordinate within a leaf
  std::vector<int> vertices;
  // Per leaf, a slab that holds its positions.
  std::vector<LeafSlab> slabs;
};

}  // namespace PolyVertexKDTree

namespace {

using PolyVertexKDTree::QueryCopy;
using CopyNode = QueryCopy::CopyNode;

// The leaves the search scans over the tree itself before it makes its copy:
// making the copy costs about as much as scanning a few leaves per leaf of
// the tree (a leaf read from the tree costs several cache misses).
std::size_t LeavesBeforeCopy(std::size_t iVertices) { return 64 + iVertices / 8; }

// The compact copy of the tree (null on a null leaf, on a tree too large for
// its indices or out of memory).
QueryCopy* MakeQueryCopy(const Node* iRoot, const PositionReader& iPositions) {
  if (!iRoot) return nullptr;
  auto copy = std::make_unique<QueryCopy>();
  struct Pending {
    const Node* node;
    std::uint32_t parent;
    std::uint8_t side;
  };
  std::vector<Pending> pending;
  // The sizes first, so that every array is allocated once.
  std::size_t nodes = 0, leaves = 0, slots = 0;
  pending.push_back({iRoot, 0, 0});
  while (!pending.empty()) {
    const Node& node = *pending.back().node;
    pending.pop_back();
    ++nodes;
    for (std::uint8_t side = 0; side < 2; ++side) {
      if (!node.IsLeaf(side)) {
        pending.push_back({node.child[side].node, 0, 0});
        continue;
      }
      const Leaf* leaf = node.child[side].leaf;
      if (!leaf) return nullptr;
      ++leaves;
      slots += leaf->count;
    }
  }
  if (nodes > QueryCopy::kIndexMask || leaves > QueryCopy::kIndexMask || slots > 0xFFFFFFFFu) return nullptr;
  copy->nodes.reserve(nodes);
  copy->leafStart.reserve(leaves + 1);
  copy->positions.reserve(3 * slots);
  copy->vertices.reserve(slots);
  std::vector<double> leafPositions;
  // The box of a leaf's readable vertices, as Grow makes it vertex by
  // vertex: rounding to floats keeps the order, so the bounds are rounded once.
  const auto fillLeaf = [&](const Leaf& iLeaf, float(&oLo)[3], float(&oHi)[3]) {
    double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    bool any = false, open = false;
    KVXMathPoint position;
    leafPositions.clear();
    for (std::uint32_t k = 0; k < iLeaf.count; ++k) {
      const int v = iLeaf.Slots()[k];
      if (!iPositions.Get(v, position)) continue;
      double p[3];
      position.GetCoord(p);
      any = true;
      if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) open = true;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
      leafPositions.insert(leafPositions.end(), p, p + 3);
      copy->vertices.push_back(v);
    }
    const std::size_t n = leafPositions.size() / 3;
    for (int a = 0; a < 3; ++a)
      for (std::size_t k = 0; k < n; ++k) copy->positions.push_back(leafPositions[3 * k + static_cast<std::size_t>(a)]);
    copy->leafStart.push_back(static_cast<std::uint32_t>(copy->vertices.size()));
    SideBox box = EmptyBox();
    if (open) {
      const double all[3] = {kInf, kInf, kInf};
      Grow(box, all);
    } else if (any) {
      for (int a = 0; a < 3; ++a) {
        box.lo[a] = FloatBelow(lo[a]);
        box.hi[a] = FloatAbove(hi[a]);
      }
    }
    std::copy_n(box.lo, 3, oLo);
    std::copy_n(box.hi, 3, oHi);
  };
  copy->leafStart.push_back(0);
  pending.push_back({iRoot, 0, 0});
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const Node& node = *next.node;
    const std::size_t index = copy->nodes.size();
    if (index > 0) {
      // Keeps the axis bits of the parent's link[0].
      std::uint32_t& link = copy->nodes[next.parent].link[next.side];
      link = (link & ~QueryCopy::kIndexMask) | static_cast<std::uint32_t>(index);
    }
    copy->nodes.emplace_back();
    CopyNode& n = copy->nodes.back();
    n.cut = node.cut;
    n.link[0] = n.link[1] = 0;
    for (std::uint8_t side = 0; side < 2; ++side) {
      if (!node.IsLeaf(side)) continue;
      n.link[side] = QueryCopy::kLeafBit | static_cast<std::uint32_t>(copy->leafStart.size() - 1);
      fillLeaf(*node.child[side].leaf, n.lo[side], n.hi[side]);
    }
    n.link[0] |= static_cast<std::uint32_t>(node.axis & 3u) << 29;
    // The low side's subtree right after its node.
    for (int side = 1; side >= 0; --side)
      if (!node.IsLeaf(side))
        pending.push_back({node.child[side].node, static_cast<std::uint32_t>(index), static_cast<std::uint8_t>(side)});
  }
  // A node's children come after it: the boxes of inner sides from the last
  // node back.
  for (std::size_t i = copy->nodes.size(); i-- > 0;) {
    CopyNode& n = copy->nodes[i];
    for (int side = 0; side < 2; ++side) {
      if (n.IsLeaf(side)) continue;
      const CopyNode& below = copy->nodes[n.Index(side)];
      for (int a = 0; a < 3; ++a) {
        n.lo[side][a] = std::min(below.lo[0][a], below.lo[1][a]);
        n.hi[side][a] = std::max(below.hi[0][a], below.hi[1][a]);
      }
    }
  }
  copy->slabs.reserve(leaves);
  for (std::size_t leaf = 0; leaf + 1 < copy->leafStart.size(); ++leaf) {
    const std::size_t first = copy->leafStart[leaf], n = copy->leafStart[leaf + 1] - first;
    const double* xs = copy->positions.data() + 3 * first;
    copy->slabs.push_back(PolyVertexKDTree::MakeLeafSlab(xs, xs + n, xs + 2 * n, n));
  }
  return copy.release();
}

// BoxDistance2 over the sides of a copied node: SideBoxDistances2.

// The cell bound and the near side over a copied node, as CellBound and
// NearSide give them over the tree's.
CellBound BeyondCopy(const CellBound& iBound, const CopyNode& iNode, const double iCentre[3]) {
  CellBound far = iBound;
  const int axis = iNode.Axis();
  const double g = iCentre[axis] - iNode.cut;
  far.sum += g * g - iBound.gap[axis] * iBound.gap[axis];
  far.gap[axis] = g;
  return far;
}
std::uint8_t NearSideCopy(const CopyNode& iNode, const double iCentre[3]) {
  return iCentre[iNode.Axis()] >= iNode.cut ? 1 : 0;
}

// A leaf the bounding passes read, with its smallest squared distance.
struct NearLeaf {
  std::uint32_t leaf;
  double nearest;
};
// The search's lists over the copy, one set per thread (fetched once a query).
struct CopyScratch {
  struct Aside {
    std::uint32_t node;
    std::uint8_t side;
    CellBound bound;
    double key;
  };
  struct Pending {
    std::uint32_t node;
    CellBound bound;
  };
  // A side the boxes pass sets aside: its link and box distance.
  struct BoxAside {
    std::uint32_t link;
    double key;
  };
  std::vector<Aside> aside;
  std::vector<BoxAside> boxAside;
  std::vector<Pending> stack;
  std::vector<NearLeaf> near;
  std::vector<std::uint32_t> read;
  std::vector<std::uint32_t> nearLeaves;
  // A vertex near the smallest square: its place in the copy's arrays, its
  // square and position.
  struct NearVertex {
    std::uint32_t rank;
    double d2;
    double p[3];
  };
  std::vector<NearVertex> nearVertices;
};

// The margin of the passes over the copy: wide enough that the leaves they
// read hold every vertex within the sphere walk's starting radius (the
// square root of the smallest squared distance, times 1 + 1e-9).
constexpr double kCopyMargin = 4e-9;

// SmallestSquaredDistance over the copy: the same descent and bounds, with the
// boxes at every node or with none, and the margin kCopyMargin. It also lists
// in ioScratch.near the leaves it reads that hold a vertex within the margin
// of the smallest squared distance found once that leaf is read: every leaf
// with a vertex in the sphere walk's starting sphere is among them.
//
// ioScratch.read lists the leaves read; those already in it when the pass
// starts (a pass before it read them, its best and its near leaves kept) are
// not read again.
//
// The boxes pass sets aside only the side's link (leaf bit and index) and its
// box distance: its cell bound never changes.
template <bool iBoxes>
bool CopySmallestSquaredDistance(const QueryCopy& iCopy, const double iCentre[3], std::size_t iLeafBudget,
                                 double& oBest, bool& oComplete, CopyScratch& ioScratch) {
  auto& aside = [&]() -> auto& {
    if constexpr (iBoxes)
      return ioScratch.boxAside;
    else
      return ioScratch.aside;
  }();
  std::vector<NearLeaf>& ioNear = ioScratch.near;
  std::vector<std::uint32_t>& ioRead = ioScratch.read;
  aside.clear();
  double best = oBest;
  bool found = false;
  std::size_t leaves = 0;
  const CopyNode* nodes = iCopy.nodes.data();
  const double* positions = iCopy.positions.data();
  const std::uint32_t* leafStart = iCopy.leafStart.data();
  const auto keep = [&](double iBound) { return iBound <= best * (1.0 + kCopyMargin); };
  const std::size_t readBefore = ioRead.size();
  const auto scan = [&](std::uint32_t iLeaf) {
    if (++leaves > iLeafBudget) {
      aside.clear();
      return;
    }
    if (std::find(ioRead.begin(), ioRead.begin() + static_cast<std::ptrdiff_t>(readBefore), iLeaf) !=
        ioRead.begin() + static_cast<std::ptrdiff_t>(readBefore))
      return;
    ioRead.push_back(iLeaf);
    // The smallest squared distance of the leaf (a NaN never counts, as it
    // never is below the best), then the best found as vertex by vertex.
    const std::size_t first = leafStart[iLeaf], n = leafStart[iLeaf + 1] - first;
    const double* xs = positions + 3 * first;
    const double nearest = PolyVertexKDTree::SmallestSquareInLeaf(xs, xs + n, xs + 2 * n, n, iCentre);
    if (nearest < best) {
      best = nearest;
      found = true;
    }
    if (nearest <= best * (1.0 + kCopyMargin)) ioNear.push_back({iLeaf, nearest});
    if (best == 0.0) aside.clear();
  };
  std::uint32_t node = 0;
  bool descend = true;
  CellBound bound;
  while (descend) {
    for (;;) {
      const CopyNode& n = nodes[node];
      std::uint8_t near = NearSideCopy(n, iCentre);
      if constexpr (iBoxes) {
        double d2[2];
        PolyVertexKDTree::SideBoxDistances2(n.lo, n.hi, iCentre, d2);
        double nearKey = d2[near], farKey = d2[1 - near];
        if (farKey < nearKey) {
          std::swap(nearKey, farKey);
          near = static_cast<std::uint8_t>(1 - near);
        }
        if (keep(farKey)) aside.push_back({n.link[1 - near] & (QueryCopy::kLeafBit | QueryCopy::kIndexMask), farKey});
        if (!keep(nearKey)) break;
      } else {
        const std::uint8_t farSide = static_cast<std::uint8_t>(1 - near);
        const CellBound far = BeyondCopy(bound, n, iCentre);
        if (keep(far.sum)) aside.push_back({node, farSide, far, far.sum});
      }
      if (n.IsLeaf(near)) {
        scan(n.Index(near));
        break;
      }
      node = n.Index(near);
    }
    descend = false;
    while (!aside.empty()) {
      const auto next = aside.back();
      aside.pop_back();
      if (!keep(next.key)) continue;
      if constexpr (iBoxes) {
        if (next.link & QueryCopy::kLeafBit) {
          scan(next.link & QueryCopy::kIndexMask);
          continue;
        }
        node = next.link;
      } else {
        const CopyNode& n = nodes[next.node];
        if (n.IsLeaf(next.side)) {
          scan(n.Index(next.side));
          continue;
        }
        node = n.Index(next.side);
        bound = next.bound;
      }
      descend = true;
      break;
    }
  }
  aside.clear();
  oBest = best;
  oComplete = leaves <= iLeafBudget;
  return found;
}

// The walk of BoundedSphereQuery over the copy (the same order and bounds),
// keeping the last vertex met within the shrinking radius in oVertex. Whether
// a leaf was visited. With iNear (sorted), the walk reads only those leaves and stops
// after the last: its radius never grows, so the other leaves hold no vertex
// it would take. The walk meets leaves in increasing index.
bool CopySphereWalk(const QueryCopy& iCopy, PolyVertexKDTree::Sphere& ioSphere, double iLimit2, bool iBoxes,
                    const std::vector<std::uint32_t>* iNear, CopyScratch& ioScratch, int& oVertex) {
  using Pending = CopyScratch::Pending;
  std::vector<Pending>& stack = ioScratch.stack;
  stack.clear();
  const CopyNode* nodes = iCopy.nodes.data();
  const double* positions = iCopy.positions.data();
  const int* vertices = iCopy.vertices.data();
  const std::uint32_t* leafStart = iCopy.leafStart.data();
  const double* centre = ioSphere.centre;
  bool visited = false, done = false;
  std::size_t nextNear = 0;
  const auto leafOp = [&](std::uint32_t iLeaf) {
    visited = true;
    if (iNear) {
      while (nextNear < iNear->size() && (*iNear)[nextNear] < iLeaf) ++nextNear;
      if (nextNear == iNear->size()) {
        done = true;
        return;
      }
      if ((*iNear)[nextNear] != iLeaf) return;
      done = ++nextNear == iNear->size();
    }
    const std::size_t first = leafStart[iLeaf], n = leafStart[iLeaf + 1] - first;
    const double* xs = positions + 3 * first;
    const auto take = [&](std::size_t k, double d2) {
      const double p[3] = {xs[k], xs[n + k], xs[2 * n + k]};
      const KVXMathPoint position(p);
      if (InSphere(position, centre, d2, ioSphere.radius, ioSphere.radius * ioSphere.radius)) {
        ioSphere.radius = DistanceFromCentre(position, centre, d2);
        oVertex = vertices[first + k];
      }
    };
    // Within kTinyRadius (the radius only shrinks) a square above 1e-290 rules
    // a vertex out before the robust distance would.
    if (ioSphere.radius <= kTinyRadius) {
      PolyVertexKDTree::ForSquaresNotAbove(xs, xs + n, xs + 2 * n, n, centre, 1e-290, take);
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const double dx = xs[k] - centre[0], dy = xs[n + k] - centre[1], dz = xs[2 * n + k] - centre[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      take(k, d2);
    }
  };
  const auto enter = [&](const CopyNode& iNode, std::uint8_t iSide, CellBound& ioBound) {
    if (iSide != NearSideCopy(iNode, centre)) ioBound = BeyondCopy(ioBound, iNode, centre);
  };
  std::uint32_t node = 0;
  CellBound bound;
  for (;;) {
    const CopyNode& n = nodes[node];
    const double r = ioSphere.radius, c = centre[n.Axis()];
    bool low = n.cut > c - r, high = c + r >= n.cut;
    if (BeyondCopy(bound, n, centre).sum > iLimit2) (NearSideCopy(n, centre) == 1 ? low : high) = false;
    if (iBoxes) {
      const double r2 = r * r;
      if (IsSafeSquare(r2)) {
        const double limit = r2 * (1.0 + 1e-6);
        double d2[2];
        PolyVertexKDTree::SideBoxDistances2(n.lo, n.hi, centre, d2);
        if (low && d2[0] > limit) low = false;
        if (high && d2[1] > limit) high = false;
      }
    }
    bool pop = true;
    if (low != high) {
      const std::uint8_t side = low ? 0 : 1;
      if (n.IsLeaf(side)) {
        leafOp(n.Index(side));
      } else {
        node = n.Index(side);
        pop = false;
      }
    } else if (low) {
      if (!n.IsLeaf(0)) {
        if (n.IsLeaf(1)) {
          leafOp(n.Index(1));
        } else {
          Pending part{n.Index(1), bound};
          enter(n, 1, part.bound);
          stack.push_back(part);
        }
        enter(n, 0, bound);
        node = n.Index(0);
        pop = false;
      } else {
        leafOp(n.Index(0));
        if (!n.IsLeaf(1)) {
          enter(n, 1, bound);
          node = n.Index(1);
          pop = false;
        } else {
          leafOp(n.Index(1));
        }
      }
    }
    if (done) break;
    if (pop) {
      if (stack.empty()) break;
      node = stack.back().node;
      bound = stack.back().bound;
      stack.pop_back();
    }
  }
  stack.clear();
  return visited;
}

// The calling thread's lists, fetched once a query: out of line, so that the
// inlined passes do not look the thread's storage up again at every list
// operation.
[[gnu::noinline]] CopyScratch& ThreadCopyScratch() {
  thread_local CopyScratch scratch;
  return scratch;
}

// The smallest square from a finite centre to the copy's vertices (infinite
// when there is none or every square is NaN) and in ioScratch.nearVertices
// every vertex within kCopyMargin of it (up to 1e-290 when it is 0 or tiny),
// all of them. One pass down the copy,
// the side of the nearer box first, the other set aside; a side is skipped
// only when its box's distance (never above the square of a vertex in it)
// exceeds the margin of the best square so far, a leaf also when its slab
// rules its vertices out. The vertices met within the margin of the best
// square at the time are kept, then those above the final margin dropped.
double CopyNearest(const QueryCopy& iCopy, const double iCentre[3], CopyScratch& ioScratch) {
  using NearVertex = CopyScratch::NearVertex;
  std::vector<NearVertex>& near = ioScratch.nearVertices;
  std::vector<CopyScratch::BoxAside>& aside = ioScratch.boxAside;
  near.clear();
  aside.clear();
  double best = std::numeric_limits<double>::infinity(), limit = best;
  const CopyNode* nodes = iCopy.nodes.data();
  const double* positions = iCopy.positions.data();
  const std::uint32_t* leafStart = iCopy.leafStart.data();
  const PolyVertexKDTree::LeafSlab* slabs = iCopy.slabs.data();
  const auto scan = [&](std::uint32_t iLeaf) {
    if (PolyVertexKDTree::Beyond(slabs[iLeaf], iCentre, limit)) return;
    const std::size_t first = leafStart[iLeaf], n = leafStart[iLeaf + 1] - first;
    const double* xs = positions + 3 * first;
    const double nearest = PolyVertexKDTree::SmallestSquareInLeaf(xs, xs + n, xs + 2 * n, n, iCentre);
    if (nearest < best) {
      best = nearest;
      // At the smallest square 0 every square up to 1e-290 is kept (the
      // vertices within kTinyRadius among them).
      limit = best > 1e-290 ? best * (1.0 + kCopyMargin) : 1e-290;
    }
    if (!(nearest <= limit)) return;
    PolyVertexKDTree::ForSquaresNotAbove(xs, xs + n, xs + 2 * n, n, iCentre, limit, [&](std::size_t k, double d2) {
      // NaN squares are never near.
      if (d2 <= limit)
        near.push_back({static_cast<std::uint32_t>(first + k), d2, {xs[k], xs[n + k], xs[2 * n + k]}});
    });
  };
  const auto sideLink = [](const CopyNode& iNode, int iSide) {
    return (iNode.IsLeaf(iSide) ? QueryCopy::kLeafBit : 0u) | iNode.Index(iSide);
  };
  std::uint32_t node = 0;
  for (;;) {
    // Down the nearer sides, the others set aside.
    for (;;) {
      const CopyNode& n = nodes[node];
      double d2[2];
      PolyVertexKDTree::SideBoxDistances2(n.lo, n.hi, iCentre, d2);
      const int nearSide = d2[1] < d2[0] ? 1 : 0;
      if (!(d2[1 - nearSide] > limit)) aside.push_back({sideLink(n, 1 - nearSide), d2[1 - nearSide]});
      if (d2[nearSide] > limit) break;
      if (n.IsLeaf(nearSide)) {
        scan(n.Index(nearSide));
        break;
      }
      node = n.Index(nearSide);
    }
    // The next side set aside that the best has not ruled out.
    bool descend = false;
    while (!aside.empty()) {
      const CopyScratch::BoxAside next = aside.back();
      aside.pop_back();
      if (next.key > limit) continue;
      if (next.link & QueryCopy::kLeafBit) {
        scan(next.link & QueryCopy::kIndexMask);
        continue;
      }
      node = next.link;
      descend = true;
      break;
    }
    if (!descend) break;
  }
  const double within = limit;
  near.erase(std::remove_if(near.begin(), near.end(), [&](const NearVertex& iNear) { return !(iNear.d2 <= within); }),
             near.end());
  return best;
}

// The sphere walk's answer from the copy's single nearest pass, when it can
// give it (false: the caller searches the copy as the tree is walked).
//
// The walk meets the vertices in one order whatever the centre (its leaves in
// order, slots in order: the ranks of the copy's arrays) and, started from
// the radius just above the smallest distance, takes each vertex it meets
// within its radius and shrinks the radius to that vertex's distance; the
// radius never grows. Every vertex it may take lies within that starting
// radius, so within the nearest pass's margin of the smallest square: those,
// met in rank order under the walk's own test, give its answer. At the
// smallest square 0 the walk starts from kTinyRadius (or a smaller iRadius)
// and may take only vertices at squares up to 1e-290. Squares at the edges of
// the range (below 1e-290 but not 0, a starting radius whose square nears
// 1e290, none finite) are left to the walk.
bool ClosestVertexFromNearestPass(const QueryCopy& iCopy, PolyVertexKDTree::Sphere& ioSphere, double iRadius,
                                 CopyScratch& ioScratch, int& oVertex) {
  std::vector<CopyScratch::NearVertex>& near = ioScratch.nearVertices;
  const double best = CopyNearest(iCopy, ioSphere.centre, ioScratch);
  const WalkStart start = StartWalk(best, iRadius, ioSphere.radius);
  if (start == WalkStart::kKept) return false;
  if (start == WalkStart::kShrunk && !(best > 1e-290 && ioSphere.radius * ioSphere.radius < 1e290)) return false;
  // In rank order (ranks are distinct). Mostly one vertex or a few, but a
  // centre of a sphere's vertices has them all.
  const auto byRank = [](const CopyScratch::NearVertex& iA, const CopyScratch::NearVertex& iB) {
    return iA.rank < iB.rank;
  };
  if (near.size() > 16) {
    std::sort(near.begin(), near.end(), byRank);
  } else {
    for (std::size_t i = 1; i < near.size(); ++i)
      for (std::size_t j = i; j > 0 && byRank(near[j], near[j - 1]); --j) std::swap(near[j], near[j - 1]);
  }
  const double* centre = ioSphere.centre;
  for (const CopyScratch::NearVertex& n : near) {
    const KVXMathPoint position(n.p);
    if (InSphere(position, centre, n.d2, ioSphere.radius, ioSphere.radius * ioSphere.radius)) {
      ioSphere.radius = DistanceFromCentre(position, centre, n.d2);
      oVertex = iCopy.vertices[n.rank];
    }
  }
  return true;
}

// The closest-vertex search over the copy: from its nearest pass when it
// answers, else the passes and the sphere walk of GetClosestVertexInSphere (a
// finite centre), over the copy's arrays.
KVXResult ClosestVertexInCopy(const QueryCopy& iCopy, PolyVertexKDTree::Sphere& ioSphere, double iRadius,
                              int& oVertex) {
  try {
    CopyScratch& scratch = ThreadCopyScratch();
    if (ClosestVertexFromNearestPass(iCopy, ioSphere, iRadius, scratch, oVertex))
      return KVX_S_OK;
    ioSphere.radius = iRadius;
    double best = std::numeric_limits<double>::infinity();
    double limit2 = std::numeric_limits<double>::infinity();
    bool complete = false, boxes = false;
    scratch.near.clear();
    scratch.read.clear();
    bool found = CopySmallestSquaredDistance<false>(iCopy, ioSphere.centre, 8, best, complete, scratch);
    if (!complete) {
      // The boxes pass goes on from the leaves the first one read.
      found |= CopySmallestSquaredDistance<true>(iCopy, ioSphere.centre, std::numeric_limits<std::size_t>::max(), best,
                                                 complete, scratch);
      boxes = true;
    }
    // Only leaves with a vertex in the starting sphere are read when that
    // sphere's squares and those of the vertices in it are all safe (well
    // inside the range, so that the walk decides on squares alone).
    bool onlyNear = false;
    const WalkStart start = found ? StartWalk(best, iRadius, ioSphere.radius) : WalkStart::kKept;
    if (start == WalkStart::kShrunk) {
      limit2 = ioSphere.radius * ioSphere.radius * (1.0 + 1e-6);
      onlyNear = best > 1e-290 && ioSphere.radius * ioSphere.radius < 1e290;
    } else if (start == WalkStart::kKept) {
      boxes = false;
    }
    if (onlyNear) {
      // The leaves within the margin of the final best, in walk order.
      scratch.nearLeaves.clear();
      for (const NearLeaf& leaf : scratch.near)
        if (leaf.nearest <= best * (1.0 + kCopyMargin)) scratch.nearLeaves.push_back(leaf.leaf);
      std::sort(scratch.nearLeaves.begin(), scratch.nearLeaves.end());
    }
    return CopySphereWalk(iCopy, ioSphere, limit2, boxes, onlyNear ? &scratch.nearLeaves : nullptr, scratch, oVertex)
               ? KVX_S_OK
               : KVX_S_FALSE;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

}  // namespace

// Observer ---------------------------------------------------------------------

KVXResult KVXPolyKDTreeVertexObserver::ReactToAddVertex(int iVertex) {
  if (!_tree->_layer) return KVX_E_FAIL;
  KVXMathPoint position;
  const KVXResult r = _tree->_layer->Get(iVertex, position);
  if (r < 0) return r;
  KVXPolyMeshVertexKDTree& tree = *_tree;
  tree.DropQueryCopy();
  tree.GrowBoxes(position);
  try {
    return tree._tree.DescendToLeaf(position, [&](KVXPolyMeshVertexKDTree::Node& n, std::uint8_t side) {
      return tree.InsertVertexSplitting(n, side, iVertex, position);
    });
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

KVXResult KVXPolyKDTreeVertexObserver::PrepareToRemoveVertex(int iVertex) {
  if (!_tree->_layer) return KVX_E_FAIL;
  KVXMathPoint position;
  const KVXResult r = _tree->_layer->Get(iVertex, position);
  if (r < 0) return r;
  _tree->DropQueryCopy();
  return _tree->_tree.RemoveVertex(iVertex, position);
}

// Wrapper ----------------------------------------------------------------------

KVXPolyMeshVertexKDTree::KVXPolyMeshVertexKDTree(KVXIPolyMesh& iMesh) : KVXPolyMeshKDTreeBinding(iMesh) {}

KVXPolyMeshVertexKDTree::~KVXPolyMeshVertexKDTree() { DropQueryCopy(); }

void KVXPolyMeshVertexKDTree::DropQueryCopy() {
  delete _copy.exchange(nullptr, std::memory_order_acq_rel);
  _leavesWithoutCopy.store(0, std::memory_order_relaxed);
  _copyFailed.store(false, std::memory_order_relaxed);
}

const PolyVertexKDTree::QueryCopy* KVXPolyMeshVertexKDTree::QueryCopyForSearch() const {
  const QueryCopy* copy = _copy.load(std::memory_order_acquire);
  if (copy || _copyFailed.load(std::memory_order_relaxed) || !_layer) return copy;
  if (_leavesWithoutCopy.load(std::memory_order_relaxed) < _leavesBeforeCopy) return nullptr;
  // One thread makes the copy; the others go on over the tree meanwhile.
  const std::unique_lock<std::mutex> lock(_copyMutex, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  copy = _copy.load(std::memory_order_acquire);
  if (copy || _copyFailed.load(std::memory_order_relaxed)) return copy;
  QueryCopy* made = nullptr;
  try {
    made = MakeQueryCopy(_tree.GetRoot(), PositionReader(_concrete, *_layer));
  } catch (const std::bad_alloc&) {
    made = nullptr;
  }
  if (!made) {
    _copyFailed.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  _copy.store(made, std::memory_order_release);
  return made;
}

KVXResult KVXPolyMeshVertexKDTree::Initialize() {
  if (IsBound() || _tree.GetRoot()) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyMeshVertexKDTree::Initialize", [this] { return InitializeTree(); });
}

KVXResult KVXPolyMeshVertexKDTree::InitializeTree() {
  KVXResult r = Bind(new (std::nothrow) KVXPolyKDTreeVertexObserver(*this));
  if (r < 0) return r;
  KVXIPolySurfaceVertexIterator* iterator = _mesh->GetVertexIterator();
  if (!iterator) return KVX_E_FAIL;
  _mesh->AddRef();
  _layer->AddRef();
  _concrete = KVXPolyMeshImpl::Cast(_mesh);
  std::vector<PolyVertexKDTree::PointTraverser> points;
  try {
    points.reserve(static_cast<std::size_t>(_mesh->GetNbVertices() > 0 ? _mesh->GetNbVertices() : 0));
    if (_concrete) {
      // The concrete mesh's iterator hands its live vertices over in
      // increasing order: the same points, read in place.
      const KVXPolyMeshArrays arrays(*_concrete);
      for (int v = 1; v <= arrays.MaxVertex(); ++v) {
        if (!arrays.IsVertex(v)) continue;
        PolyVertexKDTree::PointTraverser point;
        point.vertex = v;
        std::copy_n(arrays.Position(v), 3, point.position);
        points.push_back(point);
      }
    } else {
      for (; !iterator->End(); ++*iterator) {
        PolyVertexKDTree::PointTraverser point;
        point.vertex = iterator->Get();
        r = _layer->Get(point.vertex, point.position);
        if (r < 0) break;
        points.push_back(point);
      }
    }
    _leavesBeforeCopy = LeavesBeforeCopy(points.size());
    if (r >= 0) r = _tree.Build(points);
  } catch (const std::bad_alloc&) {
    r = KVX_E_OUTOFMEMORY;
  }
  if (r >= 0) BuildBoxes();
  iterator->Release();
  _layer->Release();
  _mesh->Release();
  return r;
}

void KVXPolyMeshVertexKDTree::BuildBoxes() {
  _boxes.clear();
  const Node* root = _tree.GetRoot();
  if (!root || !_layer) return;
  const PositionReader positions(_concrete, *_layer);
  try {
    // Breadth first: a node's boxes come before its children's.
    std::vector<const Node*> nodes{root};
    _boxes.emplace_back();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const Node& node = *nodes[i];
      for (std::uint8_t side = 0; side < 2; ++side) {
        SideBox box = EmptyBox();
        std::int32_t child = -1;
        if (node.IsLeaf(side)) {
          const Leaf* leaf = node.child[side].leaf;
          if (!leaf) {
            // The walk fails on it: it must never be skipped.
            const double open[3] = {kInf, kInf, kInf};
            Grow(box, open);
          } else {
            KVXMathPoint position;
            for (std::uint32_t k = 0; k < leaf->count; ++k) {
              if (!positions.Get(leaf->Slots()[k], position)) continue;
              double p[3];
              position.GetCoord(p);
              Grow(box, p);
            }
          }
        } else {
          if (nodes.size() >= 0x7FFFFFFFu) {
            _boxes.clear();
            return;
          }
          child = static_cast<std::int32_t>(nodes.size());
          nodes.push_back(node.child[side].node);
          _boxes.emplace_back();
        }
        _boxes[i].box[side] = box;
        _boxes[i].child[side] = child;
      }
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
      NodeBoxes& boxes = _boxes[i];
      for (int side = 0; side < 2; ++side) {
        if (boxes.child[side] < 0) continue;
        const NodeBoxes& below = _boxes[static_cast<std::size_t>(boxes.child[side])];
        boxes.box[side] = below.box[0];
        Unite(boxes.box[side], below.box[1]);
      }
    }
  } catch (const std::bad_alloc&) {
    // The search then walks by the cells alone.
    _boxes.clear();
    _boxes.shrink_to_fit();
  }
}

void KVXPolyMeshVertexKDTree::GrowBoxes(const KVXMathPoint& iPosition) {
  const Node* node = _tree.GetRoot();
  if (!node || _boxes.empty()) return;
  double p[3];
  iPosition.GetCoord(p);
  std::int32_t boxes = 0;
  while (boxes >= 0) {
    const std::uint8_t side = iPosition[node->axis] >= node->cut ? 1 : 0;
    NodeBoxes& b = _boxes[static_cast<std::size_t>(boxes)];
    Grow(b.box[side], p);
    if (node->IsLeaf(side)) break;
    boxes = b.child[side];
    node = node->child[side].node;
  }
}

KVXResult KVXPolyMeshVertexKDTree::InsertVertexSplitting(Node& ioNode, std::uint8_t iSide, int iVertex,
                                                         const KVXMathPoint& iPosition) {
  KVXPolyVertexKDTree<int>::Leaf* leaf = ioNode.child[iSide].leaf;
  if (!leaf) return KVX_E_FAIL;
  if (leaf->count < _tree._maxNumberOfVerticesInLeaf) return _tree.InsertInLeaf(ioNode, iSide, iVertex);
  std::vector<PolyVertexKDTree::PointTraverser>& scratch = _tree._scratch;
  KVXResult result = KVX_S_OK;
  try {
    scratch.reserve(static_cast<std::size_t>(leaf->count) + 1);
    PolyVertexKDTree::PointTraverser point;
    point.vertex = iVertex;
    iPosition.GetCoord(point.position);
    scratch.push_back(point);
    for (std::uint32_t i = 0; i < leaf->count && result >= 0; ++i) {
      point.vertex = leaf->Slots()[i];
      result = _layer->Get(point.vertex, point.position);
      if (result >= 0) scratch.push_back(point);
    }
    if (result >= 0) {
      result = _tree.BuildSubtree(&ioNode, iSide, scratch.data(), scratch.size());
      // The old leaf goes once the new child has taken its place.
      if (ioNode.IsLeaf(iSide) ? ioNode.child[iSide].leaf != leaf : true) KVXPolyVertexKDTree<int>::FreeLeaf(leaf);
    }
  } catch (const std::bad_alloc&) {
    result = KVX_E_OUTOFMEMORY;
  }
  scratch.clear();
  return result;
}

KVXResult KVXPolyMeshVertexKDTree::GetClosestVertexInSphere(const KVXMathPoint& iCentre, double iRadius,
                                                            int& oVertex) const {
  if (!(iRadius >= 0.0)) return KVX_E_INVALIDARG;
  if (!_layer) return KVX_S_FALSE;
  PolyVertexKDTree::Sphere sphere;
  iCentre.GetCoord(sphere.centre);
  sphere.radius = iRadius;
  const bool finite =
      std::isfinite(sphere.centre[0]) && std::isfinite(sphere.centre[1]) && std::isfinite(sphere.centre[2]);
  if (finite && _tree.GetRoot()) {
    if (const QueryCopy* copy = QueryCopyForSearch()) return ClosestVertexInCopy(*copy, sphere, iRadius, oVertex);
  }
  const PositionReader positions(_concrete, *_layer);
  try {
    // The sphere walk keeps the last vertex met at the smallest distance, in
    // its own order. Started from a radius just above the closest vertex's
    // distance, it meets the same vertices within that radius in the same
    // order and skips only leaves whose vertices it would have replaced or
    // left: the answer is the one of the walk from iRadius.
    double best = 0.0;
    double limit2 = std::numeric_limits<double>::infinity();
    std::size_t leaves = 0;
    const std::vector<PolyVertexKDTree::NodeBoxes>* boxes = nullptr;
    bool found = false;
    if (finite && _tree.GetRoot()) {
      // By the cells alone while few leaves answer (a centre on or near the
      // surface), else again with the boxes from the distance found so far;
      // the sphere walk then uses the boxes too.
      bool complete = false;
      best = std::numeric_limits<double>::infinity();
      found = SmallestSquaredDistance(_tree.GetRoot(), sphere.centre, positions, kNoBoxes, 8, best, complete, leaves);
      if (!complete) {
        found |= SmallestSquaredDistance(_tree.GetRoot(), sphere.centre, positions, _boxes,
                                         std::numeric_limits<std::size_t>::max(), best, complete, leaves);
        if (!_boxes.empty()) boxes = &_boxes;
      }
    }
    const WalkStart walkStart = found ? StartWalk(best, iRadius, sphere.radius) : WalkStart::kKept;
    if (walkStart == WalkStart::kShrunk) {
      // Cell bounds are sums of rounded squares: a margin well above their
      // rounding keeps every cell that may hold a vertex within the radius.
      limit2 = sphere.radius * sphere.radius * (1.0 + 1e-6);
    } else if (walkStart == WalkStart::kKept) {
      boxes = nullptr;
    }
    const BoundedSphereQuery query{sphere, limit2, boxes ? *boxes : kNoBoxes};
    BoundedSphereQuery::State start;
    start.boxes = boxes && !boxes->empty() ? 0 : -1;
    const KVXResult result =
        KVXPolyKDTreeDescend(_tree._root, query, start, [&](Node& n, std::uint8_t side) -> KVXResult {
          ++leaves;
          const Leaf* leaf = n.child[side].leaf;
          if (!leaf) return KVX_E_FAIL;
          ForLeafVertices(*leaf, positions, sphere.centre, [&](int v, const KVXMathPoint& position, double d2) {
            // Within kTinyRadius a square above 1e-290 rules a vertex out
            // before the robust distance would.
            if (sphere.radius <= kTinyRadius && d2 > 1e-290) return;
            if (InSphere(position, sphere.centre, d2, sphere.radius, sphere.radius * sphere.radius)) {
              sphere.radius = DistanceFromCentre(position, sphere.centre, d2);
              oVertex = v;
            }
          });
          return KVX_S_OK;
        });
    _leavesWithoutCopy.fetch_add(leaves, std::memory_order_relaxed);
    return result;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

KVXResult KVXPolyMeshVertexKDTree::GetVerticesInSphere(const KVXMathPoint& iCentre, double iRadius,
                                                       std::vector<std::pair<int, double>>& ioVertices) const {
  if (!(iRadius >= 0.0)) return KVX_E_INVALIDARG;
  if (!_layer) return KVX_S_FALSE;
  const PositionReader positions(_concrete, *_layer);
  PolyVertexKDTree::Sphere sphere;
  iCentre.GetCoord(sphere.centre);
  sphere.radius = iRadius;
  const double r2 = iRadius * iRadius;
  try {
    return _tree.TraverseSphere(sphere, [&](Node& n, std::uint8_t side) -> KVXResult {
      const Leaf* leaf = n.child[side].leaf;
      if (!leaf) return KVX_E_FAIL;
      ForLeafVertices(*leaf, positions, sphere.centre, [&](int v, const KVXMathPoint& position, double d2) {
        if (InSphere(position, sphere.centre, d2, iRadius, r2)) ioVertices.emplace_back(v, d2);
      });
      return KVX_S_OK;
    });
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}
