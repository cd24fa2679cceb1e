#include "KVXPolyClosestTriangleTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace {

// A box or triangle is searched when its lower bound is within the best
// squared distance found times this margin, so that the rounding of the two
// computations (the point-triangle distance rebuilds the closest point from
// its weights) never drops the triangle that holds the answer; one box too
// many costs time only.
constexpr double kBoundMargin = 1.0 + 1e-12;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// No path of the tree is longer than 96 nodes (see Builder), and the walk's
// stack, one entry a level, never holds more.
constexpr int kStackSize = 128;

inline double IntervalDistance(double c, double lo, double hi) {
  const double e = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
  return e * e;
}

inline double SquaredDistanceToNode(const KVXPolyClosestTriangleTree::Node& iNode, const KVXMathPoint& iPoint) {
  return IntervalDistance(iPoint[0], iNode.low[0], iNode.high[0]) +
         IntervalDistance(iPoint[1], iNode.low[1], iNode.high[1]) +
         IntervalDistance(iPoint[2], iNode.low[2], iNode.high[2]);
}

// The float nearest to v on its side: the float box holds the double one.
float Below(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}
float Above(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// Splits of a range: the surface-area heuristic over kBins bins of the
// centroids along each axis; the middle of the range (in its current order)
// when every centroid falls in one bin or the range lies deeper than
// kMaximumHeuristicDepth, so that no path is longer than that depth plus 32.
constexpr int kBins = 16;
constexpr int kMaximumHeuristicDepth = 64;

struct Box {
  double low[3] = {kInfinity, kInfinity, kInfinity};
  double high[3] = {-kInfinity, -kInfinity, -kInfinity};
  void Add(const Box& iBox) { Add(iBox.low, iBox.high); }
  void Add(const double iLow[3], const double iHigh[3]) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], iLow[k]);
      high[k] = std::max(high[k], iHigh[k]);
    }
  }
  double HalfArea() const {
    const double x = high[0] - low[0], y = high[1] - low[1], z = high[2] - low[2];
    return x < 0.0 ? 0.0 : x * y + y * z + z * x;
  }
};

class Builder {
 public:
  Builder(std::vector<KVXPolyClosestTriangleTree::NodePair>& oNodes, std::vector<std::uint32_t>& ioOrder,
          const std::vector<KVXMathPoint>& iCorners, const std::vector<KVXMathPoint>& iCentroids)
      : _nodes(oNodes), _order(ioOrder), _corners(iCorners), _centroids(iCentroids) {}

  // Fills node iNode over the triangles _order[iBegin] to _order[iEnd - 1];
  // returns their exact box.
  Box Range(std::uint32_t iNode, std::uint32_t iBegin, std::uint32_t iEnd, int iDepth) {
    if (iEnd - iBegin <= KVXPolyClosestTriangleTree::kLeafSize) {
      Box box;
      for (std::uint32_t s = iBegin; s < iEnd; ++s)
        for (int c = 0; c < 3; ++c) {
          const KVXMathPoint& p = _corners[3 * static_cast<std::size_t>(_order[s]) + c];
          const double at[3] = {p[0], p[1], p[2]};
          box.Add(at, at);
        }
      Store(iNode, box, iBegin, iEnd - iBegin);
      return box;
    }
    const std::uint32_t split = Split(iBegin, iEnd, iDepth);
    const std::uint32_t children = static_cast<std::uint32_t>(2 * _nodes.size());
    _nodes.emplace_back();
    Box box;
    box.Add(Range(children, iBegin, split, iDepth + 1));
    box.Add(Range(children + 1, split, iEnd, iDepth + 1));
    Store(iNode, box, children, 0);
    return box;
  }

 private:
  void Store(std::uint32_t iNode, const Box& iBox, std::uint32_t iFirst, std::uint32_t iCount) {
    KVXPolyClosestTriangleTree::Node& node = _nodes[iNode >> 1].node[iNode & 1];
    for (int k = 0; k < 3; ++k) {
      node.low[k] = Below(iBox.low[k]);
      node.high[k] = Above(iBox.high[k]);
    }
    node.first = iFirst;
    node.count = iCount;
  }

  void TriangleBox(std::uint32_t iTriangle, double oLow[3], double oHigh[3]) const {
    const KVXMathPoint* p = &_corners[3 * static_cast<std::size_t>(iTriangle)];
    for (int k = 0; k < 3; ++k) {
      oLow[k] = std::min(p[0][k], std::min(p[1][k], p[2][k]));
      oHigh[k] = std::max(p[0][k], std::max(p[1][k], p[2][k]));
    }
  }

