/*
 * Divides the triangles of a terrain mesh into basins and joins the bars between them into
 * boundaries. Run floods outward from the triangles around each minimum, stopping at forbidden
 * bars, then floods what is left as extra regions named after their lowest vertex. One visited set
 * spans these floods, so a triangle belongs to the first region that reaches it. The triangle
 * pairs whose basins differ then give directed bar records, which BuildChains links head to tail,
 * basin pair by basin pair, into open or closed boundaries.
 */
#include "internal/KVXPolyMeshWatershedBoundaryOpe.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "KVXIPolyMesh.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

using kvxwatershed::WriteLine;
constexpr const char* kRun = "KVXPolyMeshWatershedBoundaryOpe::Run";

void WriteRun(const std::string& iMessage) { WriteLine(kRun, iMessage.c_str()); }

}  // namespace

// Keeps only the addresses of the mesh, the forbidden bars and the minima, so all three must
// outlive this object. The neighbourhood obtained here is given back by the destructor.
KVXPolyMeshWatershedBoundaryOpe::KVXPolyMeshWatershedBoundaryOpe(const KVXIPolyMesh& iMesh,
                                                                 const std::set<std::pair<int, int>>& iForbidden,
                                                                 const std::vector<int>& iMinima)
    : m_Mesh(&iMesh),
      m_Neighborhood(iMesh.GetVertexFacetNeighborhood()),
      m_RingOpe(iMesh),
      m_Forbidden(&iForbidden),
      m_Minima(&iMinima) {
  // The flood needs the triangles around each vertex and the height order only.
  m_RingOpe.SetRingsOnly(true);
}

KVXPolyMeshWatershedBoundaryOpe::~KVXPolyMeshWatershedBoundaryOpe() {
  if (m_Neighborhood) m_Neighborhood->Release();
}

// Depth-first flood that empties ioStack. ioVisited is carried from call to call: seeds taken by
// an earlier flood are dropped, and oOut may come back empty.
void KVXPolyMeshWatershedBoundaryOpe::FillTriangleSet(std::vector<int>& oOut, std::vector<int>& ioStack,
                                                      KVXPolyBitSet& ioVisited) const {
  oOut.clear();
  std::vector<int> common, aroundA, aroundB;
  KVXRawCollint list;
  // The sorted triangles around a vertex: from the ring table when it lists
  // the vertex, else from the neighbourhood.
  const auto around = [this, &list](int iVertex, std::vector<int>& oTriangles) {
    std::size_t count = 0;
    const int* listed = m_RingOpe.TrianglesOf(iVertex, count);
    if (listed) {
      oTriangles.assign(listed, listed + count);
      return;
    }
    oTriangles.clear();
    // A failed read leaves the list empty, so the bar shows no triangle across it and the flood
    // stops there as at a mesh border.
    if (!m_Neighborhood || m_Neighborhood->GetFacetNeighborsOfVertex(iVertex, list) < 0) return;
    for (int k = 1; k <= list.Size(); ++k) oTriangles.push_back(list[k]);
    std::sort(oTriangles.begin(), oTriangles.end());
  };
  while (!ioStack.empty()) {
    const int t = ioStack.back();
    ioStack.pop_back();
    // The test is made when a triangle is popped, because several neighbours may have pushed it
    // before its turn came.
    if (t < 0 || static_cast<std::size_t>(t) >= ioVisited.Size() || ioVisited.Test(t)) continue;
    oOut.push_back(t);
    ioVisited.Set(t);
    int v[3];
    if (m_Mesh->GetTriangle(t, v) < 0) throw std::runtime_error("error in GetTriangle");
    for (int i = 0; i < 3; ++i) {
      // Forbidden bars are looked up with the smaller id first: the side 9 to 4 is searched as {4,
      // 9}.
      const int a = std::min(v[i], v[(i + 1) % 3]), b = std::max(v[i], v[(i + 1) % 3]);
      if (m_Forbidden->count({a, b})) continue;
      around(a, aroundA);
      around(b, aroundB);
      kvxwatershed::SortedIntersection(aroundA.data(), aroundA.size(), aroundB.data(), aroundB.size(), common);
      common.erase(std::remove(common.begin(), common.end(), t), common.end());
      // With t removed, one triangle is left across an inner bar and none at a border. Two or more
      // mean the bar is shared by at least three triangles, so there is no single way across.
      if (common.size() > 1) {
        WriteLine("KVXPolyMeshWatershedBoundaryOpe::FillTriangleSet", " : [E] bad edge");
        throw std::runtime_error("error in GetTriangle");
      }
      if (common.size() == 1) ioStack.push_back(common[0]);
    }
  }
  std::sort(oOut.begin(), oOut.end());
  oOut.erase(std::unique(oOut.begin(), oOut.end()), oOut.end());
}

