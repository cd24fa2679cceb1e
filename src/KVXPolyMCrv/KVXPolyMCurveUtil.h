#pragma once
// Static utilities over curves on a mesh and lists of them: breaking, chopping,
// splicing, lengths along a curve, where a point lies on it, end points,
// hashing and sorting by length.
//
// A null curve argument makes a function return false, 0 or 0.0 at once.
// Curves and lists the functions make are new objects that belong to the
// caller (curves: Release; lists: delete, or the KVXPolyUtil functions).
// Points compare by KVXPolyMPoint::operator==.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathBox.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyMCurveUtil {
 public:
  // ---- Breaking and cutting ---------------------------------------------------

  // Cuts the index list at the positions iBreaks (any order): appends to
  // oPieces one new KVXListOfInt per stretch, consecutive pieces sharing their
  // cut entry. Breaks are taken in increasing order while each lies between
  // the previous cut and the end of the list; the first one that does not ends
  // the cutting. True when the last piece (from the last cut to the end) could
  // be made; false otherwise (the pieces made stay in oPieces).
  static bool BreakMeshCurve(const KVXRawCollint& iPath, const KVXRawCollint& iBreaks, KVXRawCollPV& oPieces);
  // Cuts a curve at the point positions iBreaks (any order), appending new
  // curves to oCurves, consecutive pieces sharing their cut point. A closed
  // loop starts at its first break, and its last piece runs on through the
  // closing point to that break; a closed loop without breaks is refused
  // (false, nothing appended). Breaks outside the curve are skipped. True.
  static bool BreakMeshCurve(KVXPolyMCurve* iCurve, const KVXRawCollint& iBreaks, KVXListPtrKVXPolyMCurve& oCurves);

  // The stretch of a regular curve (with a mesh) between two of its points,
  // into oPiece, running from the point with the smaller position to the other;
  // with iBoth also the rest of the curve into oRest, running from the same
  // point to the other along the other side. A point that is a vertex location
  // stands for the curve's point at its position, any other point lies inside
  // the segment after it. Consecutive duplicates are removed; each output is
  // written only when its result is regular (without iBoth oRest is emptied).
  // True when both results are regular; false, outputs unchanged, when the
  // curve is not regular, has no mesh, an output is null or a position is
  // below 1 or past the curve.
  static bool Chop(KVXPolyMCurve* iCurve, KVXPolyMCurve* oPiece, KVXPolyMCurve* oRest, const KVXPolyMPoint& iP1,
                   const KVXPolyMPoint& iP2, unsigned char iBoth);
  // The same with the positions of the points on the curve given (iIndex1 for
  // iP1, iIndex2 for iP2). The short form finds them with GetMeshPointIndex.
  static bool Chop(KVXPolyMCurve* iCurve, KVXPolyMCurve* oPiece, KVXPolyMCurve* oRest, const KVXPolyMPoint& iP1,
                   const KVXPolyMPoint& iP2, int iIndex1, int iIndex2, unsigned char iBoth);
  // With lo = min(i, j) and hi = max(i, j), the curve becomes ioCurve[1..lo],
  // then iInsert's points (in order when i < j, reversed otherwise), then
  // ioCurve[hi + 1..]: the points after lo up to hi are dropped. Consecutive duplicates are removed. True, ioCurve
  // replaced, when the result is regular; false, ioCurve unchanged, otherwise
  // and when a curve is null or i, j are not positions of ioCurve.
  static bool Splice(KVXPolyMCurve* ioCurve, KVXPolyMCurve* iInsert, int i, int j);
  // Appends one new two-point curve per segment, in order, on the curve's
  // mesh; a curve of fewer than 2 points is appended as a new copy. True.
  static bool Decompose(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oCurves);
  // iPositions lists positions of points of the curve that all lie on
  // triangle iTriangle. Appends to oRuns one new KVXListOfInt per maximal run
  // of consecutive listed points whose segments cross the inside of the
  // triangle (not along one of its bars), as point positions of the curve. True;
  // false when the curve is not regular, has no mesh, a position is not on the
  // curve, or a listed point is not on the triangle.
  static bool GetMeshCurveInsideTriangle(int iTriangle, KVXPolyMCurve* iCurve, const KVXRawCollint& iPositions,
                                         KVXRawCollPV& oRuns);

  // ---- Measures and look-ups -----------------------------------------------------

  // The length along the curve from point 1 to point i; 0 when i < 2 or i is
  // past the last point.
  static double GetDistanceFromIndex(KVXPolyMCurve* iCurve, int i);
  // The first segment k (points k to k + 1) with s(k) <= d <= s(k + 1), s(i)
  // being GetDistanceFromIndex(i); the number of points minus 1 when d is past
  // the whole length; 0 otherwise (a negative d, fewer than 2 points).
  static int GetIndexFromDistance(KVXPolyMCurve* iCurve, double d);
  // The shortest distance between consecutive points; 0 below 2 points.
  static double GetMinSegmentLength(KVXPolyMCurve* iCurve);
  // On a regular curve: the first position whose point equals iPoint, else the
  // first segment k whose positions A, B hold iPoint's position P within 0.001
  // (|AB| + 0.001 >= |PA| + |PB| and P less than 0.001 from the line AB);
  // 0 when there is none or the curve is not regular.
  static int GetMeshPointIndex(KVXPolyMCurve* iCurve, const KVXPolyMPoint& iPoint);
  // Whether a point of the curve lies on triangle t, on one of its bars or on
  // one of its vertices (false without a mesh).
  static bool HasTriangle(KVXPolyMCurve* iCurve, int t);
  // Whether the curve is a closed vertex path on a mesh whose every bar is a
  // boundary bar of that mesh.
  static bool IsHoleCurve(KVXPolyMCurve* iCurve);

  // ---- End points (false or 0 when a curve is null or empty) ---------------------

  // The ends pair up: start with start and end with end, or crosswise.
  static bool HasCommonEndpoints(KVXPolyMCurve* iCurve1, KVXPolyMCurve* iCurve2);
  // 2 when the ends pair up; 1 when some end of one equals some end of the
  // other; else 0.
  static int GetNumCommonEndpoints(KVXPolyMCurve* iCurve1, KVXPolyMCurve* iCurve2);

  // ---- Lists of curves (null entries skipped) ------------------------------------

  // Resets oBox, then grows it by the box of every curve with points. True.
  static bool GetBox(const KVXListPtrKVXPolyMCurve& iCurves, KVXMathBox& oBox);
  // The total number of points.
  static int GetNumPoints(const KVXListPtrKVXPolyMCurve& iCurves);
  // The mesh all curves lie on; null for an empty list, a null first entry,
  // or curves on different meshes.
  static KVXIPolyMesh* GetPolyMesh(const KVXListPtrKVXPolyMCurve& iCurves);
  // Reorders the list by increasing length (heap sort: curves of equal length
  // end in no particular order; null entries compare equal to anything).
  static void SortByLength(KVXListPtrKVXPolyMCurve& ioCurves);
  // One-at-a-time hash of the point locations (not their positions; a bar's
  // ends in either order give the same key): equal curves hash alike; the
  // empty curve hashes to 0.
  static unsigned int Hash(KVXPolyMCurve* iCurve);
};
