#include "KVXPolyMeshVertexKDTree.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <optional>

#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyKDTreeObservers.h"
#include "internal/KVXPolyVertexKDTreeWalks.h"

namespace {

double SquaredDistance(const KVXMathPoint& a, const double b[3]) {
  const double dx = a.GetX() - b[0], dy = a.GetY() - b[1], dz = a.GetZ() - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Squares decide while they neither overflow nor underflow; otherwise
// (coordinates 1e300 or 1e-300 apart) distances do.
bool IsSafeSquare(double iSquare) { return iSquare > 1e-300 && iSquare < 1e300; }

// Whether a point at squared distance iD2 from the centre lies within
// iRadius (iR2 its square).
bool InSphere(const KVXMathPoint& iPoint, const double iCentre[3], double iD2, double iRadius, double iR2) {
  if (IsSafeSquare(iD2) && IsSafeSquare(iR2)) return iD2 <= iR2;
  return KVXPolyRobustDistance(iPoint, KVXMathPoint(iCentre)) <= iRadius;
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
// then the smallest distance found so far (infinite when none).
bool SmallestSquaredDistance(const Node* iRoot, const double iCentre[3], const PositionReader& iPositions,
                             const std::vector<NodeBoxes>& iBoxes, std::size_t iLeafBudget, double& oBest,
                             bool& oComplete) {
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
  return found;
}

// The sphere walk (the shared descent's order: the sides of each node that
// the sphere reaches, low before high, a high leaf beside a low node first),
// less the sides whose vertices are all outside the sphere: a side whose
// cell lies wholly beyond iLimit2 (a squared distance the walk's radius stays
// below) and, with iBoxes, a side whose box lies beyond the current radius by
// a margin well above the rounding of the squares. Such a side holds no
// vertex the walk would take, so the vertices taken and their order are the
// plain walk's. Returns as the shared descent does.
template <class LeafOp>
KVXResult BoundedSphereWalk(Node* iRoot, const PolyVertexKDTree::Sphere& iSphere, double iLimit2,
                            const std::vector<NodeBoxes>* iBoxes, LeafOp&& iLeafOp) {
  if (!iRoot) return KVX_S_FALSE;
  struct Pending {
    Node* node;
    CellBound bound;
    std::int32_t boxes;
  };
  static const std::vector<NodeBoxes> kNone;
  const std::vector<NodeBoxes>& all = iBoxes ? *iBoxes : kNone;
  thread_local std::vector<Pending> stack;
  stack.clear();
  const double* centre = iSphere.centre;
  const auto enter = [&](const Node& iNode, std::uint8_t iSide, CellBound& ioBound) {
    if (iSide != NearSide(iNode, centre)) ioBound = ioBound.Beyond(iNode, centre);
  };
  KVXResult status = KVX_S_FALSE;
  Node* node = iRoot;
  CellBound bound;
  std::int32_t boxes = all.empty() ? -1 : 0;
  for (;;) {
    const double r = iSphere.radius, c = centre[node->axis];
    bool low = node->cut > c - r, high = c + r >= node->cut;
    if (bound.Beyond(*node, centre).sum > iLimit2) (NearSide(*node, centre) == 1 ? low : high) = false;
    if (boxes >= 0) {
      const double r2 = r * r;
      if (IsSafeSquare(r2)) {
        const double limit = r2 * (1.0 + 1e-6);
        const NodeBoxes& b = all[static_cast<std::size_t>(boxes)];
        if (low && BoxDistance2(b.box[0], centre) > limit) low = false;
        if (high && BoxDistance2(b.box[1], centre) > limit) high = false;
      }
    }
    bool pop = true;
    if (low != high) {
      const std::uint8_t side = low ? 0 : 1;
      if (node->IsLeaf(side)) {
        status = iLeafOp(*node, side);
      } else {
        boxes = BoxChild(all, boxes, side);
        node = node->child[side].node;
        pop = false;
      }
    } else if (low) {
      if (!node->IsLeaf(0)) {
        if (node->IsLeaf(1)) {
          status = iLeafOp(*node, std::uint8_t{1});
        } else {
          Pending part{node->child[1].node, bound, BoxChild(all, boxes, 1)};
          enter(*node, 1, part.bound);
          stack.push_back(part);
        }
        if (status >= 0) {
          enter(*node, 0, bound);
          boxes = BoxChild(all, boxes, 0);
          node = node->child[0].node;
          pop = false;
        }
      } else {
        status = iLeafOp(*node, std::uint8_t{0});
        if (status >= 0) {
          if (!node->IsLeaf(1)) {
            enter(*node, 1, bound);
            boxes = BoxChild(all, boxes, 1);
            node = node->child[1].node;
            pop = false;
          } else {
            status = iLeafOp(*node, std::uint8_t{1});
          }
        }
      }
    }
    if (status < 0) break;
    if (pop) {
      if (stack.empty()) break;
      node = stack.back().node;
      bound = stack.back().bound;
      boxes = stack.back().boxes;
      stack.pop_back();
    }
  }
  stack.clear();
  return status;
}

}  // namespace

// Observer ---------------------------------------------------------------------

KVXResult KVXPolyKDTreeVertexObserver::ReactToAddVertex(int iVertex) {
  if (!_tree->_layer) return KVX_E_FAIL;
  KVXMathPoint position;
  const KVXResult r = _tree->_layer->Get(iVertex, position);
  if (r < 0) return r;
  KVXPolyMeshVertexKDTree& tree = *_tree;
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
  return _tree->_tree.RemoveVertex(iVertex, position);
}

// Wrapper ----------------------------------------------------------------------

KVXPolyMeshVertexKDTree::KVXPolyMeshVertexKDTree(KVXIPolyMesh& iMesh) : KVXPolyMeshKDTreeBinding(iMesh) {}

KVXPolyMeshVertexKDTree::~KVXPolyMeshVertexKDTree() = default;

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
  const PositionReader positions(_concrete, *_layer);
  PolyVertexKDTree::Sphere sphere;
  iCentre.GetCoord(sphere.centre);
  sphere.radius = iRadius;
  try {
    // The sphere walk keeps the last vertex met at the smallest distance, in
    // its own order. Started from a radius just above the closest vertex's
    // distance, it meets the same vertices within that radius in the same
    // order and skips only leaves whose vertices it would have replaced or
    // left: the answer is the one of the walk from iRadius.
    const bool finite =
        std::isfinite(sphere.centre[0]) && std::isfinite(sphere.centre[1]) && std::isfinite(sphere.centre[2]);
    double best = 0.0;
    double limit2 = std::numeric_limits<double>::infinity();
    const std::vector<PolyVertexKDTree::NodeBoxes>* boxes = nullptr;
    bool found = false;
    if (finite && _tree.GetRoot()) {
      // By the cells alone while few leaves answer (a centre on or near the
      // surface), else again with the boxes from the distance found so far;
      // the sphere walk then uses the boxes too.
      bool complete = false;
      best = std::numeric_limits<double>::infinity();
      found = SmallestSquaredDistance(_tree.GetRoot(), sphere.centre, positions, kNoBoxes, 8, best, complete);
      if (!complete) {
        found |= SmallestSquaredDistance(_tree.GetRoot(), sphere.centre, positions, _boxes,
                                         std::numeric_limits<std::size_t>::max(), best, complete);
        if (!_boxes.empty()) boxes = &_boxes;
      }
    }
    if (found) {
      if (best == 0.0) {
        sphere.radius = 0.0;
      } else if (IsSafeSquare(best) && std::sqrt(best) * (1.0 + 1e-9) < iRadius) {
        sphere.radius = std::sqrt(best) * (1.0 + 1e-9);
        // Cell bounds are sums of rounded squares: a margin well above their
        // rounding keeps every cell that may hold a vertex within the radius.
        limit2 = sphere.radius * sphere.radius * (1.0 + 1e-6);
      } else {
        boxes = nullptr;
      }
    } else {
      boxes = nullptr;
    }
    return BoundedSphereWalk(_tree._root, sphere, limit2, boxes, [&](Node& n, std::uint8_t side) -> KVXResult {
      const Leaf* leaf = n.child[side].leaf;
      if (!leaf) return KVX_E_FAIL;
      for (std::uint32_t i = 0; i < leaf->count; ++i) {
        const int v = leaf->Slots()[i];
        KVXMathPoint position;
        if (!positions.Get(v, position)) continue;
        const double d2 = SquaredDistance(position, sphere.centre);
        if (InSphere(position, sphere.centre, d2, sphere.radius, sphere.radius * sphere.radius)) {
          sphere.radius = DistanceFromCentre(position, sphere.centre, d2);
          oVertex = v;
        }
      }
      return KVX_S_OK;
    });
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
      for (std::uint32_t i = 0; i < leaf->count; ++i) {
        const int v = leaf->Slots()[i];
        KVXMathPoint position;
        if (!positions.Get(v, position)) continue;
        const double d2 = SquaredDistance(position, sphere.centre);
        if (InSphere(position, sphere.centre, d2, iRadius, r2)) ioVertices.emplace_back(v, d2);
      }
      return KVX_S_OK;
    });
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}
