#include "KVXPolyPointMeshDistanceAccelerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "KVXPolyPointTriangleDistance.h"
#include "KVXPolySPOctreeLeaf.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXPolySPOctreePartition.h"

namespace {

constexpr int kMaximumDepth = 8;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A cell is searched when its squared distance to the point is within the
// bound. The bound is compared with a small relative margin so that the cell
// holding a triangle's closest point is never dropped by the rounding of the
// two computations (the point-triangle distance rebuilds the point from its
// weights); visiting a cell too many costs time only.
constexpr double kBoundMargin = 1.0 + 1e-12;

double SquaredDistanceToBox(const double iBox[3][2], const KVXMathPoint& iPoint) {
  double d = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double c = iPoint[k];
    const double e = c < iBox[k][0] ? iBox[k][0] - c : (c > iBox[k][1] ? c - iBox[k][1] : 0.0);
    d += e * e;
  }
  return d;
}

void ChildBox(const double iBox[3][2], int i, double oChild[3][2]) {
  for (int k = 0; k < 3; ++k) {
    const double mid = (iBox[k][0] + iBox[k][1]) * 0.5;
    // Child numbering: bit 4 the upper x half, bit 2 y, bit 1 z.
    const bool upper = (i >> (2 - k)) & 1;
    oChild[k][0] = upper ? mid : iBox[k][0];
    oChild[k][1] = upper ? iBox[k][1] : mid;
  }
}

// Triangles already measured during one query: an open-addressing set of
// triangle numbers whose slots are marked with the query's stamp, so that
// starting a query costs nothing. One per thread.
class MeasuredSet {
 public:
  void Start() {
    if (++_stamp == 0) {
      std::fill(_stamps.begin(), _stamps.end(), 0u);
      _stamp = 1;
    }
    _count = 0;
    if (_keys.empty()) Grow(1024);
  }
  // True when the triangle was not measured yet in this query (it now is).
  bool Insert(int iTriangle) {
    if (2 * (_count + 1) > _keys.size()) Rehash();
    const std::size_t mask = _keys.size() - 1;
    std::size_t i = Hash(iTriangle) & mask;
    while (_stamps[i] == _stamp) {
      if (_keys[i] == iTriangle) return false;
      i = (i + 1) & mask;
    }
    _stamps[i] = _stamp;
    _keys[i] = iTriangle;
    ++_count;
    return true;
  }

 private:
  static std::size_t Hash(int iKey) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(iKey) * 0x9E3779B1u);
  }
  void Grow(std::size_t iSize) {
    _keys.assign(iSize, 0);
    _stamps.assign(iSize, 0u);
  }
  void Rehash() {
    std::vector<int> live;
    live.reserve(_count);
    for (std::size_t i = 0; i < _keys.size(); ++i)
      if (_stamps[i] == _stamp) live.push_back(_keys[i]);
    Grow(_keys.size() * 2);
    _stamp = 1;
    _count = 0;
    for (int t : live) Insert(t);
  }
  std::vector<int> _keys;
  std::vector<std::uint32_t> _stamps;
  std::uint32_t _stamp = 0;
  std::size_t _count = 0;
};

}  // namespace

struct KVXPolyPointMeshDistanceAccelerator::Search {
  KVXMathPoint point;
  const KVXPolyPointTriangleDistance* triangleDistance;
  KVXPolyPointMeshDistance::Result* result;
  MeasuredSet* measured;
  // Squared search radius, lowered to the best distance as triangles are found.
  double bound;
  // Squared distance of the nearest non-empty cell left out this step.
  double nearestLeftOut;
  bool found;
};

