/*
 * Cuts mesh triangles along segments and reports which bars of the cut mesh those segments became.
 * Points and segments are first gathered in cells, one per touched triangle, and in directed
 * half-edges. MakePolygon then splits the cell sides at the points, Triangulate replaces the cut
 * triangles in the mesh, and GetForbiddenEdges reads the result; the calls must come in that
 * order. Point records are shared by position, so the cells on both sides of a bar use the same
 * mesh vertices.
 */
#include "internal/KVXPolyConvexComplex.h"

#include <algorithm>

#include "KVXError.h"
#include "KVXIPolyMesh.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

using kvxwatershed::WriteLine;

KVXMathPoint PointOf(const KVXPolyConvexComplex::Point_t& iRecord) { return {iRecord.x, iRecord.y, iRecord.z}; }

bool SamePoint(const KVXMathPoint& iPoint, const KVXPolyConvexComplex::Point_t* iRecord) {
  return iRecord && iPoint.GetX() == iRecord->x && iPoint.GetY() == iRecord->y && iPoint.GetZ() == iRecord->z;
}

}  // namespace

KVXPolyConvexComplex::KVXPolyConvexComplex(KVXIPolyMesh& ioMesh,
                                           const KVXPolyMeshDropPathOnTerrainOperatorImpl* iDropPath)
    : m_Mesh(&ioMesh), m_DropPath(iDropPath) {}

KVXPolyConvexComplex::~KVXPolyConvexComplex() = default;

// Finds a record by exact position, or null when none was made there. Records live on the heap
// behind a unique_ptr, so the raw pointers kept in edges, segments and winding marks stay valid as
// m_Points grows.
KVXPolyConvexComplex::Point_t* KVXPolyConvexComplex::Record(const KVXMathPoint& iPoint) const {
  const auto it = m_Points.find(iPoint);
  return it == m_Points.end() ? nullptr : it->second.get();
}

const KVXPolyConvexComplex::Point_t* KVXPolyConvexComplex::FindPoint(const KVXMathPoint& iPoint) const {
  return Record(iPoint);
}

// The pair is directed: (3, 5) and (5, 3) are two half-edges, one for the triangle on each side of
// the bar.
const KVXPolyConvexComplex::Edge_t* KVXPolyConvexComplex::FindHalfEdge(int iFirst, int iSecond) const {
  const auto it = m_HalfEdges.find({iFirst, iSecond});
  return it == m_HalfEdges.end() ? nullptr : it->second.get();
}

const KVXPolyConvexComplex::Polygon_t* KVXPolyConvexComplex::FindCell(int iTriangle) const {
  const auto it = m_Cells.find(iTriangle);
  return it == m_Cells.end() ? nullptr : it->second.get();
}

int KVXPolyConvexComplex::MeshVertex(const Point_t* iPoint) const { return iPoint ? iPoint->meshVertex : -1; }

// Returns the record of a mesh vertex, making it on first use, or null when the position cannot be
// read. An edge point already recorded at that position is reused and receives the vertex id, so
// no second mesh vertex is added there later.
KVXPolyConvexComplex::Point_t* KVXPolyConvexComplex::VertexRecord(int iVertex) {
  const auto known = m_VertexRecords.find(iVertex);
  if (known != m_VertexRecords.end()) return known->second;
  KVXMathPoint p;
  if (m_Mesh->GetVertexPosition(iVertex, p) < 0) return nullptr;
  auto& slot = m_Points[p];
  if (!slot) {
    slot = std::make_unique<Point_t>();
    slot->x = p.GetX();
    slot->y = p.GetY();
    slot->z = p.GetZ();
    slot->vertex = iVertex;
  }
  // Two vertices at one position share the record, which keeps the first id.
  if (slot->meshVertex < 0) slot->meshVertex = iVertex;
  m_VertexRecords.emplace(iVertex, slot.get());
  return slot.get();
}

