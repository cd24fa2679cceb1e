/*
 * Frees collections of pointers and compares points. Collections of untyped pointers go through
 * one template, which is given the entry type and the way to free it; the typed curve list has its
 * own loop, which also serves lists nested in a collection. The point-to-line test rests on the
 * point-to-point one.
 */
#include "KVXPolyUtil.h"

#include <algorithm>
#include <cmath>

#include "KVXListOfDouble.h"
#include "KVXListOfInt.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyPolygon2D.h"

namespace {

// Hands every non-null entry to iDispose, nulls it, then empties the
// collection with its storage.
template <class T, class Dispose>
void DisposeEntries(KVXRawCollPV& ioEntries, Dispose&& iDispose) {
  const int n = ioEntries.Size();
  for (int i = 1; i <= n; ++i) {
    void* entry = ioEntries[i];
    if (!entry) continue;
    // Cleared before the entry is freed, so the collection holds no dangling pointer while
    // iDispose runs.
    ioEntries[i] = nullptr;
    // The cast is unchecked: the entry must have been stored as a T pointer.
    iDispose(static_cast<T*>(entry));
  }
  ioEntries.RemoveAll(1);
}

}  // namespace

void KVXPolyUtil::ReleaseObjects(KVXListPtrKVXPolyMCurve& ioCurves) {
  const int n = ioCurves.Size();
  for (int i = 1; i <= n; ++i) {
    KVXPolyMCurve* curve = ioCurves[i];
    if (!curve) continue;
    ioCurves[i] = nullptr;
    curve->Release();
  }
  ioCurves.RemoveAll(1);
}

void KVXPolyUtil::ReleaseObjects(KVXRawCollPV& ioObjects) {
  DisposeEntries<KVXBaseUnknown>(ioObjects, [](KVXBaseUnknown* iObject) { iObject->Release(); });
}

void KVXPolyUtil::ReleaseKVXListPtrKVXPolyMCurve(KVXRawCollPV& ioLists) {
  DisposeEntries<KVXListPtrKVXPolyMCurve>(ioLists, [](KVXListPtrKVXPolyMCurve* iList) {
    // The curves go first, while the list that reaches them still exists.
    ReleaseObjects(*iList);
    delete iList;
  });
}

void KVXPolyUtil::ReleaseKVXListOfInt(KVXRawCollPV& ioLists) {
  DisposeEntries<KVXListOfInt>(ioLists, [](KVXListOfInt* iList) { delete iList; });
}

void KVXPolyUtil::ReleaseKVXListOfDouble(KVXRawCollPV& ioLists) {
  DisposeEntries<KVXListOfDouble>(ioLists, [](KVXListOfDouble* iList) { delete iList; });
}

void KVXPolyUtil::ReleaseKVXMathSetOfPoints(KVXRawCollPV& ioSets) {
  DisposeEntries<KVXMathSetOfPoints>(ioSets, [](KVXMathSetOfPoints* iSet) { delete iSet; });
}

void KVXPolyUtil::ReleaseKVXPolyPolygon2Ds(KVXRawCollPV& ioPolygons) {
  DisposeEntries<KVXPolyPolygon2D>(ioPolygons, [](KVXPolyPolygon2D* iPolygon) { delete iPolygon; });
}

bool KVXPolyComparePoints(const KVXMathPoint& iA, const KVXMathPoint& iB) {
  const double s = std::max({iA.GetX() / 1000.0, iA.GetY() / 1000.0, iA.GetZ() / 1000.0});
  // For iA = (5000, 20, 0), s is 5 and the tolerance 0.005; for (500, 20, 0), s is 0.5 and the
  // tolerance stays 0.001.
  const double tolerance = s < 1.0 ? 0.001 : s * 0.001;
  return std::fabs(iA.GetX() - iB.GetX()) <= tolerance && std::fabs(iA.GetY() - iB.GetY()) <= tolerance &&
         std::fabs(iA.GetZ() - iB.GetZ()) <= tolerance;
}

bool KVXPolyComparePointToLine(const KVXMathPoint& iPoint, const KVXMathLine& iLine) {
  return KVXPolyComparePoints(iLine.Projection(iPoint), iPoint);
}
