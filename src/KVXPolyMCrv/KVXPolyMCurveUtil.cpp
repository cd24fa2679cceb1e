/*
 * Cuts, joins, measures and compares curves held as ordered points on a mesh. Positions count from
 * 1, and segment k joins points k and k + 1. Chop and Splice assemble results in local curves,
 * drop repeated neighbours and copy a result out only if it is regular. The short Chop gets
 * positions from GetMeshPointIndex, whose 0 for a point not found is refused by the long Chop.
 * Nothing is kept between calls.
 */
#include "KVXPolyMCurveUtil.h"

#include <cmath>
#include <memory>

#include "KVXListOfInt.h"
#include "KVXMathLine.h"
#include "KVXPolyMPointTopoUtil.h"
#include "KVXPolySort.h"

namespace {

bool IsVertexLocation(const KVXPolyMPoint& iPoint) { return iPoint.GetType() == KVXPoly::eVertex; }

double SegmentLength(const KVXPolyMCurve& iCurve, int k) {
  KVXMathPoint a, b;
  iCurve.GetPoint(k, a);
  iCurve.GetPoint(k + 1, b);
  return a.DistanceTo(b);
}

KVXPolyMPoint PointAt(const KVXPolyMCurve& iCurve, int i) {
  KVXPolyMPoint p;
  iCurve.GetMeshPoint(i, p);
  return p;
}

// Points iFrom to iTo (inclusive, skipped when iFrom > iTo) appended to ioCurve.
void AppendRange(const KVXPolyMCurve& iCurve, int iFrom, int iTo, KVXPolyMCurve& ioCurve) {
  for (int i = iFrom; i <= iTo; ++i) ioCurve.AppendPoint(PointAt(iCurve, i));
}

// Whether the segment from iFirst to iSecond, both on one triangle, runs
// through the triangle's inside rather than along one of its bars.
bool CrossesInside(const KVXPolyMPoint& iFirst, const KVXPolyMPoint& iSecond) {
  int a = 0, b = 0, c = 0, d = 0, v = 0;
  switch (iFirst.GetType()) {
    case KVXPoly::eTriangle:
      return true;
    case KVXPoly::eVertex:
      iFirst.GetVertex(v);
      if (iSecond.GetType() == KVXPoly::eTriangle) return true;
      // The bar must lie opposite the vertex: from vertex 8 to bar (7, 9) the segment crosses,
      // from vertex 7 it runs along that bar. Two vertices give false, since a bar joins any two
      // vertices of a triangle.
      if (iSecond.GetBar(a, b) >= 0) return a != v && b != v;
      return false;
    case KVXPoly::eBar:
      iFirst.GetBar(a, b);
      if (iSecond.GetType() == KVXPoly::eTriangle) return true;
      if (iSecond.GetVertex(v) >= 0) return v != a && v != b;
      if (iSecond.GetBar(c, d) >= 0) return !((a == c && b == d) || (a == d && b == c));
      return false;
    default:
      return false;
  }
}

// The lengths are compared rather than subtracted: 2.3 and 2.7 differ by less than 1, so a
// difference cut to int would make them equal.
int CompareLengths(const void* iFirst, const void* iSecond) {
  if (!iFirst || !iSecond) return 0;
  const double l1 = static_cast<const KVXPolyMCurve*>(iFirst)->GetLength();
  const double l2 = static_cast<const KVXPolyMCurve*>(iSecond)->GetLength();
  return l1 < l2 ? -1 : (l1 > l2 ? 1 : 0);
}

}  // namespace

bool KVXPolyMCurveUtil::BreakMeshCurve(const KVXRawCollint& iPath, const KVXRawCollint& iBreaks,
                                       KVXRawCollPV& oPieces) {
  KVXRawCollint breaks(iBreaks);
  KVXPolyHeapSort(breaks);
  const int n = iPath.Size();
  // The unique_ptr owns the list until Append has returned, so the list is freed if Append throws;
  // after release only the raw pointer in oPieces leads to it.
  auto piece = [&](int iFrom, int iTo) {
    auto list = std::make_unique<KVXListOfInt>();
    list->Reserve(iTo - iFrom + 1);
    for (int i = iFrom; i <= iTo; ++i) list->Append(iPath[i]);
    oPieces.Append(list.get());
    list.release();
  };
  int start = 1;
  bool taking = true;
  for (int b : breaks) {
    // With 5 entries and breaks {3, 9}, the first piece is 1..3; 9 then stops the cutting and
    // becomes start, so the check after the loop returns false. A repeated break passes and gives
    // a piece of one entry.
    if (taking && 1 <= start && start <= b && b <= n)
      piece(start, b);
    else
      taking = false;
    start = b;
  }
  if (start < 1 || start > n) return false;
  piece(start, n);
  return true;
}

