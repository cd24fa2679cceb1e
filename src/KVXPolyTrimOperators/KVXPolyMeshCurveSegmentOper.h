#pragma once
// For each of a set of triangles, the points of one regular curve that lie in
// the triangle or on its border, cut into segments: runs of consecutive point
// indices (1-based) of the curve. A vertex point belongs to every listed
// triangle around the vertex, a bar point to both triangles of its bar.
#include <unordered_map>
#include <vector>

#include "KVXBaseUnknown.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyMeshCurveSegmentOper : public KVXBaseUnknown {
 public:
  // Holds one reference on iMesh (may be null: Run then fails) while it lives.
  explicit KVXPolyMeshCurveSegmentOper(KVXIPolyMesh* iMesh);
  ~KVXPolyMeshCurveSegmentOper() override;
  KVXPolyMeshCurveSegmentOper(const KVXPolyMeshCurveSegmentOper&) = delete;
  KVXPolyMeshCurveSegmentOper& operator=(const KVXPolyMeshCurveSegmentOper&) = delete;

  // Lists, for each triangle of iTriangles, the curve's points in it, in
  // curve order (replacing an earlier run's table). False for a missing mesh
  // (with the assertion "AssertionFailed:_polygon"), a null curve or one that
  // is not regular.
  bool Run(const KVXRawCollint& iTriangles, const KVXPolyMCurve* iMeshCurve);
  // Appends the segments of iTriangle as new KVXRawCollint objects, which the
  // caller deletes. False when no table was built or the triangle was not
  // listed; true with nothing appended when no point lies in it.
  bool GetSegments(int iTriangle, KVXRawCollPV& oSegments) const;

  void ClearTable();

 private:
  void AddPoint(int iTriangle, int iIndex);

  KVXIPolyMesh* _polygon = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
  bool _built = false;
  std::unordered_map<int, std::vector<int>> _table;
};