// Returns the cell of a triangle, building it with its three half-edges on first use. The corners
// are resolved before anything is linked, so a triangle that cannot be read leaves no cell or
// half-edge behind.
KVXPolyConvexComplex::Polygon_t* KVXPolyConvexComplex::Cell(int iTriangle) {
  const auto found = m_Cells.find(iTriangle);
  if (found != m_Cells.end()) return found->second.get();
  int v[3];
  if (m_Mesh->GetTriangle(iTriangle, v) < 0) return nullptr;
  Point_t* records[3];
  for (int i = 0; i < 3; ++i) {
    records[i] = VertexRecord(v[i]);
    if (!records[i]) return nullptr;
  }
  auto cell = std::make_unique<Polygon_t>();
  cell->triangle = iTriangle;
  for (int i = 0; i < 3; ++i) {
    const VertexPair key(v[i], v[(i + 1) % 3]);
    EdgePtr& slot = m_HalfEdges[key];
    if (!slot) {
      slot = std::make_shared<Edge_t>();
      slot->first = records[i];
      slot->second = records[(i + 1) % 3];
      slot->triangle = cell.get();
      slot->firstVertex = key.first;
      slot->secondVertex = key.second;
      // Whichever of two neighbouring cells is made second links both half-edges and tells each
      // which cell lies across the bar.
      const auto reversed = m_HalfEdges.find({key.second, key.first});
      if (reversed != m_HalfEdges.end() && reversed->second && !reversed->second->twin) {
        slot->twin = reversed->second.get();
        reversed->second->twin = slot.get();
        slot->opposite = reversed->second->triangle;
        reversed->second->opposite = cell.get();
      }
      // Triangulate has already made its pass over the cells, so a later half-edge gets its ends
      // here; GetForbiddenEdges would otherwise have no points to walk.
      if (m_Triangulated) CompleteEnds(*slot);
    }
    cell->triangleSides[i] = slot.get();
    cell->sides.push_back(slot);
  }
  Polygon_t* result = cell.get();
  m_Cells.emplace(iTriangle, std::move(cell));
  return result;
}

// Returns the half-edge running from iFirst to iSecond. When it is unknown, the mesh names the
// triangle on that side, and building its cell creates the half-edge; null when that triangle does
// not run the bar in this direction.
KVXPolyConvexComplex::Edge_t* KVXPolyConvexComplex::HalfEdge(int iFirst, int iSecond) {
  const auto found = m_HalfEdges.find({iFirst, iSecond});
  if (found != m_HalfEdges.end()) return found->second.get();
  int forward = 0, backward = 0;
  if (m_Mesh->GetBarTriangles(iFirst, iSecond, forward, backward) < 0 || forward <= 0) return nullptr;
  int v[3];
  if (m_Mesh->GetTriangle(forward, v) < 0) return nullptr;
  bool runs = false;
  for (int i = 0; i < 3; ++i) runs = runs || (v[i] == iFirst && v[(i + 1) % 3] == iSecond);
  if (!runs || !Cell(forward)) return nullptr;
  const auto made = m_HalfEdges.find({iFirst, iSecond});
  return made == m_HalfEdges.end() ? nullptr : made->second.get();
}

