#pragma once
// Location of a 3D point lying on or near a triangle (or a bar) of a mesh as a
// vertex, bar or triangle point, and the mesh-point helpers the trim module
// shares.
//
// The classification distance T is the tolerance's confusion distance, or
// 0.001 without a tolerance; a point within 0.001 of a bar end in bar
// coordinates snaps to that end whatever the tolerance. The mesh is only read.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyTopoUtil.h"
#include "KVXTolerance.h"

class KVXPolyMPointClassifierOper {
 public:
  // iTolerance is not owned and may be null.
  explicit KVXPolyMPointClassifierOper(const KVXTolerance* iTolerance = nullptr) : _tolerance(iTolerance) {}

  // Locates iP on triangle iTriangle: a vertex point (at the corner's
  // position) when iP is at a corner, a bar point (at its projection on the
  // bar) when iP is within the bar threshold of a bar, else a triangle point
  // at iP when iP is strictly inside. False, oMeshPoint unchanged, for a null
  // mesh, a triangle that is none or is degenerate (area below 1e-9), a point
  // with a non-finite coordinate, or a point outside the triangle and away
  // from its corners.
  bool Classify(const KVXIPolyMesh* iMesh, int iTriangle, const KVXMathPoint& iP, KVXPolyMPoint& oMeshPoint) const;
  // Locates iP on the bar (iVertex1, iVertex2): the nearer end when iP is
  // within T of an end (a tie goes to iVertex1) or within 0.001 in bar
  // coordinates, else a bar point at the projection of iP. False, oMeshPoint
  // unchanged, for a null mesh, a vertex index that is none, a bar shorter
  // than T, a non-finite point, or a point beyond an end of the bar.
  bool Classify(const KVXIPolyMesh* iMesh, int iVertex1, int iVertex2, const KVXMathPoint& iP,
                KVXPolyMPoint& oMeshPoint) const;

 private:
  double ClassificationDistance() const;
  // Whether iP is at iCorner: within T with a tolerance, by
  // KVXPolyComparePoints without.
  bool IsAtCorner(const KVXMathPoint& iP, const KVXMathPoint& iCorner) const;

  const KVXTolerance* _tolerance;
};

// ---- Mesh-point helpers ------------------------------------------------------
// Mesh points are {type, first index, second index, position}: a vertex, a bar
// (its two vertices) or a triangle. Every helper answers 0 or false when a
// mesh or a utility it needs is null.

// Barycentric weights of iP in (A, B, C), each negative when iP lies on the
// far side of the opposite bar, and the triangle's area. False when the area
// is below iEpsilon (or is not a number).
bool ComputeBarycentricCoordinates(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iC,
                                   const KVXMathPoint& iP, double& oWA, double& oWB, double& oWC, double& oArea,
                                   double iEpsilon);
// Bar weights of iP on (A, B) (oSA the weight of A, oSB that of B; they add up
// to 1 on the segment, one is negative beyond an end) and the bar's length.
// False when the length is below iTolerance (or is not a number).
bool ComputeBarCoordinates(const KVXMathPoint& iA, const KVXMathPoint& iB, const KVXMathPoint& iP, double& oSA,
                           double& oSB, double& oLength, double iTolerance);
// A triangle holding the mesh point: for a vertex the first triangle around
// it, for a bar a triangle of both ends, for a triangle point its triangle.
int GetMeshPointTriangle(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iPoint);
// A triangle holding both mesh points, 0 when there is none.
int GetCommonTriangle(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iA,
                      const KVXPolyMPoint& iB);
// A triangle holding the mesh point and both ends of the bar (iU, iV).
int GetCommonTriangleWithBar(const KVXIPolyMesh* iMesh, const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iPoint,
                             int iU, int iV);
// The vertex, bar or triangle normal at the mesh point's location.
bool ComputeMeshPointNormal(const KVXIPolyMesh* iMesh, const KVXPolyGeoUtil* iGeo, const KVXPolyTopoUtil* iTopo,
                            const KVXPolyMPoint& iPoint, KVXMathVector& oNormal);
// A vertex point on a boundary vertex or a bar point on a boundary bar.
bool IsMeshPointOnBorder(const KVXIPolyMesh* iMesh, const KVXPolyMPoint& iPoint);
// The first vertex around boundary vertex iV (in the mesh's order) joined to
// it by a bar with a single triangle; 0 when iV is no boundary vertex or has
// none.
int GetNextBorderVertex(const KVXIPolyMesh* iMesh, int iV);
// For a bar point iBar: whether iB is the same bar (either order) or one of
// its ends. False when iBar is no bar point.
bool IsOnBarOf(const KVXPolyTopoUtil* iTopo, const KVXPolyMPoint& iBar, const KVXPolyMPoint& iB);
// Releases every non-null curve of the list (one reference each), then empties
// it.
void ReleaseCurves(KVXListPtrKVXPolyMCurve& ioCurves);
