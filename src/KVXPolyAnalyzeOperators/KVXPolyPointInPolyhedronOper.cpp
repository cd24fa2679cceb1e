#include "KVXPolyPointInPolyhedronOper.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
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

// The next float towards -inf and towards +inf of a float that has one.
float StepDown(float iValue) {
  if (iValue == 0.0f) return -FLT_TRUE_MIN;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(iValue);
  return std::bit_cast<float>(iValue > 0.0f ? bits - 1 : bits + 1);
}
float StepUp(float iValue) {
  if (iValue == 0.0f) return FLT_TRUE_MIN;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(iValue);
  return std::bit_cast<float>(iValue > 0.0f ? bits + 1 : bits - 1);
}

// The float nearest a double from below and from above: the bounds of a
// volume widened to floats keep every point the volume holds. NaN stays NaN.
float FloatBelow(double iValue) {
  if (iValue > static_cast<double>(FLT_MAX)) return iValue == HUGE_VAL ? HUGE_VALF : FLT_MAX;
  if (iValue < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) > iValue) f = StepDown(f);
  return f;
}
float FloatAbove(double iValue) {
  if (iValue < -static_cast<double>(FLT_MAX)) return iValue == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
  if (iValue > static_cast<double>(FLT_MAX)) return HUGE_VALF;
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) < iValue) f = StepUp(f);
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

