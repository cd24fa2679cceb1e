#include "KVXPolyVoxelHybridTree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "KVXProcessorFeatures.h"
#include "KVXTaskParallel.h"
#include "KVXTolerance.h"

namespace {

constexpr int kBins = 16;
constexpr int kMaxLeaf = 2;           // largest leaf the heuristic may choose
constexpr int kForcedLeaf = 1;        // ranges this small are always leaves
constexpr int kMaxIdenticalLeaf = 8;  // elements with one centroid: a leaf up to this size
constexpr int kMedianDepth = 48;      // from this depth on, median splits only
// Builds of at least kParallelElements elements split their subtrees of fewer
// than kParallelRange elements (or a larger share of a large build) on the
// workers.
constexpr int kParallelElements = 100000;
constexpr int kParallelRange = 4096;
constexpr float kTraversalCost = 1.0f;
constexpr float kElementCost = 1.0f;

// Single-precision bounds that contain the double ones: the nearest float f,
// or when f is on the wrong side of x the float next to it outward
// (std::nextafter's step), without a branch (the direction of the rounding
// is a coin toss for most coordinates). The step is one unit on the bits:
// toward minus infinity down for a positive f, up for a negative one or -0
// (the only zero above a negative x; its step gives the negative denormal);
// toward plus infinity the other way round (+0 being the only zero below a
// positive x). NaN stays.
float RoundDown(double x) {
  const float f = static_cast<float>(x);
  const std::uint32_t step = 1u - 2u * static_cast<std::uint32_t>(f > 0.0f);
  const std::uint32_t take = 0u - static_cast<std::uint32_t>(static_cast<double>(f) > x);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + (step & take));
}
float RoundUp(double x) {
  const float f = static_cast<float>(x);
  const std::uint32_t step = 1u - 2u * static_cast<std::uint32_t>(f < 0.0f);
  const std::uint32_t take = 0u - static_cast<std::uint32_t>(static_cast<double>(f) < x);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + (step & take));
}

using V4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using S8 = std::int16_t __attribute__((vector_size(16)));
inline V4 VMin(V4 a, V4 b) { return a < b ? a : b; }
inline V4 VMax(V4 a, V4 b) { return a > b ? a : b; }

// RoundDown of four values at once, in the same operations lane by lane
// (taken by reference: a 32-byte vector by value would change the calling
// convention where the build has no 256-bit registers).
using D4 = double __attribute__((vector_size(32)));
using L4 = std::int64_t __attribute__((vector_size(32)));
inline V4 RoundDown4(const D4& x) {
  const V4 f = __builtin_convertvector(x, V4);
  const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const I4 one = {1, 1, 1, 1};
  const I4 positive = f > zero;  // -1 or 0
  const I4 step = one + positive + positive;
  // The comparison's lanes of 64 bits are all ones or all zeros: their
  // halves of 32 bits, every other one picked, are its lanes as 32 bits.
  using I8 = std::int32_t __attribute__((vector_size(32)));
  const I8 wide = reinterpret_cast<I8>(__builtin_convertvector(f, D4) > x);
  const I4 take = __builtin_shufflevector(wide, wide, 0, 2, 4, 6);
  return reinterpret_cast<V4>(reinterpret_cast<I4>(f) + (step & take));
}

// iCount values of boxes (lo x, y, z, hi x, y, z, box after box) rounded
// outward into oOut: RoundDown for the lows, RoundUp for the highs. RoundUp(x)
// is -RoundDown(-x) bit for bit (the nearest float of -x is minus that of x,
// the step's sign and the test turn round with it, and a step of one unit
// never reaches the sign bit: it goes down only from a positive float, up
// past a largest magnitude only from a NaN, which takes no step), so two
// boxes go as three groups of four lows and negated highs. Inlined into its
// callers, among them the 256-bit build of it (RoundBoxesOutwardWide).
inline __attribute__((always_inline)) void RoundBoxesOutward(const double* iIn, int iCount, float* oOut) {
  constexpr std::int64_t kD = std::numeric_limits<std::int64_t>::min();
  constexpr std::int32_t kF = std::numeric_limits<std::int32_t>::min();
  const L4 flipIn[3] = {{0, 0, 0, kD}, {kD, kD, 0, 0}, {0, kD, kD, kD}};
  const I4 flipOut[3] = {{0, 0, 0, kF}, {kF, kF, 0, 0}, {0, kF, kF, kF}};
  int i = 0;
  for (; i + 12 <= iCount; i += 12) {
    for (int g = 0; g < 3; ++g) {
      D4 x;
      std::memcpy(&x, iIn + i + 4 * g, sizeof(x));
      x = reinterpret_cast<D4>(reinterpret_cast<L4>(x) ^ flipIn[g]);
      const V4 r = reinterpret_cast<V4>(reinterpret_cast<I4>(RoundDown4(x)) ^ flipOut[g]);
      std::memcpy(oOut + i + 4 * g, &r, sizeof(r));
    }
  }
  for (; i < iCount; ++i) oOut[i] = i % 6 < 3 ? RoundDown(iIn[i]) : RoundUp(iIn[i]);
}

// The boxes of iCount triangles (see AddTriangles) rounded outward into oOut,
// six values each, as RoundBoxesOutward rounds the boxes of their corners,
// without storing them in double precision in between: each box grown corner
// after corner (x and y side by side) by the rules of std::min(box, p) and
// std::max(box, p) (p < box ? p : box and box < p ? p : box: a NaN
// coordinate leaves the box as it was, a tie keeps the earlier corner), then
// two boxes rounded as RoundBoxesOutward rounds twelve values, in three groups
// of four lows and negated highs. RoundTriangleBoxesWide makes the same
// operations on 256-bit registers (and calls this for an odd last box).
inline __attribute__((always_inline)) void RoundTriangleBoxes(const int* iElements, int iCount,
                                                              const int* iVertices, const double* iPositions,
                                                              float* oOut) {
  using D2 = double __attribute__((vector_size(16)));
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t kD = std::numeric_limits<std::int64_t>::min();
  constexpr std::int32_t kF = std::numeric_limits<std::int32_t>::min();
  struct Corners {
    D2 loXY, hiXY;
    double loZ, hiZ;
  };
  auto box = [&](int k) {
    const int* v = iVertices + 3 * (static_cast<std::ptrdiff_t>(iElements[k]) - 1);
    Corners b = {{inf, inf}, {-inf, -inf}, inf, -inf};
    for (int c = 0; c < 3; ++c) {
      const double* p = iPositions + 3 * (static_cast<std::ptrdiff_t>(v[c]) - 1);
      D2 xy;
      std::memcpy(&xy, p, sizeof(xy));
      b.loXY = xy < b.loXY ? xy : b.loXY;
      b.hiXY = b.hiXY < xy ? xy : b.hiXY;
      b.loZ = p[2] < b.loZ ? p[2] : b.loZ;
      b.hiZ = b.hiZ < p[2] ? p[2] : b.hiZ;
    }
    return b;
  };
  auto round = [](const D4& iX, const L4& iFlipIn, const I4& iFlipOut) {
    const D4 x = reinterpret_cast<D4>(reinterpret_cast<L4>(iX) ^ iFlipIn);
    return reinterpret_cast<V4>(reinterpret_cast<I4>(RoundDown4(x)) ^ iFlipOut);
  };
  const L4 flipIn[3] = {{0, 0, 0, kD}, {kD, kD, 0, 0}, {0, kD, kD, kD}};
  const I4 flipOut[3] = {{0, 0, 0, kF}, {kF, kF, 0, 0}, {0, kF, kF, kF}};
  int k = 0;
  for (; k + 2 <= iCount; k += 2) {
    const Corners a = box(k), b = box(k + 1);
    const D4 g0 = {a.loXY[0], a.loXY[1], a.loZ, a.hiXY[0]};
    const D4 g1 = {a.hiXY[1], a.hiZ, b.loXY[0], b.loXY[1]};
    const D4 g2 = {b.loZ, b.hiXY[0], b.hiXY[1], b.hiZ};
    const V4 r[3] = {round(g0, flipIn[0], flipOut[0]), round(g1, flipIn[1], flipOut[1]),
                     round(g2, flipIn[2], flipOut[2])};
    std::memcpy(oOut + 6 * static_cast<std::ptrdiff_t>(k), r, sizeof(r));
  }
  if (k < iCount) {
    const Corners a = box(k);
    const double last[6] = {a.loXY[0], a.loXY[1], a.loZ, a.hiXY[0], a.hiXY[1], a.hiZ};
    RoundBoxesOutward(last, 6, oOut + 6 * static_cast<std::ptrdiff_t>(k));
  }
}

// Box in single precision, lanes x, y, z (the fourth is unused); empty when lo > hi.
struct Box4 {
  V4 lo = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  V4 hi = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  void Grow(V4 iLo, V4 iHi) {
    lo = VMin(lo, iLo);
    hi = VMax(hi, iHi);
  }
  void Grow(const Box4& o) { Grow(o.lo, o.hi); }
  // Half the surface area: only ratios are used.
  float HalfArea() const {
    if (!(lo[0] <= hi[0])) return 0.0f;
    const V4 d = hi - lo;
    // d0 d1 + d1 d2 + d2 d0, the three products side by side.
    const V4 turned = {d[1], d[2], d[0], d[3]};
    const V4 t = d * turned;
    return t[0] + t[1] + t[2];
  }
};

// An element during the build: its box and its centroid, moved as the
// ranges are split so that every pass reads memory in order (its AddElement
// position moves alongside in another array). The centroid is worked out
// once, when the record is made, by the one expression every pass used to
// evaluate: the same bits in every pass.
struct Prim {
  V4 lo;
  V4 hi;
  V4 c;
  static Prim Of(V4 iLo, V4 iHi) { return Prim{iLo, iHi, (iLo + iHi) * 0.5f}; }
  V4 Centroid() const { return c; }
};

struct Task {
  int node;
  int children;  // where its two children go (see BinaryBuilder)
  int begin;
  int end;
  int depth;
  Box4 box;        // of the elements
  Box4 centroids;  // of their centroids
};

// Boxes of the elements of [iBegin, iEnd) and of their centroids.
void RangeBounds(const Prim* iPrims, int iBegin, int iEnd, Box4& oBox, Box4& oCentroids) {
  oBox = Box4();
  oCentroids = Box4();
  for (int i = iBegin; i < iEnd; ++i) {
    const Prim& p = iPrims[static_cast<std::size_t>(i)];
    oBox.Grow(p.lo, p.hi);
    const V4 c = p.Centroid();
    oCentroids.Grow(c, c);
  }
}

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

// The box of a binary node from lanes x, y, z of iBox, in two 16-byte
// stores: the second's fourth lane lands on the node's index, which the
// callers write afterwards.
static_assert(offsetof(Node2, index) == 6 * sizeof(float));
inline void SetNodeBox(Node2& oNode, const Box4& iBox) {
  char* const out = reinterpret_cast<char*>(&oNode);
  std::memcpy(out, &iBox.lo, sizeof(V4));
  std::memcpy(out + 3 * sizeof(float), &iBox.hi, sizeof(V4));
}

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

// The children of the four-wide node standing for binary node iSource: its
// two children, then the inner child of largest area opened until there are
// four. Returns their number.
int GroupChildren(const Node2* bin, int iSource, int oChildren[4]) {
  int nb = 0;
  if (bin[iSource].count > 0) {
    oChildren[nb++] = iSource;  // a tree of one leaf
    return nb;
  }
  oChildren[nb++] = bin[iSource].index;
  oChildren[nb++] = bin[iSource].index + 1;
  // The pairs that opening may read: their loads start now.
  for (int k = 0; k < 2; ++k)
    if (bin[oChildren[k]].count == 0) __builtin_prefetch(bin + bin[oChildren[k]].index);
  // Each inner child's area, worked out once when it joins (a leaf's is never
  // compared).
  float area[4];
  bool inner[4];
  auto join = [&](int k) {
    const Node2& c = bin[oChildren[k]];
    inner[k] = c.count == 0;
    area[k] = inner[k] ? c.HalfArea() : 0.0f;
  };
  join(0);
  join(1);
  while (nb < 4) {
    int best = -1;
    float bestArea = -1.0f;
    for (int k = 0; k < nb; ++k) {
      if (inner[k] && area[k] > bestArea) {
        bestArea = area[k];
        best = k;
      }
    }
    if (best < 0) break;
    const int opened = oChildren[best];
    oChildren[best] = bin[opened].index;
    oChildren[nb++] = bin[opened].index + 1;
    if (nb < 4) {
      join(best);
      join(nb - 1);
    }
  }
  return nb;
}

// Writes child k of oNode from binary node iChild: its box, and its slots for
// a leaf; an inner child's index is left to the caller.
void SetChild(KVXPolyVoxelHybridTree::Node& oNode, int k, const Node2& iChild) {
  for (int a = 0; a < 3; ++a) {
    oNode.box[2 * a][k] = iChild.b[a];
    oNode.box[2 * a + 1][k] = iChild.b[3 + a];
  }
  oNode.index[k] = iChild.count > 0 ? iChild.index : 0;
  oNode.count[k] = iChild.count > 0 ? iChild.count : 0;
}
void SetUnused(KVXPolyVoxelHybridTree::Node& oNode, int k) {
  for (int a = 0; a < 3; ++a) {
    oNode.box[2 * a][k] = std::numeric_limits<float>::infinity();
    oNode.box[2 * a + 1][k] = -std::numeric_limits<float>::infinity();
  }
  oNode.index[k] = 0;
  oNode.count[k] = -1;
}

// The grouping of the four-wide tree of a binary subtree (see Collapse):
// per node, its children and the group of its first inner child, breadth
// first, and each node's number.
struct WideGroups {
  struct Group {
    int nb;
    int children[4];  // binary nodes
    int firstInner;   // the group of the first inner child; the others follow
  };
  std::vector<Group> groups;
  // Each entry written before it is read: resized without clearing.
  using Ints = KVXPolyVoxelHybridTree::ResizedUnset<int>;
  Ints number;      // by group
  Ints groupOf;     // by number
  Ints depthFirst;  // by group, when asked for: its depth-first number
  int Size() const { return static_cast<int>(groups.size()); }
};
constexpr std::size_t kGroupAhead = 8;

// iReserve: room for that many groups made at once (0: grown as needed).
// iDepthFirst: each node's number in MakeDepthFirstNodes's order as well.
WideGroups GroupWide(const Node2* bin, int iRoot, std::size_t iReserve = 0, bool iDepthFirst = false) {
  using Group = WideGroups::Group;
  // The nodes are grouped breadth first, the binary nodes that a grouping
  // reads loaded some groups ahead (a node's children and the pairs below
  // them are then in cache when it is grouped, rather than loaded one after
  // the other as a depth-first walk reaches them). Each node's number is then
  // worked out from the sizes of the subtrees, as the work stack would give
  // it.
  WideGroups wide;
  std::vector<Group>& groups = wide.groups;
  std::vector<int> sources;  // the binary node of each group
  sources.reserve(iReserve);
  groups.reserve(iReserve);
  sources.push_back(iRoot);
  constexpr std::size_t kAhead = kGroupAhead;
  for (std::size_t g = 0; g < sources.size(); ++g) {
    if (g + 3 * kAhead < sources.size()) __builtin_prefetch(bin + sources[g + 3 * kAhead]);
    if (g + 2 * kAhead < sources.size()) {
      const Node2& n = bin[sources[g + 2 * kAhead]];
      if (n.count == 0) __builtin_prefetch(bin + n.index);
    }
    if (g + kAhead < sources.size()) {
      const Node2& n = bin[sources[g + kAhead]];
      if (n.count == 0)
        for (int k = 0; k < 2; ++k) {
          const Node2& c = bin[n.index + k];
          if (c.count == 0) __builtin_prefetch(bin + c.index);
        }
    }
    Group group;
    group.nb = GroupChildren(bin, sources[g], group.children);
    group.firstInner = static_cast<int>(sources.size());
    for (int k = 0; k < group.nb; ++k)
      if (bin[group.children[k]].count == 0) sources.push_back(group.children[k]);
    groups.push_back(group);
  }
  const std::size_t nbGroups = groups.size();
  // Subtree sizes in nodes, from the last group back (children come after
  // their parent).
  WideGroups::Ints size(nbGroups), popped(nbGroups);
  WideGroups::Ints& number = wide.number;
  number.resize(nbGroups);
  for (std::size_t g = nbGroups; g-- > 0;) {
    const int nbInner = (g + 1 < nbGroups ? groups[g + 1].firstInner : static_cast<int>(nbGroups)) - groups[g].firstInner;
    int total = 1;
    for (int i = 0; i < nbInner; ++i) total += size[static_cast<std::size_t>(groups[g].firstInner + i)];
    size[g] = total;
  }
  // The work stack's numbers: a node's inner children are numbered when it
  // leaves the stack, from the counter's value then (popped), in lane order;
  // the last leaves the stack next, and each earlier one once the subtree of
  // the one after it is numbered.
  number[0] = 0;
  popped[0] = 1;
  for (std::size_t g = 0; g < nbGroups; ++g) {
    const int first = groups[g].firstInner;
    const int nbInner = (g + 1 < nbGroups ? groups[g + 1].firstInner : static_cast<int>(nbGroups)) - first;
    if (nbInner == 0) continue;
    for (int i = 0; i < nbInner; ++i) number[static_cast<std::size_t>(first + i)] = popped[g] + i;
    int at = popped[g] + nbInner;
    for (int i = nbInner - 1; i >= 0; --i) {
      const std::size_t c = static_cast<std::size_t>(first + i);
      popped[c] = at;
      at += size[c] - 1;
    }
  }
  wide.groupOf.resize(nbGroups);
  for (std::size_t g = 0; g < nbGroups; ++g) wide.groupOf[static_cast<std::size_t>(number[g])] = static_cast<int>(g);
  if (iDepthFirst) {
    // Depth first: a node's first inner child right after it, each later one
    // after the subtrees of those before it (parents come before children).
    WideGroups::Ints& depthFirst = wide.depthFirst;
    depthFirst.resize(nbGroups);
    depthFirst[0] = 0;
    for (std::size_t g = 0; g < nbGroups; ++g) {
      const int first = groups[g].firstInner;
      const int nbInner = (g + 1 < nbGroups ? groups[g + 1].firstInner : static_cast<int>(nbGroups)) - first;
      int at = depthFirst[g] + 1;
      for (int i = 0; i < nbInner; ++i) {
        const std::size_t c = static_cast<std::size_t>(first + i);
        depthFirst[c] = at;
        at += size[c];
      }
    }
  }
  return wide;
}

// Node iFrom with the indices iIndex written to oTo, its two whole lines
// past the caches (they are not read in first); StreamsDone once the last is
// written, before the nodes are read on another thread.
inline void StreamNode(KVXPolyVoxelHybridTree::Node& oTo, const KVXPolyVoxelHybridTree::Node& iFrom,
                       const int (&iIndex)[4]) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  float* const out = oTo.box[0];
  for (int r = 0; r < 6; ++r) _mm_stream_ps(out + 4 * r, _mm_load_ps(iFrom.box[r]));
  _mm_stream_si128(reinterpret_cast<__m128i*>(oTo.index), _mm_loadu_si128(reinterpret_cast<const __m128i*>(iIndex)));
  _mm_stream_si128(reinterpret_cast<__m128i*>(oTo.count),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(iFrom.count)));
