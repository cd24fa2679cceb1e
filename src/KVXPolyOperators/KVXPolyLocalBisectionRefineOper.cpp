/*
 * Refines listed triangles by cutting each at its longest bar, together with the triangles that
 * share the bar. The public runs lead to DoRun, which fetches the mesh's layers, builds the
 * visited set, bar iterator and split recorder, and hands each unvisited triangle to one of two
 * engines. KVXPolyMeshBisector is driven through the adaptors below; RefineObsolete works through
 * the two Bisect methods. Both engines feed the same visited set and refine map. These run members
 * are set up and torn down by DoRun, so an operator can serve one run at a time.
 */
#include "KVXPolyLocalBisectionRefineOper.h"

#include <algorithm>
#include <new>
#include <vector>

#include "KVXIPolyMeshObserver.h"
#include "KVXPolyBisectTriangleOper.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshBisector.h"
#include "KVXPolyRunGuard.h"

namespace {

// Compares squared distances, so no square root is needed per bar. With iLength 2 the limit is 4:
// ends at (0, 0, 0) and (3, 4, 0) give 25 and pass, while ends exactly 2 apart give 4 and are
// refused.
class LengthFilter : public KVXPolyLocalBisectionRefineOper::BarFilter {
 public:
  // Takes over the caller's reference on iPositions: there is no AddRef here, yet the destructor
  // releases it.
  LengthFilter(KVXIPolySurfaceVertexPositionConstLayer* iPositions, double iLength)
      : _positions(iPositions), _squaredLength(iLength * iLength) {}
  ~LengthFilter() override { KVXPolyReleasePtr(_positions); }
  LengthFilter(const LengthFilter&) = delete;
  LengthFilter& operator=(const LengthFilter&) = delete;

  bool IsBarToSplit(int iVertex1, int iVertex2) override {
    KVXMathPoint p1, p2;
    // A bar with an unreadable end is refused, which makes the bisector drop its whole chain and
    // answer KVX_S_FALSE rather than a failure.
    if (_positions->Get(iVertex1, p1) < 0 || _positions->Get(iVertex2, p2) < 0) return false;
    return p1.SquareDistanceTo(p2) > _squaredLength;
  }

 private:
  KVXIPolySurfaceVertexPositionConstLayer* _positions;
  double _squaredLength;
};

// The operator's filter and calculator seen as the bisector's: the mesh, the
// squared length and the layer the bisector passes are not needed by them.
class FilterAdaptor : public KVXPolyMeshBisector::BarFilter {
 public:
  // Only borrows the filter, which must stay alive until the run is over.
  explicit FilterAdaptor(KVXPolyLocalBisectionRefineOper::BarFilter& iFilter) : _filter(iFilter) {}
  bool IsBarToSplit(KVXIPolyMesh&, int iVertex1, int iVertex2, double) override {
    return _filter.IsBarToSplit(iVertex1, iVertex2);
  }

 private:
  KVXPolyLocalBisectionRefineOper::BarFilter& _filter;
};

class CalculatorAdaptor : public KVXPolyMeshBisector::SplitVertexCalculator {
 public:
  explicit CalculatorAdaptor(KVXPolyLocalBisectionRefineOper::SplitVertexCalculator& iCalculator)
      : _calculator(iCalculator) {}
  virtual ~CalculatorAdaptor() = default;
  // The bisector passes oPoint in as (0, 0, 0), so a calculator that writes nothing puts the new
  // vertex at the origin.
  void CalculateSplitVertex(KVXIPolySurfaceVertexPositionLayer&, int iVertex1, int iVertex2,
                            KVXMathPoint& oPoint) override {
    _calculator.CalculateSplitVertex(iVertex1, iVertex2, oPoint);
  }

