/*
 * Turns a whole mesh, a triangle list or a vertex list into one collapser and steps it until the
 * chosen criterion ends the run. Run lists the live triangles and joins the path for selected
 * triangles. Both selection paths check the input first, build the collapser inside
 * KVXPolyGuardedRun and leave the stopping logic to RunPrivate. The member _nbSelectedTriangles
 * carries the size of the selection into RunPrivate and is set back to 0 after a triangle run.
 */
#include "KVXPolyDecimateOper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#include "KVXPolyBarLengthCollapser.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyQuadricCollapser.h"
#include "KVXPolyRunGuard.h"
#include "KVXTolerance.h"

KVXPolyDecimateOper::KVXPolyDecimateOper(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper)
    : KVXPolyDecimateOper(iCollapseOper) {
  SetMesh(iMesh);
}

// The default of 0 percent gives RunPrivate a target of 0, so an operator without further settings
// collapses nothing.
KVXPolyDecimateOper::KVXPolyDecimateOper(KVXPolyBarCollapseOper* iCollapseOper)
    : _decimationType(QuadricDecimation),
      _stoppingCriterion(PercentageCriterion),
      _percentage(0.0),
      _chordalDeviation(0.0),
      _barLength(0.0),
      _chordalDeviationForFreeBars(KVXMathInfinite),
      _nbSelectedTriangles(0),
      _triangleCount(0),
      _freezeBoundary(0),
      _collapseOper(iCollapseOper),
      _excludedVertices(nullptr) {}

KVXPolyDecimateOper::~KVXPolyDecimateOper() {
  _collapseOper = nullptr;
  _excludedVertices = nullptr;
}

// The caller owns the returned object. Each run makes a new one, so changed settings take effect
// at the next run.
KVXPolyBarCollapseBase* KVXPolyDecimateOper::ConstructCollapser() const {
  if (!_polyMesh) return nullptr;
  KVXPolyBarCollapseBase* collapser = nullptr;
  if (_decimationType == BarLengthDecimation)
    collapser = new KVXPolyBarLengthCollapser(_polyMesh, _collapseOper);
  else
    collapser = new KVXPolyQuadricCollapser(_polyMesh, _collapseOper);
  collapser->SetExcludeBoundaryVertices(_freezeBoundary);
  collapser->SetBoundaryTolerance(_chordalDeviationForFreeBars);
  return collapser;
}

KVXResult KVXPolyDecimateOper::Run() {
  if (!_polyMesh) return KVX_E_FAIL;
  KVXRawCollint triangles;
  const KVXResult listed = KVXPolyGuardedRun("KVXPolyDecimateOper::Run", [&] {
    // The typeid comparison matches the exact class only; a class derived from KVXPolyMeshImpl
    // could override the iterator, so it takes the general path below.
    if (typeid(*_polyMesh) == typeid(KVXPolyMeshImpl)) {
      // Exactly the concrete mesh: its facet iterator walks the live triangles
      // in increasing order, read here from its corner array.
      const KVXPolyMeshArrays arrays(*static_cast<const KVXPolyMeshImpl*>(_polyMesh));
      triangles.Reserve(_polyMesh->GetNbFacets());
      for (int t = 1; t <= arrays.MaxTriangle(); ++t)
        if (arrays.IsTriangle(t)) triangles.Append(t);
      return KVX_S_OK;
    }
    KVXIPolySurfaceFacetIterator* facets = _polyMesh->GetFacetIterator();
    if (!facets) return KVX_E_FAIL;
    triangles.Reserve(_polyMesh->GetNbFacets());
    for (facets->Begin(); !facets->End(); ++*facets) triangles.Append(facets->Get());
    facets->Release();
    return KVX_S_OK;
  });
  if (listed < 0) return listed;
  return RunOnSelectedTriangles(triangles);
}

KVXResult KVXPolyDecimateOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  return RunOnSelectedTriangles(iTriangles, nullptr);
}

