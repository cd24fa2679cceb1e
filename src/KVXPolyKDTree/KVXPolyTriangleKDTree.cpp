/*
 * Builds and edits a spatial tree of triangles and gathers candidates from it. A build picks a cut
 * by sweeping bucket counts, splits the polygons across it and repeats on each half, either
 * through a local job stack or through jobs queued to workers, until a group becomes a leaf of
 * triangle indexes. Later edits and queries clip their own shape down the finished tree and run
 * one small step at each leaf reached. Splitting and walking share the same clipping code and the
 * same inclusive, widened side test, so an edit using the build tolerance follows the paths by
 * which the triangle was filed.
 */
#include "KVXPolyTriangleKDTree.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include "internal/KVXPolyKDTreeDescent.h"

namespace PolyTriangleKDTree {

namespace {

// Callers pass two points on opposite sides of the plane, so the divisor is not zero. From (0,0,0)
// to (4,2,0) with x = 1, t is 0.25 and the result is (1,0.5,0).
void Crossing(const double iP[3], const double iQ[3], int iAxis, double iValue, double oX[3]) {
  const double t = (iValue - iP[iAxis]) / (iQ[iAxis] - iP[iAxis]);
  for (int i = 0; i < 3; ++i) oX[i] = iP[i] + t * (iQ[i] - iP[i]);
  // Rounding in the interpolation could leave this coordinate just off the plane, and a later test
  // against the same plane would then reject the point.
  oX[iAxis] = iValue;
}

// Both directions include the plane itself. A NaN coordinate fails either comparison, so such a
// point counts as outside whichever side is kept.
bool Kept(const double iP[3], int iAxis, double iValue, bool iKeepHigh) {
  return iKeepHigh ? iP[iAxis] >= iValue : iP[iAxis] <= iValue;
}

}  // namespace

Segment Segment::Empty() {
  Segment s;
  const double nan = std::bit_cast<double>(std::uint64_t{0x7FF0000000000001ull});
  for (auto& p : s.p)
    for (double& c : p) c = nan;
  return s;
}

// One coordinate is enough to test, because Empty fills all six; any NaN is accepted, not just the
// exact bit pattern.
bool Segment::IsEmpty() const { return std::isnan(p[0][0]); }

TrianglePolygon::TrianglePolygon(int iTriangle, const KVXMathPoint (&iCorners)[3]) : _triangle(iTriangle), _count(3) {
  // Entries 0 and 1 hold the low and high corners of the box, so points start at entry 2 in both
  // inline and heap storage.
  for (int k = 0; k < 3; ++k) iCorners[k].GetCoord(_inline[k + 2]);
  ComputeBox();
}

// The storage follows the point count, not the source's storage: a heap polygon clipped down to 7
// points or fewer is copied back inline. Unlike AddPoint, this throws when memory runs out.
TrianglePolygon::TrianglePolygon(const TrianglePolygon& iOther) : _triangle(iOther._triangle), _count(iOther._count) {
  if (iOther._count > 7) {
    _heap = new double[iOther._count + 2][3];
    _capacity = iOther._count;
  }
  std::memcpy(Entries(), iOther.Entries(), sizeof(double[3]) * (iOther._count + 2));
}

// Takes over the heap block if there is one, otherwise copies the used entries with the box. The
// source must drop its pointer, or both destructors would free the same block; it is left as an
// empty inline polygon.
TrianglePolygon::TrianglePolygon(TrianglePolygon&& ioOther) noexcept
    : _triangle(ioOther._triangle), _count(ioOther._count), _capacity(ioOther._capacity), _heap(ioOther._heap) {
  if (!_heap) std::memcpy(_inline, ioOther._inline, sizeof(double[3]) * (_count + 2));
  ioOther._heap = nullptr;
  ioOther._count = 0;
  ioOther._capacity = 7;
}

TrianglePolygon& TrianglePolygon::operator=(const TrianglePolygon& iOther) {
  if (this == &iOther) return *this;
  // The copy is made before anything is released, so an allocation that throws leaves this polygon
  // unchanged.
  TrianglePolygon copy(iOther);
  *this = std::move(copy);
  return *this;
}

TrianglePolygon& TrianglePolygon::operator=(TrianglePolygon&& ioOther) noexcept {
  if (this == &ioOther) return *this;
  // The old block must go before its pointer is overwritten, or it would leak.
  ReleaseHeap();
  _triangle = ioOther._triangle;
  _count = ioOther._count;
  _capacity = ioOther._capacity;
  _heap = ioOther._heap;
  if (!_heap) std::memcpy(_inline, ioOther._inline, sizeof(double[3]) * (_count + 2));
  ioOther._heap = nullptr;
  ioOther._count = 0;
  ioOther._capacity = 7;
  return *this;
}

TrianglePolygon::~TrianglePolygon() { ReleaseHeap(); }

// The point count is left alone, so a caller that goes on using the object must set the count and
// entries again.
void TrianglePolygon::ReleaseHeap() {
  delete[] _heap;
  _heap = nullptr;
  _capacity = 7;
}

// On failure the polygon keeps its points and storage. The point passed in must not lie in this
// polygon's own heap block, because growth frees that block before the point is read.
bool TrianglePolygon::AddPoint(const double iPoint[3]) {
  if (_count == _capacity) {
    // Capacity goes from 7 inline to 9 on the heap, then 11, 13 and so on. Small steps suffice
    // because cutting a convex polygon with one plane adds at most one point.
    const std::uint32_t capacity = _heap ? _capacity + 2 : 9;
    double (*block)[3] = new (std::nothrow) double[capacity + 2][3];
    if (!block) return false;
    std::memcpy(block, Entries(), sizeof(double[3]) * (_count + 2));
    delete[] _heap;
    _heap = block;
    _capacity = capacity;
  }
  std::memcpy(Entries()[_count + 2], iPoint, sizeof(double[3]));
  ++_count;
  return true;
}

void TrianglePolygon::ComputeBox() {
  double (*e)[3] = Entries();
  // A NaN box fails both side tests, so an empty polygon is sent to neither child.
  if (_count == 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i) e[0][i] = e[1][i] = nan;
    return;
  }
  for (int i = 0; i < 3; ++i) e[0][i] = e[1][i] = e[2][i];
  for (std::uint32_t k = 1; k < _count; ++k)
    for (int i = 0; i < 3; ++i) {
      const double v = e[k + 2][i];
      if (v < e[0][i]) e[0][i] = v;
      if (v > e[1][i]) e[1][i] = v;
    }
}

