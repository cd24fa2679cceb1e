#include "KVXPolyClosestTriangleTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "KVXTaskParallel.h"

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

// Splits of a range: the surface-area heuristic over kBins bins (as many as
// the range has triangles when it has fewer) of the triangles' box centres
// along each axis; the middle of the range (in its
// current order) when every centre falls in one bin or the range lies deeper
// than kMaximumHeuristicDepth, so that no path is longer than that depth plus 32.
constexpr int kBins = 16;
constexpr int kMaximumHeuristicDepth = 64;
// Above kParallelTriangles triangles the levels over ranges of more than
// kTaskTriangles are split first, binning kBinChunk triangles a task, and the
// ranges below them are built side by side. Both sizes are fixed, so the tree
// does not depend on the number of workers.
constexpr std::size_t kParallelTriangles = 100000;
constexpr std::uint32_t kTaskTriangles = 16384;
constexpr std::uint32_t kBinChunk = 32768;

// A triangle while the tree is built: its box and its place in the mesh's
// ascending order. The builder reorders these in place, so that every pass
// over a range reads memory in order.
struct Item {
  double low[3];
  double high[3];
  std::uint32_t index;
};

// The centre of an item's box, which never overflows.
inline double Centre(const Item& iItem, int k) { return 0.5 * iItem.low[k] + 0.5 * iItem.high[k]; }

struct Box {
  double low[3] = {kInfinity, kInfinity, kInfinity};
  double high[3] = {-kInfinity, -kInfinity, -kInfinity};
  void Add(const Box& iBox) { Add(iBox.low, iBox.high); }
  // Written as selects of loaded values, stored whatever they are: a
  // conditional store would be a branch the data decides.
  void Add(const double iLow[3], const double iHigh[3]) {
    double l[3], h[3];
    for (int k = 0; k < 3; ++k) {
      const double a = low[k], b = iLow[k], c = high[k], d = iHigh[k];
      l[k] = b < a ? b : a;
      h[k] = c < d ? d : c;
    }
    for (int k = 0; k < 3; ++k) {
      low[k] = l[k];
      high[k] = h[k];
    }
  }
  void Add(const double iAt[3]) { Add(iAt, iAt); }
  double HalfArea() const {
    const double x = high[0] - low[0], y = high[1] - low[1], z = high[2] - low[2];
    return x < 0.0 ? 0.0 : x * y + y * z + z * x;
  }
};

// The boxes of a range's triangles per bin and axis, of which the first
// nbBins are in use (and cleared). Minima, maxima and counts merge exactly in
// any order.
struct Bins {
  struct Bin {
    Box box;
    std::uint32_t count;
  };
  int nbBins;
  Bin bin[3][kBins];
  explicit Bins(int iBins) : nbBins(iBins) {
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < iBins; ++b) {
        bin[k][b].box = Box();
        bin[k][b].count = 0;
      }
  }
  void Merge(const Bins& iOther) {
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < nbBins; ++b) {
        bin[k][b].box.Add(iOther.bin[k][b].box);
        bin[k][b].count += iOther.bin[k][b].count;
      }
  }
};

// Bin of a centre coordinate; the first for what is not a number (a centre
// that overflowed).
inline int BinOf(double iValue, double iLow, double iScale, int iBins) {
  // Selects, no branches: the data decides them.
  double b = (iValue - iLow) * iScale;
  b = b > 0.0 ? b : 0.0;
  const double last = iBins - 1;
  b = b < last ? b : last;
  return static_cast<int>(b);
}

using Node = KVXPolyClosestTriangleTree::Node;
using NodePair = KVXPolyClosestTriangleTree::NodePair;

class Builder {
 public:
  explicit Builder(std::vector<Item>& ioItems) : _items(ioItems) {}

