#include "KVXPolySelfIntersectOper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXTaskParallel.h"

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
  // Its corners are finite and not colinear: the intersector would answer
  // neither an error nor a degenerate triangle for it.
  bool proper;
};

bool AllFinite(const KVXMathPoint iCorners[3]) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(iCorners[k][0]) || !std::isfinite(iCorners[k][1]) || !std::isfinite(iCorners[k][2]))
      return false;
  return true;
}

// How many vertices the two triangles share (0 to 3), and the place in each
// of the last shared one.
int SharedVertices(const int iA[3], const int iB[3], int& oA, int& oB) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (iA[i] == iB[j]) {
        ++shared;
        oA = i;
        oB = j;
      }
  return shared;
}

// Whether two proper triangles in one plane, (iV, iA, iB) and (iV, iC, iD),
// meet at iV only: a line through iV along a bar of one has the other's two
// other corners strictly on the side away from the one. Sides are taken in a
// projection onto a coordinate plane in which the triangles do not flatten,
// which keeps them.
bool CoplanarMeetOnlyAt(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint& iV, const KVXMathPoint& iA,
                        const KVXMathPoint& iB, const KVXMathPoint& iC, const KVXMathPoint& iD) {
  const KVXMathPoint* corners[5] = {&iV, &iA, &iB, &iC, &iD};
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    KVXMathPoint2D q[5];
    for (int k = 0; k < 5; ++k) q[k] = KVXMathPoint2D((*corners[k])[u], (*corners[k])[w]);
    if (iArithmetic.Orientation2D(q[0], q[1], q[2]) == 0) continue;
    // The bar from iV to corner e of a triangle whose third corner is f;
    // g and h are the other triangle's corners.
    const auto separates = [&](int e, int f, int g, int h) {
      const int own = iArithmetic.Orientation2D(q[0], q[e], q[f]);
      return own != 0 && iArithmetic.Orientation2D(q[0], q[e], q[g]) == -own &&
             iArithmetic.Orientation2D(q[0], q[e], q[h]) == -own;
    };
    return separates(1, 2, 3, 4) || separates(2, 1, 3, 4) || separates(3, 4, 1, 2) || separates(4, 3, 1, 2);
  }
  return false;
}

// Whether two proper triangles with one vertex in common, at place iA of iP
// and iB of iQ, meet at that vertex only: the two other corners of one lie
// strictly on one side of the other's plane, so that the one's part on that
// plane is the shared corner, or the triangles lie in one plane and a bar's
// line separates them. The intersector then answers one contact, on a vertex
// of both, exactly as these signs are exact.
bool MeetOnlyAtSharedVertex(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint iP[3], int iA,
                            const KVXMathPoint iQ[3], int iB) {
  const KVXMathPoint& c = iQ[(iB + 1) % 3];
  const KVXMathPoint& d = iQ[(iB + 2) % 3];
  const int q1 = iArithmetic.Orientation3D(iP[0], iP[1], iP[2], c);
  const int q2 = iArithmetic.Orientation3D(iP[0], iP[1], iP[2], d);
  if (q1 != 0 && q1 == q2) return true;
  const KVXMathPoint& a = iP[(iA + 1) % 3];
  const KVXMathPoint& b = iP[(iA + 2) % 3];
  if (q1 == 0 && q2 == 0) return CoplanarMeetOnlyAt(iArithmetic, iP[iA], a, b, c, d);
  const int p1 = iArithmetic.Orientation3D(iQ[0], iQ[1], iQ[2], a);
  return p1 != 0 && p1 == iArithmetic.Orientation3D(iQ[0], iQ[1], iQ[2], b);
}

}  // namespace

// What one run of cells found, in the order the serial walk meets it: the
// pairs, the triangles it would list as degenerate, the intersector's errors
// and a failure that ends the run. Merged in cell order, the logs give the
// serial walk's results whatever the number of workers.
struct KVXPolySelfIntersectOper::CellRunLog {
  enum Kind : std::uint8_t { kPair, kDegenerate, kError, kFailure };
  struct Event {
    Kind kind;
    int code;
    int first;
    int second;
  };
  std::vector<Event> events;
  bool anyPair = false;
};

// Per triangle, whether its corners are colinear: 0 not yet known, 1 no, 2
// yes. Worked out at most once per triangle; workers that meet a triangle at
// the same time store the same answer.
class KVXPolySelfIntersectOper::ColinearMemo {
 public:
  ColinearMemo(const KVXPolyExactArithmetic& iArithmetic, int iMaxTriangle)
      : _arithmetic(iArithmetic),
        _size(static_cast<std::size_t>(std::max(iMaxTriangle, 0)) + 1),
        _states(new std::atomic<std::uint8_t>[_size]) {
    for (std::size_t t = 0; t < _size; ++t) _states[t].store(0, std::memory_order_relaxed);
  }
  bool IsColinear(int iTriangle, const KVXMathPoint iCorners[3]) const {
    const std::size_t t = static_cast<std::size_t>(iTriangle);
    if (t >= _size) return _arithmetic.AreColinear(iCorners[0], iCorners[1], iCorners[2]);
    std::uint8_t state = _states[t].load(std::memory_order_relaxed);
    if (state == 0) {
      state = _arithmetic.AreColinear(iCorners[0], iCorners[1], iCorners[2]) ? 2 : 1;
      _states[t].store(state, std::memory_order_relaxed);
    }
    return state == 2;
  }

