#pragma once
// Cleaning of a table of directed segments between 2D points before they are
// arranged into faces, with the exact predicates of an arithmetic.
#include "KVXHTableOfOrderedIntInt.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"

class KVXPolyCleanOper2D {
 public:
  // The arithmetic is not owned and must outlive the operator.
  explicit KVXPolyCleanOper2D(const KVXPolyExactArithmetic& iArithmetic) : _arithmetic(&iArithmetic) {}

  // With 1, two segments joining the same two points in opposite directions
  // cancel each other (a bar shared by two faces of one orientation); 0 (the
  // default) keeps both.
  void SetRemoveOppositeSegments(int iRemove) { _removeOpposite = iRemove; }

  // Cleans the table of segments (a, b) of point numbers into iPoints
  // (0 .. iNbPoints - 1) in place:
  //  - points at the same place are one point (the smallest number stands
  //    for them in the segments);
  //  - zero-length segments are dropped;
  //  - a segment through the place of another segment's end (a T-junction or
  //    a collinear overlap) is split there, so that overlapping segments
  //    share their pieces;
  //  - a segment given twice in one direction is kept once, and with the
  //    option opposite pairs cancel.
  // The kept segments are numbered again by the table, in the order of the
  // segments they come from and along each. Crossings in the interior of
  // two segments are left (the arrangement splits them).
  // 0; KVX_E_INVALIDARG (table untouched) for a null array or a point number
  // out of range; KVX_E_OUTOFMEMORY.
  long Run(const KVXMathPoint2D* iPoints, int iNbPoints, KVXHTableOfOrderedIntInt& ioSegments) const;

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  int _removeOpposite = 0;
};