  // Reorders the range into its two halves and returns the first of the
  // upper one.
  std::uint32_t Split(std::uint32_t iBegin, std::uint32_t iEnd, int iDepth) {
    const std::uint32_t middle = iBegin + (iEnd - iBegin) / 2;
    if (iDepth >= kMaximumHeuristicDepth) return middle;
    Box centres;
    for (std::uint32_t s = iBegin; s < iEnd; ++s) {
      const KVXMathPoint& c = _centroids[_order[s]];
      const double at[3] = {c[0], c[1], c[2]};
      centres.Add(at, at);
    }
    struct Bin {
      Box box;
      std::uint32_t count = 0;
    };
    Bin bins[3][kBins];
    double scale[3];
    for (int k = 0; k < 3; ++k) {
      const double extent = centres.high[k] - centres.low[k];
      // An extent too small for its inverse counts as none.
      scale[k] = extent > 0.0 && std::isfinite(kBins / extent) ? kBins / extent : 0.0;
    }
    for (std::uint32_t s = iBegin; s < iEnd; ++s) {
      const std::uint32_t t = _order[s];
      double low[3], high[3];
      TriangleBox(t, low, high);
      for (int k = 0; k < 3; ++k) {
        Bin& bin = bins[k][BinOf(_centroids[t][k], centres.low[k], scale[k])];
        bin.box.Add(low, high);
        ++bin.count;
      }
    }
    // The cheapest boundary over the three axes: cost = count times half
    // area on each side; the first of equal costs wins.
    double bestCost = kInfinity;
    int bestAxis = -1, bestBoundary = 0;
    for (int k = 0; k < 3; ++k) {
      if (!(scale[k] > 0.0)) continue;
      double rightCost[kBins];
      Box right;
      std::uint32_t rightCount = 0;
      for (int b = kBins - 1; b > 0; --b) {
        right.Add(bins[k][b].box.low, bins[k][b].box.high);
        rightCount += bins[k][b].count;
        rightCost[b] = rightCount * right.HalfArea();
      }
      Box left;
      std::uint32_t leftCount = 0;
      for (int b = 1; b < kBins; ++b) {
        left.Add(bins[k][b - 1].box.low, bins[k][b - 1].box.high);
        leftCount += bins[k][b - 1].count;
        if (leftCount == 0 || leftCount == iEnd - iBegin) continue;
        const double cost = leftCount * left.HalfArea() + rightCost[b];
        if (cost < bestCost) {
          bestCost = cost;
          bestAxis = k;
          bestBoundary = b;
        }
      }
    }
    if (bestAxis < 0) return middle;
    const double low = centres.low[bestAxis], scaleAxis = scale[bestAxis];
    const auto at = std::stable_partition(_order.begin() + iBegin, _order.begin() + iEnd, [&](std::uint32_t t) {
      return BinOf(_centroids[t][bestAxis], low, scaleAxis) < bestBoundary;
    });
    return static_cast<std::uint32_t>(at - _order.begin());
  }

  // Bin of a centroid coordinate; the first for what is not a number (a
  // centroid that overflowed).
  static int BinOf(double iValue, double iLow, double iScale) {
    const double b = (iValue - iLow) * iScale;
    if (!(b > 0.0)) return 0;
    return b < kBins - 1 ? static_cast<int>(b) : kBins - 1;
  }

  std::vector<KVXPolyClosestTriangleTree::NodePair>& _nodes;
  std::vector<std::uint32_t>& _order;
  const std::vector<KVXMathPoint>& _corners;
  const std::vector<KVXMathPoint>& _centroids;
};

}  // namespace

