#include "KVXPolyPointInPolyhedronOper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "KVXFatalError.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyBVZRayIntersector.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyPolygonTools2D.h"

namespace {

KVXMathPoint2D XY(const KVXMathPoint& p) { return {p.GetX(), p.GetY()}; }

// Whether the vertical ray through p, on the boundary of the counter-clockwise
// triangle c, crosses it: of the triangles around a shared vertex or bar,
// exactly one of a consistent surface answers yes.
bool CrossesOnBoundary(const KVXMathPoint2D c[3], const KVXMathPoint2D& p, int iEdge) {
  for (int k = 0; k < 3; ++k) {
    if (c[k] == p) {
      const double previous = c[(k + 2) % 3].GetX(), here = c[k].GetX(), next = c[(k + 1) % 3].GetX();
      return previous <= here && here < next;
    }
  }
  if (iEdge < 0 || iEdge > 2) {
    KVX_ASSERT(0);
    return false;
  }
  const double x0 = c[iEdge].GetX(), x1 = c[(iEdge + 1) % 3].GetX();
  if (x1 != x0) return x1 > x0;
  return c[(iEdge + 2) % 3].GetX() > x0;
}

// The float nearest a double from below and from above: the bounds of a
// volume widened to floats keep every point the volume holds. NaN stays NaN.
float FloatBelow(double iValue) {
  if (iValue > static_cast<double>(FLT_MAX)) return iValue == HUGE_VAL ? HUGE_VALF : FLT_MAX;
  if (iValue < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) > iValue) f = std::nextafter(f, -HUGE_VALF);
  return f;
}
float FloatAbove(double iValue) {
  if (iValue < -static_cast<double>(FLT_MAX)) return iValue == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
  if (iValue > static_cast<double>(FLT_MAX)) return HUGE_VALF;
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) < iValue) f = std::nextafter(f, HUGE_VALF);
  return f;
}

}  // namespace

// The corners of the mesh's triangles, read once per test: from the concrete
// mesh's arrays where the mesh is one (positions too when they come from its
// own layer), else through the mesh and the position source.
class KVXPolyPointInPolyhedronOper::CornerReader {
 public:
  explicit CornerReader(const KVXPolyPointInPolyhedronOper& iOper) : _oper(iOper), _mesh(*iOper._mesh) {
    const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(_mesh);
    if (!concrete) return;
    _arrays.emplace(*concrete);
    _inPlace = iOper._positionLayer != nullptr;
  }

  // False when iTriangle is not a triangle of the mesh or a corner cannot be
  // read.
  bool Read(int iTriangle, KVXMathPoint oCorner[3]) const {
    int vertices[3] = {0, 0, 0};
    const int* v = vertices;
    if (_arrays) {
      if (!_arrays->IsTriangle(iTriangle)) return false;
      v = _arrays->Triangle(iTriangle);
    } else if (!_mesh.IsTriangle(iTriangle) || _mesh.GetTriangle(iTriangle, vertices) < 0) {
      return false;
    }
    if (_inPlace) {
      for (int k = 0; k < 3; ++k) {
        if (!_arrays->IsVertex(v[k])) return false;
        const double* p = _arrays->Position(v[k]);
        oCorner[k].SetCoord(p[0], p[1], p[2]);
      }
      return true;
    }
    return _oper.GetVertexPosition(v[0], oCorner[0]) >= 0 && _oper.GetVertexPosition(v[1], oCorner[1]) >= 0 &&
           _oper.GetVertexPosition(v[2], oCorner[2]) >= 0;
  }

 private:
  const KVXPolyPointInPolyhedronOper& _oper;
  const KVXIPolyMesh& _mesh;
  std::optional<KVXPolyMeshArrays> _arrays;
  // Positions from the arrays too: they come from the mesh's own layer.
  bool _inPlace = false;
};

