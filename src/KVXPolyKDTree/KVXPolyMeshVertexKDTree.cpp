#include "KVXPolyMeshVertexKDTree.h"

#include <cmath>
#include <exception>
#include <new>

#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyFinitePositions.h"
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
  std::vector<PolyVertexKDTree::PointTraverser> points;
  try {
    points.reserve(static_cast<std::size_t>(_mesh->GetNbVertices() > 0 ? _mesh->GetNbVertices() : 0));
    for (; !iterator->End(); ++*iterator) {
      PolyVertexKDTree::PointTraverser point;
      point.vertex = iterator->Get();
      r = _layer->Get(point.vertex, point.position);
      if (r < 0) break;
      points.push_back(point);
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
  PolyVertexKDTree::Sphere sphere;
  iCentre.GetCoord(sphere.centre);
  sphere.radius = iRadius;
  try {
    return _tree.TraverseSphere(sphere, [&](Node& n, std::uint8_t side) -> KVXResult {
      const KVXPolyVertexKDTree<int>::Leaf* leaf = n.child[side].leaf;
      if (!leaf) return KVX_E_FAIL;
      for (std::uint32_t i = 0; i < leaf->count; ++i) {
        const int v = leaf->Slots()[i];
        KVXMathPoint position;
        if (_layer->Get(v, position) < 0) continue;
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
  PolyVertexKDTree::Sphere sphere;
  iCentre.GetCoord(sphere.centre);
  sphere.radius = iRadius;
  const double r2 = iRadius * iRadius;
  try {
    return _tree.TraverseSphere(sphere, [&](Node& n, std::uint8_t side) -> KVXResult {
      const KVXPolyVertexKDTree<int>::Leaf* leaf = n.child[side].leaf;
      if (!leaf) return KVX_E_FAIL;
      for (std::uint32_t i = 0; i < leaf->count; ++i) {
        const int v = leaf->Slots()[i];
        KVXMathPoint position;
        if (_layer->Get(v, position) < 0) continue;
        const double d2 = SquaredDistance(position, sphere.centre);
        if (InSphere(position, sphere.centre, d2, iRadius, r2)) ioVertices.emplace_back(v, d2);
      }
      return KVX_S_OK;
    });
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}
