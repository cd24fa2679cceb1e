/*
 * Classifies the bars of a terrain mesh as ridges or valleys by comparing the slope directions of
 * the two triangles beside each bar. The run first makes sure slopes exist, then a parallel loop
 * writes one class per triangle side, and a serial pass turns those classes into edge records and
 * sorted keys. The getters read the records and the yes/no queries search the keys, so both depend
 * on a completed run.
 */
#include "KVXPolyMeshRidgeValleyOperator.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshRidgeValleyOperatorImpl2.h"
#include "internal/KVXPolyMeshSteepestSlopeOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {
constexpr const char* kClass = "KVXPolyMeshRidgeValleyOperatorImpl2";
constexpr const char* kRunImpl = "KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl";
constexpr const char* kStep = "KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl::ClassifyTriangle";
constexpr const char* kLabel = "KVXPolyMeshRidgeValleyOperatorImpl2::Run";
// Both classes are nonzero because 0 in the side table means unmarked.
constexpr std::uint8_t kRidge = 1;
constexpr std::uint8_t kValley = 2;

// Sorts a copy unless the list is ascending already (the concrete mesh lists
// triangles in increasing order).
void Ascending(KVXRawCollint& ioList) {
  int* d = ioList.Data();
  if (d && !std::is_sorted(d, d + ioList.Size())) std::sort(d, d + ioList.Size());
}
}  // namespace

KVXPolyMeshRidgeValleyOperator* KVXPolyMeshRidgeValleyOperator::CreateInstance(const KVXIPolyMesh& iMesh,
                                                                               const KVXTolerance& iTolerance) {
  return new (std::nothrow) KVXPolyMeshRidgeValleyOperatorImpl2(iMesh, iTolerance);
}

// A slope operator handed in by the caller is left alone.
KVXPolyMeshRidgeValleyOperatorImpl2::~KVXPolyMeshRidgeValleyOperatorImpl2() {
  if (_ownsSlope) delete _slope;
}

void KVXPolyMeshRidgeValleyOperatorImpl2::SetSteepestSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) {
  // Passing the current operator again must return here: going on would delete an owned operator
  // and then keep its dangling pointer.
  if (!iOperator || iOperator == _slope) return;
  if (_ownsSlope) delete _slope;
  _slope = iOperator;
  _ownsSlope = false;
}

// Packs the smaller id into the high half and the larger into the low half, so (7, 2) and (2, 7)
// both give 2 * 2^32 + 7. The casts to 32 bits stop a negative id from spreading its sign into the
// other half.
std::uint64_t KVXPolyMeshRidgeValleyOperatorImpl2::Key(int iA, int iB) {
  const auto lo = static_cast<std::uint32_t>(std::min(iA, iB));
  const auto hi = static_cast<std::uint32_t>(std::max(iA, iB));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

KVXResult KVXPolyMeshRidgeValleyOperatorImpl2::Run() {
  // The stage names go to the callback before RunImpl announces a stage of this class.
  if (_callback)
    _callback->SetComputeStageNames(kClass, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kClass));
  return RunImpl();
}

