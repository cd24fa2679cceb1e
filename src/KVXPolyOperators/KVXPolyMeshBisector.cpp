#include "KVXPolyMeshBisector.h"

#include <algorithm>
#include <new>
#include <vector>

#include "KVXPolyFinitePositions.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyRunGuard.h"

namespace {

constexpr int kSlotsPerEntry = 5;
constexpr int kInitialEntries = 64;

// The longest bar of a triangle: the first of the longest in the order 0, 1, 2.
// False when the triangle or a position cannot be read (oCode: the failure),
// or a position is not finite (oCode: KVX_E_INVALIDARG). oPoint: the three
// corners are at one position (every bar is zero long).
//
// A triangle of extreme size is compared at the unit scale: squaring the raw
// differences would make every bar of a triangle 1e-300 across zero long and
// every bar of one 1e300 across infinite, and a chain of ties never ends.
bool LongestBar(const KVXIPolyMesh& iMesh, const KVXIPolySurfaceVertexPositionConstLayer& iLayer, int iTriangle,
                int& oA, int& oB, double& oSquaredLength, KVXResult& oCode, bool* oPoint = nullptr) {
  int w[3] = {0, 0, 0};
  oCode = iMesh.GetTriangle(iTriangle, w);
  if (oCode < 0) return false;
  KVXMathPoint p[3];
  for (int i = 0; i < 3; ++i) {
    oCode = iLayer.Get(w[i], p[i]);
    if (oCode < 0) return false;
    if (!KVXPolyIsFinite(p[i])) {
      oCode = KVX_E_INVALIDARG;
      return false;
    }
  }
  double d[3] = {p[0].SquareDistanceTo(p[1]), p[1].SquareDistanceTo(p[2]), p[2].SquareDistanceTo(p[0])};
  double scale = 1.0;
  if (!(std::max({d[0], d[1], d[2]}) < 1e200 && std::min({d[0], d[1], d[2]}) > 1e-200)) {
    scale = KVXPolyRescaleIfExtreme(p);
    for (int i = 0; i < 3; ++i) d[i] = p[i].SquareDistanceTo(p[(i + 1) % 3]);
  }
  int k = 0;
  if (d[0] < d[1])
    k = d[1] < d[2] ? 2 : 1;
  else
    k = d[0] < d[2] ? 2 : 0;
  oA = w[k];
  oB = w[(k + 1) % 3];
  // The true squared length for the filter (it may round to 0 or infinity).
  oSquaredLength = scale == 1.0 ? d[k] : scale * scale * d[k];
  if (oPoint) *oPoint = d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0;
  return true;
}

void UnregisterAndRelease(KVXIPolyMesh& iMesh, KVXPolyMeshBisector::SplitVertexObserver*& ioObserver) {
  if (!ioObserver) return;
  iMesh.UnregisterObserver(ioObserver);
  ioObserver->Release();
  ioObserver = nullptr;
}

}  // namespace

// Stack -----------------------------------------------------------------------------

KVXPolyMeshBisector::RefinerBisectionStack::RefinerBisectionStack() : _capacity(0), _count(0) {
  try {
    _slots.Size(kInitialEntries * kSlotsPerEntry);
    _capacity = kInitialEntries;
  } catch (...) {
  }
}

KVXResult KVXPolyMeshBisector::RefinerBisectionStack::Push(KVXIPolyMesh* iMesh,
                                                           KVXIPolySurfaceVertexPositionLayer* iLayer,
                                                           const KVXIPolySurfaceVertexFacetNeighborhood* iNeighborhood,
                                                           int iTriangle, BarSplitter* iSplitter) {
  try {
    if (_count == _capacity) {
      const int capacity = _capacity > 0 ? 2 * _capacity : kInitialEntries;
      _slots.Size(capacity * kSlotsPerEntry);
      _capacity = capacity;
    }
    _held.Insert({iMesh, iTriangle});
  } catch (...) {
    return KVX_E_FAIL;
  }
  const int base = _count * kSlotsPerEntry;
  _slots[base + 1] = iMesh;
  _slots[base + 2] = iLayer;
  _slots[base + 3] = const_cast<KVXIPolySurfaceVertexFacetNeighborhood*>(iNeighborhood);
  _slots[base + 4] = reinterpret_cast<void*>(static_cast<std::intptr_t>(iTriangle));
  _slots[base + 5] = iSplitter;
  ++_count;
  return KVX_S_OK;
}

