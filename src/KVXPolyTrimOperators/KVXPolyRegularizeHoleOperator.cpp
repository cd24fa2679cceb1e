/*
 * Walks a free border of the mesh from vertex to vertex and turns the visited vertices into
 * curves. The direction of a walk lies in its pair of current and previous vertex, so each walk
 * needs a starting vertex and a neighbour to leave behind. Run makes two such walks through
 * WalkHole and writes its curves only after both have succeeded, while GetHoleLoop makes one full
 * round by itself.
 */
#include "KVXPolyRegularizeHoleOperator.h"

#include "KVXFatalError.h"
#include "KVXPolyMPointClassifierOper.h"

KVXPolyRegularizeHoleOperator::KVXPolyRegularizeHoleOperator(KVXIPolyMesh* iMesh) {
  if (!iMesh) return;
  _polyMesh = iMesh;
  _polyMesh->AddRef();
  _topoUtil = new KVXPolyTopoUtil(_polyMesh);
}

KVXPolyRegularizeHoleOperator::~KVXPolyRegularizeHoleOperator() {
  delete _topoUtil;
  if (_polyMesh) _polyMesh->Release();
}

// A mesh of T triangles has at most 3 T bars, so 4 triangles give a limit of 15. The mesh must not
// be null; the callers check that first.
int KVXPolyRegularizeHoleOperator::WalkLimit() const { return 3 * _polyMesh->GetNbTriangles() + 3; }

KVXPolyMPoint KVXPolyRegularizeHoleOperator::VertexPoint(int iVertex) const {
  KVXPolyMPoint p;
  KVXMathPoint position;
  _polyMesh->GetVertexPosition(iVertex, position);
  p.SetVertex(iVertex);
  p.SetPosition(position);
  return p;
}

bool KVXPolyRegularizeHoleOperator::WalkHole(int iStart, int iOther, const KVXPolyMPoint& iTarget,
                                             KVXRawCollint& oVertices) {
  if (!KVX_ASSERT(_topoUtil) || !KVX_ASSERT_TEXT(iStart > 0, "iVertex0 > 0") ||
      !KVX_ASSERT_TEXT(iOther > 0, "iVertex1 > 0"))
    return false;
  const KVXPoly::MeshPointType type = iTarget.GetType();
  if (!KVX_ASSERT_TEXT(type == KVXPoly::eVertex || type == KVXPoly::eBar,
                       "meshPoint.GetType() == KVXPoly::eVertex || meshPoint.GetType() == KVXPoly::eBar"))
    return false;
  // A vertex target fills both ends with the same vertex, so one test in the loop serves both
  // point types.
  int end1 = 0, end2 = 0;
  if (type == KVXPoly::eVertex) {
    iTarget.GetVertex(end1);
    end2 = end1;
  } else {
    iTarget.GetBar(end1, end2);
  }
  oVertices.Size(0);
  oVertices.Append(iStart);
  int cur = iStart, prev = iOther;
  const int limit = WalkLimit();
  for (int steps = 0; steps <= limit; ++steps) {
    // Tested before stepping: when iStart is itself an end of the target, the result is iStart
    // alone.
    if (cur == end1 || cur == end2) return true;
    const int next = _topoUtil->GetNextHoleVertex(cur, prev);
    if (next == 0) return false;
    oVertices.Append(next);
    prev = cur;
    cur = next;
    if (cur == iStart) return false;
  }
  return false;
}