#else
  oTo = iFrom;
  std::memcpy(oTo.index, iIndex, sizeof(iIndex));
#endif
}
inline void StreamsDone() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  _mm_sfence();
#endif
}

// Writes the nodes of iWide in the order of their numbers: node j at oNode(j),
// an inner child numbered j at index iPlace(j). With oDepthFirst (iWide made
// with its depth-first numbers), each node is also written there at its
// depth-first number plus iDepthFirstBase, its inner children given theirs:
// MakeDepthFirstNodes's copy of the nodes.
template <class Place, class Out>
void WriteWide(const Node2* bin, const WideGroups& iWide, const Place& iPlace, const Out& oNode,
               KVXPolyVoxelHybridTree::Node* oDepthFirst = nullptr, int iDepthFirstBase = 0) {
  using Node = KVXPolyVoxelHybridTree::Node;
  constexpr std::size_t kAhead = kGroupAhead;
  const auto& groups = iWide.groups;
  const auto& groupOf = iWide.groupOf;
  const std::size_t nbGroups = groups.size();
  const auto& number = iWide.number;
  for (std::size_t j = 0; j < nbGroups; ++j) {
    if (j + 2 * kAhead < nbGroups) __builtin_prefetch(&groups[static_cast<std::size_t>(groupOf[j + 2 * kAhead])]);
    if (j + kAhead < nbGroups) {
      const WideGroups::Group& ahead = groups[static_cast<std::size_t>(groupOf[j + kAhead])];
      for (int k = 0; k < ahead.nb; ++k) __builtin_prefetch(bin + ahead.children[k]);
    }
    const std::size_t g = static_cast<std::size_t>(groupOf[j]);
    const WideGroups::Group& group = groups[g];
    Node& node = oNode(static_cast<int>(j));
    int inner = group.firstInner;
    int depthFirst[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      if (k >= group.nb) {
        SetUnused(node, k);
        continue;
      }
      const Node2& c = bin[group.children[k]];
      SetChild(node, k, c);
      if (c.count == 0) {
        const std::size_t i = static_cast<std::size_t>(inner++);
        node.index[k] = iPlace(number[i]);
        if (oDepthFirst) depthFirst[k] = iDepthFirstBase + iWide.depthFirst[i];
      }
    }
    if (oDepthFirst) {
      // Out of order.
      int index[4];
      for (int k = 0; k < 4; ++k) index[k] = node.count[k] == 0 ? depthFirst[k] : node.index[k];
      StreamNode(oDepthFirst[static_cast<std::size_t>(iDepthFirstBase + iWide.depthFirst[g])], node, index);
    }
  }
  if (oDepthFirst) StreamsDone();
}

// The four-wide tree of the binary subtree at iRoot, its root node 0, into a
// vector (GroupWide, then WriteWide). Each node is numbered when its parent
// is, its siblings after it; the last inner child's subtree is numbered first
// (a work stack), so that the nodes below any node take a block of
// consecutive numbers in the order this numbering gives them when that node
// is the root (CollapseParallel writes such blocks through WriteWide's
// iPlace). With oDepthFirst, their depth-first copy (MakeDepthFirstNodes's)
// into it too, made as the nodes are written rather than by passes over them
// afterwards.
KVXPolyVoxelHybridTree::NodeArray Collapse(const Node2* bin, int iRoot, std::size_t iReserve,
                                           KVXPolyVoxelHybridTree::NodeArray* oDepthFirst = nullptr) {
  using Node = KVXPolyVoxelHybridTree::Node;
  KVXPolyVoxelHybridTree::NodeArray wide;
  wide.reserve(iReserve);
  // The nodes come in the order of their numbers, each written in full
  // (every lane's box, index and count): each is written into a node of its
  // own and appended once the next one starts, rather than appended cleared
  // and then overwritten.
  Node node;
  bool started = false;
  const WideGroups groups = GroupWide(bin, iRoot, iReserve, oDepthFirst != nullptr);
  if (oDepthFirst) oDepthFirst->resize(static_cast<std::size_t>(groups.Size()));  // each node written once
  WriteWide(
      bin, groups, [](int j) { return j; },
      [&](int) -> Node& {
        if (started) wide.push_back(node);
        started = true;
        return node;
      },
      oDepthFirst ? oDepthFirst->data() : nullptr);
  if (started) wide.push_back(node);
  return wide;
}

// The same tree with the nodes below a depth collapsed on the workers: the
// top is grouped on this thread, the subtrees below it grouped (and so
// counted) on the workers, the top then numbered as Collapse numbers it, and
// each subtree written on the workers into the block of numbers Collapse
// gives it; with oDepthFirst, Collapse's depth-first copy too (a subtree
// takes a block of it as well, its root first).
KVXPolyVoxelHybridTree::NodeArray CollapseParallel(const Node2* bin,
                                                   KVXPolyVoxelHybridTree::NodeArray* oDepthFirst = nullptr) {
  using Node = KVXPolyVoxelHybridTree::Node;
  constexpr int kTopDepth = 4;  // up to 4^4 subtrees
  struct Top {
    int nb;
    int children[4];  // binary nodes
    int ref[4];       // inner child: a top node (>= 0) or subtree ~ref (< 0)
  };
  std::vector<Top> tops;
  std::vector<int> subtreeRoots;  // binary nodes
  {
    std::vector<std::pair<int, int>> work{{0, 0}};  // (top node, depth)
    tops.emplace_back();
    std::vector<int> sources{0};
    while (!work.empty()) {
      const auto [t, depth] = work.back();
      work.pop_back();
      Top top;
      top.nb = GroupChildren(bin, sources[static_cast<std::size_t>(t)], top.children);
      for (int k = 0; k < top.nb; ++k) {
        top.ref[k] = 0;
        if (bin[top.children[k]].count != 0) continue;
        if (depth + 1 < kTopDepth) {
          top.ref[k] = static_cast<int>(tops.size());
          tops.emplace_back();
          sources.push_back(top.children[k]);
          work.emplace_back(top.ref[k], depth + 1);
        } else {
          top.ref[k] = ~static_cast<int>(subtreeRoots.size());
          subtreeRoots.push_back(top.children[k]);
        }
      }
      tops[static_cast<std::size_t>(t)] = top;
    }
  }
  // Each subtree grouped on the workers, kept until it is written.
  std::vector<WideGroups> groupings(subtreeRoots.size());
  std::vector<int> sizes(subtreeRoots.size());
  KVXTaskParallel::For(static_cast<std::int64_t>(subtreeRoots.size()), [&](std::int64_t i) {
    const std::size_t s = static_cast<std::size_t>(i);
    groupings[s] = GroupWide(bin, subtreeRoots[s], 0, oDepthFirst != nullptr);
    sizes[s] = groupings[s].Size();
  });
  std::size_t total = tops.size();
  for (const int size : sizes) total += static_cast<std::size_t>(size);
  KVXPolyVoxelHybridTree::NodeArray wide(total);
  // Collapse's numbering over the top: a subtree's root is numbered by its
  // parent, the rest of it takes the next block when the stack reaches it.
  std::vector<int> subtreeId(sizes.size()), subtreeBase(sizes.size());
  std::vector<int> topNode(tops.size());  // the four-wide node of each top
  {
    int next = 1;
    std::vector<std::pair<int, int>> work{{0, 0}};  // (four-wide node, ref)
    while (!work.empty()) {
      const auto [target, ref] = work.back();
      work.pop_back();
      if (ref < 0) {
        const std::size_t s = static_cast<std::size_t>(~ref);
        subtreeId[s] = target;
        subtreeBase[s] = next;
        next += sizes[s] - 1;
        continue;
      }
      const Top& top = tops[static_cast<std::size_t>(ref)];
      topNode[static_cast<std::size_t>(ref)] = target;
      Node& node = wide[static_cast<std::size_t>(target)];
      for (int k = 0; k < 4; ++k) {
        if (k >= top.nb) {
          SetUnused(node, k);
          continue;
        }
        const Node2& c = bin[top.children[k]];
        SetChild(node, k, c);
        if (c.count == 0) {
          node.index[k] = next++;
          work.emplace_back(node.index[k], top.ref[k]);
        }
      }
    }
  }
  // The depth-first copy's numbers over the top (as GroupWide gives them):
  // the sizes of the tops' subtrees from the last top back (a top comes
  // after its parent), then each child's number from its parent's.
  std::vector<int> subtreeFirst(sizes.size());  // the depth-first number of its root
  if (oDepthFirst) {
    oDepthFirst->resize(total);  // each node written once
    std::vector<int> topSize(tops.size()), topFirst(tops.size());
    for (std::size_t t = tops.size(); t-- > 0;) {
      int size = 1;
      for (int k = 0; k < tops[t].nb; ++k) {
        if (bin[tops[t].children[k]].count != 0) continue;
        const int ref = tops[t].ref[k];
        size += ref >= 0 ? topSize[static_cast<std::size_t>(ref)] : sizes[static_cast<std::size_t>(~ref)];
      }
      topSize[t] = size;
    }
    topFirst[0] = 0;
    for (std::size_t t = 0; t < tops.size(); ++t) {
      const Node& node = wide[static_cast<std::size_t>(topNode[t])];
      int index[4];
      int at = topFirst[t] + 1;
      for (int k = 0; k < 4; ++k) {
        index[k] = node.index[k];
        if (node.count[k] != 0) continue;
        const int ref = tops[t].ref[k];
        index[k] = at;
        if (ref >= 0) {
          topFirst[static_cast<std::size_t>(ref)] = at;
          at += topSize[static_cast<std::size_t>(ref)];
        } else {
          subtreeFirst[static_cast<std::size_t>(~ref)] = at;
          at += sizes[static_cast<std::size_t>(~ref)];
        }
      }
      StreamNode((*oDepthFirst)[static_cast<std::size_t>(topFirst[t])], node, index);
    }
    StreamsDone();
  }
  // Each subtree into its place: its node j > 0 is base + j.
  KVXTaskParallel::For(static_cast<std::int64_t>(sizes.size()), [&](std::int64_t i) {
    const std::size_t s = static_cast<std::size_t>(i);
    const int id = subtreeId[s];
    const int base = subtreeBase[s] - 1;
    auto place = [id, base](int j) { return j == 0 ? id : base + j; };
    WriteWide(
        bin, groupings[s], place, [&](int j) -> Node& { return wide[static_cast<std::size_t>(place(j))]; },
        oDepthFirst ? oDepthFirst->data() : nullptr, subtreeFirst[s]);
    groupings[s] = WideGroups();
  });
  return wide;
}

