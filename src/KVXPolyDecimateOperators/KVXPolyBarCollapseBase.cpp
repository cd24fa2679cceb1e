#include "KVXPolyBarCollapseBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

#include "KVXIPolySurfaceVertexCellConstLayer.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBuildBarsOper.h"
#include "KVXPolyCell.h"
#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyDistanceEpsilon.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyTetrahedronBar.h"
#include "KVXPolyTopoUtil.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyBarCollapseHeap.h"
#include "internal/KVXPolyDecimateCornerView.h"

namespace {

// The position of iVertex: read in place from iArrays (the concrete mesh's,
// when not null) if they know the vertex, as its GetVertexPosition hands it
// out, else asked of iMesh.
KVXMathPoint PositionOf(const KVXIPolyMesh& iMesh, const KVXPolyMeshArrays* iArrays, int iVertex) {
  if (iArrays && iArrays->IsVertex(iVertex)) {
    const double* x = iArrays->Position(iVertex);
    return KVXMathPoint(x[0], x[1], x[2]);
  }
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

// Heaps of fewer bars are not walked ahead (see SetLeastBarsWalkedAhead).
// Only where the decimation's arrays lie far beyond the caches (some 80
// bytes a bar between the heap, the bar tables, the vertex records and the
// mesh). The degeneration test asks for the same four lists side by side
// itself, so the walk spares little and costs its instructions in every
// step: on noisy tori a 51K-triangle one (77K bars) ran slower with it, a
// 307K-triangle one (460K bars) too (some 1500 instructions a step, 9% of
// the decimation's, and about 15% of its time), and a 1M-triangle one (1.5M
// bars) ran as fast with it as without. Made from 2^21 bars, above those.
std::atomic<unsigned> gLeastBarsWalkedAhead{1u << 21};

// Distance from iPoint to the line through iOrigin and iThrough (iOrigin and
// iThrough apart).
double DistanceToLine(const KVXMathPoint& iPoint, const KVXMathPoint& iOrigin, const KVXMathPoint& iThrough) {
  const KVXMathVector direction = iThrough - iOrigin;
  const double squareLength = direction.SquareNorm();
  if (!(squareLength > 0.0)) return iPoint.DistanceTo(iOrigin);
  return ((iPoint - iOrigin) ^ direction).Norm() / std::sqrt(squareLength);
}

}  // namespace

KVXPolyBarCollapseBase::KVXPolyBarCollapseBase(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper)
    : KVXPolyBarCollapseBase(iMesh, iCollapseOper, 0) {}

KVXPolyBarCollapseBase::KVXPolyBarCollapseBase(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper,
                                               std::size_t iVertexPayloadBytes)
    : _mesh(iMesh),
      _cellLayer(nullptr),
      _topoUtil(nullptr),
      _geoUtil(nullptr),
      _barBuilder(nullptr),
      _ownCollapseOper(nullptr),
      _collapseOper(nullptr),
      _nbVertices(0),
      _heap(nullptr),
      _maxVertexIndex(0),
      _vertexRecords(nullptr),
      _excludeBoundaryVertices(0),
      _excludedVertices(nullptr),
      _boundaryTolerance(KVXMathInfinite) {
  if (!_mesh) return;
  // Everything is made aside first, so that running out of memory half-way
  // leaks nothing.
  auto topoUtil = std::make_unique<KVXPolyTopoUtil>(_mesh);
  auto geoUtil = std::make_unique<KVXPolyGeoUtil>(_mesh);
  auto barBuilder = std::make_unique<KVXPolyBuildBarsOper>(_mesh);
  std::unique_ptr<KVXPolyBarCollapseOper> ownCollapseOper;
  if (!iCollapseOper) ownCollapseOper = std::make_unique<KVXPolyBarCollapseOper>(_mesh);
  // With a payload, a short bar list lies in its record's slot too: a
  // vertex's record, data and list come in the same lines.
  auto vertexRecords = std::make_unique<KVXPolyDecimateVAttBars>(_mesh, iVertexPayloadBytes, iVertexPayloadBytes > 0);
  _cellLayer = _mesh->GetVertexCellLayer();
  // Exactly the concrete class: a derived mesh may keep its data elsewhere.
  if (typeid(*_mesh) == typeid(KVXPolyMeshImpl)) _concreteMesh = static_cast<const KVXPolyMeshImpl*>(_mesh);
  _topoUtil = topoUtil.release();
  _geoUtil = geoUtil.release();
  _barBuilder = barBuilder.release();
  _ownCollapseOper = ownCollapseOper.release();
  _collapseOper = iCollapseOper ? iCollapseOper : _ownCollapseOper;
  _plainCollapseOper = _collapseOper && typeid(*_collapseOper) == typeid(KVXPolyBarCollapseOper);
  _vertexRecords = vertexRecords.release();
  _vertexDataInRecords = iVertexPayloadBytes > 0;
}

KVXPolyBarCollapseBase::~KVXPolyBarCollapseBase() {
  if (_cellLayer) _cellLayer->Release();
  delete _ownCollapseOper;
  delete _topoUtil;
  delete _geoUtil;
  delete _barBuilder;
  delete _heap;
  delete _vertexRecords;
  _collapseOper = nullptr;
  _mesh = nullptr;
}

bool KVXPolyBarCollapseBase::ReserveVertexPayload(std::size_t iBytes) {
  if (!_mesh || !_vertexRecords || _heap || _nbEndSlots != 0) return false;
  auto records = std::make_unique<KVXPolyDecimateVAttBars>(_mesh, iBytes, iBytes > 0);
  delete _vertexRecords;
  _vertexRecords = records.release();
  _vertexDataInRecords = iBytes > 0;
  return true;
}

bool KVXPolyBarCollapseBase::InitVertexData(const KVXRawCollint&) { return true; }

void KVXPolyBarCollapseBase::MergeVertexData(int, int) {}

void KVXPolyBarCollapseBase::PrefetchVertexData(int) const {}

void KVXPolyBarCollapseBase::ComputeCosts(const int* iEnds, int iNbBars, float* oCosts) {
  for (int i = 0; i < iNbBars; ++i) oCosts[i] = static_cast<float>(ComputeCost(iEnds[2 * i], iEnds[2 * i + 1]));
}

bool KVXPolyBarCollapseBase::BuildFromTriangles(const KVXRawCollint& iTriangles) {
  _nbVertices = 0;
  // A second build would renumber the bars under the heap of the first.
  if (!_mesh || !_barBuilder || _heap) return false;
  _barBuilder->ExcludeBoundaryVertices(_excludeBoundaryVertices != 0);
  _barBuilder->SetExcludedVertices(_excludedVertices);
  // The bar pass of a whole-mesh run also gives every end's boundary answer,
  // which the costs of the build ask for each end.
  _barBuilder->MarkBoundaryVertices(_concreteMesh && CostsBarsBeforeTheirEntries());
  _barBuilder->RunOnSelectedTriangles(iTriangles);
  // The run replaced the table that Ends reads.
  TakeEndSlots();
  if (_barBuilder->GetNbBars() == 0) return true;
  return BuildVertexData() && BuildHeap();
}

bool KVXPolyBarCollapseBase::BuildFromVertices(const KVXRawCollint& iVertices) {
  _nbVertices = 0;
  if (!_mesh || !_barBuilder || _heap) return false;
  _barBuilder->ExcludeBoundaryVertices(_excludeBoundaryVertices != 0);
  _barBuilder->SetExcludedVertices(_excludedVertices);
  _barBuilder->RunOnSelectedVertices(iVertices);
  // The run replaced the table that Ends reads.
  TakeEndSlots();
  if (_barBuilder->GetNbBars() == 0) return false;
  return BuildVertexData() && BuildHeap();
}

void KVXPolyBarCollapseBase::TakeEndSlots() {
  _endSlots = _barBuilder->GetEndSlots();
  _nbEndSlots = _barBuilder->GetNbEndSlots();
  // Bar e's slots are 2e and 2e + 1: e from 1 while 2e + 1 < the slots.
  const std::size_t lastBar = _nbEndSlots >= 2u ? (_nbEndSlots - 2u) / 2u : 0u;
  _lastEndsBar = static_cast<unsigned int>(std::min<std::size_t>(lastBar, 0x7fffffffu));
}

bool KVXPolyBarCollapseBase::BuildVertexData() {
  _maxVertexIndex = _mesh->GetMaxVertexIndex();
  if (!_vertexRecords || _maxVertexIndex < 1) return false;
  const int n = _barBuilder->GetNbBars();
  // The bar table's distinct vertices in order of first appearance (bar by
  // bar, first end before second), as KVXPolyBuildBarsOper::GetVertices lists
  // them, marked in a flag per vertex index rather than a hash set. A bar
  // end the records took lies within their range.
  std::vector<unsigned char> seen(static_cast<std::size_t>(_vertexRecords->GetMaxVertexIndex()) + 1u, 0);
  // The boundary answers the bar builder noted (the mesh's, which the records
  // would ask it), remembered as each vertex is first met.
  const unsigned char* boundary = _barBuilder->GetBoundaryVertexMarks();
  const std::size_t nbMarks = boundary ? _barBuilder->GetNbBoundaryVertexMarks() : 0u;
  KVXRawCollint vertices;
  vertices.Reserve(n / 2 + 1);
  KVXPolyDecimateVAttBars& records = *_vertexRecords;
  const unsigned int mostVertex = static_cast<unsigned int>(records.GetMaxVertexIndex());
  // A vertex first met starts its list (its record has no block yet);
  // an end out of the records' range fails as AddBar does, before its flag
  // is read.
  auto add = [&](int iVertex, int iBar) {
    if (static_cast<unsigned int>(iVertex) - 1u >= mostVertex) return false;
    unsigned char& flag = seen[static_cast<std::size_t>(iVertex)];
    if (flag) return records.AddBar(iVertex, iBar) >= 0;
    flag = 1;
    vertices.Append(iVertex);
    if (static_cast<std::size_t>(iVertex) < nbMarks) records.RememberBoundary(iVertex, boundary[iVertex] != 0);
    return records.AddFirstBar(iVertex, iBar) >= 0;
  };
  for (int b = 1; b <= n; ++b) {
    int p = 0, q = 0;
    Ends(b, p, q);
    if (!add(p, b) || !add(q, b)) return false;
  }
  _nbVertices = vertices.Size();
  return InitVertexData(vertices);
}

bool KVXPolyBarCollapseBase::BuildHeap() {
  if (!_barBuilder || _heap) return false;
  const int n = _barBuilder->GetNbBars();
  if (n < 1) return false;
  _positions.assign(static_cast<std::size_t>(n) + 1u, 0);
  _heap = new BarHeap(n, &_positions);
  // Bars 1 to n lie side by side in the ends table from slot 2 on.
  if (!CostsBarsBeforeTheirEntries() || 2u * static_cast<std::size_t>(n) + 1u >= _nbEndSlots) {
    for (int b = 1; b <= n; ++b) {
      int p = 0, q = 0;
      Ends(b, p, q);
      const float cost = static_cast<float>(ComputeCost(p, q));
      _heap->Add(HeapEntry(b, cost, ReadSquareBarLength(b)));
    }
    return true;
  }
  // The costs a block of bars at a time through ComputeCosts, then the
  // block's entries added in bar order with those costs: the same entries in
  // the same order as above, so the same heap item for item.
  std::optional<KVXPolyMeshArrays> arrays;
  if (_concreteMesh) arrays.emplace(*_concreteMesh);
  const KVXPolyMeshArrays* inPlace = arrays ? &*arrays : nullptr;
  auto squareLength = [&](int iFirst, int iSecond) {
    return (PositionOf(*_mesh, inPlace, iSecond) - PositionOf(*_mesh, inPlace, iFirst)).SquareNorm();
  };
  constexpr int kBlock = 256;
  float costs[kBlock];
  HeapEntry entries[kBlock];
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n - first + 1);
    const int* ends = _endSlots + 2u * static_cast<std::size_t>(first);
    ComputeCosts(ends, count, costs);
    for (int i = 0; i < count; ++i)
      entries[i] = HeapEntry(first + i, costs[i], squareLength(ends[2 * i], ends[2 * i + 1]));
    // The heap was made with room for every bar: the block's adds in one
    // loop.
    _heap->AddInOrder(entries, count);
  }
  return true;
}