// Walks the edges in order and emits the kept points and the crossings. For (0,0), (4,0), (0,4)
// with x <= 2 kept, the result is (0,0), (2,0), (2,2), (0,4). If memory runs out it returns false
// with the polygon unchanged, since the result is built in a local.
bool TrianglePolygon::ClipInPlace(int iAxis, double iValue, bool iKeepHigh) {
  const double (*e)[3] = Entries();
  bool anyOutside = false;
  for (std::uint32_t k = 0; k < _count && !anyOutside; ++k) anyOutside = !Kept(e[k + 2], iAxis, iValue, iKeepHigh);
  // With every point kept, or no point at all, there is nothing to rebuild and no allocation is
  // risked.
  if (!anyOutside) return true;
  // Each run of outside points becomes its exit point then its entry point.
  TrianglePolygon clipped;
  clipped._triangle = _triangle;
  for (std::uint32_t k = 0; k < _count; ++k) {
    // The first point's predecessor is the last point, which closes the outline.
    const double* prev = e[(k == 0 ? _count - 1 : k - 1) + 2];
    const double* cur = e[k + 2];
    const bool prevIn = Kept(prev, iAxis, iValue, iKeepHigh), curIn = Kept(cur, iAxis, iValue, iKeepHigh);
    double x[3];
    if (curIn) {
      if (!prevIn) {
        // If cur lies on the plane, this crossing coincides with it up to rounding, so the result
        // can hold that point twice. ClipCopy tests for this case.
        Crossing(prev, cur, iAxis, iValue, x);
        if (!clipped.AddPoint(x)) return false;
      }
      if (!clipped.AddPoint(cur)) return false;
    } else if (prevIn) {
      Crossing(prev, cur, iAxis, iValue, x);
      if (!clipped.AddPoint(x)) return false;
    }
  }
  // The box stays as it was: callers recompute it.
  double box[2][3];
  // The box must be saved before the move, which may free the block that e points into.
  std::memcpy(box, e, sizeof box);
  *this = std::move(clipped);
  std::memcpy(Entries(), box, sizeof box);
  return true;
}