bool KVXPolyRegularizeHoleOperator::Run(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ, KVXPolyMCurve* oCurve0,
                                        KVXPolyMCurve* oCurve1) {
  if (!KVX_ASSERT_TEXT(oCurve0, "meshCurve0") || !KVX_ASSERT_TEXT(oCurve1, "meshCurve1") ||
      !KVX_ASSERT(_polyMesh) || !KVX_ASSERT(_topoUtil))
    return false;
  if (!IsMeshPointOnBorder(_polyMesh, iP) || !IsMeshPointOnBorder(_polyMesh, iQ)) return false;
  const bool pIsBar = iP.GetType() == KVXPoly::eBar;
  int a = 0, b = 0;
  if (pIsBar) {
    iP.GetBar(a, b);
  } else {
    iP.GetVertex(a);
    b = GetNextBorderVertex(_polyMesh, a);
    if (!KVX_ASSERT_TEXT(b > 0, "vertex1 > 0")) return false;
  }
  KVXRawCollint w0, w1;
  if (!WalkHole(a, b, iQ, w0)) return false;
  if (pIsBar) {
    if (!WalkHole(b, a, iQ, w1)) return false;
  } else {
    // Coming from b, the walk leaves a towards c, so naming c as the previous vertex sends the
    // second walk through b. On the border 1-2-3-4 with a = 1, b = 2 and target 3, c is 4, w0 is
    // 1, 4, 3 and w1 is 1, 2, 3.
    const int c = _topoUtil->GetNextHoleVertex(a, b);
    if (!KVX_ASSERT_TEXT(c > 0, "vertex > 0")) return false;
    if (!WalkHole(a, c, iQ, w1)) return false;
  }
  oCurve0->RemoveAllPoints();
  oCurve1->RemoveAllPoints();
  // A vertex P is already the first entry of both walks; only a bar point has to be added.
  if (pIsBar) {
    oCurve0->AppendPoint(iP);
    oCurve1->AppendPoint(iP);
  }
  for (int v : w0) oCurve0->AppendPoint(VertexPoint(v));
  for (int v : w1) oCurve1->AppendPoint(VertexPoint(v));
  for (KVXPolyMCurve* curve : {oCurve0, oCurve1}) {
    KVXPolyMPoint last;
    curve->GetEndPoint(last);
    // A walk to a bar point stops at one end of that bar, so Q is still to be added; a walk to a
    // vertex has already ended on Q.
    if (last != iQ) curve->AppendPoint(iQ);
  }
  KVX_ASSERT_TEXT(oCurve0->IsRegular(), "meshCurve0->IsRegular()");
  KVX_ASSERT_TEXT(oCurve1->IsRegular(), "meshCurve1->IsRegular()");
  return true;
}

bool KVXPolyRegularizeHoleOperator::GetHoleLoop(const KVXPolyMPoint& iP, KVXPolyMCurve* oCurve) {
  if (!KVX_ASSERT(_polyMesh) || !KVX_ASSERT(_topoUtil)) return false;
  if (!oCurve || !IsMeshPointOnBorder(_polyMesh, iP)) return false;
  const bool pIsBar = iP.GetType() == KVXPoly::eBar;
  int a = 0, b = 0;
  if (pIsBar) {
    iP.GetBar(a, b);
  } else {
    iP.GetVertex(a);
    b = GetNextBorderVertex(_polyMesh, a);
  }
  if (a < 1 || b < 1) return false;
  KVXRawCollint vertices{a};
  int cur = a, prev = b;
  const int limit = WalkLimit();
  for (int steps = 0;; ++steps) {
    if (steps > limit) return false;
    const int next = _topoUtil->GetNextHoleVertex(cur, prev);
    if (next == 0) return false;
    vertices.Append(next);
    prev = cur;
    cur = next;
    if (cur == a) break;
  }
  if (pIsBar) oCurve->AppendPoint(iP);
  for (int v : vertices) oCurve->AppendPoint(VertexPoint(v));
  // The walk leaves a away from b and returns through b to a, but P lies between b and a, so the
  // closing a is replaced by P. On the border 1-2-3-4 with P on the bar (1, 2) the points P, 1, 4,
  // 3, 2, 1 become P, 1, 4, 3, 2, P.
  if (pIsBar) oCurve->SetMeshPoint(oCurve->GetNumPoints(), iP);
  return true;
}