 private:
  KVXPolyLocalBisectionRefineOper::SplitVertexCalculator& _calculator;
};

// Records the splits the mesh makes while the newer engine runs.
class SplitRecorder : public KVXIPolyMeshObserver {
 public:
  // Keeps references to a set and a map it does not own, so it must be unregistered before either
  // is destroyed.
  SplitRecorder(KVXHTable_D<int, KVXHTableOfIntToInt::Hash>& ioVisited, KVXPolyRefineMap& ioMap)
      : _visited(ioVisited), _map(ioMap) {}

  KVXResult ReactToSplitTriangle(int iTriangle, int iTriangle1, int iTriangle2) override {
    // Marking the parent lets DoRun skip a listed triangle that was already cut as the neighbour
    // of an earlier one.
    _visited.Insert(iTriangle);
    // The list is reused from split to split; without emptying it, the map would also receive the
    // children of earlier triangles.
    _children.RemoveAll();
    _children.Append(iTriangle1);
    _children.Append(iTriangle2);
    _map.UpdateTriangle(iTriangle, _children);
    return KVX_S_OK;
  }

 protected:
  // Protected because the recorder is reference counted: RunState releases it and never deletes it
  // directly.
  ~SplitRecorder() override = default;

 private:
  KVXHTable_D<int, KVXHTableOfIntToInt::Hash>& _visited;
  KVXPolyRefineMap& _map;
  KVXRawCollint _children;
};

}  // namespace

KVXPolyLocalBisectionRefineOper::KVXPolyLocalBisectionRefineOper(KVXIPolyMesh& iMesh, BarFilter* iFilter,
                                                                 SplitVertexCalculator* iCalculator)
    : _filter(iFilter),
      _calculator(iCalculator),
      _runMap(nullptr),
      _visited(nullptr),
      _positions(nullptr),
      _neighborhood(nullptr),
      _barIterator(nullptr),
      _configuration(nullptr) {
  SetMesh(&iMesh);
}

KVXPolyLocalBisectionRefineOper::KVXPolyLocalBisectionRefineOper(KVXSoftwareConfiguration* iConfiguration)
    : _filter(nullptr),
      _calculator(nullptr),
      _runMap(nullptr),
      _visited(nullptr),
      _positions(nullptr),
      _neighborhood(nullptr),
      _barIterator(nullptr),
      _configuration(iConfiguration) {
  if (_configuration) _configuration->AddRef();
}

// The run members start null instead of being copied, since they belong to a run of iOther and are
// destroyed when that run ends.
KVXPolyLocalBisectionRefineOper::KVXPolyLocalBisectionRefineOper(const KVXPolyLocalBisectionRefineOper& iOther)
    : KVXPolyModOper(iOther),
      _filter(iOther._filter),
      _calculator(iOther._calculator),
      _runMap(nullptr),
      _visited(nullptr),
      _positions(nullptr),
      _neighborhood(nullptr),
      _barIterator(nullptr),
      _configuration(iOther._configuration) {
  if (_configuration) _configuration->AddRef();
}

KVXPolyLocalBisectionRefineOper& KVXPolyLocalBisectionRefineOper::operator=(
    const KVXPolyLocalBisectionRefineOper& iOther) {
  if (this == &iOther) return *this;
  KVXPolyModOper::operator=(iOther);
  _filter = iOther._filter;
  _calculator = iOther._calculator;
  // The new reference is taken before the old one is dropped, because both operators may hold the
  // same configuration and the release could otherwise destroy it.
  if (iOther._configuration) iOther._configuration->AddRef();
  if (_configuration) _configuration->Release();
  _configuration = iOther._configuration;
  return *this;
}

KVXPolyLocalBisectionRefineOper::~KVXPolyLocalBisectionRefineOper() {
  if (_configuration) _configuration->Release();
  _configuration = nullptr;
}

