/*
 * Divides a terrain mesh into basins around its minima, working on a private copy that ends up cut
 * along the divide lines. The constructor makes the copy; Run then calls Init, which sorts the
 * vertices into saddles with their starting slopes and minima. Run traces one path per saddle
 * slope, MergeFlows trims paths that run into each other, and Segment cuts the copy along what
 * remains and floods it from the minima. The steps hand data on through members (m_SaddleSlopes,
 * m_Minima, m_Flows, m_Complex), so their order is fixed and one object serves one Run.
 */
#include "KVXPolyCatchmentBasinOperator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "KVXError.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMapOfIntToInt.h"
#include "KVXPolyMeshCopier.h"
#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshImpl.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyCatchmentBasinOperatorImpl.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedBoundaryOpe.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

using kvxwatershed::WriteLine;
using Position_t = KVXPolyMeshDropPathOnTerrainOperator::Position_t;
constexpr const char* kCtor = "KVXPolyCatchmentBasinOperatorImpl::KVXPolyCatchmentBasinOperatorImpl";
constexpr const char* kInit = "KVXPolyCatchmentBasinOperatorImpl::Init";
constexpr const char* kRun = "KVXPolyCatchmentBasinOperatorImpl::Run";

// Two kinds count as saddles. Callers replace a kind they could not read by 4, which answers false
// here.
bool IsSaddle(int iKind) { return iKind == 3 || iKind == 7; }

// The two vertex ids of the side a side position lies on.
bool SideVertices(const KVXIPolyMesh& iMesh, const Position_t& iPos, int& oA, int& oB) {
  // m_A and m_B are corner numbers within the triangle, not vertex ids: in a triangle with
  // vertices 10, 14, 12, corners 0 and 2 give 10 and 12. On false, oA and oB keep their old
  // values.
  int v[3];
  if (iPos.m_A < 0 || iPos.m_A > 2 || iPos.m_B < 0 || iPos.m_B > 2) return false;
  if (iMesh.GetTriangle(iPos.m_Triangle, v) < 0) return false;
  oA = v[iPos.m_A];
  oB = v[iPos.m_B];
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point iStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - iStart).count();
}

struct PairHash {
  // The first id fills the high half and the second the low half: (3, 5) gives 3 x 2^32 + 5. The
  // unsigned cast stops a negative second id from spreading its sign over the high half. The order
  // of the pair counts, so callers must sort it first.
  std::size_t operator()(const std::pair<int, int>& iBar) const {
    return std::hash<long long>()((static_cast<long long>(iBar.first) << 32) ^ static_cast<unsigned>(iBar.second));
  }
};

}  // namespace

KVXPolyCatchmentBasinOperator* KVXPolyCatchmentBasinOperator::CreateInstance(const KVXIPolyMesh& iMesh,
                                                                             const KVXTolerance& iTolerance) {
  // Null means that the operator itself could not be allocated. A failed mesh copy still returns
  // an object, whose Run then fails.
  return new (std::nothrow) KVXPolyCatchmentBasinOperatorImpl(iMesh, iTolerance);
}

// The tolerance is kept by address and must outlive the operator.
KVXPolyCatchmentBasinOperatorImpl::KVXPolyCatchmentBasinOperatorImpl(const KVXIPolyMesh& iMesh,
                                                                     const KVXTolerance& iTolerance)
    : m_Tolerance(&iTolerance) {
  const auto start = std::chrono::steady_clock::now();
  KVXPolyMeshImpl* copy = KVXPolyMeshImpl::New();
  if (!copy) {
    WriteLine(kCtor, " : error in KVXPolyMeshImpl::New ");
    return;
  }
  // The maps are dropped on return, so all later steps speak in the ids of the copy, not of the
  // input mesh.
  KVXMapOfIntToInt vertexMap, triangleMap;
  if (KVXPolyMeshCopier::Copy(iMesh, *copy, vertexMap, triangleMap) < 0) {
    WriteLine(kCtor, " : error in CopyOpe.Copy ");
    copy->Release();
    return;
  }
  // Set after the copy has succeeded: the other methods take a null m_Copy as the sign of a failed
  // construction.
  m_Copy = copy;
  m_VertexIterator = m_Copy->GetVertexIterator();
  m_Neighborhood = m_Copy->GetVertexFacetNeighborhood();
  m_RingOpe = std::make_unique<KVXPolyMeshRingOperatorImpl>(*m_Copy);
  m_Times.copy = SecondsSince(start);
}