bool KVXPolyMCurveUtil::BreakMeshCurve(KVXPolyMCurve* iCurve, const KVXRawCollint& iBreaks,
                                       KVXListPtrKVXPolyMCurve& oCurves) {
  if (!iCurve) return false;
  KVXRawCollint breaks(iBreaks);
  KVXPolyHeapSort(breaks);
  const bool closed = iCurve->IsClosedLoop();
  if (closed && breaks.Size() < 1) return false;
  const int n = iCurve->GetNumPoints();
  KVXPolyMCurve piece(iCurve->GetPolyMesh());
  // On a loop the stretch before the first break is held back for the last piece. With breaks {2,
  // 4} and n points, the loop below appends 2..4, and the code after it joins 4..n to 1..2.
  int start = closed ? breaks[1] : 1;
  for (int k = closed ? 2 : 1; k <= breaks.Size(); ++k) {
    const int b = breaks[k];
    if (iCurve->GetSubMeshCurve(start, b, piece)) oCurves.Append(new KVXPolyMCurve(piece));
    start = b;
  }
  const bool last = iCurve->GetSubMeshCurve(start, n, piece);
  if (!closed) {
    if (last) oCurves.Append(new KVXPolyMCurve(piece));
    return true;
  }
  KVXPolyMCurve first(iCurve->GetPolyMesh());
  if (iCurve->GetSubMeshCurve(1, breaks[1], first)) {
    // The stretch through the closing point is one curve: the tail of the loop
    // joined to its head up to the first break.
    if (last)
      piece.Merge(first);
    else
      piece = first;
    oCurves.Append(new KVXPolyMCurve(piece));
  }
  return true;
}

bool KVXPolyMCurveUtil::Chop(KVXPolyMCurve* iCurve, KVXPolyMCurve* oPiece, KVXPolyMCurve* oRest,
                             const KVXPolyMPoint& iP1, const KVXPolyMPoint& iP2, unsigned char iBoth) {
  if (!iCurve) return false;
  return Chop(iCurve, oPiece, oRest, iP1, iP2, GetMeshPointIndex(iCurve, iP1), GetMeshPointIndex(iCurve, iP2),
              iBoth);
}

bool KVXPolyMCurveUtil::Chop(KVXPolyMCurve* iCurve, KVXPolyMCurve* oPiece, KVXPolyMCurve* oRest,
                             const KVXPolyMPoint& iP1, const KVXPolyMPoint& iP2, int iIndex1, int iIndex2,
                             unsigned char iBoth) {
  if (!iCurve || !oPiece || !oRest || iIndex1 < 1 || iIndex2 < 1 || !iCurve->GetPolyMesh()) return false;
  const int n = iCurve->GetNumPoints();
  if (iIndex1 > n || iIndex2 > n || !iCurve->IsRegular()) return false;
  const bool firstIsA = iIndex1 < iIndex2;
  const KVXPolyMPoint& pa = firstIsA ? iP1 : iP2;
  const KVXPolyMPoint& pb = firstIsA ? iP2 : iP1;
  const int ia = firstIsA ? iIndex1 : iIndex2;
  const int ib = firstIsA ? iIndex2 : iIndex1;

  // With pa inside segment 2 and pb inside segment 5, piece becomes pa, 3, 4, 5, pb. A vertex
  // location stands for the curve's own point, so its range starts at ia; a vertex pb repeats the
  // last point of the range, and the copy is removed below.
  KVXPolyMCurve piece(iCurve->GetPolyMesh());
  if (IsVertexLocation(pa)) {
    AppendRange(*iCurve, ia, ib, piece);
  } else {
    piece.AppendPoint(pa);
    AppendRange(*iCurve, ia + 1, ib, piece);
  }
  piece.AppendPoint(pb);

  KVXPolyMCurve rest(iCurve->GetPolyMesh());
  // Collected from pb past the end of the curve to pa, then reversed to start at pa as piece does.
  // In the same example the order before reversal is pb, 6..n, 1, 2, pa.
  if (iBoth) {
    if (IsVertexLocation(pb)) {
      AppendRange(*iCurve, ib, n, rest);
    } else {
      rest.AppendPoint(pb);
      AppendRange(*iCurve, ib + 1, n, rest);
    }
    AppendRange(*iCurve, 1, ia, rest);
    rest.AppendPoint(pa);
    rest.Reverse();
  }
  // Ranges and appended end points can repeat a point, so duplicates go before regularity is
  // tested. The outputs are written only after iCurve has been read for the last time, which lets
  // an output be iCurve itself.
  piece.RemoveDuplicates();
  rest.RemoveDuplicates();
  const bool pieceRegular = piece.IsRegular();
  const bool restRegular = rest.IsRegular();
  if (pieceRegular) *oPiece = piece;
  if (restRegular) *oRest = rest;
  return pieceRegular && restRegular;
}

