#pragma once
// Spatial index over numbered elements (triangles, bars, anything with a box):
// a bounding-volume hierarchy whose nodes are the "voxels" of the tree.
//
// Use: make a blank tree with CreateBlankVoxelTree, construct a derived tree
// over it (the derived class says how to get an element's box, GetElementBox),
// AddElement every element, then ClassifyVoxelStradlers once to build the
// hierarchy. Queries then find the elements near a segment.
//
// Build: binned surface-area heuristic, top down with an explicit work list
// (no recursion), O(n log n) for n elements; below a depth of 48 the split
// falls back to the median, so the depth stays under 48 + log2(n). The binary
// tree is then collapsed into nodes of four children, stored flat, which a
// walk tests four at a time; boxes are kept in single precision, rounded
// outward, so a stored box always contains the element boxes below it.
//
// Queries are const and may run on several threads at once once the tree is
// built. Elements whose box is empty, not finite or beyond the range of
// single precision (a coordinate above 3.4e38 in magnitude) are never found.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXLargeBlock.h"
#include "KVXMathVector.h"
#include "KVXPolyRayTriangleIntersector.h"
#include "KVXResult.h"

class KVXPolyVoxelHybridTree {
 public:
  // A vector whose resize leaves new values unset (every entry is written
  // before it is read), for the per-element arrays of the build. Its memory
  // comes from KVXLargeBlock: a large array is then in huge pages, and one
  // given back is kept for the next build rather than faulted in anew.
  template <class T>
  struct UnsetAllocator : KVXLargeBlock::Allocator<T> {
    template <class U>
    struct rebind {
      using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* iWhere) noexcept(std::is_nothrow_default_constructible_v<U>) {
      ::new (static_cast<void*>(iWhere)) U;
    }
    template <class U, class... A>
    void construct(U* iWhere, A&&... iArgs) {
      ::new (static_cast<void*>(iWhere)) U(std::forward<A>(iArgs)...);
    }
  };
  // The points O + t D for t from 0 to the length (in units of D).
  class Segment {
   public:
    Segment(const KVXMathPoint& iOrigin, const KVXMathVector& iDirection, double iLength)
        : _o{iOrigin.GetX(), iOrigin.GetY(), iOrigin.GetZ()},
          _d{iDirection.GetX(), iDirection.GetY(), iDirection.GetZ()},
          _length(iLength) {}
    KVXMathPoint GetOrigin() const { return KVXMathPoint(_o); }
    KVXMathVector GetDirection() const { return {_d[0], _d[1], _d[2]}; }
    double GetLength() const { return _length; }
    const double* GetOriginCoords() const { return _o; }
    const double* GetDirectionCoords() const { return _d; }

    // The segment-triangle test of KVXPolyRayTriangleIntersector::Intersect
    // (hits from 0 to the length, the tolerance widening the triangle). On a
    // hit, writes ioResult and oOnTriangle (whether the origin lies on the
    // triangle) and returns true; otherwise leaves both alone. A zero
    // direction gives no hit.
    bool IsIntersectingWithTriangle(const KVXMathPoint& iP1, const KVXMathPoint& iP2, const KVXMathPoint& iP3,
                                    double iTolerance, KVXPolyRayTriangleIntersector::Result& ioResult,
                                    bool& oOnTriangle) const {
      double p1[3], p2[3], p3[3];
      iP1.GetCoord(p1);
      iP2.GetCoord(p2);
      iP3.GetCoord(p3);
      return IsIntersectingWithTriangle(p1, p2, p3, iTolerance, ioResult, oOnTriangle);
    }
    bool IsIntersectingWithTriangle(const double iP1[3], const double iP2[3], const double iP3[3],
                                    double iTolerance, KVXPolyRayTriangleIntersector::Result& ioResult,
                                    bool& oOnTriangle) const {
      if (!(_d[0] != 0.0 || _d[1] != 0.0 || _d[2] != 0.0)) return false;
      return KVXPolyRayTriangleIntersector::Intersect(_o, _d, _length, iP1, iP2, iP3, iTolerance,
                                                      ioResult.parameter, ioResult.weights, oOnTriangle);
    }

   private:
    double _o[3];
    double _d[3];
    double _length;
  };

