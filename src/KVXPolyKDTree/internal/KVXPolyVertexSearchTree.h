#pragma once
// A kd-tree over points built for nearest-point search alone: median cuts on
// the widest side of each node's points, leaves of at most kLeafSize points
// stored by coordinate (x of the leaf's points, then y, then z) with each
// point's rank (a number the caller gives it, kept beside the point). Each
// node holds the boxes of its two sides' points, rounded outwards to floats;
// each leaf a slab that holds its points (a plane through its first point,
// across its spread, and the largest distance of its points from that
// plane, rounded up by far more than its rounding), which on a surface is
// much thinner than the box.
//
// Nearest finds the smallest squared distance from a finite centre to the
// points, each square computed as dx * dx + dy * dy + dz * dz with
// dx = x - centre x (the scalar loop's bits, as in KVXPolyLeafNearest.h), and
// hands back every point whose square is within a relative margin of it: the
// points at the smallest square, and those a hair above it, all of them, in
// no set order. The descent takes the side of the nearer box first and skips
// a side only when the squared distance to its box exceeds the best square by
// that margin. That distance is never above the square of a point in the box
// (the same operations on a coordinate no nearer the centre, in the same
// order), so no such point is ever skipped. A leaf is also skipped when the
// centre's distance from its slab, less a bound of the rounding far above
// it, squares to more than that margin. Points with a coordinate that is
// not finite are not filed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "KVXPolyLeafNearest.h"
#include "KVXPolySideBoxDistances.h"

namespace PolyVertexKDTree {

class SearchTree {
 public:
  static constexpr std::size_t kLeafSize = 48;
  // The margin of the points handed back, relative to the smallest square.
  static constexpr double kNearMargin = 4e-9;

  struct Point {
    double p[3];
    std::uint32_t rank;
  };
  struct Near {
    std::uint32_t rank;
    double d2;
    double p[3];
  };

  // Files the points (reordered); an empty tree when none is finite or when
  // they are too many for its indices. Throws std::bad_alloc.
  void Build(std::vector<Point>& ioPoints) {
    _nodes.clear();
    _leaves.clear();
    _positions.clear();
    _ranks.clear();
    const auto finiteEnd = std::partition(ioPoints.begin(), ioPoints.end(), [](const Point& iPoint) {
      return std::isfinite(iPoint.p[0]) && std::isfinite(iPoint.p[1]) && std::isfinite(iPoint.p[2]);
    });
    const std::size_t n = static_cast<std::size_t>(finiteEnd - ioPoints.begin());
    if (n == 0 || n > kMaxPoints) return;
    _nodes.reserve(n / (kLeafSize / 2) + 2);
    _leaves.reserve(n / (kLeafSize / 2) + 3);
    _positions.reserve(3 * n);
    _ranks.reserve(n);
    _nodes.emplace_back();
    Node& root = _nodes[0];
    if (n <= kLeafSize) {
      // One leaf beside an empty one.
      float lo[3], hi[3];
      root.link[0] = BuildSide(ioPoints.data(), n, lo, hi);
      SetBox(root, 0, lo, hi);
      for (int a = 0; a < 3; ++a) lo[a] = kInfF, hi[a] = -kInfF;
      root.link[1] = kLeafBit | static_cast<std::uint32_t>(_leaves.size());
      _leaves.push_back({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, static_cast<std::uint32_t>(_ranks.size()), 0});
      SetBox(root, 1, lo, hi);
      return;
    }
    Split(0, ioPoints.data(), n);
  }

  bool Empty() const { return _nodes.empty(); }

