/*
 * Follows the steepest slope over a triangle mesh, up (direction 0) or down (direction 1), and
 * records the way as a list of path elements. Init must succeed first: it runs the index, slope
 * and ridge/valley operators, sorts the candidate slopes of each vertex into two tables and links
 * triangle sides to the sides across them. A run then reads these tables: MainLoop keeps a current
 * position, in a triangle, on a side or on a vertex, and hands it to the matching step, which
 * replaces it with the next one, or with null at the border. Errors raised inside the steps become
 * a return code in Init and Run.
 */
#include "KVXPolyMeshDropPathOnTerrainOperator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyMeshCriticalMorseIndexOperatorImpl.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"
#include "internal/KVXPolyMeshRidgeValleyOperatorImpl2.h"
#include "internal/KVXPolyMeshSteepestSlopeOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

constexpr const char* kClass = "KVXPolyMeshDropPathOnTerrainOperatorImpl";
constexpr const char* kInit = "KVXPolyMeshDropPathOnTerrainOperatorImpl::Init";
constexpr const char* kInitInternal = "KVXPolyMeshDropPathOnTerrainOperatorImpl::InitInternal";
constexpr const char* kRun = "KVXPolyMeshDropPathOnTerrainOperatorImpl::Run";
constexpr const char* kMainLoop = "KVXPolyMeshDropPathOnTerrainOperatorImpl::MainLoop";
constexpr const char* kHandleOnTriangle = "KVXPolyMeshDropPathOnTerrainOperatorImpl::HandleOnTriangle";
// Marks a step from a vertex that crossed no triangle, as along a bar; MainLoop refuses it where a
// crossing was found.
constexpr const int kNoTriangle = INT_MAX;

using Position = KVXPolyMeshDropPathOnTerrainOperator::Position_t;
using PositionPtr = KVXPolyMeshDropPathOnTerrainOperator::PositionPtr;

// iA and iB are local corners (0 to 2) of the triangle, not vertex ids. iT is the weight of corner
// iA: 1 is at iA, 0 at iB, and 0.25 lies three quarters of the way from iA to iB.
std::shared_ptr<Position> NewSide(int iTriangle, int iA, int iB, double iT) {
  auto p = std::make_shared<Position>();
  p->m_Kind = Position::kOnSide;
  p->m_Triangle = iTriangle;
  p->m_A = iA;
  p->m_B = iB;
  p->m_T = iT;
  return p;
}

PositionPtr NewVertex(int iVertex) {
  auto p = std::make_shared<Position>();
  p->m_Kind = Position::kOnVertex;
  p->m_Vertex = iVertex;
  return p;
}

KVXMathPoint Blend(double iU, const KVXMathPoint& iA, const KVXMathPoint& iB) {
  return KVXMathPoint(iU * iA.GetX() + (1.0 - iU) * iB.GetX(), iU * iA.GetY() + (1.0 - iU) * iB.GetY(),
                      iU * iA.GetZ() + (1.0 - iU) * iB.GetZ());
}

double Cross2(double iUx, double iUy, double iVx, double iVy) { return iUx * iVy - iUy * iVx; }

}  // namespace

#define KVX_DROPPATH_RAISE(message) Raise(message, __LINE__)

KVXPolyMeshDropPathOnTerrainOperator* KVXPolyMeshDropPathOnTerrainOperator::CreateInstance(
    const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance) {
  return new (std::nothrow) KVXPolyMeshDropPathOnTerrainOperatorImpl(iMesh, iTolerance);
}

// Mesh and tolerance are kept by address and must outlive the operator. The iterator and the
// neighborhood are references held until the destructor; their null checks come later, where the
// tables are computed.
KVXPolyMeshDropPathOnTerrainOperatorImpl::KVXPolyMeshDropPathOnTerrainOperatorImpl(const KVXIPolyMesh& iMesh,
                                                                                   const KVXTolerance& iTolerance)
    : m_Mesh(&iMesh),
      m_Tolerance(&iTolerance),
      m_Epsilon(iTolerance.Resolution()),
      m_VertexIterator(iMesh.GetVertexIterator()),
      m_Neighborhood(iMesh.GetVertexFacetNeighborhood()),
      m_RingOpe(iMesh) {}

KVXPolyMeshDropPathOnTerrainOperatorImpl::~KVXPolyMeshDropPathOnTerrainOperatorImpl() {
  // Just the operators created in InitInternal are deleted; those passed to the setters stay with
  // their caller.
  if (m_OwnSlopeOpe) delete m_SlopeOpe;
  if (m_OwnIndexOpe) delete m_IndexOpe;
  if (m_OwnRidgeValleyOpe) delete m_RidgeValleyOpe;
  KVXPolyReleasePtr(m_VertexIterator);
  KVXPolyReleasePtr(m_Neighborhood);
}

// A null operator is ignored, and an own one is deleted before it is replaced. Call this before
// Init: the slope tables are filled there from the operator and are not recomputed after a change,
// while CrossTriangle asks the current operator at each step.
void KVXPolyMeshDropPathOnTerrainOperatorImpl::SetSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) {
  if (!iOperator) return;
  if (m_OwnSlopeOpe) delete m_SlopeOpe;
  m_SlopeOpe = iOperator;
  m_OwnSlopeOpe = false;
}

void KVXPolyMeshDropPathOnTerrainOperatorImpl::SetIndexOperator(KVXPolyMeshCriticalMorseIndexOperator* iOperator) {
  if (!iOperator) return;
  if (m_OwnIndexOpe) delete m_IndexOpe;
  m_IndexOpe = iOperator;
  m_OwnIndexOpe = false;
}

void KVXPolyMeshDropPathOnTerrainOperatorImpl::SetRidgeValleyOperator(KVXPolyMeshRidgeValleyOperator* iOperator) {
  if (!iOperator) return;
  if (m_OwnRidgeValleyOpe) delete m_RidgeValleyOpe;
  m_RidgeValleyOpe = iOperator;
  m_OwnRidgeValleyOpe = false;
}