bool KVXPolyBarCollapseBase::CostsBarsBeforeTheirEntries() const { return false; }

float KVXPolyBarCollapseBase::GetMinimumCost() const {
  if (!_heap || _heap->Size() == 0) return static_cast<float>(KVXMathInfinite);
  return _heap->GetNum(0).cost;
}

int KVXPolyBarCollapseBase::GetNbCandidates() const { return _heap ? _heap->Size() : 0; }

int KVXPolyBarCollapseBase::Compare(KVXPolyBarCost iFirst, KVXPolyBarCost iSecond) {
  if (!_mesh || !_barBuilder) return 0;
  if (std::fabs(iFirst.cost - iSecond.cost) >= TieTolerance) return iSecond.cost > iFirst.cost ? -1 : 1;
  auto length = [&](int iBar) {
    const int position = iBar >= 1 && static_cast<std::size_t>(iBar) < _positions.size() ? HeapPosition(iBar) : -1;
    if (_heap && position >= 0 && position < _heap->Size() && _heap->GetNum(position).bar == iBar)
      return _heap->GetNum(position).squareLength;
    return ReadSquareBarLength(iBar);
  };
  return length(iSecond.bar) > length(iFirst.bar) ? -1 : 1;
}

void KVXPolyBarCollapseBase::SetIndex(KVXPolyBarCost iItem, int iPosition) {
  _positions[static_cast<std::size_t>(iItem.bar)] = iPosition;
}