  // Walks the elements of the leaves that a query reached, each element once,
  // in no defined order. Made by the tree; the caller deletes it. The tree
  // must outlive it.
  class FilteredIterator {
   public:
    virtual ~FilteredIterator() = default;
    virtual void Begin() = 0;
    virtual bool End() const = 0;
    virtual void Next() = 0;
    // The current element (0 at the end).
    virtual int GetCurrentElement() const = 0;
  };

  // A blank tree for about iNbElements elements inside iBox, to construct a
  // derived tree over. ioPrecision: on input the coarsest box precision the
  // caller accepts (KVXMathInfinite: any); on output the largest amount by
  // which a stored box may exceed the box it stands for (from the rounding to
  // single precision). Null when the arguments make no tree (negative count,
  // box not finite). The caller deletes it.
  static KVXPolyVoxelHybridTree* CreateBlankVoxelTree(int iNbElements, const KVXMathBox& iBox,
                                                      double& ioPrecision);

  // Whether builds may bin and choose their splits, and AddElements round its
  // boxes, on 256-bit registers where the processor has them (the default; the
  // tree and the stored boxes are the same either way). For tests that compare
  // the two paths. Returns the previous setting.
  static bool SetWideBuild(bool iOn);

  // Whether builds choose the splits of ranges of a few elements from the
  // elements directly rather than by filling and sweeping the bins (the
  // default; the tree is the same either way). For tests that compare the
  // two. Returns the previous setting.
  static bool SetSmallRangeShortcut(bool iOn);

  // Whether builds on the 256-bit path sweep, for ranges of one bin set, the
  // bins that hold elements only rather than every bin (the default; the
  // tree is the same either way). For tests that compare the two. Returns the
  // previous setting.
  static bool SetFilledBinsSweep(bool iOn);

  // Whether the one-thread partition of a split compares each centroid with
  // the least coordinate of the elements bound right (LeastCoordinateAtPosition),
  // found once per split, rather than working out each centroid's position
  // (the default; the tree is the same either way). For tests that compare
  // the two. Returns the previous setting.
  static bool SetPartitionThreshold(bool iOn);

  // Whether the one-thread partition of a split of fewer than 32 elements on
  // the 256-bit path takes each element's side into a mask in one pass and
  // moves the elements from it, rather than by the scans from both ends (the
  // default; the tree is the same either way). For tests that compare the
  // two. Returns the previous setting.
  static bool SetMaskPartition(bool iOn);

  // Whether the 256-bit fill of two bin sets over a large range keeps the
  // boxes and counts of the elements met since a bin changed in registers and
  // grows the bins by them at once (the default; the tree is the same either
  // way). For tests that compare the two. Returns the previous setting.
  static bool SetRunningBinFill(bool iOn);

  // The least float x whose position (x - iLow) * iScale, in single
  // precision, is at least iPosition; +infinity when no finite x has one, for
  // iLow finite and iScale positive and finite. For tests.
  static float LeastCoordinateAtPosition(float iLow, float iScale, float iPosition);

  virtual ~KVXPolyVoxelHybridTree();

  // The box of an element, asked once by AddElement. The blank tree has no
  // elements of its own and answers KVX_E_NOTIMPL.
  virtual KVXResult GetElementBox(int iElement, KVXMathBox& oBox);

  // Adds an element (its box from GetElementBox, whose failure is returned and
  // adds nothing). Elements added after ClassifyVoxelStradlers are found only
  // after the next ClassifyVoxelStradlers.
  KVXResult AddElement(int iElement);
  // The boxes of elements for AddElements, asked in batches: Get writes those
  // of the elements at positions iFirst .. iFirst + iCount - 1 of the list
  // given to AddElements, as lo x, y, z, hi x, y, z. Called on several
  // threads at once for large lists.
  class ElementBoxes {
   public:
    virtual void Get(int iFirst, int iCount, double (*oBoxes)[6]) const = 0;

