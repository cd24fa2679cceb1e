/*
 * Joins the neighbouring points of a sparse curve pair by pair and strings the paths together. For
 * each pair Run compares the mesh components, JoinMeshPoints finds up to two candidate paths, and
 * AppendChosenPath picks one, cuts it by the plane and adds the pieces to _resultCurves. That list
 * and _mergeIndex carry the state from pair to pair: the index serves the last curve of the list
 * and is reset when another curve takes that place. The first pair must come with iStarted false,
 * because this clears what a failed run left behind.
 */
#include "KVXPolyRegularizeOperator.h"

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXMathVector.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyRegularizeHoleOperator.h"
#include "internal/KVXPolyMCurveMergeIndex.h"

KVXPolyRegularizeOperator::KVXPolyRegularizeOperator(KVXIPolyMesh* iMesh, const KVXListPtrKVXPolyMCurve& iHoleCurves)
    : _mergeIndex(std::make_unique<KVXPolyMCurveMergeIndex>()) {
  if (!iMesh) return;
  _mesh = iMesh;
  _mesh->AddRef();
  _geomUtil = new KVXPolyGeoUtil(_mesh);
  _topoUtil = new KVXPolyTopoUtil(_mesh);
  _planarSectionOper = new KVXPolyMCurvePlanarSectionOperator(_mesh, iHoleCurves);
  _shells = new KVXPolyAttributeDomains();
  _componentSplitOper = new KVXPolyMeshComponentOper();
  // The mesh and the domains have to be set before Run; GetShell later reads the components from
  // _shells.
  _componentSplitOper->SetMesh(_mesh);
  _componentSplitOper->SetDomains(_shells);
  _componentSplitOper->Run();
}

KVXPolyRegularizeOperator::~KVXPolyRegularizeOperator() {
  ReleaseCurves(_resultCurves);
  delete _geomUtil;
  delete _topoUtil;
  delete _planarSectionOper;
  delete _componentSplitOper;
  if (_shells) _shells->Release();
  if (_mesh) _mesh->Release();
}

bool KVXPolyRegularizeOperator::Run(KVXPolyMCurve* ioCurve, KVXListPtrKVXPolyMCurve& oCurves) {
  if (!ioCurve || !_mesh) return false;
  ioCurve->RemoveDuplicates();
  const int n = ioCurve->GetNumPoints();
  if (n < 2) return true;
  bool started = false;
  for (int i = 1; i < n; ++i) {
    KVXPolyMPoint p, q;
    ioCurve->GetMeshPoint(i, p);
    ioCurve->GetMeshPoint(i + 1, q);
    // A skipped pair leaves started as it is, so the next real pair still counts as the first and
    // clears the old results.
    if (p == q) {
      KVXGMQOutput::GetOut() << "/!\\: meshPoint0 == meshPoint1\n";
      continue;
    }
    if (GetShell(p) != GetShell(q)) return false;
    if (!JoinMeshPoints(p, q, started)) return false;
    started = true;
  }
  if (_resultCurves.Size() == 0) return true;
  // All curves are checked before the first one is handed over, which keeps oCurves unchanged on
  // failure.
  for (int i = 1; i <= _resultCurves.Size(); ++i)
    if (!_resultCurves[i]->IsRegular()) return false;
  for (int i = 1; i <= _resultCurves.Size(); ++i) oCurves.Append(_resultCurves[i]);
  // Only empties the list: the reference on each curve passes to oCurves, so releasing the curves
  // here would take them from the caller.
  _resultCurves.RemoveAll();
  return true;
}

int KVXPolyRegularizeOperator::GetShell(const KVXPolyMPoint& iPoint) const {
  if (!KVX_ASSERT(_topoUtil) || !KVX_ASSERT(_componentSplitOper) || !KVX_ASSERT(_shells)) return 0;
  const int triangle = GetMeshPointTriangle(_mesh, _topoUtil, iPoint);
  return triangle ? _shells->GetDomainFromTriangle(triangle) : 0;
}

bool KVXPolyRegularizeOperator::ConnectsPoints(const KVXPolyMCurve& iCurve, const KVXPolyMPoint& iP,
                                               const KVXPolyMPoint& iQ) {
  KVXPolyMPoint start, end;
  if (!iCurve.GetStartPoint(start) || !iCurve.GetEndPoint(end)) return false;
  return (start == iP && end == iQ) || (start == iQ && end == iP);
}