inline void KVXPolyBarCollapseBase::SetEnds(int iBar, int iFirst, int iSecond) {
  _barBuilder->UpdateBar(iBar, iFirst, iSecond);
}

inline void KVXPolyBarCollapseBase::DropBar(int iBar) { _barBuilder->RemoveBar(iBar); }

void KVXPolyBarCollapseBase::Recost(int iPosition, float iCost) {
  HeapEntry entry = _heap->GetNum(iPosition);
  entry.cost = iCost;
  _heap->Replace(iPosition, entry);
}

double KVXPolyBarCollapseBase::ReadSquareBarLength(int iBar) const {
  int p = 0, q = 0;
  Ends(iBar, p, q);
  KVXMathPoint a, b;
  _mesh->GetVertexPosition(p, a);
  _mesh->GetVertexPosition(q, b);
  return (b - a).SquareNorm();
}

void KVXPolyBarCollapseBase::RefreshSquareLengths(int iEnd, const int* iBars, const int* iOthers, int iNbBars,
                                                  const int* iMoreBars, const int* iMoreOthers, int iNbMoreBars) {
  // The concrete mesh's positions read in place (the same coordinates, so the
  // same lengths), rather than through a call per bar: a vertex the live
  // flags know, as PositionOf reads it, with only the two arrays and the
  // range asked of the mesh (not every array of a KVXPolyMeshArrays).
  const double* positions = _concreteMesh ? _concreteMesh->GetVertexPositions() : nullptr;
  const unsigned char* live = positions ? _concreteMesh->GetVertexLiveFlags() : nullptr;
  const int maxVertex = live ? _concreteMesh->GetMaxVertexIndex() : 0;
  auto positionOf = [&](int iVertex) {
    if (iVertex >= 1 && iVertex <= maxVertex && live[iVertex - 1]) {
      const double* x = positions + 3u * static_cast<std::size_t>(iVertex - 1);
      return KVXMathPoint(x[0], x[1], x[2]);
    }
    KVXMathPoint p;
    _mesh->GetVertexPosition(iVertex, p);
    return p;
  };
  const KVXMathPoint end = positionOf(iEnd);
  // The heap's entries, the position table and the end's coordinates in
  // locals: a length's store into an entry could otherwise be the object's
  // fields for all the compiler knows, which it would read again each bar.
  HeapEntry* const entries = _heap->Size() > 0 ? &_heap->At(0) : nullptr;
  const int* const heapPositions = _positions.data();
  const double endX = end.GetX(), endY = end.GetY(), endZ = end.GetZ();
  // The sign of the difference does not change its square: the same value as
  // from the ends in table order, and the same operations as
  // (other - end).SquareNorm().
  auto store = [&](int iBar, double iX, double iY, double iZ) {
    const double dx = iX - endX, dy = iY - endY, dz = iZ - endZ;
    entries[heapPositions[static_cast<std::size_t>(iBar)]].squareLength = dx * dx + dy * dy + dz * dz;
  };
  auto refresh = [&](const int* iList, const int* iOtherEnds, int iCount) {
    // Other ends the live flags know, read in place by a loop without a
    // call (its values stay in registers) up to the first that is not; the
    // rest through PositionOf's rule.
    int i = 0;
    for (; i < iCount; ++i) {
      const int v = iOtherEnds[i];
      if (!(v >= 1 && v <= maxVertex && live[v - 1])) [[unlikely]]
        break;
      const double* x = positions + 3u * static_cast<std::size_t>(v - 1);
      store(iList[i], x[0], x[1], x[2]);
    }
    for (; i < iCount; ++i) {
      const KVXMathPoint other = positionOf(iOtherEnds[i]);
      store(iList[i], other.GetX(), other.GetY(), other.GetZ());
    }
  };
  refresh(iBars, iOthers, iNbBars);
  refresh(iMoreBars, iMoreOthers, iNbMoreBars);
}

