#pragma once
// Collapser of the quadric decimation: every vertex carries the quadric of the
// planes of its triangles (KVXPolyQMetricOper, weight 1 a triangle), a bar
// costs the summed quadric of its two ends at the best point for the merged
// vertex, and a collapse moves the kept vertex there and gives it the sum, so
// a vertex's cost keeps the planes of every triangle merged into it. The cost
// is a squared distance (compare it with the square of a chordal deviation).
//
// Best point: with one end on the boundary, that end; with both, the best of
// the two ends and the midpoint (ties keep the midpoint, then the first end);
// with neither, the minimum of the quadric when its 3x3 system is regular
// (det^2 above the default tolerance's EpsilonForDeterminantTest), otherwise
// the best of the ends and the midpoint. The cost is that point's value,
// never below 0. The target of a collapse is that point too, except that a
// point farther than twice the bar's length from either end is replaced by
// the midpoint (the cost stays the one of the far point).
//
// The quadrics live in the payload of the vertex records, beside each
// vertex's bar list and boundary answer: a cost reads two cache lines a end.
#include "KVXPolyBarCollapseBase.h"

class KVXPolyQuadricCollapser : public KVXPolyBarCollapseBase {
 public:
  KVXPolyQuadricCollapser(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper);
  ~KVXPolyQuadricCollapser() override;

  // The quadric of a vertex (10 doubles), null before the build or outside
  // 1 to the highest vertex index of the build.
  const double* GetQuadric(int iVertex) const;

  // Counts of the target computations since the collapser was made: how many
  // targets were asked, and how many far optima were replaced by the midpoint.
  long GetNbPositions() const { return _nbPositions; }
  long GetNbMidpointReplacements() const { return _nbMidpointReplacements; }

  // Whether the re-costing loop may take its four-bar build on a processor
  // with AVX2 (on by default; the costs are the same either way). Returns the
  // previous setting. For tests and timing runs.
  static bool SetWideCosts(bool iOn);
  // Whether the build's pass over the triangles may make the planes of four
  // triangles at a time on a processor with AVX2 (on by default; the
  // quadrics are the same either way). Returns the previous setting. For
  // tests and timing runs.
  static bool SetWidePlanes(bool iOn);

 protected:
  // Makes one zero quadric per vertex index, then the quadric of every listed
  // vertex. False without a mesh or vertex range, or when called twice.
  bool InitVertexData(const KVXRawCollint& iVertices) override;
  // Q(kept) := Q(kept) + Q(removed).
  void MergeVertexData(int iKept, int iRemoved) override;
  double ComputeCost(int iFirst, int iSecond) override;
  // Exactly this class: the bars' costs in one loop, each the one
  // ComputeCost gives, without a call per bar. A derived class goes through
  // its ComputeCost (the base's loop).
  void ComputeCosts(const int* iEnds, int iNbBars, float* oCosts) override;
  // Exactly this class: its costs read only the quadrics, boundary answers
  // and positions, so the heap build takes them from that loop too (and the
  // bar builder's boundary notes). A derived class's ComputeCost is called
  // bar by bar.
  bool CostsBarsBeforeTheirEntries() const override;
  KVXResult ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) override;

 private:
  // The best point and its value; false (nothing computed) without vertex records.
  // Inline: the costs' loop takes it in place. Without kWithCost the value is
  // made only where the choice of the point needs it (oCost is left
  // unspecified otherwise).
  template <bool kWithCost = true>
  inline bool ComputeBestPoint(int iFirst, int iSecond, KVXMathPoint& oPoint, double& oCost);
  // The cost of ComputeCost, inline.
  inline double Cost(int iFirst, int iSecond);
  // The minimum of iQ; false when its 3x3 system is singular (det^2 not above
  // iDeterminantEpsilon). The epsilon comes read: a read that may have to
  // make it would keep the whole solve in memory rather than in registers.
  static inline bool SolveOptimum(const double iQ[10], double iDeterminantEpsilon, double oPoint[3]);
  // The best of the two ends and the midpoint, and its value.
  double GetBestOfEndsAndMidpoint(int iFirst, int iSecond, const double iQ[10], KVXMathPoint& oPosition) const;

  // The quadric of a bar end (1 <= iVertex <= the highest vertex index of the
  // build, within the records); raises KVXGMQIndexOutOfRangeError otherwise.
  double* QuadricAt(int iVertex) const;
  [[noreturn]] void ThrowQuadricIndexError(int iVertex) const;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // ComputeCosts' loop four bars at a time in the four lanes of AVX2
  // registers (no FMA: every lane makes the two-lane loop's operations in its
  // order, so the same bits); a last group of fewer bars fills the spare
  // lanes with the group's first bar and keeps none of their values.
  __attribute__((target("avx2"), noinline)) void ComputeCostsWide(const int* iEnds, int iNbBars, float* oCosts);
#endif

  long _nbPositions;
  long _nbMidpointReplacements;
  // InitVertexData ran.
  bool _quadricsMade;
};