// A copy of a hierarchy for the walk of the vertical ray. A node is the group
// of its children, side by side; a child holds its volume in floats (widened,
// so that the float test keeps every volume the ray meets) and where its own
// children or its leaf's triangles lie. Groups come in depth-first order, so
// the first child's group follows its parent's; leaves' triangles lie in leaf
// order, each as its three corners. The exact volumes, read where the point
// lies within a float of a bound, sit apart.
class KVXPolyPointInPolyhedronOper::QueryTree {
 public:
  static constexpr std::uint32_t kLeaf = 0x80000000u;
  // A group of children, or a leaf's triangles (count with kLeaf).
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
  };
  struct alignas(32) Child {
    float xLow, xHigh, yLow, yHigh, zHigh;
    Span span;
  };
  struct Triangle {
    KVXMathPoint corner[3];
  };
  // The point as the float tests see it: each coordinate between two floats.
  struct Ray {
    explicit Ray(const KVXMathPoint& iPoint)
        : point(iPoint),
          xBelow(FloatBelow(iPoint.GetX())),
          xAbove(FloatAbove(iPoint.GetX())),
          yBelow(FloatBelow(iPoint.GetY())),
          yAbove(FloatAbove(iPoint.GetY())),
          zAbove(FloatAbove(iPoint.GetZ())) {}
    const KVXMathPoint& point;
    float xBelow, xAbove, yBelow, yAbove, zAbove;
  };

  // Throws std::bad_alloc when out of memory, std::length_error past 2^31
  // children or triangles.
  QueryTree(const KVXBVHNodeConst& iRoot, const CornerReader& iCorners)
      : _node(&iRoot), _revision(iRoot.GetTreeRevision()) {
    // Preorder: a node's group is made when the node is reached, the first
    // child reached next. The span of a node goes to the child that leads to
    // it (kNoChild: the root).
    constexpr std::size_t kNoChild = ~std::size_t{0};
    std::vector<std::pair<const KVXBVHNodeConst*, std::size_t>> pending{{&iRoot, kNoChild}};
    std::vector<const KVXBVHNodeConst*> children;
    while (!pending.empty()) {
      const auto [node, from] = pending.back();
      pending.pop_back();
      Span span;
      children.clear();
      if (node->GetFirstChild()) {
        for (const KVXBVHNodeConst* c = node->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        span = {Index(_children.size()), Index(children.size())};
        Index(_children.size() + children.size());
        for (const KVXBVHNodeConst* c : children) {
          _children.push_back(Widened(c->GetBoundingVolume()));
          _volumes.push_back(c->GetBoundingVolume());
        }
        for (std::size_t k = children.size(); k-- > 0;) pending.emplace_back(children[k], span.begin + k);
      } else {
        const KVXBVHNodeConst::TriangleRange listed = node->GetLeafTriangles();
        const std::size_t first = _triangles.size();
        Triangle triangle;
        for (const int* t = listed.begin; t != listed.end; ++t)
          if (iCorners.Read(*t, triangle.corner)) _triangles.push_back(triangle);
        span = {Index(first), Index(_triangles.size() - first) | kLeaf};
        Index(_triangles.size());
      }
      (from == kNoChild ? _root : _children[from].span) = span;
    }
  }

  bool Shows(const KVXBVHNodeConst& iRoot) const { return _node == &iRoot && _revision == iRoot.GetTreeRevision(); }

  const Span& Root() const { return _root; }
  const Child* Children(const Span& iSpan) const { return _children.data() + iSpan.begin; }
  const Triangle* Triangles(const Span& iSpan) const { return _triangles.data() + iSpan.begin; }

  // Whether the vertical ray meets the volume of a child that the float test
  // of Child keeps: the exact volume decides where the point lies within a
  // float of one of the bounds, the float test is exact elsewhere.
  static bool FloatMeets(const Child& iChild, const Ray& iRay) {
    return iChild.xLow <= iRay.xBelow && iRay.xAbove <= iChild.xHigh && iChild.yLow <= iRay.yBelow &&
           iRay.yAbove <= iChild.yHigh && iRay.zAbove <= iChild.zHigh;
  }
  bool Meets(const Child& iChild, const Ray& iRay) const {
    if (!FloatMeets(iChild, iRay)) return false;
    if (iChild.xLow != iRay.xBelow && iRay.xAbove != iChild.xHigh && iChild.yLow != iRay.yBelow &&
        iRay.yAbove != iChild.yHigh && iRay.zAbove != iChild.zHigh)
      return true;
    const KVXMathBox& volume = _volumes[static_cast<std::size_t>(&iChild - _children.data())];
    return KVXPolyBVZRayIntersector(volume, iRay.point, 1, 0.0).IsIntersecting();
  }

 private:
  static std::uint32_t Index(std::size_t iSize) {
    if (iSize >= kLeaf) throw std::length_error("hierarchy too large for its query copy");
    return static_cast<std::uint32_t>(iSize);
  }
  // The float box around a volume, on the sides the vertical ray tests; one
  // that no ray meets for an empty volume.
  static Child Widened(const KVXMathBox& iVolume) {
    Child child;
    if (iVolume.IsEmpty()) {
      child.xLow = child.yLow = HUGE_VALF;
      child.xHigh = child.yHigh = child.zHigh = -HUGE_VALF;
      return child;
    }
    const KVXMathPoint& low = iVolume.GetMin();
    const KVXMathPoint& high = iVolume.GetMax();
    child.xLow = FloatBelow(low.GetX());
    child.xHigh = FloatAbove(high.GetX());
    child.yLow = FloatBelow(low.GetY());
    child.yHigh = FloatAbove(high.GetY());
    child.zHigh = FloatAbove(high.GetZ());
    return child;
  }

  const KVXBVHNodeConst* _node;
  std::uint64_t _revision;
  Span _root;
  std::vector<Child> _children;
  std::vector<KVXMathBox> _volumes;
  std::vector<Triangle> _triangles;
};

