/*
 * Opens a mesh along vertex-path curves by giving the two sides of a path separate vertices. Run
 * refuses input that is not a vertex path, passes the curves through the intersection and
 * uniqueness operators, then cuts them one by one. SlicePath handles three or more points: it
 * duplicates vertices and moves the triangles of one side onto the duplicates. A path of two
 * points has no inner vertex to duplicate, so SliceBar splits the bar at its middle instead. The
 * mesh is edited in place.
 */
#include "internal/KVXPolyMeshSliceOper.h"

#include <new>

#include "KVXFatalError.h"
#include "KVXPolyMCurveUniqueOper.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyVertexPathIntersectOper.h"

namespace {
// Releases the curves of a list on every way out.
struct HeldCurves {
  ~HeldCurves() { ReleaseCurves(list); }
  KVXListPtrKVXPolyMCurve list;
};
}  // namespace

KVXPolyMeshSliceOper::KVXPolyMeshSliceOper(KVXIPolyMesh* iMesh) {
  if (!iMesh) return;
  _polygon = iMesh;
  _polygon->AddRef();
  _topologyUtil = new KVXPolyTopoUtil(_polygon);
  _geometryUtil = new KVXPolyGeoUtil(_polygon);
}

KVXPolyMeshSliceOper::~KVXPolyMeshSliceOper() {
  KVXPolyReleasePtr(_polygon);
  delete _topologyUtil;
  delete _geometryUtil;
}

bool KVXPolyMeshSliceOper::Run(const KVXListPtrKVXPolyMCurve& iCurves) {
  if (!KVX_ASSERT(_polygon) || !KVX_ASSERT(_topologyUtil) || !KVX_ASSERT(_geometryUtil)) return false;
  for (int i = 1; i <= iCurves.Size(); ++i) {
    if (!iCurves[i] || !iCurves[i]->IsAVertexPath()) return false;
  }
  // The two lists are released separately, so each operator must hand over its own reference on
  // the curves it outputs.
  HeldCurves broken, toCut;
  KVXPolyVertexPathIntersectOper breaker(_polygon);
  if (breaker.Run(iCurves, broken.list) < 0) return false;
  KVXPolyMCurveUniqueOper unique;
  if (unique.Run(broken.list, toCut.list) < 0) return false;
  bool ok = true;
  // The loop stops at the first failure, and cuts already made stay in the mesh.
  for (int i = 1; i <= toCut.list.Size() && ok; ++i) {
    KVXPolyMCurve* curve = toCut.list[i];
    if (curve && curve->GetNumPoints() > 1) ok = SliceAlongCurve(*curve);
  }
  return ok;
}

bool KVXPolyMeshSliceOper::SliceAlongCurve(KVXPolyMCurve& ioCurve) {
  if (!ioCurve.IsAVertexPath()) return false;
  const int n = ioCurve.GetNumPoints();
  if (n == 2) return SliceBar(ioCurve);
  if (n < 2) return false;
  KVXRawCollint borderPositions;
  for (int i = 2; i <= n - 1; ++i) {
    KVXPolyMPoint point;
    ioCurve.GetMeshPoint(i, point);
    if (IsMeshPointOnBorder(_polygon, point)) borderPositions.Append(i);
  }
  // An inner vertex on the border has its triangles interrupted there, so a walk around it may not
  // reach the next path vertex. The path is therefore broken at such vertices, which become ends
  // of pieces. For points 1 to 5 with point 3 on the border, borderPositions holds 3.
  if (borderPositions.Size() == 0) return SlicePath(ioCurve);

  HeldCurves pieces;
  KVXPolyMCurveUtil::BreakMeshCurve(&ioCurve, borderPositions, pieces.list);
  bool ok = pieces.list.Size() > 0;
  for (int i = 1; i <= pieces.list.Size(); ++i) {
    const KVXPolyMCurve* piece = pieces.list[i];
    if (!piece) continue;
    if (piece->GetNumPoints() >= 3) {
      // The slice stands before ok in the condition, so the remaining pieces are still cut after
      // one has failed.
      ok = SlicePath(*piece) && ok;
    } else if (piece->GetNumPoints() == 2) {
      ok = SliceBar(*piece) && ok;
    }
  }
  return ok;
}

// An open path keeps its two end vertices, so the sides stay joined there: five vertices give
// duplicates of 2, 3 and 4. A closed path repeats its first vertex at the end, and going up to n
// duplicates that vertex once. oNewVertices[i] thus belongs to iPath[i + 1].
bool KVXPolyMeshSliceOper::DuplicateVertices(const KVXRawCollint& iPath, bool iClosed, KVXRawCollint& oNewVertices) {
  const int n = iPath.Size();
  const int last = iClosed ? n : n - 1;
  for (int i = 2; i <= last; ++i) {
    KVXMathPoint position;
    int newVertex = 0;
    if (_polygon->GetVertexPosition(iPath[i], position) < 0 || _polygon->AddVertex(position, newVertex) < 0) {
      newVertex = 0;
    }
    if (!KVX_ASSERT(newVertex)) return false;
    oNewVertices.Append(newVertex);
  }
  return true;
}

