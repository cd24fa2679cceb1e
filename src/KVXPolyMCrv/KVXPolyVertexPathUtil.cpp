/*
 * Cuts, joins, compares and hashes lists of vertex indices numbered from 1. Merge tries the shared
 * ends in a fixed order and leaves the appending to MergeDoubleOverlap or MergeOverlap when the
 * last entries match. BreakVertexPath uses Merge to carry the last stretch of a closed path over
 * its closing entry. Joining looks at end entries only, so a vertex shared midway has no effect.
 */
#include "KVXPolyVertexPathUtil.h"

#include <memory>

#include "KVXPolySort.h"

namespace {

bool IsClosed(const KVXRawCollint& iPath) { return iPath.Size() >= 2 && iPath[1] == iPath[iPath.Size()]; }

void AppendPiece(const KVXRawCollint& iPath, int iFrom, int iTo, KVXListPtrKVXListOfInt& oPieces) {
  auto piece = std::make_unique<KVXListOfInt>();
  piece->Reserve(iTo - iFrom + 1);
  for (int i = iFrom; i <= iTo; ++i) piece->Append(iPath[i]);
  oPieces.Append(piece.get());
  // Ownership is given up only after Append has returned; if Append throws, the piece is still
  // deleted.
  piece.release();
}

}  // namespace

bool KVXPolyVertexPathUtil::GetSubVertexPath(int i, int j, KVXRawCollint& iPath, KVXRawCollint& oSub) {
  if (i < 1 || i > j || j > iPath.Size()) return false;
  // Built apart, so that oSub may be the same list as iPath.
  KVXRawCollint sub;
  sub.Reserve(j - i + 1);
  for (int k = i; k <= j; ++k) sub.Append(iPath[k]);
  oSub = std::move(sub);
  return true;
}

bool KVXPolyVertexPathUtil::BreakVertexPath(KVXRawCollint& iPath, const KVXRawCollint& iBreaks,
                                            KVXListPtrKVXListOfInt& oPieces) {
  const int n = iPath.Size();
  if (n < 1) return false;
  // Copied because the sort works in place and the caller's list is const.
  KVXRawCollint breaks(iBreaks);
  KVXPolyHeapSort(breaks);
  const bool closed = IsClosed(iPath);
  // Must return before breaks[1] is read below.
  if (closed && breaks.Size() < 1) return true;
  int start = closed ? breaks[1] : 1;
  for (int k = closed ? 2 : 1; k <= breaks.Size(); ++k) {
    const int b = breaks[k];
    // Neighbouring pieces repeat the cut entry: an open path 10 20 30 40 cut at 2 gives 10 20 and
    // 20 30 40.
    if (1 <= start && start <= b && b <= n) AppendPiece(iPath, start, b, oPieces);
    start = b;
  }
  if (start < 1 || start > n) return true;
  if (!closed) {
    AppendPiece(iPath, start, n, oPieces);
    return true;
  }
  const int first = breaks[1];
  if (first < 1 || first > n) return true;
  auto last = std::make_unique<KVXListOfInt>();
  for (int i = start; i <= n; ++i) last->Append(iPath[i]);
  KVXRawCollint head;
  for (int i = 1; i <= first; ++i) head.Append(iPath[i]);
  // For 10 20 30 10 cut at 2 and 3, the loop gives 20 30; here last is 30 10 and head 10 20, and
  // Merge joins them to 30 10 20 with the closing vertex once.
  Merge(*last, head);
  oPieces.Append(last.get());
  last.release();
  return true;
}

bool KVXPolyVertexPathUtil::GetOverlap(const KVXRawCollint& a, const KVXRawCollint& b, int& oStartA, int& oEndA,
                                       int& oStartB, int& oEndB) {
  const int n = a.Size(), m = b.Size();
  if (n < 1 || m < 1 || a[n] != b[m]) return false;
  oStartA = oEndA = n;
  oStartB = oEndB = m;
  return true;
}