// A copy of a hierarchy for the walk of the vertical ray. The walk reaches a
// leaf when the ray meets every volume from the walked node's child down to
// the leaf, that is when it meets the bounds all those volumes share (on the
// sides the ray tests: x, y and the top); a child of the copy stands for a
// node with those shared bounds, so a copy may skip levels of the tree
// without changing which leaves are reached. A group holds the children of a
// node, or its grandchildren where they fit in kGroup entries, lane by lane on
// two cache lines; a child holds its bounds in floats (widened, so that the
// float test keeps every child the ray meets) and where its own group or its
// leaf's triangles lie. Groups come in depth-first order, so the
// first child's group follows its parent's; leaves' triangles lie in leaf
// order, each as its three corners and the float box of its shadow on the xy
// plane (read first, apart). The exact bounds, read where the point
// lies within a float of one, sit apart. Children that no ray meets (an
// empty volume on the way, or bounds that exclude one another) and leaves
// without triangles are left out.
class KVXPolyPointInPolyhedronOper::QueryTree {
 public:
  static constexpr std::uint32_t kLeaf = 0x80000000u;
  static constexpr std::size_t kGroup = 4;
  // A group of children, or a leaf's triangles (count with kLeaf).
  // (Left uninitialised by default: the walk's stack holds many.)
  struct Span {
    std::uint32_t begin;
    std::uint32_t count;
  };
  // A group's children lane by lane, one bound of all four at a time (lanes
  // beyond the group's children hold bounds that no ray meets), on two cache
  // lines.
  using Lanes = float __attribute__((vector_size(16)));
  using LaneMask = std::int32_t __attribute__((vector_size(16)));
  struct alignas(64) Group {
    Lanes xLow, xHigh, yLow, yHigh, zHigh;
    Span span[kGroup];
  };
  // The bounds a child stands for, exactly.
  struct Bounds {
    double xLow, xHigh, yLow, yHigh, zHigh;
  };
  // A node met while the copy is made, with its bounds and the child that
  // stands for it.
  struct Pending {
    const KVXBVHNodeConst* node;
    Bounds bounds;
    std::size_t from;
  };
  struct Triangle {
    KVXMathPoint corner[3];
  };
  // The float box around a triangle's shadow on the xy plane: the walk reads
  // the corners only of triangles whose shadow box holds the point. The box
  // holds every point for a corner that is not a number.
  struct Shadow {
    float xLow, xHigh, yLow, yHigh;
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
    // Preorder: a node's group is made when the node is reached, its first
    // child reached next. The span of a node goes to the child that stands
    // for it (kNoChild: the root, whose own volume the walk does not test).
    constexpr std::size_t kNoChild = ~std::size_t{0};
    std::vector<Pending> pending{{&iRoot, {}, kNoChild}};
    std::vector<Pending> entries, grandchildren;
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      Span span{};
      if (!at.node->GetFirstChild()) {
        const KVXBVHNodeConst::TriangleRange listed = at.node->GetLeafTriangles();
        const std::size_t first = _triangles.size();
        Triangle triangle;
        for (const int* t = listed.begin; t != listed.end; ++t) {
          if (!iCorners.Read(*t, triangle.corner)) continue;
          _triangles.push_back(triangle);
          _shadows.push_back(ShadowOf(triangle));
        }
        span = {Index(first), Index(_triangles.size() - first) | kLeaf};
        Index(_triangles.size());
      } else {
        entries.clear();
        AddChildren(*at.node, at.from == kNoChild ? nullptr : &at.bounds, entries);
        // Children with children of their own give way to them, level by
        // level, while the group keeps to kGroup entries.
        for (bool grew = true; grew;) {
          grew = false;
          for (std::size_t e = 0; e < entries.size();) {
            const KVXBVHNodeConst& node = *entries[e].node;
            if (!node.GetFirstChild() ||
                entries.size() - 1 + static_cast<std::size_t>(node.GetNbChildren()) > kGroup) {
              ++e;
              continue;
            }
            grandchildren.clear();
            AddChildren(node, &entries[e].bounds, grandchildren);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(e));
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(e), grandchildren.begin(),
                           grandchildren.end());
            e += grandchildren.size();
            grew = true;
          }
        }
        span = Lay(entries, pending);
      }
      (at.from == kNoChild ? _root : _groups[at.from / kGroup].span[at.from % kGroup]) = span;
    }
  }

  bool Shows(const KVXBVHNodeConst& iRoot) const { return _node == &iRoot && _revision == iRoot.GetTreeRevision(); }

  const Span& Root() const { return _root; }
  const Group& GroupOf(const Span& iSpan) const { return _groups[iSpan.begin]; }
  const Triangle* Triangles(const Span& iSpan) const { return _triangles.data() + iSpan.begin; }
  const Shadow* Shadows(const Span& iSpan) const { return _shadows.data() + iSpan.begin; }

  // The children of a group whose bounds the vertical ray meets, a bit per
  // lane: the float test keeps every child the ray meets and is exact where
  // the point lies strictly between the float bounds; the exact bounds
  // decide the rest.
  unsigned Meets(const Span& iSpan, const Ray& iRay) const {
    const Group& g = GroupOf(iSpan);
    const LaneMask kept = (g.xLow <= iRay.xBelow) & (iRay.xAbove <= g.xHigh) & (g.yLow <= iRay.yBelow) &
                          (iRay.yAbove <= g.yHigh) & (iRay.zAbove <= g.zHigh);
    const LaneMask sure = (g.xLow < iRay.xBelow) & (iRay.xAbove < g.xHigh) & (g.yLow < iRay.yBelow) &
                          (iRay.yAbove < g.yHigh) & (iRay.zAbove < g.zHigh);
    unsigned met = 0, unsure = 0;
    for (unsigned lane = 0; lane < kGroup; ++lane) {
      met |= (kept[lane] & 1u) << lane;
      unsure |= ((kept[lane] & ~sure[lane]) & 1u) << lane;
    }
    for (; unsure; unsure &= unsure - 1) {
      const unsigned lane = static_cast<unsigned>(__builtin_ctz(unsure));
      const Bounds& b = _bounds[kGroup * iSpan.begin + lane];
      const double x = iRay.point.GetX(), y = iRay.point.GetY(), z = iRay.point.GetZ();
      if (!(b.xLow <= x && x <= b.xHigh && b.yLow <= y && y <= b.yHigh && z <= b.zHigh)) met &= ~(1u << lane);
    }
    return met;
  }
  // Asks for the memory the walk reads first at a child it will reach (the
  // first lines of a long leaf's).
  void Prefetch(const Span& iSpan) const {
    const char* at;
    std::size_t size;
    if (iSpan.count & kLeaf) {
      at = reinterpret_cast<const char*>(Shadows(iSpan));
      size = std::min<std::size_t>((iSpan.count & ~kLeaf) * sizeof(Shadow), 256);
    } else {
      at = reinterpret_cast<const char*>(&GroupOf(iSpan));
      size = sizeof(Group);
    }
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
  }

 private:
  static constexpr Bounds kNever = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

  // A new group for the entries, their nodes left pending. More entries than
  // a group holds go to groups of their own, under lanes that stand for no
  // node: the box around their bounds, which the ray meets wherever it
  // meets one of them.
  Span Lay(const std::vector<Pending>& iEntries, std::vector<Pending>& ioPending) {
    std::vector<Pending> lanes;
    std::vector<Span> laid;
    if (iEntries.size() <= kGroup) {
      lanes = iEntries;
    } else {
      const std::size_t share = (iEntries.size() + kGroup - 1) / kGroup;
      for (std::size_t begin = 0; begin < iEntries.size(); begin += share) {
        const std::vector<Pending> part(iEntries.begin() + static_cast<std::ptrdiff_t>(begin),
                                        iEntries.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(begin + share, iEntries.size())));
        Bounds around = part.front().bounds;
        for (const Pending& entry : part) {
          around.xLow = std::min(around.xLow, entry.bounds.xLow);
          around.xHigh = std::max(around.xHigh, entry.bounds.xHigh);
          around.yLow = std::min(around.yLow, entry.bounds.yLow);
          around.yHigh = std::max(around.yHigh, entry.bounds.yHigh);
          around.zHigh = std::max(around.zHigh, entry.bounds.zHigh);
        }
        laid.push_back(Lay(part, ioPending));
        lanes.push_back({nullptr, around, 0});
      }
    }
    const Span span = {Index(_groups.size()), Index(lanes.size())};
    Group& group = _groups.emplace_back();
    for (std::size_t lane = 0; lane < kGroup; ++lane) {
      const Bounds& bounds = lane < lanes.size() ? lanes[lane].bounds : kNever;
      group.xLow[lane] = FloatBelow(bounds.xLow);
      group.xHigh[lane] = FloatAbove(bounds.xHigh);
      group.yLow[lane] = FloatBelow(bounds.yLow);
      group.yHigh[lane] = FloatAbove(bounds.yHigh);
      group.zHigh[lane] = FloatAbove(bounds.zHigh);
      group.span[lane] = lane < laid.size() ? laid[lane] : Span{0, 0};
      _bounds.push_back(bounds);
    }
    for (std::size_t lane = lanes.size(); lane-- > 0;)
      if (lanes[lane].node) ioPending.push_back({lanes[lane].node, lanes[lane].bounds, kGroup * span.begin + lane});
    return span;
  }
  static Shadow ShadowOf(const Triangle& iTriangle) {
    const KVXMathPoint* c = iTriangle.corner;
    Shadow shadow = {-HUGE_VALF, HUGE_VALF, -HUGE_VALF, HUGE_VALF};
    const double x[3] = {c[0].GetX(), c[1].GetX(), c[2].GetX()};
    const double y[3] = {c[0].GetY(), c[1].GetY(), c[2].GetY()};
    if (x[0] == x[0] && x[1] == x[1] && x[2] == x[2]) {
      shadow.xLow = FloatBelow(std::min({x[0], x[1], x[2]}));
      shadow.xHigh = FloatAbove(std::max({x[0], x[1], x[2]}));
    }
    if (y[0] == y[0] && y[1] == y[1] && y[2] == y[2]) {
      shadow.yLow = FloatBelow(std::min({y[0], y[1], y[2]}));
      shadow.yHigh = FloatAbove(std::max({y[0], y[1], y[2]}));
    }
    return shadow;
  }
  static std::uint32_t Index(std::size_t iSize) {
    if (iSize >= kLeaf) throw std::length_error("hierarchy too large for its query copy");
    return static_cast<std::uint32_t>(iSize);
  }
  // The children of a node that the ray may meet, each with the bounds it
  // shares with iOuter (the node's own; null at the root).
  static void AddChildren(const KVXBVHNodeConst& iNode, const Bounds* iOuter, std::vector<Pending>& ioEntries) {
    for (const KVXBVHNodeConst* child = iNode.GetFirstChild(); child; child = child->GetNextSibling()) {
      const KVXMathBox& volume = child->GetBoundingVolume();
      if (volume.IsEmpty()) continue;
      if (!child->GetFirstChild()) {
        const KVXBVHNodeConst::TriangleRange listed = child->GetLeafTriangles();
        if (listed.begin == listed.end) continue;
      }
      const KVXMathPoint& low = volume.GetMin();
      const KVXMathPoint& high = volume.GetMax();
      Bounds bounds = {low.GetX(), high.GetX(), low.GetY(), high.GetY(), high.GetZ()};
      if (iOuter) {
        bounds.xLow = std::max(bounds.xLow, iOuter->xLow);
        bounds.xHigh = std::min(bounds.xHigh, iOuter->xHigh);
        bounds.yLow = std::max(bounds.yLow, iOuter->yLow);
        bounds.yHigh = std::min(bounds.yHigh, iOuter->yHigh);
        bounds.zHigh = std::min(bounds.zHigh, iOuter->zHigh);
      }
      if (!(bounds.xLow <= bounds.xHigh && bounds.yLow <= bounds.yHigh)) continue;
      ioEntries.push_back({child, bounds, 0});
    }
  }

  const KVXBVHNodeConst* _node;
  std::uint64_t _revision;
  Span _root{};
  std::vector<Group> _groups;
  std::vector<Bounds> _bounds;
  std::vector<Triangle> _triangles;
  std::vector<Shadow> _shadows;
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
  for (QuerySlot& slot : _querySlots) {
    slot.node.store(nullptr, std::memory_order_relaxed);
    slot.revision.store(0, std::memory_order_relaxed);
    delete slot.tree.exchange(nullptr, std::memory_order_relaxed);
  }
  _walksWithoutCopy.store(0, std::memory_order_relaxed);
  _walksForCopy.store(0, std::memory_order_relaxed);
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