   protected:
    ~ElementBoxes() = default;
  };
  // AddElement for each of the iCount elements of iElements in turn, with the
  // boxes of iBoxes in place of GetElementBox: the same tree as those calls
  // with GetElementBox answering those boxes. 0, or KVX_E_OUTOFMEMORY
  // (nothing added).
  KVXResult AddElements(int iCount, const int* iElements, const ElementBoxes& iBoxes);
  // AddElements for elements that are triangles given by arrays: element e
  // has the vertices iVertices[3 (e - 1) + k] for k = 0, 1, 2, and vertex v
  // the coordinates iPositions[3 (v - 1) + a] for a = 0, 1, 2 (every one of
  // them readable). An element's box is that of its three corners in corner
  // order (KVXMathBox::AddInside's, which a NaN coordinate leaves as it was),
  // worked out and rounded outward in one pass over the elements: the stored
  // boxes of AddElements with those boxes. 0, or KVX_E_OUTOFMEMORY (nothing
  // added).
  KVXResult AddTriangles(int iCount, const int* iElements, const int* iVertices, const double* iPositions);
  // Builds the hierarchy over every element added so far. 0, or
  // KVX_E_OUTOFMEMORY (the tree then finds nothing).
  KVXResult ClassifyVoxelStradlers();

  // Every element whose box comes within iTolerance of the segment, each once,
  // among others of the same leaves. Null on an allocation failure.
  FilteredIterator* GetSegmentFilteredIterator(const Segment& iSegment, double iTolerance) const;

  // The same query for callers that want no iterator object: calls the
  // visitor's Visit(iFirstSlot, iCount) (or iVisitor(iFirstSlot, iCount)) for
  // each leaf the segment reaches within iTolerance, the leaf holding the slots
  // iFirstSlot .. iFirstSlot + iCount - 1 (see GetSlotElement). A visitor
  // returning false stops the walk. Returns false when it was stopped.
  // Prefetch (or iPrefetcher) is told of each leaf as soon as it is found, so
  // that it can start loading what the visitor will read; the visitor then
  // sees the leaf a few leaves later. The template form runs the walk inline
  // in the caller, so that the visitor's code is compiled into it; both forms
  // visit the same leaves in the same order.
  class LeafVisitor {
   public:
    virtual bool Visit(int iFirstSlot, int iCount) = 0;
    virtual void Prefetch(int iFirstSlot, int iCount) = 0;

   protected:
    ~LeafVisitor() = default;
  };
  bool VisitSegmentLeaves(const Segment& iSegment, double iTolerance, LeafVisitor& ioVisitor) const;
  template <class Visitor, class Prefetcher>
  bool VisitSegmentLeaves(const Segment& iSegment, double iTolerance, Visitor&& iVisitor,
                          Prefetcher&& iPrefetcher) const;
  template <class Visitor>
  bool VisitSegmentLeaves(const Segment& iSegment, double iTolerance, Visitor&& iVisitor) const {
    return VisitSegmentLeaves(iSegment, iTolerance, iVisitor, [](int, int) {});
  }

  // After ClassifyVoxelStradlers the elements sit in slots 0 .. GetNbSlots() - 1,
  // in leaf order. GetSlotAddIndex gives the position (from 0) in the order of
  // the AddElement calls of the element in a slot.
  int GetNbSlots() const { return static_cast<int>(_slots.size()); }
  int GetSlotElement(int iSlot) const { return _elements[static_cast<std::size_t>(_slots[static_cast<std::size_t>(iSlot)])]; }
  int GetSlotAddIndex(int iSlot) const { return _slots[static_cast<std::size_t>(iSlot)]; }

  int GetNbElements() const { return static_cast<int>(_elements.size()); }
  // Nodes of four children.
  int GetNbNodes() const;
  // Levels of the binary build (0 for an empty tree, 1 for a single leaf); the
  // four-wide tree has at most as many.
  int GetDepth() const { return _depth; }
  const KVXMathBox& GetBox() const { return _box; }
  double GetPrecision() const { return _precision; }

  // The walk's stack never holds more than this (see the depth bound above:
  // at most three children wait per level).
  static constexpr int kMaxStack = 256;