bool KVXPolyVertexPathUtil::GetDoubleOverlap(const KVXRawCollint& a, const KVXRawCollint& b, int& oStartA,
                                             int& oEndA, int& oStartB, int& oEndB) {
  const int n = a.Size(), m = b.Size();
  if (n < 1 || m < 1) return false;
  if (m >= 2) {
    if (a[1] != b[1] || a[n] != b[m]) return false;
    oStartA = 1, oEndA = n, oStartB = 1, oEndB = m;
    return true;
  }
  if (n != 1 || a[1] != b[1]) return false;
  oStartA = oEndA = oStartB = oEndB = 1;
  return true;
}

void KVXPolyVertexPathUtil::MergeOverlap(KVXRawCollint& a, const KVXRawCollint& b, int iStartA, int /*iEndA*/,
                                         int iStartB, int iEndB) {
  // Reversing brings the start of a to its tail, the only place where entries are appended.
  if (iStartA == 1) {
    KVXRawCollint reversed;
    reversed.Reserve(a.Size());
    for (int i = a.Size(); i >= 1; --i) reversed.Append(a[i]);
    a = std::move(reversed);
  }
  const int m = b.Size();
  if (iStartB == 1) {
    for (int i = iEndB + 1; i <= m; ++i) a.Append(b[i]);
  } else {
    for (int i = iStartB - 1; i >= 1; --i)
      if (i <= m) a.Append(b[i]);
  }
}

// From Merge, a = 1 2 3 and b = 1 4 3 arrive with iFirstB 1 and iLastB 3, so 4 and 1 are appended
// and a becomes the loop 1 2 3 4 1.
void KVXPolyVertexPathUtil::MergeDoubleOverlap(KVXRawCollint& a, const KVXRawCollint& b, int, int, int iFirstB,
                                               int iLastB) {
  const int m = b.Size();
  if (iFirstB >= iLastB) {
    for (int i = iLastB + 1; i <= iFirstB && i <= m; ++i) a.Append(b[i]);
  } else {
    for (int i = iLastB - 1; i >= iFirstB && i >= 1; --i)
      if (i <= m) a.Append(b[i]);
  }
}

bool KVXPolyVertexPathUtil::Merge(KVXRawCollint& a, const KVXRawCollint& b) {
  if (a.Size() == 0) {
    a = b;
    return true;
  }
  // A closed path has no free end to join, so it counts as done.
  if (b.Size() == 0 || IsClosed(a)) return true;
  const int n = a.Size(), m = b.Size();
  int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  if (GetDoubleOverlap(a, b, s1, e1, s2, e2)) {
    // Both ends shared: b walked back from its last entry closes a (outputs
    // (1, n, 1, m) make that b[m - 1], ..., b[1]).
    MergeDoubleOverlap(a, b, s1, e1, s2, e2);
    return true;
  }
  if (a[n] == b[m]) {
    // b is walked backwards: 1 2 3 with 5 4 3 gives 1 2 3 4 5.
    MergeOverlap(a, b, n, n, m, m);
    return true;
  }
  KVXRawCollint joined;
  if (a[1] == b[1]) {
    // A single vertex that starts b adds nothing, so b is taken in its own direction; the loop
    // below would reverse it.
    if (n == 1) {
      a = b;
      return true;
    }
    // The rest of b goes in front so that a keeps its direction: 3 4 with 3 8 9 gives 9 8 3 4.
    for (int i = m; i >= 2; --i) joined.Append(b[i]);
  } else if (a[1] == b[m]) {
    if (n == 1) {
      a = b;
      return true;
    }
    for (int i = 1; i <= m - 1; ++i) joined.Append(b[i]);
  } else if (a[n] == b[1]) {
    for (int i = 2; i <= m; ++i) a.Append(b[i]);
    return true;
  } else {
    return false;
  }
  joined.Append(a);
  a = std::move(joined);
  return true;
}

unsigned int KVXPolyVertexPathUtil::Hash(KVXRawCollint iPath) {
  unsigned int h = 0;
  for (int v : iPath) {
    // Multiplying by 1025 equals h += h << 10; unsigned arithmetic wraps, so overflow is well
    // defined. An empty path hashes to 0.
    h = (h + static_cast<unsigned int>(v)) * 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}
