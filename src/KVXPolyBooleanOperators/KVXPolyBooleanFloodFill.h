#pragma once
// The triangles of one operand on one side of the intersection curves, once
// the retriangulation made every constructed segment a bar of both meshes:
// for operand 0 those the operation removes, for operand 1 those it copies.
// Starts from the triangles along the curves and grows across ordinary bars,
// never across a curve.
//
// Side of a triangle along a segment (a, b): +1 when its vertex order runs
// a then b, -1 when b then a. Side kept, by operation and operand: none (0)
// {0, 0}, union {+1, +1}, intersection {-1, -1}, difference {+1, -1}.
//
// The marks are the operand's side table (triangle -> side, 0 unvisited),
// which the triangulator also fills for its new pieces. A full run leaves
// every mark it set back at 0; an early return leaves the seeding's marks,
// so the caller clears the table before reusing it. Meshes are only read.
// Nothing is owned.
#include "KVXBucketsOfInt.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyBooleanFloodFill {
 public:
  // The triangulator may be null (nothing is then selected).
  KVXPolyBooleanFloodFill(KVXPolyBooleanSegments2* iSegments, KVXPolyBooleanTriangulator* iTriangulator, int iOperation)
      : _segments(iSegments), _triangulator(iTriangulator), _operation(iOperation) {}
  ~KVXPolyBooleanFloodFill() {
    _segments = nullptr;
    _triangulator = nullptr;
  }
  KVXPolyBooleanFloodFill(const KVXPolyBooleanFloodFill&) = delete;
  KVXPolyBooleanFloodFill& operator=(const KVXPolyBooleanFloodFill&) = delete;

  // The side kept for an operation (0 to 3) and an operand (0 or 1); 0
  // otherwise.
  static int GetSide(int iOperation, int iOperand);

  // Replaces oSelected by the triangles of operand iOperand on the kept side:
  // the triangulator's new pieces of that side, the unmarked triangles along
  // the segments on that side, and everything reached from them across
  // ordinary bars (across a bar of more than two triangles only into a
  // triangle oriented like the one it comes from, with a diagnostic line).
  // 0 (nothing selected) without segments, triangulator or mesh; otherwise
  // the seeding's code; KVX_E_FAIL for null marks.
  KVXResult Run(int iOperand, KVXRawCollint& oSelected, KVXBucketsOfInt* ioMarks);
  // Marks each unmarked triangle around each segment with its side along it
  // and appends it to oSameSide (kept side) or oOtherSide. KVX_E_FAIL without
  // segments or marks, or (stopping there) at a segment whose ends are not
  // two different vertices of the operand; 0 without the operand's mesh or
  // after every segment.
  KVXResult Seed(int iOperand, KVXRawCollint& oSameSide, KVXRawCollint& oOtherSide, KVXBucketsOfInt* ioMarks);

 private:
  KVXPolyBooleanSegments2* _segments;
  KVXPolyBooleanTriangulator* _triangulator;
  int _operation;
};