KVXPolyLocalBisectionRefineOper::BarFilter* KVXPolyLocalBisectionRefineOper::NewBarLengthFilter(
    const KVXIPolySurface& iSurface, double iLength) {
  KVXIPolySurfaceVertexPositionConstLayer* positions = iSurface.GetVertexPositionConstLayer();
  if (!positions) return nullptr;
  BarFilter* filter = new (std::nothrow) LengthFilter(positions, iLength);
  // The filter would have released the layer in its destructor; with no filter made, the reference
  // has to be given back here.
  if (!filter) positions->Release();
  return filter;
}

KVXResult KVXPolyLocalBisectionRefineOper::Run() {
  if (!_polyMesh) return KVX_E_FAIL;
  // A null iterator needs no test here, as the overload called below answers KVX_E_FAIL for it.
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> triangles(_polyMesh->GetTriangleIterator());
  return RunOnSelectedTriangles(triangles.Get());
}

KVXResult KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  KVXPolyRefineMap map;
  return RunOnSelectedTriangles(iTriangles, &map);
}

KVXResult KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles(KVXIPolyMeshTriangleIterator* iTriangles) {
  KVXPolyRefineMap map;
  return RunOnSelectedTriangles(iTriangles, &map);
}

KVXResult KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles(KVXIPolyMeshTriangleIterator* iTriangles,
                                                                  KVXPolyRefineMap* ioMap) {
  if (!iTriangles) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles", [&]() -> KVXResult {
    // The copy is made inside the guarded call because appending to the list may run out of
    // memory.
    KVXRawCollint triangles;
    for (iTriangles->Begin(); !iTriangles->End(); ++*iTriangles) triangles.Append(iTriangles->Get());
    return DoRun(triangles, ioMap);
  });
}

KVXResult KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles,
                                                                  KVXPolyRefineMap* ioMap) {
  return KVXPolyGuardedRun("KVXPolyLocalBisectionRefineOper::RunOnSelectedTriangles",
                           [&]() -> KVXResult { return DoRun(iTriangles, ioMap); });
}

