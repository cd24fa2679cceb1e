#pragma once
// One curve of a curve network: an ordered sequence of network points, open or
// closed (a closed curve's last point joins its first, which is not repeated),
// with an identifier and a cached bounding box.
//
// The curve owns one reference on every point of its vector; a point may be in
// several curves. Reference-counted: 1 at construction, destroyed by its last
// Release. Positions are 1-based; GetPoint, InsertPoint and RemovePoint(int)
// take positions within range (checked by the collection's KVX_ASSERT).
//
// Stream record of one curve: Long n, Boolean closed, then n times three
// Doubles (x, y, z). Nothing else (no topology, identifier or border flag).
#include <cstdint>

#include "KVXMathOBB.h"
#include "KVXMathPoint.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMathStream.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollPV.h"

class KVXPolyMCNOPoint;
class KVXPolyMCurve;

class KVXPolyMCNOCurve : public KVXPolyRefCounted {
 public:
  // No points, open, not a border curve, a new identifier, box invalid.
  KVXPolyMCNOCurve();
  // The same with identifier iID (the counter is left alone).
  explicit KVXPolyMCNOCurve(unsigned int iID);
  // The points of a mesh curve, each a new network point through which this
  // curve runs. A closed loop (first and last mesh points equal) gives a
  // closed curve without its last point.
  explicit KVXPolyMCNOCurve(const KVXPolyMCurve& iCurve);
  KVXPolyMCNOCurve(const KVXPolyMCNOCurve&) = delete;
  KVXPolyMCNOCurve& operator=(const KVXPolyMCNOCurve&) = delete;

  unsigned int GetID() const { return _id; }
  int GetNbPoints() const { return _points.Size(); }
  KVXPolyMCNOPoint* GetPoint(int i) const { return static_cast<KVXPolyMCNOPoint*>(_points[i]); }
  // Position of the first occurrence, 0 when absent.
  int GetPointIndex(const KVXPolyMCNOPoint* iPoint) const;

  unsigned char IsClosed() const { return _closed; }
  void SetClosed() { _closed = 1; }
  unsigned char IsBorderCurve() const { return _border; }
  void SetBorderCurve(unsigned char iOn) { _border = iOn ? 1 : 0; }

  // Appends a new point at iPosition (undefined topology) whose reference
  // belongs to the curve; with iAddCurveToPoint the point lists this curve.
  void AddPoint(const KVXMathPoint& iPosition, unsigned char iAddCurveToPoint);
  void AddPoint(const KVXPolyMPoint& iLocation, unsigned char iAddCurveToPoint);
  // Inserts iPoint at position i (GetNbPoints() + 1 appends); the caller's
  // reference passes to the curve. A null point changes nothing but the box.
  void InsertPoint(int i, KVXPolyMCNOPoint* iPoint);
  // Removes position i, releasing its point with iRelease. Returns 0.
  int RemovePoint(int i, unsigned char iRelease);
  // Removes the first occurrence of iPoint (releasing it with iRelease when
  // found). -666 for null, else 0.
  int RemovePoint(KVXPolyMCNOPoint* iPoint, unsigned char iRelease);
  // Puts iNew at the first position of iOld (iNew gains a reference, iOld
  // loses one). False when they are the same, when iNew is already in the
  // curve or iOld is not; the points' own curve lists are the caller's.
  unsigned char ReplacePoint(KVXPolyMCNOPoint* iOld, KVXPolyMCNOPoint* iNew);
  // Leaves every point with this curve alone in its curve list. Each point's
  // list is changed under the point's lock: curves sharing points may run
  // this on several threads at once.
  void ClearAllCurvesFromPoints();

  // The box of the points, recomputed first when a change made it invalid.
  const KVXMathOBB& GetOBB();
  // Marks the box for recomputation (after a point of the curve was moved).
  void InvalidateOBB() { _boxValid = 0; }
  // The axis-aligned box of the points (what GetOBB holds in this build).
  const KVXMathBox& GetBox() { return GetOBB().GetBox(); }

  // Writes the curve record. 0; -666 after a partial record when a point is
  // null; the stream's failure code when a write fails.
  int Stream(KVXMathStream& ioStream);
  // Reads one curve record into oPoints (0-based; a closed curve comes back
  // with its first point repeated at the end). 0 on success. A count below 0
  // or beyond what the stream still holds, or a failed read, gives -666 and
  // leaves oPoints empty.
  static int Unstream(KVXMathStream& ioStream, KVXMathSetOfPoints& oPoints);

 protected:
  ~KVXPolyMCNOCurve() override;

 private:
  KVXRawCollPV _points;
  unsigned char _closed = 0;
  unsigned char _border = 0;
  std::uint32_t _id;
  KVXMathOBB _box;
  unsigned char _boxValid = 0;
};
