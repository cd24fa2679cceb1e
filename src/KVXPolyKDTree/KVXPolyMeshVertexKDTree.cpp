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

// The smallest squared distance from iCentre to a readable vertex (false when
// none is read). The walk goes down the side of each cut that holds the
// centre first and leaves the other side aside with its cell bound, skipped
// once the best found is below it. It only bounds the answer: the vertex is
// chosen by the sphere walk.
bool SmallestSquaredDistance(const Node* iRoot, const double iCentre[3], const PositionReader& iPositions,
                             double& oBest) {
  struct Aside {
    const Node* node;
    std::uint8_t side;
    CellBound bound;
  };
  thread_local std::vector<Aside> aside;
  aside.clear();
  double best = std::numeric_limits<double>::infinity();
  bool found = false;
  const auto scan = [&](const Leaf* iLeaf) {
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
  };
  const Node* node = iRoot;
  CellBound bound;
  while (node) {
    for (;;) {
      const std::uint8_t near = NearSide(*node, iCentre);
      const CellBound far = bound.Beyond(*node, iCentre);
      if (far.sum < best) aside.push_back({node, static_cast<std::uint8_t>(1 - near), far});
      if (node->IsLeaf(near)) {
        scan(node->child[near].leaf);
        break;
      }
      node = node->child[near].node;
    }
    node = nullptr;
    while (!aside.empty()) {
      const Aside next = aside.back();
      aside.pop_back();
      if (!(next.bound.sum < best)) continue;
      if (next.node->IsLeaf(next.side)) {
        scan(next.node->child[next.side].leaf);
        continue;
      }
      node = next.node->child[next.side].node;
      bound = next.bound;
      break;
    }
  }
  aside.clear();
  oBest = best;
  return found;
}

// The sphere walk's sides, less a side whose cell lies wholly beyond iLimit2
// (a squared distance): with the walk started from a radius below that limit,
// the vertices there are all outside the sphere.
struct BoundedSphereQuery {
  using State = CellBound;
  const PolyVertexKDTree::Sphere& sphere;
  double limit2;
  void Sides(const Node& iNode, const State& iBound, bool& oLow, bool& oHigh) const {
    KVXPolyVertexKDTreeSphereQuery{sphere}.Sides(iNode, KVXPolyKDTreeNoState{}, oLow, oHigh);
    if (iBound.Beyond(iNode, sphere.centre).sum > limit2) (NearSide(iNode, sphere.centre) == 1 ? oLow : oHigh) = false;
  }
  void Enter(const Node& iNode, std::uint8_t iSide, State& ioBound) const {
    if (iSide != NearSide(iNode, sphere.centre)) ioBound = ioBound.Beyond(iNode, sphere.centre);
  }
  bool CopyForHigh(const Node& iNode, const State& iBound, State& oHigh) const {
    oHigh = iBound;
    Enter(iNode, 1, oHigh);
    return true;
  }
  bool NarrowToLow(const Node& iNode, State& ioBound) const {
    Enter(iNode, 0, ioBound);
    return true;
  }
  bool NarrowToHigh(const Node& iNode, State& ioBound) const {
    Enter(iNode, 1, ioBound);
    return true;
  }
};

}  // namespace

// Observer ---------------------------------------------------------------------

KVXResult KVXPolyKDTreeVertexObserver::ReactToAddVertex(int iVertex) {
  if (!_tree->_layer) return KVX_E_FAIL;
  KVXMathPoint position;
  const KVXResult r = _tree->_layer->Get(iVertex, position);
  if (r < 0) return r;
  KVXPolyMeshVertexKDTree& tree = *_tree;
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
  iterator->Release();
  _layer->Release();
  _mesh->Release();
  return r;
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
    if (finite && _tree.GetRoot() && SmallestSquaredDistance(_tree.GetRoot(), sphere.centre, positions, best)) {
      if (best == 0.0) {
        sphere.radius = 0.0;
      } else if (IsSafeSquare(best) && std::sqrt(best) * (1.0 + 1e-9) < iRadius) {
        sphere.radius = std::sqrt(best) * (1.0 + 1e-9);
        // Cell bounds are sums of rounded squares: a margin well above their
        // rounding keeps every cell that may hold a vertex within the radius.
        limit2 = sphere.radius * sphere.radius * (1.0 + 1e-6);
      }
    }
    const BoundedSphereQuery query{sphere, limit2};
    return KVXPolyKDTreeDescend(_tree._root, query, CellBound{}, [&](Node& n, std::uint8_t side) -> KVXResult {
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
