// Comparison and merging of two curves on a mesh: finding points, containment,
// overlaps at one or both ends, and the merges built on them.
#include "KVXPolyMCurve.h"

#include <algorithm>

// Positions start at 1, so 0 is free to mean not found. On a closed loop, a search for the last
// point gives 1, because the first point equals it.
int KVXPolyMCurve::FindPoint(const KVXPolyMPoint& iPoint) const {
  const int n = GetNumPoints();
  for (int i = 1; i <= n; ++i)
    if (_points[i] == iPoint) return i;
  return 0;
}

bool KVXPolyMCurve::operator==(const KVXPolyMCurve& iOther) const {
  return _mesh == iOther._mesh && _points == iOther._points;
}

bool KVXPolyMCurve::Contains(const KVXPolyMCurve& iB) const {
  const int n = GetNumPoints(), m = iB.GetNumPoints();
  if (m > n || m < 1) return false;
  const int i = FindPoint(iB._points[1]);
  const int k = FindPoint(iB._points[m]);
  if (i == 0 || k == 0) return false;
  if (i == k) return true;
  // The place of B's last point in A is used only to choose the direction. For A = P Q R S and B =
  // R Q, i is 3 and k is 2, so B[1] is compared with A[3] and B[2] with A[2].
  const int direction = k > i ? 1 : -1;
  for (int t = 1; t <= m; ++t) {
    const int at = i + direction * (t - 1);
    if (at < 1 || at > n) break;
    if (iB._points[t] != _points[at]) return false;
  }
  return true;
}

bool KVXPolyMCurve::GetOverlap(const KVXPolyMCurve& iB, int& oStartA, int& oEndA, int& oStartB,
                               int& oEndB) const {
  const KVXPolyMCurve& A = *this;
  const int n = A.GetNumPoints(), m = iB.GetNumPoints();
  if (n == 0 || m == 0) return false;
  // These four positions select the pattern, and the lengths must then agree before any points are
  // compared. For A = P Q R S and B = R S T they are a = 3, b = 0, c = 0, d = 2: A's tail is B's
  // head, n + 1 - a = 2 equals d, and the outputs are 3, 4, 1, 2.
  const int a = A.FindPoint(iB._points[1]);
  const int b = A.FindPoint(iB._points[m]);
  const int c = iB.FindPoint(A._points[1]);
  const int d = iB.FindPoint(A._points[n]);
  if ((a == 0 && b == 0) || (c == 0 && d == 0)) return false;
  // Each pattern compares pairs (A index, B index); an index outside either
  // curve cannot match.
  auto same = [&](int iA, int iIndexB) {
    return iA >= 1 && iA <= n && iIndexB >= 1 && iIndexB <= m && A._points[iA] == iB._points[iIndexB];
  };
  int out[4] = {0, 0, 0, 0};
  if (a >= 1 && b == 0 && c >= 1 && d == 0) {
    // The heads overlap, running in opposite directions.
    if (a != c) return false;
    for (int t = 1; t <= c; ++t)
      if (!same(a + 1 - t, t)) return false;
    out[0] = 1, out[1] = a, out[2] = 1, out[3] = c;
  } else if (a >= 1 && b == 0 && c == 0 && d >= 1) {
    // A's tail is B's head.
    if (n + 1 - a != d) return false;
    for (int t = 1; t <= d; ++t)
      if (!same(a - 1 + t, t)) return false;
    out[0] = a, out[1] = n, out[2] = 1, out[3] = d;
  } else if (a == 0 && b >= 1 && c >= 1 && d == 0) {
    // A's head is B's tail.
    if (m + 1 - c != b) return false;
    for (int t = 1; t <= b; ++t)
      if (!same(t, c - 1 + t)) return false;
    out[0] = 1, out[1] = b, out[2] = c, out[3] = m;
  } else if (a == 0 && b >= 1 && c == 0 && d >= 1) {
    // The tails overlap, running in opposite directions.
    if (n - b != m - d) return false;
    // For A = P Q R S and B = T S R, b is 3 and d is 2. A[3] is compared with B[3] and A[4] with
    // B[2], one index rising while the other falls.
    for (int t = 1; t <= n - b + 1; ++t)
      if (!same(b - 1 + t, m + 1 - t)) return false;
    out[0] = b, out[1] = n, out[2] = d, out[3] = m;
  } else {
    // At least three of the four ends were found here, so one curve has both its ends on the
    // other. Merge tries GetDoubleOverlap before it asks for this test.
    return false;
  }
  oStartA = out[0];
  oEndA = out[1];
  oStartB = out[2];
  oEndB = out[3];
  return true;
}