KVXPolyCatchmentBasinOperatorImpl::~KVXPolyCatchmentBasinOperatorImpl() {
  // Users go before what they use: the complex was given the flow operator and the mesh, the flow
  // operator was given the index operator, and the mesh reference is released last.
  m_Complex.reset();
  delete m_FlowOpe;
  delete m_IndexOpe;
  m_RingOpe.reset();
  if (m_Neighborhood) m_Neighborhood->Release();
  if (m_VertexIterator) m_VertexIterator->Release();
  if (m_Copy) m_Copy->Release();
}

KVXIPolyMesh* KVXPolyCatchmentBasinOperatorImpl::GetResultMesh() {
  if (!m_Copy) return nullptr;
  // The caller receives its own reference and must release it. Before Run this is the plain copy,
  // after a successful Run the cut mesh.
  m_Copy->AddRef();
  return m_Copy;
}

KVXResult KVXPolyCatchmentBasinOperatorImpl::Init() {
  if (!m_Copy || !m_RingOpe) return KVX_E_FAIL;
  if (m_RingOpe->Run() < 0) {
    WriteLine(kInit, " : error in m_RingOpe ");
    return KVX_E_FAIL;
  }
  if (!m_VertexIterator || !m_Neighborhood) return KVX_E_FAIL;
  if (!m_IndexOpe) {
    m_IndexOpe = KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*m_Copy);
    if (!m_IndexOpe) {
      WriteLine(kInit, " : no m_IndexOpe");
      return KVX_E_FAIL;
    }
  }
  if (!m_FlowOpe) {
    m_FlowOpe = static_cast<KVXPolyMeshDropPathOnTerrainOperatorImpl*>(
        KVXPolyMeshDropPathOnTerrainOperator::CreateInstance(*m_Copy, *m_Tolerance));
    if (!m_FlowOpe) {
      WriteLine(kInit, " : no m_FlowOpe");
      return KVX_E_FAIL;
    }
  }
  m_FlowOpe->ChangeSlopeTestStatus(false);
  m_FlowOpe->SetIndexOperator(m_IndexOpe);
  // The kinds must be computed before GetIndex is asked for them in the loop below.
  KVXResult rc = m_IndexOpe->Run();
  if (rc < 0) return rc;
  rc = m_FlowOpe->Init();
  if (rc < 0) return rc;

  for (m_VertexIterator->Begin(); !m_VertexIterator->End(); ++*m_VertexIterator) {
    const int v = m_VertexIterator->Get();
    int kind = 0;
    rc = m_IndexOpe->GetIndex(v, kind);
    if (rc < 0) return rc;
    if (IsSaddle(kind)) {
      KVXPolyMeshRingDecomposition wedges;
      if (m_RingOpe->GetWedges(v, wedges, 0) < 0) return KVX_E_FAIL;
      // The entry is made even if no slope is kept; Run then has nothing to trace for that saddle.
      // At most one slope per wedge is stored, so a saddle with three wedges, one of them without
      // a slope, keeps two.
      std::vector<Slope_t>& kept = m_SaddleSlopes[v];
      kept.reserve(2);
      for (const auto& part : wedges.m_Parts) {
        std::vector<Slope_t> slopes;
        KVXResult sc;
        try {
          sc = m_FlowOpe->ComputeSlopesAtVertex(v, part, 0, slopes);
        } catch (const KVXError&) {
          // An exception is turned into an error code, so both kinds of failure end Init the same
          // way.
          sc = KVX_E_FAIL;
        }
        if (sc < 0) {
          WriteLine(kInit, " : failure in FlowOpeImpl->ComputeSlopesAtVertex ");
          return KVX_E_FAIL;
        }
        if (slopes.empty() || !slopes.front().m_Position) continue;
        const Position_t& start = *slopes.front().m_Position;
        // A divide leaving along the border is the border itself.
        if (start.m_Kind == Position_t::kInTriangle && m_Neighborhood->IsBoundaryBar(start.m_Vertex, start.m_Neighbor))
          continue;
        kept.push_back(slopes.front());
      }
    } else if (kind == 2 || kind == 6) {
      m_Minima.push_back(v);
    }
  }
  return KVX_S_OK;
}