// Puts a point lying on a bar on the half-edges of both triangles, so that both cells are cut at
// the same place. A point inside a triangle is refused; a position that is neither inside nor on a
// side needs no cut and succeeds at once.
KVXResult KVXPolyConvexComplex::AddPointOnEdge(const KVXMathPoint& iPoint, const PositionPtr& iPosition) {
  static const char* const kWhere = "KVXPolyConvexComplex::AddPointOnEdge";
  if (!iPosition) {
    WriteLine(kWhere, " : null P1");
    return KVX_E_FAIL;
  }
  if (iPosition->m_Kind == KVXPolyMeshDropPathOnTerrainOperator::Position_t::kInTriangle) {
    WriteLine(kWhere, " : point in triangle interior");
    return KVX_E_FAIL;
  }
  if (iPosition->m_Kind != KVXPolyMeshDropPathOnTerrainOperator::Position_t::kOnSide) return KVX_S_OK;
  if (!m_DropPath) return KVX_E_FAIL;
  PositionPtr opposite;
  try {
    opposite = m_DropPath->GetOppositeSidePosition(iPosition);
  } catch (const KVXError&) {
    WriteLine(kWhere, " : can not retrieve point 2");
    return KVX_E_FAIL;
  }
  // m_A and m_B are corner indices within the triangle, hence the range 0 to 2, and their order
  // picks the direction of the half-edge.
  const auto record = [this, &iPoint](const PositionPtr& iSide) -> bool {
    int v[3];
    if (iSide->m_A < 0 || iSide->m_A > 2 || iSide->m_B < 0 || iSide->m_B > 2) return false;
    if (m_Mesh->GetTriangle(iSide->m_Triangle, v) < 0) return false;
    Edge_t* edge = HalfEdge(v[iSide->m_A], v[iSide->m_B]);
    if (!edge) return false;
    EdgePoint_t ep;
    ep.point = iPoint;
    ep.kind = iSide->m_Kind;
    ep.triangle = iSide->m_Triangle;
    ep.a = iSide->m_A;
    ep.b = iSide->m_B;
    ep.t = iSide->m_T;
    edge->points.push_back(ep);
    return true;
  };
  if (!record(iPosition)) {
    WriteLine(kWhere, " : can not retrieve point 1");
    return KVX_E_FAIL;
  }
  if (opposite && !record(opposite)) {
    WriteLine(kWhere, " : can not retrieve point 2");
    return KVX_E_FAIL;
  }
  // MakePolygon looks each edge point up by position and fails if this record is missing.
  auto& slot = m_Points[iPoint];
  if (!slot) {
    slot = std::make_unique<Point_t>();
    slot->x = iPoint.GetX();
    slot->y = iPoint.GetY();
    slot->z = iPoint.GetZ();
  }
  return KVX_S_OK;
}

// Adds a segment across the inside of a triangle, to become a bar of the mesh. Its ends must be
// corners of the triangle or points given to AddPointOnEdge before.
KVXResult KVXPolyConvexComplex::AddEdgeInTriangle(int iTriangle, const KVXMathPoint& iStart,
                                                  const KVXMathPoint& iEnd) {
  static const char* const kWhere = "KVXPolyConvexComplex::AddEdgeInTriangle";
  // Building the cell first also records the three corners, so a segment may end at a corner that
  // had no record yet.
  Polygon_t* cell = Cell(iTriangle);
  if (!cell) {
    WriteLine(kWhere, " : can not retrieve triangle");
    return KVX_E_FAIL;
  }
  Point_t* start = Record(iStart);
  Point_t* end = Record(iEnd);
  if (!start || !end) {
    WriteLine(kWhere, " : missing extremities");
    return KVX_E_FAIL;
  }
  cell->inner.emplace_back(start, end);
  return KVX_S_OK;
}