bool KVXPolyMeshBisector::RefinerBisectionStack::Pop(KVXIPolyMesh*& oMesh, KVXIPolySurfaceVertexPositionLayer*& oLayer,
                                                     const KVXIPolySurfaceVertexFacetNeighborhood*& oNeighborhood,
                                                     int& oTriangle, BarSplitter*& oSplitter) {
  oMesh = nullptr;
  oLayer = nullptr;
  oNeighborhood = nullptr;
  oTriangle = 0;
  oSplitter = nullptr;
  if (_count == 0) return false;
  --_count;
  const int base = _count * kSlotsPerEntry;
  oMesh = static_cast<KVXIPolyMesh*>(_slots[base + 1]);
  oLayer = static_cast<KVXIPolySurfaceVertexPositionLayer*>(_slots[base + 2]);
  oNeighborhood = static_cast<const KVXIPolySurfaceVertexFacetNeighborhood*>(_slots[base + 3]);
  oTriangle = static_cast<int>(reinterpret_cast<std::intptr_t>(_slots[base + 4]));
  oSplitter = static_cast<BarSplitter*>(_slots[base + 5]);
  _held.Remove({oMesh, oTriangle});
  return true;
}

// Filter, observer, splitters ----------------------------------------------------------

bool KVXPolyMeshBisector::BarLengthFilter::IsBarToSplit(KVXIPolyMesh&, int, int, double iSquaredLength) {
  return iSquaredLength >= _squaredLength;
}

KVXPolyMeshBisector::SplitVertexObserver::SplitVertexObserver(KVXIPolySurfaceVertexPositionLayer* iPositions,
                                                              KVXIPolySurfaceVertexNormalLayer* iNormals)
    : _positions(iPositions), _normals(iNormals), _pendingPosition{0.0, 0.0, 0.0}, _pending(false) {
  if (_positions) _positions->AddRef();
  if (_normals) _normals->AddRef();
}

KVXPolyMeshBisector::SplitVertexObserver::~SplitVertexObserver() {
  KVXPolyReleasePtr(_positions);
  KVXPolyReleasePtr(_normals);
}

void KVXPolyMeshBisector::SplitVertexObserver::SetPending(const KVXMathPoint& iPosition) {
  iPosition.GetCoord(_pendingPosition);
  _pending = true;
}

void KVXPolyMeshBisector::SplitVertexObserver::SetPending(const KVXMathPoint& iPosition,
                                                          const KVXMathVector& iNormal) {
  _pendingNormal = iNormal;
  SetPending(iPosition);
}

KVXResult KVXPolyMeshBisector::SplitVertexObserver::ReactToAddVertex(int iVertex) {
  if (!_pending) return KVX_S_OK;
  // Lowered first: the position write below tells the observers again.
  _pending = false;
  if (_positions) _positions->Set(iVertex, _pendingPosition[0], _pendingPosition[1], _pendingPosition[2]);
  if (_normals) _normals->Set(iVertex, _pendingNormal);
  return KVX_S_OK;
}

KVXPolyMeshBisector::CalculatorSplitter::CalculatorSplitter(KVXIPolyMesh& iMesh, SplitVertexCalculator& iCalculator,
                                                            SplitVertexObserver* iObserver)
    : _mesh(iMesh), _calculator(iCalculator), _observer(iObserver) {}

KVXPolyMeshBisector::CalculatorSplitter::~CalculatorSplitter() { UnregisterAndRelease(_mesh, _observer); }