// Returns -1 when there are no bars or no position can be read. The strict comparison keeps the
// first vertex met among equal heights.
int KVXPolyMeshWatershedBoundaryOpe::GetLowestVertex(const std::vector<std::pair<int, int>>& iBars) const {
  int best = -1;
  double bestZ = std::numeric_limits<double>::max();
  for (const auto& bar : iBars) {
    for (const int v : {bar.first, bar.second}) {
      KVXMathPoint p;
      if (m_Mesh->GetVertexPosition(v, p) < 0) continue;
      if (p.GetZ() < bestZ) {
        bestZ = p.GetZ();
        best = v;
      }
    }
  }
  return best;
}

// Keeps three records in step: the basin's own triangle set, the result's triangle map and the
// dense ioBasinOf used by the border scan. An empty region still creates its basin.
void KVXPolyMeshWatershedBoundaryOpe::StoreBasin(Result_t& ioResult, int iId, const std::vector<int>& iTriangles,
                                                 std::vector<int>& ioBasinOf) {
  // A region whose id is already a basin's (a left-over region whose lowest
  // vertex lies on a divide, or a minimum listed twice) joins that basin, so
  // that no triangle of the triangle map names a basin that was dropped.
  std::unique_ptr<Basin_t>& basin = ioResult.m_Basins[iId];
  if (!basin) {
    basin = std::make_unique<Basin_t>();
    basin->m_Id = iId;
  }
  for (const int t : iTriangles) {
    basin->m_Triangles.insert(t);
    ioResult.m_TriangleToBasin[t] = iId;
    ioBasinOf[t] = iId;
  }
}