bool KVXPolyMCurve::Overlaps(const KVXPolyMCurve& iB) const {
  int sA = 0, eA = 0, sB = 0, eB = 0;
  return GetOverlap(iB, sA, eA, sB, eB);
}

bool KVXPolyMCurve::GetDoubleOverlap(const KVXPolyMCurve& iB, int& oHeadEndA, int& oTailStartA, int& oFirstInB,
                                     int& oLastInB) const {
  const KVXPolyMCurve& A = *this;
  const int n = A.GetNumPoints(), m = iB.GetNumPoints();
  if (n == 0 || m == 0) return false;
  int i1 = A.FindPoint(iB._points[1]);
  const int iE = A.FindPoint(iB._points[m]);
  // On a loop B's start can be seen again near A's end: the overlap at A's
  // tail starts at the last such place.
  if (i1 >= 1 && i1 + m <= n)
    for (int j = n; j > i1; --j)
      if (A._points[j] == iB._points[1]) {
        i1 = j;
        break;
      }
  const int j1 = iB.FindPoint(A._points[1]);
  const int jE = iB.FindPoint(A._points[n]);
  if (i1 == 0 || iE == 0 || j1 == 0 || jE == 0) return false;

  // A comparison with an index outside either curve ends its check without
  // deciding anything; the first real difference answers false.
  auto check = [&](int iFrom, int iTo, auto iIndexInB) {
    for (int k = iFrom; k <= iTo; ++k) {
      const int inB = iIndexInB(k);
      if (k < 1 || k > n || inB < 1 || inB > m) return true;
      if (A._points[k] != iB._points[inB]) return false;
    }
    return true;
  };
  // B's positions of A's two ends tell the direction. For A = P Q R S and B = R S T P Q, j1 is 4
  // and jE is 2: A[1..2] is checked against B[4..5] and A[3..4] against B[1..2].
  if (j1 >= jE) {
    // Both curves run the same way: A's head is B's tail, A's tail B's head.
    if (!check(1, iE, [&](int t) { return j1 - 1 + t; })) return false;
    if (!check(i1, n, [&](int k) { return k - i1 + 1; })) return false;
    oHeadEndA = iE, oTailStartA = i1;
  } else {
    // Here B runs against A. For B = Q P T S R and the same A, j1 is 2 and jE is 4: A[1..2] is
    // checked against B[2], B[1] and A[3..4] against B[5], B[4].
    if (!check(1, i1, [&](int t) { return j1 + 1 - t; })) return false;
    if (!check(iE, n, [&](int k) { return m - (k - iE); })) return false;
    oHeadEndA = i1, oTailStartA = iE;
  }
  oFirstInB = j1;
  oLastInB = jE;
  return true;
}

bool KVXPolyMCurve::DoubleOverlaps(const KVXPolyMCurve& iB) const {
  int o1 = 0, o2 = 0, o3 = 0, o4 = 0;
  return GetDoubleOverlap(iB, o1, o2, o3, o4);
}

void KVXPolyMCurve::MergeDoubleOverlap(const KVXPolyMCurve& iB, int, int, int iFirstInB, int iLastInB) {
  // Appending to the list that is being read would disturb the walk, so merging a curve with
  // itself works from a copy.
  if (&iB == this) {
    const KVXPolyMCurve copy(iB);
    MergeDoubleOverlap(copy, 0, 0, iFirstInB, iLastInB);
    return;
  }
  const int m = iB.GetNumPoints();
  if (iFirstInB < 1 || iFirstInB > m || iLastInB < 1 || iLastInB > m) return;
  // Adds the part of B between A's last and first points, up to and including B's copy of A[1],
  // which closes the loop. With A = P Q R S and B = R S T P Q, B[3] and B[4] are added, giving P Q
  // R S T P.
  if (iFirstInB >= iLastInB) {
    for (int j = iLastInB + 1; j <= iFirstInB; ++j) _points.Append(iB._points[j]);
  } else {
    for (int j = iLastInB - 1; j >= iFirstInB; --j) _points.Append(iB._points[j]);
  }
}