KVXResult KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl() {
  if (_hasResults) {
    kvxwatershed::WriteLine(kRunImpl, " : has already results, skip");
    return KVX_S_OK;
  }
  if (_callback) {
    _callback->SetComputeStage(kClass, "Run");
    _callback->SetProgress(0.0, kLabel);
  }
  if (!_slope) {
    _slope = new KVXPolyMeshSteepestSlopeOperatorImpl(*_mesh, *_tolerance);
    _ownsSlope = true;
    _slope->SetCallback(_callback);
  }
  const int n = _mesh->GetNbTriangles();
  // Only this implementation can tell whether it already has results; any other slope operator is
  // run each time this point is reached.
  auto* ownImpl = dynamic_cast<KVXPolyMeshSteepestSlopeOperatorImpl*>(_slope);
  if (!(ownImpl && ownImpl->HasResults())) {
    const KVXResult slopeRun = ownImpl ? ownImpl->RunImpl() : _slope->Run();
    if (slopeRun < 0) return slopeRun;
  }

  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = _mesh->GetVertexFacetNeighborhood();
  if (!neighborhood) {
    kvxwatershed::WriteLine(kRunImpl, " : no vertex-facet neighbourhood");
    return KVX_E_FAIL;
  }
  // Gives the neighbourhood back on every way out from here on, exceptions included.
  struct Release {
    KVXIPolySurfaceVertexFacetNeighborhood* n;
    ~Release() { n->Release(); }
  } release{neighborhood};

  if (!kvxwatershed::CollectTriangleIds(*_mesh, _triangles) || _triangles.empty()) return KVX_E_FAIL;

  const std::size_t count = _triangles.size();
  // Side i of the k-th triangle, from vertex i to the next one, owns slot 3 * k + i; side 2 of
  // triangle index 4 uses slot 14. Each iteration writes only its own slots, so the parallel loop
  // needs no lock.
  std::vector<std::uint8_t> sideClass(3 * count, 0);
  std::vector<int> sideOther(3 * count, 0);
  kvxwatershed::ElementProgress progress(_callback, kLabel, n);
  const KVXIPolyMesh& mesh = *_mesh;
  const KVXPolyMeshSteepestSlopeOperator& slope = *_slope;
  const int* triangles = _triangles.data();

  KVXTaskParallel::For(static_cast<std::int64_t>(count), [&](std::int64_t k) {
    if (progress.Interrupted()) return;
    const int t = triangles[k];
    int v[3];
    if (mesh.GetTriangle(t, v) < 0) {
      kvxwatershed::WriteLine(kStep, " : error in GetTriangle");
      return;
    }
    KVXMathPoint p[3];
    for (int i = 0; i < 3; ++i) {
      if (mesh.GetVertexPosition(v[i], p[i]) < 0) {
        kvxwatershed::WriteLine(kStep, " : error in error in GetVertexPosition");
        return;
      }
    }
    // These buffers are reused by later triangles on the same thread, so their old content must
    // not be trusted: listed tells which lists belong to this triangle, and common is cleared for
    // each side.
    thread_local KVXRawCollint around[3];
    thread_local std::vector<int> common;
    bool listed[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
      const KVXMathPoint& pa = p[i];
      const KVXMathPoint& pb = p[(i + 1) % 3];
      // With equal x and y both cross products below would be 0, so skipping early only saves the
      // neighbour lookups.
      if (pa.GetX() == pb.GetX() && pa.GetY() == pb.GetY()) continue;
      if (!neighborhood) throw std::runtime_error("no NeighborhoodOpe");
      common.clear();
      bool ok = true;
      for (const int j : {i, (i + 1) % 3}) {
        if (listed[j]) continue;
        if (neighborhood->GetFacetNeighborsOfVertex(v[j], around[j]) < 0) {
          ok = false;
          break;
        }
        Ascending(around[j]);
        listed[j] = true;
      }
      if (!ok) {
        kvxwatershed::WriteLine(kStep, " : error in GetFacetNeighborsOfVertex ");
        continue;
      }
      const KVXRawCollint& la = around[i];
      const KVXRawCollint& lb = around[(i + 1) % 3];
      // Triangles found around both ends are those beside the bar. The ascending order decides who
      // classifies it: for triangles 4 and 9, common is {4, 9}, so 4 goes on, 9 skips, and the bar
      // is recorded once.
      kvxwatershed::SortedIntersection(la.Data(), static_cast<std::size_t>(la.Size()), lb.Data(),
                                       static_cast<std::size_t>(lb.Size()), common);
      // A border or non-manifold bar is never marked; the bar is classified
      // from its first triangle only.
      if (common.size() != 2 || common[0] != t) continue;
      KVXMathVector s1, s2;
      slope.GetSlopeAtTriangle(common[0], s1);
      slope.GetSlopeAtTriangle(common[1], s2);
      const double ex = pb.GetX() - pa.GetX();
      const double ey = pb.GetY() - pa.GetY();
      // The cross product is positive when the slope points left of the direction a to b, the side
      // where a counterclockwise triangle t lies. For a bar along (1, 0), slopes (0, 1) and (0,
      // -1) give c1 = 1 and c2 = -1, a ridge. A slope parallel to the bar gives 0, and the strict
      // tests leave the bar unmarked.
      const double c1 = ex * s1.GetY() - ey * s1.GetX();
      const double c2 = ex * s2.GetY() - ey * s2.GetX();
      if (c1 > 0 && c2 < 0) sideClass[3 * k + i] = kRidge;
      if (c1 < 0 && c2 > 0) sideClass[3 * k + i] = kValley;
      sideOther[3 * k + i] = common[1];
    }
    progress.Done();
  });

  // Collecting serially in triangle order keeps the records independent of thread timing and
  // avoids sharing the growing vectors between threads.
  for (std::size_t k = 0; k < count; ++k) {
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t c = sideClass[3 * k + i];
      if (!c) continue;
      int v[3];
      if (mesh.GetTriangle(_triangles[k], v) < 0) continue;
      const int a = v[i], b = v[(i + 1) % 3];
      const Edge_t e{std::min(a, b), std::max(a, b), _triangles[k], sideOther[3 * k + i]};
      if (c == kRidge) {
        _ridges.push_back(e);
        _ridgeKeys.push_back(Key(a, b));
      } else {
        _valleys.push_back(e);
        _valleyKeys.push_back(Key(a, b));
      }
    }
  }
  // The queries use binary search, which needs sorted keys; the edge records keep their triangle
  // order.
  std::sort(_ridgeKeys.begin(), _ridgeKeys.end());
  std::sort(_valleyKeys.begin(), _valleyKeys.end());
  // Set last, so a run that returned a failure above can be repeated; no edge has been appended by
  // then.
  _hasResults = true;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRidgeValleyOperatorImpl2::GetRidges(std::vector<std::vector<Edge_t>>& ioEdges,
                                                         const std::function<bool(const Edge_t&)>& iFilter) const {
  for (const Edge_t& e : _ridges)
    if (iFilter(e)) ioEdges.push_back({e});
  return KVX_S_OK;
}

KVXResult KVXPolyMeshRidgeValleyOperatorImpl2::GetValleys(std::vector<std::vector<Edge_t>>& ioEdges,
                                                          const std::function<bool(const Edge_t&)>& iFilter) const {
  for (const Edge_t& e : _valleys)
    if (iFilter(e)) ioEdges.push_back({e});
  return KVX_S_OK;
}

bool KVXPolyMeshRidgeValleyOperatorImpl2::IsRidge(const std::pair<int, int>& iBar) const {
  return std::binary_search(_ridgeKeys.begin(), _ridgeKeys.end(), Key(iBar.first, iBar.second));
}

bool KVXPolyMeshRidgeValleyOperatorImpl2::IsValley(const std::pair<int, int>& iBar) const {
  return std::binary_search(_valleyKeys.begin(), _valleyKeys.end(), Key(iBar.first, iBar.second));
}