bool KVXPolyMCurveUtil::Splice(KVXPolyMCurve* ioCurve, KVXPolyMCurve* iInsert, int i, int j) {
  if (!ioCurve || !iInsert || i < 1 || j < 1) return false;
  const int n = ioCurve->GetNumPoints();
  if (i > n || j > n) return false;
  const int lo = i < j ? i : j, hi = i < j ? j : i;
  // With 7 points, i = 2 and j = 5, the result is 1, 2, the insert from first to last, 6, 7; with
  // i = 5 and j = 2 the insert runs from last to first. Point 5 is dropped either way, so the
  // insert must supply it if the curve is still to pass there.
  KVXPolyMCurve result(ioCurve->GetPolyMesh());
  AppendRange(*ioCurve, 1, lo, result);
  const int m = iInsert->GetNumPoints();
  if (i < j)
    AppendRange(*iInsert, 1, m, result);
  else
    for (int k = m; k >= 1; --k) result.AppendPoint(PointAt(*iInsert, k));
  AppendRange(*ioCurve, hi + 1, n, result);
  result.RemoveDuplicates();
  if (!result.IsRegular()) return false;
  *ioCurve = result;
  return true;
}

bool KVXPolyMCurveUtil::Decompose(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oCurves) {
  if (!iCurve) return false;
  const int n = iCurve->GetNumPoints();
  if (n < 2) {
    oCurves.Append(new KVXPolyMCurve(*iCurve));
    return true;
  }
  for (int k = 1; k < n; ++k) {
    // Curves are given up through Release, not delete, hence the custom deleter. It acts only if
    // something throws before release hands the segment over.
    std::unique_ptr<KVXPolyMCurve, void (*)(KVXPolyMCurve*)> segment(new KVXPolyMCurve(iCurve->GetPolyMesh()),
                                                                      [](KVXPolyMCurve* c) { c->Release(); });
    AppendRange(*iCurve, k, k + 1, *segment);
    oCurves.Append(segment.get());
    segment.release();
  }
  return true;
}

bool KVXPolyMCurveUtil::GetMeshCurveInsideTriangle(int iTriangle, KVXPolyMCurve* iCurve,
                                                   const KVXRawCollint& iPositions, KVXRawCollPV& oRuns) {
  if (!iCurve || !iCurve->GetPolyMesh() || !iCurve->IsRegular()) return false;
  const int n = iCurve->GetNumPoints();
  const KVXPolyMPointTopoUtil topo(iCurve->GetPolyMesh());
  // All positions are checked before a run is built, so a refused call leaves oRuns as it was.
  for (int pos : iPositions) {
    if (pos < 1 || pos > n) return false;
    int t = 0;
    if (topo.CheckSameTriangleMeshPointTriangle(PointAt(*iCurve, pos), iTriangle, t) < 0) return false;
  }
  const int m = iPositions.Size();
  int runStart = 0;  // index into iPositions of the first point of the open run
  auto close = [&](int iLast) {
    auto run = std::make_unique<KVXListOfInt>();
    for (int k = runStart; k <= iLast; ++k) run->Append(iPositions[k]);
    oRuns.Append(run.get());
    run.release();
    runStart = 0;
  };
  // Neighbours in iPositions are tested as pairs. For positions {4, 5, 6, 7}, where 4-5 and 5-6
  // cross and 6-7 follows a bar, the run opens at k = 1 and closes at k = 3 with {4, 5, 6}.
  for (int k = 1; k < m; ++k) {
    const bool crosses = CrossesInside(PointAt(*iCurve, iPositions[k]), PointAt(*iCurve, iPositions[k + 1]));
    if (crosses && !runStart) runStart = k;
    if (!crosses && runStart) close(k);
  }
  if (runStart) close(m);
  return true;
}

