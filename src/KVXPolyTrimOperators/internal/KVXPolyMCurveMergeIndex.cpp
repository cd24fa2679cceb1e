#include "internal/KVXPolyMCurveMergeIndex.h"

#include <algorithm>

void KVXPolyMCurveMergeIndex::Reset() {
  _curve = nullptr;
  _count = 0;
  _positions.clear();
}

std::uint64_t KVXPolyMCurveMergeIndex::Key(const KVXPolyMPoint& iPoint) {
  int a = 0, b = 0;
  const KVXPoly::MeshPointType type = iPoint.GetType();
  if (type == KVXPoly::eVertex)
    iPoint.GetVertex(a);
  else if (type == KVXPoly::eBar)
    iPoint.GetBar(a, b);
  else if (type == KVXPoly::eTriangle)
    iPoint.GetTriangle(a);
  if (a > b) std::swap(a, b);
  // Keys only group candidates: FindPoint compares the points themselves, so
  // two locations sharing a key cost a comparison, never a wrong answer.
  return (static_cast<std::uint64_t>(type) << 62) ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 31) ^
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(b));
}

void KVXPolyMCurveMergeIndex::Sync(const KVXPolyMCurve& iA) {
  const int n = iA.GetNumPoints();
  if (&iA != _curve || n < _count) {
    Reset();
    _curve = &iA;
  }
  KVXPolyMPoint p;
  for (int i = _count + 1; i <= n; ++i) {
    iA.GetMeshPoint(i, p);
    _positions[Key(p)].push_back(i);
  }
  _count = n;
}

int KVXPolyMCurveMergeIndex::FindPoint(const KVXPolyMCurve& iA, const KVXPolyMPoint& iPoint) const {
  const auto it = _positions.find(Key(iPoint));
  if (it == _positions.end()) return 0;
  KVXPolyMPoint p;
  for (int i : it->second) {
    iA.GetMeshPoint(i, p);
    if (p == iPoint) return i;
  }
  return 0;
}

void KVXPolyMCurveMergeIndex::Merge(KVXPolyMCurve& ioA, const KVXPolyMCurve& iB) {
  const int n = ioA.GetNumPoints(), m = iB.GetNumPoints();
  auto general = [&]() {
    ioA.Merge(iB);
    Reset();
  };
  if (&ioA == &iB || n < 2 || m < 1 || iB.IsClosedLoop() || ioA.GetPolyMesh() != iB.GetPolyMesh()) return general();
  Sync(ioA);
  KVXPolyMPoint first, last;
  iB.GetMeshPoint(1, first);
  iB.GetMeshPoint(m, last);
  // B's last point on A: a loop closing or a piece running back (Merge's
  // double overlap and the other overlaps).
  if (FindPoint(ioA, last) != 0) return general();
  const int a = FindPoint(ioA, first);
  // Neither end of B on A: Merge finds no overlap and no shared end point
  // and leaves A as it is.
  if (a == 0) return;
  if (a == 1) return general();
  KVXPolyMPoint headA, tailA;
  ioA.GetMeshPoint(1, headA);
  ioA.GetMeshPoint(n, tailA);
  const int d = iB.FindPoint(tailA);
  if (iB.FindPoint(headA) != 0 || d == 0 || n + 1 - a != d) return general();
  // A's tail A[a..n] is B's head B[1..d]: Merge keeps A and appends B[d + 1..m].
  KVXPolyMPoint pa, pb;
  for (int t = 1; t <= d; ++t) {
    ioA.GetMeshPoint(a - 1 + t, pa);
    iB.GetMeshPoint(t, pb);
    if (pa != pb) return general();
  }
  for (int j = d + 1; j <= m; ++j) {
    iB.GetMeshPoint(j, pb);
    ioA.AppendPoint(pb);
  }
}