void KVXPolyBarCollapseBase::PrefetchCollapse(int iKept, int iRemoved) const {
#if defined(__GNUC__)
  // The arrays are asked for anew each time: an edit may move them. A
  // prefetch never faults, so an index past a shorter array is harmless.
  const double* positions = _concreteMesh ? _concreteMesh->GetVertexPositions() : nullptr;
  const int* firstCorners = _concreteMesh ? _concreteMesh->GetFirstCorners() : nullptr;
  const int* lastCorners = _concreteMesh ? _concreteMesh->GetLastCorners() : nullptr;
  // The degeneration test and the collapse first ask whether each end is a
  // vertex: the live flags are asked for with the corner-list heads.
  const unsigned char* live = _concreteMesh ? _concreteMesh->GetVertexLiveFlags() : nullptr;
  // The tables and bounds in locals: the hook below is a call, after which
  // the compiler would read every field again.
  const int* const endSlots = _endSlots;
  const int* const heapPositions = _positions.data();
  const int heapSize = _heap->Size();
  const HeapEntry* const entries = heapSize > 0 ? &_heap->At(0) : nullptr;
  const std::size_t heapEntries = heapSize > 0 ? static_cast<std::size_t>(heapSize) : 0u;
  const unsigned int maxVertex = _maxVertexIndex > 0 ? static_cast<unsigned int>(_maxVertexIndex) : 0u;
  const bool hook = !_vertexDataInRecords;
  // The records' place and bounds, and whether the mesh's arrays are there
  // (all of them, on the concrete mesh), in locals: tested once a vertex
  // rather than read again from the objects after each call of the hook.
  const KVXPolyDecimateVAttBars::PrefetchView records = _vertexRecords->GetPrefetchView();
  const bool hasRecords = records.slots != nullptr;
  const bool hasArrays = positions && firstCorners && lastCorners && live;
  auto vertex = [&](int iVertex) {
    // One unsigned test: 0 and negative indices wrap past the bound.
    const unsigned int i = static_cast<unsigned int>(iVertex) - 1u;
    if (i >= maxVertex) return;
    if (hasRecords) records.Prefetch(iVertex);
    // Not made when the data lie in the records (the quadric collapser),
    // but kept: the function compiled without this call made a decimation of
    // a 51K-triangle torus about twice as slow (GCC 12).
    if (hook) PrefetchVertexData(iVertex);
    if (hasArrays) {
      // A position takes 24 bytes: one in four ends in the next line, which
      // its last coordinate's hint asks for (the same line for the others).
      __builtin_prefetch(positions + 3u * i);
      __builtin_prefetch(positions + 3u * i + 2u);
      __builtin_prefetch(firstCorners + i);
      __builtin_prefetch(lastCorners + i);
      __builtin_prefetch(live + i);
    }
  };
  // Bars 1 to n: both tables hold n + 1 slots per bar number.
  const std::size_t nbKnown = std::min(_positions.size(), _nbEndSlots / 2u);
  auto known = [&](int iBar) { return iBar >= 1 && static_cast<std::size_t>(iBar) < nbKnown; };
  // The bars of the heap's top two children (their table lines first, then
  // their ends), and the bars at either end of the collapsing bar (with that
  // end): each list is made once, the first hints made on the way.
  int topBars[2];
  int nbTopBars = 0;
  for (int position = 1; position <= 2 && position < heapSize; ++position) {
    const int e = entries[position].bar;
    if (known(e)) topBars[nbTopBars++] = e;
  }
  // The end bars are gathered once, with their end (past a crowded fan's
  // first ones there are no hints: they are only hints); their table lines
  // are asked for as they are gathered, all before what they lead to, so
  // that their misses overlap. The collapsing bar, on both lists, is left
  // out: its entry is the top, and its ends were hinted a step ago as the
  // likely next bar's (or are read right now, their lists below).
  const int topBar = heapSize > 0 ? entries[0].bar : 0;
  constexpr int kMostHinted = 64;
  int hintedEnds[kMostHinted];
  int hintedBars[kMostHinted];
  int nbHinted = 0;
  for (int k = 0; k < nbTopBars; ++k) __builtin_prefetch(endSlots + 2u * static_cast<std::size_t>(topBars[k]));
  for (const int end : {iKept, iRemoved}) {
    const int* bars = _vertexRecords->GetBars(end);
    const int nbBars = _vertexRecords->GetNbBars(end);
    for (int k = 0; k < nbBars && nbHinted < kMostHinted; ++k) {
      const int e = bars[k];
      if (!known(e) || e == topBar) continue;
      __builtin_prefetch(endSlots + 2u * static_cast<std::size_t>(e));
      __builtin_prefetch(heapPositions + static_cast<std::size_t>(e));
      hintedEnds[nbHinted] = end;
      hintedBars[nbHinted++] = e;
    }
  }
  // The next collapse most likely takes one of the top's two children.
  for (int k = 0; k < nbTopBars; ++k) {
    const std::size_t i = 2u * static_cast<std::size_t>(topBars[k]);
    vertex(endSlots[i]);
    vertex(endSlots[i + 1u]);
  }
  for (int k = 0; k < nbHinted; ++k) {
    const std::size_t e = static_cast<std::size_t>(hintedBars[k]);
    // One unsigned test: a negative position wraps past the size.
    const std::size_t position = static_cast<unsigned int>(heapPositions[e]);
    if (position < heapEntries) {
      __builtin_prefetch(entries + position);
      // The re-costing compares the entry with its parent first, then, when
      // it does not rise, with its children (one line holds both), as does
      // the sinking of the item a removal moves in.
      if (position >= 1) __builtin_prefetch(entries + (position - 1) / 2);
      if (2 * position + 1 < heapEntries) __builtin_prefetch(entries + 2 * position + 1);
    }
    const int first = endSlots[2u * e], second = endSlots[2u * e + 1u];
    vertex(first == hintedEnds[k] ? second : first);
  }
#else
  (void)iKept;
  (void)iRemoved;
#endif
}

inline int KVXPolyBarCollapseBase::LikelyNextBar() const {
  const int size = _heap ? _heap->Size() : 0;
  if (size < 2) return 0;
  if (size < 3) return _heap->GetNum(1).bar;
  return KVXPolyBarCollapseHeapOrder::CompareEntries(_heap->GetNum(2), _heap->GetNum(1)) < 0 ? _heap->GetNum(2).bar
                                                                                             : _heap->GetNum(1).bar;
}

void KVXPolyBarCollapseBase::PrefetchNextBarLists() const {
  const int e = LikelyNextBar();
  int p = 0, q = 0;
  Ends(e, p, q);
  _vertexRecords->PrefetchBars(p);
  _vertexRecords->PrefetchBars(q);
#if defined(__GNUC__)
  // The next step's hints read the ends of the top's two children then,
  // which mostly are among the four grandchildren now.
  for (int position = 3; position <= 6 && position < _heap->Size(); ++position) {
    const std::size_t bar = static_cast<std::size_t>(_heap->GetNum(position).bar);
    if (2u * bar + 1u < _nbEndSlots) __builtin_prefetch(&_endSlots[2u * bar]);
  }
#endif
}

void KVXPolyBarCollapseBase::PrefetchNextEndBars() const {
#if defined(__GNUC__)
  // The bar update after the collapse moves the heap's last entries (the
  // removal of the top and the drops of duplicated bars): their line is
  // asked for now, a collapse ahead of them (clamped: a hint never faults).
  if (_heap) {
    __builtin_prefetch(&_heap->At(std::max(_heap->Size() - 1, 0)));
    __builtin_prefetch(&_heap->At(std::max(_heap->Size() - 3, 0)));
  }
  const int e = LikelyNextBar();
  int p = 0, q = 0;
  Ends(e, p, q);
  // At most 32 bars an end (PrefetchCollapse hints 64 over both).
  constexpr int kMostHinted = 32;
  // Bars 1 to n: both tables hold n + 1 slots per bar number. The tables and
  // the bound in locals, one unsigned test a bar (0 and negative numbers
  // wrap past it).
  const std::size_t nbKnown = std::min(_positions.size(), _nbEndSlots / 2u);
  if (nbKnown < 2u) return;
  const std::size_t lastKnown = nbKnown - 1u;
  const int* const endSlots = _endSlots;
  const int* const positions = _positions.data();
  for (const int end : {p, q}) {
    const int* bars = _vertexRecords->GetBars(end);
    const int nbBars = std::min(_vertexRecords->GetNbBars(end), kMostHinted);
    for (int k = 0; k < nbBars; ++k) {
      const std::size_t bar = static_cast<std::size_t>(bars[k]);
      if (bar - 1u < lastKnown) {
        __builtin_prefetch(endSlots + 2u * bar);
        __builtin_prefetch(positions + bar);
      }
    }
  }
#endif
}

inline bool KVXPolyBarCollapseBase::HintsNextFarEnds() const {
  // On a heap of fewer bars the data mostly stay in the caches, and the
  // hints cost more than they save (51K triangles, 77K bars: about 5%
  // slower; 307K triangles, 461K bars: about 4% faster).
  constexpr unsigned int kLeastBars = 1u << 18;
  return _concreteMesh && _vertexDataInRecords && _heap && _heap->GetCapacity() >= kLeastBars;
}