double KVXPolyMCurveUtil::GetDistanceFromIndex(KVXPolyMCurve* iCurve, int i) {
  if (!iCurve || i < 2 || i > iCurve->GetNumPoints()) return 0.0;
  double s = 0.0;
  for (int k = 1; k < i; ++k) s += SegmentLength(*iCurve, k);
  return s;
}

int KVXPolyMCurveUtil::GetIndexFromDistance(KVXPolyMCurve* iCurve, double d) {
  if (!iCurve) return 0;
  const int n = iCurve->GetNumPoints();
  if (n < 2) return 0;
  double s = 0.0;
  for (int k = 1; k < n; ++k) {
    const double next = s + SegmentLength(*iCurve, k);
    // Both ends count, so a distance that falls exactly on an inner point gives the segment ending
    // there. With segment lengths 2, 3 and 4, d = 2 gives 1, d = 4 gives 2 and d = 10 gives 3.
    if (s <= d && d <= next) return k;
    s = next;
  }
  return d > s ? n - 1 : 0;
}

double KVXPolyMCurveUtil::GetMinSegmentLength(KVXPolyMCurve* iCurve) {
  if (!iCurve || iCurve->GetNumPoints() < 2) return 0.0;
  double best = SegmentLength(*iCurve, 1);
  for (int k = 2; k < iCurve->GetNumPoints(); ++k) best = std::fmin(best, SegmentLength(*iCurve, k));
  return best;
}

int KVXPolyMCurveUtil::GetMeshPointIndex(KVXPolyMCurve* iCurve, const KVXPolyMPoint& iPoint) {
  if (!iCurve || !iCurve->IsRegular()) return 0;
  // Tried first because the search below would report point k + 1 as lying on segment k.
  if (const int found = iCurve->FindPoint(iPoint)) return found;
  const KVXMathPoint& p = iPoint.GetPosition();
  const int n = iCurve->GetNumPoints();
  for (int k = 1; k < n; ++k) {
    KVXMathPoint a, b;
    iCurve->GetPoint(k, a);
    iCurve->GetPoint(k + 1, b);
    // Rejects points beyond the ends, which the line test alone would accept: with A at 0 and B at
    // 10 on an axis, P at 12 gives 12 + 2 = 14 against 10.001. The sum is loose sideways, passing
    // a point about 0.07 beside the middle, so the distance to the line is tested too.
    if (a.DistanceTo(b) + 0.001 < p.DistanceTo(a) + p.DistanceTo(b)) continue;
    if (KVXMathLine(a, b).Projection(p).DistanceTo(p) < 0.001) return k;
  }
  return 0;
}

bool KVXPolyMCurveUtil::HasTriangle(KVXPolyMCurve* iCurve, int t) {
  if (!iCurve || !iCurve->GetPolyMesh()) return false;
  const KVXPolyMPointTopoUtil topo(iCurve->GetPolyMesh());
  for (int i = 1; i <= iCurve->GetNumPoints(); ++i) {
    int shared = 0;
    if (topo.CheckSameTriangleMeshPointTriangle(PointAt(*iCurve, i), t, shared) >= 0) return true;
  }
  return false;
}

bool KVXPolyMCurveUtil::IsHoleCurve(KVXPolyMCurve* iCurve) {
  if (!iCurve || !iCurve->GetPolyMesh() || !iCurve->IsAVertexPath() || !iCurve->IsClosedLoop()) return false;
  const KVXIPolyMesh& mesh = *iCurve->GetPolyMesh();
  int previous = 0;
  PointAt(*iCurve, 1).GetVertex(previous);
  for (int i = 2; i <= iCurve->GetNumPoints(); ++i) {
    int v = 0;
    PointAt(*iCurve, i).GetVertex(v);
    if (!mesh.IsBoundaryBar(previous, v)) return false;
    previous = v;
  }
  return true;
}

