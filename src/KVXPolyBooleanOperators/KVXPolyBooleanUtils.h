#pragma once
// Static helpers of the booleans: on which side of a closed gridded mesh a
// point lies when it is known to be near a triangle, a bar or a vertex of the
// mesh; where an intersection segment runs on a triangle; point comparisons;
// the printing of intersection records.
//
// Local position answers: 1 inside the solid bounded by the mesh (opposite to
// the outward normals), -1 outside, 0 on the surface, -2 undecided. They use
// only exact predicates of the operand's arithmetic and accept non-manifold
// neighbourhoods; a vertex whose position the operand does not know answers -2.
#include "KVXGMQOutput.h"
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyIntersectionPoint.h"

class KVXPolyBooleanUtils {
 public:
  KVXPolyBooleanUtils() = delete;

  // The negated Orientation3D of the triangle's gridded corners with p: 1 when
  // p lies opposite the triangle's normal, -1 on its side, 0 in its plane.
  static int GetLocalPositionOfPointNearTriangle(KVXPolyGriddedMeshAndBarsConst& iOperand, int iTriangle,
                                                 const KVXMathPoint& iPoint);

  // Position relative to the bar (a, b), from the wedge between the
  // half-planes of the triangles around the bar that holds p: -2 with fewer
  // than two triangles (a boundary bar) or when the wedge is not bounded by a
  // forward and a backward triangle; 0 on one of the half-planes. Two
  // coincident half-planes of opposite orientation cancel out.
  static int GetLocalPositionOfPointNearBar(KVXPolyGriddedMeshAndBarsConst& iOperand, int iVertexA, int iVertexB,
                                            const KVXMathPoint& iPoint);

  // Position near a vertex: decided along one bar at the vertex (the first
  // that gives an answer other than -2 or 0), then corrected by the crossings
  // of the path from that bar's far end to p around the vertex with the other
  // triangles' far bars. -2 for a vertex without triangles.
  static int GetLocalPositionOfPointNearVertex(KVXPolyGriddedMeshAndBarsConst& iOperand, int iVertex,
                                               const KVXMathPoint& iPoint);

  // Whether the segment AB runs along a bar of its triangle on element
  // iElement (0 or 1) of two records on that triangle: oBar the local bar
  // (0 to 2), oDirection 1 along the bar, -1 against it, 0 for two points
  // inside the same bar. oBar -1 and oDirection 0 when not.
  static unsigned char IsSegmentOnBar(int iElement, const KVXPolyIntersectionPoint& iA,
                                      const KVXPolyIntersectionPoint& iB, int& oBar, int& oDirection);

  // p inside the box of the given points, bounds included.
  static unsigned char IsInsideBoundingBoxOfBar(const KVXMathPoint2D& iP, const KVXMathPoint2D& iA,
                                                const KVXMathPoint2D& iB);
  static unsigned char IsInsideBoundingBoxOfBar(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                const KVXMathPoint& iB);
  static unsigned char IsInsideBoundingBoxOfTriangle(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                     const KVXMathPoint& iB, const KVXMathPoint& iC);

  // With s the signs of the coordinates of p - q, whether the products
  // s.x sx, s.y sy, s.z sz are all >= 0 or all <= 0.
  static unsigned char AreConsistentPoints(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint& iP,
                                           const KVXMathPoint& iQ, int iSx, int iSy, int iSz);

  // Exact equality of coordinate pairs chosen by |k|: 3 x and y; 2 z and x,
  // or x and y; 1 any of the three pairs. False for k = 0 or |k| > 3.
  static unsigned char CompareMathPoints(const KVXPolyExactArithmetic& iArithmetic, const KVXMathPoint& iP,
                                         const KVXMathPoint& iQ, int iK);

  // One line: each element's triangle and its vertices (" No Triangle - "
  // without its mesh), then the location on each element ("V", "B" or "T"
  // with the local index and vertices; " *** " without the mesh).
  static void PrintIntersectionPoint(KVXGMQOutput& ioOut, const KVXPolyIntersectionPoint& iPoint,
                                     const KVXIPolyMesh* iMesh0, const KVXIPolyMesh* iMesh1);
};
