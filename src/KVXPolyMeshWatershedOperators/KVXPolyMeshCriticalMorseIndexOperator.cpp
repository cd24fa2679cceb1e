/*
 * Labels vertices by the pattern of higher and lower neighbours around them, in two ways behind
 * one interface. The parallel variant walks the closed ring of an interior vertex and counts the
 * changes between lower and higher; the sequential one counts wedges and so covers the boundary
 * too. Both run their ring operator, size the table of kinds by the largest vertex id, fill it and
 * set a results flag that turns later runs into a skip. GetIndex reads that table alone.
 */
#include "KVXPolyMeshCriticalMorseIndexOperator.h"

#include <new>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyMeshCriticalMorseIndexOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {
constexpr const char* kParallel = "KVXPolyMeshCriticalMorseIndexOperatorImpl";
constexpr const char* kParallelRunImpl = "KVXPolyMeshCriticalMorseIndexOperatorImpl::RunImpl";
constexpr const char* kParallelLabel = "KVXPolyMeshCriticalMorseIndexOperatorImpl::Run";
constexpr const char* kSequential = "KVXPolyMeshCriticalMorseIndexOperatorImplGen";
constexpr const char* kSequentialRunImpl = "KVXPolyMeshCriticalMorseIndexOperatorImplGen::RunImpl";
constexpr const char* kSequentialLabel = "KVXPolyMeshCriticalMorseIndexOperatorImplGen::Run";

// A failed ring run: a refused position keeps its own code.
KVXResult RingFailure(KVXResult iRing) { return iRing == KVX_E_INVALIDARG ? iRing : KVX_E_FAIL; }
}  // namespace

KVXPolyMeshCriticalMorseIndexOperator* KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(
    const KVXIPolyMesh& iMesh) {
  return new (std::nothrow) KVXPolyMeshCriticalMorseIndexOperatorImpl(iMesh);
}

KVXPolyMeshCriticalMorseIndexOperator* KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(
    const KVXIPolyMesh& iMesh) {
  return new (std::nothrow) KVXPolyMeshCriticalMorseIndexOperatorImplGen(iMesh);
}

KVXResult KVXPolyMeshCriticalMorseIndexOperatorBase::GetIndex(int iVertex, KVXPolyMeshVertexKind& oKind) const {
  // Ids index the table directly and start at 1; a negative entry marks a vertex that was given no
  // kind.
  if (iVertex <= 0 || static_cast<std::size_t>(iVertex) >= _kinds.size() || _kinds[iVertex] < 0) return KVX_E_FAIL;
  oKind = _kinds[iVertex];
  return KVX_S_OK;
}

// Grows the table to one slot per id up to the largest, slot 0 unused, new slots at -1. It does
// not clear: kinds stored by an earlier attempt stay in place.
void KVXPolyMeshCriticalMorseIndexOperatorBase::ResetKinds() {
  const std::size_t size = static_cast<std::size_t>(std::max(_mesh->GetMaxVertexIndex(), 0)) + 1;
  if (_kinds.size() < size) _kinds.resize(size, -1);
}

// ---------------------------------------------------------------------------
// Parallel: kinds from the ordered one-ring of interior vertices.

KVXResult KVXPolyMeshCriticalMorseIndexOperatorImpl::Run() {
  if (_callback)
    _callback->SetComputeStageNames(kParallel, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kParallel));
  return RunImpl();
}