  // The node over _items[iBegin] to _items[iEnd - 1], whose centres lie in
  // iCentres; the pairs below it are appended to ioPairs and numbered there.
  Node Range(std::vector<NodePair>& ioPairs, std::uint32_t iBegin, std::uint32_t iEnd, const Box& iCentres,
             int iDepth) const {
    if (iEnd - iBegin <= KVXPolyClosestTriangleTree::kLeafSize) return Leaf(iBegin, iEnd);
    Box left, right;
    const std::uint32_t split = Split(iBegin, iEnd, iCentres, iDepth, false, left, right);
    const std::size_t pair = ioPairs.size();
    ioPairs.emplace_back();
    const Node low = Range(ioPairs, iBegin, split, left, iDepth + 1);
    const Node high = Range(ioPairs, split, iEnd, right, iDepth + 1);
    ioPairs[pair].node[0] = low;
    ioPairs[pair].node[1] = high;
    return Parent(low, high, static_cast<std::uint32_t>(2 * pair));
  }

  // The whole tree over the items into oPairs, its root in pair 0: the levels
  // over ranges of more than kTaskTriangles in the caller's thread (their
  // binning on the workers), the ranges below them on the workers.
  void Tree(std::vector<NodePair>& oPairs, const Box& iCentres) const {
    struct Task {
      std::uint32_t node, begin, end;
      Box centres;
      int depth;
      Node root;
      std::vector<NodePair> pairs;
    };
    std::vector<Task> tasks;
    // Nodes of the upper levels, parents before their children.
    std::vector<std::uint32_t> upper;
    struct Pending {
      std::uint32_t node, begin, end;
      Box centres;
      int depth;
    };
    std::vector<Pending> stack{{0, 0, static_cast<std::uint32_t>(_items.size()), iCentres, 0}};
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      if (p.end - p.begin <= kTaskTriangles) {
        tasks.push_back({p.node, p.begin, p.end, p.centres, p.depth, Node{}, {}});
        continue;
      }
      Box left, right;
      const std::uint32_t split = Split(p.begin, p.end, p.centres, p.depth, true, left, right);
      const std::uint32_t children = static_cast<std::uint32_t>(2 * oPairs.size());
      oPairs.emplace_back();
      Node& node = oPairs[p.node >> 1].node[p.node & 1];
      node.first = children;
      node.count = 0;
      upper.push_back(p.node);
      stack.push_back({children + 1, split, p.end, right, p.depth + 1});
      stack.push_back({children, p.begin, split, left, p.depth + 1});
    }
    KVXTaskParallel::For(static_cast<std::int64_t>(tasks.size()), [&](std::int64_t i) {
      Task& t = tasks[static_cast<std::size_t>(i)];
      t.pairs.reserve((t.end - t.begin) / 2 + 1);
      t.root = Range(t.pairs, t.begin, t.end, t.centres, t.depth);
    });
    // The ranges' pairs after the upper ones, in the ranges' order.
    for (Task& t : tasks) {
      const std::uint32_t offset = static_cast<std::uint32_t>(2 * oPairs.size());
      for (NodePair& pair : t.pairs)
        for (Node& n : pair.node)
          if (n.count == 0) n.first += offset;
      if (t.root.count == 0) t.root.first += offset;
      oPairs[t.node >> 1].node[t.node & 1] = t.root;
      oPairs.insert(oPairs.end(), t.pairs.begin(), t.pairs.end());
      std::vector<NodePair>().swap(t.pairs);
    }
    // The upper boxes, children before their parents.
    for (auto it = upper.rbegin(); it != upper.rend(); ++it) {
      Node& node = oPairs[*it >> 1].node[*it & 1];
      const NodePair& children = oPairs[node.first >> 1];
      node = Parent(children.node[0], children.node[1], node.first);
    }
  }

 private:
  Node Leaf(std::uint32_t iBegin, std::uint32_t iEnd) const {
    Box box;
    for (std::uint32_t s = iBegin; s < iEnd; ++s) box.Add(_items[s].low, _items[s].high);
    Node node;
    for (int k = 0; k < 3; ++k) {
      node.low[k] = Below(box.low[k]);
      node.high[k] = Above(box.high[k]);
    }
    node.first = iBegin;
    node.count = iEnd - iBegin;
    return node;
  }

  static Node Parent(const Node& iLow, const Node& iHigh, std::uint32_t iFirst) {
    Node node;
    for (int k = 0; k < 3; ++k) {
      node.low[k] = std::min(iLow.low[k], iHigh.low[k]);
      node.high[k] = std::max(iLow.high[k], iHigh.high[k]);
    }
    node.first = iFirst;
    node.count = 0;
    return node;
  }

  void Fill(std::uint32_t iBegin, std::uint32_t iEnd, const Box& iCentres, const double iScale[3], int iBins,
            Bins& oBins) const {
    for (std::uint32_t s = iBegin; s < iEnd; ++s) {
      const Item& item = _items[s];
      for (int k = 0; k < 3; ++k) {
        Bins::Bin& bin = oBins.bin[k][BinOf(Centre(item, k), iCentres.low[k], iScale[k], iBins)];
        bin.box.Add(item.low, item.high);
        ++bin.count;
      }
    }
  }

  // Reorders the range into its two halves, returns the first of the upper
  // one and the boxes of the two halves' centres.
  std::uint32_t Split(std::uint32_t iBegin, std::uint32_t iEnd, const Box& iCentres, int iDepth, bool iParallel,
                      Box& oLeft, Box& oRight) const {
    const std::uint32_t middle = iBegin + (iEnd - iBegin) / 2;
    // Small ranges get as many bins as triangles: clearing and sweeping more
    // bins would cost more than binning their triangles.
    const int nbBins = static_cast<int>(std::min<std::uint32_t>(kBins, iEnd - iBegin));
    double scale[3];
    for (int k = 0; k < 3; ++k) {
      const double extent = iCentres.high[k] - iCentres.low[k];
      // An extent too small for its inverse counts as none.
      scale[k] = extent > 0.0 && std::isfinite(nbBins / extent) ? nbBins / extent : 0.0;
    }
    int bestAxis = -1, bestBoundary = 0;
    Bins bins(nbBins);
    if (iDepth < kMaximumHeuristicDepth) {
      const std::uint32_t chunks = iParallel ? (iEnd - iBegin + kBinChunk - 1) / kBinChunk : 1;
      if (chunks > 1) {
        std::vector<Bins> partial(chunks, Bins(nbBins));
        KVXTaskParallel::For(chunks, [&](std::int64_t c) {
          const std::uint32_t b = iBegin + static_cast<std::uint32_t>(c) * kBinChunk;
          Fill(b, std::min(iEnd, b + kBinChunk), iCentres, scale, nbBins, partial[static_cast<std::size_t>(c)]);
        });
        for (const Bins& p : partial) bins.Merge(p);
      } else {
        Fill(iBegin, iEnd, iCentres, scale, nbBins, bins);
      }
      // The cheapest boundary over the three axes: cost = count times half
      // area on each side; the first of equal costs wins.
      double bestCost = kInfinity;
      for (int k = 0; k < 3; ++k) {
        if (!(scale[k] > 0.0)) continue;
        double rightCost[kBins];
        Box right;
        std::uint32_t rightCount = 0;
        for (int b = nbBins - 1; b > 0; --b) {
          right.Add(bins.bin[k][b].box);
          rightCount += bins.bin[k][b].count;
          rightCost[b] = rightCount * right.HalfArea();
        }
        Box left;
        std::uint32_t leftCount = 0;
        for (int b = 1; b < nbBins; ++b) {
          left.Add(bins.bin[k][b - 1].box);
          leftCount += bins.bin[k][b - 1].count;
          if (leftCount == 0 || leftCount == iEnd - iBegin) continue;
          const double cost = leftCount * left.HalfArea() + rightCost[b];
          if (cost < bestCost) {
            bestCost = cost;
            bestAxis = k;
            bestBoundary = b;
          }
        }
      }
    }
    if (bestAxis < 0) {
      // Halves in the current order; their centres are measured again.
      oLeft = Box();
      oRight = Box();
      for (std::uint32_t s = iBegin; s < iEnd; ++s) {
        const double centre[3] = {Centre(_items[s], 0), Centre(_items[s], 1), Centre(_items[s], 2)};
        (s < middle ? oLeft : oRight).Add(centre);
      }
      return middle;
    }
    // The lower bins' items first (items meeting from both ends swap places),
    // measuring the halves' centres on the way.
    const double low = iCentres.low[bestAxis];
    const double scaleAxis = scale[bestAxis];
    auto lower = [&](const Item& iItem) {
      return BinOf(Centre(iItem, bestAxis), low, scaleAxis, nbBins) < bestBoundary;
    };
    auto addCentre = [](Box& ioBox, const Item& iItem) {
      const double centre[3] = {Centre(iItem, 0), Centre(iItem, 1), Centre(iItem, 2)};
      ioBox.Add(centre);
    };
    Box left, right;
    std::uint32_t i = iBegin, j = iEnd;
    for (;;) {
      while (i < j && lower(_items[i])) addCentre(left, _items[i++]);
      while (i < j && !lower(_items[j - 1])) addCentre(right, _items[--j]);
      if (i >= j) break;
      std::swap(_items[i], _items[j - 1]);
    }
    oLeft = left;
    oRight = right;
    return i;
  }

  std::vector<Item>& _items;
};

}  // namespace