KVXPolyPointInPolyhedronOper::KVXPolyPointInPolyhedronOper(const KVXIPolyMesh& iMesh,
                                                           KVXPolyGriddedPositionsConst& iPositions)
    : KVXPolyAnalyzeOper(iMesh),
      _arithmetic(&iPositions.GetExactArithmetic()),
      _positionLayer(nullptr),
      _griddedPositions(&iPositions) {}

KVXPolyPointInPolyhedronOper::KVXPolyPointInPolyhedronOper(const KVXPolyExactArithmetic& iArithmetic)
    : KVXPolyAnalyzeOper(), _arithmetic(&iArithmetic), _positionLayer(nullptr), _griddedPositions(nullptr) {}

KVXPolyPointInPolyhedronOper::~KVXPolyPointInPolyhedronOper() {
  if (_positionLayer) _positionLayer->Release();
  ForgetQueryTrees();
}

void KVXPolyPointInPolyhedronOper::ForgetQueryTrees() {
  for (std::atomic<const QueryTree*>& tree : _queryTrees) delete tree.exchange(nullptr, std::memory_order_acq_rel);
}

KVXPolyPointInPolyhedronOper::KVXPolyPointInPolyhedronOper(const KVXPolyPointInPolyhedronOper& iOther)
    : KVXPolyAnalyzeOper(iOther),
      _arithmetic(iOther._arithmetic),
      _positionLayer(iOther._positionLayer),
      _griddedPositions(iOther._griddedPositions) {
  if (_positionLayer) _positionLayer->AddRef();
}

KVXPolyPointInPolyhedronOper& KVXPolyPointInPolyhedronOper::operator=(const KVXPolyPointInPolyhedronOper& iOther) {
  if (this == &iOther) return *this;
  KVXPolyAnalyzeOper::operator=(iOther);
  if (iOther._positionLayer) iOther._positionLayer->AddRef();
  if (_positionLayer) _positionLayer->Release();
  _arithmetic = iOther._arithmetic;
  _positionLayer = iOther._positionLayer;
  _griddedPositions = iOther._griddedPositions;
  ForgetQueryTrees();
  return *this;
}

void KVXPolyPointInPolyhedronOper::SetMesh(const KVXIPolyMesh* iMesh) {
  if (_positionLayer) _positionLayer->Release();
  _positionLayer = nullptr;
  _griddedPositions = nullptr;
  ForgetQueryTrees();
  KVXPolyAnalyzeOper::SetMesh(iMesh);
  if (iMesh) _positionLayer = iMesh->GetVertexPositionConstLayer();
}

KVXResult KVXPolyPointInPolyhedronOper::GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const {
  if (_positionLayer) return _positionLayer->Get(iVertex, oPosition);
  if (_griddedPositions) return _griddedPositions->Get(iVertex, oPosition);
  return KVX_E_FAIL;
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint) const {
  if (!_mesh) return 0;
  KVXIPolyMeshTriangleIterator* triangles = _mesh->GetTriangleIterator();
  if (!triangles) return 0;
  const int answer = IsInside(iPoint, *triangles);
  triangles->Release();
  return answer;
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint, const KVXRawCollint& iTriangles) const {
  KVXPolyListTriangleIterator triangles(iTriangles);
  return IsInside(iPoint, triangles);
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint, KVXIPolyMeshTriangleIterator& iTriangles) const {
  if (!_mesh) return 0;
  const CornerReader corners(*this);
  int answer = -1;
  for (iTriangles.Begin(); !iTriangles.End(); ++iTriangles) {
    const Crossing crossing = TestTriangle(corners, iTriangles.Get(), iPoint);
    if (crossing == Crossing::kOnSurface) return 0;
    if (crossing == Crossing::kCrossed) answer = -answer;
  }
  return answer;
}

