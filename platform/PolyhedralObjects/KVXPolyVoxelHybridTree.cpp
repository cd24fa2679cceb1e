#include "KVXPolyVoxelHybridTree.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <new>

#include "KVXTolerance.h"

namespace {

constexpr int kBins = 16;
constexpr int kMaxLeaf = 2;          // largest leaf the heuristic may choose
constexpr int kForcedLeaf = 1;       // ranges this small are always leaves
constexpr int kMaxIdenticalLeaf = 8; // elements with one centroid: a leaf up to this size
constexpr int kMedianDepth = 48;     // from this depth on, median splits only
constexpr double kTraversalCost = 1.0;
constexpr double kElementCost = 1.0;

// Single-precision bounds that contain the double ones.
float RoundDown(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}
float RoundUp(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

struct Bounds {
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
  double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  void Grow(const double* b) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], b[a]);
      hi[a] = std::max(hi[a], b[3 + a]);
    }
  }
  void Grow(const Bounds& o) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], o.lo[a]);
      hi[a] = std::max(hi[a], o.hi[a]);
    }
  }
  void GrowPoint(const double* p) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  bool Valid() const { return lo[0] <= hi[0]; }
  // Half the surface area: only ratios are used.
  double HalfArea() const {
    if (!Valid()) return 0.0;
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    return dx * dy + dy * dz + dz * dx;
  }
};

struct Task {
  int node;
  int begin;
  int end;
  int depth;
};

// Node of the binary build: box lo xyz, hi xyz; children at index and
// index + 1 when count is 0, else a leaf of count slots from index.
struct Node2 {
  float b[6];
  std::int32_t index;
  std::int32_t count;
  float HalfArea() const {
    const float dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
    return dx * dy + dy * dz + dz * dx;
  }
};

// Incremental walk behind GetSegmentFilteredIterator: the same node tests as
// VisitSegmentLeaves, stopped at each leaf element. The leaves met in one node
// wait in a short list until they have been walked.
class SegmentIterator final : public KVXPolyVoxelHybridTree::FilteredIterator {
 public:
  SegmentIterator(const KVXPolyVoxelHybridTree& iTree, const KVXPolyVoxelHybridTree::Segment& iSegment,
                  double iTolerance)
      : _tree(iTree) {
    _valid = _tree.GetNbNodes() > 0 && _tree.PrepareRay(iSegment, iTolerance, _ray);
    Begin();
  }
  void Begin() override {
    _top = 0;
    _nbLeaves = 0;
    _slot = _slotEnd = 0;
    _done = !_valid;
    if (_done) return;
    _stack[_top++] = 0;
    Advance();
  }
  bool End() const override { return _done; }
  void Next() override {
    if (_done) return;
    if (++_slot < _slotEnd) return;
    Advance();
  }
  int GetCurrentElement() const override { return _done ? 0 : _tree.GetSlotElement(_slot); }

 private:
  // Moves to the first slot of the next leaf met.
  void Advance() {
    const KVXPolyVoxelHybridTree::Node* nodes = _tree.GetNodes();
    while (_nbLeaves == 0 && _top > 0) {
      const KVXPolyVoxelHybridTree::Node& n = nodes[_stack[--_top]];
      for (unsigned mask = KVXPolyVoxelHybridTree::HitsNode(n, _ray); mask; mask &= mask - 1) {
        const int k = std::countr_zero(mask);
        if (n.count[k] > 0) {
          _leaves[_nbLeaves][0] = n.index[k];
          _leaves[_nbLeaves][1] = n.count[k];
          ++_nbLeaves;
        } else if (n.count[k] == 0) {
          _stack[_top++] = n.index[k];
        }
      }
    }
    if (_nbLeaves == 0) {
      _done = true;
      return;
    }
    --_nbLeaves;
    _slot = _leaves[_nbLeaves][0];
    _slotEnd = _slot + _leaves[_nbLeaves][1];
  }

  const KVXPolyVoxelHybridTree& _tree;
  KVXPolyVoxelHybridTree::RayPre _ray;
  bool _valid = false;
  bool _done = true;
  int _stack[KVXPolyVoxelHybridTree::kMaxStack + 4];
  int _top = 0;
  int _leaves[4][2];
  int _nbLeaves = 0;
  int _slot = 0;
  int _slotEnd = 0;
};