void KVXPolyMCurve::MergeOverlap(const KVXPolyMCurve& iB, int iStartA, int, int iStartB, int iEndB) {
  if (&iB == this) {
    const KVXPolyMCurve copy(iB);
    MergeOverlap(copy, iStartA, 0, iStartB, iEndB);
    return;
  }
  const int n = GetNumPoints(), m = iB.GetNumPoints();
  KVXListValKVXPolyMPoint merged(n + m);
  // The overlap has to end up last so that the rest of B can follow it. An overlap at A's head
  // therefore reverses A: A = P Q R and B = S T P Q give R Q P T S.
  if (iStartA != 1) {
    merged.Append(_points);
  } else {
    for (int i = n; i >= 1; --i) merged.Append(_points[i]);
  }
  // Takes the part of B outside the overlap, walking away from it: forwards when the overlap is
  // B's head, backwards from just before iStartB otherwise.
  if (iStartB == 1) {
    for (int j = iEndB + 1; j <= m; ++j) merged.Append(iB._points[j]);
  } else {
    for (int j = std::min(iStartB - 1, m); j >= 1; --j) merged.Append(iB._points[j]);
  }
  _mesh = iB._mesh;
  _points = std::move(merged);
}

bool KVXPolyMCurve::Merge(const KVXPolyMCurve& iB) {
  if (&iB == this) {
    const KVXPolyMCurve copy(iB);
    return Merge(copy);
  }
  const int n = GetNumPoints(), m = iB.GetNumPoints();
  if (n == 0) {
    *this = iB;
    return true;
  }
  if (m == 0 || iB.IsClosedLoop()) return true;
  int o1 = 0, o2 = 0, o3 = 0, o4 = 0;
  if (GetDoubleOverlap(iB, o1, o2, o3, o4)) {
    MergeDoubleOverlap(iB, o1, o2, o3, o4);
    return true;
  }
  if (GetOverlap(iB, o1, o2, o3, o4)) {
    MergeOverlap(iB, o1, o2, o3, o4);
    return true;
  }
  // Two curves that merely touch at an end usually count as a one-point overlap above; this part
  // takes pairs that GetOverlap refuses. A = P Q R S and B = P X Q have three ends on the other
  // curve, and the join gives Q X P Q R S. Both references point into _points, so they must not be
  // read after the list changes.
  const KVXPolyMPoint& first = _points[1];
  const KVXPolyMPoint& last = _points[n];
  if (first == iB._points[1] || first == iB._points[m]) {
    // A is a single point that B already holds at one end, so B is the union.
    if (n == 1) {
      *this = iB;
      return true;
    }
    KVXListValKVXPolyMPoint merged(n + m - 1);
    if (first == iB._points[1]) {
      for (int j = m; j >= 2; --j) merged.Append(iB._points[j]);
    } else {
      for (int j = 1; j <= m - 1; ++j) merged.Append(iB._points[j]);
    }
    merged.Append(_points);
    _points = std::move(merged);
    return true;
  }
  if (last == iB._points[1]) {
    for (int j = 2; j <= m; ++j) _points.Append(iB._points[j]);
    return true;
  }
  // B is read backwards from its last point but one, so the shared point stays once, as A's copy.
  if (last == iB._points[m]) {
    for (int j = m - 1; j >= 1; --j) _points.Append(iB._points[j]);
    return true;
  }
  return false;
}

bool KVXPolyMCurve::Append(const KVXPolyMCurve& iB) {
  if (&iB == this) {
    const KVXPolyMCurve copy(iB);
    return Append(copy);
  }
  const int m = iB.GetNumPoints();
  if (m == 0) return true;
  const int n = GetNumPoints();
  // Decided before the list grows. At most one point is left out, so a longer repeated stretch
  // stays: P Q R followed by Q R S gives P Q R Q R S.
  const bool skipFirst = n > 0 && _points[n] == iB._points[1];
  _points.Reserve(n + m);
  for (int j = skipFirst ? 2 : 1; j <= m; ++j) _points.Append(iB._points[j]);
  return true;
}