  // A node of the walk: four children side by side (128 bytes, two cache
  // lines), their boxes stored axis by axis so that one node test checks the
  // four at once. Rows of box: lo x, hi x, lo y, hi y, lo z, hi z. A child
  // with count > 0 is a leaf holding count slots from index; count 0 is the
  // inner node at index; count -1 an unused child (its box is inverted and
  // never met).
  struct alignas(64) Node {
    float box[6][4];
    std::int32_t index[4];
    std::int32_t count[4];
  };
  // Every node of an array is written before it is read: a resize leaves them
  // unset.
  using NodeArray = std::vector<Node, UnsetAllocator<Node>>;
  // Ray data for the node test: origin shifted by the margin toward each
  // slab's near and far planes, inverse direction, and which row of a node's
  // boxes is the near one per axis.
  struct RayPre {
    float nearOff[3], farOff[3], inv[3];
    int nearRow[3], farRow[3];
    float tMin, tMax;
    bool valid;
  };
  bool PrepareRay(const Segment& iSegment, double iTolerance, RayPre& oRay) const;
  // Bit k set when the ray meets child k of the node.
  static unsigned HitsNode(const Node& iNode, const RayPre& iRay) {
    using V = float __attribute__((vector_size(16)));
    using M = std::int32_t __attribute__((vector_size(16)));
    auto row = [&](int r) {
      V v;
      std::memcpy(&v, iNode.box[r], sizeof(v));
      return v;
    };
    auto vmax = [](V a, V b) { return a > b ? a : b; };
    auto vmin = [](V a, V b) { return a < b ? a : b; };
    const V tx0 = (row(iRay.nearRow[0]) - iRay.nearOff[0]) * iRay.inv[0];
    const V ty0 = (row(iRay.nearRow[1]) - iRay.nearOff[1]) * iRay.inv[1];
    const V tz0 = (row(iRay.nearRow[2]) - iRay.nearOff[2]) * iRay.inv[2];
    const V tx1 = (row(iRay.farRow[0]) - iRay.farOff[0]) * iRay.inv[0];
    const V ty1 = (row(iRay.farRow[1]) - iRay.farOff[1]) * iRay.inv[1];
    const V tz1 = (row(iRay.farRow[2]) - iRay.farOff[2]) * iRay.inv[2];
    const V tMin = {iRay.tMin, iRay.tMin, iRay.tMin, iRay.tMin};
    const V tMax = {iRay.tMax, iRay.tMax, iRay.tMax, iRay.tMax};
    const V tn = vmax(vmax(tx0, ty0), vmax(tz0, tMin));
    const V tf = vmin(vmin(tx1, ty1), vmin(tz1, tMax));
    const M m = tn <= tf;
    return (static_cast<unsigned>(m[0]) & 1u) | (static_cast<unsigned>(m[1]) & 2u) |
           (static_cast<unsigned>(m[2]) & 4u) | (static_cast<unsigned>(m[3]) & 8u);
  }
  const Node* GetNodes() const;
  // The nodes of GetNodes renumbered depth first for the walk: each node is
  // followed by the subtree of its first inner child (in lane order), then by
  // those of the others, so that a walk going down to the first child met
  // reads the node after the one it left. Children, leaves and boxes as they
  // were: a walk over the copy tests the same boxes and meets the same leaves
  // in the same order. Empty for an empty tree, and (oFailed) on an
  // allocation failure or nodes not numbered as the build numbers them (each
  // after its parent). Made after the build; a new build leaves it stale.
  NodeArray MakeDepthFirstNodes(bool& oFailed) const;
  // With iOn, the builds (ClassifyVoxelStradlers) make that copy as they
  // write the nodes, and keep it for TakeDepthFirstNodes.
  void SetKeepDepthFirstNodes(bool iOn) { _keepDepthFirst = iOn; }
  // MakeDepthFirstNodes's copy: the one the last build kept (handed over
  // once), or else made now.
  NodeArray TakeDepthFirstNodes(bool& oFailed);
  // The template walk over iNodes: GetNodes() or a copy of them made by
  // MakeDepthFirstNodes on this tree (the same leaves in the same order).
  template <class Visitor, class Prefetcher>
  bool VisitSegmentLeaves(const Node* iNodes, const Segment& iSegment, double iTolerance, Visitor&& iVisitor,
                          Prefetcher&& iPrefetcher) const {
    return VisitSegmentLeaves(iNodes, iSegment, iTolerance, iVisitor, iPrefetcher,
                              [&](int iFirst, int iCount, int iNextFirst, int iNextCount) {
                                return iVisitor(iFirst, iCount) && iVisitor(iNextFirst, iNextCount);
                              });
  }
  // The same walk, handing the leaves still waiting when it ends two at a
  // time to iTwoLeaves(iFirstSlot, iCount, iNextFirstSlot, iNextCount), which
  // must be iVisitor on the first leaf, then (unless that stopped the walk)
  // on the next: a caller can test the two leaves' elements together. An odd
  // last one goes to iVisitor.
  template <class Visitor, class Prefetcher, class TwoLeaves>
  bool VisitSegmentLeaves(const Node* iNodes, const Segment& iSegment, double iTolerance, Visitor&& iVisitor,
                          Prefetcher&& iPrefetcher, TwoLeaves&& iTwoLeaves) const;

