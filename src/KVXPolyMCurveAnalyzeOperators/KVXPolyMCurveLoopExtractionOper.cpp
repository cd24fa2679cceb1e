#include "KVXPolyMCurveLoopExtractionOper.h"

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyRunGuard.h"

void KVXPolyMCurveLoopExtractionOper::SetParameters(int iNumberOfPoints,
                                                    const KVXPolyMCurveSelfIntersectionMap* iIntersectionMap,
                                                    bool iClosed) {
  ReleaseResult();
  _NumberOfPoints = iNumberOfPoints;
  _IntersectionMap = iIntersectionMap;
  _closed = iClosed;
}

void KVXPolyMCurveLoopExtractionOper::ReleaseResult() {
  _loops.clear();
  _openSegments.clear();
}

void KVXPolyMCurveLoopExtractionOper::LoadGroups() {
  const int n = _NumberOfPoints;
  const std::size_t size = static_cast<std::size_t>(n) + 2;
  _pointGroup.assign(size, 0);
  _pathPosition.assign(size, 0);
  const int count = _IntersectionMap->GetNumberOfIntersections();
  _groupStart.assign(static_cast<std::size_t>(count) + 1, 0);
  _groupMembers.clear();
  KVXRawCollint group;
  for (int k = 1; k <= count; ++k) {
    group.RemoveAll();
    _IntersectionMap->GetIntersectionsFromIndex(k, group);
    // A map sized for a longer curve may list points past this curve's end:
    // they take no part in the walk.
    for (int p : group) {
      if (p < 1 || p > n || _IntersectionMap->GetIntersectionIndex(p) != k) continue;
      _groupMembers.push_back(p);
      _pointGroup[static_cast<std::size_t>(p)] = k;
    }
    _groupStart[static_cast<std::size_t>(k)] = static_cast<int>(_groupMembers.size());
  }
}

const int* KVXPolyMCurveLoopExtractionOper::GroupBegin(int iPoint) const {
  const int k = _pointGroup[static_cast<std::size_t>(iPoint)];
  return _groupMembers.data() + (k ? _groupStart[static_cast<std::size_t>(k - 1)] : 0);
}

const int* KVXPolyMCurveLoopExtractionOper::GroupEnd(int iPoint) const {
  const int k = _pointGroup[static_cast<std::size_t>(iPoint)];
  return _groupMembers.data() + (k ? _groupStart[static_cast<std::size_t>(k)] : 0);
}

void KVXPolyMCurveLoopExtractionOper::FlagMasterCurveSegments(bool iKeepOneCopy) {
  const int n = _NumberOfPoints;
  _SegmentFlags.RemoveAll();
  _SegmentFlags.Size(n);
  // _pointGroup holds 0 past point n, so i + 2 and m + 1 need no bound check.
  auto group = [this](int iPoint) { return _pointGroup[static_cast<std::size_t>(iPoint)]; };
  for (int i = 1; i < n; ++i) {
    const int k = group(i);
    if (!k) continue;
    if (!group(i + 1)) {
      // Out to a point met once and straight back: a spike.
      if (group(i + 2) != k) continue;
      if (!iKeepOneCopy) {
        _SegmentFlags[i] = _SegmentFlags[i + 1] = ProcessedSegment;
      } else if (!Flagged(i)) {
        _SegmentFlags[i + 1] = ProcessedSegment;
      }
      continue;
    }
    // Every segment m that runs from the location of i + 1 back to that of i.
    for (const int* m = GroupBegin(i + 1); m != GroupEnd(i + 1); ++m) {
      if (group(*m + 1) != k) continue;
      if (!KVX_ASSERT_TEXT(*m < n, "nextIntersectionPoints[j] < _NumberOfPoints")) continue;
      if (!iKeepOneCopy) {
        _SegmentFlags[i] = _SegmentFlags[*m] = ProcessedSegment;
      } else if (!Flagged(i)) {
        _SegmentFlags[*m] = ProcessedSegment;
      }
    }
  }
}

int KVXPolyMCurveLoopExtractionOper::NextPoint(int iPoint) const {
  const int n = _NumberOfPoints;
  int j = iPoint + 1;
  if (j >= n) {
    // The last point of a closed curve is its first one.
    if (!_closed) return 0;
    j = 1;
  }
  if (!Flagged(j)) return j;
  // Leave the location by another point whose segment is free. Point n
  // starts no segment: on an open curve the walk goes to the end from it; on
  // a closed curve it is point 1, which the group lists too. With no such
  // point (or no other point at all: the walk reaches a point met once with a
  // taken segment once it has gone on along taken segments, on a curve that
  // goes back and forth several times) the walk goes on along segment j.
  for (const int* m = GroupBegin(j); m != GroupEnd(j); ++m)
    if (*m != j && !(_closed && *m == n) && !Flagged(*m)) return *m;
  return j;
}

