#pragma once
// Finds the pairs of triangles of one mesh that intersect each other and the
// degenerate triangles (colinear corners), exactly, on gridded positions.
// Candidate pairs are the triangles sharing a cell of a mesh partition; pairs
// of triangles that share a bar are never tested. Two triangles that meet
// only at a vertex of both are not reported; any other contact is.
#include "KVXIPolyMesh.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedPositions.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolySelfIntersectOper : public KVXPolyAnalyzeOper {
 public:
  // The arithmetic is not owned; it must outlive the runs.
  explicit KVXPolySelfIntersectOper(const KVXPolyExactArithmetic& iArithmetic);
  ~KVXPolySelfIntersectOper() override;
  KVXPolySelfIntersectOper(const KVXPolySelfIntersectOper&) = default;
  KVXPolySelfIntersectOper& operator=(const KVXPolySelfIntersectOper&) = delete;

  using KVXPolyAnalyzeOper::Run;
  // Empties the results, then tests every candidate pair of the mesh; the
  // corners come from iPositions, which must use the operator's arithmetic.
  // With iPartition null the run builds a 64 x 64 x 64 partition over the
  // mesh's box snapped to the grid; a given partition must hold the mesh
  // (added with these positions) and is left as it was, its pair iteration
  // included: the pairs are walked cell by cell, in the order of the
  // partition's one-mesh pair list, without listing them. Each intersecting
  // pair is listed once, smaller index first. The cells are tested on the
  // workers of KVXTaskParallel in runs whose findings are merged in cell
  // order, so the output is that of one walk whatever the number of workers;
  // the mesh and the positions are then read from several threads at once
  // (their const reads must allow it, as the concrete mesh's do).
  // KVX_E_FAIL, with empty results, for another arithmetic or no candidate
  // pair at all (a single triangle, or triangles that never share a cell);
  // KVX_E_FAIL, keeping what was found before, when a one-point contact comes
  // without its one record. Errors of the intersector are written to the
  // diagnostic stream and skipped.
  KVXResult Run(const KVXIPolyMesh& iMesh, KVXPolyGriddedPositionsConst& iPositions,
                KVXPolyMeshPartitionOper* iPartition);

  int GetNbIntersectingTrianglePairs() const { return _triangles0.Size(); }
  // Pair i (1 to the number of pairs); KVX_E_FAIL otherwise, outputs untouched.
  KVXResult GetIntersectingPair(int i, int& oFirst, int& oSecond) const;
  int GetNbDegenerateTriangles() const { return _degenerateTriangles.Size(); }
  // Each degenerate triangle once, in the order found.
  const KVXRawCollint& GetDegenerateTriangles() const { return _degenerateTriangles; }

 private:
  struct CellRunLog;
  class ColinearMemo;
  // Tests the pairs of cells iBegin to iEnd of the walk into oLog; false when
  // a failure ended the run of cells.
  bool TestCells(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions,
                 const KVXPolyMeshPartitionOper::OneMeshPairWalk& iWalk, const ColinearMemo& iColinear, int iBegin,
                 int iEnd, CellRunLog& oLog) const;

  const KVXPolyExactArithmetic* _arithmetic;
  KVXRawCollint _triangles0;
  KVXRawCollint _triangles1;
  KVXRawCollint _degenerateTriangles;
};