 private:
  using V4f = float __attribute__((vector_size(16)));
  using V4i = std::int32_t __attribute__((vector_size(16)));
  // Lane k's bit from the sign bit of lane k.
  static unsigned LaneBits(V4i iMask) {
#if defined(__SSE__)
    return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<V4f>(iMask)));
#else
    return (static_cast<unsigned>(iMask[0]) & 1u) | (static_cast<unsigned>(iMask[1]) & 2u) |
           (static_cast<unsigned>(iMask[2]) & 4u) | (static_cast<unsigned>(iMask[3]) & 8u);
#endif
  }
  static V4i Counts(const Node& iNode) {
    V4i c;
    std::memcpy(&c, iNode.count, sizeof(c));
    return c;
  }
  // Lanes holding a leaf, lanes holding an inner node.
  static unsigned LeafLanes(const Node& iNode) {
    const V4i zero = {0, 0, 0, 0};
    return LaneBits(Counts(iNode) > zero);
  }
  static unsigned InnerLanes(const Node& iNode) {
    const V4i zero = {0, 0, 0, 0};
    return LaneBits(Counts(iNode) == zero);
  }
  // RayPre's values with axis a in lane a of each vector (the fourth lane
  // unused), as PrepareRayLanes works them out.
  struct RayLanes {
    V4f nearOff, farOff, inv;
    V4i nearRow, farRow;
    float tMin, tMax;
  };
  // PrepareRay's work, the three axes at once; PrepareRay stores its lanes.
  bool PrepareRayLanes(const Segment& iSegment, double iTolerance, RayLanes& oRay) const;
  // The ray of HitsNode (from PrepareRayLanes) with every value spread over
  // the four lanes and the rows as byte offsets in a node. Each slab distance
  // is worked out as (offset - row) * -inv rather than (row - offset) * inv,
  // so that the row is read by the subtraction itself: the same value (both
  // roundings are symmetric in sign; a zero may change sign, which no
  // comparison sees), so the same lanes are met.
  struct WideRay {
    explicit WideRay(const RayLanes& iRay) {
      auto spread = [](const V4f& iV, auto iLane) {
        constexpr int k = decltype(iLane)::value;
        return __builtin_shufflevector(iV, iV, k, k, k, k);
      };
      using L0 = std::integral_constant<int, 0>;
      using L1 = std::integral_constant<int, 1>;
      using L2 = std::integral_constant<int, 2>;
      nearOff[0] = spread(iRay.nearOff, L0{});
      nearOff[1] = spread(iRay.nearOff, L1{});
      nearOff[2] = spread(iRay.nearOff, L2{});
      farOff[0] = spread(iRay.farOff, L0{});
      farOff[1] = spread(iRay.farOff, L1{});
      farOff[2] = spread(iRay.farOff, L2{});
      const V4f minusInv = -iRay.inv;
      inv[0] = spread(minusInv, L0{});
      inv[1] = spread(minusInv, L1{});
      inv[2] = spread(minusInv, L2{});
      const V4i nearBytes = iRay.nearRow * static_cast<int>(sizeof(V4f));
      const V4i farBytes = iRay.farRow * static_cast<int>(sizeof(V4f));
      for (int a = 0; a < 3; ++a) {
        nearRow[a] = nearBytes[a];
        farRow[a] = farBytes[a];
      }
      tMin = V4f{iRay.tMin, iRay.tMin, iRay.tMin, iRay.tMin};
      tMax = V4f{iRay.tMax, iRay.tMax, iRay.tMax, iRay.tMax};
    }
    unsigned Hits(const Node& iNode) const {
      const char* base = reinterpret_cast<const char*>(iNode.box);
      auto row = [&](int iOffset) {
        V4f v;
        std::memcpy(&v, base + iOffset, sizeof(v));
        return v;
      };
      auto vmax = [](V4f a, V4f b) { return a > b ? a : b; };
      auto vmin = [](V4f a, V4f b) { return a < b ? a : b; };
      const V4f tx0 = (nearOff[0] - row(nearRow[0])) * inv[0];
      const V4f ty0 = (nearOff[1] - row(nearRow[1])) * inv[1];
      const V4f tz0 = (nearOff[2] - row(nearRow[2])) * inv[2];
      const V4f tx1 = (farOff[0] - row(farRow[0])) * inv[0];
      const V4f ty1 = (farOff[1] - row(farRow[1])) * inv[1];
      const V4f tz1 = (farOff[2] - row(farRow[2])) * inv[2];
      const V4f tn = vmax(vmax(tx0, ty0), vmax(tz0, tMin));
      const V4f tf = vmin(vmin(tx1, ty1), vmin(tz1, tMax));
      return LaneBits(tn <= tf);
    }
    // inv: minus RayPre's inverse direction.
    V4f nearOff[3], farOff[3], inv[3], tMin, tMax;
    int nearRow[3], farRow[3];
  };

 public:

 protected:
  // A tree with the settings of a blank tree and the precision it gave.
  KVXPolyVoxelHybridTree(const KVXPolyVoxelHybridTree& iBlank, double iPrecision);
  KVXPolyVoxelHybridTree& operator=(const KVXPolyVoxelHybridTree&) = delete;

 public:
  template <class T>
  using ResizedUnset = std::vector<T, UnsetAllocator<T>>;

 private:
  KVXPolyVoxelHybridTree(int iNbElements, const KVXMathBox& iBox, double iPrecision);
  static float Max(float a, float b) { return a > b ? a : b; }
  static float Min(float a, float b) { return a < b ? a : b; }

  KVXMathBox _box;
  int _expected = 0;
  double _precision = 0.0;
  int _depth = 0;
  // Largest absolute coordinate of any stored box: sets the margin that keeps
  // the single-precision node test conservative.
  double _maxAbs = 0.0;

  ResizedUnset<int> _elements;      // in AddElement order
  ResizedUnset<float> _boxes;       // 6 per element (lo xyz, hi xyz, rounded outward)
  ResizedUnset<int> _slots;         // leaf order -> AddElement position
  // Large trees in huge pages (see KVXLargeBlock): fewer translation misses
  // on the walk's node loads.
  NodeArray _nodes;
  bool _keepDepthFirst = false;
  NodeArray _depthFirstNodes;  // kept by the last build, until taken
};

