/*
 * Drops triangles whose circumradius exceeds alpha from a copy of the mesh's triangle graph, then
 * collects the survivors into a new sub-mesh. SetMesh builds the graph and a table from mesh
 * triangle number to graph index, and must come before a Run that takes only alpha. Run measures
 * the valid triangles into _triangleData and removes them either by descending radius or by
 * erosion from the border. The erosion looks records up by graph index while the sorted mode does
 * not, so the two modes fill _triangleData differently.
 */
#include "KVXPolyMeshAlphaShapeFilter.h"

#include <algorithm>
#include <new>

#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXMathVector.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolySubMesh.h"
#include "KVXResult.h"

namespace {

// Owns the layer reference it gets from the mesh and releases it on destruction; copying is
// disabled because two owners would release it twice. A missing layer or a failed read gives the
// origin.
class LayerPositionGetter : public KVXPolyMeshAlphaShapeFilter::PositionGetter {
 public:
  explicit LayerPositionGetter(const KVXIPolyMesh& iMesh) : _layer(iMesh.GetVertexPositionConstLayer()) {}
  ~LayerPositionGetter() override {
    if (_layer) _layer->Release();
  }
  LayerPositionGetter(const LayerPositionGetter&) = delete;
  LayerPositionGetter& operator=(const LayerPositionGetter&) = delete;

  KVXMathPoint Get(unsigned int iVertex) const override {
    KVXMathPoint p(0, 0, 0);
    if (_layer && _layer->Get(static_cast<int>(iVertex), p) < 0) p = KVXMathPoint(0, 0, 0);
    return p;
  }

 private:
  KVXIPolySurfaceVertexPositionConstLayer* _layer;
};

}  // namespace

KVXPolyMeshAlphaShapeFilter::KVXPolyMeshAlphaShapeFilter() = default;

KVXPolyMeshAlphaShapeFilter::KVXPolyMeshAlphaShapeFilter(const KVXPolyMeshAlphaShapeFilter& iOther)
    : _onlyFilterBorders(iOther._onlyFilterBorders), _triangleData(iOther._triangleData) {
  if (iOther._mesh) SetMesh(*iOther._mesh);
}

KVXPolyMeshAlphaShapeFilter& KVXPolyMeshAlphaShapeFilter::operator=(const KVXPolyMeshAlphaShapeFilter& iOther) {
  if (this == &iOther) return *this;
  // Flushing also forgets the mesh pointer; otherwise SetMesh would return 1 for a mesh shared
  // with iOther and keep the old graph.
  Flush();
  _onlyFilterBorders = iOther._onlyFilterBorders;
  _triangleData = iOther._triangleData;
  if (iOther._mesh) SetMesh(*iOther._mesh);
  return *this;
}

KVXPolyMeshAlphaShapeFilter::~KVXPolyMeshAlphaShapeFilter() { Flush(); }

void KVXPolyMeshAlphaShapeFilter::Flush() {
  if (_mesh) _mesh->Release();
  _mesh = nullptr;
  delete _graph;
  _graph = nullptr;
  delete _table;
  _table = nullptr;
}

KVXResult KVXPolyMeshAlphaShapeFilter::SetMesh(KVXIPolyMesh& iMesh) {
  if (_mesh == &iMesh) return 1;
  Flush();
  _mesh = &iMesh;
  _mesh->AddRef();
  return KVXPolyGuardedRun("KVXPolyMeshAlphaShapeFilter::SetMesh", [&]() -> KVXResult {
    _graph = new (std::nothrow) KVXPolyTriangleGraph(iMesh.GetNbTriangles());
    _table = new (std::nothrow) KVXMapOfIntToInt(iMesh.GetNbVertices());
    if (!_graph || !_table) return KVX_E_FAIL;
    return static_cast<KVXResult>(_graph->BuildFromMesh(iMesh, *_table));
  });
}

KVXResult KVXPolyMeshAlphaShapeFilter::Run(KVXIPolyMesh& iMesh, double iAlpha, KVXIPolyMesh*& oResult) {
  const KVXResult set = SetMesh(iMesh);
  if (set < 0) return set;
  return Run(iAlpha, oResult);
}

KVXResult KVXPolyMeshAlphaShapeFilter::Run(double iAlpha, KVXIPolyMesh*& oResult) {
  // A NaN alpha keeps every triangle and a negative one none: both mean nothing.
  if (!_mesh || !_graph || !_table || !(iAlpha >= 0.0)) return KVX_E_INVALIDARG;
  KVXPolySubMesh* result = nullptr;
  const KVXResult code = KVXPolyGuardedRun("KVXPolyMeshAlphaShapeFilter::Run", [&]() -> KVXResult {
    // Removals go to this copy, so _graph stays complete for the next alpha.
    KVXPolyTriangleGraph graph(*_graph);
    {
      const LayerPositionGetter getter(*_mesh);
      Run(graph, getter, iAlpha);
    }
    result = KVXPolySubMesh::New(*_mesh);
    if (!result) return KVX_E_FAIL;
    KVXIPolyMeshTriangleIterator* it = _mesh->GetTriangleIterator();
    if (!it) return KVX_E_FAIL;
    KVXResult r = KVX_S_OK;
    for (it->Begin(); !it->End(); ++*it) {
      const int t = it->Get();
      const int* index = _table->Locate(t);
      if (!index) {
        r = KVX_E_FAIL;
        break;
      }
      if (!graph.IsTriangleValid(static_cast<uint64_t>(*index))) continue;
      r = result->AddParentTriangle(t);
      if (r < 0) break;
    }
    it->Release();
    return r < 0 ? r : KVX_S_OK;
  });
  // Set on failure too: a sub-mesh begun before the error reaches the caller, who then owns it.
  oResult = result;
  return code;
}

