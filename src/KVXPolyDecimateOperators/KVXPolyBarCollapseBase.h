#pragma once
// Engine of greedy decimation: the bars of a selection in a heap ordered by a
// collapse cost that a derived collapser computes, collapsed cheapest first on
// demand through a KVXPolyBarCollapseOper at the position the collapser
// proposes. After each collapse the bar table and the per-vertex bar lists are
// repaired (vanished and duplicate bars dropped) and only the bars of the kept
// vertex are costed again. A collapse that would leave two triangles on the
// same three vertices, or a vertex without triangles, is refused before the
// collapse operator is asked: a shell never shrinks below a tetrahedron nor an
// open piece below one triangle.
// A refused collapse is no failure: the bar's cost is raised to
// min(2 max(cost, 0) + 0.001, KVXMathInfinite), so it sinks and comes back
// later; repeated refusals drive it to the float infinity.
//
// Heap order: the cheaper bar first; costs closer than 1e-5 (in float) go to
// the shorter bar, by the current squared lengths.
//
// Which vertex survives: a vertex on a body vertex (cell of dimension 0, when
// the mesh is the surface of a body face), else a boundary vertex rather than
// an interior one, else the bar's first end. A bar with both ends on body
// vertices is never collapsed; a bar with both ends on the boundary is
// collapsed only when both old ends lie within the boundary tolerance of the
// two new boundary lines.
//
// Contract for derived collapsers:
// - InitVertexData(vertices) is called once per build, after the vertex
//   records exist and before any cost, with the distinct vertices of the bars
//   (in KVXPolyBuildBarsOper::GetVertices order); false aborts the build.
// - ComputeCost(first, second) is called for every bar when the heap is built
//   and for every bar of the kept vertex after each collapse, with the ends in
//   bar-table order; lower costs collapse first. A collapser whose costs do not
//   read the heap may let the build ask them through ComputeCosts, a block
//   at a time (CostsBarsBeforeTheirEntries). The re-costing asks it
//   through ComputeCosts, whose default calls it bar after bar (an override
//   must still call the ComputeCost of a class derived from its own).
// - ComputePosition(kept, removed, point) must fill the point; its result is
//   not used.
// - MergeVertexData(kept, removed) follows a successful collapse, after the
//   kept vertex moved to the target and before the re-costing.
// Exceptions thrown by a collapser (memory, index errors of the vertex arrays)
// pass through; the decimation operator's run guard turns them into codes.
//
// The mesh and a given collapse operator are neither owned nor referenced:
// they must outlive the collapser. Edits of the mesh by others during the
// collapser's life are not seen.
#include <cmath>
#include <cstddef>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXLargeBlock.h"
#include "KVXMathPoint.h"
#include "KVXPolyBarCost.h"
#include "KVXPolyHeap.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"

class KVXIPolySurfaceVertexCellConstLayer;
class KVXPolyBarCollapseHeap;
class KVXPolyBarCollapseOper;
struct KVXPolyBarCollapseHeapEntry;
class KVXPolyBuildBarsOper;
class KVXPolyDecimateVAttBars;
class KVXPolyGeoUtil;
class KVXPolyMeshImpl;
class KVXPolyTopoUtil;

class KVXPolyBarCollapseBase : public KVXPolyHeapEvaluator<KVXPolyBarCost> {
 public:
  // Builds on the mesh (when not null) its cell layer, topology and geometry
  // utilities, bar builder and vertex records; without a collapse operator,
  // makes and owns one with the default checks.
  KVXPolyBarCollapseBase(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper);
  ~KVXPolyBarCollapseBase() override;
  KVXPolyBarCollapseBase(const KVXPolyBarCollapseBase&) = delete;
  KVXPolyBarCollapseBase& operator=(const KVXPolyBarCollapseBase&) = delete;

  // Leaves out bars with a boundary vertex (handed to the bar builder).
  void SetExcludeBoundaryVertices(unsigned char iExclude) { _excludeBoundaryVertices = iExclude; }
  // Leaves out bars with a vertex of the set (not owned; must outlive the build).
  void SetExcludedVertices(const KVXSetOfInt* iExcluded) { _excludedVertices = iExcluded; }
  // Largest distance allowed between an old boundary vertex and the new
  // boundary (KVXMathInfinite by default: no limit).
  void SetBoundaryTolerance(double iTolerance) { _boundaryTolerance = iTolerance; }

  // Prepares a run on the bars of the listed triangles, or of the triangles
  // around the listed vertices: bar table, vertex records, collapser data and
  // heap. True on success; a selection without bars is a success for
  // triangles (an empty heap) and a failure for vertices. False without a
  // mesh, when the heap was built before, or when a step fails.
  bool BuildFromTriangles(const KVXRawCollint& iTriangles);
  bool BuildFromVertices(const KVXRawCollint& iVertices);