void KVXPolyBarCollapseBase::PrefetchNextFarEnds() const {
#if defined(__GNUC__)
  if (!HintsNextFarEnds()) return;
  const KVXPolyDecimateVAttBars::PrefetchView records = _vertexRecords->GetPrefetchView();
  const double* const positions = _concreteMesh->GetVertexPositions();
  const unsigned char* const live = _concreteMesh->GetVertexLiveFlags();
  if (!records.slots || !positions || !live) return;
  const int e = LikelyNextBar();
  int p = 0, q = 0;
  Ends(e, p, q);
  // Bars 1 to n: the ends table holds n + 1 slots per bar number (0 and
  // negative numbers wrap past the bound).
  const std::size_t nbKnown = _nbEndSlots / 2u;
  if (nbKnown < 2u) return;
  const std::size_t lastKnown = nbKnown - 1u;
  const int* const endSlots = _endSlots;
  const unsigned int maxVertex = _maxVertexIndex > 0 ? static_cast<unsigned int>(_maxVertexIndex) : 0u;
  // As many bars an end as PrefetchNextEndBars hints.
  constexpr int kMostHinted = 32;
  for (const int end : {p, q}) {
    const int* bars = _vertexRecords->GetBars(end);
    const int nbBars = std::min(_vertexRecords->GetNbBars(end), kMostHinted);
    for (int k = 0; k < nbBars; ++k) {
      const std::size_t bar = static_cast<std::size_t>(bars[k]);
      if (bar - 1u >= lastKnown) continue;
      const int first = endSlots[2u * bar], second = endSlots[2u * bar + 1u];
      const int other = first == end ? second : first;
      const unsigned int i = static_cast<unsigned int>(other) - 1u;
      if (i >= maxVertex) continue;
      records.Prefetch(other);
      __builtin_prefetch(positions + 3u * i);
      __builtin_prefetch(positions + 3u * i + 2u);
      __builtin_prefetch(live + i);
    }
  }
#endif
}

unsigned KVXPolyBarCollapseBase::SetLeastBarsWalkedAhead(unsigned iLeastBars) {
  return gLeastBarsWalkedAhead.exchange(iLeastBars);
}

inline bool KVXPolyBarCollapseBase::WalksFansAhead() const {
  return _concreteMesh && _heap && _heap->GetCapacity() >= gLeastBarsWalkedAhead.load(std::memory_order_relaxed);
}

void KVXPolyBarCollapseBase::StartFanWalkAhead() {
  _nbAhead = 0;
  if (!WalksFansAhead()) return;
  const unsigned char* live = _concreteMesh->GetVertexLiveFlags();
  const int* first = _concreteMesh->GetFirstCorners();
  const int* corners = _concreteMesh->GetCornerVertices();
  const int* next = _concreteMesh->GetNextCorners();
  const int maxTriangle = _concreteMesh->GetMaxTriangleIndex();
  if (!live || !first || !corners || !next || maxTriangle < 1 || maxTriangle > INT32_MAX / 3) return;
  _aheadCornerSlots = 3 * maxTriangle;
  _aheadLive = live;
  _aheadFirst = first;
  _aheadCornerArray = corners;
  _aheadNext = next;
  int ends[2] = {0, 0};
  Ends(LikelyNextBar(), ends[0], ends[1]);
  if (ends[0] == 0 || ends[1] == 0 || ends[0] == ends[1]) return;
  for (const int v : ends) AddFanWalkedAhead(v);
  // Their heads were asked for at the start of the step: read now, and the
  // first links asked for.
  AdvanceFanWalk();
}

void KVXPolyBarCollapseBase::AddFanWalkedAhead(int iVertex) {
  if (iVertex < 1 || iVertex > _maxVertexIndex || iVertex > _concreteMesh->GetMaxVertexIndex()) return;
#if defined(__GNUC__)
  __builtin_prefetch(_aheadFirst + (iVertex - 1));
  __builtin_prefetch(_aheadLive + (iVertex - 1));
#endif
  _aheadVertices[_nbAhead] = iVertex;
  _aheadCorners[_nbAhead++] = kFromHead;
}

void KVXPolyBarCollapseBase::GuessFansWalkedAhead() {
  if (_nbAhead != 2 || !_concreteMesh) return;
  int shared[2] = {0, 0};
  const int nbShared = SharedNeighbours(_aheadVertices[0], _aheadVertices[1], shared);
  for (int i = 0; i < nbShared; ++i) AddFanWalkedAhead(shared[i]);
}

void KVXPolyBarCollapseBase::AdvanceFanWalk() {
  if (_nbAhead == 0 || !_concreteMesh) return;
  // The arrays of the start: the collapse made after it only relinks and
  // empties slots (no array grows), and an array read that moved (a
  // collapser's hook that edited the mesh) ends the walk, or the list.
  if (_concreteMesh->GetNextCorners() != _aheadNext) {
    _nbAhead = 0;
    return;
  }
  const int* corners = _aheadCornerArray;
  const int* next = _aheadNext;
  const int* first = _aheadFirst;
  const unsigned char* live = _aheadLive;
  // Each list one link on, the lines of the link reached asked for; a corner
  // out of the slots of the start ends the list.
  bool any = false;
  int headsMoved = -1;
  for (int i = 0; i < _nbAhead; ++i) {
    int c = _aheadCorners[i];
    if (c == kFromHead) {
      const int v = _aheadVertices[i];
      if (headsMoved < 0)
        headsMoved = _concreteMesh->GetFirstCorners() != first || _concreteMesh->GetVertexLiveFlags() != live ? 1 : 0;
      c = headsMoved == 0 && live[v - 1] ? first[v - 1] : -1;
    } else if (c >= 0) {
      c = next[c];
    } else {
      continue;
    }
    if (c < 0 || c >= _aheadCornerSlots) c = -1;
    _aheadCorners[i] = c;
    if (c < 0) continue;
    any = true;
#if defined(__GNUC__)
    // The corner's line holds its triangle's other corners but at a line's
    // end.
    __builtin_prefetch(next + c);
    __builtin_prefetch(corners + c);
#endif
  }
  if (!any) _nbAhead = 0;
}

bool KVXPolyBarCollapseBase::IsOnBodyVertex(int iVertex) const {
  if (!_cellLayer) return false;
  const KVXPolyCell* cell = _cellLayer->Get(iVertex);
  return cell && cell->GetDimension() == 0;
}