KVXResult KVXPolyMeshCriticalMorseIndexOperatorImpl::RunImpl() {
  if (_hasResults) {
    kvxwatershed::WriteLine(kParallelRunImpl, " : has already results, skip");
    return KVX_S_OK;
  }
  if (_callback) {
    _callback->SetComputeStage(kParallel, "Run");
    _callback->SetProgress(0.0, kParallelLabel);
  }
  const KVXResult ring = m_RingOpe.Run();
  if (ring < 0) {
    kvxwatershed::WriteLine(kParallelRunImpl, " : error in m_RingOpe.Run();");
    return RingFailure(ring);
  }
  std::vector<int> vertices;
  if (!kvxwatershed::CollectVertexIds(*_mesh, vertices)) return KVX_E_FAIL;
  const int n = _mesh->GetNbVertices();
  if (_callback) _callback->SetComputeStage(kParallel, "Run");
  ResetKinds();

  kvxwatershed::ElementProgress progress(_callback, kParallelLabel, n);
  const KVXIPolyMesh& mesh = *_mesh;
  const KVXPolyMeshRingOperatorImpl& rings = m_RingOpe;
  // Each task writes just the byte of its own vertex, so the loop needs no lock; the table must
  // not be resized while it runs.
  std::int8_t* kinds = _kinds.data();
  const std::size_t size = _kinds.size();
  KVXTaskParallel::ForEach(vertices, [&](int v) {
    if (progress.Interrupted()) return;
    if (v <= 0 || static_cast<std::size_t>(v) >= size || mesh.IsBoundaryVertex(v)) return;
    // A vertex whose ordered one-ring cannot be built (non-manifold) gets no kind.
    thread_local std::vector<int> r;
    r.clear();
    if (rings.GetOrderedOneRing(v, r) < 0) return;
    int kind = 4;
    const std::size_t m = r.size();
    if (m > 0) {
      // low means that v lies below the neighbour. The last neighbour is compared with the first
      // again, so the ring is closed and both counts come out equal. Low, low, high, high gives
      // one change each way: regular. Low, high, low, high gives two each way: saddle. Without a
      // change the neighbours are all above v (minimum) or all below it (maximum).
      int down = 0, up = 0;
      bool low = rings.IsLower(v, r[0]);
      const bool low0 = low;
      for (std::size_t i = 0; i < m; ++i) {
        const bool nextLow = i + 1 < m ? rings.IsLower(v, r[i + 1]) : low0;
        if (low && !nextLow) ++down;
        if (!low && nextLow) ++up;
        low = nextLow;
      }
      if (down == 0 && up == 0)
        kind = low0 ? 2 : 1;
      else if (down == 1 && up == 1)
        kind = 0;
      else
        kind = 3;
    }
    if (kinds[v] < 0) kinds[v] = static_cast<std::int8_t>(kind);
    progress.Done();
  });
  _hasResults = true;
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Sequential: kinds from the numbers of lower and upper wedges.

KVXResult KVXPolyMeshCriticalMorseIndexOperatorImplGen::Run() {
  if (_callback)
    _callback->SetComputeStageNames(kSequential, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kSequential));
  const KVXResult ring = m_RingOpe.Run();
  if (ring < 0) {
    kvxwatershed::WriteLine(kSequentialRunImpl, " : error in RingOpe.Run");
    return RingFailure(ring);
  }
  if (_hasResults) {
    kvxwatershed::WriteLine(kSequentialRunImpl, " : has already results, skip");
    return KVX_S_OK;
  }
  if (_callback) {
    _callback->SetComputeStage(kSequential, "Run");
    _callback->SetProgress(0.0, kSequentialLabel);
  }
  std::vector<int> vertices;
  if (!kvxwatershed::CollectVertexIds(*_mesh, vertices)) return KVX_E_FAIL;
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = _mesh->GetVertexFacetNeighborhood();
  if (!neighborhood) return KVX_E_FAIL;
  struct Release {
    KVXIPolySurfaceVertexFacetNeighborhood* n;
    ~Release() { n->Release(); }
  } release{neighborhood};

  ResetKinds();
  const double n = std::max(_mesh->GetNbVertices(), 1);
  int c = 0;
  KVXPolyMeshRingDecomposition lower, upper;
  for (const int v : vertices) {
    // Leaving before the flag is set lets a later Run go through the vertices again and overwrite
    // the kinds stored so far.
    if (_callback && _callback->IsInterrupted()) return KVX_S_OK;
    if (v <= 0 || static_cast<std::size_t>(v) >= _kinds.size()) return KVX_E_FAIL;
    if (m_RingOpe.GetWedges(v, lower, 1) < 0 || m_RingOpe.GetWedges(v, upper, 0) < 0) return KVX_E_FAIL;
    const std::size_t nl = lower.m_Parts.size();
    const std::size_t nu = upper.m_Parts.size();
    const bool boundary = _mesh->IsBoundaryVertex(v);
    int kind;
    // One wedge of each sort is a regular vertex, inside or on the boundary. A single lower wedge
    // alone is a maximum, a single upper one alone a minimum. With both sorts present and more
    // than one of either it is a saddle, such as 2 upper and 1 lower on the boundary.
    if (nl == 1 && nu == 1) {
      kind = 0;
    } else if (nl == 1 && nu == 0) {
      kind = boundary ? 5 : 1;
    } else if (nl == 0 && nu == 1) {
      kind = boundary ? 6 : 2;
    } else if (nl == 0 || nu == 0) {
      // Reached by the counts 0 and 0, or by several wedges of one sort with none of the other,
      // such as 2 and 0.
      kvxwatershed::WriteLine(kSequentialRunImpl, " : can not deduce kind of vertex");
      _kinds[v] = 4;
      return KVX_E_FAIL;
    } else {
      kind = boundary ? 7 : 3;
    }
    _kinds[v] = static_cast<std::int8_t>(kind);
    if (_callback) _callback->SetProgress(c / n, kSequentialLabel);
    ++c;
  }
  _hasResults = true;
  return KVX_S_OK;
}
