/*
 * Maintains the curves through a network point and the ring of edges around it, and answers
 * lookups on both. The curve collection, which AddCurve keeps free of duplicates, tells what two
 * points share; the ring, made by the first AddEdge, tells which edge leads to a given extremity
 * and which precedes another. ExistEdge runs the same search as ExistEdgeBasic, then compares
 * point chains. Neither collection holds references, yet the lookups dereference the entries, so a
 * curve or edge must be taken out before it is destroyed.
 */
#include "KVXPolyMCNOPoint.h"

#include "KVXGMQOutput.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOIdentifiers.h"
#include "KVXPolyMCurveNetworkIntersectionPoint.h"

KVXPolyMCNOPoint::KVXPolyMCNOPoint(const KVXMathPoint& iPosition)
    : _initialPosition(iPosition), _id(KVXPolyMCNOIdentifiers::NextPointID()) {
  _location.SetPosition(iPosition);
}

KVXPolyMCNOPoint::KVXPolyMCNOPoint(const KVXPolyMPoint& iLocation)
    : _location(iLocation), _initialPosition(iLocation.GetPosition()), _id(KVXPolyMCNOIdentifiers::NextPointID()) {}

// Deleting the ring frees the list alone and leaves its edges untouched, while the record is given
// back through Release because the point owns one reference to it.
KVXPolyMCNOPoint::~KVXPolyMCNOPoint() {
  delete _ring;
  if (_record) _record->Release();
}

// The destructor is protected, so owners end a point through here. The caller must not use its
// pointer after giving up its own reference, since this call may have destroyed the point.
void KVXPolyMCNOPoint::Release() {
  if (--_refCount <= 0) delete this;
}

void KVXPolyMCNOPoint::SetIntersectionPoint(unsigned char iOn) {
  // Only bit 0 changes, so the classified bit survives: flags 3 with a zero argument become 2.
  _flags = iOn ? (_flags | 1u) : (_flags & ~1u);
}

void KVXPolyMCNOPoint::SetClassified(unsigned char iOn) {
  _flags = iOn ? (_flags | 2u) : (_flags & ~2u);
}

double KVXPolyMCNOPoint::SquareDistanceTo(const KVXPolyMCNOPoint& iOther) const {
  return GetPosition().SquareDistanceTo(iOther.GetPosition());
}

unsigned char KVXPolyMCNOPoint::IsConfusedWith(const KVXMathPoint& iPosition) const {
  const KVXMathPoint& p = GetPosition();
  // The comparison has no tolerance: points that differ in the last digit are distinct, and a NaN
  // coordinate is never equal, even to itself.
  return p.GetX() == iPosition.GetX() && p.GetY() == iPosition.GetY() && p.GetZ() == iPosition.GetZ();
}

unsigned char KVXPolyMCNOPoint::IsConfusedWith(const KVXPolyMCNOPoint* iOther) const {
  if (!iOther) return 0;
  return _location == iOther->_location && IsConfusedWith(iOther->GetPosition());
}

void KVXPolyMCNOPoint::AddCurve(const KVXPolyMCNOCurve* iCurve) {
  void* curve = const_cast<KVXPolyMCNOCurve*>(iCurve);
  if (curve && !_curves.Locate(curve, 1)) _curves.Append(curve);
}

void KVXPolyMCNOPoint::RemoveCurve(const KVXPolyMCNOCurve* iCurve) {
  if (iCurve) _curves.RemoveValue(const_cast<KVXPolyMCNOCurve*>(iCurve));
}

void KVXPolyMCNOPoint::RemoveAllCurves(unsigned char iKeepFirst) {
  if (iKeepFirst && _curves.Size() > 0) {
    _curves.Size(1);
    return;
  }
  _curves.RemoveAll();
}

void KVXPolyMCNOPoint::RemoveAllCurvesNotContainingPoint() {
  // Going from last to first keeps the positions still to be visited valid after a removal: taking
  // out position 2 of 3 shifts only the entry already checked. Null entries are left in place.
  for (int i = _curves.Size(); i >= 1; --i) {
    const auto* curve = static_cast<const KVXPolyMCNOCurve*>(_curves[i]);
    if (curve && curve->GetPointIndex(this) == 0) {
      _curves.RemovePosition(i);
      KVXGMQOutput::GetOut() << "Passage dans " << "KVXPolyMCNOPoint::RemoveAllCurvesNotContainingPoint" << "\n";
    }
  }
}

int KVXPolyMCNOPoint::GetAllCurvesAroundIntersectionPoint(KVXRawCollPV& oCurves) const {
  oCurves = _curves;
  return oCurves.Size();
}

unsigned char KVXPolyMCNOPoint::IsIntersectionPointOnCurve(const KVXPolyMCNOCurve* iCurve) const {
  // Null is filtered here because IsPartOfCurvesAround passes its argument straight to the search.
  return iCurve && IsPartOfCurvesAround(iCurve);
}

unsigned char KVXPolyMCNOPoint::IsPartOfCurvesAround(const KVXPolyMCNOCurve* iCurve) const {
  return _curves.Locate(const_cast<KVXPolyMCNOCurve*>(iCurve), 1) != 0;
}

const KVXPolyMCNOCurve* KVXPolyMCNOPoint::GetCommonCurve(const KVXPolyMCNOPoint& iOther) const {
  if (&iOther == this) return nullptr;
  // When the points share several curves, this choice decides which is returned, because the scan
  // follows the order of the chosen side.
  const KVXPolyMCNOPoint& fewer = _curves.Size() < iOther._curves.Size() ? *this : iOther;
  const KVXPolyMCNOPoint& more = &fewer == this ? iOther : *this;
  for (void* curve : fewer._curves)
    if (curve && more._curves.Locate(curve, 1)) return static_cast<const KVXPolyMCNOCurve*>(curve);
  return nullptr;
}