KVXResult KVXPolyDecimateOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                      KVXRawCollint& oDecimatedTriangles) {
  // Emptied before the input check, so a failed run leaves the list empty. It must not be the same
  // object as iTriangles, which would be emptied with it.
  oDecimatedTriangles.RemoveAll(KVXCollec::FreeAllocation);
  return RunOnSelectedTriangles(iTriangles, &oDecimatedTriangles);
}

KVXResult KVXPolyDecimateOper::CheckInput() const {
  // Only the limit of a criterion that matches the type is used. An infinite
  // or NaN limit would never be reached; a negative deviation would be
  // squared into a positive one. 0 is allowed: nothing is collapsed.
  const bool byDeviation = _stoppingCriterion == ChordalDeviationCriterion;
  if ((byDeviation && _decimationType == QuadricDecimation) ||
      (_stoppingCriterion == BarLengthCriterion && _decimationType == BarLengthDecimation)) {
    const double limit = byDeviation ? _chordalDeviation : _barLength;
    // The negated comparison rejects NaN together with negative values, since a comparison with
    // NaN is false; the second test rejects infinity.
    if (!(limit >= 0.0) || !std::isfinite(limit)) {
      KVXGMQOutput::GetOut() << "KVXPolyDecimateOper : " << (byDeviation ? "chordal deviation" : "bar length")
                             << " must be finite and not negative\n";
      return KVX_E_INVALIDARG;
    }
  }
  if (_polyMesh) return KVXPolyCheckFinitePositions(*_polyMesh, "KVXPolyDecimateOper");
  return KVX_S_OK;
}

KVXResult KVXPolyDecimateOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                      KVXRawCollint* oDecimatedTriangles) {
  if (const KVXResult input = CheckInput(); input < 0) return input;
  // RunPrivate derives the triangle-count target from this number, so it is set before the guarded
  // call. A triangle listed twice counts twice.
  _nbSelectedTriangles = iTriangles.Size();
  const KVXResult result = KVXPolyGuardedRun("KVXPolyDecimateOper::RunOnSelectedTriangles", [&] {
    // This starting value is what the run returns when there is no mesh, the selection is empty or
    // the build fails.
    KVXResult r = KVX_E_FAIL;
    std::unique_ptr<KVXPolyBarCollapseBase> collapser(ConstructCollapser());
    if (collapser && _nbSelectedTriangles > 0) {
      collapser->SetExcludedVertices(_excludedVertices);
      if (collapser->BuildFromTriangles(iTriangles)) {
        r = RunPrivate(collapser.get());
        if (oDecimatedTriangles && r >= 0) GetDecimatedTriangles(iTriangles, *oDecimatedTriangles);
      }
    }
    return r;
  });
  _nbSelectedTriangles = 0;
  return result;
}

KVXResult KVXPolyDecimateOper::RunOnSelectedVertices(const KVXRawCollint& iVertices) {
  if (const KVXResult input = CheckInput(); input < 0) return input;
  // With 0 selected triangles the triangle-count target works out as 0 whatever count is set.
  _nbSelectedTriangles = 0;
  return KVXPolyGuardedRun("KVXPolyDecimateOper::RunOnSelectedVertices", [&] {
    std::unique_ptr<KVXPolyBarCollapseBase> collapser(ConstructCollapser());
    if (!collapser) return KVX_E_FAIL;
    collapser->SetExcludedVertices(_excludedVertices);
    collapser->BuildFromVertices(iVertices);
    return RunPrivate(collapser.get());
  });
}

void KVXPolyDecimateOper::GetDecimatedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oTriangles) const {
  for (const int t : iTriangles)
    if (_polyMesh->IsTriangle(t)) oTriangles.Append(t);
}