KVXResult KVXPolyBarCollapseBase::CollapseNextBar(int& oNbRemovedTriangles, int& oRemovedVertex) {
  oNbRemovedTriangles = 0;
  oRemovedVertex = 0;
  if (!_mesh || !_vertexRecords || !_collapseOper || !_barBuilder || !_heap || _heap->Size() == 0) return KVX_E_FAIL;
  // A walk ahead lives within the step that started it.
  _nbAhead = 0;
  const HeapEntry top = _heap->GetNum(0);
  int a = 0, b = 0;
  Ends(top.bar, a, b);
  if (a == 0 || b == 0 || a == b) return KVX_E_FAIL;
  PrefetchCollapse(a, b);

  bool boundaryA = _vertexRecords->IsBoundaryVertex(a);
  bool boundaryB = _vertexRecords->IsBoundaryVertex(b);
  bool cornerA = IsOnBodyVertex(a);
  bool cornerB = IsOnBodyVertex(b);
  // The bar collapses into a: exchange the ends when b must survive.
  if ((!boundaryA && boundaryB && !cornerA) || ((boundaryA || !boundaryB) && !cornerA && cornerB)) {
    std::swap(a, b);
    std::swap(boundaryA, boundaryB);
    std::swap(cornerA, cornerB);
  }

  KVXResult collapsed = KVX_S_OK;
  const bool refused = (cornerA && cornerB) || WouldDegenerate(a, b);
  PrefetchNextEndBars();
  if (!refused) {
    // Asked here first: most heaps are not walked ahead, and need no call
    // (the step began with no walk).
    if (WalksFansAhead()) StartFanWalkAhead();
    KVXMathPoint target;
    ComputePosition(a, b, target);
    if (!(boundaryA && boundaryB) || CheckBoundaryDeviation(a, b, target)) {
      _collapseOper->SetBarToCollapse(a, b, target);
      _collapseOper->SetVertexHoleStatus(boundaryA, boundaryB);
      collapsed = _collapseOper->Run();
      GuessFansWalkedAhead();
      int t1 = 0, t2 = 0, v1 = 0, v2 = 0, count = 0;
      _collapseOper->GetCollapseResults(t1, t2, v1, v2, count);
      oNbRemovedTriangles = count;
      if (count != 0) {
        oRemovedVertex = b;
        _mesh->SetVertexPosition(a, target);
        MergeVertexData(a, b);
        _collapsedTriangles = count;
        _collapsedOpposite[0] = v1;
        _collapsedOpposite[1] = v2;
        _collapsedInterior = !boundaryA && !boundaryB;
        UpdateBarsAfterCollapse(top.bar, a, b);
        _collapsedTriangles = -1;
      }
    }
  }
  if (oNbRemovedTriangles == 0) PunishTopBar(top);
  // A refusal is no failure, but memory running out inside the collapse is:
  // the caller must hear of it rather than see one more refused bar.
  return collapsed == KVX_E_OUTOFMEMORY ? collapsed : KVX_S_OK;
}

int KVXPolyBarCollapseBase::SharedNeighbours(int iKept, int iRemoved, int oShared[2]) const {
  const int* keptBars = _vertexRecords->GetBars(iKept);
  const int* removedBars = _vertexRecords->GetBars(iRemoved);
  if (!keptBars || !removedBars) return 0;
  // The ends table in locals, and bars 1 to mostBar (both of whose end slots
  // lie below _nbEndSlots) told by one unsigned test: 0 and negative bars
  // wrap past it.
  const int* const endSlots = _endSlots;
  const std::size_t mostBar = _nbEndSlots >= 2u ? (_nbEndSlots - 2u) / 2u : 0u;
  auto farEnd = [endSlots, mostBar](int iBar, int iEnd) {
    if (static_cast<std::size_t>(static_cast<unsigned>(iBar) - 1u) >= mostBar) return 0;
    const std::size_t i = 2u * static_cast<std::size_t>(iBar);
    const int first = endSlots[i], second = endSlots[i + 1u];
    return first == iEnd ? second : first;
  };
  // Past a crowded fan's first ones the guess gives up: it is only a guess.
  constexpr int kMostRead = 32;
  int keptEnds[kMostRead];
  const int nbKept = std::min(_vertexRecords->GetNbBars(iKept), kMostRead);
  for (int i = 0; i < nbKept; ++i) keptEnds[i] = farEnd(keptBars[i], iKept);
  const int nbRemoved = std::min(_vertexRecords->GetNbBars(iRemoved), kMostRead);
  int n = 0;
  for (int i = 0; i < nbRemoved && n < 2; ++i) {
    const int x = farEnd(removedBars[i], iRemoved);
    if (x == 0 || x == iKept || x == iRemoved) continue;
    if (std::find(keptEnds, keptEnds + nbKept, x) != keptEnds + nbKept) oShared[n++] = x;
  }
  return n;
}

bool KVXPolyBarCollapseBase::WouldDegenerate(int iKept, int iRemoved) {
  if (_concreteMesh) {
    // The same questions, answered from the concrete mesh's corner arrays.
    const KVXPolyDecimateCornerView view(*_concreteMesh);
    // The walk below follows the kept vertex's corner list, the collapse
    // then the removed vertex's and takes the bar's triangles out of the
    // lists of their third corners c and d. Those are guessed beforehand
    // from the bar lists (a contiguous read), so that all four lists are
    // asked for side by side and their misses overlap, rather than the kept
    // list's chain first and the others only once c and d are read from it.
    int warmed[4] = {iKept, iRemoved, 0, 0};
    const int nbGuessed = SharedNeighbours(iKept, iRemoved, warmed + 2);
    // The likely next bar's lists come while the fans are walked.
    PrefetchNextBarLists();
    view.WarmFans(warmed, 2 + nbGuessed);
    int t1 = 0, t2 = 0;
    if (!view.GetBarTriangles(iKept, iRemoved, t1, t2)) return false;
    const int c = view.ThirdCorner(t1, iKept, iRemoved), d = view.ThirdCorner(t2, iKept, iRemoved);
    // A third corner the guess missed is asked for now.
    {
      int missed[2];
      int nbMissed = 0;
      for (const int v : {c, d})
        if (v != 0 && std::find(warmed + 2, warmed + 2 + nbGuessed, v) == warmed + 2 + nbGuessed)
          missed[nbMissed++] = v;
      if (nbMissed > 0) view.WarmFans(missed, nbMissed);
    }
    for (const int v : {c, d}) {
      if (v == 0 || !_vertexRecords->IsBoundaryVertex(v)) continue;
      bool other = false;
      if (view.IsVertex(v)) view.ForEachTriangle(v, [&](int t) { other = other || (t != t1 && t != t2); });
      if (!other) return true;
    }
    if (c == 0 || d == 0) return false;
    if (c == d) return true;
    return view.IsTetrahedronBarFromEnds(iKept, iRemoved, c, d);
  }
  PrefetchNextBarLists();
  int t1 = 0, t2 = 0;
  if (_mesh->GetBarTriangles(iKept, iRemoved, t1, t2) < 0) return false;
  const int c = KVXPolyThirdCorner(*_mesh, t1, iKept, iRemoved), d = KVXPolyThirdCorner(*_mesh, t2, iKept, iRemoved);
  // A vertex of the bar's triangles that has no other triangle would be left
  // bare. Only a boundary vertex can have so few triangles.
  for (const int v : {c, d}) {
    if (v == 0 || !_vertexRecords->IsBoundaryVertex(v)) continue;
    _mesh->GetTrianglesAroundVertex(v, _scratchTriangles);
    bool other = false;
    for (const int t : _scratchTriangles) other = other || (t != t1 && t != t2);
    if (!other) return true;
  }
  if (c == 0 || d == 0) return false;
  // The bar's two triangles are one triangle twice: the collapse would wipe both.
  if (c == d) return true;
  return KVXPolyIsTetrahedronBar(*_mesh, iKept, iRemoved, c, d, _scratchTriangles);
}