unsigned char KVXPolyMCNOPoint::CheckPointIsOnAllCurvesAround() {
  for (int i = _curves.Size(); i >= 1; --i) {
    const auto* curve = static_cast<const KVXPolyMCNOCurve*>(_curves[i]);
    if (!curve) return 0;
    if (curve->GetPointIndex(this) == 0) {
      KVXGMQOutput::GetOut() << "@@@@ Error point not on curve\n";
      return 0;
    }
  }
  return 1;
}

void KVXPolyMCNOPoint::AddEdge(KVXPolyMCNOEdge* iEdge) {
  // RemoveEdge never deletes the ring, so a null ring means that no edge was ever added, while an
  // emptied ring stays allocated with size 0.
  if (!_ring) _ring = new KVXListPtrKVXPolyMCNOEdge;
  _ring->Append(iEdge);
}

void KVXPolyMCNOPoint::RemoveEdge(KVXPolyMCNOEdge* iEdge) {
  if (_ring) _ring->RemoveValue(iEdge);
}

const KVXPolyMCNOEdge* KVXPolyMCNOPoint::FindEdgeToSameExtremity(KVXPolyMCNOEdge* iEdge,
                                                                  unsigned char iAcceptSame) const {
  if (!iEdge || !_ring) return nullptr;
  const KVXPolyMCNOPoint* other = iEdge->GetOtherExtremity(this);
  if (!other) return nullptr;
  for (int i = 1; i <= _ring->Size(); ++i) {
    KVXPolyMCNOEdge* entry = (*_ring)[i];
    if (!entry) continue;
    // The scan follows ring order, so even with iAcceptSame an earlier edge to the same extremity
    // is returned before iEdge is reached.
    if (entry == iEdge) {
      if (iAcceptSame) return entry;
      continue;
    }
    if (entry->GetOtherExtremity(this) == other) return entry;
  }
  return nullptr;
}

const KVXPolyMCNOEdge* KVXPolyMCNOPoint::ExistEdgeBasic(KVXPolyMCNOEdge* iEdge, unsigned char iAcceptSame) const {
  return FindEdgeToSameExtremity(iEdge, iAcceptSame);
}

const KVXPolyMCNOEdge* KVXPolyMCNOPoint::ExistEdge(KVXPolyMCNOEdge* iEdge, unsigned char iAcceptSame) const {
  const KVXPolyMCNOEdge* found = FindEdgeToSameExtremity(iEdge, iAcceptSame);
  // Nothing found, or iEdge itself, needs no chain comparison.
  if (!found || found == iEdge) return found;
  const KVXRawCollPV* a = iEdge->GetPoints();
  const KVXRawCollPV* b = found->GetPoints();
  if (!a || !b || a->Size() != b->Size() || a->Size() == 0) return nullptr;
  const int n = a->Size();
  // The first points decide the direction to compare in. For opposite chains of 4 points,
  // positions 1, 2, 3, 4 of one are matched with 4, 3, 2, 1 of the other.
  const bool sameDirection = (*a)[1] == (*b)[1];
  for (int i = 1; i <= n; ++i)
    if ((*a)[i] != (*b)[sameDirection ? i : n + 1 - i]) return nullptr;
  return found;
}

const KVXPolyMCNOEdge* KVXPolyMCNOPoint::ExistEdgeBasic(const KVXPolyMCNOPoint* iOther) const {
  if (!_ring) return nullptr;
  for (int i = _ring->Size(); i >= 1; --i) {
    const KVXPolyMCNOEdge* entry = (*_ring)[i];
    if (entry && entry->GetOtherExtremity(this) == iOther) return entry;
  }
  return nullptr;
}

KVXPolyMCNOEdge* KVXPolyMCNOPoint::GetPreviousEdgeInRing(const KVXPolyMCNOEdge* iEdge, int* ioPosition) {
  if (!_ring) return nullptr;
  const int n = _ring->Size();
  int start = 1;
  if (ioPosition) {
    // Starting one past the previous hit lets repeated calls step through several occurrences of
    // an edge: with iEdge at positions 2 and 5 and *ioPosition 2, the search finds 5 and returns
    // the edge at 4.
    start = *ioPosition + 1;
    *ioPosition = 0;
  }
  // The second modulo keeps p between 1 and n even for a start below 1. With n = 4, a start of 5
  // gives p = 1 and a start of -2 gives p = 2. An empty ring skips the loop, so there is no
  // division by zero.
  for (int k = 0; k < n; ++k) {
    // Positions start, start + 1, ... taken round the ring.
    const int p = ((start - 1 + k) % n + n) % n + 1;
    if ((*_ring)[p] != iEdge) continue;
    if (ioPosition) *ioPosition = p;
    // In a ring of one edge, p and n are both 1, so the edge is its own predecessor.
    return (*_ring)[p == 1 ? n : p - 1];
  }
  return nullptr;
}

KVXPolyMCurveNetworkIntersectionPoint* KVXPolyMCNOPoint::GetOrCreateNetworkIntersectionPoint() {
  // The record's initial count of 1 is the reference that the destructor releases, so the returned
  // pointer is borrowed and a caller that keeps it needs its own AddRef.
  if (!_record) _record = new KVXPolyMCurveNetworkIntersectionPoint;
  return _record;
}