// Per-bin boxes and counts, reused by every split: two sets, filled by
// alternate elements, so that neighbours in one bin do not wait on each
// other's stores. One per thread of the build.
struct Bin {
  Box4 box;
  int count;
};
// An empty bin: its box from plus to minus infinity. Growing a box without a
// NaN corner by it (the bins never see one: such elements are left out
// before the build) leaves the box's bits as they are, and growing it by a finite box gives
// that box's bits (as from the empty Box4, whose first growth gives them
// too); the half area of its box, and of any box grown by empty bins only,
// is infinite, worked out without an overflow or an invalid operation.
constexpr float kInf = std::numeric_limits<float>::infinity();
const Bin kEmptyBin = {{{kInf, kInf, kInf, kInf}, {-kInf, -kInf, -kInf, -kInf}}, 0};
// The 256-bit path's bins keep the negated upper corner in box.hi, so that
// one minimum grows both corners: min(-a, -b) is -max(a, b) bit for bit
// (the comparison, and so the operand a NaN or a tie of zeros picks, is the
// same), and negation is exact. Its empty bin is +infinity throughout.
const Bin kEmptyWideBin = {{{kInf, kInf, kInf, kInf}, {kInf, kInf, kInf, kInf}}, 0};
inline V4 Negated(V4 x) {
  const I4 sign = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  return reinterpret_cast<V4>(reinterpret_cast<I4>(x) ^ sign);
}
// Box4::Grow for boxes of that form.
inline void GrowNegated(Box4& ioBox, const Box4& iOther) {
  ioBox.lo = VMin(ioBox.lo, iOther.lo);
  ioBox.hi = VMin(ioBox.hi, iOther.hi);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVX_HYBRID_TREE_WIDE_SWEEP 1
// Whether a build takes the 256-bit bin fill and sweep: on a machine that has
// AVX2, unless turned off (see KVXPolyVoxelHybridTree::SetWideBuild).
std::atomic<bool> gWideSweepOn{true};
bool WideSweep() { return KVXProcessorHasAVX2() && gWideSweepOn.load(std::memory_order_relaxed); }
#else
bool WideSweep() { return false; }
#endif

// Whether splits of ranges of at most kSmallRange elements are chosen from
// the elements directly (see ChooseSmallSplit) rather than through the bins
// (see KVXPolyVoxelHybridTree::SetSmallRangeShortcut).
constexpr int kSmallRange = 4;
std::atomic<bool> gSmallRangeOn{true};

// Whether the splits of ranges of one bin set sweep the bins that hold
// elements only (see KVXPolyVoxelHybridTree::SetFilledBinsSweep).
std::atomic<bool> gFilledBinsOn{true};

// Whether the one-thread partition compares the centroids with the least
// coordinate bound right rather than working out each one's position (see
// KVXPolyVoxelHybridTree::SetPartitionThreshold).
std::atomic<bool> gPartitionThresholdOn{true};

// Whether the one-thread partition of a few elements goes through a mask of
// their sides (see KVXPolyVoxelHybridTree::SetMaskPartition).
std::atomic<bool> gMaskPartitionOn{true};

// Between splits every bin is empty: made empty here, and a split empties
// the bins it filled once it has read them for the last time. The path is
// chosen once per scratch, so its bins keep one form.
struct Scratch {
  Scratch()
      : wide(WideSweep()),
        smallDirect(gSmallRangeOn.load(std::memory_order_relaxed)),
        filledOnly(gFilledBinsOn.load(std::memory_order_relaxed)) {
    for (auto& set : bins)
      for (auto& axis : set)
        for (Bin& b : axis) b = Empty();
    spare = Empty();
  }
  const Bin& Empty() const { return wide ? kEmptyWideBin : kEmptyBin; }
  const bool wide;
  const bool smallDirect;
  // Whether the 256-bit path sweeps the filled bins only (see SweepFilledBins).
  const bool filledOnly;
  Bin bins[2][3][kBins];
  // Never filled: the bin that completes the lists of filled bins.
  Bin spare;
  // The bins from k on to the last together: their side's share of the cost
  // of the candidate before bin k, the three axes side by side.
  V4 rightCost[kBins + 1];
  // The bins 0 .. k together: their side's share of the cost of the
  // candidate after bin k (the 256-bit sweep's). Both with a place past the
  // last for the 256-bit choice (see SweepBothWays).
  V4 leftCost[kBins + 1];
};

// A side's share of a candidate's cost for the three axes at once, lane a
// for axis a: the half area of the box grown by bins 0 .. k (or k .. last)
// of axis a, worked out as Box4::HalfArea works it out (the same products,
// summed in the same order) and times the side's count, taken as one for an
// empty side (its half area is infinite: the candidate never wins). Lane 3
// is 0.
inline V4 SideCosts(const Box4& iBox0, const Box4& iBox1, const Box4& iBox2, I4 iCounts) {
  const V4 d0 = iBox0.hi - iBox0.lo;
  const V4 d1 = iBox1.hi - iBox1.lo;
  const V4 d2 = iBox2.hi - iBox2.lo;
  const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  // The x, y and z extents of the three boxes, axis a's in lane a.
  const V4 lo01 = __builtin_shufflevector(d0, d1, 0, 4, 1, 5);   // x0 x1 y0 y1
  const V4 hi01 = __builtin_shufflevector(d0, d1, 2, 6, 3, 7);   // z0 z1 . .
  const V4 lo2z = __builtin_shufflevector(d2, zero, 0, 4, 1, 5); // x2 0 y2 0
  const V4 hi2z = __builtin_shufflevector(d2, zero, 2, 6, 3, 7); // z2 0 . .
  const V4 dx = __builtin_shufflevector(lo01, lo2z, 0, 1, 4, 5);
  const V4 dy = __builtin_shufflevector(lo01, lo2z, 2, 3, 6, 7);
  const V4 dz = __builtin_shufflevector(hi01, hi2z, 0, 1, 4, 5);
  const V4 area = dx * dy + dy * dz + dz * dx;
  const V4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const V4 counts = __builtin_convertvector(iCounts, V4);
#if defined(__SSE__)
  // The instruction's rule is VMax's (the first operand where it is the
  // greater, else the second); a count is never a NaN.
  return area * __builtin_ia32_maxps(counts, one);
#else
  return area * VMax(counts, one);
#endif
}

// The choice among the three axes' best candidates (best[a] the cost of
// axis a's, at position bestK[a], -1 where it has none), as a loop over the
// axes in order makes it: an axis with a candidate whose cost is below
// ioCost and below that of every earlier axis taken. Costs are never NaN, so
// that is the first of the axes of least cost among those below ioCost,
// found here without a branch per axis (their outcome is a coin toss).
// Returns the axis, -1 when none, and for an axis sets ioCost and oPosition.
inline int FirstAxisOfLowestCost(V4 iBest, I4 iBestK, float& ioCost, int& oPosition) {
  const V4 inf4 = {kInf, kInf, kInf, kInf};
  const V4 limit = {ioCost, ioCost, ioCost, ioCost};
  const I4 none = {-1, -1, -1, -1};
  const I4 axes = {-1, -1, -1, 0};
  const I4 below = (iBestK > none) & (iBest < limit) & axes;
  const V4 costs = below ? iBest : inf4;
  const float c01 = costs[1] < costs[0] ? costs[1] : costs[0];
  const float least = costs[2] < c01 ? costs[2] : c01;
  const V4 least4 = {least, least, least, least};
  const I4 at = below & (costs == least4);
  const unsigned bits =
      (static_cast<unsigned>(at[0]) & 1u) | (static_cast<unsigned>(at[1]) & 2u) | (static_cast<unsigned>(at[2]) & 4u);
  if (bits == 0) return -1;
  const int a = std::countr_zero(bits);
  ioCost = iBest[a];
  oPosition = iBestK[a];
  return a;
}

// Bin scale per axis for iNbBins bins over the centroid box iCentroids; 0 for
// an axis along which the centroids do not spread (extent not above 0, or a
// scale that is not finite). The three axes side by side, lane by lane the
// operations of the expression ext > 0 ? nbBins (1 - 1e-6) / ext : 0 kept
// when finite; an extent not above 0 is divided by one in place of itself,
// so that no lane divides by zero. Lane 3 (extent 0) has scale 0.
inline V4 BinScales(const Box4& iCentroids, int iNbBins) {
  const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
  const V4 extents = iCentroids.hi - iCentroids.lo;
  const float bins = static_cast<float>(iNbBins) * (1.0f - 1e-6f);
  const V4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const V4 finite = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  const I4 positive = extents > zero4;
  const V4 q = V4{bins, bins, bins, bins} / (positive ? extents : one);
  const V4 sc = positive ? q : zero4;
  const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  return (reinterpret_cast<V4>(reinterpret_cast<I4>(sc) & magnitude) <= finite) ? sc : zero4;
}

// The bin of a centroid per axis, for the range whose centroids start at
// iMin, with the scales iScale and the last bin's position iLastPos in every
// lane. The position is clamped before it is truncated: truncation keeps the
// order and leaves the bounds 0 and nbBins - 1 as they are, so this is the
// clamp of the truncated value for every position the range's centroids give
// (from 0 to below nbBins, or NaN, which goes to bin 0 either way, on an axis
// of scale 0 whose extent overflowed).
inline I4 BinsOf(V4 iCentroid, V4 iMin, V4 iScale, V4 iLastPos) {
  const V4 zeroPos = {0.0f, 0.0f, 0.0f, 0.0f};
  V4 x = (iCentroid - iMin) * iScale;
#if defined(__SSE__)
  // The instruction's rule is the expression below (the first operand where
  // it is the greater, else the second: 0 for a NaN or a zero).
  x = __builtin_ia32_maxps(x, zeroPos);
#else
  x = x > zeroPos ? x : zeroPos;
#endif
  x = x < iLastPos ? x : iLastPos;
  return __builtin_convertvector(x, I4);
}

// The partition's test of a centroid coordinate x on an axis whose range
// starts at iLow, of scale iScale: whether its position is at least iBound
// (see Split's scans).
inline bool PositionAtLeast(float x, float iLow, float iScale, float iBound) {
  return (x - iLow) * iScale >= iBound;
}

// The least float x for which PositionAtLeast(x, iLow, iScale, iBound)
// holds, +infinity when no finite x passes, for iLow finite and iScale
// positive and finite: then x - iLow and its product never give a NaN, and
// each of the two roundings gives a larger x a value at least as large, so
// the test fails below one float and passes from it on, the two zeros alike
// (0 - iLow is -iLow for either; when iLow is a zero, both give a zero, whose
// sign the comparison ignores), -infinity fails and +infinity passes past
// every finite float. So PositionAtLeast(x, ...) is x >= the result, for
// every x. The search starts from iLow + iBound / iScale, steps out in
// doubling steps over the floats in their order to a float that fails and
// one that passes, and halves the gap between them.
float LeastPositionAtLeast(float iLow, float iScale, float iBound) {
  // The floats in their order as unsigned integers (-0 just below +0).
  auto key = [](float x) -> std::int64_t {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(x);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
  };
  auto value = [](std::int64_t k) {
    const std::uint32_t u = static_cast<std::uint32_t>(k);
    return std::bit_cast<float>((u & 0x80000000u) != 0 ? (u & 0x7fffffffu) : ~u);
  };
  auto passes = [&](std::int64_t k) { return PositionAtLeast(value(k), iLow, iScale, iBound); };
  const std::int64_t first = key(-FLT_MAX), last = key(FLT_MAX);
  float guess = iLow + iBound / iScale;
  if (!(guess >= -FLT_MAX)) guess = -FLT_MAX;
  if (!(guess <= FLT_MAX)) guess = FLT_MAX;
  // fail < pass; first - 1 stands for a float below every one, last + 1 for
  // one past them.
  std::int64_t fail, pass;
  std::int64_t step = 1;
  if (passes(key(guess))) {
    pass = key(guess);
    for (;;) {
      const std::int64_t k = pass - step;
      if (k < first) {
        fail = first - 1;
        break;
      }
      if (!passes(k)) {
        fail = k;
        break;
      }
      pass = k;
      step *= 2;
    }
  } else {
    fail = key(guess);
    for (;;) {
      const std::int64_t k = fail + step;
      if (k > last) {
        pass = last + 1;
        break;
      }
      if (passes(k)) {
        pass = k;
        break;
      }
      fail = k;
      step *= 2;
    }
  }
  while (pass - fail > 1) {
    const std::int64_t k = fail + (pass - fail) / 2;
    if (passes(k))
      pass = k;
    else
      fail = k;
  }
  return pass > last ? kInf : value(pass);
}

#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

// Both sides' shares of the candidates' costs, in one sweep that runs the two
// directions side by side on 256-bit registers: step t grows the left boxes
// by bin t (the low half) and the right ones by bin nbBins - 1 - t (the high
// half), so oLeftCost[k] (k < nbBins - 1) and oRightCost[k] (k > 0) are
// worked out lane by lane with SideCosts's operations in its order, from the
// bins taken in the order of the two sweeps: the same bits. The bins are of
// the negated form (kEmptyWideBin); the upper corners are negated back,
// exactly, before the extents. No FMA: the target adds none, and
// contraction is off.
// Then the choice per lane: oBest and oBestK, the first candidate k of lowest
// cost leftCost[k] + rightCost[k + 1] among the lanes of iSwept, as a loop over
// k in order keeps it (cost < best), or -1 and infinity where none costs less
// than infinity. The candidates go two at a time, k in the low half and k + 1
// in the high one, each half keeping its first of lowest cost; of the two, the
// lower cost wins, the lower k on a tie (the value the loop keeps, bits and
// all: a later candidate of equal cost never replaces an earlier one).
// oLeftCost and oRightCost hold kBins + 1 values (one past the candidates:
// the sweep writes infinity there, a pair that never wins).
// BinAt(a, k) is bin k of axis a among iNbBins (see SweepBothWays and
// SweepFilledBins).
template <class BinAt>
__attribute__((target("avx2"), always_inline)) inline void SweepBinsBothWays(const BinAt& iBinAt, int iNbBins,
                                                                             const I4& iSwept, V4* oLeftCost,
                                                                             V4* oRightCost, V4& oBest, I4& oBestK) {
  const V8 inf8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
  const V8 zero8 = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const V8 one8 = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // The running boxes per side and axis, each as its bin's box is laid out:
  // the lower corner in the low half, the negated upper one in the high half,
  // so that a bin's box grows a running one in one minimum read from memory.
  V8 left0 = inf8, left1 = inf8, left2 = inf8;
  V8 right0 = inf8, right1 = inf8, right2 = inf8;
  I8 counts = {0, 0, 0, 0, 0, 0, 0, 0};
  auto grow = [](V8& ioBox, const Bin& iBin) __attribute__((target("avx2"), always_inline)) {
    V8 b;
    __builtin_memcpy(&b, &iBin.box, sizeof(b));
    // Box4::Grow's operations, the running box first.
    ioBox = ioBox < b ? ioBox : b;
  };
  for (int l = 0, r = iNbBins - 1; r > 0; ++l, --r) {
    const Bin& l0 = iBinAt(0, l);
    const Bin& l1 = iBinAt(1, l);
    const Bin& l2 = iBinAt(2, l);
    const Bin& r0 = iBinAt(0, r);
    const Bin& r1 = iBinAt(1, r);
    const Bin& r2 = iBinAt(2, r);
    grow(left0, l0);
    grow(left1, l1);
    grow(left2, l2);
    grow(right0, r0);
    grow(right1, r1);
    grow(right2, r2);
    const I8 add = {l0.count, l1.count, l2.count, 0, r0.count, r1.count, r2.count, 0};
    counts += add;
    // SideCosts in each half: an axis's extents, its two sides' upper
    // corners (kept negated) less their lower ones, the left side's in the
    // low half.
    const I8 sign = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    auto extents = [&sign](const V8& iLeft, const V8& iRight) __attribute__((target("avx2"), always_inline)) {
      const V8 lo = __builtin_shufflevector(iLeft, iRight, 0, 1, 2, 3, 8, 9, 10, 11);
      const V8 hi = __builtin_shufflevector(iLeft, iRight, 4, 5, 6, 7, 12, 13, 14, 15);
      return reinterpret_cast<V8>(reinterpret_cast<I8>(hi) ^ sign) - lo;
    };
    const V8 d0 = extents(left0, right0);
    const V8 d1 = extents(left1, right1);
    const V8 d2 = extents(left2, right2);
    const V8 lo01 = __builtin_shufflevector(d0, d1, 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 hi01 = __builtin_shufflevector(d0, d1, 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 lo2z = __builtin_shufflevector(d2, zero8, 0, 8, 1, 9, 4, 12, 5, 13);
    const V8 hi2z = __builtin_shufflevector(d2, zero8, 2, 10, 3, 11, 6, 14, 7, 15);
    const V8 dx = __builtin_shufflevector(lo01, lo2z, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 dy = __builtin_shufflevector(lo01, lo2z, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 dz = __builtin_shufflevector(hi01, hi2z, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 area = dx * dy + dy * dz + dz * dx;
    const V8 c = __builtin_convertvector(counts, V8);
    const V8 cost = area * (c > one8 ? c : one8);
    oLeftCost[l] = __builtin_shufflevector(cost, cost, 0, 1, 2, 3);
    oRightCost[r] = __builtin_shufflevector(cost, cost, 4, 5, 6, 7);
  }
  const V4 inf4 = {kInf, kInf, kInf, kInf};
  oLeftCost[iNbBins - 1] = inf4;
  oRightCost[iNbBins] = inf4;
  const I8 swept = __builtin_shufflevector(iSwept, iSwept, 0, 1, 2, 3, 0, 1, 2, 3);
  V8 best = inf8;
  I8 bestK = {-1, -1, -1, -1, -1, -1, -1, -1};
  I8 k8 = {0, 0, 0, 0, 1, 1, 1, 1};
  const I8 two = {2, 2, 2, 2, 2, 2, 2, 2};
  for (int k = 0; k + 1 < iNbBins; k += 2) {
    // Each 256-bit value read as the two 128-bit values the sweep stored: a
    // read across two stores would wait for both to leave the store buffer.
    const V8 left = _mm256_insertf128_ps(_mm256_castps128_ps256(oLeftCost[k]), oLeftCost[k + 1], 1);
    const V8 right = _mm256_insertf128_ps(_mm256_castps128_ps256(oRightCost[k + 1]), oRightCost[k + 2], 1);
    const V8 cost = left + right;
    const I8 better = (cost < best) & swept;
    best = better ? cost : best;
    bestK = better ? k8 : bestK;
    k8 += two;
  }
  const V4 bestLo = __builtin_shufflevector(best, best, 0, 1, 2, 3);
  const V4 bestHi = __builtin_shufflevector(best, best, 4, 5, 6, 7);
  const I4 kLo = __builtin_shufflevector(bestK, bestK, 0, 1, 2, 3);
  const I4 kHi = __builtin_shufflevector(bestK, bestK, 4, 5, 6, 7);
  const I4 takeHi = (bestHi < bestLo) | ((bestHi == bestLo) & (kHi < kLo));
  oBest = takeHi ? bestHi : bestLo;
  oBestK = takeHi ? kHi : kLo;
}

__attribute__((target("avx2"))) void SweepBothWays(const Bin (&iSet)[3][kBins], int iNbBins, const I4& iSwept,
                                                    V4* oLeftCost, V4* oRightCost, V4& oBest, I4& oBestK) {
  SweepBinsBothWays([&iSet](int a, int k) -> const Bin& { return iSet[a][k]; }, iNbBins, iSwept, oLeftCost,
                    oRightCost, oBest, oBestK);
}

// SweepBothWays over the bins that hold elements only: axis a's in
// iFilled[a][0 .. iNbFilled - 1], in the order of their numbers, the list of
// an axis with fewer filled bins completed by empty ones. A bin without
// elements leaves a box it grows and the count as they are (see
// kEmptyWideBin), so position j's costs are those of the full sweep's
// candidate after the list's j-th bin, bits and all, and the candidates it
// leaves out are those after an empty bin, which cost as much as the one
// after the last filled bin before them and lose to it, or have a side
// without elements and never win. Positions past an axis's own filled bins
// have an empty right side. So the choice, as a position in the lists, is the
// full sweep's, and oBestK holds positions.
__attribute__((target("avx2"))) void SweepFilledBins(const char* iBase, const std::uint16_t (&iFilled)[3][kBins],
                                                      int iNbFilled, const I4& iSwept, V4* oLeftCost, V4* oRightCost,
                                                      V4& oBest, I4& oBestK) {
  SweepBinsBothWays(
      [iBase, &iFilled](int a, int j) -> const Bin& { return *reinterpret_cast<const Bin*>(iBase + iFilled[a][j]); },
      iNbFilled, iSwept, oLeftCost, oRightCost, oBest, oBestK);
}

// Byte j of kSetBits[m] is one more than the position of the j-th set bit of
// m (from the lowest), 0 past the last; kSetBitsHigh's the same for the bits
// of a high byte (8 more).
template <int kFirst>
constexpr std::array<std::uint64_t, 256> SetBitsTable() {
  std::array<std::uint64_t, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int b = 0; b < 8; ++b)
      if ((m >> b & 1) != 0) t[static_cast<std::size_t>(m)] |= static_cast<std::uint64_t>(b + kFirst) << (8 * n++);
  }
  return t;
}
constexpr std::array<std::uint64_t, 256> kSetBits = SetBitsTable<1>();
constexpr std::array<std::uint64_t, 256> kSetBitsHigh = SetBitsTable<9>();

// RoundBoxesOutward compiled for 256-bit registers: its four-lane groups in
// one register each, the same operations lane by lane, so the same bits.
__attribute__((target("avx2"))) void RoundBoxesOutwardWide(const double* iIn, int iCount, float* oOut) {
  RoundBoxesOutward(iIn, iCount, oOut);
}

// RoundTriangleBoxes on 256-bit registers, in the processor's operations for
// its expressions: a box grows by the minimum and maximum instructions (their
// rule is p < box ? p : box and p > box ? p : box with p first, a NaN
// giving the box), and each group of four is rounded by RoundDown4's
// operations (the narrowing of the comparison's lanes by picking their low
// halves): the same bits.
__attribute__((target("avx2"))) void RoundTriangleBoxesWide(const int* iElements, int iCount, const int* iVertices,
                                                             const double* iPositions, float* oOut) {
  struct Corners {
    __m128d loXY, hiXY, loZ, hiZ;  // z in the low lane
  };
  const double inf = std::numeric_limits<double>::infinity();
  auto box = [&](int k) __attribute__((target("avx2"))) {
    const int* v = iVertices + 3 * (static_cast<std::ptrdiff_t>(iElements[k]) - 1);
    Corners b = {_mm_set1_pd(inf), _mm_set1_pd(-inf), _mm_set1_pd(inf), _mm_set1_pd(-inf)};
    for (int c = 0; c < 3; ++c) {
      const double* p = iPositions + 3 * (static_cast<std::ptrdiff_t>(v[c]) - 1);
      const __m128d xy = _mm_loadu_pd(p);
      const __m128d z = _mm_load_sd(p + 2);
      b.loXY = _mm_min_pd(xy, b.loXY);
      b.hiXY = _mm_max_pd(xy, b.hiXY);
      b.loZ = _mm_min_sd(z, b.loZ);
      b.hiZ = _mm_max_sd(z, b.hiZ);
    }
    return b;
  };
  const __m128i one = _mm_set1_epi32(1);
  const __m128 zero = _mm_setzero_ps();
  auto round = [&](__m256d iX, __m256d iFlipIn, __m128 iFlipOut) __attribute__((target("avx2"))) {
    const __m256d x = _mm256_xor_pd(iX, iFlipIn);
    const __m128 f = _mm256_cvtpd_ps(x);
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(f, zero));
    const __m128i step = _mm_add_epi32(_mm_add_epi32(one, positive), positive);
    const __m256d above = _mm256_cmp_pd(_mm256_cvtps_pd(f), x, _CMP_GT_OQ);
    const __m128i take = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(above)),
                                                         _mm_castpd_ps(_mm256_extractf128_pd(above, 1)),
                                                         _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128 r = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(f), _mm_and_si128(step, take)));
    return _mm_xor_ps(r, iFlipOut);
  };
  const double d = -0.0;
  const float s = -0.0f;
  const __m256d flipIn[3] = {_mm256_setr_pd(0.0, 0.0, 0.0, d), _mm256_setr_pd(d, d, 0.0, 0.0),
                             _mm256_setr_pd(0.0, d, d, d)};
  const __m128 flipOut[3] = {_mm_setr_ps(0.0f, 0.0f, 0.0f, s), _mm_setr_ps(s, s, 0.0f, 0.0f),
                             _mm_setr_ps(0.0f, s, s, s)};
  int k = 0;
  for (; k + 2 <= iCount; k += 2) {
    const Corners a = box(k), b = box(k + 1);
    // lo x, y, z, hi x of the first; its hi y, z, the second's lo x, y; the
    // second's lo z, hi x, y, z.
    const __m256d g0 = _mm256_set_m128d(_mm_unpacklo_pd(a.loZ, a.hiXY), a.loXY);
    const __m256d g1 = _mm256_set_m128d(b.loXY, _mm_shuffle_pd(a.hiXY, a.hiZ, 1));
    const __m256d g2 = _mm256_set_m128d(_mm_shuffle_pd(b.hiXY, b.hiZ, 1), _mm_unpacklo_pd(b.loZ, b.hiXY));
    float* out = oOut + 6 * static_cast<std::ptrdiff_t>(k);
    _mm_storeu_ps(out, round(g0, flipIn[0], flipOut[0]));
    _mm_storeu_ps(out + 4, round(g1, flipIn[1], flipOut[1]));
    _mm_storeu_ps(out + 8, round(g2, flipIn[2], flipOut[2]));
  }
  if (k < iCount) RoundTriangleBoxes(iElements + k, iCount - k, iVertices, iPositions, oOut + 6 * static_cast<std::ptrdiff_t>(k));
}

// The two corners of an element's box side by side (lo in the low half, hi in
// the high one), the first 32 bytes of its record read at once.
static_assert(offsetof(Prim, lo) == 0 && offsetof(Prim, hi) == sizeof(V4));
__attribute__((target("avx2"), always_inline)) inline I8 CornersOf(const Prim& p) {
  I8 v;
  __builtin_memcpy(&v, &p, sizeof(v));
  return v;
}

// BinsOf's operations on the centroids of two elements side by side (p0's
// lanes low, p1's high), iMin8, iScale8 and iLastPos8 holding BinsOf's
// bounds in both halves.
__attribute__((target("avx2"), always_inline)) inline I8 PairBinsOf(const Prim& p0, const Prim& p1, const V8& iMin8,
                                                                    const V8& iScale8, const V8& iLastPos8) {
  const V8 zero8 = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  V8 x = (__builtin_shufflevector(p0.c, p1.c, 0, 1, 2, 3, 4, 5, 6, 7) - iMin8) * iScale8;
  x = __builtin_ia32_maxps256(x, zero8);
  x = x < iLastPos8 ? x : iLastPos8;
  return __builtin_convertvector(x, I8);
}

// The byte offsets of a pair's bins iK (PairBinsOf) from its set's first bin:
// k 48 in one multiply of 16-bit halves (k is below 2^16), plus the axis's
// first bin (lanes 3 and 7 hold the same value for every element).
__attribute__((target("avx2"), always_inline)) inline I8 PairBinOffsets(const I8& iK) {
  static_assert(sizeof(Bin) == 48);
  using S16 = std::int16_t __attribute__((vector_size(32)));
  const S16 binBytes16 = {48, 0, 48, 0, 48, 0, 48, 0, 48, 0, 48, 0, 48, 0, 48, 0};
  const I8 axisOffsets8 = {0, kBins * 48, 2 * kBins * 48, 0, 0, kBins * 48, 2 * kBins * 48, 0};
  return reinterpret_cast<I8>(reinterpret_cast<S16>(iK) * binBytes16) + axisOffsets8;
}

