/*
 * Chains the bars of a set into reference-counted curves, each a list of vertex indices whose
 * points are read from a shared position layer. MakeCurves first lists the bars at each vertex,
 * then walks from bar to bar, marking each as used. Open chains are walked before loops, because
 * only what the first pass leaves unused is known to be a loop. Curves reach the caller's vector
 * only when all of them have been made.
 */
#include "KVXPolyBarsToPolyCurveFactory.h"

#include <new>

namespace {

// Holds a reference on the curve, which therefore outlives the iterator. The end is tested against
// the current vertex count, so vertices appended during the walk are met too.
class PolyCurveVertexIterator : public KVXIPolyCurveVertexIterator {
 public:
  explicit PolyCurveVertexIterator(const KVXIPolyCurve& iCurve) : _curve(&iCurve) { _curve->AddRef(); }
  void Begin() override { _position = 1; }
  bool End() const override { return _position > _curve->GetNbVertices(); }
  int Get() const override { return _curve->GetVertex(_position); }
  KVXIPolySurfaceIndexIterator& operator++() override {
    ++_position;
    return *this;
  }

 private:
  ~PolyCurveVertexIterator() override { _curve->Release(); }
  const KVXIPolyCurve* _curve;
  int _position = 1;
};

class PolyCurve : public KVXIPolyCurve {
 public:
  // Each curve takes its own reference on the layer, so it can outlive the factory.
  explicit PolyCurve(const KVXIPolyCurveVertexPositionConstLayer* iLayer) : _layer(iLayer) {
    if (_layer) _layer->AddRef();
  }
  int GetNbVertices() const override { return static_cast<int>(_vertices.size()); }
  int GetVertex(int iPosition) const override {
    // Positions count from 1; 0 means out of range, and the point methods below refuse it.
    return iPosition >= 1 && iPosition <= GetNbVertices() ? _vertices[static_cast<std::size_t>(iPosition - 1)] : 0;
  }
  KVXResult GetPoint(int iPosition, KVXMathPoint& oPoint) const override {
    const int v = GetVertex(iPosition);
    if (!v || !_layer) return KVX_E_INVALIDARG;
    return _layer->Get(v, oPoint);
  }
  KVXResult AppendVertex(int iVertex) override {
    try {
      _vertices.push_back(iVertex);
    } catch (const std::bad_alloc&) {
      return KVX_E_OUTOFMEMORY;
    }
    return KVX_S_OK;
  }
  bool IsClosed() const override { return _closed; }
  void SetClosed(bool iClosed) override { _closed = iClosed; }
  const KVXIPolyCurveVertexPositionConstLayer* GetVertexPositionLayer() const override { return _layer; }
  KVXResult SetVertexPosition(int iPosition, const KVXMathPoint& iPoint) override {
    const int v = GetVertex(iPosition);
    // The factory hands its layer on as a read-only one; the curve writes only
    // through a layer that was made writable.
    auto* writable = dynamic_cast<const KVXIPolyCurveVertexPositionLayer*>(_layer);
    if (!v || !writable) return KVX_E_INVALIDARG;
    // The layer is keyed by vertex index, not by position: the point moves for every curve that
    // shares the layer and the vertex.
    return const_cast<KVXIPolyCurveVertexPositionLayer*>(writable)->Set(v, iPoint);
  }
  KVXIPolyCurveVertexIterator* GetVertexIterator() const override {
    return new (std::nothrow) PolyCurveVertexIterator(*this);
  }

  // Direct access for the chaining, where a failed append should throw to the one handler in
  // MakeCurves.
  std::vector<int>& Vertices() { return _vertices; }

 private:
  ~PolyCurve() override {
    if (_layer) _layer->Release();
  }
  const KVXIPolyCurveVertexPositionConstLayer* _layer;
  std::vector<int> _vertices;
  bool _closed = false;
};

}  // namespace

KVXPolyBarsToPolyCurveFactory::KVXPolyBarsToPolyCurveFactory(const KVXPolyBars& iBars,
                                                             const KVXIPolyCurveVertexPositionConstLayer* iPositions,
                                                             const KVXIPolyCurveBarSupportConstLayer* iBarSupport,
                                                             unsigned char iFlag)
    : _bars(iBars), _positions(iPositions), _barSupport(iBarSupport), _flag(iFlag) {
  // Only the position layer is counted; the bar support is kept as a bare pointer.
  if (_positions) _positions->AddRef();
}

KVXPolyBarsToPolyCurveFactory::~KVXPolyBarsToPolyCurveFactory() {
  if (_positions) _positions->Release();
}

KVXResult KVXPolyBarsToPolyCurveFactory::NewCurve(KVXIPolyCurve*& oCurve) const {
  oCurve = new (std::nothrow) PolyCurve(_positions);
  return oCurve ? KVX_S_OK : KVX_E_OUTOFMEMORY;
}

