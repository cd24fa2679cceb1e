#pragma once
// One point of a curve network: a located point (undefined topology for 3D
// polylines), the network curves through it and, once it is an intersection
// point (a network vertex), the ring of edges that leave it.
//
// Ownership: every curve holding the point and every edge ending at it own one
// reference; the operators' vertex lists, the rings and the loops hold none.
// The count is the point's own, not atomic: a point is not shared between
// threads except by the parallel reset of a 3D network, which changes curve
// collections only and locks each point while it does.
//
// Positions are 1-based; ring positions out of range are reported by the
// list's KVX_ASSERT.
#include <atomic>
#include <cstdint>

#include "KVXLISTP_KVXPolyMCNOEdge.h"
#include "KVXMathPoint.h"
#include "KVXPolyMPoint.h"
#include "KVXRawCollPV.h"

class KVXPolyMCNOCurve;
class KVXPolyMCNOEdge;

// One byte lock (lock / unlock / try_lock) for short sections on one point.
class KVXPolyMCNOPointLock {
 public:
  void lock() {
    while (_flag.exchange(true, std::memory_order_acquire)) {
      while (_flag.load(std::memory_order_relaxed)) {
      }
    }
  }
  bool try_lock() { return !_flag.exchange(true, std::memory_order_acquire); }
  void unlock() { _flag.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> _flag{false};
};
class KVXPolyMCurveNetworkIntersectionPoint;

class KVXPolyMCNOPoint {
 public:
  // Undefined topology at iPosition; count 1, no curve, no ring, flags 0, a new identifier.
  explicit KVXPolyMCNOPoint(const KVXMathPoint& iPosition);
  // A copy of the mesh point; otherwise as above.
  explicit KVXPolyMCNOPoint(const KVXPolyMPoint& iLocation);
  KVXPolyMCNOPoint(const KVXPolyMCNOPoint&) = delete;
  KVXPolyMCNOPoint& operator=(const KVXPolyMCNOPoint&) = delete;

  // Increments the count and returns it.
  int AddRef() { return ++_refCount; }
  // Decrements the count; at 0 or below the point is destroyed.
  void Release();

  unsigned int GetID() const { return _id; }
  const KVXPolyMPoint& GetLocation() const { return _location; }
  KVXPolyMPoint& GetLocation() { return _location; }
  const KVXMathPoint& GetPosition() const { return _location.GetPosition(); }
  // The position the point was made at, before any merge moved it.
  const KVXMathPoint& GetInitialPosition() const { return _initialPosition; }

  // Bit 0 of the flags: the point is a network vertex. A non-zero argument sets it.
  unsigned char IsIntersectionPoint() const { return _flags & 1u; }
  void SetIntersectionPoint(unsigned char iOn);
  // Bit 1 of the flags: classified (network on a mesh).
  unsigned char IsClassified() const { return (_flags >> 1) & 1u; }
  void SetClassified(unsigned char iOn);

  double SquareDistanceTo(const KVXPolyMCNOPoint& iOther) const;
  // True when the three coordinates are exactly equal.
  unsigned char IsConfusedWith(const KVXMathPoint& iPosition) const;
  // False for null; true when the locations are equal mesh points and the
  // three coordinates are exactly equal.
  unsigned char IsConfusedWith(const KVXPolyMCNOPoint* iOther) const;