  // Number of distinct vertices of the built bars.
  int GetNbVertices() const { return _nbVertices; }
  // The cost at the top of the heap; KVXMathInfinite (as a float) without a
  // heap or when it is empty.
  float GetMinimumCost() const;
  // Number of bars still in the heap.
  int GetNbCandidates() const;

  // One step: the top bar of the heap is collapsed, or, when the collapse is
  // refused, its cost is raised. oNbRemovedTriangles is the number of
  // triangles removed (0 when nothing was collapsed) and oRemovedVertex the
  // vertex merged away (0 likewise). 0 after a collapse or a refusal;
  // KVX_E_OUTOFMEMORY when memory ran out inside the collapse operator (the
  // outputs then tell whether the collapse was made, and the tables follow
  // the mesh either way); KVX_E_FAIL when something is missing, the heap is
  // empty or the top bar is invalid (the heap is then untouched).
  virtual KVXResult CollapseNextBar(int& oNbRemovedTriangles, int& oRemovedVertex);

  // The heap order on bare items, with the squared lengths the collapser
  // keeps for the bars in its heap (the mesh's for the others), and the
  // position report. The collapser's own heap orders its entries by the same
  // rule without these calls.
  int Compare(KVXPolyBarCost iFirst, KVXPolyBarCost iSecond) override;
  void SetIndex(KVXPolyBarCost iItem, int iPosition) override;

  // The least number of bars a heap is built with for the steps to walk the
  // next step's corner lists ahead (2^21 by default; a hint, the steps are
  // the same either way). For tests that compare the two. Returns the
  // previous setting.
  static unsigned SetLeastBarsWalkedAhead(unsigned iLeastBars);

  // Costs closer than this (in float) are a tie.
  static constexpr float TieTolerance = 1e-5f;
  // The collapser's heap and its entries (bar, cost and the bar's squared
  // length that the tie rule reads), defined in internal/.
  using HeapEntry = KVXPolyBarCollapseHeapEntry;
  using BarHeap = KVXPolyBarCollapseHeap;
  // A table of ints per bar number, read at random through a decimation: a
  // large one lies in huge pages (fewer address-translation misses).
  using BarTable = std::vector<int, KVXLargeBlock::Allocator<int>>;

