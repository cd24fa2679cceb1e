#pragma once
// Inserts regular curves on a mesh into the mesh, so that afterwards every
// curve is a vertex path (each point a vertex, consecutive points joined by a
// bar). In order: the manifold check, an optional local refinement around
// interior curve points (KVXPolyCurveRefineOper), a start shift of closed
// curves onto a vertex or bar point, the end-point fixing
// (KVXPolyMeshCurveFixEndpointsOper), then curve by curve: a vertex for each
// point and the re-tessellation of every triangle the curve crosses, the
// other curves being rewritten on the new triangles (KVXPolyMeshCurveUpdateOper).
//
// The mesh and the curves are the caller's and are edited in place. A run
// refused before any edit (no mesh status, a non-manifold mesh with the check
// on, a null or non-regular curve) leaves both untouched; a failure after the
// refinement has started leaves the edits made so far in the mesh (the
// caller's mesh then holds a partial insertion).
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyMeshSectionOperator {
 public:
  // Holds one reference on iMesh while it lives; iTolerance (not owned, may
  // be null) goes to every stage.
  KVXPolyMeshSectionOperator(KVXIPolyMesh* iMesh, const KVXTolerance* iTolerance);
  ~KVXPolyMeshSectionOperator();
  KVXPolyMeshSectionOperator(const KVXPolyMeshSectionOperator&) = delete;
  KVXPolyMeshSectionOperator& operator=(const KVXPolyMeshSectionOperator&) = delete;

  // Refine around interior curve points first; border triangles too when
  // iRefineBorderTriangles.
  void SetLocalRefinement(bool iRefineBorderTriangles) {
    _localRefinement = true;
    _refineBorderTriangles = iRefineBorderTriangles;
  }
  void DisableManifoldCheck() { _manifoldCheck = false; }
  // On by default: a successful insertion then ends with a warning and
  // failure, sliver removal not being provided.
  void SetRemoveSlivers(bool iOn) { _removeSliversFlag = iOn; }

  // True on success (every curve a vertex path).
  bool Run(KVXListPtrKVXPolyMCurve& ioMeshCurves);
  // The vertices of the inserted curves, curve after curve, point after
  // point; not cleared by Run.
  const KVXRawCollint& GetCreatedVertices() const { return _createdVertices; }
  // Every entry non-null and regular (true for an empty list).
  static bool CurvesRegular(const KVXListPtrKVXPolyMCurve& iMeshCurves);

 private:
  bool InsertCurves(KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap);
  void ShiftClosedCurvesStart(KVXListPtrKVXPolyMCurve& ioMeshCurves) const;
  bool InsertCurve(KVXPolyMCurve* ioMeshCurve, KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap);
  bool TessellateTriangles(KVXPolyMCurve* iMeshCurve, const KVXRawCollint& iTriangles, const KVXRawCollint& iVertices,
                           KVXPolyRefineMap* ioTriangleMap);
  bool TessellateTriangle(KVXPolyMCurve* iMeshCurve, int iTriangle, const KVXRawCollint& iVertices,
                          const KVXRawCollPV& iSegments, KVXRawCollint& oNewTriangles);

  KVXIPolyMesh* _polygon = nullptr;
  KVXPolyTopoUtil* _topologyUtil = nullptr;
  KVXPolyGeoUtil* _geometryUtil = nullptr;
  bool _localRefinement = false;
  bool _manifoldCheck = true;
  bool _removeSliversFlag = true;
  bool _refineBorderTriangles = true;
  const KVXTolerance* _tolerance;
  KVXRawCollint _createdVertices;
};