// The output must be another polygon, because it is cleared before this one is read. After a false
// return it holds only part of the result and its box is not computed.
bool TrianglePolygon::ClipCopy(int iAxis, double iValue, bool iKeepHigh, TrianglePolygon& oClipped) const {
  oClipped.Clear();
  oClipped._triangle = _triangle;
  const double (*e)[3] = Entries();
  for (std::uint32_t k = 0; k < _count; ++k) {
    const double* prev = e[(k == 0 ? _count - 1 : k - 1) + 2];
    const double* cur = e[k + 2];
    const bool prevIn = Kept(prev, iAxis, iValue, iKeepHigh), curIn = Kept(cur, iAxis, iValue, iKeepHigh);
    double x[3];
    if (prevIn && !curIn) {
      // A previous point exactly on the plane is kept and gets added in its own turn as cur, so a
      // crossing here would repeat it.
      if (prev[iAxis] != iValue) {
        Crossing(prev, cur, iAxis, iValue, x);
        if (!oClipped.AddPoint(x)) return false;
      }
    } else if (!prevIn && curIn) {
      // The same check for the entering edge: cur itself is added just below.
      if (cur[iAxis] != iValue) {
        Crossing(prev, cur, iAxis, iValue, x);
        if (!oClipped.AddPoint(x)) return false;
      }
      if (!oClipped.AddPoint(cur)) return false;
    } else if (curIn) {
      if (!oClipped.AddPoint(cur)) return false;
    }
  }
  oClipped.ComputeBox();
  return true;
}

// An already empty bar stays empty, since its NaN ends count as outside on either side.
void ClipBar(Segment& ioBar, int iAxis, double iValue, bool iKeepHigh) {
  const bool in0 = Kept(ioBar.p[0], iAxis, iValue, iKeepHigh), in1 = Kept(ioBar.p[1], iAxis, iValue, iKeepHigh);
  if (in0 && in1) return;
  if (!in0 && !in1) {
    ioBar = Segment::Empty();
    return;
  }
  double x[3];
  // Just the outside end is replaced, so the two ends keep their order and the bar its direction.
  const int out = in0 ? 1 : 0;
  Crossing(ioBar.p[1 - out], ioBar.p[out], iAxis, iValue, x);
  std::memcpy(ioBar.p[out], x, sizeof x);
}

Segment ClipBarCopy(const Segment& iBar, int iAxis, double iValue, bool iKeepHigh) {
  Segment s = iBar;
  ClipBar(s, iAxis, iValue, iKeepHigh);
  return s;
}

// Mixes node and side but leaves out the insert flag, as Equal does. A removal and an insertion
// for one leaf must count as the same record, or CollectLeaf could not cancel them.
std::size_t LeafToProcessComparator::Hash(const LeafToProcess& iRecord) {
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(iRecord.node);
  return static_cast<std::size_t>(((p >> 4) * 0x9E3779B97F4A7C15ull) >> 7) ^ iRecord.side;
}

}  // namespace PolyTriangleKDTree

using PolyTriangleKDTree::Segment;

namespace {

// The bucket of a coordinate already shifted and scaled; a NaN counts as 0.
std::size_t BucketOf(double iScaled, std::size_t iLast) {
  // The negated comparison also catches NaN, which iScaled < 0.0 would let through to an undefined
  // integer conversion.
  if (!(iScaled >= 0.0)) return 0;
  // Compared as doubles before converting, because an infinite or huge value does not fit an
  // integer. Extents beyond the box end up in the last bucket.
  if (iScaled >= static_cast<double>(iLast)) return iLast;
  return static_cast<std::size_t>(iScaled);  // truncation is floor here
}

}  // namespace

KVXPolyTriangleKDTree<int>::KVXPolyTriangleKDTree() = default;

KVXPolyTriangleKDTree<int>::~KVXPolyTriangleKDTree() {
  // The workers may still be running tasks that reach into this object's
  // fields: stop them before those fields go.
  KillWorkers();
}

void KVXPolyTriangleKDTree<int>::SetNumberOfBuckets(std::size_t iNumber) {
  // No bucket at all would leave nothing to count into.
  _numberOfBuckets = iNumber < 1 ? 1 : iNumber;
  // Project clamps to this index, so it must change together with the bucket count or counters
  // outside the axis would be hit.
  _lastBucket = _numberOfBuckets - 1;
}