// The four-wide tree of a binary one.
std::vector<KVXPolyVoxelHybridTree::Node> Collapse(const std::vector<Node2>& bin) {
  using Node = KVXPolyVoxelHybridTree::Node;
  std::vector<Node> wide;
  wide.reserve(bin.size() / 3 + 1);
  // Each four-wide node takes the binary node's two children, then opens the
  // inner child of largest area until it has four.
  std::vector<std::pair<int, int>> work;  // (four-wide node, binary node)
  wide.emplace_back();
  work.emplace_back(0, 0);
  while (!work.empty()) {
    const auto [target, source] = work.back();
    work.pop_back();
    int children[4];
    int nb = 0;
    if (bin[static_cast<std::size_t>(source)].count > 0) {
      children[nb++] = source;  // a tree of one leaf
    } else {
      children[nb++] = bin[static_cast<std::size_t>(source)].index;
      children[nb++] = bin[static_cast<std::size_t>(source)].index + 1;
      while (nb < 4) {
        int best = -1;
        float bestArea = -1.0f;
        for (int k = 0; k < nb; ++k) {
          const Node2& c = bin[static_cast<std::size_t>(children[k])];
          if (c.count == 0 && c.HalfArea() > bestArea) {
            bestArea = c.HalfArea();
            best = k;
          }
        }
        if (best < 0) break;
        const int opened = children[best];
        children[best] = bin[static_cast<std::size_t>(opened)].index;
        children[nb++] = bin[static_cast<std::size_t>(opened)].index + 1;
      }
    }
    for (int k = 0; k < 4; ++k) {
      Node& node = wide[static_cast<std::size_t>(target)];
      if (k >= nb) {
        for (int a = 0; a < 3; ++a) {
          node.box[2 * a][k] = std::numeric_limits<float>::infinity();
          node.box[2 * a + 1][k] = -std::numeric_limits<float>::infinity();
        }
        node.index[k] = 0;
        node.count[k] = -1;
        continue;
      }
      const Node2& c = bin[static_cast<std::size_t>(children[k])];
      for (int a = 0; a < 3; ++a) {
        node.box[2 * a][k] = c.b[a];
        node.box[2 * a + 1][k] = c.b[3 + a];
      }
      if (c.count > 0) {
        node.index[k] = c.index;
        node.count[k] = c.count;
      } else {
        const int child = static_cast<int>(wide.size());
        node.index[k] = child;
        node.count[k] = 0;
        wide.emplace_back();  // node is not used past this point
        work.emplace_back(child, children[k]);
      }
    }
  }
  wide.shrink_to_fit();
  return wide;
}

}  // namespace

KVXPolyVoxelHybridTree::KVXPolyVoxelHybridTree(int iNbElements, const KVXMathBox& iBox, double iPrecision)
    : _box(iBox), _expected(iNbElements), _precision(iPrecision) {}

KVXPolyVoxelHybridTree::KVXPolyVoxelHybridTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision)
    : _box(iBlank._box), _expected(iBlank._expected), _precision(iPrecision) {
  _elements.reserve(static_cast<std::size_t>(std::max(_expected, 0)));
  _boxes.reserve(6u * static_cast<std::size_t>(std::max(_expected, 0)));
}

KVXPolyVoxelHybridTree::~KVXPolyVoxelHybridTree() = default;

KVXPolyVoxelHybridTree* KVXPolyVoxelHybridTree::CreateBlankVoxelTree(int iNbElements, const KVXMathBox& iBox,
                                                                     double& ioPrecision) {
  if (iNbElements < 0) return nullptr;
  double m = 0.0;
  if (!iBox.IsEmpty()) {
    const KVXMathPoint& lo = iBox.GetMin();
    const KVXMathPoint& hi = iBox.GetMax();
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(lo[a]) || !std::isfinite(hi[a])) return nullptr;
      m = std::max(m, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
    }
  }
  // One unit in the last place of a float at the box's largest coordinate.
  ioPrecision = m > 0.0 ? m * 0x1p-23 : 0.0;
  return new (std::nothrow) KVXPolyVoxelHybridTree(iNbElements, iBox, ioPrecision);
}

KVXResult KVXPolyVoxelHybridTree::GetElementBox(int, KVXMathBox&) { return KVX_E_NOTIMPL; }

KVXResult KVXPolyVoxelHybridTree::AddElement(int iElement) {
  KVXMathBox box;
  const KVXResult r = GetElementBox(iElement, box);
  if (r < 0) return r;
  try {
    _elements.push_back(iElement);
    const KVXMathPoint& lo = box.GetMin();
    const KVXMathPoint& hi = box.GetMax();
    _boxes.insert(_boxes.end(), {lo.GetX(), lo.GetY(), lo.GetZ(), hi.GetX(), hi.GetY(), hi.GetZ()});
  } catch (const std::bad_alloc&) {
    if (_boxes.size() < 6 * _elements.size()) _elements.resize(_boxes.size() / 6);
    return KVX_E_OUTOFMEMORY;
  }
  return r;
}