 private:
  const KVXPolyExactArithmetic& _arithmetic;
  std::size_t _size;
  std::unique_ptr<std::atomic<std::uint8_t>[]> _states;
};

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

  const KVXPolyMeshPartitionOper::OneMeshPairWalk walk(*partition, &iMesh);
  const ColinearMemo colinear(*_arithmetic, iMesh.GetMaxTriangleIndex());
  // Cells go to the workers in runs of a fixed length, so that the logs, and
  // the work of each, do not depend on the number of workers.
  constexpr int kCellsPerRun = 64;
  const int nbCells = walk.CellCount();
  const int nbRuns = (nbCells + kCellsPerRun - 1) / kCellsPerRun;
  std::vector<CellRunLog> logs(static_cast<std::size_t>(nbRuns));
  std::atomic<int> firstFailedRun{nbRuns};
  KVXTaskParallel::For(nbRuns, [&](std::int64_t iRun) {
    const int run = static_cast<int>(iRun);
    // A run past one that failed is never merged.
    if (run > firstFailedRun.load(std::memory_order_relaxed)) return;
    const int begin = 1 + run * kCellsPerRun;
    const int end = std::min(nbCells, begin + kCellsPerRun - 1);
    CellRunLog& log = logs[static_cast<std::size_t>(run)];
    if (!TestCells(iMesh, iPositions, walk, colinear, begin, end, log)) {
      int failed = firstFailedRun.load(std::memory_order_relaxed);
      while (run < failed && !firstFailedRun.compare_exchange_weak(failed, run, std::memory_order_relaxed)) {
      }
    }
  });

  KVXResult result = 0;
  bool anyPair = false;
  // Per triangle: whether it is listed as degenerate already.
  std::vector<char> listed(static_cast<std::size_t>(std::max(iMesh.GetMaxTriangleIndex(), 0)) + 1, 0);
  for (int run = 0; run < nbRuns && result >= 0; ++run) {
    const CellRunLog& log = logs[static_cast<std::size_t>(run)];
    anyPair = anyPair || log.anyPair;
    for (const CellRunLog::Event& event : log.events) {
      if (event.kind == CellRunLog::kFailure) {
        result = KVX_E_FAIL;
        break;
      }
      if (event.kind == CellRunLog::kPair) {
        _triangles0.Append(event.first);
        _triangles1.Append(event.second);
      } else if (event.kind == CellRunLog::kDegenerate) {
        const std::size_t t = static_cast<std::size_t>(event.first);
        if (t >= listed.size()) listed.resize(t + 1, 0);
        if (listed[t]) continue;
        listed[t] = 1;
        _degenerateTriangles.Append(event.first);
      } else {
        KVXGMQOutput& out = KVXGMQOutput::GetOut();
        out << "Triangle intersector error: " << event.code << "\n";
        out << "Triangle pair: " << event.first << ", " << event.second << "\n";
      }
    }
  }
  if (!anyPair) result = KVX_E_FAIL;
  delete owned;
  return result;
}