void KVXPolyTriangleKDTree<int>::Project(const Box& iBox, const std::vector<TrianglePolygon>& iPolygons,
                                         std::vector<std::size_t>& ioBuckets) const {
  // The three axes in one pass over the polygons: the pass is bound by memory.
  const std::size_t nb = _numberOfBuckets;
  const double tol = _tolerance;
  double scale[3], lo[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = iBox.corner[0][a];
    // Buckets per unit of length: a box from 0 to 10 with 100 buckets gives 10, so 3.25 falls in
    // bucket 32. A flat axis makes this infinite, and BucketOf absorbs the resulting NaN or
    // infinity.
    scale[a] = static_cast<double>(nb) / (iBox.corner[1][a] - lo[a]);
  }
  std::size_t* buckets = ioBuckets.data();
  for (const TrianglePolygon& polygon : iPolygons) {
    if (polygon.GetCount() == 0) continue;
    const double* low = polygon.GetLow();
    const double* high = polygon.GetHigh();
    for (int a = 0; a < 3; ++a) {
      std::size_t* axis = buckets + 2 * nb * static_cast<std::size_t>(a);
      // Even slots count starts and odd slots count ends. With 100 buckets, bucket 3 of axis 1
      // uses slots 206 and 207.
      ++axis[2 * BucketOf((low[a] - tol - lo[a]) * scale[a], _lastBucket)];
      ++axis[2 * BucketOf((high[a] + tol - lo[a]) * scale[a], _lastBucket) + 1];
    }
  }
}

// Sweeps each axis and scores a cut by the smaller number of polygons lying wholly on one side.
// With n = 10, left = 4 and right = 5, the score is 4 and one polygon straddles the cut, so the
// low child gets 5 and the high child 6. If no cut scores above 0, the output arguments are left
// untouched.
std::size_t KVXPolyTriangleKDTree<int>::BuildCut(const Box& iBox, const std::vector<TrianglePolygon>& iPolygons,
                                                 std::uint8_t& ioAxis, double& ioCut, std::size_t& ioLowCount,
                                                 std::size_t& ioHighCount) const {
  // Starts and ends per bucket, interleaved; kept per thread and all zero
  // between uses.
  thread_local std::vector<std::size_t> buckets;
  // Trees with different bucket counts may run on the same thread, so the array is resized
  // whenever the count differs.
  if (buckets.size() != 6 * _numberOfBuckets) buckets.assign(6 * _numberOfBuckets, 0);
  const std::size_t n = iPolygons.size();
  const std::size_t perfect = (n + 1) / 2;
  std::size_t best = 0;
  Project(iBox, iPolygons, buckets);
  bool done = false;
  for (int a = 0; a < 3; ++a) {
    const double lo = iBox.corner[0][a], hi = iBox.corner[1][a];
    const double width = (hi - lo) / static_cast<double>(_numberOfBuckets);
    std::size_t* axis = buckets.data() + 2 * _numberOfBuckets * static_cast<std::size_t>(a);
    std::size_t left = 0, right = n;
    for (std::size_t k = 0; k < _numberOfBuckets; ++k) {
      std::size_t& starts = axis[2 * k];
      std::size_t& ends = axis[2 * k + 1];
      // The sweep goes on after a perfect cut just to clear the remaining counters; the next call
      // on this thread adds to them without resetting.
      if (done || (starts == 0 && ends == 0)) {
        starts = ends = 0;
        continue;
      }
      // Candidate cuts lie on a bucket's upper edge, so polygons ending in this bucket are already
      // on the left and those starting in it are no longer on the right. Both updates must precede
      // the score.
      left += ends;
      right -= starts;
      starts = ends = 0;
      const std::size_t score = GetMin(left, right);
      // Being strict, this keeps the earliest axis and lowest cut among equal scores.
      if (score > best) {
        ioAxis = static_cast<std::uint8_t>(a);
        ioCut = lo + static_cast<double>(k + 1) * width;
        ioLowCount = n - right;
        ioHighCount = n - left;
        best = score;
        if (score == perfect) done = true;
      }
    }
  }
  return best;
}

