#pragma once
// Joins two points of a mesh by curves on the mesh that follow the section of
// the mesh by a plane. With the section one closed loop through both points,
// the loop is cut at them into the two ways around it; when holes of the mesh
// cut the section, the section pieces that start on the hole curves are
// closed with arcs of the holes (KVXPolyPlanarSectionHolesOperator). The
// results are regular curves whose inner points are vertices or bar points;
// each starts at p0 or ends at p1.
//
// The walk goes from triangle to triangle along the plane: a vertex within
// 1e-6 of the plane is on it. Working storage (visited marks, the flood's
// stack) is sized by the mesh's index range when a walk starts and reused, so
// a flood or a walk costs time in the triangles it visits only. The mesh is
// only read.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPlane.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"

class KVXPolyMCurvePlanarSectionOperator {
 public:
  // iHoleCurves: the closed hole curves of the mesh (vertex paths along its
  // free borders, e.g. from KVXPolyHolesExtractOperator); the pointers are
  // copied, the curves must outlive the operator. Holds one reference on the
  // mesh.
  KVXPolyMCurvePlanarSectionOperator(KVXIPolyMesh* iMesh, const KVXListPtrKVXPolyMCurve& iHoleCurves);
  ~KVXPolyMCurvePlanarSectionOperator();
  KVXPolyMCurvePlanarSectionOperator(const KVXPolyMCurvePlanarSectionOperator&) = delete;
  KVXPolyMCurvePlanarSectionOperator& operator=(const KVXPolyMCurvePlanarSectionOperator&) = delete;

  void SetPlane(const KVXMathPlane& iPlane);

  // Joins iP0 and iP1 along the section: equal points give the one-point
  // curve [p0] in ioCurve0; points of one triangle give [p0, p1]; else the two
  // ways around the section loop, oriented from p0 to p1. The caller passes
  // two empty curves on the mesh. False without a plane, for a null curve or
  // mesh, when the section through the points cannot be closed or cut at
  // them, and when the holes cannot close it. True with both curves empty for
  // an open section on a mesh whose hole curves do not meet the plane.
  bool Run(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1);

  // Walks the section from the location (iA, iB) (a vertex when iA == iB,
  // else a bar) at iStart, appending to ioCurve. Returns whether the curve is
  // regular.
  bool WalkSection(int iA, int iB, const KVXMathPoint& iStart, KVXPolyMCurve& ioCurve);
  // The triangles met by the flood over triangles that meet the plane, from
  // iTriangle, in the order found.
  void CollectSectionTriangles(int iTriangle, KVXRawCollint& oTriangles);
  // Whether a vertex or bar point lies on the hole curve iHole (a vertex path
  // of at least two points): a vertex of one of its bars, or one of its bars.
  static bool IsMeshPointOnHoleCurve(const KVXPolyMCurve& iHole, const KVXPolyMPoint& iPoint);

 private:
  bool RunClosedSection(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0,
                        KVXPolyMCurve* ioCurve1);
  bool RunWithHoles(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0,
                    KVXPolyMCurve* ioCurve1);
  bool ComputeHoleSectionPieces(KVXPolyMCurve* iHole, KVXListPtrKVXPolyMCurve& ioPieces, KVXRawCollint& ioFlags);
  bool StepFromBar(int iA, int iB, int iTriangle, KVXMathPoint& oPoint, int& oC, int& oD) const;
  bool StepFromVertex(int iV, int iTriangle, KVXMathPoint& oPoint, int& oC, int& oD) const;
  int FindBoundaryStartTriangle(const KVXRawCollint& iTriangles);
  bool GetBoundaryPlanePoint(int iTriangle, KVXMathPoint& oPoint, int& oA, int& oB) const;
  void OrientMeshCurve(KVXPolyMCurve* ioCurve, const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1) const;
  KVXPolyMPoint MakePoint(int iA, int iB, const KVXMathPoint& iPosition) const;

  // Visited marks: a triangle is visited when its stamp is the current epoch;
  // a new epoch clears every mark at once.
  void ClearVisited();
  bool IsVisited(int iTriangle) const;
  void MarkVisited(int iTriangle);

  KVXIPolyMesh* _polyMesh = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
  KVXPolyGeoUtil* _geomUtil = nullptr;
  KVXPolyPlanarSectionUtil* _planarSectionUtil = nullptr;
  KVXMathPlane _plane;
  double _tolerance = 1e-6;
  bool _planeSet = false;
  KVXListPtrKVXPolyMCurve _holeCurves;
  std::vector<unsigned> _visited;
  unsigned _epoch = 0;
  std::vector<int> _stack;
};