// Sets up the run, then refines the list triangle by triangle. Until the setup has passed its
// checks and allocations ioMap is not touched, so after such an early failure it still holds what
// the caller left in it.
KVXResult KVXPolyLocalBisectionRefineOper::DoRun(const KVXRawCollint& iTriangles, KVXPolyRefineMap* ioMap) {
  if (!_polyMesh || !ioMap) return KVX_E_FAIL;
  KVXIPolyMesh& mesh = *_polyMesh;
  const int nbTriangles = mesh.GetNbTriangles();

  // Everything the run makes, released on every way out (also an exception).
  struct RunState {
    KVXPolyLocalBisectionRefineOper& op;
    KVXIPolyMesh& mesh;
    FilterAdaptor* filter = nullptr;
    CalculatorAdaptor* calculator = nullptr;
    KVXPolyMeshBisector* bisector = nullptr;
    SplitRecorder* recorder = nullptr;
    bool registered = false;
    ~RunState() {
      // Must come first: the recorder writes to the visited set, which is deleted a few lines
      // below.
      if (registered) mesh.UnregisterObserver(recorder);
      KVXPolyReleasePtr(recorder);
      op._runMap = nullptr;
      delete op._visited;
      op._visited = nullptr;
      delete op._barIterator;
      op._barIterator = nullptr;
      KVXPolyReleasePtr(op._positions);
      KVXPolyReleasePtr(op._neighborhood);
      // The bisector goes before the adaptors because it holds plain pointers to them.
      delete bisector;
      delete calculator;
      delete filter;
    }
  } state{*this, mesh};

  if (_filter) state.filter = new FilterAdaptor(*_filter);
  if (_calculator) state.calculator = new CalculatorAdaptor(*_calculator);
  // The null neighbour iterator makes the bisector create its own for each call. A null filter
  // accepts each bar, and a null calculator selects the midpoint.
  state.bisector = new KVXPolyMeshBisector(nullptr, state.filter, state.calculator);

  _positions = mesh.GetVertexPositionLayer();
  _neighborhood = mesh.GetVertexFacetNeighborhood();
  if (!_positions || !_neighborhood || nbTriangles < 1) return KVX_E_FAIL;
  if (const KVXResult finite = KVXPolyCheckFinitePositions(mesh, "KVXPolyLocalBisectionRefineOper"); finite < 0)
    return finite;

  // The mesh's count is the most the set can need; a short list on a large mesh
  // touches far fewer, and the set grows as needed.
  const int hint = static_cast<int>(std::min<long long>(nbTriangles, 4LL * iTriangles.Size() + 64));
  // For 10 listed triangles on a mesh of 1000000 the hint is 4 * 10 + 64 = 104; for 1000 listed on
  // a mesh of 500 it is 500. The product is computed in long long so that a huge list cannot
  // overflow it.
  _visited = new (std::nothrow) VisitedSet(hint);
  _barIterator = new (std::nothrow) KVXPolySurfaceVertexVertexFacetIterator(mesh, *_neighborhood);
  if (!_visited || !_barIterator) return KVX_E_FAIL;

  _runMap = ioMap;
  _runMap->Clear();
  state.recorder = new SplitRecorder(*_visited, *_runMap);
  if (mesh.RegisterObserver(state.recorder) < 0) return KVX_E_FAIL;
  // Set only once registration has succeeded, so that the cleanup never unregisters an observer
  // the mesh did not accept.
  state.registered = true;

  const bool older =
      _configuration && GetGMQLevel(_configuration, "bid") < KVXGMQVersionLevel_SurfaceSimplification_Optimization1;
  // A failure does not stop the loop (the mesh stays conforming after each
  // triangle), but it is what the run answers: a later success must not hide it.
  KVXResult failure = KVX_S_OK;
  bool split = false;
  for (int t : iTriangles) {
    if (IsVisited(t)) continue;
    const KVXResult r =
        older ? (RefineObsolete(t) ? KVX_S_OK : KVX_S_FALSE) : state.bisector->Run(mesh, *_positions, *_neighborhood, t);
    if (r < 0 && failure >= 0) failure = r;
    if (r == KVX_S_OK) split = true;
  }
  if (failure < 0) return failure;
  return split ? KVX_S_OK : KVX_S_FALSE;
}

// Halving before adding matters for coordinates such as 1e308: their sum, 2e308, is beyond the
// range of a double, while the two halves add up to 1e308.
KVXMathPoint KVXPolyLocalBisectionRefineOper::CalculateMidPoint(int iVertex1, int iVertex2) const {
  if (!_positions) return KVXMathPoint(0.0, 0.0, 0.0);
  KVXMathPoint p1, p2;
  _positions->Get(iVertex1, p1);
  _positions->Get(iVertex2, p2);
  // Halves first: the sum of two huge coordinates would overflow.
  return KVXMathPoint(0.5 * p1.GetX() + 0.5 * p2.GetX(), 0.5 * p1.GetY() + 0.5 * p2.GetY(),
                      0.5 * p1.GetZ() + 0.5 * p2.GetZ());
}

// Without a visited set, that is outside a run, each triangle counts as unvisited.
unsigned char KVXPolyLocalBisectionRefineOper::IsVisited(int iTriangle) {
  return _visited && _visited->Contains(iTriangle) ? 1 : 0;
}

void KVXPolyLocalBisectionRefineOper::SetVisited(int iTriangle) {
  if (_visited) _visited->Insert(iTriangle);
}