KVXResult KVXPolyClosestTriangleTree::Build(const KVXIPolyMesh& iMesh) {
  _pairs.clear();
  _slotBox.clear();
  _slotTriangle.clear();
  _corners.clear();
  try {
    // The triangles in ascending order with their corners and centroids.
    const int maxTriangle = iMesh.GetMaxTriangleIndex();
    const std::size_t expected = static_cast<std::size_t>(std::max(iMesh.GetNbTriangles(), 0));
    std::vector<int> triangles;
    std::vector<KVXMathPoint> corners;
    triangles.reserve(expected);
    corners.reserve(3 * expected);
    std::vector<KVXMathPoint> centroids;
    centroids.reserve(expected);
    for (int t = 1; t <= maxTriangle; ++t) {
      if (!iMesh.IsTriangle(t)) continue;
      KVXMathPoint p[3];
      if (iMesh.GetTrianglePositions(t, p) < 0) continue;
      if (!p[0].IsFinite() || !p[1].IsFinite() || !p[2].IsFinite()) return KVX_E_INVALIDARG;
      triangles.push_back(t);
      corners.insert(corners.end(), p, p + 3);
      const KVXMathPoint c((p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                           (p[0][2] + p[1][2] + p[2][2]) / 3.0);
      centroids.push_back(c);
    }
    const std::size_t n = triangles.size();
    if (n == 0) return KVX_S_FALSE;
    if (n >= 0x7fffffffu) return KVX_E_OUTOFMEMORY;

    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    // The root alone in pair 0; leaves of up to kLeafSize triangles make at
    // most n / 2 + 1 pairs of children.
    _pairs.reserve(n / 2 + 2);
    _pairs.resize(1);
    Builder(_pairs, order, corners, centroids).Range(0, 0, static_cast<std::uint32_t>(n), 0);
    _slotBox.resize(n);
    _slotTriangle.resize(n);
    _corners.resize(3 * n);
    for (std::size_t s = 0; s < n; ++s) {
      const std::uint32_t i = order[s];
      _slotTriangle[s] = triangles[i];
      const KVXMathPoint* p = &corners[3 * static_cast<std::size_t>(i)];
      for (int c = 0; c < 3; ++c) _corners[3 * s + c] = p[c];
      for (int k = 0; k < 3; ++k) {
        _slotBox[s].low[k] = Below(std::min(p[0][k], std::min(p[1][k], p[2][k])));
        _slotBox[s].high[k] = Above(std::max(p[0][k], std::max(p[1][k], p[2][k])));
      }
    }
    return KVX_S_OK;
  } catch (const std::bad_alloc&) {
    _pairs.clear();
    _slotBox.clear();
    _slotTriangle.clear();
    _corners.clear();
    return KVX_E_OUTOFMEMORY;
  }
}

KVXResult KVXPolyClosestTriangleTree::Find(const KVXPolyPointTriangleDistance& iDistance, const KVXMathPoint& iPoint,
                                           KVXPolyPointMeshDistance::Result& oBest, bool& oFound) const {
  oFound = false;
  if (_pairs.empty()) return KVX_S_OK;
  struct Entry {
    double lower;
    std::uint32_t node;
  };
  Entry stack[kStackSize];
  int top = 0;
  double bound = kInfinity;
  std::uint32_t current = 0;
  for (;;) {
    const Node& node = GetNode(current);
    if (node.count) {
      for (std::uint32_t s = node.first; s < node.first + node.count; ++s) {
        const SlotBox& b = _slotBox[s];
        const double lower = IntervalDistance(iPoint[0], b.low[0], b.high[0]) +
                             IntervalDistance(iPoint[1], b.low[1], b.high[1]) +
                             IntervalDistance(iPoint[2], b.low[2], b.high[2]);
        if (lower > bound * kBoundMargin) continue;
        const KVXMathPoint* p = GetCorners(s);
        KVXPolyPointTriangleDistance::Result r;
        const KVXResult code = iDistance.Run(iPoint, p[0], p[1], p[2], r);
        if (code < 0) return code;
        // Of equally close triangles the lowest numbered, as the brute force
        // over the mesh's ascending triangles keeps.
        const int triangle = _slotTriangle[s];
        if (!oFound || r.distance < oBest.distance || (r.distance == oBest.distance && triangle < oBest.triangle)) {
          oFound = true;
          oBest.triangle = triangle;
          oBest.distance = r.distance;
          oBest.location = r.location;
          for (int w = 0; w < 3; ++w) oBest.weights[w] = r.weights[w];
          if (r.distance < bound) bound = r.distance;
        }
      }
    } else {
      const NodePair& children = _pairs[node.first >> 1];
      std::uint32_t near = node.first, far = node.first + 1;
      double nearLower = SquaredDistanceToNode(children.node[0], iPoint);
      double farLower = SquaredDistanceToNode(children.node[1], iPoint);
      if (farLower < nearLower) {
        std::swap(near, far);
        std::swap(nearLower, farLower);
      }
      const double reach = bound * kBoundMargin;
      if (nearLower <= reach) {
        if (farLower <= reach) stack[top++] = {farLower, far};
        current = near;
        continue;
      }
    }
    // The next waiting node still within reach (the bound may have shrunk
    // since it was pushed).
    bool next = false;
    while (top > 0) {
      const Entry& e = stack[--top];
      if (e.lower <= bound * kBoundMargin) {
        current = e.node;
        next = true;
        break;
      }
    }
    if (!next) break;
  }
  return KVX_S_OK;
}
