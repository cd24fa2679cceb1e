#pragma once
// Questions about one plane and one mesh, for the planar-section walks:
// signed distances to the plane and the points where bars and triangles of
// the mesh meet it. A point within 1e-6 of the plane counts as on it.
//
// KVXPolyPlanarSectionUtil holds one reference on its mesh (null allowed:
// every query then fails) and answers false to every query until SetPlane.
#include "KVXBaseUnknown.h"
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPlane.h"
#include "KVXMathPoint.h"

class KVXPolyMCurve;

class KVXPolyPlanarSectionUtil : public KVXBaseUnknown {
 public:
  explicit KVXPolyPlanarSectionUtil(KVXIPolyMesh* iMesh);
  ~KVXPolyPlanarSectionUtil() override;
  KVXPolyPlanarSectionUtil(const KVXPolyPlanarSectionUtil&) = delete;
  KVXPolyPlanarSectionUtil& operator=(const KVXPolyPlanarSectionUtil&) = delete;

  // Replaces the plane.
  void SetPlane(const KVXMathPlane& iPlane);
  const KVXMathPlane& GetPlane() const { return _plane; }
  bool IsPlaneSet() const { return _planeSet; }

  // (P - origin) . normal; 0 before SetPlane.
  double GetSignedDistance(const KVXMathPoint& iP) const;
  // Where the bar (iVa, iVb) meets the plane: an end on the plane (the first
  // when both are; oVertex is that end), else the crossing point of a bar
  // whose ends lie on opposite sides (oVertex 0). False when both ends lie on
  // one side, without a mesh, or before SetPlane.
  bool IntersectBar(int iVa, int iVb, KVXMathPoint& oPoint, int& oVertex) const;
  // Where triangle iTriangle meets the plane: its first vertex on the plane
  // (oA == oB == that vertex), else the last of its bars (a, b), (b, c),
  // (c, a) that the plane crosses (oA == oB for a crossing at a vertex, else
  // the bar's ends). False when the plane misses it, without a mesh, or before
  // SetPlane.
  bool GetTrianglePlanePoint(int iTriangle, KVXMathPoint& oPoint, int& oA, int& oB) const;

  double GetTolerance() const { return _tolerance; }

 private:
  // +1, -1 or 0 (within the tolerance of the plane).
  int Side(double iDistance) const;

  KVXIPolyMesh* _mesh;
  KVXMathPlane _plane;
  double _normal[3] = {0, 0, 0};
  double _origin[3] = {0, 0, 0};
  double _tolerance = 1e-6;
  bool _planeSet = false;
};

// Cuts a curve on a mesh into the stretches that lie within 0.001 of a plane
// and the stretches that leave it. Holds its mesh without a reference.
class KVXPolyMCurvePlaneSplitter {
 public:
  explicit KVXPolyMCurvePlaneSplitter(KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

  void SetPlane(const KVXMathPlane& iPlane) { _plane = iPlane; }

  // Appends to oInPlane the stretches of iCurve whose consecutive points both
  // lie within the tolerance of the plane, and to oOffPlane those whose points
  // both lie beyond it; a stretch shares its end points with the next. The
  // new curves are made with new and belong to the holder of the lists. Then
  // removes consecutive duplicate points from every curve of both lists (also
  // those that were in them before). False for a null curve.
  bool Split(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oInPlane, KVXListPtrKVXPolyMCurve& oOffPlane) const;
  // Split, keeping the in-plane stretches only.
  bool GetInPlanePieces(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oInPlane) const;
  // KVXPolyMCurve::RemoveDuplicates on every non-null curve of the list.
  static void RemoveDuplicatePoints(KVXListPtrKVXPolyMCurve& ioCurves);

 private:
  KVXIPolyMesh* _mesh;
  double _tolerance = 0.001;
  KVXMathPlane _plane;
};
