#include "KVXPolyMCurveCleanOper.h"

#include <vector>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyMCurveLoopExtractionOper.h"
#include "KVXPolyMCurveSelfIntersectionOper.h"
#include "KVXPolyRunGuard.h"

bool KVXPolyMCurveCleanOper::AreSamePoints(const KVXPolyMPoint& iFirst, const KVXPolyMPoint& iSecond) {
  const KVXMathPoint& a = iFirst.GetPosition();
  const KVXMathPoint& b = iSecond.GetPosition();
  return iFirst.TopologyEqual(iSecond) && a.GetX() == b.GetX() && a.GetY() == b.GetY() && a.GetZ() == b.GetZ();
}

KVXResult KVXPolyMCurveCleanOper::RemoveConsecutiveDuplicatePoints(KVXPolyMCurve* ioCurve) const {
  if (!ioCurve) return KVX_E_POINTER;
  const int n = ioCurve->GetNumPoints();
  if (n < 2) return KVX_S_OK;
  std::vector<KVXPolyMPoint> points(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) ioCurve->GetMeshPoint(i, points[static_cast<std::size_t>(i - 1)]);
  // Of each run of equal points the last one stays: the point removed is
  // always the one before its equal.
  std::vector<KVXPolyMPoint> kept;
  kept.reserve(points.size());
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    if (!AreSamePoints(points[i], points[i + 1])) kept.push_back(points[i]);
  kept.push_back(points.back());
  if (kept.size() == points.size()) return KVX_S_OK;
  ioCurve->RemoveAllPoints();
  for (const KVXPolyMPoint& p : kept) ioCurve->AppendPoint(p);
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveCleanOper::CreateCurveFromIndices(const KVXRawCollint* iIndices, const KVXPolyMCurve* iMaster,
                                                         bool iClosed, KVXPolyMCurve*& oCurve) const {
  oCurve = nullptr;
  if (!iIndices || !iMaster) return KVX_E_POINTER;
  if (iIndices->Size() == 0) return KVX_E_FAIL;
  const int n = iMaster->GetNumPoints();
  for (int index : *iIndices)
    if (index < 1 || index > n) return KVX_E_INVALIDARG;
  KVXPolyMCurve* curve = new KVXPolyMCurve(iMaster->GetPolyMesh());
  KVXPolyMPoint point;
  for (int index : *iIndices) {
    iMaster->GetMeshPoint(index, point);
    curve->AppendPoint(point);
  }
  if (iClosed) {
    iMaster->GetMeshPoint((*iIndices)[1], point);
    curve->AppendPoint(point);
  }
  oCurve = curve;
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveCleanOper::AddCurves(KVXListPtrKVXPolyMCurve& ioCurves, int iCurve, const KVXRawCollPV& iLoops,
                                            const KVXRawCollPV& iOpenSegments) {
  if (!KVX_ASSERT_TEXT(iCurve > 0 && iCurve <= ioCurves.Size(), "iCurve>0 && iCurve<=ioCurves.Size()"))
    return KVX_E_INVALIDARG;
  if (iLoops.Size() == 0 && iOpenSegments.Size() == 0) return KVX_S_OK;
  _cleaned = true;
  KVXPolyMCurve* master = ioCurves[iCurve];
  if (!KVX_ASSERT_TEXT(master, "MasterCurve")) return KVX_E_POINTER;

  // Every piece is made before the list changes, so a failure leaves it whole.
  std::vector<KVXPolyMCurve*> pieces;
  pieces.reserve(static_cast<std::size_t>(iLoops.Size() + iOpenSegments.Size()));
  auto make = [&](const KVXRawCollPV& iLists, bool iClosed) -> KVXResult {
    for (void* list : iLists) {
      KVXPolyMCurve* piece = nullptr;
      const KVXResult rc = CreateCurveFromIndices(static_cast<const KVXRawCollint*>(list), master, iClosed, piece);
      if (rc < 0) return rc;
      pieces.push_back(piece);
    }
    return KVX_S_OK;
  };
  KVXResult rc = make(iLoops, true);
  if (rc >= 0) rc = make(iOpenSegments, false);
  if (rc < 0) {
    for (KVXPolyMCurve* piece : pieces) piece->Release();
    return rc;
  }
  for (std::size_t p = 1; p < pieces.size(); ++p) ioCurves.Append(pieces[p]);
  ioCurves[iCurve] = pieces.front();
  master->Release();
  return KVX_S_OK;
}

KVXResult KVXPolyMCurveCleanOper::Run(KVXListPtrKVXPolyMCurve& ioCurves) {
  return KVXPolyGuardedRun("KVXPolyMCurveCleanOper::Run", [&]() -> KVXResult {
    _cleaned = false;
    KVXPolyMCurveSelfIntersectionOper intersections;
    KVXPolyMCurveLoopExtractionOper extraction;
    // Every piece has fewer points than its curve, so the splitting ends, and
    // the pieces of a curve mostly share out its segments. On a curve that
    // goes back and forth many times they may share some; this bound keeps a
    // pathological list from growing without measure.
    long long maxCurves = ioCurves.Size();
    for (int i = 1; i <= ioCurves.Size(); ++i)
      if (const KVXPolyMCurve* c = ioCurves[i]) maxCurves += c->GetNumPoints();
    maxCurves = 4 * maxCurves + 16;
    int nbLoops = 0;
    int nbOpens = 0;
    KVXResult rc = KVX_S_OK;
    for (int i = 1; i <= ioCurves.Size() && rc >= 0;) {
      if (ioCurves.Size() > maxCurves) {
        KVXGMQOutput::GetOut() << "KVXPolyMCurveCleanOper::Run : the curves keep splitting, cleaning stopped\n";
        return KVX_E_FAIL;
      }
      KVXPolyMCurve* curve = ioCurves[i];
      if (!curve) {
        ++i;
        continue;
      }
      rc = RemoveConsecutiveDuplicatePoints(curve);
      if (rc >= 0) rc = intersections.SetMeshCurve(curve);
      if (rc < 0) break;
      intersections.Run();
      extraction.SetParameters(curve->GetNumPoints(), &intersections.GetIntersectionMap(), curve->IsClosedLoop());
      rc = extraction.Run();
      if (rc < 0) {
        KVXGMQOutput::GetOut() << "KVXPolyMCurveCleanOper::Run : curve " << i << " of " << curve->GetNumPoints()
                               << " points cannot be split\n";
        return rc;
      }
      KVXRawCollPV loops;
      KVXRawCollPV openSegments;
      // Neither loop nor stretch (a curve of one point) leaves the lists
      // empty: the curve stays as it is.
      extraction.GetResults(loops, openSegments);
      rc = AddCurves(ioCurves, i, loops, openSegments);
      nbLoops += loops.Size();
      nbOpens += openSegments.Size();
      // The piece that took the curve's place is cleaned in turn, like those
      // appended: a piece may still run back over itself.
      if (rc < 0 || (loops.Size() == 0 && openSegments.Size() == 0)) ++i;
    }
    _nbSubLoopCurves = nbLoops;
    _nbSubOpenCurves = nbOpens;
    return rc;
  });
}