KVXPolyPointInPolyhedronOper::Crossing KVXPolyPointInPolyhedronOper::TestTriangle(const CornerReader& iCorners,
                                                                                  int iTriangle,
                                                                                  const KVXMathPoint& iPoint) const {
  KVXMathPoint corner[3];
  if (!iCorners.Read(iTriangle, corner)) return Crossing::kMissed;
  return TestCorners(corner, iPoint);
}

KVXPolyPointInPolyhedronOper::Crossing KVXPolyPointInPolyhedronOper::TestCorners(const KVXMathPoint iCorner[3],
                                                                                 const KVXMathPoint& iPoint) const {
  // The box test on two coordinates keeps the exact predicates for the few
  // triangles above or below the point.
  const double px = iPoint.GetX(), py = iPoint.GetY();
  if ((px < iCorner[0].GetX() && px < iCorner[1].GetX() && px < iCorner[2].GetX()) ||
      (px > iCorner[0].GetX() && px > iCorner[1].GetX() && px > iCorner[2].GetX()) ||
      (py < iCorner[0].GetY() && py < iCorner[1].GetY() && py < iCorner[2].GetY()) ||
      (py > iCorner[0].GetY() && py > iCorner[1].GetY() && py > iCorner[2].GetY()))
    return Crossing::kMissed;
  KVXMathPoint corner[3] = {iCorner[0], iCorner[1], iCorner[2]};
  const KVXPolyExactArithmetic& arithmetic = *_arithmetic;
  const KVXMathPoint2D p = XY(iPoint);
  KVXMathPoint2D c[3] = {XY(corner[0]), XY(corner[1]), XY(corner[2])};
  int edge = -1;
  const int where = KVXPolyPolygonTools2D::IsInsidePolygon(c, 3, p, arithmetic, edge);
  if (where < 0) return Crossing::kMissed;
  const int turn = arithmetic.Orientation2D(c[0], c[1], c[2]);
  if (turn == 0) {
    // Seen edge-on from above: never crossed, but the point may lie on it.
    return IsPointInTriangle(iPoint, corner[0], corner[1], corner[2]) ? Crossing::kOnSurface : Crossing::kMissed;
  }
  if (turn < 0) {
    std::swap(corner[1], corner[2]);
    std::swap(c[1], c[2]);
    if (edge == 0)
      edge = 2;
    else if (edge == 2)
      edge = 0;
  }
  const int side = arithmetic.Orientation3D(corner[0], corner[1], corner[2], iPoint);
  if (side == 0) return Crossing::kOnSurface;
  if (side > 0) return Crossing::kMissed;
  return where > 0 || CrossesOnBoundary(c, p, edge) ? Crossing::kCrossed : Crossing::kMissed;
}

bool KVXPolyPointInPolyhedronOper::IsPointInTriangle(const KVXMathPoint& iPoint, const KVXMathPoint& iA,
                                                     const KVXMathPoint& iB, const KVXMathPoint& iC) const {
  // The triangle is vertical: its yz shadow is faithful unless its plane is
  // parallel to x, where the xz shadow is.
  int edge = -1;
  const KVXMathPoint2D yz[3] = {{iA.GetY(), iA.GetZ()}, {iB.GetY(), iB.GetZ()}, {iC.GetY(), iC.GetZ()}};
  const int where = KVXPolyPolygonTools2D::IsInsidePolygon(yz, 3, {iPoint.GetY(), iPoint.GetZ()}, *_arithmetic, edge);
  if (where != 0) return where > 0;
  const KVXMathPoint2D xz[3] = {{iA.GetX(), iA.GetZ()}, {iB.GetX(), iB.GetZ()}, {iC.GetX(), iC.GetZ()}};
  return KVXPolyPolygonTools2D::IsInsidePolygon(xz, 3, {iPoint.GetX(), iPoint.GetZ()}, *_arithmetic, edge) >= 0;
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint, const KVXBVHNodeConst& iRoot) const {
  if (!_mesh) return 0;
  // The walk's stack grows while the tree is walked: out of memory answers 0,
  // the answer of a test that could not be made, rather than leave the call.
  try {
    if (const QueryTree* tree = GetQueryTree(iRoot)) return IsInside(iPoint, *tree);
    const CornerReader corners(*this);
    int answer = -1;
    bool onSurface = false;
    DescendBVH(iRoot, iPoint, [&](int iTriangle) {
      const Crossing crossing = TestTriangle(corners, iTriangle, iPoint);
      if (crossing == Crossing::kOnSurface) onSurface = true;
      if (crossing == Crossing::kCrossed) answer = -answer;
      return !onSurface;
    });
    return onSurface ? 0 : answer;
  } catch (...) {
    return 0;
  }
}