KVXResult KVXPolyBarsToPolyCurveFactory::MakeCurves(std::vector<KVXIPolyCurve*>& oCurves) const {
  if (_bars.GetNbBars() == 0) return KVX_S_FALSE;
  std::vector<PolyCurve*> made;
  try {
    // Bars by vertex, in bar order (compressed rows).
    const int maxBar = _bars.GetMaxBarIndex(), maxVertex = _bars.GetMaxVertexIndex();
    // After the running sum, the bars of vertex v are atVertex[start[v]] up to, but not including,
    // atVertex[start[v + 1]]. Bars (1,2) and (2,3) give start = 0, 0, 1, 3, 4, so vertex 2 owns
    // entries 1 and 2.
    std::vector<int> start(static_cast<std::size_t>(maxVertex) + 2, 0);
    for (int b = 1; b <= maxBar; ++b) {
      int x = 0, y = 0;
      if (_bars.GetBar(b, x, y) < 0) continue;
      ++start[static_cast<std::size_t>(x) + 1];
      ++start[static_cast<std::size_t>(y) + 1];
    }
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    // The write cursors are a copy, since start must stay intact for the look-ups below.
    std::vector<int> fill(start.begin(), start.end() - 1), atVertex(static_cast<std::size_t>(start.back()));
    for (int b = 1; b <= maxBar; ++b) {
      int x = 0, y = 0;
      if (_bars.GetBar(b, x, y) < 0) continue;
      atVertex[static_cast<std::size_t>(fill[static_cast<std::size_t>(x)]++)] = b;
      atVertex[static_cast<std::size_t>(fill[static_cast<std::size_t>(y)]++)] = b;
    }
    std::vector<bool> used(static_cast<std::size_t>(maxBar) + 1, false);
    // Counts every bar held at the vertex, used or not, so a branch vertex remains one throughout
    // the walks.
    auto degree = [&](int v) { return start[static_cast<std::size_t>(v) + 1] - start[static_cast<std::size_t>(v)]; };
    auto other = [&](int b, int v) {
      int x = 0, y = 0;
      _bars.GetBar(b, x, y);
      return x == v ? y : x;
    };
    auto unusedAt = [&](int v) {
      for (int k = start[static_cast<std::size_t>(v)]; k < start[static_cast<std::size_t>(v) + 1]; ++k)
        if (!used[static_cast<std::size_t>(atVertex[static_cast<std::size_t>(k)])])
          return atVertex[static_cast<std::size_t>(k)];
      return 0;
    };
    auto walk = [&](int iFrom, int iBar) {
      // The place is made before the curve: if the push throws there is no curve to leak, and if
      // making the curve throws the handler skips the null.
      made.push_back(nullptr);
      PolyCurve* curve = new PolyCurve(_positions);
      made.back() = curve;
      std::vector<int>& list = curve->Vertices();
      list.push_back(iFrom);
      int v = iFrom, b = iBar;
      while (b) {
        used[static_cast<std::size_t>(b)] = true;
        v = other(b, v);
        list.push_back(v);
        if (v == iFrom || degree(v) != 2) break;
        b = unusedAt(v);
      }
      // A loop over vertices 1, 2, 3 arrives here as 1, 2, 3, 1; without flag bit 0 the repeated 1
      // is dropped.
      if (list.size() > 2 && list.back() == iFrom) {
        curve->SetClosed(true);
        if (!(_flag & 1)) list.pop_back();
      }
    };
    // Starts only at chain ends. With bars (2,3), (1,2), (3,4), bar 1 is passed over, as two bars
    // meet at both its ends; bar 2 then starts at vertex 1 and takes all three. Starting at bar 1
    // would have split the chain.
    for (int b = 1; b <= maxBar; ++b) {
      int x = 0, y = 0;
      if (used[static_cast<std::size_t>(b)] || _bars.GetBar(b, x, y) < 0) continue;
      if (degree(x) != 2)
        walk(x, b);
      else if (degree(y) != 2)
        walk(y, b);
    }
    // Bars still unused have no chain end to be reached from, so they form loops and any vertex
    // can start them.
    for (int b = 1; b <= maxBar; ++b) {
      int x = 0, y = 0;
      if (used[static_cast<std::size_t>(b)] || _bars.GetBar(b, x, y) < 0) continue;
      walk(x, b);
    }
    // Reserving inside the try block means the final appends cannot throw, so the caller gets
    // every curve or none.
    oCurves.reserve(oCurves.size() + made.size());
  } catch (const std::bad_alloc&) {
    for (PolyCurve* c : made)
      if (c) c->Release();
    return KVX_E_OUTOFMEMORY;
  }
  for (PolyCurve* c : made) oCurves.push_back(c);
  return KVX_S_OK;
}
