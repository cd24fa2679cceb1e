#include "KVXPolyVertexKDTree.h"

#include <algorithm>
#include <new>

#include "internal/KVXPolyVertexKDTreeWalks.h"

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
  std::sort(ioPoints, ioPoints + iCount, [iAxis](const PointTraverser& a, const PointTraverser& b) {
    return a.position[iAxis] < b.position[iAxis];
  });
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