template <class OnTriangle>
void KVXPolyPointInPolyhedronOper::DescendBVH(const KVXBVHNodeConst& iRoot, const KVXMathPoint& iPoint,
                                              OnTriangle&& iOnTriangle) const {
  // Depth first with an explicit stack (the children a node's volume test
  // keeps are pushed last to first), so that leaves come in the order of a
  // recursive descent whatever the depth. Each leaf's triangles go to
  // iOnTriangle in the order the leaf lists them; a false answer ends the
  // walk. Nothing is allocated once the stack has grown to the tree's depth.
  thread_local std::vector<const KVXBVHNodeConst*> stack;
  stack.clear();
  stack.push_back(&iRoot);
  while (!stack.empty()) {
    const KVXBVHNodeConst* node = stack.back();
    stack.pop_back();
    if (const KVXBVHNodeConst* child = node->GetFirstChild()) {
      const std::size_t first = stack.size();
      for (; child; child = child->GetNextSibling())
        if (KVXPolyBVZRayIntersector(child->GetBoundingVolume(), iPoint, 1, 0.0).IsIntersecting())
          stack.push_back(child);
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
      continue;
    }
    const KVXBVHNodeConst::TriangleRange triangles = node->GetLeafTriangles();
    for (const int* t = triangles.begin; t != triangles.end; ++t) {
      if (!iOnTriangle(*t)) {
        stack.clear();
        return;
      }
    }
  }
}

const KVXPolyPointInPolyhedronOper::QueryTree* KVXPolyPointInPolyhedronOper::GetQueryTree(
    const KVXBVHNodeConst& iRoot) const {
  for (const std::atomic<const QueryTree*>& held : _queryTrees) {
    const QueryTree* tree = held.load(std::memory_order_acquire);
    if (!tree) break;
    if (tree->Shows(iRoot)) return tree;
  }
  // Made under the lock, once: callers asking at once wait for the first.
  const std::lock_guard<std::mutex> lock(_queryTreesMutex);
  for (std::atomic<const QueryTree*>& held : _queryTrees) {
    const QueryTree* tree = held.load(std::memory_order_relaxed);
    if (tree && tree->Shows(iRoot)) return tree;
    if (tree) continue;
    std::unique_ptr<const QueryTree> made;
    try {
      made = std::make_unique<const QueryTree>(iRoot, CornerReader(*this));
    } catch (const std::length_error&) {
      return nullptr;
    }
    tree = made.release();
    held.store(tree, std::memory_order_release);
    return tree;
  }
  return nullptr;
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint, const QueryTree& iTree) const {
  // Depth first: of the children whose volumes the ray meets, the first is
  // walked at once and the others stacked (their groups fetched ahead). The
  // answer does not depend on the order: a crossing flips it, a triangle
  // under the point ends the walk with 0.
  using Span = QueryTree::Span;
  thread_local std::vector<Span> stack;
  stack.clear();
  const QueryTree::Ray ray(iPoint);
  Span span = iTree.Root();
  int answer = -1;
  for (;;) {
    if (span.count & QueryTree::kLeaf) {
      const QueryTree::Triangle* triangle = iTree.Triangles(span);
      const QueryTree::Triangle* end = triangle + (span.count & ~QueryTree::kLeaf);
      for (; triangle != end; ++triangle) {
        const Crossing crossing = TestCorners(triangle->corner, iPoint);
        if (crossing == Crossing::kOnSurface) return 0;
        if (crossing == Crossing::kCrossed) answer = -answer;
      }
    } else {
      const QueryTree::Child* child = iTree.Children(span);
      const QueryTree::Child* end = child + span.count;
      const std::size_t stacked = stack.size();
      bool descend = false;
      for (; child != end; ++child) {
        if (!iTree.Meets(*child, ray)) continue;
        if (!descend) {
          span = child->span;
          descend = true;
          continue;
        }
        if (child->span.count & QueryTree::kLeaf)
          __builtin_prefetch(iTree.Triangles(child->span));
        else
          __builtin_prefetch(iTree.Children(child->span));
        stack.push_back(child->span);
      }
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(stacked), stack.end());
      if (descend) continue;
    }
    if (stack.empty()) return answer;
    span = stack.back();
    stack.pop_back();
  }
}