 protected:
  virtual bool InitVertexData(const KVXRawCollint& iVertices);
  virtual void MergeVertexData(int iKept, int iRemoved);
  virtual double ComputeCost(int iFirst, int iSecond) = 0;
  // The costs of iNbBars bars given by their ends (bar i's at 2i and 2i + 1,
  // in bar-table order) into oCosts, each static_cast<float>(ComputeCost(
  // first, second)), bar after bar: the re-costing after a collapse asks it
  // for the kept vertex's bars. The base calls ComputeCost for each; a
  // collapser may compute them in one pass with the same answers and the
  // same side effects and exceptions, in the same order.
  virtual void ComputeCosts(const int* iEnds, int iNbBars, float* oCosts);
  // True when the heap build may ask ComputeCosts for a block of bars before
  // any of them is in the heap (the costs do not read the heap, and
  // ComputeCosts gives ComputeCost's answers): the build then adds the same
  // entries in the same order, and the bar builder's boundary answers of the
  // ends are remembered beforehand (the costs ask them all). Asked before
  // and during a build. False in the base: the build calls ComputeCost bar
  // after bar, each bar added before the next is costed.
  virtual bool CostsBarsBeforeTheirEntries() const;
  // A hint that the data of iVertex will be read soon (the other ends of the
  // bars whose costs a collapse renews): a collapser may ask the memory for
  // it. Nothing observable may change. The base does nothing.
  virtual void PrefetchVertexData(int iVertex) const;
  virtual KVXResult ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) = 0;

  // Gives every vertex record iBytes bytes of zeros of the collapser's own
  // (the vertex records' payload, read with _vertexRecords->GetPayload), so
  // that a cost reads a vertex's record and data from the same cache lines
  // and the collapse hints ask for both at once (PrefetchVertexData is then
  // not called). Only before a build, from the derived constructor; false
  // without a mesh or after a build. Throws std::bad_alloc when memory runs
  // out (the records are then unchanged).
  bool ReserveVertexPayload(std::size_t iBytes);

 protected:
  // The same, with every vertex record made at once with iVertexPayloadBytes
  // bytes of zeros of the derived collapser's (as ReserveVertexPayload gives
  // them, without a first set of records made and thrown away).
  KVXPolyBarCollapseBase(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper, std::size_t iVertexPayloadBytes);

 public:
  // The mesh when it is exactly the platform's concrete class (null for any
  // other kind): a collapser may read its arrays for the same answers.
  const KVXPolyMeshImpl* ConcreteMesh() const { return _concreteMesh; }

  // True when a collapse of iRemoved into iKept at iTarget keeps both old
  // ends within the boundary tolerance of the new boundary lines (always true
  // with an infinite tolerance).
  bool CheckBoundaryDeviation(int iKept, int iRemoved, const KVXMathPoint& iTarget) const;
  // Repairs the bar table, the vertex records and the heap after iBar =
  // (iKept, iRemoved) was collapsed into iKept, and re-costs iKept's bars.
  void UpdateBarsAfterCollapse(int iBar, int iKept, int iRemoved);
  // Raises the cost of the top bar after a refused collapse.
  void PunishTopBar(const HeapEntry& iTop);

  KVXIPolyMesh* _mesh;
  KVXIPolySurfaceVertexCellConstLayer* _cellLayer;
  KVXPolyTopoUtil* _topoUtil;
  KVXPolyGeoUtil* _geoUtil;
  KVXPolyBuildBarsOper* _barBuilder;
  KVXPolyBarCollapseOper* _ownCollapseOper;
  KVXPolyBarCollapseOper* _collapseOper;
  int _nbVertices;
  BarHeap* _heap;
  // The heap position of bar e (1 to the number of bars), kept by SetIndex.
  int HeapPosition(int iBar) const { return _positions[static_cast<std::size_t>(iBar)]; }
  int _maxVertexIndex;
  KVXPolyDecimateVAttBars* _vertexRecords;
  unsigned char _excludeBoundaryVertices;
  const KVXSetOfInt* _excludedVertices;
  double _boundaryTolerance;

 private:
  bool BuildVertexData();
  bool BuildHeap();
  bool IsOnBodyVertex(int iVertex) const;

 protected:
  // True when merging iRemoved into iKept would leave two triangles on the
  // same three vertices, or a vertex without triangles: the bar's third
  // vertices c and d make triangles with both of its ends (the bar is an
  // edge of a tetrahedron, the smallest closed shell), they are one vertex
  // (the bar's two triangles are one triangle twice), or one of them has no
  // triangle but the bar's (the last triangle of an open piece). The collapse
  // operator's link test lets these pass; collapsing them folds a closed
  // shell flat and then wipes it out, or wipes out an open piece.
  bool WouldDegenerate(int iKept, int iRemoved);

 private:
  // The squared length of a bar from the mesh's current positions.
  double ReadSquareBarLength(int iBar) const;
  // The squared lengths of the bars of both lists (the first list's first),
  // which all end at iEnd, their other ends at the same places of iOthers and
  // iMoreOthers, refreshed in their heap entries.
  void RefreshSquareLengths(int iEnd, const int* iBars, const int* iOthers, int iNbBars, const int* iMoreBars,
                            const int* iMoreOthers, int iNbMoreBars);
  // Re-keys the entry at iPosition with a new cost, its length kept.
  void Recost(int iPosition, float iCost);

  // The ends of bar e as the bar builder holds them, read straight from its
  // table (both ends side by side: one memory read a bar); the outputs are
  // left as they are for a number the table does not hold, as the builder's
  // GetBar leaves them.
  // One unsigned test: 0 and negative numbers wrap past the bound.
  void Ends(int iBar, int& oFirst, int& oSecond) const {
    if (static_cast<unsigned int>(iBar) - 1u < _lastEndsBar) {
      const std::size_t i = 2u * static_cast<std::size_t>(iBar);
      oFirst = _endSlots[i];
      oSecond = _endSlots[i + 1u];
    }
  }
  // Inline, in the source, where all their calls are.
  inline void SetEnds(int iBar, int iFirst, int iSecond);
  inline void DropBar(int iBar);

  // A hint for the memory, nothing observable, before a collapse of iKept and
  // iRemoved: the heap entries of their bars and the data of the bars' other
  // ends (records, collapser data and, on the concrete mesh, positions and
  // corner-list heads), all read by the collapse checks and the re-costing
  // after it, and the data of the ends of the top's two children, one of
  // which the next collapse most likely takes.
  void PrefetchCollapse(int iKept, int iRemoved) const;
  // The bar most likely collapsed next: of the heap's top two children, the
  // one its order puts first (it takes the top when the top goes or sinks);
  // 0 when the heap has no child. Only a guess, for the hints below (inline,
  // in the source, where all its calls are).
  inline int LikelyNextBar() const;
  // Hints for the memory, nothing observable, a collapse ahead: the data the
  // start of the next step reads first (PrefetchCollapse's own reads of the
  // next top's end bars). The first asks for the bar lists of the likely next
  // bar's ends (their records were asked for at the start of the step); the
  // second, once those lists have come, for the table lines and heap
  // positions of the bars on them.
  void PrefetchNextBarLists() const;
  void PrefetchNextEndBars() const;
  // A hint for the memory, nothing observable, in the bar update before the
  // top's removal, on the concrete mesh with the data in the records and for
  // a large heap only: the records, positions and live flags of the other
  // ends of the likely next bar's ends' bars, which the next step's link
  // test and costs read (the next step's own hints for them come too late
  // to be waited for by nothing). The table lines of those bars were asked
  // for before the collapse (PrefetchNextEndBars).
  void PrefetchNextFarEnds() const;
  // Whether that heap is large enough for those hints (inline, in the
  // source: the bar update asks it before the call).
  inline bool HintsNextFarEnds() const;
  // The corner lists the next degeneration test walks first (the likely next
  // bar's ends and the third corners guessed from their bar lists), walked
  // ahead a link at a time at points spread over the rest of this step: a
  // link's lines are asked for at one point and read at the next, so that
  // each list's chain of misses is waited for by nothing. A hint, nothing
  // observable, on the concrete mesh and for a large heap only
  // (SetLeastBarsWalkedAhead). The ends' lists are started before this
  // step's collapse (which edits only its own bar's lists; a list it edits
  // is merely walked on as it then is) and taken one link on at once, the
  // third corners guessed once the collapse is made and the tables of the
  // bar lists have come.
  void StartFanWalkAhead();
  // Whether the heap is walked ahead at all (inline, in the source: the step
  // asks it before the call).
  inline bool WalksFansAhead() const;
  void AddFanWalkedAhead(int iVertex);
  void GuessFansWalkedAhead();
  // Inline: the bar update calls it at several points, mostly with nothing
  // to walk.
  void AdvanceFanWalkAhead() {
    if (_nbAhead != 0) AdvanceFanWalk();
  }
  void AdvanceFanWalk();
  // At most two vertices that end bars of both iKept and iRemoved (neither
  // of them), read from the two bar lists and the ends table, into oShared;
  // their number. On a manifold bar they are the third corners of its two
  // triangles: a guess, used only as a hint.
  int SharedNeighbours(int iKept, int iRemoved, int oShared[2]) const;

  // The mesh as the platform's concrete mesh (null for any other kind), whose
  // arrays the memory hints read.
  const KVXPolyMeshImpl* _concreteMesh = nullptr;
  // The collapser keeps its vertex data in the records' payload.
  bool _vertexDataInRecords = false;

  // Whether a vertex next to the bar just collapsed keeps a remembered
  // "interior" answer (see UpdateBarsAfterCollapse). Inline, in the source,
  // where its one call is.
  inline bool StaysInterior(int iVertex) const;
  // The collapse the bar update follows, as the collapse operator reported
  // it: the number of triangles removed (-1 when unknown) and the vertices
  // opposite the bar in the first two. Set by CollapseNextBar around its
  // update only.
  int _collapsedTriangles = -1;
  int _collapsedOpposite[2] = {0, 0};
  // Both ends of that collapse answered "not on the boundary" before it.
  bool _collapsedInterior = false;
  // The collapse operator is exactly the platform's class (not a derived
  // one), whose collapse removes the bar's triangles and moves the removed
  // vertex's corners to the kept vertex, and nothing else.
  bool _plainCollapseOper = false;

  // The lists walked ahead: their vertices and the corner reached in each
  // (kFromHead before the head is read, -1 at the end of a list).
  static constexpr int kFromHead = -2;
  int _aheadVertices[4] = {0, 0, 0, 0};
  int _aheadCorners[4] = {-1, -1, -1, -1};
  int _nbAhead = 0;
  // Corner slots and arrays of the mesh when the walk started.
  int _aheadCornerSlots = 0;
  const unsigned char* _aheadLive = nullptr;
  const int* _aheadFirst = nullptr;
  const int* _aheadCornerArray = nullptr;
  const int* _aheadNext = nullptr;

  // Per bar number: its heap position.
  BarTable _positions;
  // The bar builder's table (bar e's two ends at 2e and 2e + 1) and its
  // number of slots, taken after its run: it is sized once, at the build,
  // and then only written in place, through the builder.
  const int* _endSlots = nullptr;
  std::size_t _nbEndSlots = 0;
  // The bar numbers 1 to _lastEndsBar whose ends the table holds (both
  // slots below _nbEndSlots), set with it.
  unsigned int _lastEndsBar = 0;
  void TakeEndSlots();
  // Scratch lists of the bar update, kept to avoid allocating per collapse.
  // The kept vertex's bars but the collapsed one, and their far ends; the
  // removed vertex's, re-ended, and theirs.
  std::vector<int> _oldBars;
  std::vector<int> _oldNeighbours;
  std::vector<int> _removedBars;
  std::vector<int> _removedOthers;
  std::vector<float> _newCosts;
  std::vector<int> _newEnds;
  KVXRawCollint _scratchTriangles;
};