KVXPolyPointMeshDistanceAccelerator* KVXPolyPointMeshDistanceAccelerator::New(const KVXIPolyMesh& iMesh,
                                                                              KVXIPolyMeshTriangleIterator&) {
  KVXMathBox box;
  if (KVXFailed(iMesh.GetBoundingBox(box))) return nullptr;
  KVXPolySPOctreePartition* partition = new (std::nothrow) KVXPolySPOctreePartition(box);
  if (!partition) return nullptr;
  // Neither result is checked on purpose: an octree that cannot be built
  // leaves an accelerator whose Run reports it.
  (void)partition->SetMaximumDepth(kMaximumDepth);
  (void)partition->SetMesh(&iMesh);
  const double step = (partition->GetCube()[0][1] - partition->GetCube()[0][0]) / 256.0;
  KVXPolyPointMeshDistanceAccelerator* accelerator =
      new (std::nothrow) KVXPolyPointMeshDistanceAccelerator(iMesh, partition, step);
  if (!accelerator) {
    delete partition;
    return nullptr;
  }
  if (!accelerator->_geometryKept) {
    delete accelerator;
    return nullptr;
  }
  return accelerator;
}

KVXPolyPointMeshDistanceAccelerator::KVXPolyPointMeshDistanceAccelerator(const KVXIPolyMesh& iMesh,
                                                                         KVXPolySPOctreePartition* iPartition,
                                                                         double iStep)
    : _mesh(&iMesh), _partition(iPartition), _step(iStep), _geometryKept(true) {
  if (!_partition || !_partition->GetRootNode()) return;
  try {
    const int maxT = iMesh.GetMaxTriangleIndex(), maxV = iMesh.GetMaxVertexIndex();
    _corners.assign(3 * (static_cast<std::size_t>(maxT) + 1), 0);
    _positions.assign(static_cast<std::size_t>(maxV) + 1, KVXMathPoint());
    for (int v = 1; v <= maxV; ++v)
      if (iMesh.IsVertex(v)) iMesh.GetVertexPosition(v, _positions[static_cast<std::size_t>(v)]);
    for (int t = 1; t <= maxT; ++t) {
      int c[3] = {0, 0, 0};
      if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, c) < 0) continue;
      bool valid = true;
      for (int k = 0; k < 3; ++k) valid = valid && c[k] >= 1 && c[k] <= maxV;
      if (!valid) continue;
      std::copy(c, c + 3, _corners.begin() + 3 * t);
    }
  } catch (const std::bad_alloc&) {
    _corners.clear();
    _positions.clear();
    _geometryKept = false;
  }
}

KVXPolyPointMeshDistanceAccelerator::~KVXPolyPointMeshDistanceAccelerator() {
  delete _partition;
  _partition = nullptr;
  _mesh = nullptr;
}

bool KVXPolyPointMeshDistanceAccelerator::BoxInSphereP(const KVXMathBox& iBox, const KVXMathPoint& iCenter,
                                                       double iSquaredRadius) const {
  const KVXMathPoint& lo = iBox.GetMin();
  const KVXMathPoint& hi = iBox.GetMax();
  for (int i = 0; i < 8; ++i) {
    const KVXMathPoint corner(i & 4 ? hi.GetX() : lo.GetX(), i & 2 ? hi.GetY() : lo.GetY(),
                              i & 1 ? hi.GetZ() : lo.GetZ());
    if (!(corner.SquareDistanceTo(iCenter) < iSquaredRadius)) return false;
  }
  return true;
}

