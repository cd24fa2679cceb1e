#pragma once
// Intersection curves of two closed gridded meshes as directed segments, and
// evidence of where each shell of each operand lies relative to the other.
//
// Walks the triangle pairs that the mesh partition proposes (one of operand 0,
// one of operand 1, once per shared cell), intersects each pair exactly,
// keeps the segments that lie on the boundary of the result (contributing
// segments: crossing both interiors, or along a bar where the triangles
// around the bar change side) and orients each along N0 x N1 so that the side
// of a retriangulated piece follows from its vertex order. Coplanar pairs give
// no segment; their contact is judged through the triangles around them.
//
// Shell positions accumulate over a Run and survive a second Run, which
// rebuilds the segments only. The operands, partition and shells are not
// owned and must outlive the operator.
#include <memory>
#include <vector>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXResult.h"

class KVXPolyBooleanSegmentsOper {
 public:
  // Where a shell lies relative to the other operand.
  enum ShellPosition : int {
    NoEvidence = -65536,
    Outside = -2,
    OutsideWithContact = -1,
    ContactOnly = 0,
    InsideWithContact = 1,
    Inside = 2,
    Crossed = 4  // crossed by a contributing segment, or contradictory evidence
  };

  // The operands are used only when their positions share one exact
  // arithmetic (compared by address); otherwise Run finds nothing.
  KVXPolyBooleanSegmentsOper(KVXPolyGriddedMeshAndBarsConst& iOperand0, KVXPolyGriddedMeshAndBarsConst& iOperand1,
                             KVXPolyMeshPartitionOper& iPartition);
  ~KVXPolyBooleanSegmentsOper();
  KVXPolyBooleanSegmentsOper(const KVXPolyBooleanSegmentsOper&) = delete;
  KVXPolyBooleanSegmentsOper& operator=(const KVXPolyBooleanSegmentsOper&) = delete;

  // 1 union, 2 intersection, 3 difference; another value leaves it unchanged.
  void SetBooleanOperation(int iOperation);
  // The shells of each operand (either may be null); every position is reset
  // to NoEvidence.
  void SetShells(const KVXPolyAttributeDomains* iShells0, const KVXPolyAttributeDomains* iShells1);

  // Searches every pair. 1 when all pairs were seen; KVX_E_FAIL on an
  // intersector error, an inconsistent point count or a bar with more than
  // two triangles; KVX_E_OUTOFMEMORY when a point could not be stored.
  // Degenerate triangles are reported on the diagnostic stream and skipped.
  // The pairs are tested in parallel, blocks of cells at a time, and what
  // they found is applied in the partition's pair order: segments, their
  // numbering, shell positions and diagnostics do not depend on the number
  // of workers. The meshes and positions are read from several threads.
  KVXResult Run();

  // The segments of the last Run (null before the first).
  const KVXPolyBooleanSegments1* GetIntersectionSegments() const { return _segments.get(); }

  // NoEvidence for an operand other than 0 or 1, missing shells, or a shell
  // outside 1..number of shells.
  ShellPosition GetShellPosition(int iOperand, int iShell) const;
  // Merges new evidence into a shell's position.
  void UpdateShellPosition(int iOperand, int iShell, ShellPosition iNew);

 private:
  struct Pair {
    int t[2];
    KVXMathPoint p[2][3];
  };
  // What the test of one pair found, for the pairs with a contact.
  struct PairRecord;
  // The pairs of the partition in blocks of cells, tested a wave of blocks at
  // a time (in parallel), and the records of the wave in pair order.
  struct PairSearch;

  // 0 with a contributing segment in the outputs, 1 at the end of the
  // pairs, a failure code otherwise.
  KVXResult FindContributingPair(KVXPolyIntersectionPoint& oFirst, KVXPolyIntersectionPoint& oSecond);
  // The operands' corners and the blocks of cells of a run.
  void PrepareSearch();
  // Tests the next wave of blocks; false when no block is left.
  bool TestNextWave();
  void TestBlock(int iBegin, int iEnd, std::vector<PairRecord>& oRecords) const;
  // The part of a segment's processing that depends on the pair only.
  void ClassifySegment(const KVXPolyIntersectionPoint* iPoints, int iCount, PairRecord& ioRecord) const;
  KVXResult ProcessPointIntersection(const PairRecord& iRecord);
  KVXResult ProcessSegmentIntersection(const PairRecord& iRecord, KVXPolyIntersectionPoint& oFirst,
                                       KVXPolyIntersectionPoint& oSecond);
  bool IsPairContributing(const KVXPolyIntersectionPoint& iA, const KVXPolyIntersectionPoint& iB,
                          int& oOrientation) const;
  bool IsPairContributingBarBarCase(const int iT0[2], const int iT1[2], int& oC1, int& oC0) const;
  bool IsPairContributingBarTriangleCase(int iOperand, const int iTs[2], int iT) const;
  int ClassifyPositionBarBar(int iTable, const KVXMathPoint iTriangle[3], const KVXMathPoint& iOpposite,
                             const KVXMathPoint iWedge0[3], const KVXMathPoint iWedge1[3],
                             const KVXMathPoint& iWedgeOpposite0) const;
  int GetTriangles(int iOperand, const KVXPolyIntersectionPoint& iA, const KVXPolyIntersectionPoint& iB,
                   int oTriangles[2], int* oBar) const;
  int GetOppositeVertices(int iOperand, const int iTs[2], KVXMathPoint oPoints[2]) const;
  bool ReadTriangle(int iOperand, int iTriangle, KVXMathPoint oPoints[3]) const;
  void CheckTriangles(const Pair& iPair) const;
  // Shell of a triangle (0 when the operand has none) and whether it can
  // still learn something.
  int ShellOf(int iOperand, int iTriangle) const;
  bool CanLearn(int iOperand, int iShell) const;
  void SetCrossed(int iOperand, int iShell);
  void Learn(int iOperand, int iShell, int iLocalPosition);
  int CoplanarCode(int iTable, const KVXMathPoint iFirst[3], const KVXMathPoint iSecond[3]) const;

  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyMeshPartitionOper* _partition;
  KVXPolyGriddedMeshAndBarsConst* _operands[2] = {nullptr, nullptr};
  std::unique_ptr<KVXPolyTopoUtil> _topo[2];
  const KVXPolyAttributeDomains* _shells[2] = {nullptr, nullptr};
  std::vector<int> _positions[2];
  std::unique_ptr<KVXPolyBooleanSegments1> _segments;
  std::unique_ptr<KVXPolyTriangleIntersector> _intersector;
  int _operation = 0;
  std::unique_ptr<PairSearch> _search;
};
