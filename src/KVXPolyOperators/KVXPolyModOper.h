#pragma once
// Base of the operators that edit a mesh in place (bar collapse, flips,
// bisection, decimation, ...). The operator holds one reference on its mesh
// while the mesh is set, and owns a topology and a geometry utility bound to
// that mesh: both exist exactly when a mesh is set. It may also carry a refine
// map (not owned) where derived operators that split triangles record their
// splits, and a list of curves given by the host (pointers only, not owned;
// the base never reads it).
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyBaseOper.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyModOper : public KVXPolyBaseOper {
 public:
  // No mesh, no utilities, no refine map, no curves.
  KVXPolyModOper();
  // Takes a reference on iMesh (when not null) and builds the utilities on it.
  explicit KVXPolyModOper(KVXIPolyMesh* iMesh, KVXPolyRefineMap* iRefineMap = nullptr);
  // The same, with a copy of the curve list.
  KVXPolyModOper(KVXIPolyMesh* iMesh, const KVXListPtrKVXPolyMCurve& iCurves, KVXPolyRefineMap* iRefineMap = nullptr);
  // Releases the mesh reference and deletes the utilities.
  ~KVXPolyModOper() override;
  // A copy works on the same mesh with a reference and utilities of its own,
  // and shares the refine map and the curves (neither is owned).
  KVXPolyModOper(const KVXPolyModOper& iOther);
  KVXPolyModOper& operator=(const KVXPolyModOper& iOther);

  // Drops the reference on the mesh held so far and its utilities, then holds
  // iMesh (when not null) with new utilities. Refine map and curves stay.
  void SetMesh(KVXIPolyMesh* iMesh);
  // SetMesh(iMesh), then iRefineMap becomes the refine map.
  void SetMesh(KVXIPolyMesh* iMesh, KVXPolyRefineMap* iRefineMap);
  KVXIPolyMesh* GetMesh() const { return _polyMesh; }
  KVXPolyRefineMap* GetRefineMap() const { return _refineMap; }

  // Entry points of the derived operators. Each default answers KVX_E_FAIL
  // without looking at its argument: the operator does not offer that entry.
  virtual KVXResult Run();
  // iTriangles: triangle indices of the mesh.
  virtual KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles);
  // iVertices: vertex indices of the mesh.
  virtual KVXResult RunOnSelectedVertices(const KVXRawCollint& iVertices);

 protected:
  KVXIPolyMesh* _polyMesh;
  KVXPolyTopoUtil* _topoUtil;
  KVXPolyGeoUtil* _geoUtil;
  KVXPolyRefineMap* _refineMap;
  KVXListPtrKVXPolyMCurve _curves;

 private:
  void AttachMesh(KVXIPolyMesh* iMesh);
  void DetachMesh();
};
