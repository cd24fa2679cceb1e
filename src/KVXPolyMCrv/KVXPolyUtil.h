#pragma once
// Disposal of collections that operators hand out, and point comparisons with a
// tolerance that grows with the coordinates.
//
// Every Release... function skips null entries, sets each handled entry to
// null and ends by emptying the collection it was given (RemoveAll(1), storage
// returned). The caller must not use the released objects afterwards.
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathLine.h"
#include "KVXMathPoint.h"
#include "KVXRawCollPV.h"

class KVXPolyUtil {
 public:
  KVXPolyUtil& operator=(const KVXPolyUtil&) = default;
  KVXPolyUtil& operator=(KVXPolyUtil&&) = default;

  // Calls Release once per entry: a curve listed twice is released twice, and
  // a curve whose last reference goes is destroyed.
  static void ReleaseObjects(KVXListPtrKVXPolyMCurve& ioCurves);
  // Every entry is a KVXBaseUnknown; calls Release once per entry.
  static void ReleaseObjects(KVXRawCollPV& ioObjects);
  // Every entry is a KVXListPtrKVXPolyMCurve made with new: its curves are
  // released as above, then the inner list is emptied and deleted.
  static void ReleaseKVXListPtrKVXPolyMCurve(KVXRawCollPV& ioLists);
  // Every entry is a KVXListOfInt made with new; each is deleted.
  static void ReleaseKVXListOfInt(KVXRawCollPV& ioLists);
  // Every entry is a KVXListOfDouble made with new; each is deleted.
  static void ReleaseKVXListOfDouble(KVXRawCollPV& ioLists);
  // Every entry is a KVXMathSetOfPoints made with new; each is deleted.
  static void ReleaseKVXMathSetOfPoints(KVXRawCollPV& ioSets);
  // Every entry is a KVXPolyPolygon2D made with new; each is deleted.
  static void ReleaseKVXPolyPolygon2Ds(KVXRawCollPV& ioPolygons);
};

// True when b lies within a tolerance of a on each axis. The tolerance is
// 0.001, or s * 0.001 when s = max(a.x, a.y, a.z) / 1000 (signed values) is at
// least 1: only the first point sets it, so the comparison is not symmetric far
// from the origin, and negative coordinates keep the tolerance at 0.001.
bool KVXPolyComparePoints(const KVXMathPoint& iA, const KVXMathPoint& iB);

// True when the orthogonal projection of the point onto the line compares equal
// to the point by KVXPolyComparePoints (the projection taken as the first
// point, so it sets the tolerance).
bool KVXPolyComparePointToLine(const KVXMathPoint& iPoint, const KVXMathLine& iLine);