// Works depth first. Say triangle (b, a, d) has longest bar (a, b) and its neighbour (a, b, c) has
// longest bar (b, c). The neighbour is taken up and cut at the middle m of (b, c), giving (a, b,
// m) and (a, m, c). Then (a, b) is bisected, which cuts the first triangle and (a, b, m).
unsigned char KVXPolyLocalBisectionRefineOper::RefineObsolete(int iTriangle) {
  if (!_polyMesh || !_topoUtil || !_geoUtil || !_barIterator) return 0;
  // Each frame is one triangle taken up: its longest bar, the triangles that
  // were on that bar when it was taken up, and how far they have been looked
  // at. A frame is done (its bar bisected) once every triangle on its bar that
  // needed it has been refined first. A heap stack instead of recursion: the
  // chain of longest bars can cross a large part of the mesh.
  struct Frame {
    int a = 0;
    int b = 0;
    int triangle = 0;
    int next = 1;
    bool valid = false;
    KVXRawCollint around;
  };
  std::vector<Frame> stack;
  auto takeUp = [&](int iTaken) {
    // Marked when taken up, not when cut, so that a ring of triangles cannot lead back to one
    // still waiting on the stack.
    SetVisited(iTaken);
    Frame f;
    f.triangle = iTaken;
    int k = -1;
    f.valid = _geoUtil->GetMaximumBar(iTaken, k) >= 0 && _topoUtil->GetVerticesFromBarIndex(iTaken, k, f.a, f.b) >= 0;
    if (f.valid && _barIterator->Init(f.a, f.b) >= 0) f.around = _barIterator->GetFacets();
    stack.push_back(std::move(f));
  };
  takeUp(iTriangle);
  const bool taken = stack.back().valid;
  while (!stack.empty()) {
    Frame& f = stack.back();
    // Without a longest bar there is nothing to cut; the frame is dropped and the one below it
    // carries on.
    if (!f.valid) {
      stack.pop_back();
      continue;
    }
    int first = 0;
    // The list counts from 1. Since next is kept in the frame, the scan resumes after the last
    // neighbour examined once that neighbour's own frame is done.
    while (f.next <= f.around.Size()) {
      const int u = f.around[f.next++];
      if (u == f.triangle || IsVisited(u)) continue;
      if (!_geoUtil->IsMaximumBar(u, f.a, f.b)) {
        first = u;
        break;
      }
    }
    if (first) {
      takeUp(first);  // f may dangle from here on
      continue;
    }
    Bisect(f.a, f.b);
    stack.pop_back();
  }
  return taken ? 1 : 0;
}

unsigned char KVXPolyLocalBisectionRefineOper::Bisect(int iVertex1, int iVertex2) {
  if (!_runMap || !_barIterator) return 0;
  int newVertex = 0;
  if (_polyMesh->AddVertex(CalculateMidPoint(iVertex1, iVertex2), newVertex) < 0) return 0;
  // The triangles are looked up afresh instead of using the frame's list, because refining
  // neighbours may have replaced some of those on the bar.
  if (_barIterator->Init(iVertex1, iVertex2) < 0) {
    _polyMesh->RemoveVertex(newVertex);
    return 0;
  }
  // A local list keeps the loop independent of the iterator while the cuts change the mesh.
  const KVXRawCollint around = _barIterator->GetFacets();
  bool any = false;
  for (int t : around)
    if (Bisect(t, iVertex1, iVertex2, newVertex)) any = true;
  // A vertex that cuts nothing would be left floating in the mesh.
  if (!any) _polyMesh->RemoveVertex(newVertex);
  return any ? 1 : 0;
}

// Cuts one triangle at iNewVertex. On failure it is neither marked nor recorded, so the map lists
// only cuts that took place.
unsigned char KVXPolyLocalBisectionRefineOper::Bisect(int iTriangle, int iVertex1, int iVertex2, int iNewVertex) {
  KVXPolyBisectTriangleOper bisect(_polyMesh);
  int t1 = 0, t2 = 0;
  if (bisect.RunOnSelectedTriangle(iTriangle, iVertex1, iVertex2, iNewVertex, t1, t2) < 0) return 0;
  SetVisited(iTriangle);
  _runMap->UpdateTriangle(iTriangle, KVXRawCollint{t1, t2});
  return 1;
}
