/*
 * Cuts curves into a mesh until each one runs from vertex to vertex along bars. InsertCurves
 * checks the mesh and the curves, optionally refines, moves the start of closed curves, fixes end
 * points and then inserts the curves one at a time. Each insertion creates vertices for the
 * curve's points and replaces the triangles it touches, so the other curves, which may lie on
 * those same triangles, are carried along by KVXPolyMeshCurveUpdateOper. Every phase records its
 * splits in a map of its own, and the maps are joined in the order of the edits.
 */
#include "KVXPolyMeshSectionOperator.h"

#include <unordered_set>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXPolyCurveRefineOper.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCurveFixEndpointsOper.h"
#include "KVXPolyMeshCurveSegmentOper.h"
#include "KVXPolyMeshCurveUpdateOper.h"
#include "KVXPolyMeshStatus.h"
#include "KVXPolyTriangleTessellateOperator.h"

KVXPolyMeshSectionOperator::KVXPolyMeshSectionOperator(KVXIPolyMesh* iMesh, const KVXTolerance* iTolerance)
    : _polygon(iMesh), _tolerance(iTolerance) {
  // Without a mesh the helpers stay null, and InsertCurves refuses to run.
  if (!_polygon) return;
  _polygon->AddRef();
  _topologyUtil = new KVXPolyTopoUtil(_polygon);
  _geometryUtil = new KVXPolyGeoUtil(_polygon);
}

KVXPolyMeshSectionOperator::~KVXPolyMeshSectionOperator() {
  delete _topologyUtil;
  delete _geometryUtil;
  if (_polygon) _polygon->Release();
}

bool KVXPolyMeshSectionOperator::CurvesRegular(const KVXListPtrKVXPolyMCurve& iMeshCurves) {
  for (int i = 1; i <= iMeshCurves.Size(); ++i)
    if (!iMeshCurves[i] || !iMeshCurves[i]->IsRegular()) return false;
  return true;
}

// For callers that do not need the splits: the map is filled and dropped.
bool KVXPolyMeshSectionOperator::Run(KVXListPtrKVXPolyMCurve& ioMeshCurves) {
  KVXPolyRefineMap triangleMap;
  return InsertCurves(ioMeshCurves, &triangleMap);
}

bool KVXPolyMeshSectionOperator::InsertCurves(KVXListPtrKVXPolyMCurve& ioMeshCurves, KVXPolyRefineMap* ioTriangleMap) {
  if (!KVX_ASSERT(_polygon) || !KVX_ASSERT(_geometryUtil) || !KVX_ASSERT(_topologyUtil)) return false;
  KVXPolyMeshStatus status;
  if (status.Compute(_polygon) != 0) return false;
  if (!status.IsManifold() && _manifoldCheck) return false;
  // Curves that are not regular cannot become vertex paths: refused before
  // any edit.
  if (!CurvesRegular(ioMeshCurves)) return false;

  KVXPolyRefineMap mapA, mapB, mapC;
  if (_localRefinement) {
    KVXPolyCurveRefineOper refine(_tolerance);
    if (!_refineBorderTriangles) refine.SetInteriorTrianglesOnly();
    refine.Run(_polygon, ioMeshCurves, &mapA);
  }
  ShiftClosedCurvesStart(ioMeshCurves);
  if (!CurvesRegular(ioMeshCurves)) return false;
  {
    KVXPolyMeshCurveFixEndpointsOper fix(_polygon, _tolerance);
    if (!fix.Run(ioMeshCurves, &mapB)) return false;
  }
  if (!KVX_ASSERT(CurvesRegular(ioMeshCurves))) return false;
  // Each point left that is not on a vertex will get a new one, so a repeated point would put two
  // vertices in one place.
  for (int i = 1; i <= ioMeshCurves.Size(); ++i)
    if (ioMeshCurves[i]) ioMeshCurves[i]->RemoveDuplicates();

  bool result = true;
  for (int i = 1; i <= ioMeshCurves.Size() && result; ++i) {
    KVXPolyMCurve* curve = ioMeshCurves[i];
    if (curve) {
      // Such a curve needs no edit, but its vertices are still reported with the created ones.
      if (curve->IsAVertexPath()) {
        for (int j = 1; j <= curve->GetNumPoints(); ++j) {
          KVXPolyMPoint p;
          curve->GetMeshPoint(j, p);
          int v = 0;
          if (p.GetType() == KVXPoly::eVertex && KVXSucceeded(p.GetVertex(v))) _createdVertices.Append(v);
        }
      } else {
        result = InsertCurve(curve, ioMeshCurves, &mapC);
      }
    }
    // All curves up to i are tested again, since inserting curve i may have rewritten the earlier
    // ones.
    for (int j = 1; j <= i; ++j) {
      if (!ioMeshCurves[j]) return false;
      if (!ioMeshCurves[j]->IsAVertexPath()) {
        KVXGMQOutput::GetOut() << "@@@@ La PolyMCurve #" << j << " n'est pas un vertex path, i = " << i
                               << " / j = " << j << "\n";
        result = false;
      }
    }
  }
  if (!result) return false;
  // Joined in the order of the edits, as a later phase may split triangles made by an earlier one.
  // A failed insertion has returned before this point, leaving the caller's map untouched while
  // the mesh keeps the edits already made.
  if (ioTriangleMap) {
    ioTriangleMap->Update(mapA);
    ioTriangleMap->Update(mapB);
    ioTriangleMap->Update(mapC);
  }
  if (_removeSliversFlag) {
    KVXGMQOutput::GetOut() << " ATTENTION ACTIVATION de _removeSliversFlag ========================== \n";
    KVXGMQnull(__FILE__, __LINE__);
    return false;
  }
  return true;
}

