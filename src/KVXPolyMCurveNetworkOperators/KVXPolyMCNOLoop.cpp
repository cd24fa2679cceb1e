/*
 * Compares closed walks of edges by pointer identity, treating the edge list as cyclic so that the
 * last edge is followed by the first. PointAfter replays a walk to find where an edge is entered,
 * which IsConfusedWith needs because edges alone don't give the direction.
 */
#include "KVXPolyMCNOLoop.h"

#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOIdentifiers.h"

KVXPolyMCNOLoop::KVXPolyMCNOLoop(KVXPolyMCNOPoint* iStart) : _id(KVXPolyMCNOIdentifiers::NextLoopID()), _start(iStart) {}

bool KVXPolyMCNOLoop::IsSameLoop(const KVXPolyMCNOLoop& iOther) const {
  const int n = _edges.Size();
  if (n != iOther._edges.Size()) return false;
  if (n == 0) return true;
  const int k = iOther._edges.Locate(_edges[1], 1);
  if (!k) return false;
  // Position k holds this loop's first edge, and the index wraps from there: with n = 3 and k = 3,
  // i = 2 and 3 read positions 1 and 2.
  for (int i = 2; i <= n; ++i)
    if (iOther._edges[(k - 2 + i) % n + 1] != _edges[i]) return false;
  return true;
}

KVXPolyMCNOPoint* KVXPolyMCNOLoop::PointAfter(int iCount) const {
  KVXPolyMCNOPoint* point = _start;
  for (int i = 1; i <= iCount && point; ++i) {
    const auto* edge = static_cast<const KVXPolyMCNOEdge*>(_edges[i]);
    point = edge ? edge->GetOtherExtremity(point) : nullptr;
  }
  return point;
}

bool KVXPolyMCNOLoop::IsConfusedWith(const KVXPolyMCNOLoop& iOther) const {
  const bool thisIsShorter = _edges.Size() <= iOther._edges.Size();
  const KVXPolyMCNOLoop& s = thisIsShorter ? *this : iOther;
  const KVXPolyMCNOLoop& l = thisIsShorter ? iOther : *this;
  const int ns = s._edges.Size(), nl = l._edges.Size();
  for (int i = 1; i <= ns; ++i) {
    for (int j = 1; j <= nl; ++j) {
      if (l._edges[j] != s._edges[i] || l._edges[j % nl + 1] != s._edges[i % ns + 1]) continue;
      // Entry points are compared only after both edges match, and a null one is refused so that
      // two broken walks don't count as a match.
      KVXPolyMCNOPoint* a = s.PointAfter(i - 1);
      if (a && a == l.PointAfter(j - 1)) return true;
    }
  }
  return false;
}