bool KVXPolyMCurveUtil::HasCommonEndpoints(KVXPolyMCurve* iCurve1, KVXPolyMCurve* iCurve2) {
  KVXPolyMPoint s1, e1, s2, e2;
  if (!iCurve1 || !iCurve2 || !iCurve1->GetStartPoint(s1) || !iCurve1->GetEndPoint(e1) ||
      !iCurve2->GetStartPoint(s2) || !iCurve2->GetEndPoint(e2))
    return false;
  return (s1 == s2 && e1 == e2) || (s1 == e2 && e1 == s2);
}

int KVXPolyMCurveUtil::GetNumCommonEndpoints(KVXPolyMCurve* iCurve1, KVXPolyMCurve* iCurve2) {
  KVXPolyMPoint s1, e1, s2, e2;
  if (!iCurve1 || !iCurve2 || !iCurve1->GetStartPoint(s1) || !iCurve1->GetEndPoint(e1) ||
      !iCurve2->GetStartPoint(s2) || !iCurve2->GetEndPoint(e2))
    return 0;
  // Pairing needs both ends matched. If curve 2 is a loop starting where curve 1 starts, s1 equals
  // both of its ends, yet the result is 1 unless e1 matches as well.
  if ((s1 == s2 && e1 == e2) || (s1 == e2 && e1 == s2)) return 2;
  return (s1 == s2 || s1 == e2 || e1 == s2 || e1 == e2) ? 1 : 0;
}

bool KVXPolyMCurveUtil::GetBox(const KVXListPtrKVXPolyMCurve& iCurves, KVXMathBox& oBox) {
  oBox.SetToEmpty();
  for (int i = 1; i <= iCurves.Size(); ++i) {
    KVXMathBox box;
    if (iCurves[i] && iCurves[i]->GetBox(box)) oBox.AddInside(box);
  }
  return true;
}

int KVXPolyMCurveUtil::GetNumPoints(const KVXListPtrKVXPolyMCurve& iCurves) {
  int total = 0;
  for (int i = 1; i <= iCurves.Size(); ++i)
    if (iCurves[i]) total += iCurves[i]->GetNumPoints();
  return total;
}

KVXIPolyMesh* KVXPolyMCurveUtil::GetPolyMesh(const KVXListPtrKVXPolyMCurve& iCurves) {
  if (iCurves.Size() < 1 || !iCurves[1]) return nullptr;
  KVXIPolyMesh* mesh = iCurves[1]->GetPolyMesh();
  // Meshes are compared by pointer, so two separate meshes with the same content give null.
  for (int i = 2; i <= iCurves.Size(); ++i)
    if (iCurves[i] && iCurves[i]->GetPolyMesh() != mesh) return nullptr;
  return mesh;
}

void KVXPolyMCurveUtil::SortByLength(KVXListPtrKVXPolyMCurve& ioCurves) {
  KVXRawCollPV entries;
  entries.Reserve(ioCurves.Size());
  for (int i = 1; i <= ioCurves.Size(); ++i) entries.Append(ioCurves[i]);
  KVXPolyHeapSort(entries, CompareLengths);
  for (int i = 1; i <= ioCurves.Size(); ++i) ioCurves[i] = static_cast<KVXPolyMCurve*>(entries[i]);
}

unsigned int KVXPolyMCurveUtil::Hash(KVXPolyMCurve* iCurve) {
  if (!iCurve) return 0;
  unsigned int h = 0;
  for (int i = 1; i <= iCurve->GetNumPoints(); ++i) {
    const KVXPolyMPoint p = PointAt(*iCurve, i);
    int a = 0, b = 0;
    unsigned int key = 0;
    // A failed getter leaves a untouched, so the types can be tried in turn. The type does not
    // enter the key: vertex 12, triangle 12 and bar (5, 7) all give 12, so equal hashes do not
    // prove equal curves.
    if (p.GetVertex(a) >= 0 || p.GetTriangle(a) >= 0)
      key = static_cast<unsigned int>(a);
    else if (p.GetBar(a, b) >= 0)
      key = static_cast<unsigned int>(a) + static_cast<unsigned int>(b);
    // Multiplying by 1025 equals h + (h << 10); the factors 9 and 32769 below do the same with
    // shifts of 3 and 15. Unsigned arithmetic wraps on overflow.
    h = (h + key) * 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}