// Makes a closed curve that starts inside a triangle start at its first vertex or bar point
// instead. The shape does not change, only the point at which the loop opens.
void KVXPolyMeshSectionOperator::ShiftClosedCurvesStart(KVXListPtrKVXPolyMCurve& ioMeshCurves) const {
  for (int i = 1; i <= ioMeshCurves.Size(); ++i) {
    KVXPolyMCurve* curve = ioMeshCurves[i];
    if (!curve || !curve->IsClosedLoop()) continue;
    KVXPolyMPoint start;
    curve->GetStartPoint(start);
    if (start.GetType() != KVXPoly::eTriangle) continue;
    const int n = curve->GetNumPoints();
    int k = 0;
    for (int j = 1; j <= n && !k; ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      if (p.GetType() == KVXPoly::eVertex || p.GetType() == KVXPoly::eBar) k = j;
    }
    // With only points inside triangles there is no better start, and the curve is kept.
    if (!k) continue;
    KVXPolyMCurve shifted(curve->GetPolyMesh());
    for (int j = k; j <= n; ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      shifted.AppendPoint(p);
    }
    // Closes the loop on its new start: with 5 points and k = 3 the order is 3, 4, 5, 1, 2, 3.
    // Points 5 and 1 are the old closing pair, a repetition that InsertCurves clears afterwards
    // with RemoveDuplicates.
    for (int j = 1; j <= k; ++j) {
      KVXPolyMPoint p;
      curve->GetMeshPoint(j, p);
      shifted.AppendPoint(p);
    }
    *curve = shifted;
  }
}

bool KVXPolyMeshSectionOperator::InsertCurve(KVXPolyMCurve* ioMeshCurve, KVXListPtrKVXPolyMCurve& ioMeshCurves,
                                             KVXPolyRefineMap* ioTriangleMap) {
  if (!KVX_ASSERT(ioMeshCurve && ioTriangleMap)) return false;
  KVXPolyMeshCurveUpdateOper update(_tolerance);
  const int n = ioMeshCurve->GetNumPoints();
  const bool closed = ioMeshCurve->IsClosedLoop();
  KVXRawCollint vertices;
  for (int j = 1; j <= n; ++j) {
    KVXPolyMPoint p;
    ioMeshCurve->GetMeshPoint(j, p);
    int v = 0;
    if (p.GetType() == KVXPoly::eVertex) {
      p.GetVertex(v);
    } else if (closed && j == n) {
      // The last point of a closed curve takes the vertex of the first; a vertex of its own would
      // leave the loop open in the mesh.
      v = vertices[1];
    } else if (KVXFailed(_polygon->AddVertex(p.GetPosition(), v))) {
      return false;
    }
    // vertices[j] is the vertex of curve point j. The tessellation and the final rewrite both
    // index by this, so every point must add exactly one entry.
    vertices.Append(v);
  }
  for (int j = 1; j <= vertices.Size(); ++j) _createdVertices.Append(vertices[j]);

  KVXRawCollint triangles;
  std::unordered_set<int> listed;
  // The set drops repeats while the list keeps the order of first meeting, so a triangle crossed
  // by many points is cut once.
  auto list = [&](int t) {
    if (t && listed.insert(t).second) triangles.Append(t);
  };
  for (int j = 1; j <= n; ++j) {
    KVXPolyMPoint p;
    ioMeshCurve->GetMeshPoint(j, p);
    if (p.GetType() == KVXPoly::eTriangle) {
      list(GetMeshPointTriangle(_polygon, _topologyUtil, p));
    } else if (p.GetType() == KVXPoly::eBar) {
      int a = 0, b = 0, t1 = 0, t2 = 0;
      p.GetBar(a, b);
      if (KVXSucceeded(_polygon->GetBarTriangles(a, b, t1, t2))) {
        // A new vertex on a bar cuts the triangles on both sides; leaving one whole would open the
        // mesh along that bar.
        list(t1);
        list(t2);
      }
    }
  }
  if (triangles.Size() == 0) return true;

  KVXPolyRefineMap local;
  KVXListPtrKVXPolyMCurve others;
  for (int i = 1; i <= ioMeshCurves.Size(); ++i)
    if (ioMeshCurves[i] != ioMeshCurve) others.Append(ioMeshCurves[i]);
  // Has to come before the tessellation, which removes the triangles this call records. The curve
  // being inserted is left out because its points are replaced from the vertices list below.
  if (others.Size() > 0 && !update.SetCurves(others)) return false;
  if (!TessellateTriangles(ioMeshCurve, triangles, vertices, &local)) return false;
  ioTriangleMap->Update(local);
  // Given only the splits of this insertion; those of earlier curves were already applied to the
  // others.
  if (others.Size() > 0 && !update.Update(&local)) return false;

  if (!KVX_ASSERT(ioMeshCurve->GetNumPoints() == vertices.Size())) return false;
  for (int j = 1; j <= n; ++j) {
    KVXPolyMPoint p;
    ioMeshCurve->GetMeshPoint(j, p);
    if (p.GetType() == KVXPoly::eVertex) continue;
    // At its vertex's position: a closed curve's last point is its first
    // vertex again, whatever the last bits of its own stored position.
    KVXMathPoint x;
    if (KVXFailed(_polygon->GetVertexPosition(vertices[j], x))) return false;
    KVXPolyMPoint q;
    q.SetVertex(vertices[j]);
    q.SetPosition(x);
    ioMeshCurve->SetMeshPoint(j, q);
  }
  return ioMeshCurve->IsAVertexPath();
}

