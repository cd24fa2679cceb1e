#pragma once
// Orders points that lie on one bar, from the bar's first end E1 towards its
// second end E2. The booleans sort the points found on a bar with it.
//
// Per axis, the sign of E2 - E1 times the sign of q - p says whether going
// from p to q moves forward (1), backward (-1) or not at all (0) along the bar
// on that axis. The first axis (x, y, z) with a non-zero product decides; the
// later axes must not contradict it. Coordinates are compared exactly.
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyComparePointsAlongBar {
 public:
  // The ends are held by pointer: they must outlive the comparator. iContext
  // is the caller's, handed back by GetContext.
  KVXPolyComparePointsAlongBar(const KVXMathPoint* iFirstEnd, const KVXMathPoint* iSecondEnd, void* iContext = nullptr)
      : _context(iContext), _firstEnd(iFirstEnd), _secondEnd(iSecondEnd) {}

  // oOrder: -1 when p comes before q, 1 when after, 0 when no axis separates
  // them (p and q coincide, or differ only across the bar's direction), -2
  // when axes disagree. Returns KVX_E_FAIL exactly when oOrder is -2 (also
  // when an end is missing); 0 otherwise.
  KVXResult Compare(const KVXMathPoint& iP, const KVXMathPoint& iQ, int& oOrder) const;
  KVXResult operator()(const KVXMathPoint& iP, const KVXMathPoint& iQ, int& oOrder) const {
    return Compare(iP, iQ, oOrder);
  }

  void* GetContext() const { return _context; }
  const KVXMathPoint* GetFirstEnd() const { return _firstEnd; }
  const KVXMathPoint* GetSecondEnd() const { return _secondEnd; }

 private:
  void* _context;
  const KVXMathPoint* _firstEnd;
  const KVXMathPoint* _secondEnd;
};