KVXResult KVXPolyMCurveLoopExtractionOper::ExtractLoop(int iLoopStartIndex, std::vector<int>& ioLoopPoints) {
  const int size = static_cast<int>(ioLoopPoints.size());
  if (!KVX_ASSERT_TEXT(iLoopStartIndex > 0 && iLoopStartIndex < size,
                       "iLoopStartIndex > 0 && iLoopStartIndex < ioLoopPoints.Size()"))
    return KVX_E_FAIL;
  auto loop = std::make_unique<KVXRawCollint>(size - iLoopStartIndex + 1);
  for (int p = iLoopStartIndex; p <= size; ++p) {
    const int point = ioLoopPoints[static_cast<std::size_t>(p - 1)];
    loop->Append(point);
    _SegmentFlags[point] = ProcessedSegment;
    _pathPosition[static_cast<std::size_t>(point)] = 0;
  }
  _loops.push_back(std::move(loop));
  ioLoopPoints.resize(static_cast<std::size_t>(iLoopStartIndex - 1));
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveLoopExtractionOper::ExtractLoopFromPoint(int iPoint) {
  const int n = _NumberOfPoints;
  if (!KVX_ASSERT(iPoint > 0 && iPoint < _NumberOfPoints)) return KVX_E_FAIL;
  if (!KVX_ASSERT(_SegmentFlags[iPoint] == NonProcessedSegment)) return KVX_E_FAIL;
  std::vector<int> path{iPoint};
  _pathPosition[static_cast<std::size_t>(iPoint)] = 1;
  auto forget = [&]() {
    for (int p : path) _pathPosition[static_cast<std::size_t>(p)] = 0;
  };
  int j = NextPoint(iPoint);
  if (!j) {
    forget();
    return KVX_S_OK;
  }
  // Each step walks one segment, and a walk crosses each segment a few times
  // at most; the bound stops one that would go round taken segments for
  // ever.
  const long long maxSteps = 4LL * n + 8;
  long long steps = 0;
  bool open = false;
  KVXResult rc = KVX_S_OK;
  while (j > 0 && j != iPoint) {
    if (++steps > maxSteps) {
      rc = KVX_E_FAIL;
      break;
    }
    if (const int p = _pathPosition[static_cast<std::size_t>(j)]) {
      rc = ExtractLoop(p, path);
      if (rc < 0) break;
    } else {
      path.push_back(j);
      _pathPosition[static_cast<std::size_t>(j)] = static_cast<int>(path.size());
    }
    j = NextPoint(j);
    if (!j) open = true;
  }
  if (rc >= 0) {
    if (!open && !path.empty()) {
      rc = ExtractLoop(1, path);
    } else {
      for (int p : path) _SegmentFlags[p] = ProcessedSegment;
    }
  }
  forget();
  return rc;
}

KVXResult KVXPolyMCurveLoopExtractionOper::ExtractOpenCurveSegments() {
  const int n = _NumberOfPoints;
  FlagMasterCurveSegments(true);
  for (const std::unique_ptr<KVXRawCollint>& loop : _loops) {
    if (!loop) return KVX_E_POINTER;
    for (int p : *loop) _SegmentFlags[p] = ProcessedSegment;
  }
  if (n < 2) return KVX_S_OK;
  for (int i = 1; i < n;) {
    if (Flagged(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < n && !Flagged(j + 1)) ++j;
    auto stretch = std::make_unique<KVXRawCollint>(j - i + 2);
    for (int p = i; p <= j + 1; ++p) stretch->Append(p);
    _openSegments.push_back(std::move(stretch));
    i = j + 1;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveLoopExtractionOper::Run() {
  if (_NumberOfPoints < 1 || !_IntersectionMap) return KVX_E_FAIL;
  const KVXResult rc = KVXPolyGuardedRun("KVXPolyMCurveLoopExtractionOper::Run", [this]() -> KVXResult {
    ReleaseResult();
    LoadGroups();
    FlagMasterCurveSegments(false);
    KVXResult step = KVX_S_OK;
    for (int i = 1; i < _NumberOfPoints && step >= 0; ++i)
      if (!Flagged(i)) step = ExtractLoopFromPoint(i);
    if (step >= 0) step = ExtractOpenCurveSegments();
    return step;
  });
  if (rc < 0) {
    ReleaseResult();
    KVXGMQOutput::GetOut() << "@@@@ Error in KVXPolyMCurveLoopExtractionOper::ExtractOpenCurveSegments()\n";
  }
  return rc;
}

KVXResult KVXPolyMCurveLoopExtractionOper::GetResults(KVXRawCollPV& oLoops, KVXRawCollPV& oOpenSegments) const {
  if (_loops.empty() && _openSegments.empty()) return KVX_E_FAIL;
  if (!_openSegments.empty() && _openSegments.front()->Size() == _NumberOfPoints) return KVX_S_OK;
  if (!_loops.empty() && _loops.front()->Size() == _NumberOfPoints - 1) return KVX_S_OK;
  for (const std::unique_ptr<KVXRawCollint>& loop : _loops) oLoops.Append(loop.get());
  for (const std::unique_ptr<KVXRawCollint>& stretch : _openSegments) oOpenSegments.Append(stretch.get());
  return KVX_S_OK;
}
