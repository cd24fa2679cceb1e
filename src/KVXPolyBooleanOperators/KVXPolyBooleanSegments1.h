#pragma once
// What the search of intersections between two meshes (or a mesh and a
// plane, mesh 1 null) found: the distinct intersection points and the
// directed segments between them, each an ordered pair of point indices.
// (i, j) and (j, i) are different segments; for two meshes a segment runs
// along the intersection curve's direction N0 x N1.
//
// An object made on two meshes without triangles is empty: it holds neither
// points nor segments and every count is 0.
#include <memory>

#include "KVXGMQOutput.h"
#include "KVXHTableOfOrderedIntInt.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyBooleanIntersectionPoints.h"
#include "KVXPolyIntersectionPoint.h"

class KVXPolyBooleanSegments1 {
 public:
  KVXPolyBooleanSegments1(const KVXIPolyMesh* iMesh0, const KVXIPolyMesh* iMesh1);
  ~KVXPolyBooleanSegments1();
  KVXPolyBooleanSegments1(const KVXPolyBooleanSegments1&) = delete;
  KVXPolyBooleanSegments1& operator=(const KVXPolyBooleanSegments1&) = delete;

  // Index of the point (existing or new); 0 for an empty object or when the
  // point could not be stored.
  int AddIntersectionPoint(const KVXPolyIntersectionPoint& iPoint);
  // Inserts (i, j); false when the object is empty or (i, j) is held.
  unsigned char AddSegment(int i, int j);
  unsigned char LocateSegment(int i, int j) const;
  unsigned char RemoveSegment(int i, int j);
  int GetNbSegments() const;
  int GetNbIntersectionPoints() const;
  // Point i. On an empty object a broken invariant ("AssertionFailed:
  // _IntersectionPoints"), answered with the undefined point.
  const KVXPolyIntersectionPoint& GetIntersectionPoint(int i) const;
  int GetIndex(const KVXPolyIntersectionPoint& iPoint) const;
  const KVXIPolyMesh* GetMesh(int i) const;
  const KVXHTableOfOrderedIntInt* GetSegmentTable() const { return _segments.get(); }

  // The point listing, then PrintSegments.
  void Print(KVXGMQOutput& ioOut) const;
  void PrintIntersectionPoints(KVXGMQOutput& ioOut) const;
  // "INTERSECTION SEGMENTS: ", the count, one "Segment k: i j" line each.
  void PrintSegments(KVXGMQOutput& ioOut) const;
  // The segments grouped into chains that follow one another head to tail;
  // a chain only grows forwards from the segment that starts it.
  void PrintConcatenation(KVXGMQOutput& ioOut) const;

 private:
  std::unique_ptr<KVXPolyBooleanIntersectionPoints> _points;
  std::unique_ptr<KVXHTableOfOrderedIntInt> _segments;
};

// Walks the segments of a table of directed segments in insertion order.
// Segments removed during the walk are not given; segments added are given
// when the walk reaches them.
class KVXPolyBooleanSegmentsWalk {
 public:
  explicit KVXPolyBooleanSegmentsWalk(const KVXHTableOfOrderedIntInt* iTable) : _table(iTable) {}
  void Beginning() { _next = 1; }
  // The next segment; at the end false (and both outputs 0 without a table).
  unsigned char GetNextSegment(int& oI, int& oJ);

 private:
  const KVXHTableOfOrderedIntInt* _table;
  int _next = 1;
};

class KVXPolyBooleanSegments1Iterator : public KVXPolyBooleanSegmentsWalk {
 public:
  explicit KVXPolyBooleanSegments1Iterator(const KVXPolyBooleanSegments1& iSegments)
      : KVXPolyBooleanSegmentsWalk(iSegments.GetSegmentTable()) {}
};