KVXResult KVXPolyMeshBisector::CalculatorSplitter::Split(int iVertex1, int iVertex2) {
  if (!_observer) return KVX_E_FAIL;
  KVXMathPoint point(0.0, 0.0, 0.0);
  _calculator.CalculateSplitVertex(*_observer->GetPositionLayer(), iVertex1, iVertex2, point);
  _observer->SetPending(point);
  int newVertex = 0;
  return _mesh.SplitBar(iVertex1, iVertex2, newVertex);
}

KVXPolyMeshBisector::MidPointSplitter::MidPointSplitter(KVXIPolyMesh& iMesh, SplitVertexObserver* iObserver)
    : _mesh(iMesh), _observer(iObserver) {}

KVXPolyMeshBisector::MidPointSplitter::~MidPointSplitter() { UnregisterAndRelease(_mesh, _observer); }

KVXResult KVXPolyMeshBisector::MidPointSplitter::Split(int iVertex1, int iVertex2) {
  if (!_observer) return KVX_E_FAIL;
  KVXIPolySurfaceVertexPositionLayer& layer = *_observer->GetPositionLayer();
  KVXMathPoint p1, p2;
  KVXResult r = layer.Get(iVertex1, p1);
  if (r >= 0) r = layer.Get(iVertex2, p2);
  if (r < 0) return r;
  // Halves first: the sum of two huge coordinates would overflow.
  const KVXMathPoint middle(0.5 * p1.GetX() + 0.5 * p2.GetX(), 0.5 * p1.GetY() + 0.5 * p2.GetY(),
                            0.5 * p1.GetZ() + 0.5 * p2.GetZ());
  if (KVXIPolySurfaceVertexNormalLayer* normals = _observer->GetNormalLayer()) {
    KVXMathVector n1, n2;
    normals->Get(iVertex1, n1);
    normals->Get(iVertex2, n2);
    KVXMathVector mean(0.5 * (n1.GetX() + n2.GetX()), 0.5 * (n1.GetY() + n2.GetY()),
                       0.5 * (n1.GetZ() + n2.GetZ()));
    mean.Normalize();
    _observer->SetPending(middle, mean);
  } else {
    _observer->SetPending(middle);
  }
  int newVertex = 0;
  return _mesh.SplitBar(iVertex1, iVertex2, newVertex);
}

// Default neighbour iterator ----------------------------------------------------------------

void KVXPolyMeshBisector::BarNeighborIterator::Init(KVXIPolyMesh& iMesh, KVXIPolySurfaceVertexPositionLayer& iLayer,
                                                    const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood,
                                                    int iVertex1, int iVertex2) {
  _mesh = &iMesh;
  _layer = &iLayer;
  _neighborhood = &iNeighborhood;
  _vertex1 = iVertex1;
  _vertex2 = iVertex2;
  if (iNeighborhood.GetFacetsAroundVertex(iVertex1, _triangles) < 0) _triangles.RemoveAll();
  _position = 1;
  Advance();
}

void KVXPolyMeshBisector::BarNeighborIterator::Next() {
  ++_position;
  Advance();
}

void KVXPolyMeshBisector::BarNeighborIterator::Advance() {
  for (; _position <= _triangles.Size(); ++_position) {
    int w[3] = {0, 0, 0};
    if (_mesh->GetTriangle(_triangles[_position], w) < 0) continue;
    if (w[0] == _vertex2 || w[1] == _vertex2 || w[2] == _vertex2) return;
  }
}

// Bisector --------------------------------------------------------------------------------------

KVXPolyMeshBisector::KVXPolyMeshBisector(NeighborIterator* iNeighbors, BarFilter* iFilter,
                                         SplitVertexCalculator* iCalculator)
    : _neighbors(iNeighbors), _filter(iFilter), _calculator(iCalculator) {}

KVXPolyMeshBisector::~KVXPolyMeshBisector() {
  _neighbors = nullptr;
  _filter = nullptr;
  _calculator = nullptr;
}

KVXPolyMeshBisector::BarFilter* KVXPolyMeshBisector::NewBarLengthFilter(double iLength) {
  return new (std::nothrow) BarLengthFilter(iLength);
}

