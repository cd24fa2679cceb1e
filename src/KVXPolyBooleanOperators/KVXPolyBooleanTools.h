#pragma once
// Construction of the intersection points of two gridded meshes (or of a
// mesh and a plane): for each intersection record, where the point lies on
// each mesh (vertex, bar or triangle) and its position snapped to the grid of
// the exact arithmetic. Also the grid tolerance tests of the retriangulation.
//
// A constructed point is compared exactly with the ends of the element it was
// built on: a snapped bar point equal to an end becomes that vertex, a
// snapped triangle point equal to a corner that vertex. Points of different
// records that snap to one position stay different mesh points.
#include "KVXMathPlane.h"
#include "KVXMathPoint.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyIntersectionPoint.h"
#include "KVXPolyMPointTopo.h"
#include "KVXResult.h"

class KVXPolyBooleanTools {
 public:
  // Operand 1 is null for sections by a plane. Nothing is owned.
  KVXPolyBooleanTools(const KVXPolyExactArithmetic& iArithmetic, KVXPolyGriddedMeshAndBarsConst* iOperand0,
                      KVXPolyGriddedMeshAndBarsConst* iOperand1)
      : _arithmetic(&iArithmetic), _operands{iOperand0, iOperand1} {}

  // Three grid steps.
  double GetTolerance() const { return 3.0 * _arithmetic->GetGridStep(); }
  unsigned char IsDistanceWithinTolerance(double iDistance) const { return GetTolerance() > iDistance; }
  // Every coordinate difference strictly below the tolerance.
  unsigned char ArePointsWithinMergingDistance(const KVXMathPoint& iP, const KVXMathPoint& iQ) const;
  unsigned char IsPointWithinToleranceOfVertex(const KVXMathPoint& iP, const KVXMathPoint& iQ) const {
    return ArePointsWithinMergingDistance(iP, iQ);
  }
  // Distance to the line through a and b (to a when they coincide) strictly
  // below the tolerance.
  unsigned char IsPointWithinToleranceOfBar(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                            const KVXMathPoint& iB) const;
  // Distance to the triangle's plane at most the tolerance; false for a flat
  // triangle.
  unsigned char IsPointWithinToleranceOfTriangle(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                 const KVXMathPoint& iB, const KVXMathPoint& iC) const;

  // Constructions, snapped to the grid; the construction's code (oPoint
  // untouched on failure).
  KVXResult ConstructBarBarPoint(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC,
                                 const KVXMathPoint& iD, KVXMathPoint& oPoint) const;
  KVXResult ConstructBarTrianglePoint(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP,
                                      const KVXMathPoint& iQ, const KVXMathPoint& iR, KVXMathPoint& oPoint) const;
  KVXResult ConstructBarPlanePoint(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPlane& iPlane,
                                   KVXMathPoint& oPoint) const;

  // The point of a record between triangle t0 of operand 0 and t1 of
  // operand 1: its locations and position. KVX_E_FAIL without operands, for
  // a triangle that cannot be read, an interior-interior record (a broken
  // invariant) or an unknown kind; else 0 or the construction's code.
  KVXResult ConstructIntersectionPoint(const KVXPolyIntersectionPoint& iPoint, KVXPolyMPointTopo& oOn0,
                                       KVXPolyMPointTopo& oOn1, KVXMathPoint& oPosition) const;
  // The point of a record between a triangle of operand 0 and a plane.
  KVXResult ConstructIntersectionPoint(const KVXPolyIntersectionPoint& iPoint, const KVXMathPlane& iPlane,
                                       KVXPolyMPointTopo& oOn0, KVXMathPoint& oPosition) const;

  // Fills an empty target with one mesh point per intersection point (same
  // index), then copies the segments. KVX_E_FAIL for a target that already
  // has mesh points or a segment met twice; a failing construction is
  // returned with the points before it built and no segment.
  KVXResult ConstructBooleanSegments2(const KVXPolyBooleanSegments1& iSource, KVXPolyBooleanSegments2& oTarget) const;
  // The same for a mesh (operand 0's) and a plane; mesh 1 locations stay
  // undefined.
  KVXResult ConstructBooleanSegments2(const KVXPolyBooleanSegments1& iSource, const KVXIPolyMesh& iMesh,
                                      const KVXMathPlane& iPlane, KVXPolyBooleanSegments2& oTarget) const;

 private:
  bool ReadTriangle(int iOperand, int iTriangle, int oVertices[3], KVXMathPoint oPoints[3]) const;
  KVXResult CopySegments(const KVXPolyBooleanSegments1& iSource, KVXPolyBooleanSegments2& oTarget) const;

  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyGriddedMeshAndBarsConst* _operands[2];
};