// Orders the points of each half-edge, then rebuilds the sides of each cell as pieces between
// them. A side without points stays the shared half-edge itself.
KVXResult KVXPolyConvexComplex::MakePolygon() {
  for (auto& entry : m_HalfEdges) {
    Edge_t& edge = *entry.second;
    // Descending t runs from the first end of the bar to the second, so 0.75 comes before 0.25.
    // The pieces made below rely on that order.
    std::stable_sort(edge.points.begin(), edge.points.end(),
                     [](const EdgePoint_t& iA, const EdgePoint_t& iB) { return 1.0 - iA.t < 1.0 - iB.t; });
    // A point repeated, or equal to an end of the bar, adds nothing.
    std::vector<EdgePoint_t> kept;
    kept.reserve(edge.points.size());
    for (const EdgePoint_t& p : edge.points) {
      if (!kept.empty() && kept.back().point == p.point) continue;
      if (SamePoint(p.point, edge.first) || SamePoint(p.point, edge.second)) continue;
      kept.push_back(p);
    }
    edge.points.swap(kept);
  }
  for (auto& entry : m_Cells) {
    Polygon_t& cell = *entry.second;
    int v[3];
    if (m_Mesh->GetTriangle(entry.first, v) < 0) {
      WriteLine("KVXPolyConvexComplex::MakePolygon", " : can not retrieve edge");
      return KVX_E_FAIL;
    }
    cell.sides.clear();
    for (int i = 0; i < 3; ++i) {
      const auto found = m_HalfEdges.find({v[i], v[(i + 1) % 3]});
      if (found == m_HalfEdges.end() || !found->second) {
        WriteLine("KVXPolyConvexComplex::MakePolygon", " : can not retrieve edge");
        return KVX_E_FAIL;
      }
      const EdgePtr& edge = found->second;
      cell.triangleSides[i] = edge.get();
      if (edge->points.empty()) {
        cell.sides.push_back(edge);
        continue;
      }
      Point_t* previous = edge->first;
      const auto addPiece = [&cell, &edge](Point_t* iFrom, Point_t* iTo) {
        auto piece = std::make_shared<Edge_t>();
        piece->first = iFrom;
        piece->second = iTo;
        piece->triangle = edge->triangle;
        piece->opposite = edge->opposite;
        cell.sides.push_back(piece);
      };
      for (EdgePoint_t& p : edge->points) {
        Point_t* record = Record(p.point);
        if (!record) {
          // The pieces would have a missing end: the cell cannot be cut.
          WriteLine("KVXPolyConvexComplex::MakePolygon::SplitSide", " : can not retrieve point !");
          return KVX_E_FAIL;
        }
        if (!p.record) p.record = record;
        addPiece(previous, record);
        previous = record;
      }
      addPiece(previous, edge->second);
    }
  }
  return KVX_S_OK;
}

// Makes the ends of the bar the first and last entries of its points, so that consecutive entries
// span the whole bar. It must follow MakePolygon, which strips points equal to the ends.
void KVXPolyConvexComplex::CompleteEnds(Edge_t& ioEdge) {
  EdgePoint_t front, back;
  front.point = PointOf(*ioEdge.first);
  front.record = ioEdge.first;
  back.point = PointOf(*ioEdge.second);
  back.record = ioEdge.second;
  ioEdge.points.insert(ioEdge.points.begin(), front);
  ioEdge.points.push_back(back);
}

// Replaces each cut triangle by its pieces. A cell with three sides and no inner segment was not
// cut, and its triangle stays in the mesh.
KVXResult KVXPolyConvexComplex::Triangulate() {
  static const char* const kWhere = "KVXPolyConvexComplex::Triangulate";
  for (auto& entry : m_Cells) {
    Polygon_t& cell = *entry.second;
    if (cell.sides.size() != 3 || !cell.inner.empty()) {
      std::vector<Polygon_t> pieces;
      if (SplitPolygons(cell, pieces) < 0) {
        WriteLine(kWhere, " : error in SplitPolygons");
        return KVX_E_FAIL;
      }
      if (m_Mesh->RemoveTriangle(entry.first, 0) < 0) {
        WriteLine(kWhere, " : error in RemoveTriangle");
        return KVX_E_FAIL;
      }
      for (const Polygon_t& piece : pieces) {
        if (TriangulatePolygon(piece) < 0) {
          WriteLine(kWhere, " : error in TriangulatePolygon");
          return KVX_E_FAIL;
        }
      }
    }
    for (Edge_t* side : cell.triangleSides) {
      if (!side) {
        WriteLine(kWhere, " : no CurrentEdge");
        return KVX_E_FAIL;
      }
      CompleteEnds(*side);
    }
  }
  m_Triangulated = true;
  return KVX_S_OK;
}

