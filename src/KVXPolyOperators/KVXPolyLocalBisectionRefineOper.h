#pragma once
// Refines chosen triangles of a mesh by longest-bar bisection, in place, while
// keeping the mesh conforming (no vertex ever lies inside another triangle's
// bar), and records in a refine map which triangle was replaced by which.
//
// Two engines sit behind the entry points: the mesh bisector
// (KVXPolyMeshBisector), driven through adaptors of this operator's filter and
// split-vertex calculator; and, when the software configuration asks
// GetGMQLevel(configuration, "bid") for a level below
// KVXGMQVersionLevel_SurfaceSimplification_Optimization1, the older recursive
// bisection over KVXPolyBisectTriangleOper, which splits every listed triangle
// once at its longest bar, consults no filter and places new vertices with
// CalculateMidPoint.
//
// Result codes of the runs: the first failure met (KVX_E_FAIL for a missing
// input (mesh, map, position layer, neighbourhood) or an empty mesh, the mesh
// then unchanged; KVX_E_INVALIDARG, the mesh unchanged, when a vertex position
// is not finite; other negative codes come from the mesh); otherwise 0 when
// any listed triangle was split, 1 when none was (their bars were refused, or
// the list held nothing left to refine). A failure for one triangle does not
// stop the loop: the triangles after it are still refined.
#include "KVXHTable_D.h"
#include "KVXHTableOfIntToInt.h"
#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXPolyModOper.h"
#include "KVXPolyRefineMap.h"
#include "KVXPolySurfaceVertexVertexFacetIterator.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSoftwareConfiguration.h"

class KVXPolyLocalBisectionRefineOper : public KVXPolyModOper {
 public:
  // Says which bars may be split (the newer engine only).
  class BarFilter {
   public:
    virtual ~BarFilter() = default;
    virtual bool IsBarToSplit(int iVertex1, int iVertex2) = 0;
  };

  // Places the vertex that splits a bar (the newer engine only; the midpoint
  // when none is given).
  class SplitVertexCalculator {
   public:
    virtual ~SplitVertexCalculator() = default;
    virtual void CalculateSplitVertex(int iVertex1, int iVertex2, KVXMathPoint& oPoint) = 0;
  };

  // Holds iMesh with a reference; neither filter nor calculator is owned (each
  // may be null). No configuration: the newer engine.
  KVXPolyLocalBisectionRefineOper(KVXIPolyMesh& iMesh, BarFilter* iFilter, SplitVertexCalculator* iCalculator);
  // No mesh, filter or calculator (set the mesh, and a refine map if wished,
  // with KVXPolyModOper::SetMesh). Takes a reference on the configuration.
  explicit KVXPolyLocalBisectionRefineOper(KVXSoftwareConfiguration* iConfiguration = nullptr);
  // A copy works on the same mesh, shares filter and calculator and holds its
  // own reference on the configuration.
  KVXPolyLocalBisectionRefineOper(const KVXPolyLocalBisectionRefineOper& iOther);
  KVXPolyLocalBisectionRefineOper& operator=(const KVXPolyLocalBisectionRefineOper& iOther);
  ~KVXPolyLocalBisectionRefineOper() override;

  // A filter accepting a bar whose ends are strictly more than iLength apart,
  // reading positions from iSurface's read-only layer (held with a reference
  // until the filter is deleted); null when the surface has no such layer. The
  // caller deletes it after the operator.
  static BarFilter* NewBarLengthFilter(const KVXIPolySurface& iSurface, double iLength);

  // Every triangle of the mesh, with a refine map of the call's own. KVX_E_FAIL
  // without a mesh.
  KVXResult Run() override;
  // The listed triangles, in list order, with a refine map of the call's own.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles) override;
  // The listed triangles, in list order. ioMap is cleared first, then records
  // every split of the run. A listed triangle already split in this run (as a
  // neighbour of an earlier one) is skipped.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles, KVXPolyRefineMap* ioMap);
  // The iterator's triangles (from Begin until End, collected before any
  // edit); KVX_E_FAIL for a null iterator.
  KVXResult RunOnSelectedTriangles(KVXIPolyMeshTriangleIterator* iTriangles, KVXPolyRefineMap* ioMap);
  KVXResult RunOnSelectedTriangles(KVXIPolyMeshTriangleIterator* iTriangles);

  // Where the older engine puts the vertex that splits (iVertex1, iVertex2):
  // the midpoint of their positions in the run's position layer, (0, 0, 0)
  // outside a run. Derived operators may place split vertices otherwise.
  virtual KVXMathPoint CalculateMidPoint(int iVertex1, int iVertex2) const;

 private:
  using VisitedSet = KVXHTable_D<int, KVXHTableOfIntToInt::Hash>;

  KVXResult DoRun(const KVXRawCollint& iTriangles, KVXPolyRefineMap* ioMap);
  // The older engine: splits iTriangle at its longest bar after refining first
  // the unvisited triangles on that bar for which it is not the longest.
  unsigned char RefineObsolete(int iTriangle);
  // Adds a vertex at CalculateMidPoint and cuts every triangle on the bar.
  unsigned char Bisect(int iVertex1, int iVertex2);
  unsigned char Bisect(int iTriangle, int iVertex1, int iVertex2, int iNewVertex);
  unsigned char IsVisited(int iTriangle);
  void SetVisited(int iTriangle);

  BarFilter* _filter;
  SplitVertexCalculator* _calculator;
  KVXPolyRefineMap* _runMap;
  VisitedSet* _visited;
  KVXIPolySurfaceVertexPositionLayer* _positions;
  KVXIPolySurfaceVertexFacetNeighborhood* _neighborhood;
  KVXPolySurfaceVertexVertexFacetIterator* _barIterator;
  KVXSoftwareConfiguration* _configuration;
};