// Callers count on control not coming back from here: GetOppositeSidePosition, for one,
// dereferences its argument right after the check that raises.
void KVXPolyMeshDropPathOnTerrainOperatorImpl::Raise(const char* iMessage, int iLine) const {
  KVXXHContext::Raise(KVXPolyMeshDropPathInternalError(iMessage, kClass), __FILE__, iLine);
}

// Tells whether iTo lies further along the run than iFrom: later in the point order for an ascent,
// earlier for a descent. The order also decides between points of equal height, so a run can make
// progress on level ground.
bool KVXPolyMeshDropPathOnTerrainOperatorImpl::InDirection(const KVXMathPoint& iFrom, const KVXMathPoint& iTo,
                                                          int iDirection) const {
  if (iDirection == 0) return KVXPolyMeshRingOperator::LocalCmpPoint(iFrom, iTo);
  if (iDirection == 1) return KVXPolyMeshRingOperator::LocalCmpPoint(iTo, iFrom);
  return false;
}

KVXPolyMeshDropPathOnTerrainOperatorImpl::SlopeRange KVXPolyMeshDropPathOnTerrainOperatorImpl::GetStoredSlopes(
    int iVertex, int iDirection) const {
  // The slopes of vertex v fill the range from begin[v] up to begin[v + 1]. With begin = 0, 0, 2,
  // 5 vertex 1 owns slopes 0 and 1, and vertex 2 owns slopes 2 to 4. An id outside the table gives
  // an empty range, as does a table not yet filled.
  const SlopeTable& table = iDirection == 0 ? m_AscentSlopes : m_DescentSlopes;
  if (iVertex <= 0 || static_cast<std::size_t>(iVertex) + 1 >= table.begin.size()) return {};
  const std::uint32_t b = table.begin[static_cast<std::size_t>(iVertex)];
  const std::uint32_t e = table.begin[static_cast<std::size_t>(iVertex) + 1];
  return {table.slopes.data() + b, e - b};
}

