#pragma once
// Splits one curve at its self-intersections, on point indices only: from the
// number of points, the self-intersection map of the curve and whether it is
// closed, it finds the closed sub-loops and the open stretches left over.
//
// Segment i runs from point i to point i + 1 (1 <= i < n). A segment that the
// curve runs over again in the opposite direction (a spike P, Q, P, or a
// stretch walked back) is "master-flagged"; the walk follows the curve and, at
// a flagged segment, jumps to another point of the same location whose
// segment is still free. A loop is cut off wherever the walk comes back to an
// index it already holds. Crossing itself at one point without running back
// splits nothing.
#include <memory>
#include <vector>

#include "KVXPolyMCurveAnalyzeOper.h"
#include "KVXPolyMCurveSelfIntersectionOper.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMCurveLoopExtractionOper : public KVXPolyMCurveAnalyzeOper {
 public:
  KVXPolyMCurveLoopExtractionOper() = default;
  ~KVXPolyMCurveLoopExtractionOper() override = default;
  KVXPolyMCurveLoopExtractionOper(const KVXPolyMCurveLoopExtractionOper&) = delete;
  KVXPolyMCurveLoopExtractionOper& operator=(const KVXPolyMCurveLoopExtractionOper&) = delete;

  // Frees the results of the previous run and stores the inputs. The map is
  // not owned and must outlive Run.
  void SetParameters(int iNumberOfPoints, const KVXPolyMCurveSelfIntersectionMap* iIntersectionMap, bool iClosed);

  using KVXPolyMCurveAnalyzeOper::Run;
  // KVX_E_FAIL when fewer than 1 point or no map was given. Otherwise extracts
  // the loops, then the open stretches (maximal runs of the segments that no
  // loop holds, keeping one copy of each stretch walked back; never joined
  // across the wrap of a closed curve). A failure prints
  // "@@@@ Error in KVXPolyMCurveLoopExtractionOper::ExtractOpenCurveSegments()"
  // and is returned; so is a walk that does not end within a bound linear in
  // the number of points (KVX_E_FAIL).
  KVXResult Run();

  // Appends the loops (point indices, the first not repeated at the end) to
  // oLoops and the open stretches (consecutive point indices) to
  // oOpenSegments, each as a KVXRawCollint* that stays owned by the operator
  // until the next SetParameters, Run or its destruction. KVX_E_FAIL when the run
  // found neither. Nothing is handed out, and the result is 0, when the curve
  // has nothing to split: the first open stretch holds all n points, or the
  // first loop holds n - 1 points.
  KVXResult GetResults(KVXRawCollPV& oLoops, KVXRawCollPV& oOpenSegments) const;

  // Frees the index lists of both results.
  void ReleaseResult();

 private:
  enum SegmentFlag { NonProcessedSegment = 0, ProcessedSegment = 1 };

  void FlagMasterCurveSegments(bool iKeepOneCopy);
  KVXResult ExtractLoopFromPoint(int iPoint);
  KVXResult ExtractLoop(int iLoopStartIndex, std::vector<int>& ioLoopPoints);
  int NextPoint(int iPoint) const;
  KVXResult ExtractOpenCurveSegments();

  // The group of point iPoint (its 1-based point indices), empty when none.
  const int* GroupBegin(int iPoint) const;
  const int* GroupEnd(int iPoint) const;
  void LoadGroups();
  bool Flagged(int iSegment) const { return _SegmentFlags[iSegment] != NonProcessedSegment; }

  std::vector<std::unique_ptr<KVXRawCollint>> _loops;
  std::vector<std::unique_ptr<KVXRawCollint>> _openSegments;
  const KVXPolyMCurveSelfIntersectionMap* _IntersectionMap = nullptr;
  int _NumberOfPoints = 0;
  KVXRawCollint _SegmentFlags;
  bool _closed = false;

  // The groups of the map, read once per run: group of each point and the
  // members of group k at _groupMembers[_groupStart[k - 1] .. _groupStart[k]).
  std::vector<int> _pointGroup;
  std::vector<int> _groupStart;
  std::vector<int> _groupMembers;
  // Position (1-based) of each point in the current walk, 0 when absent.
  std::vector<int> _pathPosition;
};