// The flag must match the pointer just stored, since it tells whether the slot holds a node or a
// leaf. Sibling jobs write different sides of their shared parent.
void KVXPolyTriangleKDTree<int>::Attach(Node* iParent, std::uint8_t iSide, Node* iNode) {
  if (!iParent) {
    _root = iNode;
    return;
  }
  iParent->child[iSide].node = iNode;
  iParent->childIsLeaf[iSide] = 0;
}

// Only the indexes are kept; the clipped polygons are dropped. The job must have a parent, which
// holds because Build turns the root job straight into a node.
KVXResult KVXPolyTriangleKDTree<int>::BuildLeaf(BuildJob& ioJob) {
  const std::size_t n = ioJob.polygons.size();
  if (n > 0xFFFFFFFFull) return KVX_E_OUTOFMEMORY;
  Leaf* leaf = NewLeaf(static_cast<std::uint32_t>(n));
  if (!leaf) return KVX_E_OUTOFMEMORY;
  for (std::size_t i = 0; i < n; ++i) leaf->Slots()[i] = ioJob.polygons[i].GetTriangle();
  leaf->count = static_cast<std::uint32_t>(n);
  // Swapping with a temporary gives the memory back at once, whereas clear would keep the
  // capacity.
  std::vector<TrianglePolygon>().swap(ioJob.polygons);
  ioJob.parent->child[ioJob.side].leaf = leaf;
  ioJob.parent->childIsLeaf[ioJob.side] = 1;
  return KVX_S_OK;
}

KVXResult KVXPolyTriangleKDTree<int>::BuildChild(BuildJob& ioJob, std::vector<BuildJob>* ioInline) {
  const std::size_t n = ioJob.polygons.size();
  // A cut needs at least the minimum wholly on each side, so smaller groups cannot pass and the
  // sweep is skipped. With 30, that means fewer than 60 polygons.
  if (n < 2 * _minTriangleDelta) return BuildLeaf(ioJob);
  std::uint8_t axis = 0;
  double cut = 0.0;
  std::size_t low = 0, high = 0;
  // A large group whose polygons overlap too much also ends here as a leaf. An accepted cut leaves
  // each child short of at least the minimum by the bucket counts: n = 100, left = 40 and right =
  // 35 give children of 65 and 60, so splitting comes to an end.
  if (BuildCut(ioJob.box, ioJob.polygons, axis, cut, low, high) < _minTriangleDelta) return BuildLeaf(ioJob);
  return BuildNode(ioJob, axis, cut, low, high, ioInline);
}

void KVXPolyTriangleKDTree<int>::SplitPolygons(std::vector<TrianglePolygon>& ioPolygons, int iAxis, double iCut,
                                               std::vector<TrianglePolygon>& oLow,
                                               std::vector<TrianglePolygon>& oHigh) const {
  const double tol = _tolerance;
  for (TrianglePolygon& polygon : ioPolygons) {
    if (polygon.GetCount() == 0) continue;
    // With a cut at 5 and a tolerance of 0.5, a polygon spanning 5.2 to 8 goes to both sides: the
    // low part covers 5.2 to 5.5 and the high part stays whole.
    const bool low = polygon.GetLow()[iAxis] <= iCut + tol;
    const bool high = polygon.GetHigh()[iAxis] >= iCut - tol;
    if (low && high) {
      TrianglePolygon part;
      // Failure is thrown so that BuildNode handles it in the same place as a failed reserve or
      // push_back.
      if (!polygon.ClipCopy(iAxis, iCut + tol, false, part)) throw std::bad_alloc();
      oLow.push_back(std::move(part));
      if (!polygon.ClipCopy(iAxis, iCut - tol, true, part)) throw std::bad_alloc();
      oHigh.push_back(std::move(part));
    } else if (low) {
      // Polygons on one side are moved rather than copied, so the source vector is no longer
      // usable afterwards and BuildNode discards it.
      oLow.push_back(std::move(polygon));
    } else if (high) {
      oHigh.push_back(std::move(polygon));
    }
  }
}

