#pragma once
// Turns point sets in space into regular curves on a mesh: each point is
// projected onto the mesh (closest point, through an octree built on the
// first run) and located as a vertex, bar or triangle point; redundant points
// are filtered out (KVXPolyMCurveFilterOper) and the sparse result is joined
// into regular curves (KVXPolyRegularizeOperator). A point that cannot be
// placed (nothing close found, a non-finite coordinate) is left out.
//
// The mesh is only read and must not change while the operator lives (the
// octree and the hole curves describe it as it was).
#include "KVXBaseUnknown.h"
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXMathPoint.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMetaClass.h"
#include "KVXPolyMPoint.h"
#include "KVXTolerance.h"

class KVXPolyPointMeshDistanceAccelerator;

class KVXPolyCurve2MeshCurveOper : public KVXBaseUnknown {
  // Class identity: registered as "KVXPolyCurve2MeshCurveOper", derived from
  // KVXBaseUnknown.
  KVX_DECLARE_METACLASS()

 public:
  // Holds one reference on iMesh (may be null: every run then fails) and
  // extracts its hole curves.
  explicit KVXPolyCurve2MeshCurveOper(KVXIPolyMesh* iMesh);
  ~KVXPolyCurve2MeshCurveOper() override;
  KVXPolyCurve2MeshCurveOper(const KVXPolyCurve2MeshCurveOper&) = delete;
  KVXPolyCurve2MeshCurveOper& operator=(const KVXPolyCurve2MeshCurveOper&) = delete;

  // The caller's sets (not copied, not owned). A set of exactly two points
  // gains its middle point in place.
  void SetPointSets(KVXMathSetOfPoints* iSets, int iCount) {
    _pointSets = iSets;
    _nbSets = iCount;
  }

  // Appends the regular curves made from every set, in order, to oCurves (one
  // reference each for the caller). True with no set. False for a null mesh,
  // an octree that cannot be built, a set of fewer than two points, a failed
  // regularisation, or when a curve of oCurves (also one the caller put there)
  // is not regular; the sets after the failing one are not looked at, and the
  // curves appended before it stay in oCurves. iTolerance may be null (the
  // default tolerance is then used).
  bool Run(KVXListPtrKVXPolyMCurve& oCurves, const KVXTolerance* iTolerance);
  // Locates the closest point of the mesh to iPoint as a mesh point. False,
  // oMeshPoint unchanged, when Run has not built the octree, nothing close is
  // found, or the closest point cannot be classified on its triangle or the
  // triangles around it.
  bool ProjectPoint(const KVXMathPoint& iPoint, KVXPolyMPoint& oMeshPoint, const KVXTolerance* iTolerance);

 private:
  KVXIPolyMesh* _mesh = nullptr;
  KVXMathSetOfPoints* _pointSets = nullptr;
  int _nbSets = 0;
  KVXIPolyMeshTriangleIterator* _triangleIterator = nullptr;
  KVXPolyPointMeshDistanceAccelerator* _accelerator = nullptr;
  KVXListPtrKVXPolyMCurve _holeCurves;
};
