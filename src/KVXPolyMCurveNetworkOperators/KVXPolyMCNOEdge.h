#pragma once
// One edge of a curve network: the piece of a network curve between two
// consecutive intersection points, stored as its chain of points from start to
// end (in the order of the curve it was cut from).
//
// The edge owns one reference on each extremity and owns the chain, which
// holds none (inner points live through their curves). The operator that keeps
// the edge registers it in its extremities' rings. Reference-counted: 1 at
// construction, destroyed by its last Release.
#include <cstdint>
#include <set>

#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollPV.h"

class KVXPolyMCNOCurve;
class KVXPolyMCNOPoint;

class KVXPolyMCNOEdge : public KVXPolyRefCounted {
 public:
  // Takes ownership of iPoints (KVXPolyMCNOPoint*); start and end are its
  // first and last points. A null chain gives an edge without extremities.
  explicit KVXPolyMCNOEdge(KVXRawCollPV* iPoints);
  KVXPolyMCNOEdge(const KVXPolyMCNOEdge&) = delete;
  KVXPolyMCNOEdge& operator=(const KVXPolyMCNOEdge&) = delete;

  unsigned int GetID() const { return _id; }
  KVXRawCollPV* GetPoints() const { return _points; }
  void GetExtremities(KVXPolyMCNOPoint*& oStart, KVXPolyMCNOPoint*& oEnd) const {
    oStart = _start;
    oEnd = _end;
  }
  // The end for the start, the start for the end, null for another point.
  KVXPolyMCNOPoint* GetOtherExtremity(const KVXPolyMCNOPoint* iPoint) const;
  // Swaps start and end and reverses the chain.
  void InvertExtremities();
  // Direction in which the edge leaves iExtremity (the first chain point not
  // within 1e-8 of it on every axis, minus it; unnormalised): 0. 1 when every
  // point coincides with it; -666 for a null extremity, chain or chain point.
  int GetLocalEdgeDirection(KVXPolyMCNOPoint* iExtremity, KVXMathVector& oDirection) const;
  // Adds every curve through both extremities.
  void GetAllSupportingCurves(std::set<KVXPolyMCNOCurve*>& oCurves) const;

  unsigned int GetSupportCurveID() const { return _supportCurveID; }
  void SetSupportCurveID(unsigned int iID) { _supportCurveID = iID; }
  int& GetNbVisitedTimes() { return _visits; }
  void SetNbVisitedTimes(int iVisits) { _visits = iVisits; }
  unsigned char IsFreeEdge() const { return _free; }
  void SetFreeEdge(unsigned char iOn) { _free = iOn ? 1 : 0; }

 protected:
  ~KVXPolyMCNOEdge() override;

 private:
  std::uint32_t _id;
  std::uint32_t _supportCurveID = 0;
  KVXPolyMCNOPoint* _start = nullptr;
  KVXPolyMCNOPoint* _end = nullptr;
  KVXRawCollPV* _points;
  int _visits = 0;
  unsigned char _free = 0;
};