void KVXPolyBarCollapseBase::PunishTopBar(const HeapEntry& iTop) {
  if (!_heap) return;
  const float c = std::max(iTop.cost, 0.0f);
  float punished = static_cast<float>(static_cast<double>(c + c) + 0.001);
  if (static_cast<double>(punished) > KVXMathInfinite) punished = static_cast<float>(KVXMathInfinite);
  Recost(HeapPosition(iTop.bar), punished);
}

bool KVXPolyBarCollapseBase::CheckBoundaryDeviation(int iKept, int iRemoved, const KVXMathPoint& iTarget) const {
  if (!_mesh || !_topoUtil || iKept == 0 || iRemoved == 0) return true;
  // No finite distance exceeds the infinite tolerance: spare the hole walk.
  if (!(_boundaryTolerance < KVXMathInfinite)) return true;
  const int h1 = _topoUtil->GetNextHoleVertex(iKept, iRemoved);
  const int h2 = _topoUtil->GetNextHoleVertex(iRemoved, iKept);
  if (h1 == 0 || h2 == 0) return true;
  KVXMathPoint pa, pb, p1, p2;
  _mesh->GetVertexPosition(iKept, pa);
  _mesh->GetVertexPosition(iRemoved, pb);
  _mesh->GetVertexPosition(h1, p1);
  _mesh->GetVertexPosition(h2, p2);
  if (iTarget.SquareDistanceTo(p1) > KVXPolyDistanceSquareEpsilon) {
    if (DistanceToLine(pa, p1, iTarget) > _boundaryTolerance || DistanceToLine(pb, p1, iTarget) > _boundaryTolerance)
      return false;
  }
  if (iTarget.SquareDistanceTo(p2) > KVXPolyDistanceSquareEpsilon) {
    if (DistanceToLine(pa, iTarget, p2) > _boundaryTolerance || DistanceToLine(pb, iTarget, p2) > _boundaryTolerance)
      return false;
  }
  return true;
}

inline bool KVXPolyBarCollapseBase::StaysInterior(int iVertex) const {
  // The boundary answer counts, over the vertex's triangles, how often each
  // other vertex is met: a boundary vertex meets one of them once. The
  // collapse of (kept, removed) drops the k removed triangles on the vertex
  // and renames removed to kept in its others, so kept is then met
  // n(kept) + n(removed) - 2k times and every other vertex as often as
  // before. On an interior vertex n(kept) and n(removed) are 0 or at least 2
  // (and k is 0 when either is 0): with k at most 1 no count becomes 1, and
  // the vertex stays interior. Only the concrete mesh is known to answer by
  // that count, and only the platform's collapse to change nothing else.
  if (!_concreteMesh || !_plainCollapseOper || _collapsedTriangles < 1 || _collapsedTriangles > 2) return false;
  int onVertex = 0;
  for (int i = 0; i < _collapsedTriangles; ++i) onVertex += _collapsedOpposite[i] == iVertex ? 1 : 0;
  return onVertex <= 1 && _vertexRecords->IsKnownInterior(iVertex);
}