KVXResult KVXPolyClosestTriangleTree::Build(const KVXIPolyMesh& iMesh) {
  _pairs.clear();
  _slotBox.clear();
  _slotTriangle.clear();
  _corners.clear();
  try {
    // The triangles in ascending order with their corners and boxes.
    const int maxTriangle = iMesh.GetMaxTriangleIndex();
    const std::size_t expected = static_cast<std::size_t>(std::max(iMesh.GetNbTriangles(), 0));
    std::vector<int> triangles;
    std::vector<KVXMathPoint> corners;
    std::vector<Item> items;
    triangles.reserve(expected);
    corners.reserve(3 * expected);
    items.reserve(expected);
    Box centres;
    for (int t = 1; t <= maxTriangle; ++t) {
      if (!iMesh.IsTriangle(t)) continue;
      KVXMathPoint p[3];
      if (iMesh.GetTrianglePositions(t, p) < 0) continue;
      if (!p[0].IsFinite() || !p[1].IsFinite() || !p[2].IsFinite()) return KVX_E_INVALIDARG;
      if (triangles.size() >= 0x7fffffffu) return KVX_E_OUTOFMEMORY;
      Item item;
      for (int k = 0; k < 3; ++k) {
        item.low[k] = std::min(p[0][k], std::min(p[1][k], p[2][k]));
        item.high[k] = std::max(p[0][k], std::max(p[1][k], p[2][k]));
      }
      item.index = static_cast<std::uint32_t>(triangles.size());
      const double centre[3] = {Centre(item, 0), Centre(item, 1), Centre(item, 2)};
      centres.Add(centre);
      items.push_back(item);
      triangles.push_back(t);
      corners.insert(corners.end(), p, p + 3);
    }
    const std::size_t n = triangles.size();
    if (n == 0) return KVX_S_FALSE;

    // The root alone in pair 0; leaves of up to kLeafSize triangles make at
    // most n / 2 + 1 pairs of children.
    _pairs.reserve(n / 2 + 2);
    _pairs.resize(1);
    const Builder builder(items);
    if (n > kParallelTriangles) {
      builder.Tree(_pairs, centres);
    } else {
      _pairs[0].node[0] = builder.Range(_pairs, 0, static_cast<std::uint32_t>(n), centres, 0);
    }
    _slotBox.resize(n);
    _slotTriangle.resize(n);
    _corners.resize(3 * n);
    auto fill = [&](std::size_t iBegin, std::size_t iEnd) {
      for (std::size_t s = iBegin; s < iEnd; ++s) {
        const Item& item = items[s];
        _slotTriangle[s] = triangles[item.index];
        const KVXMathPoint* p = &corners[3 * static_cast<std::size_t>(item.index)];
        for (int c = 0; c < 3; ++c) _corners[3 * s + c] = p[c];
        for (int k = 0; k < 3; ++k) {
          _slotBox[s].low[k] = Below(item.low[k]);
          _slotBox[s].high[k] = Above(item.high[k]);
        }
      }
    };
    if (n > kParallelTriangles) {
      const std::size_t chunks = (n + kBinChunk - 1) / kBinChunk;
      KVXTaskParallel::For(static_cast<std::int64_t>(chunks), [&](std::int64_t c) {
        const std::size_t b = static_cast<std::size_t>(c) * kBinChunk;
        fill(b, std::min(n, b + kBinChunk));
      });
    } else {
      fill(0, n);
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
