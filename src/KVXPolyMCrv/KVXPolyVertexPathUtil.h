#pragma once
// Operations on vertex paths held as plain lists of vertex indices (a[1..n]):
// sub-paths, breaking, overlaps, merging and hashing, as KVXPolyMCurve and
// KVXPolyMCurveUtil give them on curves. A path of at least 2 entries whose
// first and last entries are equal is closed.
#include "KVXListOfInt.h"
#include "KVXListPtrGMQVoidP.h"
#include "KVXRawCollint.h"

class KVXPolyVertexPathUtil {
 public:
  // False, oSub unchanged, unless 1 <= i <= j <= n; else oSub becomes
  // iPath[i..j].
  static bool GetSubVertexPath(int i, int j, KVXRawCollint& iPath, KVXRawCollint& oSub);
  // Cuts the path at the positions iBreaks (any order), appending new
  // KVXListOfInt pieces (owned by the caller) that share their cut entries. A
  // closed path starts at its first break and its last piece runs on through
  // the closing entry to that break. Breaks outside the path are skipped.
  // Without a break an open path gives one piece, the whole path, and a closed
  // one none. False for an empty path; else true.
  static bool BreakVertexPath(KVXRawCollint& iPath, const KVXRawCollint& iBreaks, KVXListPtrKVXListOfInt& oPieces);
  // Both paths end at the same vertex: outputs (n, n, m, m).
  static bool GetOverlap(const KVXRawCollint& a, const KVXRawCollint& b, int& oStartA, int& oEndA, int& oStartB,
                         int& oEndB);
  // b of two entries or more: both ends shared in order (a[1] = b[1] and
  // a[n] = b[m]), outputs (1, n, 1, m); b of one entry: a is that single vertex,
  // outputs (1, 1, 1, 1). False when either path is empty.
  static bool GetDoubleOverlap(const KVXRawCollint& a, const KVXRawCollint& b, int& oStartA, int& oEndA,
                               int& oStartB, int& oEndB);
  // Reverses a when iStartA = 1, then appends b beyond the overlap:
  // b[iEndB + 1..m] when iStartB = 1, else b[iStartB - 1], ..., b[1].
  static void MergeOverlap(KVXRawCollint& a, const KVXRawCollint& b, int iStartA, int iEndA, int iStartB, int iEndB);
  // Appends b[iLastB + 1..iFirstB] when iFirstB >= iLastB, else b[iLastB - 1],
  // ..., b[iFirstB].
  static void MergeDoubleOverlap(KVXRawCollint& a, const KVXRawCollint& b, int iUnused1, int iUnused2, int iFirstB,
                                 int iLastB);
  // Makes a the union of a and b, the shared vertex once: a empty becomes b;
  // b empty or a closed leaves a; both ends shared closes a into a loop; else
  // joined where ends meet (a[n] = b[m], a[1] = b[1], a[1] = b[m], a[n] = b[1],
  // in that order). False, a unchanged, when no end meets.
  static bool Merge(KVXRawCollint& a, const KVXRawCollint& b);
  // The one-at-a-time hash of the indices; a vertex path and the curve it
  // describes hash alike.
  static unsigned int Hash(KVXRawCollint iPath);
};