void KVXPolyBarCollapseBase::UpdateBarsAfterCollapse(int iBar, int iKept, int iRemoved) {
  if (!_mesh || !_heap || !_barBuilder || !_vertexRecords) return;
  const int* removedBars = _vertexRecords->GetBars(iRemoved);
  const int nbRemovedBars = _vertexRecords->GetNbBars(iRemoved);
  if (!_vertexRecords->GetBars(iKept) || !removedBars) return;
#if defined(__GNUC__)
  // The removal of the top below moves the heap's last entry to the top (and
  // the drops of duplicated bars the entries before it): their line, asked
  // for before the collapse (PrefetchNextEndBars), is asked for again, and
  // the position slots those moves write, of the last three entries' bars.
  // A hint: the indices are clamped, and a prefetch never faults.
  {
    const int size = _heap->Size();
    __builtin_prefetch(&_heap->At(std::max(size - 1, 0)));
    const std::size_t nbPositions = _positions.size();
    for (int k = 1; k <= 3 && k <= size; ++k) {
      const std::size_t bar = static_cast<std::size_t>(static_cast<unsigned>(_heap->At(size - k).bar));
      __builtin_prefetch(_positions.data() + (bar < nbPositions ? bar : 0u));
    }
  }
#endif

  auto otherEnd = [&](int iEdge, int iEnd) {
    int p = 0, q = 0;
    Ends(iEdge, p, q);
    return p == iEnd ? q : p;
  };

  // The ends table is read once a bar: the removed vertex's bars (but the
  // collapsed one) are re-ended to the kept vertex and their far ends noted,
  // then the kept vertex's bars' far ends; the passes below take them from
  // these lists. The far end of a removed bar is the same seen from the
  // removed vertex before its re-ending (whose bar list is asked for now:
  // the bars that duplicate one of the kept vertex's are dropped from it
  // below) and from the kept one after.
  // The lists only grow (each holds at most its vertex's bars).
  auto room = [](std::vector<int>& ioList, int iCount) -> int* {
    if (ioList.size() < static_cast<std::size_t>(iCount)) ioList.resize(static_cast<std::size_t>(iCount));
    return ioList.data();
  };
  int* const movedBars = room(_removedBars, nbRemovedBars);
  int* const movedOthers = room(_removedOthers, nbRemovedBars);
  int nbMovedBars = 0;
  // The lists asked for are those of the far ends whose bar duplicates one of
  // the kept vertex's and is dropped below: the vertices opposite the bar in
  // the collapsed triangles, when the collapse named them, else every far
  // end (each ask reads the far end's record).
  const bool oppositeKnown = _collapsedTriangles >= 1 && _collapsedTriangles <= 2;
  if (oppositeKnown)
    for (int i = 0; i < _collapsedTriangles; ++i) _vertexRecords->PrefetchBars(_collapsedOpposite[i]);
  for (int i = 0; i < nbRemovedBars; ++i) {
    const int e = removedBars[i];
    if (e == iBar) continue;
    int p = 0, q = 0;
    Ends(e, p, q);
    const int first = p == iRemoved ? iKept : p, second = q == iRemoved ? iKept : q;
    const int x = first == iKept ? second : first;
    if (!oppositeKnown) _vertexRecords->PrefetchBars(x);
    SetEnds(e, first, second);
    movedBars[nbMovedBars] = e;
    movedOthers[nbMovedBars++] = x;
  }
  const int* keptBars = _vertexRecords->GetBars(iKept);
  const int nbKeptBars = _vertexRecords->GetNbBars(iKept);
  int* const oldBars = room(_oldBars, nbKeptBars);
  int* const oldNeighbours = room(_oldNeighbours, nbKeptBars);
  int nbOldBars = 0;
  for (int i = 0; i < nbKeptBars; ++i) {
    const int e = keptBars[i];
    if (e == iBar) continue;
    oldBars[nbOldBars] = e;
    oldNeighbours[nbOldBars++] = otherEnd(e, iKept);
  }
  // The kept vertex moved: its bars, old and new, change length.
  RefreshSquareLengths(iKept, oldBars, oldNeighbours, nbOldBars, movedBars, movedOthers, nbMovedBars);
  AdvanceFanWalkAhead();

  // Asked here first: on most heaps there is nothing to hint, and no call.
  if (HintsNextFarEnds()) PrefetchNextFarEnds();
  _heap->Remove(0);
  DropBar(iBar);
  AdvanceFanWalkAhead();

  _vertexRecords->ResetBoundaryFlag(iKept);
  // The list is rebuilt below in its own block.
  _vertexRecords->EmptyBarsKeepingBlock(iKept);

  // Two interior ends merged over two triangles with different third
  // vertices c and d, by the platform's collapse on the concrete mesh: every
  // bar of the kept vertex stays, and the kept vertex stays interior. A bar
  // (kept, x) lay on a triangle of the kept vertex; one that is not one of
  // the two removed survives the collapse, and each removed one holds x only
  // for x = c (or d), which the interior kept vertex met at least twice, so
  // on a second triangle, not the other removed one (c is not d). Its
  // boundary answer then follows as below. Neither needs the link.
  const bool interiorMerge = _concreteMesh && _plainCollapseOper && _collapsedInterior && _collapsedTriangles == 2 &&
                             _collapsedOpposite[0] != _collapsedOpposite[1];

  // Whether the kept vertex still makes a bar with x. On the concrete mesh
  // its link (the other vertices of its triangles), read once from the corner
  // lists, answers as the mesh's IsBar would for each x.
  // A crowded fan (past the buffer) asks the mesh.
  constexpr int kMostLinkEnds = KVXPolyDecimateCornerView::kMostEnds;
  int link[kMostLinkEnds];
  int nbLinkEnds = 0;
  bool fromLink = false;
  if (interiorMerge) {
    _vertexRecords->RememberBoundary(iKept, false);
  } else if (_concreteMesh) {
    const KVXPolyDecimateCornerView view(*_concreteMesh);
    fromLink = true;
    if (view.IsVertex(iKept))
      view.ForEachCorner(iKept, [&](int iNext, int iPrevious) {
        if (nbLinkEnds + 2 > kMostLinkEnds) {
          fromLink = false;
          return;
        }
        link[nbLinkEnds++] = iNext;
        link[nbLinkEnds++] = iPrevious;
      });
  }
  // The same link gives the kept vertex's boundary answer, which the
  // re-costing below asks first (the mesh does not change before). After an
  // interior merge the kept vertex meets each other vertex w
  // n_kept(w) + n_removed(w) times, less 2 for c and d, which both ends met
  // at least twice; no count is 1, so it is interior (remembered above).
  if (fromLink) {
    const int once = KVXPolyDecimateCornerView::EndMetOnce(link, nbLinkEnds);
    if (once >= 0) _vertexRecords->RememberBoundary(iKept, once == 1);
  }
  AdvanceFanWalkAhead();
  auto stillBar = [&](int x) {
    if (!fromLink) return _mesh->IsBar(iKept, x);
    return x != iKept && std::find(link, link + nbLinkEnds, x) != link + nbLinkEnds;
  };

  // A bar of the kept vertex dropped here may be one of the removed vertex's
  // too (a repeated bar): the removed vertex's bars are then read again from
  // its list and the table, as they now are.
  bool droppedOld = false;
  // After an interior merge every bar stays: the list gets them all at once.
  if (interiorMerge) _vertexRecords->AddBars(iKept, oldBars, nbOldBars);
  for (int i = 0; !interiorMerge && i < nbOldBars; ++i) {
    const int e = oldBars[i];
    const int x = oldNeighbours[i];
    if (stillBar(x)) {
      _vertexRecords->AddBar(iKept, e);
    } else {
      droppedOld = true;
      _vertexRecords->RemoveBar(x, e);
      _heap->BuggyRemove(HeapPosition(e));
      DropBar(e);
    }
  }
  AdvanceFanWalkAhead();

  auto moveBar = [&](int e, int x) {
    if (std::find(oldNeighbours, oldNeighbours + nbOldBars, x) != oldNeighbours + nbOldBars) {
      // It duplicates a bar of the kept vertex: x lost triangles, and its
      // boundary answer is asked again unless it is known to hold.
      if (!StaysInterior(x)) _vertexRecords->ResetBoundaryFlag(x);
      _vertexRecords->RemoveBar(x, e);
      _heap->BuggyRemove(HeapPosition(e));
      DropBar(e);
    } else {
      _vertexRecords->AddBar(iKept, e);
    }
  };
  if (!droppedOld) {
    for (int i = 0; i < nbMovedBars; ++i) moveBar(movedBars[i], movedOthers[i]);
  } else {
    for (int i = 0; i < nbRemovedBars; ++i) {
      const int e = removedBars[i];
      if (e == iBar) continue;
      moveBar(e, otherEnd(e, iKept));
    }
  }

  _vertexRecords->ResetBoundaryFlag(iRemoved);
  _vertexRecords->ClearBars(iRemoved);
  // A kept vertex left without bars gives its block back.
  if (_vertexRecords->GetNbBars(iKept) == 0) _vertexRecords->ClearBars(iKept);
  AdvanceFanWalkAhead();

  // Every cost first, then the heap: the costs read only the vertex data, so
  // their memory reads overlap instead of waiting behind each heap step.
  // The scratch lists only grow, like those above (a list resized to each
  // collapse's count would fill its new slots first).
  const int* newBars = _vertexRecords->GetBars(iKept);
  const int nbNewBars = _vertexRecords->GetNbBars(iKept);
  const std::size_t nbNew = static_cast<std::size_t>(nbNewBars);
  if (_newCosts.size() < nbNew) _newCosts.resize(nbNew);
  int* const newEnds = room(_newEnds, 2 * nbNewBars);
  float* const newCosts = _newCosts.data();
  for (int i = 0; i < nbNewBars; ++i) {
    int p = 0, q = 0;
    Ends(newBars[i], p, q);
    newEnds[2 * i] = p;
    newEnds[2 * i + 1] = q;
  }
  ComputeCosts(newEnds, nbNewBars, newCosts);
  AdvanceFanWalkAhead();
  for (int i = 0; i < nbNewBars; ++i) Recost(HeapPosition(newBars[i]), newCosts[i]);
  AdvanceFanWalkAhead();
}