  // ---- Curves through the point (no references held) ------------------------
  // Appends the curve unless it is null or already present.
  void AddCurve(const KVXPolyMCNOCurve* iCurve);
  // Removes the first occurrence of a non-null curve.
  void RemoveCurve(const KVXPolyMCNOCurve* iCurve);
  // Empties the curves; with iKeepFirst and at least one curve, the first stays.
  void RemoveAllCurves(unsigned char iKeepFirst);
  // Drops, from the last to the first, every curve that does not hold the
  // point, writing "Passage dans KVXPolyMCNOPoint::RemoveAllCurvesNotContainingPoint" for each.
  void RemoveAllCurvesNotContainingPoint();
  int GetNbCurvesAround() const { return _curves.Size(); }
  // Copies the curves into oCurves; returns their number.
  int GetAllCurvesAroundIntersectionPoint(KVXRawCollPV& oCurves) const;
  const KVXRawCollPV* GetAllCurvesAroundIntersectionPoint() const { return &_curves; }
  // False for null; else whether the curve goes through the point.
  unsigned char IsIntersectionPointOnCurve(const KVXPolyMCNOCurve* iCurve) const;
  unsigned char IsPartOfCurvesAround(const KVXPolyMCNOCurve* iCurve) const;
  // Null for this point itself; else the first curve (in the collection of
  // the point with fewer curves, iOther's on a tie) that both points have.
  const KVXPolyMCNOCurve* GetCommonCurve(const KVXPolyMCNOPoint& iOther) const;
  // False when a curve is null or does not hold the point ("@@@@ Error point
  // not on curve" is written for the latter); true otherwise.
  unsigned char CheckPointIsOnAllCurvesAround();

  // ---- Ring of edges (no references held) -----------------------------------
  // Appends the edge (the ring is made on first use; no duplicate test).
  void AddEdge(KVXPolyMCNOEdge* iEdge);
  // Removes the first occurrence, if there is a ring.
  void RemoveEdge(KVXPolyMCNOEdge* iEdge);
  // The ring; null when no edge was ever added.
  KVXListPtrKVXPolyMCNOEdge* GetAllEdges() { return _ring; }
  const KVXListPtrKVXPolyMCNOEdge* GetAllEdges() const { return _ring; }
  int GetNbEdgesAround() const { return _ring ? _ring->Size() : 0; }
  // The first ring edge joining this point to iEdge's other extremity, if its
  // point chain equals iEdge's (in either direction); null otherwise. iEdge
  // itself is returned when iAcceptSame is set and skipped when not.
  const KVXPolyMCNOEdge* ExistEdge(KVXPolyMCNOEdge* iEdge, unsigned char iAcceptSame) const;
  // The same without comparing chains.
  const KVXPolyMCNOEdge* ExistEdgeBasic(KVXPolyMCNOEdge* iEdge, unsigned char iAcceptSame) const;
  // The last ring edge whose other extremity is iOther; null when none.
  const KVXPolyMCNOEdge* ExistEdgeBasic(const KVXPolyMCNOPoint* iOther) const;
  // The ring edge before iEdge, turning around the point (the last for the
  // first). With ioPosition the search starts after *ioPosition, wrapping, and
  // *ioPosition becomes iEdge's position (0 when it is not found).
  KVXPolyMCNOEdge* GetPreviousEdgeInRing(const KVXPolyMCNOEdge* iEdge, int* ioPosition);

  // ---- Intersection record (owned: one reference) ----------------------------
  KVXPolyMCurveNetworkIntersectionPoint* GetNetworkIntersectionPoint() { return _record; }
  // The record, made empty on the first call.
  KVXPolyMCurveNetworkIntersectionPoint* GetOrCreateNetworkIntersectionPoint();

  // Guards the curve collection while a parallel loop edits it.
  KVXPolyMCNOPointLock& CurvesLock() { return _curvesLock; }

 protected:
  virtual ~KVXPolyMCNOPoint();

 private:
  // The edge at the head of iEdge's walk from this point: its other extremity.
  const KVXPolyMCNOEdge* FindEdgeToSameExtremity(KVXPolyMCNOEdge* iEdge, unsigned char iAcceptSame) const;

  KVXPolyMPoint _location;
  KVXMathPoint _initialPosition;
  int _refCount = 1;
  KVXRawCollPV _curves;
  KVXListPtrKVXPolyMCNOEdge* _ring = nullptr;
  KVXPolyMCurveNetworkIntersectionPoint* _record = nullptr;
  unsigned char _flags = 0;
  std::uint32_t _id;
  KVXPolyMCNOPointLock _curvesLock;
};