// Elements [iBegin, iEnd) into the bins of oSets, of the negated form (see
// kEmptyWideBin), as Split's fill does it: iNbSets sets, with two the element
// at an even position into the first, at an odd one into the second; the
// bins of an element by BinsOf. A bin's two corners grow by one minimum on
// 256 bits, the bin's box first (Box4::Grow's order).
// With kMarks, bit k of lane a of oMarks tells whether bin k of axis a got
// an element.
template <bool kMarks>
__attribute__((target("avx2"))) void FillWideMarked(const Prim* iPrims, int iBegin, int iEnd, int iNbSets, V4 iMin,
                                                     V4 iScale, V4 iLastPos, Bin (*oSets)[3][kBins], I4* oMarks) {
  I4 marks4 = {0, 0, 0, 0};
  I8 marks8 = {0, 0, 0, 0, 0, 0, 0, 0};
  const I8 sign = {0, 0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  // The bins' byte offsets in a set, as in Split's fill: k 48 in one multiply
  // of 16-bit halves (k is below 2^16), plus the axis's first bin.
  static_assert(sizeof(Bin) == 48);
  const I4 axisOffsets = {0, kBins * 48, 2 * kBins * 48, 0};
  const S8 binBytes = {48, 0, 48, 0, 48, 0, 48, 0};
  auto binOne = [&](const Prim& p, Bin(&set)[3][kBins]) __attribute__((target("avx2"))) {
    const I4 k = BinsOf(p.Centroid(), iMin, iScale, iLastPos);
    if constexpr (kMarks) {
      const I4 one = {1, 1, 1, 1};
      marks4 |= one << k;
    }
    const I4 offsets = reinterpret_cast<I4>(reinterpret_cast<S8>(k) * binBytes) + axisOffsets;
    char* const base = reinterpret_cast<char*>(&set[0][0]);
    const V8 box = reinterpret_cast<V8>(CornersOf(p) ^ sign);
    for (int a = 0; a < 3; ++a) {
      Bin& b = *reinterpret_cast<Bin*>(base + static_cast<std::uint32_t>(offsets[a]));
      V8 v;
      __builtin_memcpy(&v, &b.box, sizeof(v));
      v = v < box ? v : box;
      __builtin_memcpy(static_cast<void*>(&b.box), &v, sizeof(v));
      ++b.count;
    }
  };
  // Two elements at once: BinsOf's operations on both centroids side by side
  // (p0's lanes low, p1's high), then p0's three bins grown and p1's, in that
  // order, as binOne does them one after the other.
  const V8 min8 = __builtin_shufflevector(iMin, iMin, 0, 1, 2, 3, 0, 1, 2, 3);
  const V8 scale8 = __builtin_shufflevector(iScale, iScale, 0, 1, 2, 3, 0, 1, 2, 3);
  const V8 last8 = __builtin_shufflevector(iLastPos, iLastPos, 0, 1, 2, 3, 0, 1, 2, 3);
  auto offsetsOf = [&](const Prim& p0, const Prim& p1) __attribute__((target("avx2"))) {
    const I8 k = PairBinsOf(p0, p1, min8, scale8, last8);
    if constexpr (kMarks) {
      const I8 one = {1, 1, 1, 1, 1, 1, 1, 1};
      marks8 |= one << k;
    }
    return PairBinOffsets(k);
  };
  auto growTwo = [&](const I8& offsets, const Prim& p0, Bin(&set0)[3][kBins], const Prim& p1, Bin(&set1)[3][kBins])
      __attribute__((target("avx2"))) {
    auto grow = [&](const Prim& p, Bin(&set)[3][kBins], int iLane) __attribute__((target("avx2"))) {
      char* const base = reinterpret_cast<char*>(&set[0][0]);
      const V8 box = reinterpret_cast<V8>(CornersOf(p) ^ sign);
      for (int a = 0; a < 3; ++a) {
        Bin& b = *reinterpret_cast<Bin*>(base + static_cast<std::uint32_t>(offsets[iLane + a]));
        V8 v;
        __builtin_memcpy(&v, &b.box, sizeof(v));
        v = v < box ? v : box;
        __builtin_memcpy(static_cast<void*>(&b.box), &v, sizeof(v));
        ++b.count;
      }
    };
    grow(p0, set0, 0);
    grow(p1, set1, 4);
  };
  // The pairs from i on into oSets[0] and oSets[1] (the same set with one),
  // each pair's bins worked out while the two pairs before it grow theirs:
  // a pair's stores then have known places before the next pairs' bins are
  // read, so that those reads need not be held back.
  auto fillPairs = [&](int& ioI, Bin(&set0)[3][kBins], Bin(&set1)[3][kBins]) __attribute__((target("avx2"))) {
    if (ioI + 1 >= iEnd) return;
    const Prim* p = iPrims + ioI;
    const Prim* const lastPair = iPrims + (iEnd - 2);
    I8 next = offsetsOf(p[0], p[1]);
    const Prim* const second = p + std::min<std::ptrdiff_t>(2, lastPair - p);
    I8 next2 = offsetsOf(second[0], second[1]);
    for (; p <= lastPair; p += 2) {
      const I8 offsets = next;
      next = next2;
      // At the end the range's last pair is worked out again in place of
      // those past it (with kMarks, its bits are set already), so that
      // nothing past the range is read.
      const Prim* const q = p + std::min<std::ptrdiff_t>(4, lastPair - p);
      next2 = offsetsOf(q[0], q[1]);
      growTwo(offsets, p[0], set0, p[1], set1);
    }
    ioI = static_cast<int>(p - iPrims);
  };
  int i = iBegin;
  if (iNbSets == 1) {
    fillPairs(i, oSets[0], oSets[0]);
    if (i < iEnd) binOne(iPrims[static_cast<std::size_t>(i)], oSets[0]);
    if constexpr (kMarks)
      *oMarks = marks4 | __builtin_shufflevector(marks8, marks8, 0, 1, 2, 3) |
                __builtin_shufflevector(marks8, marks8, 4, 5, 6, 7);
    return;
  }
  if (i < iEnd && (i & 1) != 0) {
    binOne(iPrims[static_cast<std::size_t>(i)], oSets[1]);
    ++i;
  }
  fillPairs(i, oSets[0], oSets[1]);
  if (i < iEnd) binOne(iPrims[static_cast<std::size_t>(i)], oSets[0]);
  if constexpr (kMarks)
    *oMarks = marks4 | __builtin_shufflevector(marks8, marks8, 0, 1, 2, 3) |
              __builtin_shufflevector(marks8, marks8, 4, 5, 6, 7);
}

// FillWideMarked's two-set fill (without marks) that keeps, per set and
// axis, the box and count of the elements met since that set's bin last
// changed in registers, and grows the bin by them only when one of the six
// bins changes (or at the end): a range's elements mostly come in runs of one
// bin per axis, so most elements store nothing. The same bins, bits and all:
// a bin's box is the minimum of its elements' boxes, on a tie the last
// element's (the running box first, as a bin is grown), a rule under which
// the order of grouping does not matter (a run's box is the last of its
// least, and the bin grown by it keeps the last of theirs), and a run of no
// element, +infinity throughout, changes no bin's bits. Each set still gets
// its elements in their order, the even positions the first set, the odd
// ones the second.
__attribute__((target("avx2"))) void FillWideRuns(const Prim* iPrims, int iBegin, int iEnd, V4 iMin, V4 iScale,
                                                  V4 iLastPos, Bin (*oSets)[3][kBins]) {
  int i = iBegin;
  if (i < iEnd && (i & 1) != 0) {
    FillWideMarked<false>(iPrims, i, i + 1, 2, iMin, iScale, iLastPos, oSets, nullptr);
    ++i;
  }
  const int pairsEnd = i + ((iEnd - i) & ~1);
  if (pairsEnd > i) {
    const I8 sign = {0, 0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    const V8 min8 = __builtin_shufflevector(iMin, iMin, 0, 1, 2, 3, 0, 1, 2, 3);
    const V8 scale8 = __builtin_shufflevector(iScale, iScale, 0, 1, 2, 3, 0, 1, 2, 3);
    const V8 last8 = __builtin_shufflevector(iLastPos, iLastPos, 0, 1, 2, 3, 0, 1, 2, 3);
    const V8 inf8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
    const I8 one8 = {1, 1, 1, 0, 1, 1, 1, 0};
    // The byte offsets of a pair's bins from its set's first bin: the first
    // element's three in the low half, the second's in the high one.
    auto offsetsOf = [&](const Prim& p0, const Prim& p1) __attribute__((target("avx2"), always_inline)) {
      return PairBinOffsets(PairBinsOf(p0, p1, min8, scale8, last8));
    };
    char* const base0 = reinterpret_cast<char*>(&oSets[0][0][0]);
    char* const base1 = reinterpret_cast<char*>(&oSets[1][0][0]);
    I8 current = offsetsOf(iPrims[static_cast<std::size_t>(i)], iPrims[static_cast<std::size_t>(i + 1)]);
    V8 run00 = inf8, run01 = inf8, run02 = inf8, run10 = inf8, run11 = inf8, run12 = inf8;
    I8 counts = {0, 0, 0, 0, 0, 0, 0, 0};
    auto flush = [&]() __attribute__((target("avx2"), always_inline)) {
      auto grow =
          [](char* iBase, int iOffset, const V8& iRun, int iCount) __attribute__((target("avx2"), always_inline)) {
        Bin& b = *reinterpret_cast<Bin*>(iBase + static_cast<std::uint32_t>(iOffset));
        V8 v;
        __builtin_memcpy(&v, &b.box, sizeof(v));
        v = v < iRun ? v : iRun;
        __builtin_memcpy(static_cast<void*>(&b.box), &v, sizeof(v));
        b.count += iCount;
      };
      grow(base0, current[0], run00, counts[0]);
      grow(base0, current[1], run01, counts[1]);
      grow(base0, current[2], run02, counts[2]);
      grow(base1, current[4], run10, counts[4]);
      grow(base1, current[5], run11, counts[5]);
      grow(base1, current[6], run12, counts[6]);
    };
    for (; i < pairsEnd; i += 2) {
      const Prim& p0 = iPrims[static_cast<std::size_t>(i)];
      const Prim& p1 = iPrims[static_cast<std::size_t>(i + 1)];
      const I8 offsets = offsetsOf(p0, p1);
      if (__builtin_ia32_movmskps256(reinterpret_cast<V8>(offsets != current)) != 0) {
        flush();
        current = offsets;
        run00 = run01 = run02 = run10 = run11 = run12 = inf8;
        counts = I8{0, 0, 0, 0, 0, 0, 0, 0};
      }
      const V8 box0 = reinterpret_cast<V8>(CornersOf(p0) ^ sign);
      const V8 box1 = reinterpret_cast<V8>(CornersOf(p1) ^ sign);
      run00 = run00 < box0 ? run00 : box0;
      run01 = run01 < box0 ? run01 : box0;
      run02 = run02 < box0 ? run02 : box0;
      run10 = run10 < box1 ? run10 : box1;
      run11 = run11 < box1 ? run11 : box1;
      run12 = run12 < box1 ? run12 : box1;
      counts += one8;
    }
    flush();
  }
  if (i < iEnd) FillWideMarked<false>(iPrims, i, iEnd, 2, iMin, iScale, iLastPos, oSets, nullptr);
}

// Whether two-set fills of at least kRunningFill elements keep runs of
// elements in registers (see FillWideRuns and
// KVXPolyVoxelHybridTree::SetRunningBinFill). Below that size the bins
// change too often: the mispredicted changes cost more than the stores
// saved (about 15 against 12 cycles an element at 2^13 elements, 11 against
// 16 at 2^17 on the 300K terrain).
std::atomic<bool> gRunningFillOn{true};
constexpr int kRunningFill = 1 << 15;

__attribute__((target("avx2"))) void FillWide(const Prim* iPrims, int iBegin, int iEnd, int iNbSets, V4 iMin, V4 iScale,
                                              V4 iLastPos, Bin (*oSets)[3][kBins]) {
  if (iNbSets == 2 && iEnd - iBegin >= kRunningFill && gRunningFillOn.load(std::memory_order_relaxed)) {
    FillWideRuns(iPrims, iBegin, iEnd, iMin, iScale, iLastPos, oSets);
    return;
  }
  FillWideMarked<false>(iPrims, iBegin, iEnd, iNbSets, iMin, iScale, iLastPos, oSets, nullptr);
}

// Split's merge of the second bin set into the first for the 256-bit form,
// and the second emptied: each bin's box grown as GrowNegated grows it (the
// first set's box first), on both corners in one minimum, and the counts
// added. Every bin of the sets, a fixed count: those past the split's bins
// are empty in both, and merging them changes nothing.
__attribute__((target("avx2"))) void MergeWideSets(Bin (&ioSets)[2][3][kBins]) {
  const V8 empty8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < kBins; ++k) {
      Bin& to = ioSets[0][a][k];
      Bin& from = ioSets[1][a][k];
      V8 t, f;
      __builtin_memcpy(&t, &to.box, sizeof(t));
      __builtin_memcpy(&f, &from.box, sizeof(f));
      t = t < f ? t : f;
      __builtin_memcpy(static_cast<void*>(&to.box), &t, sizeof(t));
      to.count += from.count;
      __builtin_memcpy(static_cast<void*>(&from.box), &empty8, sizeof(empty8));
      from.count = 0;
    }
}

// The split choice of elements [iBegin, iEnd) of iPrims over the first bin set
// of ioScratch in the 256-bit form, as Split's fill, sweep and choice make it
// (iMin, iScale, iLastPos and iSwept are Split's): the elements binned, the
// bins that got one listed per axis in the order of their numbers, and those
// swept (see SweepFilledBins); per axis the first position of lowest cost,
// then the first axis of lowest cost below ioCost. oAxis is -1 when none;
// else ioCost, oSplit (the bin number of the chosen position) and the two
// sides' boxes, grown from the listed bins in the sweeps' order (the empty
// ones left out change no bit). The filled bins are emptied again.
__attribute__((target("avx2"))) void ChooseFromFilledBins(const Prim* iPrims, int iBegin, int iEnd, V4 iMin,
                                                           V4 iScale, V4 iLastPos, const I4& iSwept,
                                                           Scratch& ioScratch, float& ioCost, int& oAxis,
                                                           int& oSplit, Box4& oLeft, Box4& oRight) {
  I4 marks;
  FillWideMarked<true>(iPrims, iBegin, iEnd, 1, iMin, iScale, iLastPos, ioScratch.bins, &marks);
  // Per axis the byte offsets from the first bin of the bins marked, in the
  // order of their numbers, then the spare bin's: the positions of the
  // marked bits in one 128-bit value from two table reads (one byte each,
  // one more than the bin number, 0 past them), widened to 16 bits and turned
  // into offsets side by side.
  char* const base = reinterpret_cast<char*>(&ioScratch.bins[0][0][0]);
  const int spareOffset = static_cast<int>(reinterpret_cast<char*>(&ioScratch.spare) - base);
  static_assert(sizeof(Scratch::bins) + sizeof(Bin) < 65536);
  using W16 = std::int16_t __attribute__((vector_size(32)));
  alignas(32) std::uint16_t filled[3][kBins];
  int most = 0;
  for (int a = 0; a < 3; ++a) {
    const unsigned m = static_cast<unsigned>(marks[a]) & 0xffffu;
    const int nbLow = std::popcount(m & 0xffu);
    const unsigned __int128 positions =
        static_cast<unsigned __int128>(kSetBits[m & 0xffu]) |
        (static_cast<unsigned __int128>(kSetBitsHigh[m >> 8]) << (8 * nbLow));
    // Its two halves moved into the register directly: stored as two 64-bit
    // values and read back as one 128-bit value, it would wait for both
    // stores to leave the store buffer.
    const __m128i bytes =
        _mm_insert_epi64(_mm_cvtsi64_si128(static_cast<long long>(static_cast<std::uint64_t>(positions))),
                         static_cast<long long>(static_cast<std::uint64_t>(positions >> 64)), 1);
    const W16 k1 = reinterpret_cast<W16>(_mm256_cvtepu8_epi16(bytes));
    const std::int16_t first = static_cast<std::int16_t>(a * kBins * 48 - 48);
    const std::int16_t spare = static_cast<std::int16_t>(spareOffset);
    const W16 zero16 = {};
    const W16 offsets = k1 == zero16 ? spare + zero16 : k1 * static_cast<std::int16_t>(48) + first;
    std::memcpy(filled[a], &offsets, sizeof(offsets));
    most = std::max(most, std::popcount(m));
  }
  V4 best;
  I4 bestK;
  SweepFilledBins(base, filled, most, iSwept, ioScratch.leftCost, ioScratch.rightCost, best, bestK);
  int position = -1;
  oAxis = FirstAxisOfLowestCost(best, bestK, ioCost, position);
  auto binAt = [base](std::uint16_t iOffset) -> Bin& { return *reinterpret_cast<Bin*>(base + iOffset); };
  if (oAxis >= 0) {
    const std::uint16_t* const axis = filled[oAxis];
    // GrowNegated's minima on both corners at once: a bin's box read as one
    // 256-bit value, the running box first. The left box grows by positions
    // 0 .. position from the first, the right one by the others from the
    // last, in one loop of most steps: step j reads position j for the left
    // and most - 1 - j for the right, and each box takes its growth only
    // where the position is its side's, by a select rather than a branch
    // (where the sides part is known only now). The same minima in the same
    // order; the positions read past the filled bins are the spare, empty bin.
    const V8 inf8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
    V8 left8 = inf8, right8 = inf8;
    auto grown = [&binAt](const V8& iBox, std::uint16_t iOffset) __attribute__((target("avx2"), always_inline)) {
      V8 b;
      __builtin_memcpy(&b, &binAt(iOffset).box, sizeof(b));
      return iBox < b ? iBox : b;
    };
    const I8 position8 = {position, position, position, position, position, position, position, position};
    const I8 one8 = {1, 1, 1, 1, 1, 1, 1, 1};
    I8 j8 = {0, 0, 0, 0, 0, 0, 0, 0};
    I8 mirror8 = {most - 1, most - 1, most - 1, most - 1, most - 1, most - 1, most - 1, most - 1};
    for (int j = 0; j < most; ++j) {
      const V8 l = grown(left8, axis[j]);
      const V8 r = grown(right8, axis[most - 1 - j]);
      left8 = j8 <= position8 ? l : left8;
      right8 = mirror8 > position8 ? r : right8;
      j8 += one8;
      mirror8 -= one8;
    }
    oLeft.lo = __builtin_shufflevector(left8, left8, 0, 1, 2, 3);
    oLeft.hi = Negated(__builtin_shufflevector(left8, left8, 4, 5, 6, 7));
    oRight.lo = __builtin_shufflevector(right8, right8, 0, 1, 2, 3);
    oRight.hi = Negated(__builtin_shufflevector(right8, right8, 4, 5, 6, 7));
    oSplit = (axis[position] - oAxis * kBins * 48) / 48;
  }
  // The empty box (+infinity throughout) in one 256-bit store a bin, the
  // three axes' lists side by side for most positions: the lists of axes with
  // fewer filled bins end in the spare bin, which is emptied again.
  const V8 empty8 = {kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf};
  for (int j = 0; j < most; ++j)
    for (int a = 0; a < 3; ++a) {
      Bin& b = binAt(filled[a][j]);
      __builtin_memcpy(static_cast<void*>(&b.box), &empty8, sizeof(empty8));
      b.count = 0;
    }
}
#endif

// Whether a corner of the iCount elements from iPrims, or with kCentroidsToo
// a corner or a centroid, is a negative zero.
template <bool kCentroidsToo = false>
inline bool HasNegativeZero(const Prim* iPrims, int iCount) {
  const I4 negZero = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  I4 any = {0, 0, 0, 0};
  for (int i = 0; i < iCount; ++i) {
    any |= (reinterpret_cast<I4>(iPrims[i].lo) == negZero) | (reinterpret_cast<I4>(iPrims[i].hi) == negZero);
    if constexpr (kCentroidsToo) any |= reinterpret_cast<I4>(iPrims[i].c) == negZero;
  }
#if defined(__SSE__)
  return __builtin_ia32_movmskps(reinterpret_cast<V4>(any)) != 0;
#else
  return (any[0] | any[1] | any[2] | any[3]) != 0;
#endif
}

// The half areas of four boxes, box j's in lane j, worked out as SideCosts
// works out a lane's (the same products, summed in the same order).
inline V4 HalfAreas(const Box4& iBox0, const Box4& iBox1, const Box4& iBox2, const Box4& iBox3) {
  const V4 d0 = iBox0.hi - iBox0.lo;
  const V4 d1 = iBox1.hi - iBox1.lo;
  const V4 d2 = iBox2.hi - iBox2.lo;
  const V4 d3 = iBox3.hi - iBox3.lo;
  const V4 lo01 = __builtin_shufflevector(d0, d1, 0, 4, 1, 5);  // x0 x1 y0 y1
  const V4 lo23 = __builtin_shufflevector(d2, d3, 0, 4, 1, 5);  // x2 x3 y2 y3
  const V4 hi01 = __builtin_shufflevector(d0, d1, 2, 6, 3, 7);  // z0 z1 . .
  const V4 hi23 = __builtin_shufflevector(d2, d3, 2, 6, 3, 7);  // z2 z3 . .
  const V4 dx = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
  const V4 dy = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
  const V4 dz = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
  return dx * dy + dy * dz + dz * dx;
}

// The split choice of the sweep for a range of iCount elements (3 or
// kSmallRange = 4, so nbBins = 4 bins) from iPrims, with the centroids' low
// corner iMin and the bin scales iScale, worked out from the elements rather
// than from filled bins. Candidate k of axis a puts on the left the elements
// whose bin (BinsOf's) along a is at most k: a subset of the elements, a
// mask of bits. Its sides' boxes are the unions of their elements: the bins'
// boxes grown in the sweeps' order give the same bits, since the element
// boxes have no NaN (such boxes are left out of the build) and, as the
// caller checks, no negative zero, so that a minimum or maximum does not
// depend on the order of its operands. So the cost of a candidate depends on
// its mask alone: SideCosts's for each side (the half area times the count,
// as a float), left plus right, the same bits for a mask and its complement
// (the sum of the two the other way round); infinity for a side without
// elements, where the sweep's cost is infinite or NaN, which never wins
// either. The costs of the masks are worked out once for the three axes,
// four half areas at a time, and the candidates are then taken as the sweep
// takes them: per axis the first of lowest cost, then the first axis of
// lowest cost. oAxis is -1 when no candidate costs less than infinity; else
// oCost, oSplit (k), the two sides' boxes and the candidate's mask (bit i set
// for element i on the left).
inline __attribute__((always_inline)) void ChooseSmallSplit(const Prim* iPrims, int iCount, V4 iMin, V4 iScale,
                                                            float& oCost, int& oAxis, int& oSplit, Box4& oLeft,
                                                            Box4& oRight, int& oLeftMask) {
  const V4 lastPos4 = {3.0f, 3.0f, 3.0f, 3.0f};
  const V4 inf4 = {kInf, kInf, kInf, kInf};
  const Prim& p0 = iPrims[0];
  const Prim& p1 = iPrims[1];
  const Prim& p2 = iPrims[2];
  const Prim& p3 = iPrims[iCount == 4 ? 3 : 2];
  const Box4 b0{p0.lo, p0.hi}, b1{p1.lo, p1.hi}, b2{p2.lo, p2.hi}, b3{p3.lo, p3.hi};
  auto unite = [](const Box4& iA, const Box4& iB) {
    Box4 u = iA;
    u.Grow(iB);
    return u;
  };
  // The cost of each mask: left mask m, right mask full - m.
  alignas(16) float costOf[16];
  const int full = (1 << iCount) - 1;
  costOf[0] = kInf;
  costOf[full] = kInf;
  const V4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const V4 two = {2.0f, 2.0f, 2.0f, 2.0f};
  const V4 three = {3.0f, 3.0f, 3.0f, 3.0f};
  const V4 singles = HalfAreas(b0, b1, b2, b3);
  if (iCount == 4) {
    const Box4 u01 = unite(b0, b1), u23 = unite(b2, b3), u02 = unite(b0, b2), u13 = unite(b1, b3);
    const Box4 u03 = unite(b0, b3), u12 = unite(b1, b2);
    // The three others of element j, in lane j.
    const V4 triples = HalfAreas(unite(u23, b1), unite(u23, b0), unite(u01, b3), unite(u01, b2));
    const V4 pairs = HalfAreas(u01, u23, u02, u13);
    const V4 pairs2 = HalfAreas(u03, u12, u03, u12);
    const V4 oneThree = singles * one + triples * three;
    const V4 pairCosts = pairs * two + __builtin_shufflevector(pairs, pairs, 1, 0, 3, 2) * two;
    const V4 pairCosts2 = pairs2 * two + __builtin_shufflevector(pairs2, pairs2, 1, 0, 3, 2) * two;
    for (int j = 0; j < 4; ++j) {
      costOf[1 << j] = oneThree[j];
      costOf[full - (1 << j)] = oneThree[j];
    }
    costOf[3] = costOf[12] = pairCosts[0];
    costOf[5] = costOf[10] = pairCosts[2];
    costOf[9] = costOf[6] = pairCosts2[0];
  } else {
    // The two others of element j, in lane j.
    const V4 pairs = HalfAreas(unite(b1, b2), unite(b0, b2), unite(b0, b1), b3);
    const V4 oneTwo = singles * one + pairs * two;
    for (int j = 0; j < 3; ++j) {
      costOf[1 << j] = oneTwo[j];
      costOf[full - (1 << j)] = oneTwo[j];
    }
  }
  // The left masks of candidates 0, 1 and 2, lane a for axis a.
  I4 masks[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < iCount; ++i) {
    const I4 k = BinsOf(iPrims[i].Centroid(), iMin, iScale, lastPos4);
    const I4 bit = {1 << i, 1 << i, 1 << i, 1 << i};
    for (int c = 0; c < 3; ++c) {
      const I4 kc = {c, c, c, c};
      masks[c] |= (k <= kc) & bit;
    }
  }
  const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
  const I4 sweptAxes = iScale != zero4;
  V4 best = inf4;
  I4 bestK = {-1, -1, -1, -1};
  for (int c = 0; c < 3; ++c) {
    const I4& m = masks[c];
    const V4 cost = {costOf[m[0]], costOf[m[1]], costOf[m[2]], kInf};
    const I4 better = (cost < best) & sweptAxes;
    best = better ? cost : best;
    const I4 c4 = {c, c, c, c};
    bestK = better ? c4 : bestK;
  }
  oCost = std::numeric_limits<float>::infinity();
  oSplit = -1;
  oAxis = FirstAxisOfLowestCost(best, bestK, oCost, oSplit);
  if (oAxis < 0) return;
  const int left = masks[oSplit][oAxis];
  oLeftMask = left;
  Box4 sides[2] = {kEmptyBin.box, kEmptyBin.box};
  for (int i = 0; i < iCount; ++i) sides[(left >> i & 1) ^ 1].Grow(iPrims[i].lo, iPrims[i].hi);
  oLeft = sides[0];
  oRight = sides[1];
}

// The order in which Split's partition (PartitionBy) leaves a range of 3 or 4
// elements whose left side is the mask m (bit i set for element i): its scans
// swap the k-th element bound right among the first (left count) positions
// with the k-th element bound left counted from the end, and move nothing
// else. Entry m of kSmallOrders[count - 3] holds, for each element, the
// position it ends at.
struct SmallOrder {
  std::uint8_t to[4];
};
constexpr std::array<std::array<SmallOrder, 16>, 2> SmallOrdersTable() {
  std::array<std::array<SmallOrder, 16>, 2> t{};
  for (int count = 3; count <= 4; ++count)
    for (int m = 0; m < (1 << count); ++m) {
      SmallOrder& o = t[static_cast<std::size_t>(count - 3)][static_cast<std::size_t>(m)];
      for (int i = 0; i < 4; ++i) o.to[i] = static_cast<std::uint8_t>(i < count ? i : 0);
      const int nbLeft = std::popcount(static_cast<unsigned>(m));
      int back = count;
      for (int front = 0; front < nbLeft; ++front) {
        if ((m >> front & 1) != 0) continue;
        do --back;
        while ((m >> back & 1) == 0);
        o.to[front] = static_cast<std::uint8_t>(back);
        o.to[back] = static_cast<std::uint8_t>(front);
      }
    }
  return t;
}
constexpr std::array<std::array<SmallOrder, 16>, 2> kSmallOrders = SmallOrdersTable();

// The number of set bits of a 4-bit mask, from a table of nibbles: this code
// is built for the base processor, where std::popcount is a library call.
constexpr int SmallBitCount(int iMask) { return static_cast<int>(0x4332322132212110ull >> (4 * iMask) & 0xf); }
static_assert([] {
  for (int m = 0; m < 16; ++m)
    if (SmallBitCount(m) != std::popcount(static_cast<unsigned>(m))) return false;
  return true;
}());

// Split's partition of the kCount (3 or 4) elements from ioPrims (their
// positions from ioRefs alongside) whose left side is iLeftMask, by the order
// of kSmallOrders rather than by scans: the same order, without a branch on
// an element. Returns the number of elements on the left.
template <int kCount>
inline int PlaceSmallRange(Prim* ioPrims, int* ioRefs, int iLeftMask) {
  const SmallOrder& order = kSmallOrders[kCount - 3][static_cast<std::size_t>(iLeftMask)];
  Prim p[kCount];
  int r[kCount];
  for (int i = 0; i < kCount; ++i) {
    p[i] = ioPrims[i];
    r[i] = ioRefs[i];
  }
  for (int i = 0; i < kCount; ++i) {
    ioPrims[order.to[i]] = p[i];
    ioRefs[order.to[i]] = r[i];
  }
  return SmallBitCount(iLeftMask);
}

// The box of the centroids of the iCount elements from iPrims, grown in
// their order from the empty Box4.
inline Box4 CentroidBox(const Prim* iPrims, int iCount) {
  Box4 b;
  for (int i = 0; i < iCount; ++i) b.Grow(iPrims[i].c, iPrims[i].c);
  return b;
}

// The split of a range of two elements p0, p1 (in that order) with the bin
// scales iScale of its nbBins = 4 bins, below the median depth: the sweep
// over the bins of two elements, in short. On an axis whose bins part them,
// its one candidate puts each alone on its side (its cost the sum of their
// areas, whichever side each is on); on the other axes there is none. The
// first axis of lowest cost wins, as in the sweep, and the partition only
// swaps the two when the second goes left. Boxes are grown from empty, as
// the bins grow them. False for a leaf; else oFirstLeft (whether p0 goes
// left) and the boxes of p0 and p1.
inline bool SplitsPair(const Task& iTask, const Prim& p0, const Prim& p1, V4 iScale, bool& oFirstLeft,
                       Box4& oBox0, Box4& oBox1) {
  const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
  const V4 lastPos4 = {3.0f, 3.0f, 3.0f, 3.0f};
  const V4 cmin = iTask.centroids.lo;
  const I4 k0 = BinsOf(p0.Centroid(), cmin, iScale, lastPos4), k1 = BinsOf(p1.Centroid(), cmin, iScale, lastPos4);
  oBox0 = Box4();
  oBox1 = Box4();
  oBox0.Grow(p0.lo, p0.hi);
  oBox1.Grow(p1.lo, p1.hi);
  const float area0 = oBox0.HalfArea(), area1 = oBox1.HalfArea();
  float bestCost = std::numeric_limits<float>::infinity();
  int bestAxis = -1;
  oFirstLeft = true;
  // Every axis with a candidate gives it the same cost (the sum of the two
  // areas, in either order: the same bits), so the first such axis wins
  // when that cost is below infinity.
  const I4 parted = (iScale != zero4) & (k0 != k1);  // lane 3: scale 0
  const unsigned axes = (static_cast<unsigned>(parted[0]) & 1u) | (static_cast<unsigned>(parted[1]) & 2u) |
                        (static_cast<unsigned>(parted[2]) & 4u);
  if (axes != 0) {
    const int a = std::countr_zero(axes);
    const bool l0 = k0[a] < k1[a];
    const float cost = (l0 ? area0 : area1) * 1.0f + (l0 ? area1 : area0) * 1.0f;
    if (cost < bestCost) {
      bestCost = cost;
      bestAxis = a;
      oFirstLeft = l0;
    }
  }
  const float area = iTask.box.HalfArea();
  const float leafCost = kElementCost * 2.0f;
  const float splitCost =
      area > 0.0f ? kTraversalCost + kElementCost * bestCost / area : std::numeric_limits<float>::infinity();
  return !(bestAxis < 0 || leafCost <= splitCost);
}

// The tests of Split's partition on a centroid coordinate: its position
// worked out (PositionAtLeast), or its comparison with the least coordinate
// that passes (LeastPositionAtLeast).
struct PositionIsAtLeast {
  float low, scale, bound;
  bool operator()(float x) const { return PositionAtLeast(x, low, scale, bound); }
};
struct CoordinateAtLeast {
  float least;
  bool operator()(float x) const { return x >= least; }
};
// The range from which the search for the least coordinate costs less than
// the positions it saves working out.
constexpr int kThresholdPartition = 16;
// The ranges below this size are partitioned through a mask of their sides on
// the 256-bit path (see PartitionByMaskWide).
constexpr int kMaskPartition = 32;

// Hoare's partition of ioPrims[iBegin, iEnd) (their positions in ioRefs
// alongside) by iGoesRight of centroid coordinate A: from the front to the
// first element bound right, from the back to the first bound left, swap.
// Each element looked at grows its side's centroid box in ioLeft or
// ioRight, in the order of the scans. Returns the first position of the
// right side. Out of line, so that its loops keep their values in registers.
template <int A, class GoesRight>
__attribute__((noinline)) int PartitionBy(Prim* ioPrims, int* ioRefs, int iBegin, int iEnd,
                                          GoesRight iGoesRight, Box4& ioLeft, Box4& ioRight) {
  Box4 left = ioLeft, right = ioRight;
  // [front, back) not looked at yet, their positions from frontRef and
  // before backRef.
  Prim* front = ioPrims + iBegin;
  Prim* back = ioPrims + iEnd;
  int* frontRef = ioRefs + iBegin;
  int* backRef = ioRefs + iEnd;
  // The swap of the elements at front and before back, both then passed.
  auto exchange = [&] {
    std::swap(*front, back[-1]);
    std::swap(*frontRef, backRef[-1]);
    ++front;
    ++frontRef;
    --back;
    --backRef;
  };
  // Up to the first swap, the scans test the bounds.
  while (front < back) {
    const V4 c = front->Centroid();
    if (iGoesRight(c[A])) {
      right.Grow(c, c);
      break;
    }
    left.Grow(c, c);
    ++front;
    ++frontRef;
  }
  while (front < back) {
    const V4 c = back[-1].Centroid();
    if (!iGoesRight(c[A])) {
      left.Grow(c, c);
      break;
    }
    right.Grow(c, c);
    --back;
    --backRef;
  }
  if (back - front > 1) {
    exchange();
    // From then on the element before front is bound left and the one at
    // back right: the scans stop there without a bounds test, and look at
    // and grow the same elements in the same order as the tested ones (the
    // front scan stopped at back grows nothing; the back scan grows front
    // again, as the tested one does when it reaches it, and stops before the
    // element bound left below it).
    for (;;) {
      V4 c = front->Centroid();
      while (!iGoesRight(c[A])) {
        left.Grow(c, c);
        ++front;
        ++frontRef;
        c = front->Centroid();
      }
      if (front == back) break;
      right.Grow(c, c);
      V4 d = back[-1].Centroid();
      while (iGoesRight(d[A])) {
        right.Grow(d, d);
        --back;
        --backRef;
        d = back[-1].Centroid();
      }
      if (back <= front) break;
      left.Grow(d, d);
      exchange();
    }
  }
  ioLeft = left;
  ioRight = right;
  return static_cast<int>(front - ioPrims);
}

#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
// PartitionBy of the fewer than 32 elements of ioPrims[iBegin, iEnd) (their
// positions in ioRefs alongside) by PositionIsAtLeast{iLow, iScale, iBound},
// or with kLeast by CoordinateAtLeast{iLeast}, without a branch on an element: one pass takes each element's test (the
// same operations on its centroid's lanes, lane A kept) into a mask of those
// bound right, and grows its side's centroid box by a select; then the scans'
// pairs trade places, the k-th element bound right among the first (left
// count) positions with the k-th bound left counted from the end, in that
// order, which is the scans' order. The boxes are grown in the elements'
// order rather than the scans'. No centroid is a NaN (the corners kept are
// finite), so each lane of a box is an operand of least (or greatest) value,
// and where that value is not a zero, every operand equal to it has its bits:
// the order does not matter. Where one is a zero (either sign; lane 3 is +0
// throughout and left out), nothing is moved or stored and -1 is returned;
// else the first position of the right side.
template <int A, bool kLeast>
__attribute__((target("avx2"))) int PartitionByMaskWide(Prim* ioPrims, int* ioRefs, int iBegin, int iEnd, float iLow,
                                                        float iScale, float iBound, float iLeast, Box4& ioLeft,
                                                        Box4& ioRight) {
  Prim* const p = ioPrims + iBegin;
  int* const r = ioRefs + iBegin;
  const int n = iEnd - iBegin;
  const __m128 low = _mm_set1_ps(iLow), scale = _mm_set1_ps(iScale), bound = _mm_set1_ps(iBound);
  const __m128 least = _mm_set1_ps(iLeast);
  __m128 leftLo = ioLeft.lo, leftHi = ioLeft.hi, rightLo = ioRight.lo, rightHi = ioRight.hi;
  unsigned toRight = 0;
  for (int i = 0; i < n; ++i) {
    const __m128 c = p[i].c;
    const __m128 at = kLeast ? _mm_cmp_ps(c, least, _CMP_GE_OQ)
                             : _mm_cmp_ps(_mm_mul_ps(_mm_sub_ps(c, low), scale), bound, _CMP_GE_OQ);
    const __m128 m = _mm_shuffle_ps(at, at, _MM_SHUFFLE(A, A, A, A));
    toRight |= static_cast<unsigned>(_mm_movemask_ps(m) & 1) << i;
    // Box4::Grow's minimum and maximum, the running box first.
    leftLo = _mm_blendv_ps(_mm_min_ps(leftLo, c), leftLo, m);
    leftHi = _mm_blendv_ps(_mm_max_ps(leftHi, c), leftHi, m);
    rightLo = _mm_blendv_ps(rightLo, _mm_min_ps(rightLo, c), m);
    rightHi = _mm_blendv_ps(rightHi, _mm_max_ps(rightHi, c), m);
  }
  // A zero among lanes 0-2 of the boxes (lane 3 is +0 throughout).
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(INT32_MAX));
  const __m128 zero = _mm_setzero_ps();
  const __m128 zeros = _mm_or_ps(
      _mm_or_ps(_mm_cmpeq_ps(_mm_and_ps(leftLo, magnitude), zero), _mm_cmpeq_ps(_mm_and_ps(leftHi, magnitude), zero)),
      _mm_or_ps(_mm_cmpeq_ps(_mm_and_ps(rightLo, magnitude), zero),
                _mm_cmpeq_ps(_mm_and_ps(rightHi, magnitude), zero)));
  if ((_mm_movemask_ps(zeros) & 7) != 0) return -1;
  const int nbLeft = n - std::popcount(toRight);
  const unsigned front = (1u << nbLeft) - 1u;
  unsigned early = toRight & front;                      // bound right, before the left count
  unsigned late = ~toRight & ((1u << n) - 1u) & ~front;  // bound left, from it on
  while (early != 0) {
    const int i = std::countr_zero(early);
    const int j = 31 - std::countl_zero(late);
    std::swap(p[i], p[j]);
    std::swap(r[i], r[j]);
    early &= early - 1u;
    late ^= 1u << j;
  }
  ioLeft.lo = leftLo;
  ioLeft.hi = leftHi;
  ioRight.lo = rightLo;
  ioRight.hi = rightHi;
  return iBegin + nbLeft;
}
#endif