void KVXPolyMeshAlphaShapeFilter::Run(KVXPolyTriangleGraph& ioGraph, const PositionGetter& iGetter, double iAlpha) {
  const int64_t last = ioGraph.GetMaxTriangleIndex();
  _triangleData.clear();
  _triangleData.reserve(static_cast<std::size_t>(last + 1));
  for (int64_t i = 0; i <= last; ++i) {
    const auto t = static_cast<uint64_t>(i);
    if (ioGraph.IsTriangleValid(t)) {
      _triangleData.push_back(ComputeCCRadius(ioGraph, t, iAlpha, iGetter));
    } else if (_onlyFilterBorders) {
      // Placeholders keep record i at index i, which PropagateAlphaFiltering relies on. Without
      // one, a gap at index 2 would shift the record of triangle 3 to place 2.
      TriangleData blank;
      blank.triangle = t;
      _triangleData.push_back(blank);
    }
  }
  if (_onlyFilterBorders) {
    for (std::size_t i = 0; i < _triangleData.size(); ++i) PropagateAlphaFiltering(_triangleData[i], ioGraph, iAlpha);
  } else {
    std::sort(_triangleData.begin(), _triangleData.end(),
              [](const TriangleData& a, const TriangleData& b) { return a.radius > b.radius; });
    for (const TriangleData& record : _triangleData) {
      // Radii descend, so the first one within alpha ends the removals: with alpha 2 and radii 5,
      // 3, 2, 1 the first two go and the one equal to alpha stays.
      if (!(record.radius > iAlpha)) break;
      ioGraph.RemoveTriangle(record.triangle);
    }
  }
  _triangleData.clear();
}

KVXPolyMeshAlphaShapeFilter::TriangleData KVXPolyMeshAlphaShapeFilter::ComputeCCRadius(
    const KVXPolyTriangleGraph& iGraph, uint64_t iTriangle, double iAlpha, const PositionGetter& iGetter) {
  TriangleData record;
  record.triangle = iTriangle;
  unsigned int v[3] = {0, 0, 0};
  iGraph.GetTriangleVertices(iTriangle, v);
  const KVXMathPoint p[3] = {iGetter.Get(v[0]), iGetter.Get(v[1]), iGetter.Get(v[2])};
  for (int k = 0; k < 3; ++k) {
    record.lengths[k] = (p[(k + 1) % 3] - p[k]).Norm();
    if (record.lengths[k] > record.lengths[record.longest]) record.longest = k;
  }
  const double c = ((p[1] - p[0]) ^ (p[2] - p[0])).Norm();
  // c is twice the area, so the product of the sides over 2c is the circumradius: sides 3, 4, 5
  // give c = 12 and 60 / 12 / 2 = 2.5. A zero c cannot be divided by, so alpha + 1 stands in as a
  // radius over the limit.
  record.radius = c == 0.0 ? iAlpha + 1.0 : record.lengths[0] * record.lengths[1] * record.lengths[2] / c / 2.0;
  return record;
}

bool KVXPolyMeshAlphaShapeFilter::CanPenetrate(const TriangleData& iRecord, const KVXPolyTriangleGraph& iGraph,
                                               double iAlpha) {
  int64_t links[3];
  if (!iGraph.GetTriangleLinks(iRecord.triangle, links)) return false;
  if (!iGraph.IsTriangleValid(iRecord.triangle) || !(iRecord.radius > iAlpha)) return false;
  // Link k is paired with the bar opposite vertex k, lengths[(k + 1) % 3], and a negative link
  // marks that bar as border. With alpha 1.5 and lengths 3, 1.5, 3.2 (radius about 1.61), the
  // triangle stays while only bar 1 is on the border, as 1.5 is neither above alpha nor the
  // longest, and goes once another bar is exposed.
  if (links[0] < 0 && (iRecord.lengths[1] > iAlpha || iRecord.longest == 1)) return true;
  if (links[1] < 0 && (iRecord.lengths[2] > iAlpha || iRecord.longest == 2)) return true;
  if (links[2] < 0 && (iRecord.lengths[0] > iAlpha || iRecord.longest == 0)) return true;
  return false;
}

void KVXPolyMeshAlphaShapeFilter::PropagateAlphaFiltering(const TriangleData& iRecord, KVXPolyTriangleGraph& ioGraph,
                                                          double iAlpha) {
  // Most triangles are not taken: decide before making the stack.
  if (!CanPenetrate(iRecord, ioGraph, iAlpha)) return;
  std::vector<uint64_t> stack{iRecord.triangle};
  while (!stack.empty()) {
    const uint64_t t = stack.back();
    stack.pop_back();
    if (t >= _triangleData.size()) continue;
    TriangleData& record = _triangleData[t];
    // Several neighbours can stack the same triangle, so the test is repeated against the graph as
    // it stands now. One already removed fails it; one that stays may be stacked again when
    // another neighbour goes.
    if (!CanPenetrate(record, ioGraph, iAlpha)) continue;
    int64_t links[3];
    // The links are read before the removal because these neighbours are the ones that gain a
    // border bar and need testing next.
    ioGraph.GetTriangleLinks(t, links);
    ioGraph.RemoveTriangle(t);
    record.radius = iAlpha - 1.0;
    for (int64_t link : links)
      if (link >= 0) stack.push_back(static_cast<uint64_t>(link));
  }
}
