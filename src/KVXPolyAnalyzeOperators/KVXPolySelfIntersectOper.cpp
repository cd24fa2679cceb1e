#include "KVXPolySelfIntersectOper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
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

float FloatBelow(double iValue) {
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) > iValue) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

float FloatAbove(double iValue) {
  float f = static_cast<float>(iValue);
  if (static_cast<double>(f) < iValue) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// A triangle's box widened to floats: boxes apart in floats are apart in the
// doubles too, and the test of a cell's pairs reads a small array only.
struct FloatBox {
  float low[3];
  float high[3];
};

bool FloatBoxesApart(const FloatBox& iA, const FloatBox& iB) {
  return iA.high[0] < iB.low[0] || iB.high[0] < iA.low[0] || iA.high[1] < iB.low[1] || iB.high[1] < iA.low[1] ||
         iA.high[2] < iB.low[2] || iB.high[2] < iA.low[2];
}

// What a cell's pair loop needs of one of its triangles, read once per cell.
struct CellTriangle {
  int triangle;
  int vertices[3];
  KVXMathPoint corners[3];
};

bool ShareABar(const int iA[3], const int iB[3]) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) shared += iA[i] == iB[j];
  return shared >= 2;
}

}  // namespace

KVXPolySelfIntersectOper::KVXPolySelfIntersectOper(const KVXPolyExactArithmetic& iArithmetic)
    : _arithmetic(&iArithmetic) {}

KVXPolySelfIntersectOper::~KVXPolySelfIntersectOper() = default;

KVXResult KVXPolySelfIntersectOper::GetIntersectingPair(int i, int& oFirst, int& oSecond) const {
  if (i < 1 || i > _triangles0.Size()) return KVX_E_FAIL;
  oFirst = _triangles0[i];
  oSecond = _triangles1[i];
  return 0;
}

KVXResult KVXPolySelfIntersectOper::Run(const KVXIPolyMesh& iMesh, KVXPolyGriddedPositionsConst& iPositions,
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

  KVXResult result = 0;
  bool anyPair = false;
  KVXPolyTriangleIntersector intersector(*_arithmetic);
  // Per triangle: 0 not yet known, 1 not degenerate, 2 degenerate, 3
  // degenerate and listed; the list thus holds no repeats.
  std::vector<char> degenerate(static_cast<std::size_t>(std::max(iMesh.GetMaxTriangleIndex(), 0)) + 1, 0);
  auto stateOf = [&](int t, const KVXMathPoint c[3]) -> char& {
    if (t >= static_cast<int>(degenerate.size())) degenerate.resize(static_cast<std::size_t>(t) + 1, 0);
    char& state = degenerate[static_cast<std::size_t>(t)];
    if (state == 0) state = _arithmetic->AreColinear(c[0], c[1], c[2]) ? 2 : 1;
    return state;
  };
  auto addDegenerate = [&](int t, const KVXMathPoint c[3]) {
    char& state = stateOf(t, c);
    if (state != 2) return;
    state = 3;
    _degenerateTriangles.Append(t);
  };

  // Pairs are tested as the walk meets them, cell by cell, in the order of
  // the partition's pair list; only one cell's triangles are held. Triangles
  // the mesh no longer has or whose corners are unknown take part in no test,
  // so they are left out of the cell's arrays without changing the order of
  // the others' pairs.
  std::vector<CellTriangle> cell;
  std::vector<FloatBox> boxes;
  // Per triangle of the cell: whether it is degenerate and not yet listed, the
  // one case where a pair of apart boxes still has an effect.
  std::vector<char> pending;
  KVXPolyMeshPartitionOper::OneMeshPairWalk walk(*partition, &iMesh);
  while (result >= 0 && walk.NextCell()) {
    const KVXRawCollint& list = walk.Triangles();
    cell.clear();
    boxes.clear();
    pending.clear();
    for (int x = 1; x <= list.Size(); ++x) {
      if (!anyPair && list[x] != list[1]) anyPair = true;
      CellTriangle entry;
      entry.triangle = list[x];
      if (!iMesh.IsTriangle(entry.triangle) || iMesh.GetTriangle(entry.triangle, entry.vertices) < 0 ||
          !GetCorners(iMesh, iPositions, entry.triangle, entry.corners))
        continue;
      FloatBox box;
      for (int c = 0; c < 3; ++c) {
        const KVXMathPoint* p = entry.corners;
        box.low[c] = FloatBelow(std::min(p[0][c], std::min(p[1][c], p[2][c])));
        box.high[c] = FloatAbove(std::max(p[0][c], std::max(p[1][c], p[2][c])));
      }
      pending.push_back(stateOf(entry.triangle, entry.corners) == 2);
      cell.push_back(entry);
      boxes.push_back(box);
    }
    const std::size_t n = cell.size();
    for (std::size_t x = 0; x < n && result >= 0; ++x) {
      const CellTriangle& first = cell[x];
      const int a = first.triangle;
      for (std::size_t y = 0; y < n; ++y) {
        const int b = cell[y].triangle;
        if (a >= b) continue;
        // Most pairs of a cell lie apart: triangles whose boxes are separated
        // on an axis cannot meet (the comparison of the given doubles is
        // exact), so the intersector, which would answer no contact, is not
        // called. Such triangles share no vertex, so they are no neighbours;
        // a degenerate corner set is still reported, as the intersector
        // would.
        const bool floatApart = FloatBoxesApart(boxes[x], boxes[y]);
        if (floatApart && !pending[x] && !pending[y]) continue;
        if (!walk.IsListedHere(a, b)) continue;
        const CellTriangle& second = cell[y];
        const KVXMathPoint* p = first.corners;
        const KVXMathPoint* q = second.corners;
        if (floatApart || BoxesApart(p, q)) {
          addDegenerate(a, p);
          addDegenerate(b, q);
          pending[x] = degenerate[static_cast<std::size_t>(a)] == 2;
          pending[y] = degenerate[static_cast<std::size_t>(b)] == 2;
          continue;
        }
        if (ShareABar(first.vertices, second.vertices)) continue;
        const int code = intersector.Intersect(p, q);
        switch (code) {
          case -6:
            addDegenerate(a, p);
            addDegenerate(b, q);
            pending[x] = degenerate[static_cast<std::size_t>(a)] == 2;
            pending[y] = degenerate[static_cast<std::size_t>(b)] == 2;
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
        if (result < 0) break;
      }
    }
  }
  if (!anyPair) result = KVX_E_FAIL;
  delete owned;
  return result;
}