// The binary build over prims and refs into a node array laid out by range:
// a task's node is given, and its two children go side by side at the task's
// children index. A node over c elements has at most 2c - 2 nodes below it
// (every leaf holds an element), so the left child's descendants take the
// 2 cl - 2 places after the pair and the right child's follow: each subtree
// owns a block of the array fixed by its range alone, whatever order or thread
// builds it. The root is node 0, its children at 1; 2n - 1 places in all.
class BinaryBuilder {
 public:
  BinaryBuilder(Prim* ioPrims, KVXPolyVoxelHybridTree::ResizedUnset<int>& ioRefs, Node2* oNodes)
      : _prims(ioPrims), _refs(ioRefs), _nodes(oNodes) {}

  // Splits iTask once, writing its node. False when the node is a leaf; else
  // the two children to build. With iParallel, the passes over large ranges
  // run in chunks on the workers; the split is the same either way.
  bool Split(const Task& iTask, Scratch& ioScratch, bool iParallel, Task& oLeft, Task& oRight);
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
  // Split compiled for AVX2 (see BuildSubtreeWide), for the scratch of the
  // 256-bit path.
  __attribute__((target("avx2"))) bool SplitWide(const Task& iTask, Scratch& ioScratch, bool iParallel, Task& oLeft,
                                                 Task& oRight);
#endif
  // The body of both.
  bool SplitHere(const Task& iTask, Scratch& ioScratch, bool iParallel, Task& oLeft, Task& oRight);

