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

// A cell or triangle is searched when its lower bound (squared distance of the
// point to its box) is within the search bound. The bound is compared with a
// small relative margin so that the cell holding a triangle's closest point is
// never dropped by the rounding of the two computations (the point-triangle
// distance rebuilds the point from its weights); searching one too many costs
// time only.
constexpr double kBoundMargin = 1.0 + 1e-12;

inline double IntervalDistance(double c, double lo, double hi) {
  const double e = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
  return e * e;
}

double SquaredDistanceToBox(const double iBox[3][2], const KVXMathPoint& iPoint) {
  return IntervalDistance(iPoint[0], iBox[0][0], iBox[0][1]) + IntervalDistance(iPoint[1], iBox[1][0], iBox[1][1]) +
         IntervalDistance(iPoint[2], iBox[2][0], iBox[2][1]);
}

// Child numbering: bit 4 the upper x half, bit 2 y, bit 1 z.
void ChildBox(const double iBox[3][2], int i, double oChild[3][2]) {
  for (int k = 0; k < 3; ++k) {
    const double mid = (iBox[k][0] + iBox[k][1]) * 0.5;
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
    if (_keys.empty()) Grow(1024);
    if (++_stamp == 0) {
      std::fill(_stamps.begin(), _stamps.end(), 0u);
      _stamp = 1;
    }
    _count = 0;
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
  static std::size_t Hash(int iKey) { return static_cast<std::size_t>(static_cast<std::uint32_t>(iKey) * 0x9E3779B1u); }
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

// Per-thread scratch of the queries.
struct Scratch {
  MeasuredSet measured;
};

}  // namespace

struct KVXPolyPointMeshDistanceAccelerator::Search {
  KVXMathPoint point;
  const KVXPolyPointTriangleDistance* triangleDistance;
  KVXPolyPointMeshDistance::Result* result;
  MeasuredSet* measured;
  // Squared search radius, lowered to the best distance as triangles are found.
  double bound;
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
    : _mesh(&iMesh), _partition(iPartition), _step(iStep), _geometryKept(true),
      _withoutTriangles(iMesh.GetNbTriangles() == 0) {
  if (!_partition || !_partition->GetRootNode()) return;
  try {
    _geometryKept = CopyOctree();
  } catch (const std::bad_alloc&) {
    _geometryKept = false;
  }
  if (!_geometryKept) {
    _nodes.clear();
    _leafBegin.clear();
    _entries.clear();
    _slotTriangle.clear();
    _corners.clear();
  }
}

bool KVXPolyPointMeshDistanceAccelerator::CopyOctree() {
  const KVXIPolyMesh& mesh = *_mesh;
  std::vector<int> slotOf(static_cast<std::size_t>(mesh.GetMaxTriangleIndex()) + 1, -1);
  const std::size_t nbTriangles = static_cast<std::size_t>(std::max(_partition->GetNbTriangles(), 0));
  _slotTriangle.reserve(nbTriangles);
  _corners.reserve(3 * nbTriangles);
  _entries.reserve(3 * nbTriangles);
  _leafBegin.push_back(0);
  // Depth first, children in order, so that cells near one another in space
  // lie near one another in the copy. The octree is at most 15 levels deep.
  struct Frame {
    const KVXPolySPOctreeNode* node;
    std::uint32_t index;
  };
  std::vector<Frame> stack;
  _nodes.push_back(Node{});
  stack.push_back({_partition->GetRootNode(), 0});
  std::vector<std::pair<std::uint32_t, const KVXPolySPOctreeNode*>> children;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    children.clear();
    for (int i = 0; i < 8; ++i) {
      if (const KVXPolySPOctreeNode* child = frame.node->GetChildNode(i)) {
        const std::uint32_t index = static_cast<std::uint32_t>(_nodes.size());
        _nodes.push_back(Node{});
        _nodes[frame.index].child[i] = index;
        children.push_back({index, child});
        continue;
      }
      const KVXPolySPOctreeLeaf* leaf = frame.node->GetChildLeaf(i);
      if (!leaf || leaf->GetNbTriangles() < 1) continue;
      const std::uint32_t leafIndex = static_cast<std::uint32_t>(_leafBegin.size() - 1);
      if (leafIndex >= kLeafBit) return false;
      for (int k = 0; k < leaf->GetNbTriangles(); ++k) {
        const int t = leaf->GetTriangles()[k];
        if (t < 1 || static_cast<std::size_t>(t) >= slotOf.size()) continue;
        int& slot = slotOf[static_cast<std::size_t>(t)];
        if (slot < 0) {
          KVXMathPoint p[3];
          if (mesh.GetTrianglePositions(t, p) < 0) continue;
          slot = static_cast<int>(_slotTriangle.size());
          _slotTriangle.push_back(t);
          _corners.insert(_corners.end(), p, p + 3);
        }
        _entries.push_back(static_cast<std::uint32_t>(slot));
      }
      _leafBegin.push_back(static_cast<std::uint32_t>(_entries.size()));
      _nodes[frame.index].child[i] = kLeafBit | leafIndex;
    }
    // Pushed in reverse so that child 0 is copied first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->second, it->first});
  }
  return true;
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

KVXResult KVXPolyPointMeshDistanceAccelerator::Run(const KVXPolyPointMeshDistance& iDistance,
                                                   const KVXMathPoint& iPoint,
                                                   KVXPolyPointMeshDistance::Result& oResult) const {
  oResult.triangle = 0;
  oResult.distance = -1.0;
  oResult.location = 7;
  if (_withoutTriangles) return KVX_E_OUTOFMEMORY;
  if (!_partition || !_partition->GetRootNode() || !_geometryKept || _nodes.empty()) return KVX_E_FAIL;
  if (!std::isfinite(iPoint.GetX()) || !std::isfinite(iPoint.GetY()) || !std::isfinite(iPoint.GetZ()))
    return KVX_E_INVALIDARG;
  try {
    return RunSearch(iDistance, iPoint, oResult);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

KVXResult KVXPolyPointMeshDistanceAccelerator::RunSearch(const KVXPolyPointMeshDistance& iDistance,
                                                         const KVXMathPoint& iPoint,
                                                         KVXPolyPointMeshDistance::Result& oResult) const {
  thread_local Scratch scratch;
  scratch.measured.Start();
  const KVXPolyPointTriangleDistance triangleDistance(iDistance.GetFirstTolerance(), iDistance.GetSecondTolerance());
  const double(&cube)[3][2] = _partition->GetCube();

  // The first sphere reaches one step past the cube: near the surface it
  // usually holds the answer, and then one walk of the tree settles the query.
  // It is conclusive when it holds a triangle closer than its radius (every
  // cell nearer than the best distance was then searched). Otherwise the
  // sphere grows at once to the best distance found, or without bound when
  // nothing was found, and a second walk, nearest cells first, shrinks it as
  // it goes. Either way the answer is the brute force's; an octree without
  // triangles ends with nothing found.
  const double r = std::sqrt(SquaredDistanceToBox(cube, iPoint)) + _step;
  Search search{iPoint, &triangleDistance, &oResult, &scratch.measured, r * r, false};
  KVXResult code = RunOnTriangles(search, 0, cube);
  if (code < 0) return code;
  if (!(search.found && oResult.distance < r * r)) {
    search.bound = search.found ? oResult.distance : kInfinity;
    code = RunOnTriangles(search, 0, cube);
    if (code < 0) return code;
  }
  return search.found ? KVX_S_OK : KVX_S_FALSE;
}

KVXResult KVXPolyPointMeshDistanceAccelerator::MeasureLeaf(Search& ioSearch, std::uint32_t iLeaf) const {
  // The corners' box bounds a triangle's distance from below: the triangles
  // are measured in the order of these bounds, so that the bound shrinks
  // early, and those beyond the bound are not measured (nor marked measured:
  // the second walk may need them).
  struct Candidate {
    double lower;
    std::uint32_t slot;
  };
  constexpr int kLocal = 64;
  Candidate local[kLocal];
  std::vector<Candidate> spill;
  Candidate* candidates = local;
  const std::uint32_t begin = _leafBegin[iLeaf], end = _leafBegin[iLeaf + 1];
  if (end - begin > static_cast<std::uint32_t>(kLocal)) {
    spill.resize(end - begin);
    candidates = spill.data();
  }
  int n = 0;
  const double reach = ioSearch.bound * kBoundMargin;
  for (std::uint32_t e = begin; e < end; ++e) {
    const std::uint32_t slot = _entries[e];
    const KVXMathPoint* p = &_corners[3 * static_cast<std::size_t>(slot)];
    double lower = 0.0;
    for (int a = 0; a < 3; ++a)
      lower += IntervalDistance(ioSearch.point[a], std::min(p[0][a], std::min(p[1][a], p[2][a])),
                                std::max(p[0][a], std::max(p[1][a], p[2][a])));
    if (lower > reach) continue;
    int j = n++;
    while (j > 0 && candidates[j - 1].lower > lower) {
      candidates[j] = candidates[j - 1];
      --j;
    }
    candidates[j] = {lower, slot};
  }
  for (int c = 0; c < n; ++c) {
    if (candidates[c].lower > ioSearch.bound * kBoundMargin) break;
    const std::uint32_t slot = candidates[c].slot;
    if (!ioSearch.measured->Insert(static_cast<int>(slot))) continue;
    const KVXMathPoint* p = &_corners[3 * static_cast<std::size_t>(slot)];
    KVXPolyPointTriangleDistance::Result r;
    const KVXResult code = ioSearch.triangleDistance->Run(ioSearch.point, p[0], p[1], p[2], r);
    if (code < 0) return code;
    KVXPolyPointMeshDistance::Result& best = *ioSearch.result;
    if (!ioSearch.found || best.distance > r.distance) {
      ioSearch.found = true;
      best.triangle = _slotTriangle[slot];
      best.distance = r.distance;
      best.location = r.location;
      for (int w = 0; w < 3; ++w) best.weights[w] = r.weights[w];
      if (r.distance < ioSearch.bound) ioSearch.bound = r.distance;
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyPointMeshDistanceAccelerator::RunOnTriangles(Search& ioSearch, std::uint32_t iNode,
                                                              const double iNodeBox[3][2]) const {
  // Distances to the two halves of the cube on each axis; a child's distance
  // is the sum of its three halves'.
  double half[3][2];
  for (int k = 0; k < 3; ++k) {
    const double lo = iNodeBox[k][0], hi = iNodeBox[k][1], mid = (lo + hi) * 0.5;
    half[k][0] = IntervalDistance(ioSearch.point[k], lo, mid);
    half[k][1] = IntervalDistance(ioSearch.point[k], mid, hi);
  }
  struct Cell {
    double distance;
    int child;
  };
  Cell cells[8];
  int n = 0;
  const Node& node = _nodes[iNode];
  for (int i = 0; i < 8; ++i) {
    if (!node.child[i]) continue;
    const double d = half[0][(i >> 2) & 1] + half[1][(i >> 1) & 1] + half[2][i & 1];
    if (d > ioSearch.bound * kBoundMargin) continue;
    // Insertion keeps the cells nearest first; ties keep child order.
    int j = n++;
    while (j > 0 && cells[j - 1].distance > d) {
      cells[j] = cells[j - 1];
      --j;
    }
    cells[j] = {d, i};
  }
  for (int c = 0; c < n; ++c) {
    // The bound may have shrunk since the cell was sorted in; the cells
    // after this one are no nearer.
    if (cells[c].distance > ioSearch.bound * kBoundMargin) break;
    const int i = cells[c].child;
    const std::uint32_t child = node.child[i];
    KVXResult code = KVX_S_OK;
    if (child & kLeafBit) {
      code = MeasureLeaf(ioSearch, child & ~kLeafBit);
    } else {
      double box[3][2];
      ChildBox(iNodeBox, i, box);
      code = RunOnTriangles(ioSearch, child, box);
    }
    if (code < 0) return code;
  }
  return KVX_S_OK;
}