// Divides a cell along its inner segments until no piece has any left. It works on a copy: the
// cell in m_Cells keeps its segments, which GetForbiddenEdges reads later.
KVXResult KVXPolyConvexComplex::SplitPolygons(const Polygon_t& iCell, std::vector<Polygon_t>& oPieces) {
  std::vector<Polygon_t> stack;
  stack.push_back(iCell);
  while (!stack.empty()) {
    Polygon_t cell = std::move(stack.back());
    stack.pop_back();
    if (cell.inner.empty()) {
      oPieces.push_back(std::move(cell));
      continue;
    }
    Point_t* a = cell.inner.front().first;
    Point_t* b = cell.inner.front().second;
    const std::size_t n = cell.sides.size();
    std::size_t ia = n, ib = n;
    // Corners are known by the first point of each side, so a segment end is found only if
    // MakePolygon has split the side there. A segment with equal ends gives ia equal to ib and is
    // refused below.
    for (std::size_t k = 0; k < n; ++k) {
      if (!cell.sides[k]) continue;
      if (ia == n && cell.sides[k]->first == a) ia = k;
      if (ib == n && cell.sides[k]->first == b) ib = k;
    }
    if (ia == n || ib == n || ia == ib) {
      WriteLine("KVXPolyConvexComplex::Polygon_t::GetVertexPosition", " : can not retrieve vertex");
      return KVX_E_FAIL;
    }
    auto ab = std::make_shared<Edge_t>();
    auto ba = std::make_shared<Edge_t>();
    ab->first = a;
    ab->second = b;
    ba->first = b;
    ba->second = a;
    ab->twin = ba.get();
    ba->twin = ab.get();

    Polygon_t first, second;
    first.triangle = second.triangle = cell.triangle;
    // Sides from iFrom up to (not including) iTo, going around the cell; each
    // side but the first brings the first segment that starts where it starts.
    const auto take = [&cell, n](std::size_t iFrom, std::size_t iTo, Polygon_t& ioPiece) {
      // Example with 5 sides, ia = 3 and ib = 1: the first piece takes sides 3, 4, 0 and closes
      // with ba; the second starts with ab and takes sides 1, 2.
      for (std::size_t k = iFrom; k != iTo; k = (k + 1) % n) {
        ioPiece.sides.push_back(cell.sides[k]);
        if (k == iFrom) continue;
        for (std::size_t s = 1; s < cell.inner.size(); ++s) {
          if (cell.inner[s].first == cell.sides[k]->first) {
            ioPiece.inner.push_back(cell.inner[s]);
            break;
          }
        }
      }
    };
    take(ia, ib, first);
    first.sides.push_back(ba);
    second.sides.push_back(ab);
    take(ib, ia, second);
    stack.push_back(std::move(first));
    stack.push_back(std::move(second));
  }
  return KVX_S_OK;
}

// Adds one piece to the mesh as a fan around its first corner. Chords of a triangle leave convex
// pieces, so the fan stays inside: 5 corners give (0,1,2), (0,2,3) and (0,3,4).
KVXResult KVXPolyConvexComplex::TriangulatePolygon(const Polygon_t& iPiece) {
  static const char* const kWhere = "KVXPolyConvexComplex::TriangulatePolygon";
  if (iPiece.sides.size() < 3) {
    WriteLine(kWhere, " : nb polygon side < 3");
    return KVX_E_FAIL;
  }
  std::vector<int> w;
  w.reserve(iPiece.sides.size());
  for (const EdgePtr& side : iPiece.sides) {
    if (!side || !side->first) {
      WriteLine(kWhere, " : no CurrentEdge");
      return KVX_E_FAIL;
    }
    int id = MeshVertex(side->first);
    if (id < 0) {
      if (m_Mesh->AddVertex(PointOf(*side->first), id) < 0) {
        WriteLine(kWhere, " : error in AddVertex");
        return KVX_E_FAIL;
      }
      // Kept in the shared record, so the other pieces and the neighbouring cell reuse this id
      // instead of adding a second vertex at the same position.
      side->first->meshVertex = id;
    }
    w.push_back(id);
  }
  for (std::size_t i = 1; i + 1 < w.size(); ++i) {
    int t = -1;
    if (m_Mesh->AddTriangle(w[0], w[i], w[i + 1], t) < 0 || t == -1) {
      WriteLine(kWhere, " : error in AddTriangle");
      return KVX_E_FAIL;
    }
  }
  return KVX_S_OK;
}