// Trims each flow where it meets a point already recorded, so that a shared stretch is kept once.
// Earlier flows win, so the result depends on their order. If flow 1 starts its elements at P0,
// P1, P2 and the second element of flow 2 starts within the resolution of P1 on the same side,
// flow 2 keeps its first element, now ending at P1. A flow that meets one at its first element
// becomes empty but stays in the list.
KVXResult KVXPolyCatchmentBasinOperatorImpl::MergeFlows(std::vector<Path_t>& ioFlows) const {
  if (!m_Copy || !m_IndexOpe) return KVX_E_FAIL;
  struct Recorded {
    KVXMathPoint point;
    KVXPolyMeshDropPathOnTerrainOperator::PositionPtr position;
  };
  std::unordered_map<std::pair<int, int>, std::vector<Recorded>, PairHash> onBars;
  std::unordered_set<int> reached;
  const double resolution = m_Tolerance->Resolution();
  for (Path_t& flow : ioFlows) {
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const auto& pos = flow[k].m_StartPosition;
      if (!pos) continue;
      if (pos->m_Kind == Position_t::kOnSide) {
        int a = 0, b = 0;
        if (!SideVertices(*m_Copy, *pos, a, b)) return KVX_E_FAIL;
        // The smaller id comes first, so the two triangles sharing a side use one list: 14-10 and
        // 10-14 both give {10, 14}.
        std::vector<Recorded>& here = onBars[{std::min(a, b), std::max(a, b)}];
        // Points into the list, which the push_back below may reallocate; that line is reached
        // only while this is null.
        const Recorded* near = nullptr;
        for (const Recorded& r : here) {
          const KVXMathVector d = r.point - flow[k].m_StartPoint;
          if (std::sqrt(d.GetX() * d.GetX() + d.GetY() * d.GetY() + d.GetZ() * d.GetZ()) < resolution) {
            near = &r;
            break;
          }
        }
        if (near) {
          WriteLine("KVXPolyCatchmentBasinOperatorImpl::MergeFlows", "interior merge");
          if (k > 0) {
            // The end takes over the recorded point and position exactly. Two points merely close
            // together would otherwise both be put on the edge in Segment.
            flow[k - 1].m_EndPoint = near->point;
            flow[k - 1].m_EndPosition = near->position;
          }
          flow.erase(flow.begin() + static_cast<std::ptrdiff_t>(k), flow.end());
          break;
        }
        here.push_back({flow[k].m_StartPoint, pos});
      } else if (pos->m_Kind == Position_t::kOnVertex) {
        int kind = 4;
        if (m_IndexOpe->GetIndex(pos->m_Vertex, kind) < 0) kind = 4;
        // Several flows may pass through or leave the same saddle. Without the exception, a second
        // flow starting on a saddle already reached would be erased whole.
        if (reached.count(pos->m_Vertex) && !IsSaddle(kind)) {
          flow.erase(flow.begin() + static_cast<std::ptrdiff_t>(k), flow.end());
          break;
        }
        reached.insert(pos->m_Vertex);
      }
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyCatchmentBasinOperatorImpl::Run(Result_t& oResult) {
  if (m_HasRun) {
    // The tables of the first run describe the mesh before it was cut.
    WriteLine(kRun, " : has already results, skip");
    return KVX_E_FAIL;
  }
  // Set before any work, so a failed run also blocks a second one.
  m_HasRun = true;
  if (!m_Copy) return KVX_E_FAIL;
  // Checked ahead of the geometry: with a NaN coordinate, the distance test in MergeFlows would be
  // false for every comparison.
  KVXResult rc = kvxwatershed::CheckFinitePositions(*m_Copy, kRun);
  if (rc < 0) return rc;
  auto start = std::chrono::steady_clock::now();
  rc = Init();
  m_Times.init = SecondsSince(start);
  if (rc < 0) return rc;
  if (!m_FlowOpe || !m_Copy || !m_IndexOpe || !m_Neighborhood) {
    WriteLine(kRun, " :  missing data");
    return KVX_E_FAIL;
  }
  m_FlowOpe->m_AllowBorderStart = true;
  m_Complex = std::make_unique<KVXPolyConvexComplex>(*m_Copy, m_FlowOpe);
  KVXIPolyMeshTriangleIterator* triangles = m_Copy->GetTriangleIterator();
  if (!triangles) {
    WriteLine(kRun, " : error in GetTriangleIterator");
    return KVX_E_FAIL;
  }
  triangles->Release();

  start = std::chrono::steady_clock::now();
  for (const auto& saddle : m_SaddleSlopes) {
    for (const Slope_t& slope : saddle.second) {
      Path_t path;
      const KVXResult pc = m_FlowOpe->Run(saddle.first, slope, 0, path);
      // An empty path without an error is a slope with nothing to trace and is skipped.
      if (path.empty()) {
        if (pc < 0) {
          // A divide that could not be traced would merge two basins.
          WriteLine(kRun, " : error in FlowOpe->Run");
          return KVX_E_FAIL;
        }
        continue;
      }
      // A divide must not stop in the open: an end on a side needs a boundary side, and an end on
      // a vertex of kind 0 needs a boundary vertex. These tests come before the check of pc so
      // that such an end is logged even when the trace also reported failure.
      const auto& end = path.back().m_EndPosition;
      if (end && end->m_Kind == Position_t::kOnSide) {
        int a = 0, b = 0;
        if (!SideVertices(*m_Copy, *end, a, b) || !m_Neighborhood->IsBoundaryBar(a, b)) {
          WriteLine(kRun, " : end path on an interior edge point not on mesh boundary !");
          return KVX_E_FAIL;
        }
      } else if (end && end->m_Kind == Position_t::kOnVertex) {
        int kind = 4;
        if (m_IndexOpe->GetIndex(end->m_Vertex, kind) < 0) kind = 4;
        if (kind == 0 && !m_Neighborhood->IsBoundaryVertex(end->m_Vertex)) {
          WriteLine(kRun, " : end path on a regular vertexnot on mesh boundary !");
          return KVX_E_FAIL;
        }
      }
      if (pc < 0) return KVX_E_FAIL;
      m_Flows.push_back(std::move(path));
    }
  }
  if (MergeFlows(m_Flows) < 0) return KVX_E_FAIL;
  m_Times.trace = SecondsSince(start);
  return Segment(oResult);
}

// Cuts the copy in a fixed order: points on edges, polygons, edges inside triangles,
// triangulation, then segments along edges. The forbidden edges are read once both sorts of path
// element are in, since an element left out would open a gap between two basins.
KVXResult KVXPolyCatchmentBasinOperatorImpl::Segment(Result_t& oResult) {
  const auto fail = [](const char* iMessage) {
    WriteLine(kRun, iMessage);
    return KVX_E_FAIL;
  };
  auto start = std::chrono::steady_clock::now();
  // Both ends are added because the last end of a flow is not the start of another element; points
  // shared by consecutive elements are therefore passed twice.
  for (const Path_t& flow : m_Flows)
    for (const auto& e : flow)
      if (m_Complex->AddPointOnEdge(e.m_StartPoint, e.m_StartPosition) < 0 ||
          m_Complex->AddPointOnEdge(e.m_EndPoint, e.m_EndPosition) < 0)
        return fail(" : error in AddPointOnEdge");
  if (m_Complex->MakePolygon() < 0) return fail(" : error in MakePolygon");
  for (const Path_t& flow : m_Flows)
    for (const auto& e : flow)
      if (e.m_Crossing == 1 && m_Complex->AddEdgeInTriangle(e.m_Triangle, e.m_StartPoint, e.m_EndPoint) < 0)
        return fail(" : error in AddEdgeInTriangle");

  // The side vertices of every side position, read before the cut triangles go.
  std::unordered_map<const Position_t*, std::pair<int, int>> sides;
  // Keyed by the address of the position object, which holds because m_Flows is not changed before
  // the lookups below.
  for (const Path_t& flow : m_Flows) {
    for (const auto& e : flow) {
      for (const Position_t* p : {e.m_StartPosition.get(), e.m_EndPosition.get()}) {
        int a = 0, b = 0;
        if (p && p->m_Kind == Position_t::kOnSide && SideVertices(*m_Copy, *p, a, b)) sides[p] = {a, b};
      }
    }
  }
  if (m_Complex->Triangulate() < 0) return fail(" : error in Triangulate");

  for (const Path_t& flow : m_Flows) {
    for (const auto& e : flow) {
      // Elements with crossing 1 went in before the triangulation; those with 0 run along a mesh
      // edge and are handled here.
      if (e.m_Crossing != 0) continue;
      const Position_t* s = e.m_StartPosition.get();
      const Position_t* t = e.m_EndPosition.get();
      std::pair<int, int> bar;
      // One end on a side is enough to name the edge: from vertex 10 to a point on side 10-14, the
      // bar is 10-14. With both ends on vertices, the two vertices are the bar.
      if (s && s->m_Kind == Position_t::kOnSide && sides.count(s)) {
        bar = sides[s];
      } else if (t && t->m_Kind == Position_t::kOnSide && sides.count(t)) {
        bar = sides[t];
      } else if (s && t && s->m_Kind == Position_t::kOnVertex && t->m_Kind == Position_t::kOnVertex) {
        bar = {s->m_Vertex, t->m_Vertex};
      } else {
        return fail(" : invalid config");
      }
      KVXMathPoint pa, pb;
      m_Copy->GetVertexPosition(bar.first, pa);
      m_Copy->GetVertexPosition(bar.second, pb);
      // The bar is oriented by the positions of its ends, not by their ids as in MergeFlows, so
      // the direction does not depend on which corner was listed first.
      if (KVXPolyMeshRingOperator::LocalCmpPoint(pb, pa)) std::swap(bar.first, bar.second);
      if (m_Complex->AddSegmentOnEdge(e.m_StartPoint, e.m_EndPoint, bar) < 0)
        return fail(" : error in AddSegmentOnEdge");
    }
  }
  std::set<std::pair<int, int>> forbidden;
  if (m_Complex->GetForbiddenEdges(forbidden) < 0) return fail(" : error in GetForbiddenEdges ");
  m_Times.complex = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  // The minima are vertex ids gathered before the cut, so the cutting must leave the ids of
  // existing vertices unchanged.
  KVXPolyMeshWatershedBoundaryOpe boundary(*m_Copy, forbidden, m_Minima);
  const KVXResult flooded = boundary.Run(oResult);
  m_Times.flood = SecondsSince(start);
  if (flooded < 0) return fail(" : error in SegmentMesh");
  return KVX_S_OK;
}
