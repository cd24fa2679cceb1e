#pragma once
// Guards the decimation of a body against changing the area of its faces too
// much where they meet. For every face mesh it knows the area at Init and the
// area change accumulated by the collapses recorded since (BeforeCollapse /
// AfterCollapse around each collapse); a collapse along a body edge is refused
// when it would bring the accumulated change of any face along the edge to 10%
// of that face's area or more. The drift is exact as long as every change of
// a face is recorded: only triangles around the moving vertices change area.
#include "KVXHTable_K_D.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyBody.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyDecimationAreaObserver {
 public:
  // The four doubles kept per face mesh.
  struct AreaRecord {
    double areaBefore = 0.0;     // triangles around the bar's two ends, just before the collapse
    double areaAfter = 0.0;      // triangles around the kept vertex, just after it
    double referenceArea = 0.0;  // the whole face mesh at Init
    double drift = 0.0;          // sum of (after - before) since Init
  };

  // No body, no table.
  KVXPolyDecimationAreaObserver();
  virtual ~KVXPolyDecimationAreaObserver();
  KVXPolyDecimationAreaObserver(const KVXPolyDecimationAreaObserver&) = delete;
  KVXPolyDecimationAreaObserver& operator=(const KVXPolyDecimationAreaObserver&) = delete;

  // Registers every face of iBody whose surface has a mesh with at least one
  // triangle: its reference area becomes the mesh's total area and its drift 0.
  // Records of earlier bodies stay. KVX_E_FAIL for a null body or when the
  // table or a record cannot be made.
  KVXResult Init(KVXPolyBody* iBody);

  // Change of the summed area of the triangles around iV1 and iV2 when both
  // move to iPoint (triangles holding both count 0 afterwards). Unreadable
  // triangles count 0.
  double AreaChange(const KVXIPolyMesh* iMesh, int iV1, int iV2, const KVXMathPoint& iPoint) const;

  // True exactly when |(AreaChange + drift) / reference area| < 0.1 for the
  // mesh; false for a mesh Init did not register or whose area was 0.
  bool IsCollapseAcceptable(const KVXIPolyMesh* iMesh, int iV1, int iV2, const KVXMathPoint& iPoint) const;
  // With an edge, the test runs on every side of the edge with the vertices
  // that correspond there to iV1 and iV2 (GatherEdgeVertices), stopping at
  // the first refusal. A null edge gives the single-mesh test. Refused when
  // the gathered lists differ in length or a side has no mesh; accepted when
  // neither vertex lies on a side (nothing to guard).
  bool IsCollapseAcceptable(const KVXIPolyMesh* iMesh, int iV1, int iV2, const KVXMathPoint& iPoint,
                            const KVXPolyEdge* iEdge) const;

  // Records the area around iV1 and iV2 before their collapse. KVX_E_FAIL
  // without a record for the mesh. With an edge, on every side as above
  // (KVX_E_FAIL for lists of different lengths or a side without mesh; S_OK
  // when neither vertex lies on a side).
  KVXResult BeforeCollapse(const KVXIPolyMesh* iMesh, int iV1, int iV2);
  KVXResult BeforeCollapse(const KVXIPolyMesh* iMesh, int iV1, int iV2, const KVXPolyEdge* iEdge);

  // Records the area around the kept vertex after the collapse and adds the
  // change to the drift. Failures as BeforeCollapse.
  KVXResult AfterCollapse(const KVXIPolyMesh* iMesh, int iKept);
  KVXResult AfterCollapse(const KVXIPolyMesh* iMesh, int iKept, const KVXPolyEdge* iEdge);

  // For vertex iVertex of iMesh on edge iEdge: the position it holds on the
  // edge's sides that lie on iMesh (the last found counts), then, for every
  // side of the edge with a vertex line in the edge's order, the side's mesh
  // into oMeshes (KVXIPolyMesh*, null when its surface has none) and, when
  // the line reaches that position, its vertex there into oVertices (a
  // shorter line leaves the lists of different lengths). Both lists are
  // emptied first. KVX_E_FAIL (lists empty) for a null edge, an edge without
  // sides, or a vertex on no side.
  KVXResult GatherEdgeVertices(const KVXIPolyMesh* iMesh, int iVertex, const KVXPolyEdge* iEdge,
                               KVXRawCollPV& oMeshes, KVXRawCollint& oVertices) const;

  // The record of a face mesh, or null when Init did not register it.
  const AreaRecord* GetRecord(const KVXIPolyMesh* iMesh) const;
  // The body of the last Init (not owned), or null.
  KVXPolyBody* GetBody() const { return _body; }

 private:
  AreaRecord* FindRecord(const KVXIPolyMesh* iMesh) const;

  KVXPolyBody* _body = nullptr;
  KVXHTable_K_D<const KVXIPolyMesh*, AreaRecord*>* _table = nullptr;
};