// In the header, so that a walk compiled into its caller (VisitSegmentLeaves)
// sets up its ray without a call, its values left in registers.
inline bool KVXPolyVoxelHybridTree::PrepareRayLanes(const Segment& iSegment, double iTolerance,
                                                    RayLanes& oRay) const {
  const double* o = iSegment.GetOriginCoords();
  const double* d = iSegment.GetDirectionCoords();
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double oMax = std::max(std::fabs(o[0]), std::max(std::fabs(o[1]), std::fabs(o[2])));
  if (!(dd > 0.0 && dd < DBL_MAX && oMax < DBL_MAX)) return false;  // false for NaN too
  // The node test runs in single precision on boxes already rounded outward.
  // Its errors (origin rounding, the subtraction and the product) stay below a
  // few units in the last place of the largest coordinate involved; growing
  // every box by this margin plus the tolerance keeps the test conservative.
  const double margin = std::max(iTolerance, 0.0) + (oMax + _maxAbs) * 0x1p-19;
  // The walk runs along the unit direction: its parameter is the segment's
  // times the length of D.
  const double len = std::sqrt(dd);
  // The three axes at once, axis a in lane a (the fourth lane a unit
  // component at 0, never read): each lane rounded on its own, so the same
  // values as one axis at a time. Which way the ray runs along an axis (the
  // sign bit of its component) picks between values by masks rather than by
  // a branch: the sign of a random direction is not predictable.
  using V4d = double __attribute__((vector_size(32)));
  using V4l = std::int64_t __attribute__((vector_size(32)));
  const V4d dv = {d[0], d[1], d[2], 1.0};
  const V4d ov = {o[0], o[1], o[2], 0.0};
  const V4l signBit = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  const V4l dBits = reinterpret_cast<V4l>(dv);
  // Finite even for a zero component (below 1e-30), so that 0 * inv never
  // makes a NaN: 1e30 with the component's sign.
  const V4d huge = reinterpret_cast<V4d>(reinterpret_cast<V4l>(V4d{1e30, 1e30, 1e30, 1e30}) | (dBits & signBit));
  const double tiny = 1e-30 * len;
  const V4l small = reinterpret_cast<V4d>(dBits & ~signBit) < V4d{tiny, tiny, tiny, tiny};
  // Worked out in every lane (a small component's quotient is not kept).
  const V4d quotient = V4d{len, len, len, len} / dv;
  const V4d inv = reinterpret_cast<V4d>((reinterpret_cast<V4l>(huge) & small) |
                                        (reinterpret_cast<V4l>(quotient) & ~small));
  oRay.inv = __builtin_convertvector(inv, V4f);
  // The origin moved toward the near planes (forward: + margin) and the far
  // ones; the lanes of a backward axis (all ones in back: the conversion to
  // single precision keeps the sign of a finite value) swap the two.
  const V4d marginv = {margin, margin, margin, margin};
  const V4i forward = reinterpret_cast<V4i>(__builtin_convertvector(ov + marginv, V4f));
  const V4i backward = reinterpret_cast<V4i>(__builtin_convertvector(ov - marginv, V4f));
  const V4i back = reinterpret_cast<V4i>(__builtin_convertvector(dv, V4f)) >> 31;
  oRay.nearOff = reinterpret_cast<V4f>((backward & back) | (forward & ~back));
  oRay.farOff = reinterpret_cast<V4f>((forward & back) | (backward & ~back));
  // Rows 2 a (lo) and 2 a + 1 (hi), swapped on a backward axis (back is -1).
  oRay.nearRow = V4i{0, 2, 4, 6} - back;
  oRay.farRow = V4i{1, 3, 5, 7} + back;
  oRay.tMin = static_cast<float>(-margin);
  const double tMax = (iSegment.GetLength() * len + margin) * (1.0 + 0x1p-20);
  oRay.tMax = tMax >= FLT_MAX ? std::numeric_limits<float>::infinity() : static_cast<float>(tMax);
  return true;
}