bool KVXPolyMeshSectionOperator::TessellateTriangles(KVXPolyMCurve* iMeshCurve, const KVXRawCollint& iTriangles,
                                                     const KVXRawCollint& iVertices, KVXPolyRefineMap* ioTriangleMap) {
  if (!KVX_ASSERT(_polygon) || !KVX_ASSERT(iMeshCurve && ioTriangleMap)) return false;
  KVXPolyMeshCurveSegmentOper segmentOper(_polygon);
  // The segments of all listed triangles are worked out together, before the first of them is
  // removed.
  if (!segmentOper.Run(iTriangles, iMeshCurve)) return false;
  bool result = true;
  for (int i = 1; i <= iTriangles.Size() && result; ++i) {
    const int t = iTriangles[i];
    if (!_polygon->IsTriangle(t)) continue;
    KVXRawCollPV segments;
    segmentOper.GetSegments(t, segments);
    KVXRawCollint created;
    result = TessellateTriangle(iMeshCurve, t, iVertices, segments, created);
    // The lists handed out by GetSegments are deleted here, after a failure as well.
    for (int k = 1; k <= segments.Size(); ++k) delete static_cast<KVXRawCollint*>(segments[k]);
    if (result) ioTriangleMap->UpdateTriangle(t, created);
  }
  return result;
}

// Replaces one triangle by those of its tessellation. The corners are read before the removal, and
// the old triangle goes before the new ones arrive, since they cover the same area and share its
// sides.
bool KVXPolyMeshSectionOperator::TessellateTriangle(KVXPolyMCurve* iMeshCurve, int iTriangle,
                                                    const KVXRawCollint& iVertices, const KVXRawCollPV& iSegments,
                                                    KVXRawCollint& oNewTriangles) {
  if (!KVX_ASSERT(_polygon) || !KVX_ASSERT(_topologyUtil)) return false;
  KVXPolyTriangleTessellateOperator tessellate(_polygon, _tolerance);
  KVXRawCollint ids;
  if (!tessellate.Run(iMeshCurve, iSegments, iTriangle, ids)) return false;
  int corner[3] = {0, 0, 0};
  if (KVXFailed(_polygon->GetTriangle(iTriangle, corner[0], corner[1], corner[2]))) return false;
  // A positive id is a curve point, while 0, -1 and -2 are the corners: 5 gives iVertices[5] and
  // -2 gives corner[2].
  auto vertexOf = [&](int id) { return id > 0 ? iVertices[id] : corner[-id]; };
  if (KVXFailed(_polygon->RemoveTriangle(iTriangle, 0))) return false;
  // The ids come in threes, one triangle each: six ids make two triangles.
  for (int k = 1; k + 2 <= ids.Size(); k += 3) {
    int t = 0;
    if (KVXFailed(_polygon->AddTriangle(vertexOf(ids[k]), vertexOf(ids[k + 1]), vertexOf(ids[k + 2]), t))) return false;
    oNewTriangles.Append(t);
  }
  return true;
}