// Adds to ioResult without clearing it, and basins stored before a failure stay there. Some mesh
// read errors are thrown as std::runtime_error instead of being returned.
KVXResult KVXPolyMeshWatershedBoundaryOpe::Run(Result_t& ioResult) {
  if (m_RingOpe.Run() < 0 || !m_Neighborhood) return KVX_E_FAIL;
  const int maxTriangle = m_Mesh->GetMaxTriangleIndex();
  // One slot more than the largest id, so that ids index directly: a largest id of 7 gives 8
  // slots.
  KVXPolyBitSet visited(static_cast<std::size_t>(std::max(maxTriangle, 0)) + 1);
  std::vector<int> triangles;
  if (!kvxwatershed::CollectTriangleIds(*m_Mesh, triangles)) return KVX_E_FAIL;
  // 0 stands for a triangle in no basin; the border scan below skips such triangles on both sides.
  std::vector<int> basinOf(visited.Size(), 0);
  std::size_t remaining = triangles.size();

  std::vector<int> stack, flooded;
  KVXRawCollint around;
  // The order of the minima matters. If no forbidden bars separate minima 12 and 30, listed in
  // that order, 12 takes the whole region and 30 gets a basin without triangles.
  for (const int m : *m_Minima) {
    if (m_Neighborhood->GetFacetNeighborsOfVertex(m, around) < 0) return KVX_E_FAIL;
    stack.clear();
    for (int k = 1; k <= around.Size(); ++k) stack.push_back(around[k]);
    FillTriangleSet(flooded, stack, visited);
    StoreBasin(ioResult, m, flooded, basinOf);
    remaining -= flooded.size();
  }

  if (remaining > 0) WriteRun(" [W] : remaining triangles to be put in basin = " + std::to_string(remaining));
  for (std::size_t next = 0; remaining > 0 && next < triangles.size(); ++next) {
    const int seed = triangles[next];
    if (visited.Test(seed)) continue;
    stack.assign(1, seed);
    FillTriangleSet(flooded, stack, visited);
    // A corner replaces the candidate unless the candidate is lower in the ring operator's order,
    // so meeting the same vertex again changes nothing.
    int lowest = -1;
    for (const int t : flooded) {
      int v[3];
      if (m_Mesh->GetTriangle(t, v) < 0) throw std::runtime_error("error in GetTriangle");
      for (const int x : v)
        if (lowest < 0 || !m_RingOpe.IsLower(lowest, x)) lowest = x;
    }
    StoreBasin(ioResult, lowest, flooded, basinOf);
    remaining -= std::min(remaining, flooded.size());
  }

  // One record per bar between two basins, made from the smaller basin's side.
  std::vector<BoundaryEdge_t> records;
  KVXRawCollint neighbors;
  for (const int t : triangles) {
    const int bt = basinOf[t];
    if (bt == 0 || m_Neighborhood->GetFacetNeighborsOfFacet(t, neighbors) < 0) continue;
    for (int k = 1; k <= neighbors.Size(); ++k) {
      const int n = neighbors[k];
      // Between basins 5 and 8 the bar is recorded from the triangle in 5; seen from 8, the test 5
      // <= 8 skips it. Equal basins and basin 0 are skipped by the same test.
      if (n <= 0 || n > maxTriangle || basinOf[n] <= bt) continue;
      int a = 0, b = 0;
      if (m_Mesh->GetSharedBar(t, n, a, b) < 0) {
        WriteLine("KVXPolyMeshWatershedBoundaryOpe::GetVertexEdge", " [E] error in GetBar ");
        throw std::runtime_error("error in GetBar ");
      }
      int v[3];
      if (m_Mesh->GetTriangle(t, v) < 0) throw std::runtime_error("error in GetTriangle");
      // The shared bar may come in either direction, but the record follows the corner order of t,
      // since chaining matches one record's end with the next one's start. With corners 3, 7, 9
      // and shared bar (9, 7), side is 1 and the record runs 7 to 9.
      int side = -1;
      for (int i = 0; i < 3; ++i) {
        const int p = v[i], q = v[(i + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) side = i;
      }
      if (side < 0) {
        WriteRun(" : [E] can not retrieve edge vertex !");
        return KVX_E_FAIL;
      }
      BoundaryEdge_t record;
      record.triangle = t;
      record.neighbor = n;
      record.m_Vertices[0] = v[side];
      record.m_Vertices[1] = v[(side + 1) % 3];
      record.basin = bt;
      record.neighborBasin = basinOf[n];
      records.push_back(record);
    }
  }
  return BuildChains(ioResult, records);
}

KVXResult KVXPolyMeshWatershedBoundaryOpe::BuildChains(Result_t& ioResult,
                                                       std::vector<BoundaryEdge_t>& ioRecords) const {
  // Both tables and the links hold pointers into ioRecords, which must not grow or be reordered
  // while they are in use.
  std::unordered_map<int, std::vector<BoundaryEdge_t*>> byVertex;
  std::map<std::pair<int, int>, std::vector<BoundaryEdge_t*>> byPair;
  for (BoundaryEdge_t& r : ioRecords) {
    byVertex[r.m_Vertices[0]].push_back(&r);
    byVertex[r.m_Vertices[1]].push_back(&r);
    byPair[{r.basin, r.neighborBasin}].push_back(&r);
  }
  std::unordered_map<const BoundaryEdge_t*, std::size_t> rank;
  for (auto& pair : byPair) {
    std::vector<BoundaryEdge_t*>& list = pair.second;
    const auto inPair = [&pair](const BoundaryEdge_t* x) {
      return x->basin == pair.first.first && x->neighborBasin == pair.first.second;
    };
    // Links stay inside the pair: where a border with one basin goes on as a
    // border with another (two basins touching at a vertex only), the chain
    // ends there instead of failing.
    for (BoundaryEdge_t* r : list) {
      // The count at a vertex covers records of all pairs. With three or more, as where several
      // divides meet, no link is made and the chain ends there.
      if (!r->previous) {
        const auto& at = byVertex[r->m_Vertices[0]];
        if (at.size() <= 2)
          for (BoundaryEdge_t* x : at)
            if (x->m_Vertices[1] == r->m_Vertices[0] && inPair(x)) r->previous = x;
      }
      if (!r->next) {
        const auto& at = byVertex[r->m_Vertices[1]];
        if (at.size() <= 2)
          for (BoundaryEdge_t* x : at)
            if (x->m_Vertices[0] == r->m_Vertices[1] && inPair(x)) r->next = x;
      }
    }
    // An open chain has one record without a predecessor and one without a successor; a closed
    // loop has neither.
    int noPrevious = 0, noNext = 0;
    for (const BoundaryEdge_t* r : list) {
      if (!r->previous) ++noPrevious;
      if (!r->next) ++noNext;
      if ((r->previous && !inPair(r->previous)) || (r->next && !inPair(r->next))) {
        WriteRun(" : [E] bad index ");
        return KVX_E_FAIL;
      }
    }

    Basin_t* b1 = ioResult.m_Basins[pair.first.first].get();
    Basin_t* b2 = ioResult.m_Basins[pair.first.second].get();
    // Boundaries wait here until the whole pair succeeds, so a bad ending attaches none of this
    // pair's, while those of earlier pairs remain.
    std::vector<std::shared_ptr<Boundary_t>> made;
    // Records are taken in discovery order; a walk stops at a record already
    // taken, so a link loop that misses the seed cannot hold it.
    rank.clear();
    for (std::size_t k = 0; k < list.size(); ++k) rank[list[k]] = k;
    std::vector<char> taken(list.size(), 0);
    std::size_t left = list.size();
    // Claims a record for the current chain; false for one outside this pair's list or already
    // claimed, which ends the walk.
    const auto take = [&rank, &taken, &left](const BoundaryEdge_t* x) {
      const auto it = rank.find(x);
      if (it == rank.end() || taken[it->second]) return false;
      taken[it->second] = 1;
      --left;
      return true;
    };
    for (std::size_t seedIndex = 0; seedIndex < list.size(); ++seedIndex) {
      if (taken[seedIndex]) continue;
      BoundaryEdge_t* seed = list[seedIndex];
      take(seed);
      std::vector<BoundaryEdge_t*> back, chain;
      bool closed = false;
      // Walks backward first, so back holds the records in reverse. For bars A, B, C seeded at B,
      // back is {A}, the chain becomes A, B, and the forward walk adds C. Returning to the seed
      // means the loop is complete and no forward walk is needed.
      for (BoundaryEdge_t* x = seed->previous; x; x = x->previous) {
        if (x == seed) {
          closed = true;
          break;
        }
        if (!take(x)) break;
        back.push_back(x);
      }
      chain.assign(back.rbegin(), back.rend());
      chain.push_back(seed);
      if (!closed)
        for (BoundaryEdge_t* x = seed->next; x && take(x); x = x->next) chain.push_back(x);
      if (left > 0) WriteRun(" : [W] boundary is not connected ");

      auto boundary = std::make_shared<Boundary_t>();
      boundary->m_Basin1 = b1;
      boundary->m_Basin2 = b2;
      for (const BoundaryEdge_t* x : chain) boundary->m_Bars.emplace_back(x->m_Vertices[0], x->m_Vertices[1]);
      const BoundaryEdge_t* first = chain.front();
      const BoundaryEdge_t* last = chain.back();
      // In a closed loop the two end records point at each other. Only one of them doing so means
      // the links are not mutual, and the pair is refused.
      const bool firstClosed = first->previous == last, lastClosed = last->next == first;
      if (firstClosed && !lastClosed) {
        WriteRun(" : [E] bad ending 1");
        return KVX_E_FAIL;
      }
      if (lastClosed && !firstClosed) {
        WriteRun(" : [E] bad ending 2");
        return KVX_E_FAIL;
      }
      // A closed boundary has no end vertices, so m_First and m_Last keep their initial values.
      if (firstClosed) {
        WriteRun(" : [W] closed boundary");
      } else {
        boundary->m_First = first->m_Vertices[0];
        boundary->m_Last = last->m_Vertices[1];
      }
      made.push_back(boundary);
    }
    if (made.size() > 1) {
      WriteRun(" : [W] boundary with multiples connected components = " + std::to_string(made.size()));
      // Two open chains count 2 and 2 and pass. One open chain beside a closed loop counts 1 and 1
      // and is reported, though only as a warning.
      if (!(noPrevious > 1 && noNext > 1))
        WriteRun(" : [W] bad nb extremities : " + std::to_string(noPrevious) + " , " + std::to_string(noNext));
    }
    // Both basins share the same boundary object, so a later change made through one is seen
    // through the other.
    for (const auto& boundary : made) {
      boundary->m_LowestVertex = GetLowestVertex(boundary->m_Bars);
      if (b1) b1->m_Boundaries.push_back(boundary);
      if (b2) b2->m_Boundaries.push_back(boundary);
    }
  }
  return KVX_S_OK;
}
