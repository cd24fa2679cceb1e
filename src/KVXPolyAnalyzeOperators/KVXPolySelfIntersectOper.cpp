#include "KVXPolySelfIntersectOper.h"

#include <algorithm>
#include <new>
#include <vector>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleIntersector.h"

namespace {

// The partition's box must hold the mesh's box as AddMesh snaps it.
KVXMathBox SnappedBoundingBox(const KVXIPolyMesh& iMesh, const KVXPolyExactArithmetic& iArithmetic) {
  KVXMathBox box;
  if (iMesh.GetBoundingBox(box) < 0 || box.IsEmpty()) return KVXMathBox();
  double x0, x1, y0, y1, z0, z1;
  box.GetLimits(x0, x1, y0, y1, z0, z1);
  for (double* v : {&x0, &x1, &y0, &y1, &z0, &z1}) iArithmetic.Grid(*v);
  return KVXMathBox(KVXMathPoint(x0, y0, z0), KVXMathPoint(x1, y1, z1));
}

bool GetCorners(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions, int iTriangle,
                KVXMathPoint oCorners[3]) {
  int v[3];
  if (iMesh.GetTriangle(iTriangle, v) < 0) return false;
  for (int c = 0; c < 3; ++c)
    if (iPositions.Get(v[c], oCorners[c]) < 0) return false;
  return true;
}

bool BoxesApart(const KVXMathPoint p[3], const KVXMathPoint q[3]) {
  for (int c = 0; c < 3; ++c) {
    const double pmin = std::min(p[0][c], std::min(p[1][c], p[2][c]));
    const double pmax = std::max(p[0][c], std::max(p[1][c], p[2][c]));
    const double qmin = std::min(q[0][c], std::min(q[1][c], q[2][c]));
    const double qmax = std::max(q[0][c], std::max(q[1][c], q[2][c]));
    if (pmax < qmin || qmax < pmin) return true;
  }
  return false;
}

}  // namespace

KVXPolySelfIntersectOper::KVXPolySelfIntersectOper(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic) {}

KVXPolySelfIntersectOper::~KVXPolySelfIntersectOper() = default;

long KVXPolySelfIntersectOper::GetIntersectingPair(int i, int& oFirst, int& oSecond) const {
  if (i < 1 || i > _triangles0.Size()) return KVX_E_FAIL;
  oFirst = _triangles0[i];
  oSecond = _triangles1[i];
  return 0;
}

long KVXPolySelfIntersectOper::Run(const KVXIPolyMesh& iMesh, KVXPolyGriddedPositionsConst& iPositions,
                                   KVXPolyMeshPartitionOper* iPartition) {
  _triangles0.Size(0);
  _triangles1.Size(0);
  _degenerateTriangles.Size(0);
  _mesh = nullptr;
  if (&iPositions.GetExactArithmetic() != _arithmetic) return KVX_E_FAIL;

  KVXPolyMeshPartitionOper* partition = iPartition;
  KVXPolyMeshPartitionOper* owned = nullptr;
  if (!partition) {
    owned = new (std::nothrow) KVXPolyMeshPartitionOper(64, 64, 64);
    if (!owned) return KVX_E_FAIL;
    owned->SetBox(SnappedBoundingBox(iMesh, *_arithmetic));
    owned->AddMesh(&iMesh, &iPositions);
    partition = owned;
  }

  long result = partition->ResetTrianglePairIterator(&iMesh) ? 0 : KVX_E_FAIL;
  KVXPolyTriangleIntersector intersector(*_arithmetic);
  const KVXPolyTopoUtil topo(&iMesh);
  // One flag per triangle keeps the degenerate list free of repeats in
  // constant time.
  // Per triangle: 0 not yet known, 1 not degenerate, 2 degenerate, 3
  // degenerate and listed.
  std::vector<char> degenerate;
  auto addDegenerate = [&](int t, const KVXMathPoint c[3]) {
    if (t >= static_cast<int>(degenerate.size())) degenerate.resize(static_cast<std::size_t>(t) + 1, 0);
    char& state = degenerate[static_cast<std::size_t>(t)];
    if (state == 0) state = _arithmetic->AreColinear(c[0], c[1], c[2]) ? 2 : 1;
    if (state != 2) return;
    state = 3;
    _degenerateTriangles.Append(t);
  };

  KVXMathPoint p[3], q[3];
  int a = 0, b = 0;
  while (result >= 0 && partition->GetNextTrianglePair(a, b)) {
    if (!KVX_ASSERT(a < b)) continue;
    if (!iMesh.IsTriangle(a) || !iMesh.IsTriangle(b) || topo.IsATriangleNeighborOfTriangle(a, b)) continue;
    if (!GetCorners(iMesh, iPositions, a, p) || !GetCorners(iMesh, iPositions, b, q)) continue;
    // Most pairs of a cell lie apart: triangles whose boxes are separated on
    // an axis cannot meet (the comparison of the given doubles is exact), so
    // the intersector, which would answer no contact, is not called.
    // A degenerate corner set is still reported, as the intersector would.
    if (BoxesApart(p, q)) {
      addDegenerate(a, p);
      addDegenerate(b, q);
      continue;
    }
    const int code = intersector.Intersect(p, q);
    switch (code) {
      case -6:
        addDegenerate(a, p);
        addDegenerate(b, q);
        break;
      case -2:
      case -1: {
        KVXGMQOutput& out = KVXGMQOutput::GetOut();
        out << "Triangle intersector error: " << code << "\n";
        out << "Triangle pair: " << a << ", " << b << "\n";
        break;
      }
      case 1: {
        int count = 0;
        const KVXPolyIntersectionPoint* points = intersector.GetIntersectionPoints(count);
        if (count != 1) {
          result = KVX_E_FAIL;
          break;
        }
        if (points[0].GetKind(0) == KVXPolyIntersectionPoint::OnVertex &&
            points[0].GetKind(1) == KVXPolyIntersectionPoint::OnVertex)
          break;
        _triangles0.Append(a);
        _triangles1.Append(b);
        break;
      }
      case 2:
      case 3:
        _triangles0.Append(a);
        _triangles1.Append(b);
        break;
      default:
        break;
    }
  }
  delete owned;
  return result;
}