KVXResult KVXPolyVoxelHybridTree::ClassifyVoxelStradlers() {
  _nodes.clear();
  _slots.clear();
  _depth = 0;
  _maxAbs = 0.0;
  try {
    const int nbElements = static_cast<int>(_elements.size());
    // Elements with a usable box, and their centroids.
    std::vector<int> refs;
    refs.reserve(static_cast<std::size_t>(nbElements));
    std::vector<double> centroids(3u * static_cast<std::size_t>(nbElements));
    for (int e = 0; e < nbElements; ++e) {
      const double* b = &_boxes[6u * static_cast<std::size_t>(e)];
      bool ok = true;
      for (int a = 0; a < 3 && ok; ++a) ok = std::isfinite(b[a]) && std::isfinite(b[3 + a]) && b[a] <= b[3 + a];
      if (!ok) continue;
      refs.push_back(e);
      for (int a = 0; a < 3; ++a) {
        centroids[3u * static_cast<std::size_t>(e) + a] = 0.5 * (b[a] + b[3 + a]);
        _maxAbs = std::max(_maxAbs, std::max(std::fabs(b[a]), std::fabs(b[3 + a])));
      }
    }
    const int n = static_cast<int>(refs.size());
    if (n == 0) {
      _boxes.clear();
      _boxes.shrink_to_fit();
      return KVX_S_OK;
    }
    std::vector<Node2> bin;
    bin.reserve(static_cast<std::size_t>(n));
    bin.push_back(Node2{});

    auto boxOf = [&](int e) { return &_boxes[6u * static_cast<std::size_t>(e)]; };
    auto centroidOf = [&](int e) { return &centroids[3u * static_cast<std::size_t>(e)]; };

    std::vector<Task> work;
    work.push_back({0, 0, n, 1});
    // Per-bin data, reused by every split.
    Bounds binBox[3][kBins];
    int binCount[3][kBins];
    double rightArea[kBins];
    int rightCount[kBins];

    while (!work.empty()) {
      const Task task = work.back();
      work.pop_back();
      _depth = std::max(_depth, task.depth);
      Bounds nodeBox, centroidBox;
      for (int i = task.begin; i < task.end; ++i) {
        nodeBox.Grow(boxOf(refs[static_cast<std::size_t>(i)]));
        centroidBox.GrowPoint(centroidOf(refs[static_cast<std::size_t>(i)]));
      }
      {
        Node2& node = bin[static_cast<std::size_t>(task.node)];
        for (int a = 0; a < 3; ++a) {
          node.b[a] = RoundDown(nodeBox.lo[a]);
          node.b[3 + a] = RoundUp(nodeBox.hi[a]);
        }
      }
      const int count = task.end - task.begin;
      auto makeLeaf = [&]() {
        Node2& node = bin[static_cast<std::size_t>(task.node)];
        node.index = task.begin;
        node.count = count;
      };
      if (count <= kForcedLeaf) {
        makeLeaf();
        continue;
      }

      int mid = -1;
      int axisExtent = 0;
      double bestExtent = -1.0;
      for (int a = 0; a < 3; ++a) {
        const double ext = centroidBox.hi[a] - centroidBox.lo[a];
        if (ext > bestExtent) {
          bestExtent = ext;
          axisExtent = a;
        }
      }
      if (!(bestExtent > 0.0)) {
        // Every centroid at one point: no plane separates them.
        if (count <= kMaxIdenticalLeaf) {
          makeLeaf();
          continue;
        }
        mid = task.begin + count / 2;
      } else if (task.depth >= kMedianDepth) {
        mid = task.begin + count / 2;
        const int axis = axisExtent;
        std::nth_element(refs.begin() + task.begin, refs.begin() + mid, refs.begin() + task.end,
                         [&](int x, int y) { return centroidOf(x)[axis] < centroidOf(y)[axis]; });
      } else {
        // Binned surface-area heuristic over the three axes.
        double scale[3];
        for (int a = 0; a < 3; ++a) {
          const double ext = centroidBox.hi[a] - centroidBox.lo[a];
          scale[a] = ext > 0.0 ? kBins * (1.0 - 1e-9) / ext : 0.0;
          for (int k = 0; k < kBins; ++k) {
            binBox[a][k] = Bounds();
            binCount[a][k] = 0;
          }
        }
        for (int i = task.begin; i < task.end; ++i) {
          const int e = refs[static_cast<std::size_t>(i)];
          const double* c = centroidOf(e);
          const double* b = boxOf(e);
          for (int a = 0; a < 3; ++a) {
            int k = static_cast<int>((c[a] - centroidBox.lo[a]) * scale[a]);
            k = std::clamp(k, 0, kBins - 1);
            binBox[a][k].Grow(b);
            ++binCount[a][k];
          }
        }
        double bestCost = std::numeric_limits<double>::infinity();
        int bestAxis = -1, bestSplit = -1;
        for (int a = 0; a < 3; ++a) {
          if (scale[a] == 0.0) continue;
          Bounds acc;
          int cnt = 0;
          for (int k = kBins - 1; k > 0; --k) {
            acc.Grow(binBox[a][k]);
            cnt += binCount[a][k];
            rightArea[k] = acc.HalfArea();
            rightCount[k] = cnt;
          }
          acc = Bounds();
          cnt = 0;
          for (int k = 0; k < kBins - 1; ++k) {
            acc.Grow(binBox[a][k]);
            cnt += binCount[a][k];
            if (cnt == 0 || rightCount[k + 1] == 0) continue;
            const double cost = acc.HalfArea() * cnt + rightArea[k + 1] * rightCount[k + 1];
            if (cost < bestCost) {
              bestCost = cost;
              bestAxis = a;
              bestSplit = k;
            }
          }
        }
        const double area = nodeBox.HalfArea();
        const double leafCost = kElementCost * count;
        const double splitCost =
            area > 0.0 ? kTraversalCost + kElementCost * bestCost / area : std::numeric_limits<double>::infinity();
        if (count <= kMaxLeaf && (bestAxis < 0 || leafCost <= splitCost)) {
          makeLeaf();
          continue;
        }
        if (bestAxis >= 0) {
          const int a = bestAxis;
          const double lo = centroidBox.lo[a], sc = scale[a];
          auto it = std::partition(refs.begin() + task.begin, refs.begin() + task.end, [&](int e) {
            const int k = static_cast<int>((centroidOf(e)[a] - lo) * sc);
            return std::clamp(k, 0, kBins - 1) <= bestSplit;
          });
          mid = static_cast<int>(it - refs.begin());
        }
        if (mid <= task.begin || mid >= task.end) mid = task.begin + count / 2;
      }
      const int left = static_cast<int>(bin.size());
      bin.push_back(Node2{});
      bin.push_back(Node2{});
      Node2& node = bin[static_cast<std::size_t>(task.node)];
      node.index = left;
      node.count = 0;
      work.push_back({left + 1, mid, task.end, task.depth + 1});
      work.push_back({left, task.begin, mid, task.depth + 1});
    }
    _slots.assign(refs.begin(), refs.end());
    _nodes = Collapse(bin);
    _boxes.clear();
    _boxes.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    _nodes.clear();
    _slots.clear();
    _depth = 0;
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

bool KVXPolyVoxelHybridTree::PrepareRay(const Segment& iSegment, double iTolerance, RayPre& oRay) const {
  const double* o = iSegment.GetOriginCoords();
  const double* d = iSegment.GetDirectionCoords();
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double oMax = std::max(std::fabs(o[0]), std::max(std::fabs(o[1]), std::fabs(o[2])));
  oRay.valid = dd > 0.0 && dd < DBL_MAX && oMax < DBL_MAX;  // false for NaN too
  if (!oRay.valid) return false;
  // The node test runs in single precision on boxes already rounded outward.
  // Its errors (origin rounding, the subtraction and the product) stay below a
  // few units in the last place of the largest coordinate involved; growing
  // every box by this margin plus the tolerance keeps the test conservative.
  const double margin = std::max(iTolerance, 0.0) + (oMax + _maxAbs) * 0x1p-19;
  const double len = std::sqrt(dd);
  for (int a = 0; a < 3; ++a) {
    // Finite even for a zero component, so that 0 * inv never makes a NaN.
    const double inv = std::fabs(d[a]) < 1e-30 * len ? (std::signbit(d[a]) ? -1e30 : 1e30) : 1.0 / d[a];
    const bool forward = inv >= 0.0;
    oRay.inv[a] = static_cast<float>(inv);
    oRay.nearRow[a] = 2 * a + (forward ? 0 : 1);
    oRay.farRow[a] = 2 * a + (forward ? 1 : 0);
    oRay.nearOff[a] = static_cast<float>(forward ? o[a] + margin : o[a] - margin);
    oRay.farOff[a] = static_cast<float>(forward ? o[a] - margin : o[a] + margin);
  }
  const double tSlack = margin / len;
  oRay.tMin = static_cast<float>(-tSlack);
  const double tMax = (iSegment.GetLength() + tSlack) * (1.0 + 0x1p-20);
  oRay.tMax = tMax >= FLT_MAX ? std::numeric_limits<float>::infinity() : static_cast<float>(tMax);
  return true;
}

KVXPolyVoxelHybridTree::FilteredIterator* KVXPolyVoxelHybridTree::GetSegmentFilteredIterator(
    const Segment& iSegment, double iTolerance) const {
  return new (std::nothrow) SegmentIterator(*this, iSegment, iTolerance);
}