// Makes the node, splits the polygons and hands both halves on as jobs. A null ioInline sends them
// to the workers; otherwise they go on the caller's stack.
KVXResult KVXPolyTriangleKDTree<int>::BuildNode(BuildJob& ioJob, std::uint8_t iAxis, double iCut,
                                                std::size_t iLowCount, std::size_t iHighCount,
                                                std::vector<BuildJob>* ioInline) {
  Node* node = new (std::nothrow) Node(iAxis, iCut);
  if (!node) return KVX_E_OUTOFMEMORY;
  BuildJob low{node, 0, ioJob.box, {}};
  BuildJob high{node, 1, ioJob.box, {}};
  try {
    // The sweep's counts include straddling polygons on both sides, so the vectors rarely need to
    // grow while splitting.
    low.polygons.reserve(iLowCount);
    high.polygons.reserve(iHighCount);
    SplitPolygons(ioJob.polygons, iAxis, iCut, low.polygons, high.polygons);
  } catch (const std::bad_alloc&) {
    // The node is not yet attached here, so it can simply be deleted. After Attach it belongs to
    // the tree, and later failures leave it there.
    delete node;
    return KVX_E_OUTOFMEMORY;
  }
  std::vector<TrianglePolygon>().swap(ioJob.polygons);
  // Must come before the child jobs are handed on, because a worker may store its result in the
  // tree at once.
  Attach(ioJob.parent, ioJob.side, node);
  // The child boxes meet exactly at the cut. The tolerance widens the polygons but not the boxes,
  // so the bucket ranges do not grow with depth.
  low.box.corner[1][iAxis] = iCut;
  high.box.corner[0][iAxis] = iCut;
  if (ioInline) {
    // Last in, first out: the low child is built first.
    try {
      ioInline->push_back(std::move(high));
      ioInline->push_back(std::move(low));
    } catch (const std::bad_alloc&) {
      return KVX_E_OUTOFMEMORY;
    }
    return KVX_S_OK;
  }
  const KVXResult r = QueueBuild(std::move(low));
  if (r < 0) return r;
  return QueueBuild(std::move(high));
}

KVXResult KVXPolyTriangleKDTree<int>::QueueBuild(BuildJob&& ioJob) {
  // The job is moved into the task, which outlives this call, and is mutable because building
  // empties its polygons. Running out of memory is turned into a status here so that it does not
  // escape on the worker.
  return QueueCall([this, job = std::move(ioJob)]() mutable -> KVXResult {
    try {
      return BuildChild(job, nullptr);
    } catch (const std::bad_alloc&) {
      return KVX_E_OUTOFMEMORY;
    }
  });
}

// An explicit stack replaces recursion, so a deep tree does not use up the call stack. The whole
// low subtree is finished before its high sibling is taken.
KVXResult KVXPolyTriangleKDTree<int>::RunInline(std::vector<BuildJob>& ioJobs) {
  KVXResult result = KVX_S_OK;
  while (!ioJobs.empty()) {
    // The job is taken out before building, because BuildChild pushes onto this same vector and
    // may reallocate it.
    BuildJob job = std::move(ioJobs.back());
    ioJobs.pop_back();
    result = BuildChild(job, &ioJobs);
    if (result < 0) break;
  }
  ioJobs.clear();
  return result;
}

KVXResult KVXPolyTriangleKDTree<int>::CheckSettings() const {
  // The negated comparison rejects NaN as well as negative values; infinity passes it and is
  // caught by the next test.
  if (_minTriangleDelta < 1 || _numberOfBuckets > kMaxNumberOfBuckets || !(_tolerance >= 0.0) ||
      !std::isfinite(_tolerance))
    return KVX_E_INVALIDARG;
  return KVX_S_OK;
}

KVXResult KVXPolyTriangleKDTree<int>::Build(const Box& iBox, std::vector<TrianglePolygon>& ioPolygons) {
  if (_root) return KVX_E_FAIL;
  // Checked before the polygons are taken, so a refused build leaves the caller's vector intact.
  if (const KVXResult settings = CheckSettings(); settings < 0) return settings;
  KVXResult result;
  try {
    if (BuildWorkers() < 0) return KVX_E_FAIL;
    BuildJob rootJob{nullptr, 0, iBox, std::move(ioPolygons)};
    ioPolygons.clear();
    std::uint8_t axis = 0;
    double cut = 0.0;
    std::size_t low = 0, high = 0;
    // The score is ignored because the root becomes a node in any case; when no cut scores, axis 0
    // and cut 0.0 stay as set above.
    BuildCut(rootJob.box, rootJob.polygons, axis, cut, low, high);
    if (HasWorkerThreads()) {
      result = BuildNode(rootJob, axis, cut, low, high, nullptr);
      // The wait happens even if BuildNode failed, since the low job may already be queued and
      // working on the tree. An earlier error code is kept over the general one.
      if (WaitForCompletion() < 0 && result >= 0) result = KVX_E_FAIL;
    } else {
      std::vector<BuildJob> jobs;
      result = BuildNode(rootJob, axis, cut, low, high, &jobs);
      if (result >= 0) result = RunInline(jobs);
    }
  } catch (const std::bad_alloc&) {
    // Jobs queued before the exception still use this object, so they must finish before
    // returning.
    if (HasWorkerThreads()) WaitForCompletion();
    return KVX_E_OUTOFMEMORY;
  } catch (const std::exception&) {
    // A worker thread that could not be started.
    return KVX_E_FAIL;
  }
  return result;
}