bool KVXPolyMeshSliceOper::SlicePath(const KVXPolyMCurve& iCurve) {
  const bool closed = iCurve.IsClosedLoop();
  KVXRawCollint v;
  if (!iCurve.GetVertexPath(v)) return false;
  const int n = v.Size();
  if (n < 3) return false;
  KVXRawCollint newVertices;
  if (!DuplicateVertices(v, closed, newVertices)) return false;
  // Each fan starts from the bar between the previous duplicate and the
  // current vertex, which only the moved triangles hold: every fan of the
  // curve lies on the side of the first one.
  int p = v[1];
  for (int i = 1; i <= n - 2; ++i) {
    if (!ReattachFan(p, v[i + 1], v[i + 2], newVertices[i])) return false;
    p = newVertices[i];
  }
  // At the seam the moved triangles already use the duplicates of v[n - 1] and v[2], so the bars
  // from v[1] to the original vertices belong to the other side. That other side receives the last
  // duplicate while the moved side keeps v[1], which separates them just as well.
  if (closed) return ReattachFan(v[n - 1], v[1], v[2], newVertices[newVertices.Size()]);
  return true;
}

bool KVXPolyMeshSliceOper::ReattachFan(int iP, int iC, int iD, int iW) {
  if (iP < 1 || iC < 1 || iD < 1) return false;
  KVXRawCollint fan;
  // The whole fan is collected before any triangle changes, because the walk relies on bars that
  // still end at iC.
  if (!CollectFan(iP, iC, iD, fan)) return false;
  for (int k = 1; k <= fan.Size(); ++k) {
    int t[3] = {0, 0, 0};
    if (_polygon->GetTriangle(fan[k], t) < 0) return false;
    for (int& corner : t) {
      if (corner == iC) corner = iW;
    }
    if (_polygon->SetTriangle(fan[k], t[0], t[1], t[2]) < 0) return false;
  }
  return true;
}

// Walks around iC from the bar (iP, iC) to the bar (iD, iC), listing the triangles passed. With
// neighbours P, Q, D in turn, it lists (P, Q, iC) and (Q, D, iC). If the starting bar has two
// triangles, the first one returned decides the side. Reaching a border before iD ends the walk
// with success.
bool KVXPolyMeshSliceOper::CollectFan(int iP, int iC, int iD, KVXRawCollint& oFan) {
  if (iP == 0 || iC == 0 || iD == 0) return false;
  int t1 = 0, t2 = 0;
  _polygon->GetBarTriangles(iP, iC, t1, t2);
  int t = t1 != 0 ? t1 : t2;
  if (t == 0) return false;
  if (iP == iD) return true;
  KVXRawCollint around;
  _polygon->GetTrianglesAroundVertex(iC, around);
  const int bound = around.Size();
  int x = iP;
  while (x != iD && t != 0) {
    // A fan cannot hold more triangles than surround iC, so this stops a walk that would circle
    // without meeting iD.
    if (oFan.Size() >= bound) return false;
    oFan.Append(t);
    int next = 0;
    if (_topologyUtil->GetOppositeVertex(t, iC, x, next) < 0) next = 0;
    if (!KVX_ASSERT(next)) return false;
    x = next;
    int s1 = 0, s2 = 0;
    _polygon->GetBarTriangles(x, iC, s1, s2);
    if (s1 == 0 && s2 == 0) return false;
    if (s1 != t && s2 != t) return false;
    t = s1 == t ? s2 : s1;
  }
  return true;
}

bool KVXPolyMeshSliceOper::SliceBar(const KVXPolyMCurve& iCurve) {
  KVXPolyMPoint first, last;
  if (!iCurve.GetStartPoint(first) || !iCurve.GetEndPoint(last)) return false;
  int u = 0, v = 0;
  if (first.GetVertex(u) < 0 || last.GetVertex(v) < 0) return false;
  return SplitBarApart(u, v);
}

// Gives each triangle of the bar its own new vertex at the middle, so the slit opens between two
// coincident vertices while iU and iV stay shared. A border bar has one triangle and gets one
// vertex; a bar without triangles succeeds with no change.
bool KVXPolyMeshSliceOper::SplitBarApart(int iU, int iV) {
  KVXMathPoint pu, pv;
  if (_polygon->GetVertexPosition(iU, pu) < 0 || _polygon->GetVertexPosition(iV, pv) < 0) return false;
  const KVXMathPoint middle = pu + (pv - pu) * 0.5;
  int t1 = 0, t2 = 0;
  if (_polygon->GetBarTriangles(iU, iV, t1, t2) < 0) return false;
  if (t1 != 0) {
    int w1 = 0;
    if (_polygon->AddVertex(middle, w1) < 0 || !SplitTriangleAt(t1, iU, iV, w1)) return false;
  }
  if (t2 != 0) {
    int w2 = 0;
    if (_polygon->AddVertex(middle, w2) < 0) return false;
    return SplitTriangleAt(t2, iU, iV, w2);
  }
  return true;
}

bool KVXPolyMeshSliceOper::SplitTriangleAt(int iTriangle, int iU, int iV, int iW) {
  int t[3] = {0, 0, 0};
  if (_polygon->GetTriangle(iTriangle, t) < 0) return false;
  const int c = KVXPolyTopoUtil::GetOppositeVertex(t, iU, iV);
  if (c <= 0) return false;
  // (a, b): the bar as the triangle runs it, so that both halves keep the
  // triangle's orientation.
  int a = iU, b = iV;
  for (int k = 0; k < 3; ++k) {
    if (t[k] == iV && t[(k + 1) % 3] == iU) {
      a = iV;
      b = iU;
    }
  }
  // For triangle (5, 7, 9) and bar 5-7 in either order, a is 5, b is 7 and c is 9, so the halves
  // are (5, iW, 9) and (7, 9, iW), both turning like the original.
  if (_polygon->RemoveTriangle(iTriangle, 0) < 0) return false;
  int added = 0;
  if (_polygon->AddTriangle(a, iW, c, added) < 0) return false;
  return _polygon->AddTriangle(b, c, iW, added) >= 0;
}
