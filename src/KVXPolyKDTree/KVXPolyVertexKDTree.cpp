#include "KVXPolyVertexKDTree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "internal/KVXPolySameOrderSort.h"
#include "internal/KVXPolyVertexKDTreeWalks.h"

namespace {

using KVXPolySameOrder::SortLikeStdSort;

using PointTraverser = PolyVertexKDTree::PointTraverser;

// Below this many points the comparison sort is as quick as the radix sort.
constexpr std::size_t kRadixSortMinimum = 192;

// Whether the points are already in strictly increasing order along iAxis.
bool IsStrictlyIncreasing(const PointTraverser* iPoints, std::size_t iCount, int iAxis) {
  for (std::size_t i = 1; i < iCount; ++i)
    if (!(iPoints[i - 1].position[iAxis] < iPoints[i].position[iAxis])) return false;
  return true;
}

// A coordinate's bits mapped so that unsigned order is the order of the
// numbers (-0 just below +0; no NaN reaches it).
std::uint64_t OrderedBits(double iValue) {
  std::uint64_t bits;
  std::memcpy(&bits, &iValue, sizeof bits);
  constexpr std::uint64_t sign = 0x8000000000000000ull;
  return (bits & sign) ? ~bits : (bits | sign);
}

struct RadixKey {
  std::uint64_t key;
  std::uint32_t index;
};

// Whether two of 64 points spread evenly over the range share their
// coordinate along iAxis (or one is NaN): a sign that many do.
bool SampleHasEqual(const PointTraverser* iPoints, std::size_t iCount, int iAxis) {
  constexpr std::size_t kSample = 64;
  double sample[kSample];
  const std::size_t n = iCount < kSample ? iCount : kSample;
  for (std::size_t i = 0; i < n; ++i) sample[i] = iPoints[i * iCount / n].position[iAxis];
  for (std::size_t i = 0; i < n; ++i)
    if (sample[i] != sample[i]) return true;
  std::sort(sample, sample + n);
  for (std::size_t i = 1; i < n; ++i)
    if (sample[i - 1] == sample[i]) return true;
  return false;
}

struct CoordinateProxy {
  double coordinate;
  std::uint32_t index;
};

// std::sort on 16-byte proxies, each a point's coordinate and place: the
// comparisons and so the moves are those of std::sort on the points. False,
// the points untouched, when a coordinate is NaN or memory is short.
bool SortByCoordinateProxies(PointTraverser* ioPoints, std::size_t iCount, int iAxis) {
  std::unique_ptr<CoordinateProxy[]> proxies(new (std::nothrow) CoordinateProxy[iCount]);
  std::unique_ptr<PointTraverser[]> sorted(new (std::nothrow) PointTraverser[iCount]);
  if (!proxies || !sorted) return false;
  for (std::size_t i = 0; i < iCount; ++i) {
    const double v = ioPoints[i].position[iAxis];
    if (v != v) return false;
    proxies[i] = {v, static_cast<std::uint32_t>(i)};
  }
  SortLikeStdSort(proxies.get(), iCount, [](const CoordinateProxy& p) { return p.coordinate; });
  for (std::size_t i = 0; i < iCount; ++i) sorted[i] = ioPoints[proxies[i].index];
  std::copy_n(sorted.get(), iCount, ioPoints);
  return true;
}

// Sorts the points along iAxis as std::sort with the comparator of
// coordinates does, the order it leaves equal coordinates in included: false,
// the points untouched, when a coordinate is NaN or memory is short.
//
// Points whose sample shows equal coordinates go straight to the proxies of
// their coordinates. Else a radix sort of the coordinates' bits ranks them. With no two equal, the
// sorted order is the only one, std::sort's. Otherwise std::sort runs on
// 8-byte proxies, each a coordinate's rank over its point's place: std::sort
// only moves elements as comparisons tell it, and the ranks compare as the
// coordinates do, so it moves the proxies as it would move the points.
bool SortAlong(PointTraverser* ioPoints, std::size_t iCount, int iAxis) {
  if (iCount > 0xFFFFFFFFull) return false;
  if (SampleHasEqual(ioPoints, iCount, iAxis)) return SortByCoordinateProxies(ioPoints, iCount, iAxis);
  std::unique_ptr<RadixKey[]> keys(new (std::nothrow) RadixKey[iCount]);
  std::unique_ptr<RadixKey[]> spare(new (std::nothrow) RadixKey[iCount]);
  std::unique_ptr<PointTraverser[]> sorted(new (std::nothrow) PointTraverser[iCount]);
  if (!keys || !spare || !sorted) return false;
  std::uint32_t histogram[8][256] = {};
  for (std::size_t i = 0; i < iCount; ++i) {
    const double v = ioPoints[i].position[iAxis];
    if (v != v) return false;
    const std::uint64_t k = OrderedBits(v);
    keys[i] = {k, static_cast<std::uint32_t>(i)};
    for (int d = 0; d < 8; ++d) ++histogram[d][(k >> (8 * d)) & 0xFF];
  }
  RadixKey* from = keys.get();
  RadixKey* to = spare.get();
  for (int d = 0; d < 8; ++d) {
    std::uint32_t* counts = histogram[d];
    // A digit that all keys share leaves the order as it is.
    if (counts[(from[0].key >> (8 * d)) & 0xFF] == iCount) continue;
    std::uint32_t offset = 0;
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = counts[b];
      counts[b] = offset;
      offset += c;
    }
    for (std::size_t i = 0; i < iCount; ++i) to[counts[(from[i].key >> (8 * d)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // Equal coordinates are neighbours once sorted (-0 and +0 too).
  bool distinct = true;
  for (std::size_t i = 1; i < iCount && distinct; ++i)
    distinct = ioPoints[from[i - 1].index].position[iAxis] != ioPoints[from[i].index].position[iAxis];
  if (distinct) {
    for (std::size_t i = 0; i < iCount; ++i) sorted[i] = ioPoints[from[i].index];
  } else {
    std::unique_ptr<std::uint64_t[]> proxies(new (std::nothrow) std::uint64_t[iCount]);
    if (!proxies) return false;
    std::uint64_t rank = 0;
    for (std::size_t i = 0; i < iCount; ++i) {
      if (i > 0 && ioPoints[from[i - 1].index].position[iAxis] != ioPoints[from[i].index].position[iAxis]) ++rank;
      proxies[from[i].index] = rank << 32 | from[i].index;
    }
    SortLikeStdSort(proxies.get(), iCount, [](std::uint64_t p) { return p >> 32; });
    for (std::size_t i = 0; i < iCount; ++i) sorted[i] = ioPoints[proxies[i] & 0xFFFFFFFFu];
  }
  std::copy_n(sorted.get(), iCount, ioPoints);
  return true;
}

}  // namespace

KVXPolyVertexKDTree<int>::KVXPolyVertexKDTree() = default;

KVXPolyVertexKDTree<int>::~KVXPolyVertexKDTree() {
  // Idle workers may still wake up and read this object's fields.
  KillWorkers();
}

int KVXPolyVertexKDTree<int>::GetCutAxis(const PointTraverser* iPoints, std::size_t iCount) {
  if (iCount == 0) return 0;
  double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
  for (std::size_t i = 0; i < iCount; ++i)
    for (int a = 0; a < 3; ++a) {
      const double v = iPoints[i].position[a];
      sum[a] += v;
      squares[a] += v * v;
    }
  const double n = static_cast<double>(iCount);
  double var[3];
  for (int a = 0; a < 3; ++a) {
    const double mean = sum[a] / n;
    var[a] = squares[a] / n - mean * mean;
  }
  if (var[0] > var[1]) return var[0] > var[2] ? 0 : 2;
  return var[1] > var[2] ? 1 : 2;
}

std::size_t KVXPolyVertexKDTree<int>::BuildCut(PointTraverser* ioPoints, std::size_t iCount, int iAxis) {
  // Points already in strictly increasing order are in the only order of
  // their coordinates; SortAlong gives std::sort's order its own way.
  const bool sorted = IsStrictlyIncreasing(ioPoints, iCount, iAxis) ||
                      (iCount >= kRadixSortMinimum && SortAlong(ioPoints, iCount, iAxis));
  if (!sorted) {
    std::sort(ioPoints, ioPoints + iCount, [iAxis](const PointTraverser& a, const PointTraverser& b) {
      return a.position[iAxis] < b.position[iAxis];
    });
  }
  // Whole runs of equal coordinates are taken while at most half the points
  // are; a run that reaches the end is left to the high side.
  const std::size_t half = iCount / 2;
  std::size_t taken = 0;
  while (taken <= half && taken < iCount) {
    std::size_t runEnd = taken + 1;
    while (runEnd < iCount && ioPoints[runEnd].position[iAxis] == ioPoints[taken].position[iAxis]) ++runEnd;
    if (runEnd == iCount) return taken;
    taken = runEnd;
  }
  return taken;
}

KVXResult KVXPolyVertexKDTree<int>::BuildLeaf(Node& ioParent, std::uint8_t iSide, const PointTraverser* iPoints,
                                              std::size_t iCount) {
  if (iCount > 0xFFFFFFFFull) return KVX_E_OUTOFMEMORY;
  Leaf* leaf = NewLeaf(static_cast<std::uint32_t>(iCount));
  if (!leaf) return KVX_E_OUTOFMEMORY;
  for (std::size_t i = 0; i < iCount; ++i) leaf->Slots()[i] = iPoints[i].vertex;
  leaf->count = static_cast<std::uint32_t>(iCount);
  ioParent.child[iSide].leaf = leaf;
  ioParent.childIsLeaf[iSide] = 1;
  return KVX_S_OK;
}

KVXResult KVXPolyVertexKDTree<int>::BuildChild(const BuildJob& iJob, std::vector<BuildJob>* ioInline) {
  if (iJob.count <= _maxNumberOfVerticesInLeaf) return BuildLeaf(*iJob.parent, iJob.side, iJob.points, iJob.count);
  const int axis = GetCutAxis(iJob.points, iJob.count);
  const std::size_t split = BuildCut(iJob.points, iJob.count, axis);
  // Every point shares its coordinate along the axis of widest spread: no cut
  // can separate them.
  if (split == 0) return BuildLeaf(*iJob.parent, iJob.side, iJob.points, iJob.count);
  return BuildNode(iJob.parent, iJob.side, iJob.points, iJob.count, split, axis, ioInline);
}

KVXResult KVXPolyVertexKDTree<int>::BuildNode(Node* iParent, std::uint8_t iSide, PointTraverser* ioPoints,
                                              std::size_t iCount, std::size_t iSplit, int iAxis,
                                              std::vector<BuildJob>* ioInline) {
  const double cut = iSplit < iCount ? ioPoints[iSplit].position[iAxis] : 0.0;
  Node* node = new (std::nothrow) Node(static_cast<std::uint8_t>(iAxis), cut);
  if (!node) return KVX_E_OUTOFMEMORY;
  if (iParent) {
    iParent->child[iSide].node = node;
    iParent->childIsLeaf[iSide] = 0;
  } else {
    _root = node;
  }
  const BuildJob low{node, 0, ioPoints, iSplit};
  const BuildJob high{node, 1, ioPoints + iSplit, iCount - iSplit};
  if (ioInline) {
    try {
      ioInline->push_back(high);
      ioInline->push_back(low);
    } catch (const std::bad_alloc&) {
      return KVX_E_OUTOFMEMORY;
    }
    return KVX_S_OK;
  }
  for (const BuildJob& job : {low, high}) {
    const KVXResult r = QueueCall([this, job]() -> KVXResult { return BuildChild(job, nullptr); });
    if (r < 0) return r;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyVertexKDTree<int>::RunInline(std::vector<BuildJob>& ioJobs) {
  KVXResult result = KVX_S_OK;
  while (!ioJobs.empty()) {
    const BuildJob job = ioJobs.back();
    ioJobs.pop_back();
    result = BuildChild(job, &ioJobs);
    if (result < 0) break;
  }
  ioJobs.clear();
  return result;
}

KVXResult KVXPolyVertexKDTree<int>::BuildSubtree(Node* iParent, std::uint8_t iSide, PointTraverser* ioPoints,
                                                 std::size_t iCount) {
  const BuildJob job{iParent, iSide, ioPoints, iCount};
  KVXResult result;
  if (HasWorkerThreads()) {
    result = BuildChild(job, nullptr);
    if (WaitForCompletion() < 0 && result >= 0) result = KVX_E_FAIL;
    return result;
  }
  try {
    std::vector<BuildJob> jobs;
    result = BuildChild(job, &jobs);
    if (result >= 0) result = RunInline(jobs);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return result;
}

KVXResult KVXPolyVertexKDTree<int>::Build(std::vector<PointTraverser>& ioPoints) {
  if (_root) return KVX_E_FAIL;
  KVXResult result;
  // Outlives the catch below: queued builds read it until they are waited for.
  std::vector<PointTraverser> points = std::move(ioPoints);
  ioPoints.clear();
  try {
    if (BuildWorkers() < 0) return KVX_E_FAIL;
    const std::size_t n = points.size();
    const int axis = GetCutAxis(points.data(), n);
    const std::size_t split = n == 0 ? 0 : BuildCut(points.data(), n, axis);
    if (HasWorkerThreads()) {
      result = BuildNode(nullptr, 0, points.data(), n, split, axis, nullptr);
      if (WaitForCompletion() < 0 && result >= 0) result = KVX_E_FAIL;
    } else {
      std::vector<BuildJob> jobs;
      result = BuildNode(nullptr, 0, points.data(), n, split, axis, &jobs);
      if (result >= 0) result = RunInline(jobs);
    }
  } catch (const std::bad_alloc&) {
    if (HasWorkerThreads()) WaitForCompletion();
    return KVX_E_OUTOFMEMORY;
  } catch (const std::exception&) {
    // A worker thread that could not be started.
    return KVX_E_FAIL;
  }
  return result;
}

KVXResult KVXPolyVertexKDTree<int>::AddVertex(int iVertex, const KVXMathPoint& iPosition) {
  return DescendToLeaf(iPosition, [&](Node& n, std::uint8_t side) { return InsertInLeaf(n, side, iVertex); });
}

KVXResult KVXPolyVertexKDTree<int>::RemoveVertex(int iVertex, const KVXMathPoint& iPosition) {
  return DescendToLeaf(iPosition, [&](Node& n, std::uint8_t side) { return RemoveFromLeaf(n, side, iVertex); });
}

KVXResult KVXPolyVertexKDTree<int>::ReplaceVertex(int iOldVertex, int iNewVertex, const KVXMathPoint& iPosition) {
  return DescendToLeaf(iPosition,
                       [&](Node& n, std::uint8_t side) { return ReplaceInLeaf(n, side, iOldVertex, iNewVertex); });
}
