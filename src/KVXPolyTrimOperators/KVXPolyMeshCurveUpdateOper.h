#pragma once
// Keeps regular curves on a mesh valid while triangles of the mesh are
// replaced by smaller ones. SetCurves, before the edit, records for each
// curve the triangle of each step and the triangles on each side of its bar
// points; Update, after the edit, is given the map of the splits (each split
// triangle with its children), re-locates every curve point in the children
// and re-routes every step that ran through a split triangle across the
// children's shared bars, where the straight step crosses them. The curves
// are the caller's and are rewritten in place.
#include <unordered_map>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyMeshCurveUpdateOper {
 public:
  // iTolerance (not owned, may be null) gives the distance under which two
  // points are one, and the length below which a step is zero.
  explicit KVXPolyMeshCurveUpdateOper(const KVXTolerance* iTolerance);
  virtual ~KVXPolyMeshCurveUpdateOper();
  KVXPolyMeshCurveUpdateOper(const KVXPolyMeshCurveUpdateOper&) = delete;
  KVXPolyMeshCurveUpdateOper& operator=(const KVXPolyMeshCurveUpdateOper&) = delete;

  // Records the curves (the list is copied, the curves stay the caller's and
  // must outlive the update). True for an empty list (nothing recorded).
  // False, nothing recorded, when the first curve is null or the curves lie
  // on different meshes.
  bool SetCurves(const KVXListPtrKVXPolyMCurve& iMeshCurves);
  // Rewrites the recorded curves after the splits of iMap. True, the record
  // kept, when the map shows no split. False without recorded curves or map;
  // false, every curve unchanged, when a recorded curve was not regular; false
  // when a point cannot be re-located or a step re-routed (the curves before
  // it rewritten, that one unchanged). The record is dropped after a run
  // over splits.
  bool Update(const KVXPolyRefineMap* iMap);

  // Appends to ioCurve a regular piece from iP1 to iP2 through iTriangles
  // (a vertex path when iRequireVertexPath). True with nothing appended when
  // the points are equal; false, nothing appended, when the points are apart
  // by no length or no regular piece is found.
  bool ConnectPoints(const KVXPolyMPoint& iP1, const KVXPolyMPoint& iP2, const KVXRawCollint& iTriangles,
                     KVXPolyMCurve& ioCurve, bool iRequireVertexPath) const;

 private:
  void Reset();
  void ComputeNeighborTrianglesOfEdges();
  void ComputeTrianglePaths();
  bool UpdateCurves();
  bool UpdateMeshPoint(KVXPolyMPoint& ioPoint, int iCurve, int iPoint) const;
  const KVXRawCollint* Children(int iTriangle) const;
  double Distance() const;
  KVXPolyMPoint VertexPoint(int iVertex) const;

  KVXListPtrKVXPolyMCurve _curves;
  KVXIPolyMesh* _PolyMesh = nullptr;
  KVXPolyTopoUtil* _PolyTopo = nullptr;
  KVXPolyGeoUtil* _PolyGeom = nullptr;
  // Per curve, 2 entries per point: for a bar point j, the triangle running
  // its bar from its first vertex to its second (2j - 1), then the other one.
  std::vector<std::vector<int>> _NeighborTrianglesOfEdges;
  // Per curve, the triangle of each step (KVXPolyMCurve::IsRegular).
  std::vector<KVXRawCollint> _TrianglePaths;
  std::vector<int> _RegularCurveFlags;
  std::unordered_map<int, KVXRawCollint> _childTriangles;
  const KVXTolerance* _TolObject;
};