  // The whole subtree of iTask on this thread, depth first. Returns the
  // deepest level met.
  int BuildSubtree(const Task& iTask, Scratch& ioScratch, std::vector<Task>& ioWork) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
    if (ioScratch.wide) return BuildSubtreeWide(iTask, ioScratch, ioWork);
#endif
    return BuildSubtreeHere<false>(iTask, ioScratch, ioWork);
  }

 private:
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
  // BuildSubtreeHere with the splits of the small ranges it makes itself,
  // and FinishPairWide, compiled for AVX2 (its three-operand forms and blends
  // for the same operations: the same bits; the target adds no FMA).
  __attribute__((target("avx2"))) int BuildSubtreeWide(const Task& iTask, Scratch& ioScratch,
                                                       std::vector<Task>& ioWork) {
    return BuildSubtreeHere<true>(iTask, ioScratch, ioWork);
  }
  __attribute__((target("avx2"), noinline)) int FinishPairWide(const Task& iTask) { return FinishPairHere(iTask); }
#endif
  // Split on this thread, or with kWide SplitWide.
  template <bool kWide>
  bool SplitOf(const Task& iTask, Scratch& ioScratch, Task& oLeft, Task& oRight) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
    if constexpr (kWide) return SplitWide(iTask, ioScratch, false, oLeft, oRight);
#endif
    return Split(iTask, ioScratch, false, oLeft, oRight);
  }
  // FinishPair, or with kWide FinishPairWide.
  template <bool kWide>
  int FinishPairOf(const Task& iTask) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
    if constexpr (kWide) return FinishPairWide(iTask);
#endif
    return FinishPair(iTask);
  }

  template <bool kWide>
  __attribute__((always_inline)) int BuildSubtreeHere(const Task& iTask, Scratch& ioScratch,
                                                      std::vector<Task>& ioWork) {
    int depth = 0;
    // A stack of tasks in ioWork[0 .. top - 1]: the task on top is split
    // with its right child written in its place and its left one above it,
    // to be split next.
    if (ioWork.size() < 2) ioWork.resize(64);
    ioWork[0] = iTask;
    std::size_t top = 1;
    while (top > 0) {
      if (top + 1 > ioWork.size()) ioWork.resize(2 * ioWork.size());
      // Ranges of two, most of the tasks, are finished at once (each
      // subtree's places are fixed by its range, so the order does not
      // matter).
      if (ioWork[top - 1].end - ioWork[top - 1].begin == 2 && ioWork[top - 1].depth < kMedianDepth) {
        depth = std::max(depth, FinishPairOf<kWide>(ioWork[top - 1]));
        --top;
        continue;
      }
      // Ranges of three and four, most of the others, are split at once and
      // their children of one and two finished.
      {
        Task* const small = ioWork.data() + (top - 1);
        const int count = small->end - small->begin;
        if ((count == 3 || count == 4) && small->depth < kMedianDepth && ioScratch.smallDirect) {
          const int nbPushed = count == 4 ? SplitSmall<4, kWide>(small, depth) : SplitSmall<3, kWide>(small, depth);
          if (nbPushed >= 0) {
            top = top - 1 + static_cast<std::size_t>(nbPushed);
            continue;
          }
        }
      }
      const Task task = ioWork[top - 1];
      depth = std::max(depth, task.depth);
      if (SplitOf<kWide>(task, ioScratch, ioWork[top], ioWork[top - 1]))
        ++top;
      else
        --top;
    }
    return depth;
  }

 public:
  // The split of the task ioTasks[0] of kCount (three or four) elements below
  // the median depth, as Split makes it through ChooseSmallSplit, and its
  // children's subtrees where they are a leaf or a pair below the median depth
  // (FinishPair): the partition's order from the choice's mask
  // (PlaceSmallRange), and each child's centroid box from its elements, worked
  // out only for the children that are not leaves. The children's centroid
  // boxes have the bits of the partition's scans when no centroid is a
  // negative zero (without NaN, a minimum or maximum then does not depend on
  // the order of its operands), and the choice needs corners without one. So
  // the tasks with such a zero, or whose centroids do not spread, or whose
  // choice finds no candidate, are left to Split (-1, nothing written). Else
  // returns the number of children left to build (those of three elements,
  // and pairs at the median depth), written over the task and after it in
  // ioTasks (which has room for two); ioDepth grows to the deepest level made.
  template <int kCount, bool kWide>
  __attribute__((always_inline)) int SplitSmall(Task* ioTasks, int& ioDepth) {
    const Task& task = ioTasks[0];
    Prim* const first = _prims + task.begin;
    if (HasNegativeZero<true>(first, kCount)) return -1;
    const V4 scale = BinScales(task.centroids, 4);
    const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
    const I4 spreadAxes = scale > zero4;
    if ((spreadAxes[0] | spreadAxes[1] | spreadAxes[2]) == 0) return -1;
    float cost = 0.0f;
    int axis = -1, split = -1, leftMask = 0;
    Box4 boxes[2];
    ChooseSmallSplit(first, kCount, task.centroids.lo, scale, cost, axis, split, boxes[0], boxes[1], leftMask);
    if (axis < 0) return -1;
    Node2& node = _nodes[task.node];
    SetNodeBox(node, task.box);
    node.index = task.children;
    node.count = 0;
    const int nbLeft = PlaceSmallRange<kCount>(first, _refs.data() + task.begin, leftMask);
    const int depth = task.depth + 1;
    ioDepth = std::max(ioDepth, depth);
    // Split's children: the left one's pair at children, its descendants
    // after it, the right one's after those.
    const int begins[3] = {task.begin, task.begin + nbLeft, task.end};
    const int pairs[2] = {task.children + 2, task.children + 2 * nbLeft};
    const int at = task.children;
    int nbPushed = 0;
    for (int side = 0; side < 2; ++side) {
      const int begin = begins[side], size = begins[side + 1] - begin;
      if (size == 1) {
        Node2& leaf = _nodes[at + side];
        SetNodeBox(leaf, boxes[side]);
        leaf.index = begin;
        leaf.count = 1;
        continue;
      }
      const Task child{
          at + side, pairs[side], begin, begin + size, depth, boxes[side], CentroidBox(_prims + begin, size)};
      if (size == 2 && depth < kMedianDepth)
        ioDepth = std::max(ioDepth, FinishPairOf<kWide>(child));
      else
        ioTasks[nbPushed++] = child;
    }
    return nbPushed;
  }

  // The subtree of a task of two elements below the median depth, as Split
  // makes it (a leaf, or a node over two leaves of one). Returns its deepest
  // level.
  __attribute__((noinline)) int FinishPair(const Task& iTask) { return FinishPairHere(iTask); }
  __attribute__((always_inline)) int FinishPairHere(const Task& iTask) {
    Node2& node = _nodes[iTask.node];
    SetNodeBox(node, iTask.box);
    node.index = iTask.begin;
    node.count = 2;
    const std::size_t b = static_cast<std::size_t>(iTask.begin);
    // Most pairs are leaves whatever their centroids: SplitsPair's cost, when
    // an axis parts them, is the sum of their areas (in either order, the
    // same bits), and when that sum does not make the split cheaper than the
    // leaf, every way through SplitsPair (no spread, no axis that parts them,
    // the sum infinite, or the cost test) ends in this leaf. So the test is
    // made first, with SplitsPair's operations, and the bins' scales and the
    // centroids' bins only worked out for the pairs it lets through (a NaN
    // cost among them). The three half areas side by side: the elements'
    // boxes and the pair's are not empty (lo <= hi), so Box4::HalfArea is
    // their products summed in HalfAreas's order, and a box grown from empty
    // by an element's has its corners' bits.
    {
      const V4 areas =
          HalfAreas(Box4{_prims[b].lo, _prims[b].hi}, Box4{_prims[b + 1].lo, _prims[b + 1].hi}, iTask.box, iTask.box);
      const float cost = areas[0] * 1.0f + areas[1] * 1.0f;
      const float area = areas[2];
      const float leafCost = kElementCost * 2.0f;
      const float splitCost =
          area > 0.0f ? kTraversalCost + kElementCost * cost / area : std::numeric_limits<float>::infinity();
      if (leafCost <= splitCost) return iTask.depth;
    }
    const V4 scale = BinScales(iTask.centroids, 4);
    const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
    const I4 spreadAxes = scale > zero4;
    // Centroids at one point: a leaf (two is below kMaxIdenticalLeaf).
    if (spreadAxes[0] == 0 && spreadAxes[1] == 0 && spreadAxes[2] == 0) return iTask.depth;
    Box4 box0, box1;
    bool firstLeft = true;
    if (!SplitsPair(iTask, _prims[b], _prims[b + 1], scale, firstLeft, box0, box1)) return iTask.depth;
    if (!firstLeft) {
      std::swap(_prims[b], _prims[b + 1]);
      std::swap(_refs[b], _refs[b + 1]);
    }
    const int left = iTask.children;
    node.index = left;
    node.count = 0;
    // The two leaves, each of one element.
    auto leaf = [&](int iNode, const Box4& iBox, int iBegin) {
      Node2& child = _nodes[iNode];
      SetNodeBox(child, iBox);
      child.index = iBegin;
      child.count = 1;
    };
    leaf(left, firstLeft ? box0 : box1, iTask.begin);
    leaf(left + 1, firstLeft ? box1 : box0, iTask.begin + 1);
    return iTask.depth + 1;
  }

 private:
  // The Hoare partition of [iBegin, iEnd) by iToLeft: the k-th element bound
  // right among the first (left count) positions swaps with the k-th element
  // bound left counted from the end. Chunks on the workers find these pairs,
  // so that the order of elements is the serial loop's exactly. Grows the
  // centroid boxes of each side; returns the first position of the right side.
  template <class ToLeft>
  int PartitionParallel(int iBegin, int iEnd, const ToLeft& iToLeft, Box4& ioLeftCentroids,
                        Box4& ioRightCentroids);

  Prim* _prims;
  KVXPolyVoxelHybridTree::ResizedUnset<int>& _refs;
  Node2* _nodes;
};

// Passes over ranges at least this large run in chunks of kChunk elements on
// the workers in a parallel build. The chunks are fixed by the range, and
// every value merged from them is exact (minima, maxima, counts), so that the
// result does not depend on the workers.
constexpr int kChunk = 8192;
constexpr int kParallelPass = 2 * kChunk;

template <class ToLeft>
int BinaryBuilder::PartitionParallel(int iBegin, int iEnd, const ToLeft& iToLeft, Box4& ioLeftCentroids,
                                     Box4& ioRightCentroids) {
  const int count = iEnd - iBegin;
  const int nbChunks = (count + kChunk - 1) / kChunk;
  struct ChunkInfo {
    Box4 left, right;  // centroids
    int nbLeft = 0;
    int misplacedLeft = 0;   // bound right, before the split position
    int misplacedRight = 0;  // bound left, at or after it
    int offsetLeft = 0, offsetRight = 0;
  };
  std::vector<unsigned char> flags(static_cast<std::size_t>(count));
  std::vector<ChunkInfo> info(static_cast<std::size_t>(nbChunks));
  auto chunkRange = [&](std::int64_t c, int& oBegin, int& oEnd) {
    oBegin = iBegin + static_cast<int>(c) * kChunk;
    oEnd = std::min(iEnd, oBegin + kChunk);
  };
  KVXTaskParallel::For(nbChunks, [&](std::int64_t c) {
    ChunkInfo& ci = info[static_cast<std::size_t>(c)];
    int b, e;
    chunkRange(c, b, e);
    for (int i = b; i < e; ++i) {
      const Prim& p = _prims[static_cast<std::size_t>(i)];
      const V4 centroid = p.Centroid();
      const bool l = iToLeft(p);
      flags[static_cast<std::size_t>(i - iBegin)] = l ? 1 : 0;
      (l ? ci.left : ci.right).Grow(centroid, centroid);
      ci.nbLeft += l ? 1 : 0;
    }
  });
  int nbLeft = 0;
  for (const ChunkInfo& ci : info) {
    nbLeft += ci.nbLeft;
    ioLeftCentroids.Grow(ci.left);
    ioRightCentroids.Grow(ci.right);
  }
  const int mid = iBegin + nbLeft;
  KVXTaskParallel::For(nbChunks, [&](std::int64_t c) {
    ChunkInfo& ci = info[static_cast<std::size_t>(c)];
    int b, e;
    chunkRange(c, b, e);
    for (int i = b; i < e; ++i) {
      const bool l = flags[static_cast<std::size_t>(i - iBegin)] != 0;
      if (i < mid)
        ci.misplacedLeft += l ? 0 : 1;
      else
        ci.misplacedRight += l ? 1 : 0;
    }
  });
  // Pairs are ranked by position from the front on the left side and from the
  // back on the right side.
  int nbPairs = 0;
  for (ChunkInfo& ci : info) {
    ci.offsetLeft = nbPairs;
    nbPairs += ci.misplacedLeft;
  }
  for (int c = nbChunks - 1, k = 0; c >= 0; --c) {
    info[static_cast<std::size_t>(c)].offsetRight = k;
    k += info[static_cast<std::size_t>(c)].misplacedRight;
  }
  if (nbPairs == 0) return mid;
  std::vector<int> from(static_cast<std::size_t>(nbPairs)), to(static_cast<std::size_t>(nbPairs));
  KVXTaskParallel::For(nbChunks, [&](std::int64_t c) {
    const ChunkInfo& ci = info[static_cast<std::size_t>(c)];
    int b, e;
    chunkRange(c, b, e);
    int k = ci.offsetLeft;
    for (int i = b; i < std::min(e, mid); ++i)
      if (!flags[static_cast<std::size_t>(i - iBegin)]) from[static_cast<std::size_t>(k++)] = i;
    k = ci.offsetRight;
    for (int i = e - 1; i >= std::max(b, mid); --i)
      if (flags[static_cast<std::size_t>(i - iBegin)]) to[static_cast<std::size_t>(k++)] = i;
  });
  KVXTaskParallel::For((nbPairs + kChunk - 1) / kChunk, [&](std::int64_t c) {
    const int b = static_cast<int>(c) * kChunk;
    const int e = std::min(nbPairs, b + kChunk);
    for (int k = b; k < e; ++k) {
      const std::size_t i = static_cast<std::size_t>(from[static_cast<std::size_t>(k)]);
      const std::size_t j = static_cast<std::size_t>(to[static_cast<std::size_t>(k)]);
      std::swap(_prims[i], _prims[j]);
      std::swap(_refs[i], _refs[j]);
    }
  });
  return mid;
}

bool BinaryBuilder::Split(const Task& iTask, Scratch& ioScratch, bool iParallel, Task& oLeft, Task& oRight) {
  return SplitHere(iTask, ioScratch, iParallel, oLeft, oRight);
}

#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
__attribute__((target("avx2"))) bool BinaryBuilder::SplitWide(const Task& iTask, Scratch& ioScratch, bool iParallel,
                                                              Task& oLeft, Task& oRight) {
  return SplitHere(iTask, ioScratch, iParallel, oLeft, oRight);
}
#endif