// ---------------------------------------------------------------------------
// Initialisation

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::Init() {
  if (m_Callback) m_Callback->SetComputeStageNames(kClass, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(kClass));
  try {
    return InitInternal();
  } catch (const KVXError&) {
    kvxwatershed::WriteLine(kInit, " : error in InitInternal !");
    return KVX_E_FAIL;
  }
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::InitInternal() {
  if (m_HasResults) {
    kvxwatershed::WriteLine(kInitInternal, " : has already results, skip");
    return KVX_S_OK;
  }
  // Checked before any geometry, because a NaN coordinate would break the ordering that the sorts
  // and the direction tests rely on.
  const KVXResult finite = kvxwatershed::CheckFinitePositions(*m_Mesh, kInitInternal);
  if (finite < 0) return finite;
  if (!m_SlopeOpe) {
    m_SlopeOpe = KVXPolyMeshSteepestSlopeOperator::CreateInstance(*m_Mesh, *m_Tolerance);
    m_OwnSlopeOpe = true;
    if (!m_SlopeOpe) return KVX_E_FAIL;
    if (m_Callback) m_SlopeOpe->SetCallback(m_Callback);
  }
  if (!m_RidgeValleyOpe) {
    m_RidgeValleyOpe = KVXPolyMeshRidgeValleyOperator::CreateInstance(*m_Mesh, *m_Tolerance);
    m_OwnRidgeValleyOpe = true;
    if (!m_RidgeValleyOpe) return KVX_E_FAIL;
    if (m_Callback) m_RidgeValleyOpe->SetCallback(m_Callback);
    // A ridge/valley operator created here works from the same triangle slopes as the steps. One
    // supplied by the caller is not handed the slope operator and keeps what it was given.
    m_RidgeValleyOpe->SetSteepestSlopeOperator(m_SlopeOpe);
  }
  if (!m_IndexOpe) {
    m_IndexOpe = KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*m_Mesh);
    m_OwnIndexOpe = true;
    if (!m_IndexOpe) return KVX_E_FAIL;
    if (m_Callback) m_IndexOpe->SetCallback(m_Callback);
  }
  KVXResult rc = RunSubOperators();
  if (rc < 0) return rc;
  rc = ComputeVertexSlopeTables();
  if (rc < 0) return rc;
  // An interrupted Init returns 0 but leaves the results flag clear, so the runs still refuse with
  // 0x80004005 and a further Init computes the tables again.
  if (m_Callback && m_Callback->IsInterrupted()) return KVX_S_OK;
  rc = BuildEdgeSides();
  if (rc < 0) return rc;
  m_HasResults = true;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::RunSubOperators() {
  // The body of each run, without its stage names; an operator of another
  // implementation runs its own Run.
  KVXResult rc;
  if (auto* index = dynamic_cast<KVXPolyMeshCriticalMorseIndexOperatorImpl*>(m_IndexOpe))
    rc = index->RunImpl();
  else
    rc = m_IndexOpe->Run();
  if (rc < 0) return rc;
  if (auto* slope = dynamic_cast<KVXPolyMeshSteepestSlopeOperatorImpl*>(m_SlopeOpe))
    rc = slope->RunImpl();
  else
    rc = m_SlopeOpe->Run();
  if (rc < 0) return rc;
  // Comes after the slope operator, which the ridge/valley operator may have been handed in
  // InitInternal.
  if (auto* rv = dynamic_cast<KVXPolyMeshRidgeValleyOperatorImpl2*>(m_RidgeValleyOpe))
    rc = rv->RunImpl();
  else
    rc = m_RidgeValleyOpe->Run();
  return rc < 0 ? rc : KVX_S_OK;
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::ComputeVertexSlopeTables() {
  if (!m_VertexIterator) return KVX_E_FAIL;
  if (!m_SlopeOpe || !m_Neighborhood) return KVX_E_FAIL;
  const std::size_t size = static_cast<std::size_t>(std::max(m_Mesh->GetMaxVertexIndex(), 0)) + 1;
  // Per vertex id the lists of both directions, gathered first (the iterator
  // may list ids in any order), then laid out by id.
  std::vector<std::uint32_t> first[2], count[2];
  SlopeTable* tables[2] = {&m_AscentSlopes, &m_DescentSlopes};
  std::vector<Slope_t> gathered[2];
  for (int d = 0; d < 2; ++d) {
    first[d].assign(size, 0);
    count[d].assign(size, 0);
    gathered[d].reserve(3 * size);
  }
  PositionPool pool;
  KVXRawCollint neighbors, triangles;
  for (m_VertexIterator->Begin(); !m_VertexIterator->End(); ++*m_VertexIterator) {
    const int v = m_VertexIterator->Get();
    if (v <= 0 || static_cast<std::size_t>(v) >= size) return KVX_E_FAIL;
    if (m_Neighborhood->GetVerticesAroundVertex(v, neighbors) < 0 ||
        m_Neighborhood->GetFacetNeighborsOfVertex(v, triangles) < 0)
      return KVX_E_FAIL;
    for (int d = 1; d >= 0; --d) {
      const std::size_t before = gathered[d].size();
      // KVXRawCollint counts from 1, so element 1 is the start of the array; an empty list is
      // passed as null with size 0 rather than indexed.
      if (ComputeSlopes(v, neighbors.Size() ? &neighbors[1] : nullptr, neighbors.Size(),
                        triangles.Size() ? &triangles[1] : nullptr, triangles.Size(), d, gathered[d], &pool) < 0)
        return KVX_E_FAIL;
      // Position and length of what this call appended: with 7 slopes gathered before and 10
      // after, first is 7 and count is 3.
      first[d][static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(before);
      count[d][static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(gathered[d].size() - before);
    }
  }
  // Second pass in id order, which makes each vertex's slopes contiguous and the ranges ascending.
  // An id without a vertex has count 0 and gets an empty range. The slopes are moved, so the
  // gathered lists are spent afterwards.
  for (int d = 0; d < 2; ++d) {
    SlopeTable& table = *tables[d];
    table.slopes.clear();
    table.slopes.reserve(gathered[d].size());
    table.begin.assign(size + 1, 0);
    for (std::size_t v = 0; v < size; ++v) {
      table.begin[v] = static_cast<std::uint32_t>(table.slopes.size());
      for (std::uint32_t k = 0; k < count[d][v]; ++k) table.slopes.push_back(std::move(gathered[d][first[d][v] + k]));
    }
    // Closing entry: GetStoredSlopes reads begin[v + 1] for the largest id as well.
    table.begin[size] = static_cast<std::uint32_t>(table.slopes.size());
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::BuildEdgeSides() {
  // Every triangle side with its bar and orientation; per bar and orientation
  // the last triangle listed holds it, and the side across a triangle side is
  // the holder of the other orientation.
  struct SideRecord {
    // Smaller vertex id in the upper 32 bits, larger in the lower, so both triangles at a bar get
    // the same key whichever way they run along it.
    std::uint64_t bar;
    int forward;  // 1: the side runs from the smaller to the larger id
    // Rank in the listing, used as the last sort key: std::sort is not stable, and the last listed
    // side has to win.
    int order;
    int triangle;
    // Local corner where the side starts; it ends at the next corner, (a + 1) % 3.
    int a;
  };
  KVXIPolyMeshTriangleIterator* it = m_Mesh->GetTriangleIterator();
  if (!it) return KVX_E_FAIL;
  const std::size_t size = static_cast<std::size_t>(std::max(m_Mesh->GetMaxTriangleIndex(), 0)) + 1;
  std::vector<SideRecord> sides;
  sides.reserve(3 * static_cast<std::size_t>(std::max(m_Mesh->GetNbTriangles(), 0)));
  int order = 0;
  for (it->Begin(); !it->End(); ++*it) {
    const int t = it->Get();
    int v[3];
    const KVXResult rc = m_Mesh->GetTriangle(t, v);
    if (rc < 0 || t <= 0 || static_cast<std::size_t>(t) >= size) {
      it->Release();
      return rc < 0 ? rc : KVX_E_FAIL;
    }
    for (int i = 0; i < 3; ++i) {
      const int p = v[i], q = v[(i + 1) % 3];
      const std::uint64_t lo = static_cast<std::uint32_t>(std::min(p, q));
      const std::uint64_t hi = static_cast<std::uint32_t>(std::max(p, q));
      sides.push_back({(lo << 32) | hi, p < q ? 1 : 0, order++, t, i});
    }
  }
  it->Release();
  std::sort(sides.begin(), sides.end(), [](const SideRecord& x, const SideRecord& y) {
    if (x.bar != y.bar) return x.bar < y.bar;
    if (x.forward != y.forward) return x.forward < y.forward;
    return x.order < y.order;
  });
  // Slot 3 * t + a belongs to the side of triangle t that starts at corner a: triangle 2, corner 1
  // is slot 7. Slots not filled below stand for a side with nothing across it.
  m_EdgeSides.assign(3 * size, Across{});
  // Tells a border side of a known triangle, which ends a path, from a triangle that was not
  // listed, which is an error in GetOppositeSidePosition.
  m_SidesListed.assign(size, 0);
  for (std::size_t k = 0; k < sides.size();) {
    std::size_t end = k;
    while (end < sides.size() && sides[end].bar == sides[k].bar) ++end;
    // [k, end): one bar; backward sides first, then forward, each by order.
    const SideRecord* holder[2] = {nullptr, nullptr};
    // Later entries overwrite earlier ones, which leaves the last listed side of each orientation.
    for (std::size_t j = k; j < end; ++j) holder[sides[j].forward] = &sides[j];
    for (std::size_t j = k; j < end; ++j) {
      const SideRecord& s = sides[j];
      m_SidesListed[static_cast<std::size_t>(s.triangle)] = 1;
      // Neighbours wound alike run along their common bar in opposite senses: in triangles (1,2,3)
      // and (2,1,4) the bar 1-2 is forward in the first and backward in the second, so each finds
      // the other. Two triangles that run along it in the same sense find no holder, and the bar
      // counts as border for both.
      const SideRecord* other = holder[1 - s.forward];
      if (other) m_EdgeSides[3 * static_cast<std::size_t>(s.triangle) + static_cast<std::size_t>(s.a)] =
          Across{other->triangle, other->a};
    }
    k = end;
  }
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Slopes at vertices

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::ComputeSlopesAtVertex(
    int iVertex, const KVXPolyMeshRingDecomposition::RingPart_t& iPart, int iDirection,
    std::vector<Slope_t>& oSlopes) const {
  if (!m_SlopeOpe) return KVX_E_FAIL;
  std::vector<int> neighbors, triangles;
  // Splits the ring part into its vertices and triangles, so that the candidates come from this
  // wedge and not from the whole one-ring.
  for (const auto& e : iPart) {
    if (!e) continue;
    if (e->kind == KVXPolyMeshRingDecomposition::kVertexElem) neighbors.push_back(e->id);
    if (e->kind == KVXPolyMeshRingDecomposition::kTriangleElem) triangles.push_back(e->id);
  }
  return ComputeSlopes(iVertex, neighbors.data(), static_cast<int>(neighbors.size()), triangles.data(),
                       static_cast<int>(triangles.size()), iDirection, oSlopes, nullptr);
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::ComputeSlopesAtVertex(int iVertex, int iDirection,
                                                                          std::vector<Slope_t>& oSlopes) const {
  if (!m_SlopeOpe || !m_Neighborhood) return KVX_E_FAIL;
  KVXRawCollint neighbors, triangles;
  KVXResult rc = m_Neighborhood->GetVerticesAroundVertex(iVertex, neighbors);
  if (rc < 0) return rc;
  rc = m_Neighborhood->GetFacetNeighborsOfVertex(iVertex, triangles);
  if (rc < 0) return rc;
  return ComputeSlopes(iVertex, neighbors.Size() ? &neighbors[1] : nullptr, neighbors.Size(),
                       triangles.Size() ? &triangles[1] : nullptr, triangles.Size(), iDirection, oSlopes, nullptr);
}

// Appends the ways that leave iVertex in the given direction: bars to neighbours on that side of
// it, and triangles whose slope line through the vertex leaves by the opposite side. Both sorts
// compete in one list, sorted with the preferred way first. What oSlopes held before stays in
// front, untouched. Without a pool each position is allocated on its own.
KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::ComputeSlopes(int iVertex, const int* iNeighbors,
                                                                  int iNbNeighbors, const int* iTriangles,
                                                                  int iNbTriangles, int iDirection,
                                                                  std::vector<Slope_t>& oSlopes,
                                                                  PositionPool* ioPool) const {
  KVXMathPoint p;
  if (m_Mesh->GetVertexPosition(iVertex, p) < 0) return KVX_E_FAIL;
  // Room for every candidate, with geometric growth when appending to a long list.
  const std::size_t room = oSlopes.size() + static_cast<std::size_t>(iNbNeighbors + iNbTriangles);
  if (oSlopes.capacity() < room) oSlopes.reserve(std::max(room, 2 * oSlopes.capacity()));
  // The sort below starts here: the list may already hold the slopes of other vertices, whose
  // offsets have been recorded.
  const std::size_t first = oSlopes.size();
  for (int k = 0; k < iNbNeighbors; ++k) {
    const int w = iNeighbors[k];
    KVXMathPoint q;
    const KVXResult rc = m_Mesh->GetVertexPosition(w, q);
    if (rc < 0) return rc;
    // Unit length makes the bars comparable by steepness: a rise of 3 over a bar of length 5 gives
    // z = 0.6, whatever the size of the triangle.
    KVXMathVector d = q - p;
    d.Normalize();
    const bool above = KVXPolyMeshRingOperator::LocalCmpPoint(p, q);
    if (above != (iDirection == 0) || (iDirection != 0 && iDirection != 1)) continue;
    auto pos = ioPool ? ioPool->New() : std::make_shared<Position>();
    // In a slope, kind 0 is a bar from m_Vertex to m_Neighbor and kind 1 a crossing of m_Triangle;
    // HandleOnVertex branches on this value.
    pos->m_Kind = 0;
    pos->m_Vertex = iVertex;
    pos->m_Neighbor = w;
    oSlopes.push_back({pos, d});
  }
  const double eps2 = m_Epsilon * m_Epsilon;
  for (int k = 0; k < iNbTriangles; ++k) {
    const int t = iTriangles[k];
    KVXMathVector s;
    if (m_SlopeOpe->GetSlopeAtTriangle(t, s) < 0) return KVX_E_FAIL;
    if (m_CheckNullSlope && s.SquareNorm() == 0.0) KVX_DROPPATH_RAISE("Null triangle slope");
    // A nearly level triangle has no usable direction and offers no way out; its bars can still be
    // candidates.
    if (s.Norm() < eps2) continue;
    int v[3];
    if (m_Mesh->GetTriangle(t, v) < 0) return KVX_E_FAIL;
    int i = 0;
    while (i < 3 && v[i] != iVertex) ++i;
    if (i == 3) continue;
    // The side opposite corner i starts at corner i + 1; for i = 2 it runs from corner 0 to corner
    // 1.
    const SideExit exit = IntersectOppositeSide(p, t, (i + 1) % 3, s);
    if (!exit.found) continue;
    if (m_SlopeOpe->GetSlopeAtTriangle(t, s) < 0) return KVX_E_FAIL;
    if (m_CheckNullSlope && s.SquareNorm() == 0.0) KVX_DROPPATH_RAISE("Null triangle slope");
    // The intersection is with a line, not a ray, so the exit may lie on either side of p in
    // height; this comparison keeps the one that suits the direction.
    const bool above = KVXPolyMeshRingOperator::LocalCmpPoint(p, exit.point);
    if (iDirection != 0 && iDirection != 1) continue;
    if (above != (iDirection == 0)) continue;
    auto pos = ioPool ? ioPool->New() : std::make_shared<Position>();
    pos->m_Kind = 1;
    pos->m_Triangle = t;
    pos->m_Point = exit.point;
    pos->m_Local = i;
    pos->m_T = exit.parameter;
    // The triangle slope points downhill: a descent takes it as it is, an ascent reversed.
    oSlopes.push_back({pos, iDirection == 1 ? s : -s});
  }
  // The ascent uses the same comparison with its arguments swapped, so in both directions front()
  // is the preferred slope, the one HandleOnVertex follows.
  if (iDirection == 1)
    std::sort(oSlopes.begin() + static_cast<std::ptrdiff_t>(first), oSlopes.end(),
              [](const Slope_t& a, const Slope_t& b) {
                return KVXPolyMeshRingOperator::LocalCmpVector(a.m_Direction, b.m_Direction);
              });
  else
    std::sort(oSlopes.begin() + static_cast<std::ptrdiff_t>(first), oSlopes.end(),
              [](const Slope_t& a, const Slope_t& b) {
                return KVXPolyMeshRingOperator::LocalCmpVector(b.m_Direction, a.m_Direction);
              });
  return KVX_S_OK;
}

// Meets the line through iP along iS with the side from corner iK to the next one. Writing the
// meeting point as a + u * e and requiring it to be parallel to iS from iP gives u = (w x iS).n /
// |n|^2, the weight of corner iK. With iP = (0,0,0), a = (1,-1,0), b = (1,1,0) and iS = (1,0,0),
// num is 2 and |n|^2 is 4, so u = 0.5 and the point is (1,0,0).
KVXPolyMeshDropPathOnTerrainOperatorImpl::SideExit KVXPolyMeshDropPathOnTerrainOperatorImpl::IntersectOppositeSide(
    const KVXMathPoint& iP, int iTriangle, int iK, const KVXMathVector& iS) const {
  int v[3];
  if (m_Mesh->GetTriangle(iTriangle, v) < 0) KVX_DROPPATH_RAISE("error in GetTriangle");
  KVXMathPoint x[3];
  for (int k = 0; k < 3; ++k)
    if (m_Mesh->GetVertexPosition(v[k], x[k]) < 0) KVX_DROPPATH_RAISE("error in GetVertexPosition");
  const KVXMathPoint& a = x[(iK + 1) % 3];
  const KVXMathPoint& b = x[iK];
  const KVXMathVector w = a - iP;
  const KVXMathVector e = b - a;
  const KVXMathVector n = iS.Cross(e);
  const double num = w.Cross(iS).Dot(n);
  const double u = num / n.SquareNorm();
  // Exits within m_Epsilon of a corner are left out, since the bar to that corner is a candidate
  // of its own. A slope parallel to the side makes num 0, so the first test refuses it before the
  // undefined u counts.
  SideExit out;
  // num is a squared length compared with a length: the test depends on scale.
  if (num > m_Tolerance->Resolution() && m_Epsilon <= u && u < 1.0 - m_Epsilon) {
    out.point = Blend(1.0 - u, a, b);
    out.parameter = u;
    out.found = true;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Runs

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::Run(int iVertex, int iDirection, Path_t& ioPath) const {
  return RunFramed(iVertex, nullptr, iDirection, ioPath);
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::Run(int iVertex, const Slope_t& iStartSlope, int iDirection,
                                                       Path_t& ioPath) const {
  return RunFramed(iVertex, &iStartSlope, iDirection, ioPath);
}

// Common frame of both vertex runs. A given start slope becomes a list of one, which MainLoop uses
// up at the first vertex. Elements appended to ioPath before a failure stay there.
KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::RunFramed(int iVertex, const Slope_t* iStartSlope,
                                                             int iDirection, Path_t& ioPath) const {
  std::vector<Slope_t> start;
  if (iStartSlope) start.push_back(*iStartSlope);
  try {
    return RunInternal(iVertex, iDirection, ioPath, start);
  } catch (const KVXError&) {
    kvxwatershed::WriteLine(kRun, " : error in RunInternal !");
    return KVX_E_FAIL;
  }
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::Run(const KVXMathPoint& iPoint, int iTriangle, int iDirection,
                                                       Path_t& ioPath) const {
  try {
    return RunInternal(iPoint, iTriangle, iDirection, ioPath);
  } catch (const KVXError&) {
    kvxwatershed::WriteLine(kRun, " : error in RunInternal !");
    return KVX_E_FAIL;
  }
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::RunInternal(int iVertex, int iDirection, Path_t& ioPath,
                                                               std::vector<Slope_t>& ioStart) const {
  if (iDirection != 0 && iDirection != 1) return KVX_E_INVALIDARG;
  if (!m_IndexOpe || !m_HasResults) return KVX_E_FAIL;
  KVXMathPoint p;
  const KVXResult rc = m_Mesh->GetVertexPosition(iVertex, p);
  if (rc < 0) return rc;
  return MainLoop(NewVertex(iVertex), p, iDirection, ioPath, ioStart);
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::RunInternal(const KVXMathPoint& iPoint, int iTriangle,
                                                               int iDirection, Path_t& ioPath) const {
  if (iDirection != 0 && iDirection != 1) return KVX_E_INVALIDARG;
  if (!m_IndexOpe || !m_HasResults) return KVX_E_FAIL;
  if (!m_Mesh->IsTriangle(iTriangle)) return KVX_E_INVALIDARG;
  std::vector<Slope_t> none;
  // For a point outside the triangle the located position is null; MainLoop then takes no step and
  // returns 0 with the path unchanged.
  return MainLoop(LocatePointInTriangle(iPoint, iTriangle), iPoint, iDirection, ioPath, none);
}

// Each round turns the position at p into the next one and appends one element from the previous
// point to the new one. After a step pos is the next position, or null when the border was
// reached, and exit is the side by which the last triangle was left. crossing is 1 for a step
// through a triangle and 0 for one along a bar.
KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::MainLoop(PositionPtr ioPos, KVXMathPoint iP, int iDirection,
                                                            Path_t& ioPath, std::vector<Slope_t>& ioStart) const {
  if (!m_IndexOpe) return KVX_E_FAIL;
  PositionPtr pos = std::move(ioPos);
  KVXMathPoint p = iP;
  KVXMathPoint locPoint = p;
  PositionPtr locPos = pos;
  // Direction used if the very first triangle is flat; later rounds replace it with the last step.
  KVXMathVector previous(1.0, 0.0, 0.0);
  int count = 0;
  // Bounds the loop: on a mesh of 100 triangles the run fails once the 100th element has been
  // appended, and the path keeps those elements.
  const int limit = m_Mesh->GetNbTriangles();
  while (pos) {
    PositionPtr exit;
    int crossing = 0;
    int triangle = 0;
    KVXResult rc = KVX_S_OK;
    switch (pos->m_Kind) {
      case Position::kInTriangle: {
        triangle = pos->m_Triangle;
        rc = HandleOnTriangle(pos, p, iDirection, exit, previous);
        if (rc < 0) return rc;
        crossing = 1;
        break;
      }
      case Position::kOnSide: {
        // Saved before the step, which replaces pos by a position in the neighbouring triangle, on
        // a vertex or null.
        const int from = pos->m_Triangle;
        rc = HandleOnEdge(pos, p, iDirection, previous, exit);
        if (rc < 0) return rc;
        crossing = CheckElementCrossing(locPos, pos ? pos : exit);
        if (crossing == 1) triangle = from;
        break;
      }
      default: {
        const int v = pos->m_Vertex;
        // A border vertex ends the path with success. The exception holds for the first element of
        // an empty path, and it needs an index operator that gives boundary vertices a kind, as
        // the sequential one does; otherwise GetIndex fails just below.
        if (m_Mesh->IsBoundaryVertex(v) && !(m_AllowBorderStart && ioPath.empty())) return KVX_S_OK;
        KVXPolyMeshVertexKind kind = 4;
        rc = m_IndexOpe->GetIndex(v, kind);
        if (rc < 0) {
          kvxwatershed::WriteLine(kMainLoop, " : error in GetVertexIndex");
          return rc;
        }
        if ((iDirection == 0 && kind == 1) || (iDirection == 1 && kind == 2)) return KVX_S_OK;
        int crossed = kNoTriangle;
        // The start slope overrides the stored ones once; clearing the list sends later vertices
        // to the tables.
        if (!ioStart.empty()) {
          rc = HandleOnVertex(pos, p, iDirection, crossed, SlopeRange{ioStart.data(), ioStart.size()}, exit);
          ioStart.clear();
        } else {
          const SlopeRange stored = GetStoredSlopes(v, iDirection);
          // A vertex with no way further in this direction is a normal end of the path, not an
          // error.
          if (stored.empty()) return KVX_S_OK;
          rc = HandleOnVertex(pos, p, iDirection, crossed, stored, exit);
        }
        if (rc < 0) return rc;
        crossing = CheckElementCrossing(locPos, pos ? pos : exit);
        if (crossing == 1) {
          if (crossed == kNoTriangle) {
            kvxwatershed::WriteLine(kMainLoop, " : invalid triangle num");
            return KVX_E_FAIL;
          }
          triangle = crossed;
        }
        break;
      }
    }
    // At the border pos is null and the side reached, seen from the triangle just left, becomes
    // the end of the element.
    PositionPtr end = pos ? pos : exit;
    // Stops a path that turns back: after a step from A to B, a new point equal to A ends the run
    // before the return is recorded.
    if (!ioPath.empty() && p == ioPath.back().m_StartPoint) return KVX_S_OK;
    ioPath.push_back({locPoint, locPos, p, end, crossing, triangle});
    // Must be taken before locPoint moves on. CrossFlatTriangle continues in this direction when
    // the next triangle has no slope.
    previous = p - locPoint;
    locPoint = p;
    locPos = end;
    if (++count >= limit) {
      kvxwatershed::WriteLine(kMainLoop, " : Too many elt in path - abord ");
      return KVX_E_FAIL;
    }
  }
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Steps

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::HandleOnTriangle(PositionPtr& ioPos, KVXMathPoint& ioP,
                                                                    int iDirection, PositionPtr& oExit,
                                                                    const KVXMathVector& iPrevious) const {
  // The point did not come in through a side, so -1 leaves all three open as exits.
  const Crossing r = CrossTriangle(ioP, ioPos->m_Triangle, iDirection, -1, iPrevious);
  if (!r.position) {
    kvxwatershed::WriteLine(kHandleOnTriangle, " : error in CrossTriangle ");
    return KVX_E_FAIL;
  }
  ioP = r.point;
  if (r.position->m_Kind == Position::kOnSide) {
    // oExit keeps the side in the triangle being left, ioPos the same point seen from the
    // neighbour. Both are needed, as ioPos becomes null where there is no neighbour.
    oExit = r.position;
    ioPos = GetOppositeSidePosition(r.position);
  } else {
    ioPos = r.position;
  }
  return KVX_S_OK;
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::HandleOnEdge(PositionPtr& ioPos, KVXMathPoint& ioP,
                                                                int iDirection, const KVXMathVector& iPrevious,
                                                                PositionPtr& oExit) const {
  if (!m_RidgeValleyOpe) return KVX_E_FAIL;
  // Refers to the object that ioPos owns; it must not be used after ioPos has been given a new
  // position.
  const Position& side = *ioPos;
  int v[3];
  if (m_Mesh->GetTriangle(side.m_Triangle, v) < 0 || side.m_A < 0 || side.m_A > 2 || side.m_B < 0 || side.m_B > 2)
    return KVX_E_FAIL;
  const int va = v[side.m_A], vb = v[side.m_B];
  const std::pair<int, int> bar(std::min(va, vb), std::max(va, vb));
  // A descent stays in a valley bar and an ascent on a ridge bar. Otherwise the triangle is tried
  // first, and the walk along the bar is the fallback when it offers no exit in the right
  // direction.
  const bool follow =
      (iDirection == 1 && m_RidgeValleyOpe->IsValley(bar)) || (iDirection == 0 && m_RidgeValleyOpe->IsRidge(bar));
  if (!follow) {
    // Skips the side the point lies on, which would otherwise be found again as the exit.
    // CrossTriangle numbers a side by its first corner, so this relies on m_B being the corner
    // after m_A.
    const Crossing r = CrossTriangle(ioP, side.m_Triangle, iDirection, side.m_A, iPrevious);
    if (r.position) {
      ioP = r.point;
      if (r.position->m_Kind == Position::kOnSide) {
        oExit = r.position;
        ioPos = GetOppositeSidePosition(r.position);
      } else {
        ioPos = r.position;
      }
      return KVX_S_OK;
    }
  }
  // Along the bar to one of its ends.
  KVXMathPoint pa, pb;
  KVXResult rc = m_Mesh->GetVertexPosition(va, pa);
  if (rc < 0) return rc;
  rc = m_Mesh->GetVertexPosition(vb, pb);
  if (rc < 0) return rc;
  // The end is chosen by vertex order, not by slope: on the bar 4-9 with 4 the lower one, an
  // ascent goes to 9 and a descent to 4.
  const bool aLower = m_RingOpe.IsLower(va, vb);
  int target = vb;
  if (iDirection == 0 && !aLower) target = va;
  if (iDirection == 1 && aLower) target = va;
  ioPos = NewVertex(target);
  ioP = target == va ? pa : pb;
  return KVX_S_OK;
}

KVXResult KVXPolyMeshDropPathOnTerrainOperatorImpl::HandleOnVertex(PositionPtr& ioPos, KVXMathPoint& ioP,
                                                                  int /*iDirection*/, int& oCrossed,
                                                                  const SlopeRange& iSlopes,
                                                                  PositionPtr& oExit) const {
  oCrossed = kNoTriangle;
  // Just the first slope is followed; the list must already be sorted for the direction of the
  // run, which is why the direction itself is not read here.
  if (iSlopes.empty() || !iSlopes.front().m_Position) return KVX_E_FAIL;
  const Position& slope = *iSlopes.front().m_Position;
  const int v = ioPos->m_Vertex;
  if (slope.m_Kind == 1) {
    oCrossed = slope.m_Triangle;
    int ids[3];
    const KVXResult rc = m_Mesh->GetTriangle(slope.m_Triangle, ids);
    if (rc < 0) return rc;
    ioP = slope.m_Point;
    // The exit lies opposite the corner the path starts from, and m_T is already the weight of the
    // first corner named here, as computed by IntersectOppositeSide.
    auto exit = NewSide(slope.m_Triangle, (slope.m_Local + 1) % 3, (slope.m_Local + 2) % 3, slope.m_T);
    oExit = exit;
    ioPos = GetOppositeSidePosition(exit);
    return KVX_S_OK;
  }
  // Takes the other end of the bar, whichever of the two ends the slope was stored from.
  const int w = slope.m_Vertex == v ? slope.m_Neighbor : slope.m_Vertex;
  const KVXResult rc = m_Mesh->GetVertexPosition(w, ioP);
  if (rc < 0) return rc;
  ioPos = NewVertex(w);
  return KVX_S_OK;
}

// Finds where the slope line through iP leaves the triangle, testing the sides in corner order and
// leaving out iSkip. The line can meet two sides, one uphill and one downhill of iP, and
// InDirection picks between them. u is the weight of corner i on the side from i to j.
KVXPolyMeshDropPathOnTerrainOperatorImpl::Crossing KVXPolyMeshDropPathOnTerrainOperatorImpl::CrossTriangle(
    const KVXMathPoint& iP, int iTriangle, int iDirection, int iSkip, const KVXMathVector& iPrevious) const {
  int v[3];
  if (m_Mesh->GetTriangle(iTriangle, v) < 0) KVX_DROPPATH_RAISE("error in GetTriangle ");
  KVXMathPoint x[3];
  for (int k = 0; k < 3; ++k)
    if (m_Mesh->GetVertexPosition(v[k], x[k]) < 0) KVX_DROPPATH_RAISE("error in GetTriangle ");
  KVXMathVector s;
  if (m_SlopeOpe->GetSlopeAtTriangle(iTriangle, s) < 0) KVX_DROPPATH_RAISE("error in m_SlopeOpe.GetSlopeAtTriangle");
  if (m_CheckNullSlope && s.SquareNorm() == 0.0) KVX_DROPPATH_RAISE("Null triangle slope");
  if (s.Norm() < m_Epsilon * m_Epsilon) return CrossFlatTriangle(iP, iTriangle, iSkip, iPrevious);
  for (int i = 0; i < 3; ++i) {
    if (i == iSkip) continue;
    const int j = (i + 1) % 3;
    const KVXMathPoint& a = x[i];
    const KVXMathPoint& b = x[j];
    const KVXMathVector w = b - iP;
    const KVXMathVector e = a - b;
    const KVXMathVector n = s.Cross(e);
    const double num = w.Cross(s).Dot(n);
    // Negative means beyond corner j, and u above 1 beyond corner i: the line misses this side.
    if (num < 0.0) continue;
    const double u = num / n.SquareNorm();
    if (u > 1.0) continue;
    // Hits close to a corner snap to the vertex, so that the next step uses its sorted slopes:
    // with m_Epsilon = 0.001, u = 0.0004 gives corner j and u = 0.9995 corner i.
    if (u < m_Epsilon && InDirection(iP, b, iDirection)) return {b, NewVertex(v[j])};
    if (u > 1.0 - m_Epsilon && InDirection(iP, a, iDirection)) return {a, NewVertex(v[i])};
    const KVXMathPoint q = Blend(u, a, b);
    if (InDirection(iP, q, iDirection)) return {q, NewSide(iTriangle, i, j, u)};
  }
  // A null position means no exit. HandleOnTriangle reports it as a failure, while HandleOnEdge
  // goes on along the bar.
  return {KVXMathPoint(0.0, 0.0, 0.0), nullptr};
}

KVXPolyMeshDropPathOnTerrainOperatorImpl::Crossing KVXPolyMeshDropPathOnTerrainOperatorImpl::CrossFlatTriangle(
    const KVXMathPoint& iP, int iTriangle, int iSkip, const KVXMathVector& iPrevious) const {
  int v[3];
  if (m_Mesh->GetTriangle(iTriangle, v) < 0) KVX_DROPPATH_RAISE("error in GetTriangle ");
  KVXMathPoint x[3];
  for (int k = 0; k < 3; ++k)
    if (m_Mesh->GetVertexPosition(v[k], x[k]) < 0) KVX_DROPPATH_RAISE("error in GetTriangle ");
  // With no slope to follow, the path keeps the horizontal direction of its last step; height
  // plays no part in choosing the side.
  const KVXMathVector d(iPrevious.GetX(), iPrevious.GetY(), 0.0);
  for (int i = 0; i < 3; ++i) {
    if (i == iSkip) continue;
    const int j = (i + 1) % 3;
    const KVXMathVector e = x[j] - x[i];
    const KVXMathVector w = x[j] - iP;
    const KVXMathVector n = d.Cross(e);
    // A side parallel to the direction has no single meeting point, and n would be divided by
    // nearly zero.
    if (n.Norm() < m_Epsilon * m_Epsilon) continue;
    const double u = d.Cross(w).Dot(n) / n.SquareNorm();
    // The first side met in corner order is taken. Unlike in CrossTriangle, a hit at a corner
    // stays a side position, with u at 0 or 1.
    if (u >= 0.0 && u <= 1.0) return {Blend(u, x[i], x[j]), NewSide(iTriangle, i, j, u)};
  }
  return {KVXMathPoint(0.0, 0.0, 0.0), nullptr};
}

// Names the same point from the triangle on the other side of the bar, or returns null on the
// border. It reads the links made by BuildEdgeSides, so the mesh must not change after Init.
PositionPtr KVXPolyMeshDropPathOnTerrainOperatorImpl::GetOppositeSidePosition(const PositionPtr& iSide) const {
  if (!iSide || iSide->m_Kind != Position::kOnSide) KVX_DROPPATH_RAISE("bad point position");
  int v[3];
  if (m_Mesh->GetTriangle(iSide->m_Triangle, v) < 0 || iSide->m_A < 0 || iSide->m_A > 2)
    KVX_DROPPATH_RAISE("error in GetTriangle");
  const std::size_t t = static_cast<std::size_t>(iSide->m_Triangle);
  if (t >= m_SidesListed.size() || !m_SidesListed[t]) KVX_DROPPATH_RAISE("unable to retrieve around edge ");
  const Across& across = m_EdgeSides[3 * t + static_cast<std::size_t>(iSide->m_A)];
  if (across.triangle == 0) return nullptr;
  // The neighbour runs along the bar the other way, so its first corner is our second and the
  // weight is mirrored: 0.3 here is 0.7 there, at the same point.
  return NewSide(across.triangle, across.a, (across.a + 1) % 3, 1.0 - iSide->m_T);
}

// Returns 1 when the step went through the inside of a triangle and 0 when it followed a bar.
// Between two vertices it is 0, since steps from a vertex to a vertex run along bars.
int KVXPolyMeshDropPathOnTerrainOperatorImpl::CheckElementCrossing(const PositionPtr& iStart,
                                                                   const PositionPtr& iEnd) const {
  const int ks = iStart->m_Kind, ke = iEnd->m_Kind;
  if (ks == Position::kInTriangle || ke == Position::kInTriangle) return 1;
  if (ks == Position::kOnVertex && ke == Position::kOnVertex) return 0;
  if (ks == Position::kOnSide && ke == Position::kOnSide) {
    // Sides are compared by triangle and corners, so the two views of one bar count as different.
    // Two points on the very same side would mean a move along the bar that ended short of a
    // vertex, which no step makes.
    if (iStart->m_Triangle != iEnd->m_Triangle || iStart->m_A != iEnd->m_A || iStart->m_B != iEnd->m_B) return 1;
    KVX_DROPPATH_RAISE("can not follow edge while being interior points");
  }
  const Position& side = ks == Position::kOnSide ? *iStart : *iEnd;
  const Position& vertex = ks == Position::kOnSide ? *iEnd : *iStart;
  if (vertex.m_Kind != Position::kOnVertex) KVX_DROPPATH_RAISE("one point should have been on a vertex");
  int v[3];
  if (m_Mesh->GetTriangle(side.m_Triangle, v) < 0) return 1;
  // A vertex at an end of the side was reached along the bar; the third corner was reached across
  // the triangle.
  return (vertex.m_Vertex == v[side.m_A] || vertex.m_Vertex == v[side.m_B]) ? 0 : 1;
}

// Works in the xy plane with barycentric weights, so the height of iP does not decide whether it
// is inside. Null means outside, a triangle that is vertical or degenerate in plan, or an
// unreadable mesh element.
PositionPtr KVXPolyMeshDropPathOnTerrainOperatorImpl::LocatePointInTriangle(const KVXMathPoint& iP,
                                                                           int iTriangle) const {
  int v[3];
  KVXMathPoint x[3];
  if (m_Mesh->GetTriangle(iTriangle, v) < 0) return nullptr;
  for (int k = 0; k < 3; ++k)
    if (m_Mesh->GetVertexPosition(v[k], x[k]) < 0) return nullptr;
  const double px = iP.GetX(), py = iP.GetY();
  const double d = Cross2(x[1].GetX() - x[0].GetX(), x[1].GetY() - x[0].GetY(), x[2].GetX() - x[0].GetX(),
                          x[2].GetY() - x[0].GetY());
  if (d == 0.0) return nullptr;
  double l[3];
  for (int i = 0; i < 3; ++i) {
    const KVXMathPoint& q1 = x[(i + 1) % 3];
    const KVXMathPoint& q2 = x[(i + 2) % 3];
    // Area of the triangle formed by the point and the side opposite corner i, over the whole;
    // dividing by the signed d makes the winding irrelevant. For corners (0,0), (4,0), (0,4) and
    // point (1,1), d is 16 and the weights are 0.5, 0.25 and 0.25.
    l[i] = Cross2(q1.GetX() - px, q1.GetY() - py, q2.GetX() - px, q2.GetY() - py) / d;
    // Written as a negated range so that a NaN weight is refused too.
    if (!(l[i] >= 0.0 && l[i] <= 1.0)) return nullptr;
  }
  // Corners are tested before sides: close to a corner the other two weights are near 0, and the
  // point would otherwise be taken for a side position.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(l[i] - 1.0) < m_Epsilon) return NewVertex(v[i]);
  for (int i = 0; i < 3; ++i)
    if (std::fabs(l[i]) < m_Epsilon) {
      const int a = (i + 1) % 3, b = (i + 2) % 3;
      // Distance from corner b over the length of the side, which is the weight of corner a that
      // NewSide expects.
      const double t = (iP - x[b]).Norm() / (x[a] - x[b]).Norm();
      return NewSide(iTriangle, a, b, t);
    }
  auto inside = std::make_shared<Position>();
  inside->m_Kind = Position::kInTriangle;
  inside->m_Triangle = iTriangle;
  return inside;
}