long KVXPolyPointMeshDistanceAccelerator::Run(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint,
                                              KVXPolyPointMeshDistance::Result& oResult) const {
  oResult.triangle = 0;
  oResult.distance = -1.0;
  oResult.location = 7;
  if (!_partition || !_partition->GetRootNode() || !_geometryKept) return KVX_E_FAIL;
  if (!std::isfinite(iPoint.GetX()) || !std::isfinite(iPoint.GetY()) || !std::isfinite(iPoint.GetZ()))
    return KVX_E_INVALIDARG;

  try {
    return RunSearch(iDistance, iPoint, oResult);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

long KVXPolyPointMeshDistanceAccelerator::RunSearch(const KVXPolyPointMeshDistance& iDistance,
                                                    const KVXMathPoint& iPoint,
                                                    KVXPolyPointMeshDistance::Result& oResult) const {
  thread_local MeasuredSet measured;
  measured.Start();
  const KVXPolyPointTriangleDistance triangleDistance(iDistance.GetFirstTolerance(), iDistance.GetSecondTolerance());
  const double(&cube)[3][2] = _partition->GetCube();
  Search search{iPoint, &triangleDistance, &oResult, &measured, 0.0, kInfinity, false};

  // The sphere starts just past the cube and grows step by step. A step is
  // conclusive once its sphere held a triangle closer than its radius: every
  // cell nearer than the best distance was then searched. A triangle measured
  // in an earlier step is not measured again (it cannot become strictly
  // closer), and a step that found nothing lets the sphere jump to the nearest
  // cell it left out, so a far query takes a few steps rather than hundreds.
  double r = std::sqrt(SquaredDistanceToBox(cube, iPoint)) + _step;
  for (;;) {
    search.bound = search.found ? std::min(r * r, oResult.distance) : r * r;
    search.nearestLeftOut = kInfinity;
    const long code = RunOnTriangles(search, *_partition->GetRootNode(), cube);
    if (code < 0) return code;
    if (search.found && oResult.distance < r * r) return KVX_S_OK;
    // Nothing left out: every cell was searched, whatever was found is the
    // answer, and an octree without triangles ends here too.
    if (search.nearestLeftOut == kInfinity) return search.found ? KVX_S_OK : KVX_S_FALSE;
    double next = r + _step;
    if (search.found) next = std::max(next, std::sqrt(oResult.distance) + _step);
    else next = std::max(next, std::sqrt(search.nearestLeftOut) + _step);
    if (!(next > r)) next = std::nextafter(r, kInfinity);
    r = next;
  }
}

long KVXPolyPointMeshDistanceAccelerator::RunOnTriangles(Search& ioSearch, const KVXPolySPOctreeNode& iNode,
                                                         const double iNodeBox[3][2]) const {
  struct Cell {
    double distance;
    int child;
  };
  Cell cells[8];
  double boxes[8][3][2];
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    if (iNode.IsChildEmpty(i)) continue;
    ChildBox(iNodeBox, i, boxes[i]);
    const double d = SquaredDistanceToBox(boxes[i], ioSearch.point);
    if (d > ioSearch.bound * kBoundMargin) {
      ioSearch.nearestLeftOut = std::min(ioSearch.nearestLeftOut, d);
      continue;
    }
    // Insertion keeps the cells nearest first; ties keep child order.
    int j = n++;
    while (j > 0 && cells[j - 1].distance > d) {
      cells[j] = cells[j - 1];
      --j;
    }
    cells[j] = {d, i};
  }
  for (int c = 0; c < n; ++c) {
    const int i = cells[c].child;
    // The bound may have shrunk since the cell was sorted in.
    if (cells[c].distance > ioSearch.bound * kBoundMargin) {
      ioSearch.nearestLeftOut = std::min(ioSearch.nearestLeftOut, cells[c].distance);
      continue;
    }
    if (const KVXPolySPOctreeNode* child = iNode.GetChildNode(i)) {
      const long code = RunOnTriangles(ioSearch, *child, boxes[i]);
      if (code < 0) return code;
      continue;
    }
    const KVXPolySPOctreeLeaf* leaf = iNode.GetChildLeaf(i);
    if (!leaf) continue;
    const int* triangles = leaf->GetTriangles();
    for (int k = 0; k < leaf->GetNbTriangles(); ++k) {
      const int t = triangles[k];
      if (t < 1 || 3 * static_cast<std::size_t>(t) + 2 >= _corners.size()) continue;
      const int* v = &_corners[3 * static_cast<std::size_t>(t)];
      if (v[0] == 0 || !ioSearch.measured->Insert(t)) continue;
      KVXPolyPointTriangleDistance::Result r;
      const KVXResult code = ioSearch.triangleDistance->Run(ioSearch.point, _positions[static_cast<std::size_t>(v[0])],
                                                            _positions[static_cast<std::size_t>(v[1])],
                                                            _positions[static_cast<std::size_t>(v[2])], r);
      if (code < 0) return code;
      KVXPolyPointMeshDistance::Result& best = *ioSearch.result;
      if (!ioSearch.found || best.distance > r.distance) {
        ioSearch.found = true;
        best.triangle = t;
        best.distance = r.distance;
        best.location = r.location;
        for (int w = 0; w < 3; ++w) best.weights[w] = r.weights[w];
        if (r.distance < ioSearch.bound) ioSearch.bound = r.distance;
      }
    }
  }
  return KVX_S_OK;
}
