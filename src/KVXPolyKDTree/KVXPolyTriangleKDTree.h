#pragma once
// KD-tree of triangles (by index and corner positions). Each triangle is
// carried down the tree as a convex polygon, the triangle clipped to the box of
// the subtree it is in, and filed in every leaf that its own part reaches,
// widened by the tolerance. Cuts are chosen by counting polygon extents in
// buckets along each axis. Queries return candidates: every triangle filed in a
// leaf that the query shape reaches, widened by the query distance; nothing is
// measured.
//
// The tree is built once (Build), then kept in step with AddTriangle,
// RemoveTriangle and UpdateTriangle; insertions set the touched flags of the
// leaves they grow, which KVXPolyMeshTriangleKDTree::Update later splits.
// Edits must not run alongside any other use of the tree; queries may run on
// several threads at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyBaseKDTree.h"
#include "KVXPolySet.h"

class KVXPolyMeshTriangleKDTree;

namespace PolyTriangleKDTree {

// Axis-aligned box: corner[0] low, corner[1] high.
struct Box {
  double corner[2][3];
};

// A bar; an empty segment has every coordinate set to the NaN 0x7FF0000000000001.
struct Segment {
  double p[2][3];
  static Segment Empty();
  bool IsEmpty() const;
};

// A triangle clipped to a box: its index, then a convex polygon whose points
// are kept with their bounding box. Up to 7 points live inline; an 8th moves
// them to the heap.
class TrianglePolygon {
 public:
  TrianglePolygon() = default;
  // The triangle's three corners in order, with their box.
  TrianglePolygon(int iTriangle, const KVXMathPoint (&iCorners)[3]);
  TrianglePolygon(const TrianglePolygon& iOther);
  TrianglePolygon(TrianglePolygon&& ioOther) noexcept;
  TrianglePolygon& operator=(const TrianglePolygon& iOther);
  TrianglePolygon& operator=(TrianglePolygon&& ioOther) noexcept;
  ~TrianglePolygon();

  int GetTriangle() const { return _triangle; }
  void SetTriangle(int iTriangle) { _triangle = iTriangle; }
  std::uint32_t GetCount() const { return _count; }
  std::uint32_t GetCapacity() const { return _capacity; }
  bool IsOnHeap() const { return _heap != nullptr; }
  const double* GetPoint(std::uint32_t i) const { return Entries()[i + 2]; }
  const double* GetLow() const { return Entries()[0]; }
  const double* GetHigh() const { return Entries()[1]; }

  // Appends a point (the box is not updated); false when out of memory.
  bool AddPoint(const double iPoint[3]);
  // Drops every point; storage is kept.
  void Clear() { _count = 0; }
  // Box of the points (NaN when there is none).
  void ComputeBox();

  // Keeps the part with p[axis] >= value (iKeepHigh) or <= value, in place;
  // a point on the plane survives either clip. The box is not updated.
  bool ClipInPlace(int iAxis, double iValue, bool iKeepHigh);
  // The kept part into oClipped (box computed), without repeating a point
  // that lies exactly on the plane.
  bool ClipCopy(int iAxis, double iValue, bool iKeepHigh, TrianglePolygon& oClipped) const;

 private:
  double (*Entries())[3] { return _heap ? _heap : _inline; }
  const double (*Entries() const)[3] { return _heap ? _heap : _inline; }
  void ReleaseHeap();

  int _triangle = 0;
  std::uint32_t _count = 0;
  std::uint32_t _capacity = 7;
  double (*_heap)[3] = nullptr;  // capacity + 2 entries when set
  double _inline[9][3];
};

// Clips a bar to p[axis] >= value (iKeepHigh) or <= value: an end outside moves
// to the crossing point; both ends outside give the empty segment.
void ClipBar(Segment& ioBar, int iAxis, double iValue, bool iKeepHigh);
Segment ClipBarCopy(const Segment& iBar, int iAxis, double iValue, bool iKeepHigh);

// A leaf that UpdateTriangle will edit: insert the triangle there or remove it.
struct LeafToProcess {
  KVXPolyBaseKDTree<int>::Node* node;
  std::uint8_t side;
  bool insert;
};
struct LeafToProcessComparator {
  static std::size_t Hash(const LeafToProcess& iRecord);
  static bool Equal(const LeafToProcess& iA, const LeafToProcess& iB) {
    return iA.node == iB.node && iA.side == iB.side;
  }
};

}  // namespace PolyTriangleKDTree

template <class T>
class KVXPolyTriangleKDTree;

template <>
class KVXPolyTriangleKDTree<int> : public KVXPolyBaseKDTree<int> {
 public:
  using Box = PolyTriangleKDTree::Box;
  using TrianglePolygon = PolyTriangleKDTree::TrianglePolygon;
  using TriangleSet = Poly::Set<int, KVXComparator<int>, 31>;

  KVXPolyTriangleKDTree();
  ~KVXPolyTriangleKDTree() override;

