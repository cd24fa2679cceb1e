#pragma once
// Where an intersection point lies on each of two elements, without its
// coordinates: for element 0 and element 1, the element's index (a triangle
// or a bar, set by the caller; the intersectors leave 0), the kind of contact
// and the local index on it.
//
// Kinds on a triangle: 1 at its vertex i, 2 inside its bar i (joining vertex i
// and vertex i + 1 modulo 3), 3 inside the triangle (local index 0). Kinds on a
// segment or bar: 1 at its end i (0 the first, 1 the second), 2 inside it
// (local index 0). Kind 0 on both elements is the undefined intersection.
//
// The six ints are stored in the order element 0, element 1, kind 0, kind 1,
// local index 0, local index 1 (GetField / SetField read them by position).
#include "KVXFatalError.h"
#include "KVXRawColl.h"

class KVXPolyIntersectionPoint {
 public:
  static constexpr int Undefined = 0;
  static constexpr int OnVertex = 1;
  static constexpr int OnBar = 2;
  static constexpr int InInterior = 3;
  // Kinds on a segment element.
  static constexpr int AtSegmentEnd = 1;
  static constexpr int InSegment = 2;

  // The undefined intersection: every field 0.
  KVXPolyIntersectionPoint() = default;
  KVXPolyIntersectionPoint(const KVXPolyIntersectionPoint&) = default;
  KVXPolyIntersectionPoint& operator=(const KVXPolyIntersectionPoint&) = default;

  // Back to the undefined intersection.
  void SetUndefinedIntersection() {
    for (int& f : _fields) f = 0;
  }
  bool IsUndefined() const { return _fields[2] == Undefined && _fields[3] == Undefined; }

  // iElement is 0 or 1; another value is a broken invariant (KVX_ASSERT) and
  // reads 0 / writes nothing.
  int GetElement(int iElement) const { return Read(iElement, 0); }
  int GetKind(int iElement) const { return Read(iElement, 2); }
  int GetLocalIndex(int iElement) const { return Read(iElement, 4); }
  void SetElement(int iElement, int iIndex) { Write(iElement, 0, iIndex); }
  void SetKind(int iElement, int iKind) { Write(iElement, 2, iKind); }
  void SetLocalIndex(int iElement, int iLocalIndex) { Write(iElement, 4, iLocalIndex); }
  // Kind and local index of one element at once.
  void SetLocation(int iElement, int iKind, int iLocalIndex) {
    SetKind(iElement, iKind);
    SetLocalIndex(iElement, iLocalIndex);
  }

  // The six fields by position 0 to 5 (see above).
  int GetField(int iPosition) const {
    if (!KVX_ASSERT(iPosition >= 0 && iPosition < 6)) return 0;
    return _fields[iPosition];
  }
  void SetField(int iPosition, int iValue) {
    if (KVX_ASSERT(iPosition >= 0 && iPosition < 6)) _fields[iPosition] = iValue;
  }

  bool operator==(const KVXPolyIntersectionPoint& iOther) const {
    for (int i = 0; i < 6; ++i)
      if (_fields[i] != iOther._fields[i]) return false;
    return true;
  }
  bool operator!=(const KVXPolyIntersectionPoint& iOther) const { return !(*this == iOther); }

 private:
  int Read(int iElement, int iBase) const {
    if (!KVX_ASSERT(iElement == 0 || iElement == 1)) return 0;
    return _fields[iBase + iElement];
  }
  void Write(int iElement, int iBase, int iValue) {
    if (KVX_ASSERT(iElement == 0 || iElement == 1)) _fields[iBase + iElement] = iValue;
  }

  int _fields[6] = {0, 0, 0, 0, 0, 0};
};

// 1-based list of intersection point records (see KVXRawColl).
class KVXListValKVXPolyIntersectionPoint : public KVXRawColl<KVXPolyIntersectionPoint> {
 public:
  using KVXRawColl<KVXPolyIntersectionPoint>::KVXRawColl;
};