KVXResult KVXPolyDecimateOper::RunPrivate(KVXPolyBarCollapseBase* iCollapser) {
  KVXProgressCallback* callback = GetProgressCallback();
  if (!_polyMesh || !iCollapser) return KVX_E_FAIL;
  const int n = iCollapser->GetNbVertices();
  if (n == 0) return KVX_S_OK;

  KVXResult result = KVX_S_OK;
  int removedTriangles = 0, removedVertex = 0;
  auto step = [&] {
    result = iCollapser->CollapseNextBar(removedTriangles, removedVertex);
    return result;
  };

  switch (_stoppingCriterion) {
    case PercentageCriterion:
    case TriangleCountCriterion: {
      const bool byTriangles = _stoppingCriterion == TriangleCountCriterion;
      long target = 0;
      long patience = 0;
      if (byTriangles) {
        const long s = _nbSelectedTriangles;
        // With 100 selected triangles and a count of 40 the target is 60. A count of 150 gives 0,
        // and a count of -20 would give 120 but is capped at 100.
        target = std::min(std::max(s - static_cast<long>(_triangleCount), 0L), s);
        patience = s;
      } else {
        // For 7 vertices, 50 percent gives floor(3.5) = 3, and 200 percent gives 14, capped at 7.
        // NaN fails both comparisons below and ends as 0.
        const double share = std::floor(static_cast<double>(n) * _percentage / 100.0);
        // Also keeps a huge or NaN percentage from overflowing the int.
        target = share >= static_cast<double>(n) ? n : (share > 0.0 ? static_cast<long>(share) : 0L);
        patience = n;
      }
      if (target <= 0) break;
      long done = 0, failures = 0;
      do {
        // A failing step is noticed here on the next turn, before another collapse is tried, and
        // its code stays in result.
        if (result < 0) break;
        step();
        if (removedTriangles != 0) {
          // An interior collapse removes two triangles, so a total of 59 against a target of 60
          // can jump to 61. The percentage criterion adds one, for the one vertex removed.
          done += byTriangles ? removedTriangles : 1;
          failures = 0;
          // Every collapse is reported, so that a stop is honoured at once; a
          // host that wants fewer reports thins them out in its callback.
          if (callback && !callback->SetProgress(static_cast<double>(done), static_cast<double>(target))) break;
        } else {
          // Refusals count only in a row, as a collapse sets the number back to 0. With a patience
          // of 4 the fifth refusal ends the loop.
          ++failures;
        }
      } while (failures <= patience && done < target);
      break;
    }
    case ChordalDeviationCriterion:
    case BarLengthCriterion: {
      const bool byDeviation = _stoppingCriterion == ChordalDeviationCriterion;
      // A squared deviation compares with quadric costs, a length with lengths.
      if (_decimationType != (byDeviation ? QuadricDecimation : BarLengthDecimation)) break;
      const double limit = byDeviation ? _chordalDeviation * _chordalDeviation : _barLength;
      // Tested ahead of the do loop, which would otherwise take one step even when the cheapest
      // bar already reaches the limit, as with a limit of 0 and a cost of 0.
      if (!(limit > static_cast<double>(iCollapser->GetMinimumCost()))) break;
      // Refused bars rise in cost only up to a cap: once the cheapest bar is
      // there, every bar left has been refused again and again, and a limit
      // above the cap would never be reached.
      const double cap = static_cast<double>(static_cast<float>(KVXMathInfinite));
      double cost = 0.0;
      do {
        if (result < 0) break;
        step();
        cost = static_cast<double>(iCollapser->GetMinimumCost());
        if (callback && !callback->SetProgress(cost, limit)) break;
        // Testing result first keeps the code of a failed step from being replaced by KVX_S_FALSE,
        // which is not negative and so does not read as a failure.
        if (result >= 0 && cost >= cap && limit > cost) {
          result = KVX_S_FALSE;
          break;
        }
      } while (limit > cost);
      break;
    }
    default:
      break;
  }

  // Applies however the loop ended, so a mesh without vertices fails even after a stop asked for
  // by the callback.
  if (_polyMesh->GetNbVertices() == 0) return KVX_E_FAIL;
  // These mismatched pairs left the switch without a step and with result still KVX_S_OK, so their
  // failure is set here.
  if ((_stoppingCriterion == ChordalDeviationCriterion && _decimationType == BarLengthDecimation) ||
      (_stoppingCriterion == BarLengthCriterion && _decimationType == QuadricDecimation))
    return KVX_E_FAIL;
  return result;
}
