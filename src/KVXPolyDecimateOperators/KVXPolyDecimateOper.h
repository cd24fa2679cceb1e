#pragma once
// Simplifies a triangle mesh, or a selection of its triangles or of the
// triangles around selected vertices, by collapsing bars in order of cost
// until a stopping criterion holds. Edits the mesh in place (the operator
// holds a reference on it).
//
// Cost (DecimationType): 0 the quadric error of the merged vertex (a squared
// distance), 1 the bar length. Each collapse removes one vertex and the
// triangles of the bar (two inside, one on the boundary); a collapse that
// would fold, pinch or spoil triangles is refused and its bar retried later
// at a higher cost. Boundary vertices survive interior ones; with
// SetFreezeBoundary(1) bars touching the boundary are not collapsed at all.
//
// Stopping criteria:
//   0 percentage: floor(n p / 100) vertices removed (at most n), n being the
//     distinct vertices of the selection's bars;
//   1 triangle count: collapses until the removed triangles reach (selected
//     triangles - count); the mesh may end one triangle below the count;
//   2 chordal deviation (quadric type only): until the cheapest cost reaches
//     the squared deviation;
//   3 bar length (length type only): until the shortest bar reaches it.
// In the counting criteria more than n (respectively the selected triangles)
// refusals in a row end the run. In the deviation criteria refused bars rise in
// cost up to KVXMathInfinite (as a float): when the cheapest bar reaches that
// cap below the limit, the run ends with 1 (the collapses made stay).
//
// Result codes of the runs: 0 on success, also when the progress callback
// asks to stop (the collapses made so far stay); 1 when refusals ended a
// deviation criterion at the cost cap; KVX_E_INVALIDARG, nothing touched,
// for a deviation (criterion 2 with type 0) or a bar length (criterion 3 with
// type 1) that is negative, infinite or NaN, or a vertex position that is not
// finite; KVX_E_FAIL without a mesh,
// for an empty selection, when the build fails, when a collapse step fails
// (also when every bar is gone before a counting target is reached: the
// collapses made stay), when the mesh is left without vertices, and for a criterion that does not
// match the type (2 with type 1, 3 with type 0: nothing is collapsed);
// KVX_E_OUTOFMEMORY when memory runs out (collapses made so far stay, the
// mesh is valid).
//
// Progress: the callback (GetProgressCallback) hears of every successful
// collapse, done against the target (counting criteria), or of every step,
// the cheapest cost against the limit (deviation criteria); answering false
// stops the run at that report.
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"

class KVXPolyBarCollapseBase;
class KVXPolyBarCollapseOper;

class KVXPolyDecimateOper : public KVXPolyModOper {
 public:
  enum DecimationType { QuadricDecimation = 0, BarLengthDecimation = 1 };
  enum StoppingCriterion {
    PercentageCriterion = 0,
    TriangleCountCriterion = 1,
    ChordalDeviationCriterion = 2,
    BarLengthCriterion = 3
  };

  // iCollapseOper (not owned, may be null) performs and checks every
  // collapse; it must work on the same mesh. Null lets each run make its own
  // with the default checks. Those defaults are absolute: the size test
  // refuses new triangles with a side shorter than 0.001 (unless the old one
  // was no better), so a mesh whose bars are all shorter than that (a sphere
  // of radius 0.003) is left as it is, with 0. Pass an operator whose
  // SetMinimumEdgeLength is scaled to the mesh for such meshes.
  KVXPolyDecimateOper(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper = nullptr);
  explicit KVXPolyDecimateOper(KVXPolyBarCollapseOper* iCollapseOper = nullptr);
  ~KVXPolyDecimateOper() override;
  // A copy shares the mesh (with a reference of its own), the collapse
  // operator and the excluded set; none of them is released twice.
  KVXPolyDecimateOper(const KVXPolyDecimateOper&) = default;
  KVXPolyDecimateOper& operator=(const KVXPolyDecimateOper&) = default;

  // Setters store their value unchecked.
  void SetDecimationType(DecimationType iType) { _decimationType = iType; }
  void SetStoppingCriterion(StoppingCriterion iCriterion) { _stoppingCriterion = iCriterion; }
  void SetPercentage(double iPercentage) { _percentage = iPercentage; }
  void SetTriangleCount(int iCount) { _triangleCount = iCount; }
  void SetChordalDeviation(double iDeviation) { _chordalDeviation = iDeviation; }
  void SetBarLength(double iLength) { _barLength = iLength; }
  // Largest distance an old boundary vertex may end from the new boundary
  // (KVXMathInfinite by default).
  void SetChordalDeviationForFreeBars(double iDeviation) { _chordalDeviationForFreeBars = iDeviation; }
  // Non-zero: bars with a boundary vertex are not collapsed.
  void SetFreezeBoundary(unsigned char iFreeze) { _freezeBoundary = iFreeze; }
  // Bars with a vertex of the set are not collapsed (not owned; must outlive the runs).
  void SetExcludedVertices(const KVXSetOfInt* iExcluded) { _excludedVertices = iExcluded; }

  // Decimates the whole mesh.
  KVXResult Run() override;
  // Decimates the listed triangles (the bars of those triangles).
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles) override;
  // The same; on success oDecimatedTriangles (emptied first) lists, in the
  // order of iTriangles, the listed triangles that still exist.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oDecimatedTriangles);
  // Decimates the bars of the triangles around the listed vertices. With the
  // triangle-count criterion nothing is collapsed (there is no selected
  // triangle count to reduce).
  KVXResult RunOnSelectedVertices(const KVXRawCollint& iVertices) override;

 private:
  // A new collapser of the chosen type on the mesh (null without a mesh).
  // The limit of the criterion and the positions, before the mesh is touched.
  KVXResult CheckInput() const;
  KVXPolyBarCollapseBase* ConstructCollapser() const;
  KVXResult RunPrivate(KVXPolyBarCollapseBase* iCollapser);
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint* oDecimatedTriangles);
  void GetDecimatedTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oTriangles) const;

  int _decimationType;
  int _stoppingCriterion;
  double _percentage;
  double _chordalDeviation;
  double _barLength;
  double _chordalDeviationForFreeBars;
  int _nbSelectedTriangles;
  int _triangleCount;
  unsigned char _freezeBoundary;
  KVXPolyBarCollapseOper* _collapseOper;
  const KVXSetOfInt* _excludedVertices;
};