__attribute__((always_inline)) inline bool BinaryBuilder::SplitHere(const Task& task, Scratch& ioScratch,
                                                                    bool iParallel, Task& leftTask, Task& rightTask) {
  Prim* prims = _prims;
  KVXPolyVoxelHybridTree::ResizedUnset<int>& refs = _refs;
  auto& bins = ioScratch.bins;
  auto& rightCost = ioScratch.rightCost;
  {
    // Its index and count are written on every way out.
    SetNodeBox(_nodes[task.node], task.box);
  }
  const int count = task.end - task.begin;
  auto makeLeaf = [&]() {
    Node2& node = _nodes[task.node];
    node.index = task.begin;
    node.count = count;
    return false;
  };
  if (count <= kForcedLeaf) return makeLeaf();

  // Fewer bins for small ranges: the sweep's cost is per bin.
  const int nbBins = std::min(kBins, std::max(4, count));
  const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
  const V4 extents = task.centroids.hi - task.centroids.lo;
  const V4 scale = BinScales(task.centroids, nbBins);
  const I4 spreadAxes = scale > zero4;
  const bool spread = spreadAxes[0] != 0 || spreadAxes[1] != 0 || spreadAxes[2] != 0;

  int mid = -1;
  leftTask = Task{0, 0, 0, 0, task.depth + 1, {}, {}};
  rightTask = Task{0, 0, 0, 0, task.depth + 1, {}, {}};
  bool childBounds = false;
  if (!spread) {
    // Every centroid at one point: no plane separates them.
    if (count <= kMaxIdenticalLeaf) return makeLeaf();
    mid = task.begin + count / 2;
  } else if (task.depth >= kMedianDepth) {
    mid = task.begin + count / 2;
    // The first axis of largest extent among those of a scale.
    int axis = 0;
    float bestExtent = 0.0f;
    for (int a = 0; a < 3; ++a) {
      if (scale[a] > 0.0f && extents[a] > bestExtent) {
        bestExtent = extents[a];
        axis = a;
      }
    }
    // The elements move with their AddElement positions: sort an index.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = task.begin + i;
    std::nth_element(order.begin(), order.begin() + count / 2, order.end(), [&](int x, int y) {
      return prims[static_cast<std::size_t>(x)].Centroid()[axis] < prims[static_cast<std::size_t>(y)].Centroid()[axis];
    });
    std::vector<Prim> p2(static_cast<std::size_t>(count));
    std::vector<int> r2(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      p2[static_cast<std::size_t>(i)] = prims[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
      r2[static_cast<std::size_t>(i)] = refs[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    }
    std::copy(p2.begin(), p2.end(), prims + task.begin);
    std::copy(r2.begin(), r2.end(), refs.begin() + task.begin);
  } else {
    // Binned surface-area heuristic over the three axes at once.
    const V4 cmin = task.centroids.lo;
    const float lastPos = static_cast<float>(nbBins - 1);
    const V4 lastPos4 = {lastPos, lastPos, lastPos, lastPos};
    auto binsOf = [&](const Prim& p) { return BinsOf(p.Centroid(), cmin, scale, lastPos4); };
    if (count == 2) {
      // See SplitsPair.
      const std::size_t b = static_cast<std::size_t>(task.begin);
      const Prim& p0 = prims[b];
      const Prim& p1 = prims[b + 1];
      Box4 box0, box1;
      bool firstLeft = true;
      if (!SplitsPair(task, p0, p1, scale, firstLeft, box0, box1)) return makeLeaf();
      leftTask.box = firstLeft ? box0 : box1;
      rightTask.box = firstLeft ? box1 : box0;
      const V4 c0 = p0.Centroid(), c1 = p1.Centroid();
      leftTask.centroids.Grow(firstLeft ? c0 : c1, firstLeft ? c0 : c1);
      rightTask.centroids.Grow(firstLeft ? c1 : c0, firstLeft ? c1 : c0);
      if (!firstLeft) {
        std::swap(prims[b], prims[b + 1]);
        std::swap(refs[b], refs[b + 1]);
      }
      mid = task.begin + 1;
      childBounds = true;
    } else {
      float bestCost = std::numeric_limits<float>::infinity();
      int bestAxis = -1, bestSplit = -1;
      const Prim* const first = prims + task.begin;
      if (count <= kSmallRange && ioScratch.smallDirect && !HasNegativeZero(first, count)) {
        // A few elements: the choice from the elements, the bins left empty.
        int leftMask = 0;
        ChooseSmallSplit(first, count, cmin, scale, bestCost, bestAxis, bestSplit, leftTask.box, rightTask.box,
                         leftMask);
      } else {
        const int nbSets = count >= 64 ? 2 : 1;
        // The bins' byte offsets in a set, worked out side by side: bin k of
        // axis a is at (a kBins + k) sizeof(Bin).
        static_assert(sizeof(Bin) == 48);
        const I4 axisOffsets = {0, kBins * 48, 2 * kBins * 48, 0};
        const S8 binBytes = {48, 0, 48, 0, 48, 0, 48, 0};
        auto binOne = [&](const Prim& p, Bin(&set)[3][kBins]) {
          const I4 k = binsOf(p);
          // k 48 in one multiply of 16-bit halves: k is below 2^16, so each
          // lane's high half is 0 and its low half's product, below 2^16, is
          // the lane's.
          const I4 offsets = reinterpret_cast<I4>(reinterpret_cast<S8>(k) * binBytes) + axisOffsets;
          char* const base = reinterpret_cast<char*>(&set[0][0]);
          for (int a = 0; a < 3; ++a) {
            Bin& b = *reinterpret_cast<Bin*>(base + static_cast<std::uint32_t>(offsets[a]));
            b.box.Grow(p.lo, p.hi);
            ++b.count;
          }
        };
        // Elements [iBegin, iEnd) into the bins of oSets (nbSets sets; with two,
        // the element at an even position into the first, at an odd one into the
        // second).
        auto fill = [&](int iBegin, int iEnd, Bin(*oSets)[3][kBins]) {
          int i = iBegin;
          if (nbSets == 1) {
            for (; i < iEnd; ++i) binOne(prims[static_cast<std::size_t>(i)], oSets[0]);
            return;
          }
          if (i < iEnd && (i & 1) != 0) {
            binOne(prims[static_cast<std::size_t>(i)], oSets[1]);
            ++i;
          }
          for (; i + 1 < iEnd; i += 2) {
            binOne(prims[static_cast<std::size_t>(i)], oSets[0]);
            binOne(prims[static_cast<std::size_t>(i + 1)], oSets[1]);
          }
          if (i < iEnd) binOne(prims[static_cast<std::size_t>(i)], oSets[0]);
        };
        // The bins in this scratch's form (see kEmptyWideBin): filled, merged
        // and read by the 256-bit path, or by the 128-bit one.
        const bool wide = ioScratch.wide;
        const Bin& emptyBin = ioScratch.Empty();
  #if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
        if (wide && nbSets == 1 && ioScratch.filledOnly) {
          ChooseFromFilledBins(prims, task.begin, task.end, cmin, scale, lastPos4, scale != zero4, ioScratch, bestCost,
                               bestAxis, bestSplit, leftTask.box, rightTask.box);
        } else
  #endif
        {
          auto fillBins = [&](int iBegin, int iEnd, Bin(*oSets)[3][kBins]) {
  #if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
            if (wide) {
              FillWide(prims, iBegin, iEnd, nbSets, cmin, scale, lastPos4, oSets);
              return;
            }
  #endif
            fill(iBegin, iEnd, oSets);
          };
          auto growBin = [wide](Box4& ioBox, const Box4& iOther) {
            if (wide)
              GrowNegated(ioBox, iOther);
            else
              ioBox.Grow(iOther);
          };
          if (iParallel && count >= kParallelPass) {
            // Chunks binned on the workers, then merged: minima, maxima and counts
            // are exact whatever the order, so the bins are the serial ones.
            const int nbChunks = (count + kChunk - 1) / kChunk;
            std::vector<std::array<std::array<Bin, kBins>, 6>> chunks(static_cast<std::size_t>(nbChunks));
            KVXTaskParallel::For(nbChunks, [&](std::int64_t c) {
              auto& chunk = chunks[static_cast<std::size_t>(c)];
              Bin local[2][3][kBins];
              for (int set = 0; set < nbSets; ++set)
                for (int a = 0; a < 3; ++a)
                  for (int k = 0; k < nbBins; ++k) local[set][a][k] = emptyBin;
              const int begin = task.begin + static_cast<int>(c) * kChunk;
              fillBins(begin, std::min(task.end, begin + kChunk), local);
              for (int set = 0; set < nbSets; ++set)
                for (int a = 0; a < 3; ++a)
                  for (int k = 0; k < nbBins; ++k)
                    chunk[static_cast<std::size_t>(3 * set + a)][static_cast<std::size_t>(k)] = local[set][a][k];
            });
            for (const auto& chunk : chunks)
              for (int set = 0; set < nbSets; ++set)
                for (int a = 0; a < 3; ++a)
                  for (int k = 0; k < nbBins; ++k) {
                    const Bin& from = chunk[static_cast<std::size_t>(3 * set + a)][static_cast<std::size_t>(k)];
                    growBin(bins[set][a][k].box, from.box);
                    bins[set][a][k].count += from.count;
                  }
          } else {
            fillBins(task.begin, task.end, bins);
          }
          auto mergeSets = [&](auto iGrow) {
            const Box4 emptyBox = emptyBin.box;
            for (int a = 0; a < 3; ++a)
              for (int k = 0; k < nbBins; ++k) {
                Bin& from = bins[1][a][k];
                iGrow(bins[0][a][k].box, from.box);
                bins[0][a][k].count += from.count;
                from.box = emptyBox;
                from.count = 0;
              }
          };
          if (nbSets == 2) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
            if (wide)
              MergeWideSets(bins);
            else
#endif
              mergeSets([](Box4& ioBox, const Box4& iOther) { ioBox.Grow(iOther); });
          }
          // The sweep over the candidates between bin k and bin k + 1, the three
          // axes side by side (lane a for axis a), each axis's candidates in
          // order and the axes in order, the first of lowest cost winning: per
          // lane the first candidate of lowest cost, then the first axis of
          // lowest cost. A candidate needs elements on both sides; one after an
          // empty bin has the very boxes, counts and cost of the one after the
          // last bin before it that holds elements, and loses to it (or to a
          // cheaper one); one with an empty side costs infinity and never wins.
          // So the candidates that can win, their costs and boxes are those
          // between bins that hold elements.
          {
            // The three running boxes in locals, so that they stay in registers;
            // only the right side's cost is kept per candidate. The boxes of the
            // winning candidate are grown again afterwards from the same bins in
            // the same order (the same bits), and the bins emptied then.
            const V4 inf4 = {kInf, kInf, kInf, kInf};
            const I4 sweptAxes = scale != zero4;  // lane 3 is 0: never a candidate
            const Bin(&set)[3][kBins] = bins[0];
            Box4 acc0 = kEmptyBin.box, acc1 = kEmptyBin.box, acc2 = kEmptyBin.box;
            I4 counts = {0, 0, 0, 0};
            auto grow = [&set](int k, Box4& ioAcc0, Box4& ioAcc1, Box4& ioAcc2, I4& ioCounts) {
              ioAcc0.Grow(set[0][k].box);
              ioAcc1.Grow(set[1][k].box);
              ioAcc2.Grow(set[2][k].box);
              const I4 add = {set[0][k].count, set[1][k].count, set[2][k].count, 0};
              ioCounts += add;
            };
            V4 best = inf4;
            I4 bestK = {-1, -1, -1, -1};
            // The first candidate of lowest cost per lane.
            auto consider = [&](int k, V4 cost) {
              const I4 better = (cost < best) & sweptAxes;
              best = better ? cost : best;
              const I4 k4 = {k, k, k, k};
              bestK = better ? k4 : bestK;
            };
  #if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
            if (wide) {
              SweepBothWays(set, nbBins, sweptAxes, ioScratch.leftCost, rightCost, best, bestK);
            } else
  #endif
            {
              for (int k = nbBins - 1; k > 0; --k) {
                grow(k, acc0, acc1, acc2, counts);
                rightCost[k] = SideCosts(acc0, acc1, acc2, counts);
              }
              acc0 = kEmptyBin.box;
              acc1 = kEmptyBin.box;
              acc2 = kEmptyBin.box;
              counts = I4{0, 0, 0, 0};
              for (int k = 0; k + 1 < nbBins; ++k) {
                grow(k, acc0, acc1, acc2, counts);
                consider(k, SideCosts(acc0, acc1, acc2, counts) + rightCost[k + 1]);
              }
            }
            for (int a = 0; a < 3; ++a) {
              if (bestK[a] >= 0 && best[a] < bestCost) {
                bestCost = best[a];
                bestAxis = a;
                bestSplit = bestK[a];
              }
            }
            // Bin k of the three axes emptied: its box and count written from
            // values held in registers (the padding after the count is never
            // read).
            const V4 emptyLo = emptyBin.box.lo, emptyHi = emptyBin.box.hi;
            auto empty = [&bins, emptyLo, emptyHi](int k) {
              for (int a = 0; a < 3; ++a) {
                Bin& b = bins[0][a][k];
                b.box.lo = emptyLo;
                b.box.hi = emptyHi;
                b.count = 0;
              }
            };
            if (bestAxis >= 0) {
              // The sweeps' boxes of the candidate: bins 0 .. bestSplit grown
              // from the first, the others from the last; between them they read
              // every bin once, which is emptied then.
              const Bin* const axisBins = set[bestAxis];
              Box4 leftBox = emptyBin.box, rightBox = emptyBin.box;
              for (int k = 0; k <= bestSplit; ++k) {
                growBin(leftBox, axisBins[k].box);
                empty(k);
              }
              for (int k = nbBins - 1; k > bestSplit; --k) {
                growBin(rightBox, axisBins[k].box);
                empty(k);
              }
              if (wide) {
                leftBox.hi = Negated(leftBox.hi);
                rightBox.hi = Negated(rightBox.hi);
              }
              leftTask.box = leftBox;
              rightTask.box = rightBox;
            } else {
              for (int k = 0; k < nbBins; ++k) empty(k);
            }
          }
        }
      }
      const float area = task.box.HalfArea();
      const float leafCost = kElementCost * static_cast<float>(count);
      const float splitCost =
          area > 0.0f ? kTraversalCost + kElementCost * bestCost / area : std::numeric_limits<float>::infinity();
      if (count <= kMaxLeaf && (bestAxis < 0 || leafCost <= splitCost)) return makeLeaf();
      if (bestAxis >= 0) {
        // Partition the elements (and their positions alongside) by bin;
        // each element is looked at once, which gives the children's
        // centroid boxes too.
        const int a = bestAxis;
        Box4& leftCentroids = leftTask.centroids;
        Box4& rightCentroids = rightTask.centroids;
        if (iParallel && count >= kParallelPass) {
          mid = PartitionParallel(
              task.begin, task.end, [&](const Prim& p) { return binsOf(p)[a] <= bestSplit; }, leftCentroids,
              rightCentroids);
        } else {
          // Hoare's scans: from the front to the first element bound right,
          // from the back to the first bound left, swap. Each element looked at
          // grows its side's centroid box, kept in registers here. An element
          // goes left when its bin along the axis is at most bestSplit, that
          // is when its position there is not at least bestSplit + 1 (the
          // positions are not negative, bestSplit + 1 is at most the last
          // bin, and a NaN position, bin 0, is never at least anything), so
          // the test reads the position without truncating it. On an axis of
          // finite start and positive finite scale, that is a centroid
          // coordinate at least the least one whose position is (see
          // LeastPositionAtLeast), found once for the range.
          const float bound = static_cast<float>(bestSplit + 1);
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
          // A range of a few elements on the 256-bit path tries the partition
          // through a mask of its sides first.
          const bool byMask =
              count < kMaskPartition && ioScratch.wide && gMaskPartitionOn.load(std::memory_order_relaxed);
#endif
          auto scanAxis = [&](auto iAxis) {
            constexpr int A = decltype(iAxis)::value;
            const float lo = cmin[A], sc = scale[A];
            if (count >= kThresholdPartition && gPartitionThresholdOn.load(std::memory_order_relaxed) &&
                std::isfinite(lo) && sc > 0.0f && std::isfinite(sc)) {
              const CoordinateAtLeast goesRight{LeastPositionAtLeast(lo, sc, bound)};
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
              if (byMask) {
                const int at = PartitionByMaskWide<A, true>(prims, refs.data(), task.begin, task.end, lo, sc, bound,
                                                            goesRight.least, leftCentroids, rightCentroids);
                if (at >= 0) return at;
              }
#endif
              return PartitionBy<A>(prims, refs.data(), task.begin, task.end, goesRight, leftCentroids,
                                    rightCentroids);
            }
            const PositionIsAtLeast goesRight{lo, sc, bound};
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
            if (byMask) {
              const int at = PartitionByMaskWide<A, false>(prims, refs.data(), task.begin, task.end, lo, sc, bound,
                                                           0.0f, leftCentroids, rightCentroids);
              if (at >= 0) return at;
            }
#endif
            return PartitionBy<A>(prims, refs.data(), task.begin, task.end, goesRight, leftCentroids,
                                  rightCentroids);
          };
          if (a == 0)
            mid = scanAxis(std::integral_constant<int, 0>{});
          else if (a == 1)
            mid = scanAxis(std::integral_constant<int, 1>{});
          else
            mid = scanAxis(std::integral_constant<int, 2>{});
        }
        childBounds = mid > task.begin && mid < task.end;
      }
    }
  }
  if (mid <= task.begin || mid >= task.end) mid = task.begin + count / 2;
  const int left = task.children;
  Node2& node = _nodes[task.node];
  node.index = left;
  node.count = 0;
  leftTask.node = left;
  leftTask.children = left + 2;
  leftTask.begin = task.begin;
  leftTask.end = mid;
  rightTask.node = left + 1;
  rightTask.children = left + 2 * (mid - task.begin);
  rightTask.begin = mid;
  rightTask.end = task.end;
  if (!childBounds) {
    RangeBounds(prims, leftTask.begin, leftTask.end, leftTask.box, leftTask.centroids);
    RangeBounds(prims, rightTask.begin, rightTask.end, rightTask.box, rightTask.centroids);
  }
  return true;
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

bool KVXPolyVoxelHybridTree::SetWideBuild(bool iOn) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
  return gWideSweepOn.exchange(iOn, std::memory_order_relaxed);
#else
  (void)iOn;
  return false;
#endif
}

bool KVXPolyVoxelHybridTree::SetFilledBinsSweep(bool iOn) {
  return gFilledBinsOn.exchange(iOn, std::memory_order_relaxed);
}

bool KVXPolyVoxelHybridTree::SetSmallRangeShortcut(bool iOn) {
  return gSmallRangeOn.exchange(iOn, std::memory_order_relaxed);
}

bool KVXPolyVoxelHybridTree::SetRunningBinFill(bool iOn) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
  return gRunningFillOn.exchange(iOn, std::memory_order_relaxed);
#else
  (void)iOn;
  return false;
#endif
}

bool KVXPolyVoxelHybridTree::SetPartitionThreshold(bool iOn) {
  return gPartitionThresholdOn.exchange(iOn, std::memory_order_relaxed);
}

bool KVXPolyVoxelHybridTree::SetMaskPartition(bool iOn) {
  return gMaskPartitionOn.exchange(iOn, std::memory_order_relaxed);
}

float KVXPolyVoxelHybridTree::LeastCoordinateAtPosition(float iLow, float iScale, float iPosition) {
  return LeastPositionAtLeast(iLow, iScale, iPosition);
}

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
    // Rounded outward: every box built from these contains the element.
    _boxes.insert(_boxes.end(), {RoundDown(lo.GetX()), RoundDown(lo.GetY()), RoundDown(lo.GetZ()), RoundUp(hi.GetX()),
                                 RoundUp(hi.GetY()), RoundUp(hi.GetZ())});
  } catch (const std::bad_alloc&) {
    if (_boxes.size() < 6 * _elements.size()) _elements.resize(_boxes.size() / 6);
    return KVX_E_OUTOFMEMORY;
  }
  return r;
}

