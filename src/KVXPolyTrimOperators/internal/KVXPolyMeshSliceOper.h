#pragma once
// Cuts a mesh apart along curves that lie in it as vertex paths, so that each
// curve becomes a pair of free borders: every inner vertex of a curve (and the
// closing vertex of a closed one) gets a duplicate at its position, and the
// triangles on one side of the curve are moved onto the duplicates. Curves
// that cross are first broken where they meet, a curve given twice is cut
// once, and a curve that touches the mesh border at an inner point is cut in
// pieces between such points. A curve of a single bar is cut by splitting the
// two triangles of the bar at its middle, with one new vertex each.
//
// The mesh is edited in place; the curves are only read (they keep naming the
// original vertices). Every fan walk is bounded by the triangles around its
// vertex, so a mesh that is not manifold along a curve fails instead of
// looping.
#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"

class KVXPolyMeshSliceOper {
 public:
  // With a mesh, takes a reference on it and builds the topology and geometry
  // helpers; a null mesh leaves every run failing.
  explicit KVXPolyMeshSliceOper(KVXIPolyMesh* iMesh);
  ~KVXPolyMeshSliceOper();
  KVXPolyMeshSliceOper(const KVXPolyMeshSliceOper&) = delete;
  KVXPolyMeshSliceOper& operator=(const KVXPolyMeshSliceOper&) = delete;

  // False at once, the mesh untouched, for a null curve or one that is not a
  // vertex path. Otherwise cuts the curves in order while each succeeds; true
  // when every cut succeeded (also when there was nothing to cut). A curve
  // broken at border points has all its pieces cut, and succeeds when all did.
  bool Run(const KVXListPtrKVXPolyMCurve& iCurves);

 private:
  bool SliceAlongCurve(KVXPolyMCurve& ioCurve);
  bool SlicePath(const KVXPolyMCurve& iCurve);
  bool SliceBar(const KVXPolyMCurve& iCurve);
  bool SplitBarApart(int iU, int iV);
  // Replaces triangle iTriangle, which holds the bar (iU, iV) in either
  // direction, by its two halves at the new vertex iW, both in the triangle's
  // own vertex order.
  bool SplitTriangleAt(int iTriangle, int iU, int iV, int iW);
  bool DuplicateVertices(const KVXRawCollint& iPath, bool iClosed, KVXRawCollint& oNewVertices);
  // Moves the triangles around iC from the bar (iP, iC) to the bar (iC, iD),
  // on one side, from iC onto iW.
  bool ReattachFan(int iP, int iC, int iD, int iW);
  bool CollectFan(int iP, int iC, int iD, KVXRawCollint& oFan);

  KVXPolyTopoUtil* _topologyUtil = nullptr;
  KVXPolyGeoUtil* _geometryUtil = nullptr;
  KVXIPolyMesh* _polygon = nullptr;
};
