#pragma once
// Makes every curve start and end on a vertex or a bar: a triangle holding a
// curve end strictly inside it is split into three around a new vertex at
// that point, and all curves are rewritten on the new triangles
// (KVXPolyMeshCurveUpdateOper), the end point becoming the new vertex.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolyTopoUtil.h"
#include "KVXTolerance.h"

class KVXPolyMeshCurveFixEndpointsOper {
 public:
  // Holds one reference on iMesh while it lives; iTolerance is not owned and
  // may be null.
  KVXPolyMeshCurveFixEndpointsOper(KVXIPolyMesh* iMesh, const KVXTolerance* iTolerance);
  ~KVXPolyMeshCurveFixEndpointsOper();
  KVXPolyMeshCurveFixEndpointsOper(const KVXPolyMeshCurveFixEndpointsOper&) = delete;
  KVXPolyMeshCurveFixEndpointsOper& operator=(const KVXPolyMeshCurveFixEndpointsOper&) = delete;

  // Splits at every curve end inside a triangle, in curve order, and records
  // the splits in ioTriangleMap (required). False when a curve update fails;
  // the splits made so far stay in the mesh and the map.
  bool Run(KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap);
  // Splits the triangle of the triangle point iPoint into three around a new
  // vertex at its position; oTriangle is that triangle. False when the mesh
  // refuses an edit.
  bool SplitTriangleAtPoint(const KVXPolyMPoint& iPoint, int& oTriangle, KVXPolyRefineMap* ioMap);

 private:
  bool FixPoint(const KVXPolyMPoint& iPoint, KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap);

  KVXIPolyMesh* _polygon = nullptr;
  KVXPolyTopoUtil* _topologyUtil = nullptr;
  const KVXTolerance* _tolerance;
};
