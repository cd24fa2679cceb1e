#pragma once
// Insertion of flow polylines (paths across a terrain mesh) into the mesh.
//
// The complex mirrors the mesh as cells: one point record per vertex, one
// directed half-edge per triangle side (twinned with the other triangle's side
// of the same bar) and one polygon cell per triangle. Flow points are recorded
// on the half-edges they lie on, flow segments inside a triangle in its cell,
// and segments along a bar as winding marks on its half-edge. Triangulate then
// cuts every changed triangle into convex pieces along its segments and
// replaces it in the mesh by a fan of each piece; GetForbiddenEdges lists the
// bars of the new mesh that lie on a flow.
//
// Cells, their half-edges and the point records of their vertices are made on
// first use, so the work is proportional to the triangles the flows touch.
//
// Calling order: AddPointOnEdge (all points), MakePolygon, AddEdgeInTriangle
// (all segments), Triangulate, AddSegmentOnEdge (all segments along bars),
// GetForbiddenEdges. Each operation returns 0 or 0x80004005 after one line
// "KVXPolyConvexComplex::<method> : <message>" on the diagnostic stream;
// nothing done before a failure is undone.
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXPolyMeshDropPathOnTerrainOperatorImpl;

class KVXPolyConvexComplex {
 public:
  using PositionPtr = KVXPolyMeshDropPathOnTerrainOperator::PositionPtr;
  using VertexPair = std::pair<int, int>;

  struct Polygon_t;

  // A point of the complex: a vertex position or a flow point on a side.
  struct Point_t {
    double x = 0.0, y = 0.0, z = 0.0;
    int vertex = -1;      // the vertex it was made for, -1 for a flow point
    int meshVertex = -1;  // its vertex in the mesh (the first vertex at its position), -1 for none yet
  };

  // A flow point on a half-edge, with the fields of its side position.
  struct EdgePoint_t {
    KVXMathPoint point;
    int kind = 1;
    int triangle = -1;
    int a = -1, b = -1;
    int c = -1, d = -1;
    double t = -1.0;  // 1 at the half-edge's first end, 0 at its second; -1 for an end record
    Point_t* record = nullptr;
  };

  // A directed half-edge, or a piece of one.
  struct Edge_t {
    Point_t* first = nullptr;
    Point_t* second = nullptr;
    Polygon_t* triangle = nullptr;
    Polygon_t* opposite = nullptr;
    Edge_t* twin = nullptr;
    int firstVertex = -1, secondVertex = -1;
    std::vector<EdgePoint_t> points;
    std::map<Point_t*, int> winding;
  };
  using EdgePtr = std::shared_ptr<Edge_t>;

  // A cell: a triangle, then the convex pieces cut from it.
  struct Polygon_t {
    std::vector<EdgePtr> sides;
    int triangle = -1;
    std::vector<std::pair<Point_t*, Point_t*>> inner;
    Edge_t* triangleSides[3] = {nullptr, nullptr, nullptr};
  };

  // Over the mesh it edits; iDropPath answers where a side point lies seen from
  // the triangle across its bar (null: side points are recorded on one side).
  KVXPolyConvexComplex(KVXIPolyMesh& ioMesh, const KVXPolyMeshDropPathOnTerrainOperatorImpl* iDropPath);
  KVXPolyConvexComplex(const KVXPolyConvexComplex&) = delete;
  KVXPolyConvexComplex& operator=(const KVXPolyConvexComplex&) = delete;
  ~KVXPolyConvexComplex();

  // Records a path point on a triangle side (and on the side across it). A
  // vertex position is accepted and ignored; a point inside a triangle fails.
  KVXResult AddPointOnEdge(const KVXMathPoint& iPoint, const PositionPtr& iPosition);
  // Records a flow segment inside a triangle between two recorded points.
  KVXResult AddEdgeInTriangle(int iTriangle, const KVXMathPoint& iStart, const KVXMathPoint& iEnd);
  // Turns the recorded side points into the cells' side lists.
  KVXResult MakePolygon();
  // Cuts and re-triangulates every changed cell in the mesh.
  KVXResult Triangulate();
  // Records a flow segment along the half-edge iBar (directed exactly as given).
  KVXResult AddSegmentOnEdge(const KVXMathPoint& iStart, const KVXMathPoint& iEnd, const VertexPair& iBar);
  // Adds the bars lying on a flow, smaller id first.
  KVXResult GetForbiddenEdges(std::set<VertexPair>& ioBars) const;

  // Steps of Triangulate.
  KVXResult SplitPolygons(const Polygon_t& iCell, std::vector<Polygon_t>& oPieces);
  KVXResult TriangulatePolygon(const Polygon_t& iPiece);

  // Read access for checks.
  const Point_t* FindPoint(const KVXMathPoint& iPoint) const;
  const Edge_t* FindHalfEdge(int iFirst, int iSecond) const;
  const Polygon_t* FindCell(int iTriangle) const;
  std::size_t NbCells() const { return m_Cells.size(); }

 private:
  struct PointLess {
    bool operator()(const KVXMathPoint& iA, const KVXMathPoint& iB) const {
      if (iA.GetX() != iB.GetX()) return iA.GetX() < iB.GetX();
      if (iA.GetY() != iB.GetY()) return iA.GetY() < iB.GetY();
      return iA.GetZ() < iB.GetZ();
    }
  };

  Point_t* VertexRecord(int iVertex);
  Point_t* Record(const KVXMathPoint& iPoint) const;
  // The cell of a triangle with its three half-edges, made on first use; null
  // when it is no triangle.
  Polygon_t* Cell(int iTriangle);
  // The half-edge of the triangle that runs iFirst -> iSecond, made with its
  // cell on first use; null when no triangle has that side.
  Edge_t* HalfEdge(int iFirst, int iSecond);
  void CompleteEnds(Edge_t& ioEdge);
  int MeshVertex(const Point_t* iPoint) const;

  std::map<KVXMathPoint, std::unique_ptr<Point_t>, PointLess> m_Points;
  std::unordered_map<int, Point_t*> m_VertexRecords;  // by vertex id, for the vertices met so far
  std::map<VertexPair, EdgePtr> m_HalfEdges;
  std::map<int, std::unique_ptr<Polygon_t>> m_Cells;
  KVXIPolyMesh* m_Mesh;
  const KVXPolyMeshDropPathOnTerrainOperatorImpl* m_DropPath;
  bool m_Triangulated = false;
};