namespace {

// A triangle clipped to the boxes the walk reaches, widened by a distance.
struct PolygonQuery {
  using State = PolyTriangleKDTree::TrianglePolygon;
  using Node = KVXPolyBaseKDTree<int>::Node;
  double d;
  void Sides(const Node& iNode, const State& iPolygon, bool& oLow, bool& oHigh) const {
    // The same inclusive test as SplitPolygons, with d in place of the tolerance. Both sides can
    // be true for one node.
    oLow = iPolygon.GetLow()[iNode.axis] <= iNode.cut + d;
    oHigh = iPolygon.GetHigh()[iNode.axis] >= iNode.cut - d;
  }
  bool CopyForHigh(const Node& iNode, const State& iPolygon, State& oHigh) const {
    return iPolygon.ClipCopy(iNode.axis, iNode.cut - d, true, oHigh);
  }
  bool NarrowToLow(const Node& iNode, State& ioPolygon) const {
    return Clip(iNode.axis, iNode.cut + d, false, ioPolygon);
  }
  bool NarrowToHigh(const Node& iNode, State& ioPolygon) const {
    return Clip(iNode.axis, iNode.cut - d, true, ioPolygon);
  }
  static bool Clip(int iAxis, double iValue, bool iKeepHigh, State& ioPolygon) {
    if (!ioPolygon.ClipInPlace(iAxis, iValue, iKeepHigh)) return false;
    // ClipInPlace leaves the box of the larger polygon, and Sides at the next node reads the box,
    // so a stale one would lead into subtrees the polygon does not reach.
    ioPolygon.ComputeBox();
    return true;
  }
};

// A bar clipped to the boxes the walk reaches, widened by a distance.
struct BarQuery {
  using State = PolyTriangleKDTree::Segment;
  using Node = KVXPolyBaseKDTree<int>::Node;
  double d;
  void Sides(const Node& iNode, const State& iBar, bool& oLow, bool& oHigh) const {
    const int a = iNode.axis;
    // A bar stores no box, so its extent is worked out at each node. For an empty bar both results
    // are NaN and neither side is chosen.
    const double lo = std::fmin(iBar.p[0][a], iBar.p[1][a]), hi = std::fmax(iBar.p[0][a], iBar.p[1][a]);
    oLow = lo <= iNode.cut + d;
    oHigh = hi >= iNode.cut - d;
  }
  bool CopyForHigh(const Node& iNode, const State& iBar, State& oHigh) const {
    oHigh = PolyTriangleKDTree::ClipBarCopy(iBar, iNode.axis, iNode.cut - d, true);
    // Clipping a bar allocates nothing, so these steps cannot fail; the result exists to match
    // PolygonQuery.
    return true;
  }
  bool NarrowToLow(const Node& iNode, State& ioBar) const {
    PolyTriangleKDTree::ClipBar(ioBar, iNode.axis, iNode.cut + d, false);
    return true;
  }
  bool NarrowToHigh(const Node& iNode, State& ioBar) const {
    PolyTriangleKDTree::ClipBar(ioBar, iNode.axis, iNode.cut - d, true);
    return true;
  }
};

}  // namespace

template <class LeafOp>
KVXResult KVXPolyTriangleKDTree<int>::TraversePolygon(TrianglePolygon&& ioPolygon, double iDistance,
                                                      LeafOp&& iLeafOp) const {
  return KVXPolyKDTreeDescend(_root, PolygonQuery{iDistance}, std::move(ioPolygon), iLeafOp);
}