  // How far polygons reach beyond a cut when they are split, bucketed and
  // walked (0 by default).
  void SetTolerance(double iTolerance) { _tolerance = iTolerance; }
  // A subtree of fewer than twice this many triangles is a leaf, and a cut
  // must leave at least this many wholly on each side (30 by default).
  void SetMinTriangleDelta(std::size_t iDelta) { _minTriangleDelta = iDelta; }
  // Buckets per axis for choosing a cut (100 by default; at least 1).
  void SetNumberOfBuckets(std::size_t iNumber);
  double GetTolerance() const { return _tolerance; }
  std::size_t GetMinTriangleDelta() const { return _minTriangleDelta; }
  std::size_t GetNumberOfBuckets() const { return _numberOfBuckets; }

  // Builds the tree once over ioPolygons (emptied) inside iBox, on the worker
  // threads when more than one worker is set. The root is always a node (with
  // no usable cut, x = 0). 0 or 1, 0x8007000E when out of memory, 0x80004005
  // when a worker's build failed or the tree is already built, or the code of
  // CheckSettings (nothing built).
  KVXResult Build(const Box& iBox, std::vector<TrianglePolygon>& ioPolygons);
  // 0x80070057 for settings no build can work with: a minimum triangle delta
  // of 0 (a cut would never stop splitting), more than kMaxNumberOfBuckets
  // buckets, a negative, infinite or NaN tolerance; 0 otherwise.
  KVXResult CheckSettings() const;
  static constexpr std::size_t kMaxNumberOfBuckets = 1u << 16;

  // Files the triangle in every leaf its polygon reaches, widened by the
  // tolerance. 0, 1 without a root, or the first failed insertion.
  KVXResult AddTriangle(int iTriangle, const KVXMathPoint (&iCorners)[3]);
  // The same walk with removal; the corners must be those the triangle was
  // filed under. A leaf without it ends the walk with 0x80004005 (leaves
  // reached before have already lost it).
  KVXResult RemoveTriangle(int iTriangle, const KVXMathPoint (&iCorners)[3]);
  // Moves the triangle from the leaves of its old shape to those of its new
  // shape, touching only the leaves that differ. Stops at the first failure.
  KVXResult UpdateTriangle(int iTriangle, const KVXMathPoint (&iOldCorners)[3], const KVXMathPoint (&iNewCorners)[3]);

  // Inserts into ioTriangles every triangle filed in a leaf that the bar (or
  // the triangle) reaches, widened by iDistance. The status of the last leaf
  // gathered (0 or 1), 1 without a root, or a failure.
  KVXResult GetTrianglesAroundBar(const KVXMathPoint iBar[2], double iDistance, TriangleSet& ioTriangles) const;
  KVXResult GetTrianglesAroundTriangle(const KVXMathPoint iCorners[3], double iDistance, TriangleSet& ioTriangles) const;

 private:
  friend class KVXPolyMeshTriangleKDTree;

  struct BuildJob {
    Node* parent;  // null for the root
    std::uint8_t side;
    Box box;
    std::vector<TrianglePolygon> polygons;
  };

  static std::size_t GetMin(std::size_t a, std::size_t b) { return a < b ? a : b; }
  // Counts, per axis, the buckets of the polygons' starts and ends (widened
  // by the tolerance) into ioBuckets: 3 axes of NumberOfBuckets (start, end)
  // pairs.
  void Project(const Box& iBox, const std::vector<TrianglePolygon>& iPolygons, std::vector<std::size_t>& ioBuckets) const;
  std::size_t BuildCut(const Box& iBox, const std::vector<TrianglePolygon>& iPolygons, std::uint8_t& ioAxis,
                       double& ioCut, std::size_t& ioLowCount, std::size_t& ioHighCount) const;
  KVXResult BuildLeaf(BuildJob& ioJob);
  KVXResult BuildChild(BuildJob& ioJob, std::vector<BuildJob>* ioInline);
  KVXResult BuildNode(BuildJob& ioJob, std::uint8_t iAxis, double iCut, std::size_t iLowCount,
                      std::size_t iHighCount, std::vector<BuildJob>* ioInline);
  void SplitPolygons(std::vector<TrianglePolygon>& ioPolygons, int iAxis, double iCut,
                     std::vector<TrianglePolygon>& oLow, std::vector<TrianglePolygon>& oHigh) const;
  // Runs the queued jobs of an inline build (low child before high child).
  KVXResult RunInline(std::vector<BuildJob>& ioJobs);
  // A subtree build on a worker thread.
  KVXResult QueueBuild(BuildJob&& ioJob);
  void Attach(Node* iParent, std::uint8_t iSide, Node* iNode);

  template <class LeafOp>
  KVXResult TraversePolygon(TrianglePolygon&& ioPolygon, double iDistance, LeafOp&& iLeafOp) const;
  template <class LeafOp>
  KVXResult TraverseBar(const PolyTriangleKDTree::Segment& iBar, double iDistance, LeafOp&& iLeafOp) const;
  KVXResult CollectLeaf(Node& ioNode, std::uint8_t iSide, bool iInsert);

  double _tolerance = 0.0;
  std::size_t _minTriangleDelta = 30;
  std::size_t _numberOfBuckets = 100;
  std::size_t _lastBucket = 99;
  Poly::Set<PolyTriangleKDTree::LeafToProcess, PolyTriangleKDTree::LeafToProcessComparator, 31> _leavesToUpdate;
};
