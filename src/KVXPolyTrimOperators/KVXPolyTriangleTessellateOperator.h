#pragma once
// Re-triangulates one triangle of a mesh crossed by a curve on the mesh. The
// pieces of the curve inside the triangle (segments: runs of the curve's
// 1-based point indices) end on the triangle's border; they are placed there
// as records sorted along each side and around each corner, the border
// becomes a cycle in which every segment is a chord, the cycle is cut along
// the chords into polygons and each polygon is triangulated in the triangle's
// plane (KVXPolyTriangulateOperator). Every segment then is a chain of sides
// of the new triangles, which keep the triangle's orientation.
//
// Point ids: an id > 0 is a point of the curve; 0, -1, -2 are the triangle's
// first, second and third corner. The mesh is not edited: the caller replaces
// the triangle by the triangles returned.
#include <vector>

#include "KVXBaseUnknown.h"
#include "KVXIPolyMesh.h"
#include "KVXListValMeshPointRecord.h"
#include "KVXMathPoint.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolyTopoUtil.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"

class KVXPolyTriangleTessellateOperator : public KVXBaseUnknown {
 public:
  // Holds one reference on iMesh while it lives. iTolerance (not owned, may
  // be null) goes to the planar triangulation.
  KVXPolyTriangleTessellateOperator(KVXIPolyMesh* iMesh, const KVXTolerance* iTolerance);
  ~KVXPolyTriangleTessellateOperator() override;
  KVXPolyTriangleTessellateOperator(const KVXPolyTriangleTessellateOperator&) = delete;
  KVXPolyTriangleTessellateOperator& operator=(const KVXPolyTriangleTessellateOperator&) = delete;

  // iSegments holds KVXRawCollint* runs of point indices of ioMeshCurve (read
  // only). Appends three point ids per new triangle to oTriangles. False,
  // nothing added, for a missing mesh or curve, a segment end that is not on
  // the triangle's border (inside it, or on a bar or vertex of another
  // triangle; a lone vertex at a corner is ignored), or two segments that
  // cross. False after a partial output when a polygon cannot be
  // triangulated; the caller then keeps the old triangle.
  bool Run(KVXPolyMCurve* iMeshCurve, const KVXRawCollPV& iSegments, int iTriangle, KVXRawCollint& oTriangles);

  // The border cycle of the last run, positions 1 to N.
  const KVXListValMeshPointRecord& GetBorder() const { return _border; }
  // The polygons of the last run (point ids), in the order they were cut.
  const std::vector<std::vector<int>>& GetPolygons() const { return _polygons; }

 private:
  void PrepareSegments(const KVXRawCollPV& iSegments);
  bool ClassifySegmentEnds();
  void ComputeSideRecordKeys();
  void ComputeCornerRecordKeys();
  void BuildBoundary();
  bool HasCrossingSegments() const;
  int FindOtherEnd(const MeshPointRecord& iRecord) const;
  bool BuildPolygon(int iStart, std::vector<int>& oPolygon);
  void AppendPolygonPoint(int iId, std::vector<int>& ioPolygon) const;
  bool TriangulatePolygons(KVXRawCollint& oTriangles) const;
  // Bit k set when the point lies on side k (a corner lies on two sides).
  int SideMask(int iId) const;
  // Replaces each flat triangle of ioIds (three points on one side of the
  // triangle) and its neighbour across the flat triangle's long edge by the
  // two triangles on the other diagonal of their quad.
  void FlipFlatTriangles(std::vector<int>& ioIds) const;
  bool TriangulatePolygon(const std::vector<int>& iIds, KVXRawCollint& oTriples) const;
  // The mesh point of a point id.
  KVXPolyMPoint GetPoint(int iId) const;
  // The cosine between the segment's first step from the record's end and iDirection.
  double StepCosine(const MeshPointRecord& iRecord, const KVXMathVector& iDirection) const;
  int SegmentIndex(const KVXRawCollint* iSegment) const;

  KVXIPolyMesh* _mesh = nullptr;
  const KVXTolerance* _tolerance = nullptr;
  KVXPolyGeoUtil* _geomUtil = nullptr;
  KVXPolyTopoUtil* _topoUtil = nullptr;
  KVXPolyMCurve* _meshCurve = nullptr;
  std::vector<KVXRawCollint> _segments;
  std::vector<int> _startPositions;
  std::vector<int> _endPositions;
  int _triangle = 0;
  int _vertices[3] = {0, 0, 0};
  KVXMathPoint _corners[3];
  KVXPolyMPoint _cornerPoints[3];
  KVXListValMeshPointRecord _border;
  KVXListValMeshPointRecord _sideRecords[3];
  KVXListValMeshPointRecord _cornerRecords[3];
  std::vector<std::vector<int>> _polygons;
};