bool KVXPolyRegularizeOperator::JoinMeshPoints(const KVXPolyMPoint& iP, const KVXPolyMPoint& iQ, bool iStarted) {
  if (!KVX_ASSERT(_geomUtil) || !KVX_ASSERT(_topoUtil) || !KVX_ASSERT(_planarSectionOper)) return false;
  KVXMathVector dir = iQ.GetPosition() - iP.GetPosition();
  dir.Normalize();
  KVXMathVector nP, nQ, sum(0, 0, 0), normal(0, 0, 0);
  if (ComputeMeshPointNormal(_mesh, _geomUtil, _topoUtil, iP, nP) &&
      ComputeMeshPointNormal(_mesh, _geomUtil, _topoUtil, iQ, nQ)) {
    // The sum is also kept without normalizing, for the cross product that gives the second plane.
    sum = nP + nQ;
    normal = sum;
    normal.Normalize();
  }
  // The plane passes through P and contains the direction to Q, so both points lie on it. For P
  // (0, 0, 0), Q (2, 0, 0) and both normals (0, 0, 1) it is the plane y = 0; the second plane
  // below would be z = 0.
  KVXMathPlane plane(iP.GetPosition(), dir, normal);

  KVXPolyMCurve a(_mesh), b(_mesh);
  bool result = false;
  // Two points of one triangle need no walk. Only a is filled, and AppendChosenPath takes an empty
  // b as no candidate.
  if (GetCommonTriangle(_mesh, _topoUtil, iP, iQ) != 0) {
    a.AppendPoint(iP);
    a.AppendPoint(iQ);
    result = true;
  } else if (IsMeshPointOnBorder(_mesh, iP) && IsMeshPointOnBorder(_mesh, iQ)) {
    KVXPolyRegularizeHoleOperator hole(_mesh);
    result = hole.Run(iP, iQ, &a, &b);
  } else {
    _planarSectionOper->SetPlane(plane);
    result = _planarSectionOper->Run(iP, iQ, &a, &b);
    // When the section loop through P misses Q on a mesh without holes, the
    // section answers true with both curves empty: that is no path either, so
    // the second plane is tried as after a plain failure.
    if (result && a.GetNumPoints() == 0 && b.GetNumPoints() == 0) result = false;
    if (!result) {
      KVXMathVector second = dir.Cross(sum);
      second.Normalize();
      // Assigned to the same variable because AppendChosenPath must cut the path by the plane that
      // produced it.
      plane = KVXMathPlane(iP.GetPosition(), dir, second);
      // Empties both curves so that no point from the first attempt can end up in a path of the
      // second plane.
      a.RemoveAllPoints();
      b.RemoveAllPoints();
      _planarSectionOper->SetPlane(plane);
      result = _planarSectionOper->Run(iP, iQ, &a, &b);
    }
  }
  if (!result) return false;
  if (a.IsRegular() && b.IsRegular()) {
    // One candidate that links the two points, in either direction, is enough to go on.
    if (!ConnectsPoints(a, iP, iQ) && !ConnectsPoints(b, iP, iQ)) return false;
    AppendChosenPath(&a, &b, iQ, iStarted, plane);
  }
  return true;
}

int KVXPolyRegularizeOperator::AppendChosenPath(KVXPolyMCurve* iA, KVXPolyMCurve* iB, const KVXPolyMPoint& iQ,
                                                bool iStarted, const KVXMathPlane& iPlane) {
  if (!KVX_ASSERT_TEXT(iA && iB, "meshCurve0 && meshCurve1")) return -1;
  const bool hasA = iA->GetNumPoints() > 0, hasB = iB->GetNumPoints() > 0;
  if (!hasA && !hasB) return -1;
  // Stands when only iB has points; the case of two empty curves has already returned.
  int chosen = 1;
  if (hasA && !hasB) {
    chosen = 0;
  } else if (hasA && hasB) {
    KVXPolyMPoint endA, endB;
    // Ending at Q counts before length, so a longer path that ends there beats a shorter one that
    // does not. With a tie on this test, lengths 3 for iA and 5 for iB choose iA, and equal
    // lengths choose iB.
    const bool aEndsAtQ = iA->GetEndPoint(endA) && endA == iQ;
    const bool bEndsAtQ = iB->GetEndPoint(endB) && endB == iQ;
    if (aEndsAtQ && !bEndsAtQ)
      chosen = 0;
    else if (bEndsAtQ && !aEndsAtQ)
      chosen = 1;
    else
      chosen = iB->GetLength() > iA->GetLength() ? 0 : 1;
  }
  KVXPolyMCurve* path = chosen == 0 ? iA : iB;

  KVXPolyMCurvePlaneSplitter splitter(_mesh);
  splitter.SetPlane(iPlane);
  KVXListPtrKVXPolyMCurve pieces;
  // Stretches off the plane are dropped, so a path that leaves the plane and comes back gives
  // several pieces.
  splitter.GetInPlanePieces(path, pieces);
  if (!iStarted) {
    _mergeIndex->Reset();
    ReleaseCurves(_resultCurves);
    for (int i = 1; i <= pieces.Size(); ++i) _resultCurves.Append(pieces[i]);
  } else if (_resultCurves.Size() > 0 && pieces.Size() > 0) {
    // The first piece continues the last curve and the others become curves of their own: R1 with
    // the pieces p1, p2, p3 gives R1 extended by p1, then p2 and p3, and the next pair continues
    // p3.
    _mergeIndex->Merge(*_resultCurves[_resultCurves.Size()], *pieces[1]);
    // The list does not store this piece, so its reference ends here.
    pieces[1]->Release();
    // A new last curve is indexed afresh.
    if (pieces.Size() > 1) _mergeIndex->Reset();
    for (int i = 2; i <= pieces.Size(); ++i) _resultCurves.Append(pieces[i]);
  } else {
    ReleaseCurves(pieces);
  }
  return chosen;
}
