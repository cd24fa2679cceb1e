#pragma once
// Geometric helpers on a triangle given by its three corner positions. Corner k
// is the k-th position given (k = 0, 1, 2); the angle at corner k lies between
// the two sides that meet there. Angles are in radians.
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXResult.h"

class KVXPolyTriangleUtil {
 public:
  KVXPolyTriangleUtil() = delete;

  // The angle at corner iCorner (0 to 2) of (p0, p1, p2), in [0, pi]. 0 when a
  // side meeting at that corner has zero length (the angle is undefined there).
  static double GetTriangleAngle(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                 int iCorner);

  // The three corner angles; they sum to pi unless the triangle is degenerate.
  // KVX_E_FAIL when a side has zero length: the angles at its ends are then 0
  // (the other angle is still given).
  static KVXResult GetTriangleAngles(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                     double oAngles[3]);

  // Side k of (p0, p1, p2) is the bar (pk, p(k+1) mod 3). oLengths[k] := its
  // length.
  static void GetTriangleEdgeLengths(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                     double oLengths[3]);

  // The side lengths as GetTriangleEdgeLengths, and oCosines[k] := the cosine
  // of the angle at corner k, in [-1, 1]. A corner where a side of zero length
  // meets has no angle: its cosine is 1 (as for an angle of 0) and the result
  // is KVX_E_FAIL; otherwise 0.
  static KVXResult GetTriangleEdgeLengthsAngleCosines(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                      const KVXMathPoint& iP2, double oLengths[3],
                                                      double oCosines[3]);

  // The side lengths and corner cosines as GetTriangleEdgeLengthsAngleCosines,
  // and oHeight := the smallest height of the triangle, the one measured from
  // the corner opposite the longest side (twice the area over that side; 0
  // when every side has zero length). Returns that corner's index (0 to 2;
  // on equal longest sides the lower side index decides).
  static int GetBarLengthsAndHeightAndCosines(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                              const KVXMathPoint& iP2, double oLengths[3], double& oHeight,
                                              double oCosines[3]);

  // Projects (p0, p1, p2) onto a coordinate plane so that the image is
  // counter-clockwise (exact Orientation2D > 0) unless the triangle is
  // degenerate. Returns the projection code for KVXPolyProjectOntoCartesianPlane
  // (0 to 2: the dropped axis, orientation kept; 3 to 5: the same axes
  // swapped), with which any other point of the triangle's plane is projected
  // alike. The dropped axis is the main axis of the normal when its component
  // is not exactly 0; a degenerate triangle gets the code of its main axis
  // (2 for a zero normal).
  static int ProjectTriangleTo2D(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                 KVXMathPoint2D& oQ0, KVXMathPoint2D& oQ1, KVXMathPoint2D& oQ2);

  // Orientation of two triangles that lie in one plane: 1 when their normals
  // point the same way, -1 when opposite, 0 when either is degenerate or they
  // are not coplanar. Decided exactly.
  static int CompareTriangleNormals(const KVXMathPoint iFirst[3], const KVXMathPoint iSecond[3]);
};
