#include "KVXPolyPointInPolyhedronOper.h"

#include <algorithm>
#include <cstddef>
#include <optional>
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
  return *this;
}

void KVXPolyPointInPolyhedronOper::SetMesh(const KVXIPolyMesh* iMesh) {
  if (_positionLayer) _positionLayer->Release();
  _positionLayer = nullptr;
  _griddedPositions = nullptr;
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
  const KVXPolyExactArithmetic& arithmetic = *_arithmetic;
  const KVXMathPoint2D p = XY(iPoint);
  KVXMathPoint2D c[3] = {XY(corner[0]), XY(corner[1]), XY(corner[2])};
  // The box test on two coordinates keeps the exact predicates for the few
  // triangles above or below the point.
  const double px = p.GetX(), py = p.GetY();
  if ((px < c[0].GetX() && px < c[1].GetX() && px < c[2].GetX()) ||
      (px > c[0].GetX() && px > c[1].GetX() && px > c[2].GetX()) ||
      (py < c[0].GetY() && py < c[1].GetY() && py < c[2].GetY()) ||
      (py > c[0].GetY() && py > c[1].GetY() && py > c[2].GetY()))
    return Crossing::kMissed;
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