bool KVXPolySelfIntersectOper::TestCells(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions,
                                         const KVXPolyMeshPartitionOper::OneMeshPairWalk& iWalk,
                                         const ColinearMemo& iColinear, int iBegin, int iEnd, CellRunLog& oLog) const {
  KVXPolyTriangleIntersector intersector(*_arithmetic);
  std::optional<KVXPolyMeshArrays> arrays;
  if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh)) arrays.emplace(*concrete);
  // Degenerate triangles this run has logged: a triangle an earlier run logged
  // is logged again, and the merge keeps its first record only.
  std::vector<int> logged;
  const auto isPending = [&](int t, const KVXMathPoint c[3]) {
    return iColinear.IsColinear(t, c) && std::find(logged.begin(), logged.end(), t) == logged.end();
  };
  const auto logDegenerate = [&](int t, const KVXMathPoint c[3]) {
    if (!isPending(t, c)) return;
    logged.push_back(t);
    oLog.events.push_back({CellRunLog::kDegenerate, 0, t, 0});
  };
  // The triangle's vertices and corners; false when the mesh no longer has it
  // or a corner is unknown.
  const auto readTriangle = [&](CellTriangle& ioEntry) {
    if (arrays) {
      if (!arrays->IsTriangle(ioEntry.triangle)) return false;
      std::copy(arrays->Triangle(ioEntry.triangle), arrays->Triangle(ioEntry.triangle) + 3, ioEntry.vertices);
      for (int k = 0; k < 3; ++k)
        if (iPositions.Get(ioEntry.vertices[k], ioEntry.corners[k]) < 0) return false;
      return true;
    }
    return iMesh.IsTriangle(ioEntry.triangle) && iMesh.GetTriangle(ioEntry.triangle, ioEntry.vertices) >= 0 &&
           GetCorners(iMesh, iPositions, ioEntry.triangle, ioEntry.corners);
  };

  // Pairs are tested cell by cell, in the order of the partition's pair list;
  // only one cell's triangles are held. Triangles the mesh no longer has or
  // whose corners are unknown take part in no test, so they are left out of
  // the cell's arrays without changing the order of the others' pairs.
  std::vector<CellTriangle> cell;
  std::vector<FloatBox> boxes;
  std::vector<KVXPolyMeshPartitionOper::OneMeshPairWalk::CellRun> runs;
  // Per triangle of the cell: whether it is degenerate and not yet logged, the
  // one case where a pair of apart boxes still has an effect.
  std::vector<char> pending;
  int c = iBegin;
  // Tests the pair of positions x and y of the current cell, triangle x
  // before y; false when a failure ends the run.
  const auto testPair = [&](std::size_t x, std::size_t y) {
    const CellTriangle& first = cell[x];
    const CellTriangle& second = cell[y];
    const int a = first.triangle;
    const int b = second.triangle;
    // Most pairs of a cell lie apart: triangles whose boxes are separated
    // on an axis cannot meet (the comparison of the given doubles is
    // exact), so the intersector, which would answer no contact, is not
    // called. Such triangles share no vertex, so they are no neighbours;
    // a degenerate corner set is still reported, as the intersector
    // would.
    const bool floatApart = FloatBoxesApart(boxes[x], boxes[y]);
    if (floatApart && !pending[x] && !pending[y]) return true;
    if (!iWalk.IsListedAt(c, runs[x], runs[y])) return true;
    const KVXMathPoint* p = first.corners;
    const KVXMathPoint* q = second.corners;
    if (floatApart || BoxesApart(p, q)) {
      logDegenerate(a, p);
      logDegenerate(b, q);
      pending[x] = isPending(a, p);
      pending[y] = isPending(b, q);
      return true;
    }
    int placeA = 0, placeB = 0;
    const int shared = SharedVertices(first.vertices, second.vertices, placeA, placeB);
    // Neighbours across a bar are not tested.
    if (shared >= 2) return true;
    if (shared == 1 && first.proper && second.proper && MeetOnlyAtSharedVertex(*_arithmetic, p, placeA, q, placeB))
      return true;
    const int code = intersector.Intersect(p, q);
    switch (code) {
      case -6:
        logDegenerate(a, p);
        logDegenerate(b, q);
        pending[x] = isPending(a, p);
        pending[y] = isPending(b, q);
        break;
      case -2:
      case -1:
        oLog.events.push_back({CellRunLog::kError, code, a, b});
        break;
      case 1: {
        int count = 0;
        const KVXPolyIntersectionPoint* points = intersector.GetIntersectionPoints(count);
        if (count != 1) {
          oLog.events.push_back({CellRunLog::kFailure, 0, a, b});
          return false;
        }
        if (points[0].GetKind(0) == KVXPolyIntersectionPoint::OnVertex &&
            points[0].GetKind(1) == KVXPolyIntersectionPoint::OnVertex)
          break;
        oLog.events.push_back({CellRunLog::kPair, 0, a, b});
        break;
      }
      case 2:
      case 3:
        oLog.events.push_back({CellRunLog::kPair, 0, a, b});
        break;
      default:
        break;
    }
    return true;
  };

  for (; c <= iEnd; ++c) {
    const KVXRawCollint& list = iWalk.TrianglesOfCell(c);
    cell.clear();
    boxes.clear();
    runs.clear();
    pending.clear();
    const int* listed = list.Data();
    for (int x = 0; x < list.Size(); ++x) {
      if (listed[x] != listed[0]) oLog.anyPair = true;
      CellTriangle entry;
      entry.triangle = listed[x];
      if (!readTriangle(entry)) continue;
      FloatBox box;
      for (int k = 0; k < 3; ++k) {
        const KVXMathPoint* p = entry.corners;
        box.low[k] = FloatBelow(std::min(p[0][k], std::min(p[1][k], p[2][k])));
        box.high[k] = FloatAbove(std::max(p[0][k], std::max(p[1][k], p[2][k])));
      }
      entry.proper = AllFinite(entry.corners) && !iColinear.IsColinear(entry.triangle, entry.corners);
      pending.push_back(isPending(entry.triangle, entry.corners));
      runs.push_back(iWalk.Run(entry.triangle));
      cell.push_back(entry);
      boxes.push_back(box);
    }
    // Pairs x then y with triangle x before triangle y. A cell filled in
    // increasing triangle order (as a whole mesh is) has them all at y > x.
    const std::size_t n = cell.size();
    bool increasing = true;
    for (std::size_t x = 1; x < n && increasing; ++x) increasing = cell[x - 1].triangle < cell[x].triangle;
    for (std::size_t x = 0; x < n; ++x) {
      const int a = cell[x].triangle;
      for (std::size_t y = increasing ? x + 1 : 0; y < n; ++y)
        if (a < cell[y].triangle && !testPair(x, y)) return false;
    }
  }
  return true;
}