namespace {
// The number of elements whose boxes AppendInBatches has made at once.
constexpr int kBoxBatch = 1024;

// Appends iCount elements and room for their boxes to ioElements / ioBoxes,
// then has iFill(begin, count, out) write the boxes of elements begin to
// begin + count - 1 of the call to out, in batches of a fixed size (on the
// workers for a large call). On a failed allocation nothing is appended.
template <class Elements, class Boxes, class Fill>
KVXResult AppendInBatches(Elements& ioElements, Boxes& ioBoxes, int iCount, const int* iElements, const Fill& iFill) {
  if (iCount <= 0) return KVX_S_OK;
  const std::size_t first = ioElements.size();
  try {
    ioElements.insert(ioElements.end(), iElements, iElements + iCount);
    ioBoxes.resize(ioBoxes.size() + 6u * static_cast<std::size_t>(iCount));
  } catch (const std::bad_alloc&) {
    ioElements.resize(first);
    ioBoxes.resize(6 * first);
    return KVX_E_OUTOFMEMORY;
  }
  const int nbBatches = (iCount + kBoxBatch - 1) / kBoxBatch;
  auto batch = [&](std::int64_t iBatch) {
    const int begin = static_cast<int>(iBatch) * kBoxBatch;
    const int count = std::min(kBoxBatch, iCount - begin);
    iFill(begin, count, &ioBoxes[6 * (first + static_cast<std::size_t>(begin))]);
  };
  try {
    if (iCount >= kParallelElements)
      KVXTaskParallel::For(nbBatches, batch);
    else
      for (int b = 0; b < nbBatches; ++b) batch(b);
  } catch (const std::bad_alloc&) {
    ioElements.resize(first);
    ioBoxes.resize(6 * first);
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
}  // namespace

KVXResult KVXPolyVoxelHybridTree::AddElements(int iCount, const int* iElements, const ElementBoxes& iBoxes) {
  // Rounded outward as AddElement rounds.
  return AppendInBatches(_elements, _boxes, iCount, iElements, [&](int iBegin, int iNb, float* oOut) {
    double boxes[kBoxBatch][6];
    iBoxes.Get(iBegin, iNb, boxes);
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
    if (WideSweep()) {
      RoundBoxesOutwardWide(&boxes[0][0], 6 * iNb, oOut);
      return;
    }
#endif
    RoundBoxesOutward(&boxes[0][0], 6 * iNb, oOut);
  });
}

KVXResult KVXPolyVoxelHybridTree::AddTriangles(int iCount, const int* iElements, const int* iVertices,
                                               const double* iPositions) {
  // AddElements's boxes, each made in one pass over the corners.
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
  const bool wide = WideSweep();
#endif
  return AppendInBatches(_elements, _boxes, iCount, iElements, [&](int iBegin, int iNb, float* oOut) {
#if defined(KVX_HYBRID_TREE_WIDE_SWEEP)
    if (wide) {
      RoundTriangleBoxesWide(iElements + iBegin, iNb, iVertices, iPositions, oOut);
      return;
    }
#endif
    RoundTriangleBoxes(iElements + iBegin, iNb, iVertices, iPositions, oOut);
  });
}

KVXResult KVXPolyVoxelHybridTree::ClassifyVoxelStradlers() {
  _nodes.clear();
  NodeArray().swap(_depthFirstNodes);
  _slots.clear();
  _depth = 0;
  _maxAbs = 0.0;
  try {
    const int nbElements = static_cast<int>(_elements.size());
    const bool parallel = nbElements >= kParallelElements && KVXTaskParallel::GetConcurrency() > 1;
    // The elements with a usable box, in AddElement order: on the workers
    // counted per chunk, then copied to their places.
    const int nbChunks = (nbElements + kChunk - 1) / kChunk;
    struct ChunkInfo {
      int nbKept = 0;
      int offset = 0;
      double maxAbs = 0.0;
    };
    std::vector<ChunkInfo> info(static_cast<std::size_t>(nbChunks));
    auto usable = [&](int e) {
      const float* b = &_boxes[6u * static_cast<std::size_t>(e)];
      bool ok = true;
      for (int a = 0; a < 3 && ok; ++a) ok = std::isfinite(b[a]) && std::isfinite(b[3 + a]) && b[a] <= b[3 + a];
      return ok;
    };
    auto forChunks = [&](auto&& iBody) {
      if (parallel)
        KVXTaskParallel::For(nbChunks, iBody);
      else
        for (int c = 0; c < nbChunks; ++c) iBody(c);
    };
    int n = 0;
    bool failed = false;
    KVXLargeBlock::Array<Prim> prims;
    ResizedUnset<int> refs;
    // The root's boxes: those of every element and of every centroid.
    Box4 rootBox, rootCentroids;
    if (!parallel) {
      // One pass: each usable element copied as it is found, the bounds
      // grown in the same order (the values and bits of the chunked passes
      // below: a minimum or maximum keeps the last of equal values, merged
      // or not). Room for every element; the pages past those kept are
      // never touched.
      prims = KVXLargeBlock::New<Prim>(static_cast<std::size_t>(nbElements), failed);
      if (failed) throw std::bad_alloc();
      refs.resize(static_cast<std::size_t>(nbElements));
      // An element's box as two vectors: the low corner from its first four
      // values (the fourth cleared), the high one from its last four (moved
      // down a lane, the fourth cleared), so that nothing past its six values
      // is read. It is usable when every coordinate is finite (at most
      // FLT_MAX in magnitude, which a NaN is not) and lo <= hi, as usable()
      // says. The largest magnitude is kept per lane: the largest of the
      // finite floats, widened at the end, is the largest of their widened
      // values.
      const I4 keepXYZ = {-1, -1, -1, 0};
      const I4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
      const V4 finite = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
      const V4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
      V4 largest = zero;
      // The count kept in a local (n is shared with the lambdas above, so it
      // lives in memory: a store and a reload every element otherwise).
      int kept = 0;
      Prim* const out = prims.get();
      int* const outRefs = refs.data();
      for (int e = 0; e < nbElements; ++e) {
        const float* b = &_boxes[6u * static_cast<std::size_t>(e)];
        V4 head, tail;
        std::memcpy(&head, b, sizeof(head));
        std::memcpy(&tail, b + 2, sizeof(tail));
        const V4 lo = reinterpret_cast<V4>(reinterpret_cast<I4>(head) & keepXYZ);
        const V4 hi = __builtin_shufflevector(tail, zero, 1, 2, 3, 4);
        const V4 absLo = reinterpret_cast<V4>(reinterpret_cast<I4>(lo) & magnitude);
        const V4 absHi = reinterpret_cast<V4>(reinterpret_cast<I4>(hi) & magnitude);
        const I4 ok = (absLo <= finite) & (absHi <= finite) & (lo <= hi);
#if defined(__SSE__)
        if (__builtin_ia32_movmskps(reinterpret_cast<V4>(ok)) != 0xf) continue;
#else
        if (!(ok[0] && ok[1] && ok[2])) continue;
#endif
        largest = VMax(largest, VMax(absLo, absHi));
        Prim& p = out[static_cast<std::size_t>(kept)];
        p = Prim::Of(lo, hi);
        outRefs[static_cast<std::size_t>(kept)] = e;
        ++kept;
        rootBox.Grow(p.lo, p.hi);
        const V4 c = p.Centroid();
        rootCentroids.Grow(c, c);
      }
      n = kept;
      for (int a = 0; a < 3; ++a) _maxAbs = std::max(_maxAbs, static_cast<double>(largest[a]));
      refs.resize(static_cast<std::size_t>(n));
    } else {
      forChunks([&](std::int64_t c) {
        ChunkInfo& ci = info[static_cast<std::size_t>(c)];
        const int end = std::min(nbElements, static_cast<int>(c + 1) * kChunk);
        for (int e = static_cast<int>(c) * kChunk; e < end; ++e) {
          if (!usable(e)) continue;
          ++ci.nbKept;
          const float* b = &_boxes[6u * static_cast<std::size_t>(e)];
          for (int a = 0; a < 3; ++a)
            ci.maxAbs = std::max(ci.maxAbs, static_cast<double>(std::max(std::fabs(b[a]), std::fabs(b[3 + a]))));
        }
      });
      for (ChunkInfo& ci : info) {
        ci.offset = n;
        n += ci.nbKept;
        _maxAbs = std::max(_maxAbs, ci.maxAbs);
      }
      if (n == 0) return KVX_S_OK;
      // Left uninitialised: every entry is written below (on the workers for many).
      prims = KVXLargeBlock::New<Prim>(static_cast<std::size_t>(n), failed);
      if (failed) throw std::bad_alloc();
      refs.resize(static_cast<std::size_t>(n));
      forChunks([&](std::int64_t c) {
        int k = info[static_cast<std::size_t>(c)].offset;
        const int end = std::min(nbElements, static_cast<int>(c + 1) * kChunk);
        for (int e = static_cast<int>(c) * kChunk; e < end; ++e) {
          if (!usable(e)) continue;
          const float* b = &_boxes[6u * static_cast<std::size_t>(e)];
          prims[static_cast<std::size_t>(k)] = Prim::Of(V4{b[0], b[1], b[2], 0.0f}, V4{b[3], b[4], b[5], 0.0f});
          refs[static_cast<std::size_t>(k)] = e;
          ++k;
        }
      });
    }
    if (n == 0) return KVX_S_OK;

    // 2n - 1 places (see BinaryBuilder); those no subtree takes are never
    // read. Children pairs start at odd places: one place ahead of a cache
    // line's start, so that each pair fills one line.
    // Large blocks (see KVXLargeBlock) are aligned to a cache line and, for
    // large builds, take far fewer page faults as the passes first touch them.
    static_assert(sizeof(Node2) == 32);
    const KVXLargeBlock::Array<Node2> lines = KVXLargeBlock::New<Node2>(2 * static_cast<std::size_t>(n), failed);
    if (failed) throw std::bad_alloc();
    Node2* binaryNodes = lines.get() + 1;
    BinaryBuilder builder(prims.get(), refs, binaryNodes);
    Task root{0, 1, 0, n, 1, rootBox, rootCentroids};
    if (parallel) {
      // Per chunk, then merged in chunk order: each minimum and maximum is
      // the one-pass loop's, down to the sign of a zero.
      std::vector<std::pair<Box4, Box4>> bounds(static_cast<std::size_t>((n + kChunk - 1) / kChunk));
      auto chunkBounds = [&](std::int64_t c) {
        const int begin = static_cast<int>(c) * kChunk;
        RangeBounds(prims.get(), begin, std::min(n, begin + kChunk), bounds[static_cast<std::size_t>(c)].first,
                    bounds[static_cast<std::size_t>(c)].second);
      };
      KVXTaskParallel::For(static_cast<std::int64_t>(bounds.size()), chunkBounds);
      for (const auto& [box, centroids] : bounds) {
        root.box.Grow(box);
        root.centroids.Grow(centroids);
      }
    }
    std::unique_ptr<Scratch> scratch(new Scratch);
    std::vector<Task> work;
    if (!parallel) {
      _depth = builder.BuildSubtree(root, *scratch, work);
    } else {
      // The top of the tree level by level: while a level has few tasks,
      // each split's passes run on the workers; then the tasks of a level are
      // split side by side. Below a size the subtrees are built whole on the
      // workers. Every task is split as the serial build splits it, into the
      // places its range fixes, so the tree is the serial one whatever the
      // number of workers.
      const int subtree = std::max(kParallelRange, n / 128);
      constexpr int kSideBySide = 8;  // tasks in a level split side by side
      std::vector<Task> deferred;
      std::vector<Task> level{root};
      while (!level.empty()) {
        std::vector<Task> split;
        for (const Task& task : level) {
          if (task.end - task.begin < subtree) {
            deferred.push_back(task);
          } else {
            _depth = std::max(_depth, task.depth);
            split.push_back(task);
          }
        }
        // Two children per task; a leaf leaves an empty place.
        std::vector<Task> children(2 * split.size());
        std::vector<unsigned char> isSplit(split.size(), 0);
        if (split.size() < kSideBySide) {
          for (std::size_t k = 0; k < split.size(); ++k)
            isSplit[k] = builder.Split(split[k], *scratch, true, children[2 * k], children[2 * k + 1]);
        } else {
          KVXTaskParallel::For(static_cast<std::int64_t>(split.size()), [&](std::int64_t i) {
            const std::size_t k = static_cast<std::size_t>(i);
            Scratch local;
            isSplit[k] = builder.Split(split[k], local, false, children[2 * k], children[2 * k + 1]);
          });
        }
        level.clear();
        for (std::size_t k = 0; k < split.size(); ++k)
          if (isSplit[k]) {
            level.push_back(children[2 * k]);
            level.push_back(children[2 * k + 1]);
          }
      }
      // Largest first, so that no worker is left with a large one at the end.
      std::stable_sort(deferred.begin(), deferred.end(),
                       [](const Task& a, const Task& b) { return a.end - a.begin > b.end - b.begin; });
      std::vector<int> depths(deferred.size(), 0);
      KVXTaskParallel::For(static_cast<std::int64_t>(deferred.size()), [&](std::int64_t i) {
        const std::size_t k = static_cast<std::size_t>(i);
        std::unique_ptr<Scratch> localScratch(new Scratch);
        std::vector<Task> localWork;
        depths[k] = builder.BuildSubtree(deferred[k], *localScratch, localWork);
      });
      for (const int d : depths) _depth = std::max(_depth, d);
    }
    _slots.swap(refs);
    // The records are not read again: their memory goes back before the
    // nodes (and their copy) are written.
    prims.reset();
    if (!parallel) {
      // Room for more nodes than builds make (about one for two elements),
      // kept as it is: the pages past the nodes made are never touched, and
      // the array is not copied to shrink it.
      _nodes = Collapse(binaryNodes, 0, 2 * static_cast<std::size_t>(n) / 3 + 1,
                        _keepDepthFirst ? &_depthFirstNodes : nullptr);
    } else {
      _nodes = CollapseParallel(binaryNodes, _keepDepthFirst ? &_depthFirstNodes : nullptr);
    }
  } catch (const std::bad_alloc&) {
    _nodes.clear();
    NodeArray().swap(_depthFirstNodes);
    _slots.clear();
    _depth = 0;
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

int KVXPolyVoxelHybridTree::GetNbNodes() const { return static_cast<int>(_nodes.size()); }

const KVXPolyVoxelHybridTree::Node* KVXPolyVoxelHybridTree::GetNodes() const {
  return _nodes.empty() ? nullptr : _nodes.data();
}

bool KVXPolyVoxelHybridTree::VisitSegmentLeaves(const Segment& iSegment, double iTolerance,
                                                LeafVisitor& ioVisitor) const {
  return VisitSegmentLeaves(
      iSegment, iTolerance, [&](int iFirst, int iCount) { return ioVisitor.Visit(iFirst, iCount); },
      [&](int iFirst, int iCount) { ioVisitor.Prefetch(iFirst, iCount); });
}

KVXPolyVoxelHybridTree::FilteredIterator* KVXPolyVoxelHybridTree::GetSegmentFilteredIterator(const Segment& iSegment,
                                                                                             double iTolerance) const {
  return new (std::nothrow) SegmentIterator(*this, iSegment, iTolerance);
}

KVXPolyVoxelHybridTree::NodeArray KVXPolyVoxelHybridTree::TakeDepthFirstNodes(bool& oFailed) {
  NodeArray kept;
  kept.swap(_depthFirstNodes);
  if (!kept.empty() && kept.size() == _nodes.size()) {
    oFailed = false;
    return kept;
  }
  return MakeDepthFirstNodes(oFailed);
}

KVXPolyVoxelHybridTree::NodeArray KVXPolyVoxelHybridTree::MakeDepthFirstNodes(bool& oFailed) const {
  oFailed = false;
  NodeArray out;
  const std::size_t nbNodes = _nodes.size();
  if (nbNodes == 0) return out;
  const int n = static_cast<int>(nbNodes);
  try {
    // The build numbers every node after its parent. Subtree sizes from the
    // last node back; then each node's new number from its parent's, the
    // depth-first order (its inner children in their order): the node right
    // after it for its first inner child, each later inner child after the
    // subtrees of the ones before it. The lines that hold a node's children
    // are asked for some nodes before it is met.
    std::vector<int> size(nbNodes);
    constexpr int kBehind = 16;
    for (int j = n - 1; j >= 0; --j) {
      if (j >= kBehind) __builtin_prefetch(&_nodes[static_cast<std::size_t>(j - kBehind)].index);
      const Node& node = _nodes[static_cast<std::size_t>(j)];
      int total = 1;
      for (int k = 0; k < 4; ++k) {
        if (node.count[k] != 0) continue;
        const int c = node.index[k];
        if (c <= j || c >= n) {
          oFailed = true;  // not numbered as the build numbers: walk the nodes as built
          return NodeArray();
        }
        total += size[static_cast<std::size_t>(c)];
      }
      size[static_cast<std::size_t>(j)] = total;
    }
    if (size[0] != n) {
      oFailed = true;
      return NodeArray();
    }
    // Each node's new number from its parent's, in one pass over the nodes
    // in their order (a parent comes before its children).
    std::vector<int> number(nbNodes, -1);
    number[0] = 0;
    for (int j = 0; j < n; ++j) {
      const Node& node = _nodes[static_cast<std::size_t>(j)];
      int at = number[static_cast<std::size_t>(j)] + 1;
      if (at <= 0) {
        oFailed = true;  // a node below no other
        return NodeArray();
      }
      for (int k = 0; k < 4; ++k) {
        if (node.count[k] != 0) continue;
        int& c = number[static_cast<std::size_t>(node.index[k])];
        if (c >= 0) {
          oFailed = true;  // a node below two others
          return NodeArray();
        }
        c = at;
        at += size[static_cast<std::size_t>(node.index[k])];
      }
    }
    // Every node below exactly one other and the root's subtree all of
    // them: the numbers are a permutation.
    auto copied = [&](int j) {
      Node node = _nodes[static_cast<std::size_t>(j)];
      for (int k = 0; k < 4; ++k)
        if (node.count[k] == 0) node.index[k] = number[static_cast<std::size_t>(node.index[k])];
      return node;
    };
    constexpr int kChunk = 4096;
    if (n >= 4 * kChunk && !KVXTaskParallel::IsSerial() && KVXTaskParallel::GetConcurrency() > 1) {
      // On the workers: the nodes scattered to their numbers chunk by chunk
      // into an array left unset (each entry is written once); the chunks
      // write apart.
      out.resize(nbNodes);
      KVXTaskParallel::For((n + kChunk - 1) / kChunk, [&](std::int64_t iChunk) {
        const int begin = static_cast<int>(iChunk) * kChunk, end = std::min(n, begin + kChunk);
        for (int j = begin; j < end; ++j)
          out[static_cast<std::size_t>(number[static_cast<std::size_t>(j)])] = copied(j);
      });
      return out;
    }
    // On one thread: the node of each new number in turn, appended, so that
    // the copy is written in order and never cleared first. Which node that
    // is comes from the numbers, known before any node is copied: its lines
    // are asked for some nodes ahead, rather than each copy waiting on the
    // node the one before names (as a walk down the tree does).
    std::vector<int> source(nbNodes);
    for (int j = 0; j < n; ++j) source[static_cast<std::size_t>(number[static_cast<std::size_t>(j)])] = j;
    out.reserve(nbNodes);
    constexpr int kAhead = 16;
    for (int p = 0; p < n; ++p) {
      if (p + kAhead < n) {
        const char* lines = reinterpret_cast<const char*>(_nodes.data() + source[static_cast<std::size_t>(p + kAhead)]);
        __builtin_prefetch(lines);
        __builtin_prefetch(lines + 64);
      }
      out.push_back(copied(source[static_cast<std::size_t>(p)]));
    }
  } catch (const std::bad_alloc&) {
    oFailed = true;
    return NodeArray();
  }
  return out;
}