template <class LeafOp>
KVXResult KVXPolyTriangleKDTree<int>::TraverseBar(const Segment& iBar, double iDistance, LeafOp&& iLeafOp) const {
  return KVXPolyKDTreeDescend(_root, BarQuery{iDistance}, iBar, iLeafOp);
}

KVXResult KVXPolyTriangleKDTree<int>::AddTriangle(int iTriangle, const KVXMathPoint (&iCorners)[3]) {
  return TraversePolygon(TrianglePolygon(iTriangle, iCorners), _tolerance,
                         [&](Node& n, std::uint8_t side) { return InsertInLeaf(n, side, iTriangle); });
}

// The tolerance must also be the one the triangle was filed with. A larger one can reach leaves
// that lack it, and a smaller one can leave entries behind.
KVXResult KVXPolyTriangleKDTree<int>::RemoveTriangle(int iTriangle, const KVXMathPoint (&iCorners)[3]) {
  return TraversePolygon(TrianglePolygon(iTriangle, iCorners), _tolerance,
                         [&](Node& n, std::uint8_t side) { return RemoveFromLeaf(n, side, iTriangle); });
}

// Called for the old shape and then the new one, this leaves only the leaves that differ. Old
// leaves A and B with new leaves B and C end as remove at A and insert at C.
KVXResult KVXPolyTriangleKDTree<int>::CollectLeaf(Node& ioNode, std::uint8_t iSide, bool iInsert) {
  const PolyTriangleKDTree::LeafToProcess record{&ioNode, iSide, iInsert};
  const int inserted = _leavesToUpdate.Insert(record);
  if (inserted < 0) return inserted;
  // Reached by both shapes: the leaf keeps the triangle as it is.
  if (inserted == 1) _leavesToUpdate.Remove(record);
  return KVX_S_OK;
}

KVXResult KVXPolyTriangleKDTree<int>::UpdateTriangle(int iTriangle, const KVXMathPoint (&iOldCorners)[3],
                                                     const KVXMathPoint (&iNewCorners)[3]) {
  KVXResult result = TraversePolygon(TrianglePolygon(iTriangle, iOldCorners), _tolerance,
                                     [&](Node& n, std::uint8_t side) { return CollectLeaf(n, side, false); });
  if (result >= 0)
    result = TraversePolygon(TrianglePolygon(iTriangle, iNewCorners), _tolerance,
                             [&](Node& n, std::uint8_t side) { return CollectLeaf(n, side, true); });
  if (result >= 0) {
    // Editing starts only after both walks succeed, so a failed walk changes no leaf.
    for (const PolyTriangleKDTree::LeafToProcess& record : _leavesToUpdate) {
      if (!record.node) {
        result = KVX_E_FAIL;
        break;
      }
      result = record.insert ? InsertInLeaf(*record.node, record.side, iTriangle)
                             : RemoveFromLeaf(*record.node, record.side, iTriangle);
      if (result < 0) break;
    }
  }
  // Emptied on failure too, because leftover records would cancel or add to those of the next
  // update.
  _leavesToUpdate.Empty();
  return result;
}

KVXResult KVXPolyTriangleKDTree<int>::GetTrianglesAroundBar(const KVXMathPoint iBar[2], double iDistance,
                                                            TriangleSet& ioTriangles) const {
  Segment bar;
  iBar[0].GetCoord(bar.p[0]);
  iBar[1].GetCoord(bar.p[1]);
  // A triangle filed in several leaves is met once in each, and the set keeps a single entry.
  return TraverseBar(bar, iDistance, [&](Node& n, std::uint8_t side) { return GatherElements(n, side, ioTriangles); });
}

KVXResult KVXPolyTriangleKDTree<int>::GetTrianglesAroundTriangle(const KVXMathPoint iCorners[3], double iDistance,
                                                                 TriangleSet& ioTriangles) const {
  // The polygon constructor takes a reference to an array of three, which a pointer parameter
  // cannot bind to, so the corners are copied.
  const KVXMathPoint corners[3] = {iCorners[0], iCorners[1], iCorners[2]};
  // The index 0 has no effect on the result, as the leaf step uses just the node, the side and the
  // set.
  return TraversePolygon(TrianglePolygon(0, corners), iDistance,
                         [&](Node& n, std::uint8_t side) { return GatherElements(n, side, ioTriangles); });
}