  // The smallest square (infinite when the tree is empty or every square is
  // NaN) and in ioNear (emptied first) the points within kNearMargin of it.
  double Nearest(const double iCentre[3], std::vector<Near>& ioNear) const {
    ioNear.clear();
    double best = std::numeric_limits<double>::infinity();
    if (_nodes.empty()) return best;
    double limit = best;
    const Node* nodes = _nodes.data();
    const Leaf* leaves = _leaves.data();
    const double* positions = _positions.data();
    const std::uint32_t* ranks = _ranks.data();
    const auto scan = [&](std::uint32_t iLink) {
      const Leaf& leaf = leaves[iLink & kIndexMask];
      {
        const double d[3] = {iCentre[0] - leaf.origin[0], iCentre[1] - leaf.origin[1], iCentre[2] - leaf.origin[2]};
        const double s = std::fabs(leaf.normal[0] * d[0] + leaf.normal[1] * d[1] + leaf.normal[2] * d[2]);
        const double lb =
            s - leaf.thickness - 1e-12 * (s + leaf.thickness + std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]));
        if (lb > 0.0 && lb * lb * (1.0 - 1e-12) > limit) return;
      }
      const std::size_t first = leaf.first, n = leaf.count;
      const double* xs = positions + 3 * first;
      const double nearest = SmallestSquareInLeaf(xs, xs + n, xs + 2 * n, n, iCentre);
      if (nearest < best) {
        best = nearest;
        limit = best * (1.0 + kNearMargin);
      }
      if (!(nearest <= limit)) return;
      ForSquaresNotAbove(xs, xs + n, xs + 2 * n, n, iCentre, limit, [&](std::size_t k, double d2) {
        // NaN squares are never near.
        if (d2 <= limit) ioNear.push_back({ranks[first + k], d2, {xs[k], xs[n + k], xs[2 * n + k]}});
      });
    };
    struct Aside {
      std::uint32_t link;
      double key;
    };
    Aside aside[kMaxDepth];
    std::size_t depth = 0;
    std::uint32_t link = 0;
    for (;;) {
      // Down the nearer sides, the others set aside.
      for (;;) {
        const Node& node = nodes[link];
        double d2[2];
        SideBoxDistances2(node.lo, node.hi, iCentre, d2);
        const int nearSide = d2[1] < d2[0] ? 1 : 0;
        if (!(d2[1 - nearSide] > limit)) aside[depth++] = {node.link[1 - nearSide], d2[1 - nearSide]};
        if (d2[nearSide] > limit) break;
        link = node.link[nearSide];
        if (link & kLeafBit) {
          scan(link);
          break;
        }
      }
      // The next side set aside that the best has not ruled out.
      for (;;) {
        if (depth == 0) {
          const double within = limit;
          ioNear.erase(std::remove_if(ioNear.begin(), ioNear.end(),
                                      [&](const Near& iNear) { return !(iNear.d2 <= within); }),
                       ioNear.end());
          return best;
        }
        const Aside next = aside[--depth];
        if (next.key > limit) continue;
        if (next.link & kLeafBit) {
          scan(next.link);
          continue;
        }
        link = next.link;
        break;
      }
    }
  }

 private:
  static constexpr float kInfF = std::numeric_limits<float>::infinity();
  static constexpr float kMaxF = std::numeric_limits<float>::max();
  // A link: the index of the node below, or the leaf bit and the leaf's index.
  static constexpr std::uint32_t kLeafBit = 0x80000000u;
  static constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;
  static constexpr std::size_t kMaxPoints = 0x7FFFFFFFu;
  // Each side set aside is a node's: the median cuts keep the depth at most
  // the binary logarithm of the points, below 31.
  static constexpr std::size_t kMaxDepth = 64;

  struct alignas(64) Node {
    float lo[2][3];
    float hi[2][3];
    std::uint32_t link[2];
  };
  // A leaf's points (first, count) and its slab: the points p with
  // |normal . (p - origin)| <= thickness, normal of length 1.
  struct alignas(64) Leaf {
    double origin[3];
    double normal[3];
    double thickness;
    std::uint32_t first;
    std::uint32_t count;
  };

  // The largest float at most iValue, the smallest at least iValue (iValue finite).
  static float FloatBelow(double iValue) {
    if (iValue >= static_cast<double>(kMaxF)) return kMaxF;
    if (iValue < -static_cast<double>(kMaxF)) return -kInfF;
    const float f = static_cast<float>(iValue);
    return static_cast<double>(f) > iValue ? std::nextafter(f, -kInfF) : f;
  }
  static float FloatAbove(double iValue) { return -FloatBelow(-iValue); }

  static void SetBox(Node& ioNode, int iSide, const float iLo[3], const float iHi[3]) {
    std::copy_n(iLo, 3, ioNode.lo[iSide]);
    std::copy_n(iHi, 3, ioNode.hi[iSide]);
  }

  // Files the points as a leaf (its link) when few, else as a node below a
  // side; oLo, oHi: their box.
  std::uint32_t BuildSide(Point* iPoints, std::size_t iCount, float (&oLo)[3], float (&oHi)[3]) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = iPoints[0].p[a];
    for (std::size_t k = 1; k < iCount; ++k)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], iPoints[k].p[a]);
        hi[a] = std::max(hi[a], iPoints[k].p[a]);
      }
    for (int a = 0; a < 3; ++a) {
      oLo[a] = FloatBelow(lo[a]);
      oHi[a] = FloatAbove(hi[a]);
    }
    if (iCount <= kLeafSize) {
      const std::size_t first = _ranks.size();
      for (int a = 0; a < 3; ++a)
        for (std::size_t k = 0; k < iCount; ++k) _positions.push_back(iPoints[k].p[a]);
      for (std::size_t k = 0; k < iCount; ++k) _ranks.push_back(iPoints[k].rank);
      _leaves.push_back(MakeLeaf(iPoints, iCount));
      _leaves.back().first = static_cast<std::uint32_t>(first);
      return kLeafBit | static_cast<std::uint32_t>(_leaves.size() - 1);
    }
    const std::uint32_t index = static_cast<std::uint32_t>(_nodes.size());
    _nodes.emplace_back();
    Split(index, iPoints, iCount, lo, hi);
    return index;
  }

  void Split(std::uint32_t iNode, Point* iPoints, std::size_t iCount) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = iPoints[0].p[a];
    for (std::size_t k = 1; k < iCount; ++k)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], iPoints[k].p[a]);
        hi[a] = std::max(hi[a], iPoints[k].p[a]);
      }
    Split(iNode, iPoints, iCount, lo, hi);
  }
  // Splits the points of node iNode (their bounds lo, hi) at the median of
  // their widest side.
  void Split(std::uint32_t iNode, Point* iPoints, std::size_t iCount, const double iLo[3], const double iHi[3]) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (iHi[a] - iLo[a] > iHi[axis] - iLo[axis]) axis = a;
    const std::size_t mid = iCount / 2;
    std::nth_element(iPoints, iPoints + mid, iPoints + iCount,
                     [axis](const Point& iA, const Point& iB) { return iA.p[axis] < iB.p[axis]; });
    float lo[3], hi[3];
    const std::uint32_t low = BuildSide(iPoints, mid, lo, hi);
    SetBox(_nodes[iNode], 0, lo, hi);
    _nodes[iNode].link[0] = low;
    const std::uint32_t high = BuildSide(iPoints + mid, iCount - mid, lo, hi);
    SetBox(_nodes[iNode], 1, lo, hi);
    _nodes[iNode].link[1] = high;
  }

  // The slab of a leaf's points: the plane through the first one and the
  // farthest from it, across the one farthest from that line (any plane
  // holds them, a thin slab only skips more).
  static Leaf MakeLeaf(const Point* iPoints, std::size_t iCount) {
    Leaf leaf{{iPoints[0].p[0], iPoints[0].p[1], iPoints[0].p[2]}, {1.0, 0.0, 0.0}, 0.0, 0, static_cast<std::uint32_t>(iCount)};
    const auto from = [&](const Point& iPoint, double (&oD)[3]) {
      for (int a = 0; a < 3; ++a) oD[a] = iPoint.p[a] - leaf.origin[a];
    };
    double u[3] = {0.0, 0.0, 0.0}, longest = 0.0;
    for (std::size_t k = 1; k < iCount; ++k) {
      double d[3];
      from(iPoints[k], d);
      const double l = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (l > longest) longest = l, std::copy_n(d, 3, u);
    }
    double normal[3] = {0.0, 0.0, 0.0}, largest = 0.0;
    for (std::size_t k = 1; k < iCount; ++k) {
      double d[3];
      from(iPoints[k], d);
      const double c[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
      const double l = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      if (l > largest) largest = l, std::copy_n(c, 3, normal);
    }
    const double length = std::sqrt(largest);
    if (length > 0.0 && std::isfinite(length))
      for (int a = 0; a < 3; ++a) leaf.normal[a] = normal[a] / length;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double thickness = 0.0, spread = 0.0;
    bool open = false;
    for (std::size_t k = 0; k < iCount; ++k) {
      double d[3];
      from(iPoints[k], d);
      const double t = std::fabs(leaf.normal[0] * d[0] + leaf.normal[1] * d[1] + leaf.normal[2] * d[2]);
      const double l = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
      // Differences that overflow (a NaN or infinite distance) open the slab.
      if (!(t < kInf && l < kInf)) open = true;
      thickness = std::max(thickness, t);
      spread = std::max(spread, l);
    }
    leaf.thickness = open ? kInf : thickness + 1e-12 * spread;
    return leaf;
  }

  std::vector<Node> _nodes;
  std::vector<Leaf> _leaves;
  std::vector<double> _positions;
  std::vector<std::uint32_t> _ranks;
};

}  // namespace PolyVertexKDTree