// Marks a stretch of a bar as covered, without cutting anything. iStart must come before iEnd in
// the direction of iBar: a stretch given backwards sums to -1 between its ends and marks no bar.
KVXResult KVXPolyConvexComplex::AddSegmentOnEdge(const KVXMathPoint& iStart, const KVXMathPoint& iEnd,
                                                 const VertexPair& iBar) {
  static const char* const kWhere = "KVXPolyConvexComplex::AddSegmentOnEdge";
  Edge_t* edge = HalfEdge(iBar.first, iBar.second);
  if (!edge) {
    WriteLine(kWhere, " : can not find this edge ");
    return KVX_E_FAIL;
  }
  Point_t* start = Record(iStart);
  Point_t* end = Record(iEnd);
  if (!start || !end) {
    WriteLine(kWhere, " : can not retrieve edge vertex");
    return KVX_E_FAIL;
  }
  // Marks add up, so stretches may overlap or share points: P0 to P2 and P1 to P2 leave +1, +1 and
  // -2.
  edge->winding[start] += 1;
  edge->winding[end] -= 1;
  return KVX_S_OK;
}

// Adds the mesh bars that make up the marked stretches and the inner segments, each as (smaller
// id, larger id). It needs the vertex ids and bar ends that Triangulate provides.
KVXResult KVXPolyConvexComplex::GetForbiddenEdges(std::set<VertexPair>& ioBars) const {
  static const char* const kWhere = "KVXPolyConvexComplex::GetForbiddenEdges";
  const auto insert = [&ioBars](int iA, int iB) {
    if (iA != iB) ioBars.insert({std::min(iA, iB), std::max(iA, iB)});
  };
  for (const auto& entry : m_HalfEdges) {
    const Edge_t* edge = entry.second.get();
    if (!edge) {
      WriteLine(kWhere, " : no CurrentEdge");
      return KVX_E_FAIL;
    }
    if (edge->winding.empty()) continue;
    int sum = 0;
    for (std::size_t k = 0; k < edge->points.size(); ++k) {
      const Point_t* here = edge->points[k].record;
      // sum counts the stretches open before this point. With marks +1, +1, -2, 0 on four points
      // it is 1, 2 and 0 at the last three, so the first two pieces are inserted and the third is
      // not.
      if (k > 0 && sum > 0) {
        const int a = MeshVertex(edge->points[k - 1].record), b = MeshVertex(here);
        if (a < 0 || b < 0) {
          WriteLine(kWhere, " : can not retrieve vertex");
          return KVX_E_FAIL;
        }
        insert(a, b);
      }
      const auto mark = edge->winding.find(const_cast<Point_t*>(here));
      if (mark != edge->winding.end()) sum += mark->second;
    }
    // A remainder means that a marked record is not among the points of the bar, so a stretch has
    // only one of its ends here.
    if (sum != 0) {
      WriteLine(kWhere, " : bad wn - 2");
      return KVX_E_FAIL;
    }
  }
  for (const auto& entry : m_Cells) {
    for (const auto& segment : entry.second->inner) {
      const int a = MeshVertex(segment.first), b = MeshVertex(segment.second);
      if (a < 0 || b < 0) {
        // A divide left out would let the floods cross it.
        WriteLine(kWhere, " can not find vertices");
        return KVX_E_FAIL;
      }
      insert(a, b);
    }
  }
  return KVX_S_OK;
}