const KVXPolyPointInPolyhedronOper::QueryTree* KVXPolyPointInPolyhedronOper::FindQueryTree(
    const KVXBVHNodeConst& iRoot) const {
  for (const QuerySlot& slot : _querySlots) {
    const KVXBVHNodeConst* node = slot.node.load(std::memory_order_acquire);
    if (!node) return nullptr;
    if (node != &iRoot) continue;
    if (slot.revision.load(std::memory_order_acquire) != iRoot.GetTreeRevision()) return nullptr;
    return slot.tree.load(std::memory_order_acquire);
  }
  return nullptr;
}

const KVXPolyPointInPolyhedronOper::QueryTree* KVXPolyPointInPolyhedronOper::GetQueryTree(
    const KVXBVHNodeConst& iRoot) const {
  if (const QueryTree* tree = FindQueryTree(iRoot)) return tree;
  // A copy costs about as much to make as eight walks without it per
  // triangle of the mesh: it is made once the walks have cost as much.
  // The mesh's triangles are counted once.
  constexpr long kLeastWalks = 64;
  const long walks = _walksWithoutCopy.fetch_add(1, std::memory_order_relaxed) + 1;
  if (walks < kLeastWalks) return nullptr;
  long enough = _walksForCopy.load(std::memory_order_relaxed);
  if (enough == 0) {
    enough = std::max(kLeastWalks, static_cast<long>(_mesh->GetNbTriangles()) / 8);
    _walksForCopy.store(enough, std::memory_order_relaxed);
  }
  if (walks < enough) return nullptr;
  // Made under the lock, once: callers asking at once wait for the first.
  const std::lock_guard<std::mutex> lock(_querySlotsMutex);
  if (const QueryTree* tree = FindQueryTree(iRoot)) return tree;
  QuerySlot* free = nullptr;
  for (QuerySlot& slot : _querySlots) {
    const KVXBVHNodeConst* node = slot.node.load(std::memory_order_relaxed);
    if (!node || node == &iRoot) {
      free = &slot;
      break;
    }
  }
  if (!free) return nullptr;
  // Whatever happens, walks count afresh towards the next copy.
  _walksWithoutCopy.store(0, std::memory_order_relaxed);
  std::unique_ptr<const QueryTree> made;
  try {
    made = std::make_unique<const QueryTree>(iRoot, CornerReader(*this));
  } catch (const std::length_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const QueryTree* older = free->tree.exchange(made.get(), std::memory_order_release);
  free->revision.store(iRoot.GetTreeRevision(), std::memory_order_release);
  free->node.store(&iRoot, std::memory_order_release);
  delete older;
  return made.release();
}

int KVXPolyPointInPolyhedronOper::IsInside(const KVXMathPoint& iPoint, const QueryTree& iTree) const {
  // Depth first: of the children whose bounds the ray meets, the first is
  // walked at once and the others stacked, their memory asked for ahead. The
  // answer does not depend on the order: a crossing flips it, a triangle
  // under the point ends the walk with 0.
  using Span = QueryTree::Span;
  // The stack: on the call's own stack up to a depth no host's tree reaches,
  // then on the heap.
  struct Stack {
    Span local[64];
    int size = 0;
    std::vector<Span> more;
    void Push(const Span& iSpan) {
      if (size < 64)
        local[size++] = iSpan;
      else
        more.push_back(iSpan);
    }
    Span Pop() {
      if (more.empty()) return local[--size];
      const Span span = more.back();
      more.pop_back();
      return span;
    }
  } stack;
  const QueryTree::Ray ray(iPoint);
  Span span = iTree.Root();
  int answer = -1;
  for (;;) {
    if (span.count & QueryTree::kLeaf) {
      const QueryTree::Triangle* triangle = iTree.Triangles(span);
      const QueryTree::Shadow* shadow = iTree.Shadows(span);
      const QueryTree::Shadow* end = shadow + (span.count & ~QueryTree::kLeaf);
      const double x = iPoint.GetX(), y = iPoint.GetY();
      for (; shadow != end; ++shadow, ++triangle) {
        // Outside the shadow box, the point is beside every corner: missed.
        if (x < shadow->xLow || x > shadow->xHigh || y < shadow->yLow || y > shadow->yHigh) continue;
        const Crossing crossing = TestCorners(triangle->corner, iPoint);
        if (crossing == Crossing::kOnSurface) return 0;
        if (crossing == Crossing::kCrossed) answer = -answer;
      }
    } else {
      unsigned met = iTree.Meets(span, ray);
      if (met) {
        const QueryTree::Group& group = iTree.GroupOf(span);
        const unsigned first = static_cast<unsigned>(__builtin_ctz(met));
        for (met &= met - 1; met; met &= met - 1) {
          const Span& child = group.span[__builtin_ctz(met)];
          iTree.Prefetch(child);
          stack.Push(child);
        }
        span = group.span[first];
        continue;
      }
    }
    if (stack.size == 0) return answer;
    span = stack.Pop();
  }
}