inline bool KVXPolyVoxelHybridTree::PrepareRay(const Segment& iSegment, double iTolerance, RayPre& oRay) const {
  RayLanes lanes;
  oRay.valid = PrepareRayLanes(iSegment, iTolerance, lanes);
  if (!oRay.valid) return false;
  for (int a = 0; a < 3; ++a) {
    oRay.nearOff[a] = lanes.nearOff[a];
    oRay.farOff[a] = lanes.farOff[a];
    oRay.inv[a] = lanes.inv[a];
    oRay.nearRow[a] = lanes.nearRow[a];
    oRay.farRow[a] = lanes.farRow[a];
  }
  oRay.tMin = lanes.tMin;
  oRay.tMax = lanes.tMax;
  return true;
}

template <class Visitor, class Prefetcher>
bool KVXPolyVoxelHybridTree::VisitSegmentLeaves(const Segment& iSegment, double iTolerance, Visitor&& iVisitor,
                                                Prefetcher&& iPrefetcher) const {
  return VisitSegmentLeaves(GetNodes(), iSegment, iTolerance, iVisitor, iPrefetcher);
}

template <class Visitor, class Prefetcher, class TwoLeaves>
bool KVXPolyVoxelHybridTree::VisitSegmentLeaves(const Node* iNodes, const Segment& iSegment, double iTolerance,
                                                Visitor&& iVisitor, Prefetcher&& iPrefetcher,
                                                TwoLeaves&& iTwoLeaves) const {
  RayLanes lanes;
  if (!iNodes || !PrepareRayLanes(iSegment, iTolerance, lanes)) return true;
  // Held in locals that nothing else can reach, so that they stay in
  // registers across the visitor's calls.
  const WideRay ray(lanes);
  const Node* const nodes = iNodes;
  // Past the top, room for the entries a push writes without keeping them.
  // The top is as wide as an address, so that indexing the stack with it
  // needs no sign extension.
  int stack[kMaxStack + 4];
  std::size_t top = 0;
  const Node* current = nodes;
  // Leaves found but not yet visited (a ring): the prefetcher starts their
  // loads, the walk goes on, and they are visited a few leaves later. A
  // node's leaves all go into the ring first (room for kDelay and the four
  // of a node), then the oldest are visited down to kDelay waiting: the
  // visitor sees the leaves in the order they are found, and runs outside
  // the lane loop, which then keeps its values in registers. With twelve
  // waiting, nearly every cast (a ray meets about four leaves when it meets
  // any) visits all its leaves after the walk, two at a time, and the check
  // below is seldom passed.
  constexpr unsigned kDelay = 12;
  constexpr unsigned kRing = 16;
  static_assert(kRing >= kDelay + 4 && (kRing & (kRing - 1)) == 0);
  int pendingFirst[kRing], pendingCount[kRing];
  unsigned head = 0, tail = 0;
  for (;;) {
    const Node& n = *current;
    // Start the loads of every inner child's node (both lines) as soon as
    // the node is here, before its test: the child walked next and those
    // that wait are among them, so that the next node's miss overlaps this
    // node's test and choice instead of following them. The lanes are not
    // masked by the test, which would put it back in front of the loads; a
    // leaf or unused lane asks for the root (index 0), loaded already.
    {
      V4i index;
      std::memcpy(&index, n.index, sizeof(index));
      const V4i zero = {0, 0, 0, 0};
      const V4i child = index & (Counts(n) == zero);
      // The children's byte offsets, two lanes of 64 bits at a time: each
      // index (not negative) with a zero in the upper half of its lane, on
      // the side the platform's byte order puts it.
      using V2l = std::int64_t __attribute__((vector_size(16)));
      constexpr bool kLittle = std::endian::native == std::endian::little;
      const V2l low = reinterpret_cast<V2l>(kLittle ? __builtin_shufflevector(child, zero, 0, 4, 1, 5)
                                                    : __builtin_shufflevector(child, zero, 4, 0, 5, 1))
                      << 7;
      const V2l high = reinterpret_cast<V2l>(kLittle ? __builtin_shufflevector(child, zero, 2, 6, 3, 7)
                                                     : __builtin_shufflevector(child, zero, 6, 2, 7, 3))
                       << 7;
      static_assert(sizeof(Node) == 128);
      const char* const base = reinterpret_cast<const char*>(nodes);
      __builtin_prefetch(base + low[0]);
      __builtin_prefetch(base + low[0] + 64);
      __builtin_prefetch(base + low[1]);
      __builtin_prefetch(base + low[1] + 64);
      __builtin_prefetch(base + high[0]);
      __builtin_prefetch(base + high[0] + 64);
      __builtin_prefetch(base + high[1]);
      __builtin_prefetch(base + high[1] + 64);
    }
    const unsigned mask = ray.Hits(n);
    if (mask != 0) {
      // The leaves met, in lane order. Only a node with a leaf met can take
      // the ring past kDelay waiting: the others skip the check.
      if (unsigned leaves = mask & LeafLanes(n); leaves != 0) {
        do {
          const int k = std::countr_zero(leaves);
          const int first = n.index[k], count = n.count[k];
          iPrefetcher(first, count);
          pendingFirst[tail % kRing] = first;
          pendingCount[tail % kRing] = count;
          ++tail;
          leaves &= leaves - 1;
        } while (leaves != 0);
        while (tail - head > kDelay) [[unlikely]] {
          if (!iVisitor(pendingFirst[head % kRing], pendingCount[head % kRing])) return false;
          ++head;
        }
      }
      // The inner children met: the first in lane order is walked next, the
      // others wait on the stack in lane order (the last on top).
      const unsigned inner = mask & InnerLanes(n);
      if (inner != 0) {
        const unsigned rest = inner & (inner - 1);
        current = nodes + n.index[std::countr_zero(inner)];
        // The node after it: in a depth-first copy (MakeDepthFirstNodes) its
        // own first inner child, loaded while it arrives rather than after
        // (past the last node, a prefetch of nothing: it never faults).
        {
          const char* const after = reinterpret_cast<const char*>(current + 1);
          __builtin_prefetch(after);
          __builtin_prefetch(after + 64);
        }
        // Written in every lane, kept only where the lane waits: no branch on
        // which children were met. Lane 0 never waits (it is the first met
        // whenever it is met).
        stack[top] = n.index[1];
        top += (rest >> 1) & 1u;
        stack[top] = n.index[2];
        top += (rest >> 2) & 1u;
        stack[top] = n.index[3];
        top += (rest >> 3) & 1u;
        continue;
      }
    }
    if (top == 0) break;
    current = nodes + stack[--top];
  }
  for (; tail - head >= 2; head += 2)
    if (!iTwoLeaves(pendingFirst[head % kRing], pendingCount[head % kRing], pendingFirst[(head + 1) % kRing],
                    pendingCount[(head + 1) % kRing]))
      return false;
  if (head != tail && !iVisitor(pendingFirst[head % kRing], pendingCount[head % kRing])) return false;
  return true;
}