KVXPolyMeshBisector::BarSplitter* KVXPolyMeshBisector::NewSplitter(KVXIPolyMesh& iMesh) {
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(iMesh.GetVertexPositionLayer());
  SplitVertexObserver* observer = nullptr;
  if (positions) {
    // The calculator places the vertex itself; only the midpoint path carries
    // a normal. The mean of two opposite normals is the zero vector: a layer
    // that cannot hold it gets no normals from the splits.
    KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(_calculator ? nullptr : iMesh.GetVertexNormalLayer());
    const bool keepNormals = normals && normals->CheckVector(KVXMathVector(0.0, 0.0, 0.0)) == 0;
    observer = new (std::nothrow) SplitVertexObserver(positions.Get(), keepNormals ? normals.Get() : nullptr);
    if (observer && iMesh.RegisterObserver(observer) < 0) KVXPolyReleasePtr(observer);
  }
  BarSplitter* splitter = nullptr;
  if (_calculator)
    splitter = new (std::nothrow) CalculatorSplitter(iMesh, *_calculator, observer);
  else
    splitter = new (std::nothrow) MidPointSplitter(iMesh, observer);
  if (!splitter) UnregisterAndRelease(iMesh, observer);
  return splitter;
}

KVXResult KVXPolyMeshBisector::Run(KVXIPolyMesh& iMesh, int iTriangle) {
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> layer(iMesh.GetVertexPositionLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexFacetNeighborhood> neighborhood(iMesh.GetVertexFacetNeighborhood());
  if (!layer || !neighborhood) return KVX_S_FALSE;
  return Run(iMesh, *layer, *neighborhood, iTriangle);
}

KVXResult KVXPolyMeshBisector::Run(KVXIPolyMesh& iMesh, KVXIPolySurfaceVertexPositionLayer& iLayer,
                                   const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood, int iTriangle) {
  return KVXPolyGuardedRun("KVXPolyMeshBisector::Run", [&]() -> KVXResult {
    BarSplitter* splitter = NewSplitter(iMesh);
    if (!splitter) return KVX_S_FALSE;
    BarNeighborIterator* own = nullptr;
    if (!_neighbors) {
      own = new (std::nothrow) BarNeighborIterator();
      if (!own) {
        delete splitter;
        return KVX_E_FAIL;
      }
      _neighbors = own;
    }
    KVXResult result = KVX_E_FAIL;
    try {
      RefinerBisectionStack stack;
      if (stack.Push(&iMesh, &iLayer, &iNeighborhood, iTriangle, splitter) < 0) {
        delete splitter;
      } else {
        result = Refine(stack);
      }
    } catch (...) {
      if (own) _neighbors = nullptr;
      delete own;
      throw;
    }
    if (own) _neighbors = nullptr;
    delete own;
    return static_cast<KVXResult>(result);
  });
}

KVXResult KVXPolyMeshBisector::Refine(RefinerBisectionStack& ioStack) {
  KVXIPolyMesh* mesh = nullptr;
  KVXIPolySurfaceVertexPositionLayer* layer = nullptr;
  const KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = nullptr;
  int triangle = 0;
  BarSplitter* splitter = nullptr;
  if (!ioStack.Pop(mesh, layer, neighborhood, triangle, splitter)) return KVX_S_FALSE;

  // Drops every entry left, deleting each splitter once, and the one in hand.
  // Entries that share a splitter lie next to one another (a splitter made for
  // another mesh serves only the entries pushed above the one that made it), so
  // comparing with the last one deleted is enough.
  auto dropAll = [&]() noexcept {
    BarSplitter* last = splitter;
    delete splitter;
    splitter = nullptr;
    KVXIPolyMesh* m = nullptr;
    KVXIPolySurfaceVertexPositionLayer* l = nullptr;
    const KVXIPolySurfaceVertexFacetNeighborhood* n = nullptr;
    int t = 0;
    BarSplitter* s = nullptr;
    while (ioStack.Pop(m, l, n, t, s)) {
      if (s && s != last) delete s;
      if (s) last = s;
    }
  };

  // Every step pushes a triangle not yet waiting or splits a bar, and a chain
  // follows strictly longer bars: on a mesh of n triangles it ends long before
  // this bound. Only degenerate geometry could make it loop.
  const long maxSteps = mesh ? 8L * mesh->GetNbTriangles() + 256 : 0;
  long steps = 0;
  KVXResult result = KVX_S_OK;
  try {
  for (;;) {
    if (!mesh || !layer || !neighborhood || !splitter || !_neighbors || result < 0) break;
    int a = 0, b = 0;
    double squaredLength = 0.0;
    KVXResult code = KVX_S_OK;
    bool point = false;
    if (!LongestBar(*mesh, *layer, triangle, a, b, squaredLength, code, &point)) {
      result = code;
      break;
    }
    // A triangle shrunk to a point has no bar worth splitting: its halves
    // would be points again.
    if (point || ++steps > maxSteps || (_filter && !_filter->IsBarToSplit(*mesh, a, b, squaredLength))) {
      dropAll();
      return KVX_S_FALSE;
    }
    bool refineFirst = false;
    for (_neighbors->Init(*mesh, *layer, *neighborhood, a, b); !_neighbors->IsEnd(); _neighbors->Next()) {
      KVXIPolyMesh* otherMesh = _neighbors->GetMesh();
      const int other = _neighbors->GetTriangle();
      if (!otherMesh || (otherMesh == mesh && other == triangle)) continue;
      const KVXIPolySurfaceVertexPositionLayer* otherLayer =
          static_cast<const NeighborIterator*>(_neighbors)->GetPositionLayer();
      if (!otherLayer) continue;
      int oa = 0, ob = 0;
      double otherLength = 0.0;
      KVXResult otherCode = KVX_S_OK;
      if (!LongestBar(*otherMesh, *otherLayer, other, oa, ob, otherLength, otherCode)) continue;
      const int c = _neighbors->GetVertex1(), d = _neighbors->GetVertex2();
      if ((c == oa && d == ob) || (c == ob && d == oa)) continue;
      // With ties among lengths the longest bars of a ring of triangles can
      // lead around it back to a triangle already waiting: refining it first
      // again would never end. Its bar is split with this one instead (the
      // split cuts every triangle on the bar, so the mesh stays conforming).
      if (ioStack.Holds(otherMesh, other)) continue;
      BarSplitter* otherSplitter = otherMesh == mesh ? splitter : NewSplitter(*otherMesh);
      if (!otherSplitter) continue;
      result = ioStack.Push(mesh, layer, neighborhood, triangle, splitter);
      if (result >= 0)
        result = ioStack.Push(otherMesh, _neighbors->GetPositionLayer(),
                              const_cast<const NeighborIterator*>(_neighbors)->GetNeighborhood(), other,
                              otherSplitter);
      if (result < 0 && otherSplitter != splitter) delete otherSplitter;
      if (result >= 0) splitter = otherSplitter;
      refineFirst = true;
      break;
    }
    if (!refineFirst && result >= 0) result = splitter->Split(a, b);
    if (result < 0) break;

    KVXIPolyMesh* nextMesh = nullptr;
    KVXIPolySurfaceVertexPositionLayer* nextLayer = nullptr;
    const KVXIPolySurfaceVertexFacetNeighborhood* nextNeighborhood = nullptr;
    int nextTriangle = 0;
    BarSplitter* nextSplitter = nullptr;
    ioStack.Pop(nextMesh, nextLayer, nextNeighborhood, nextTriangle, nextSplitter);
    if (splitter != nextSplitter) delete splitter;
    mesh = nextMesh;
    layer = nextLayer;
    neighborhood = nextNeighborhood;
    triangle = nextTriangle;
    splitter = nextSplitter;
  }
  } catch (...) {
    dropAll();
    throw;
  }
  // A failure (or a missing part of an entry) ends the chain.
  dropAll();
  return result;
}
