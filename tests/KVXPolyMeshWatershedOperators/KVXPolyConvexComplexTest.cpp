// Insertion of flow polylines into a mesh: side points, chords, convex pieces,
// fan triangulation and the bars left on the flows.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "KVXPolyMeshDropPathOnTerrainOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyConvexComplex.h"
#include "internal/KVXPolyMeshDropPathOnTerrainOperatorImpl.h"

namespace {

using Op = KVXPolyMeshDropPathOnTerrainOperator;
using Complex = KVXPolyConvexComplex;
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);

// Holds a 2 x 2 grid of 8 triangles and the complex that cuts it. The usual order is
// AddPointOnEdge, MakePolygon, AddEdgeInTriangle for the chords, then Triangulate, which changes
// this mesh, and at the end GetForbiddenEdges. The complex is given the mesh and the drop
// operator, so it is declared last and destroyed first.
struct Fixture {
  // The heights form a plane, so points put on the sides stay in the surface and cutting does not
  // change its area.
  kvxtest::MeshPtr mesh = kvxtest::HeightField(2, 2.0, [](double x, double y) { return 0.1 * x + 0.2 * y; });
  std::unique_ptr<KVXPolyMeshDropPathOnTerrainOperatorImpl> drop;
  std::unique_ptr<Complex> complex;
  Fixture() {
    drop.reset(static_cast<KVXPolyMeshDropPathOnTerrainOperatorImpl*>(
        Op::CreateInstance(*mesh, KVXGetDefaultTolerance())));
    drop->ChangeSlopeTestStatus(false);
    // A constructor cannot use ASSERT, which returns from the function, so a failed Init is only
    // recorded.
    EXPECT_EQ(drop->Init(), 0);
    complex = std::make_unique<Complex>(*mesh, drop.get());
  }
  // The point at parameter t on side a of a triangle, with its position.
  std::pair<KVXMathPoint, Op::PositionPtr> Side(int iTriangle, int iA, double iT) const {
    int v[3];
    mesh->GetTriangle(iTriangle, v);
    KVXMathPoint pa, pb;
    mesh->GetVertexPosition(v[iA], pa);
    // The modulo closes the triangle: side 2 runs from the third corner back to the first.
    mesh->GetVertexPosition(v[(iA + 1) % 3], pb);
    auto pos = std::make_shared<Op::Position_t>();
    pos->m_Kind = Op::Position_t::kOnSide;
    pos->m_Triangle = iTriangle;
    pos->m_A = iA;
    pos->m_B = (iA + 1) % 3;
    pos->m_T = iT;
    // The parameter is the weight of the first end: 1 gives corner iA, 0 the next one. On side 0
    // of triangle 1, t = 0.4 lies at x = 0.6 and t = 0.8 at x = 0.2.
    const KVXMathPoint p(iT * pa.GetX() + (1 - iT) * pb.GetX(), iT * pa.GetY() + (1 - iT) * pb.GetY(),
                         iT * pa.GetZ() + (1 - iT) * pb.GetZ());
    pos->m_Point = p;
    return {p, pos};
  }
  KVXMathPoint Vertex(int iVertex) const {
    KVXMathPoint p;
    mesh->GetVertexPosition(iVertex, p);
    return p;
  }
};

// Triangle 1 of the grid is (1, 2, 5): A = (0, 0), B = (1, 0), C = (1, 1).
TEST(KVXPolyConvexComplex, UntouchedCellsAndVertexPointsLeaveTheMeshAlone) {
  Fixture f;
  auto vertexPos = std::make_shared<Op::Position_t>();
  vertexPos->m_Kind = Op::Position_t::kOnVertex;
  vertexPos->m_Vertex = 5;
  EXPECT_EQ(f.complex->AddPointOnEdge(f.Vertex(5), vertexPos), 0);
  // A point on a vertex is accepted but cuts nothing, so no cell is made for it.
  EXPECT_EQ(f.complex->NbCells(), 0u);
  const auto side = f.Side(1, 0, 0.5);
  ASSERT_EQ(f.complex->AddPointOnEdge(side.first, side.second), 0);
  ASSERT_EQ(f.complex->MakePolygon(), 0);
  ASSERT_EQ(f.complex->Triangulate(), 0);
  // Side (1, 2) is a border bar: only triangle 1 has the point, and the cells
  // made for the neighbours of nothing are not cut.
  EXPECT_FALSE(f.mesh->IsTriangle(1));
  for (int t = 2; t <= 8; ++t) EXPECT_TRUE(f.mesh->IsTriangle(t)) << t;
  // The extra point turns triangle 1 into a polygon with four corners, which gives two triangles:
  // 8 - 1 + 2 = 9.
  EXPECT_EQ(f.mesh->GetNbTriangles(), 9);
  EXPECT_EQ(kvxtest::CheckMesh(*f.mesh), "");

  kvxtest::CaptureOutput out;
  auto inside = std::make_shared<Op::Position_t>();
  // Only points on vertices or sides can be inserted; a position inside a triangle is refused.
  inside->m_Kind = Op::Position_t::kInTriangle;
  EXPECT_EQ(f.complex->AddPointOnEdge(side.first, inside), kFail);
  EXPECT_EQ(f.complex->AddPointOnEdge(side.first, nullptr), kFail);
  EXPECT_EQ(out.Text(),
            "KVXPolyConvexComplex::AddPointOnEdge : point in triangle interior\n"
            "KVXPolyConvexComplex::AddPointOnEdge : null P1\n");
}

TEST(KVXPolyConvexComplex, EqualPointsCountOnceAndLastBitPointsTwice) {
  for (const bool lastBit : {false, true}) {
    SCOPED_TRACE(lastBit);
    Fixture f;
    auto p = f.Side(1, 0, 0.5);
    auto q = p;
    if (lastBit) {
      // q still shares its position with p at this point, so a fresh copy is made before the
      // change; otherwise p would move too.
      auto pos = std::make_shared<Op::Position_t>(*p.second);
      q.first = KVXMathPoint(std::nextafter(p.first.GetX(), 2.0), p.first.GetY(), p.first.GetZ());
      pos->m_Point = q.first;
      q.second = pos;
    }
    ASSERT_EQ(f.complex->AddPointOnEdge(p.first, p.second), 0);
    ASSERT_EQ(f.complex->AddPointOnEdge(q.first, q.second), 0);
    ASSERT_EQ(f.complex->MakePolygon(), 0);
    const Complex::Polygon_t* cell = f.complex->FindCell(1);
    ASSERT_NE(cell, nullptr);
    // Points are compared exactly: the three corners and one point give 4 sides, and a point that
    // differs in the last bit of x adds a fifth. Whoever wants close points joined has to do it
    // before adding them.
    EXPECT_EQ(cell->sides.size(), lastBit ? 5u : 4u);
  }
}

TEST(KVXPolyConvexComplex, InteriorSidePointIsRecordedOnBothHalfEdges) {
  Fixture f;
  // Side 1 of triangle 1 runs 2 -> 5 and is shared with triangle 4 (2, 6, 5).
  const auto p = f.Side(1, 1, 0.25);
  ASSERT_EQ(f.complex->AddPointOnEdge(p.first, p.second), 0);
  const Complex::Edge_t* forward = f.complex->FindHalfEdge(2, 5);
  const Complex::Edge_t* backward = f.complex->FindHalfEdge(5, 2);
  ASSERT_TRUE(forward && backward);
  ASSERT_EQ(forward->points.size(), 1u);
  ASSERT_EQ(backward->points.size(), 1u);
  // Each half-edge measures from its own start, so 0.25 on 2 -> 5 becomes 1 - 0.25 = 0.75 on 5 ->
  // 2.
  EXPECT_DOUBLE_EQ(backward->points[0].t, 0.75);
  EXPECT_EQ(forward->twin, backward);
  ASSERT_EQ(f.complex->MakePolygon(), 0);
  ASSERT_EQ(f.complex->Triangulate(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*f.mesh), "");
  // Triangles 1 and 4 are both cut in two: 8 - 2 + 4 = 10. If just one side knew the point, the
  // new vertex would lie on an uncut bar of the other and the mesh would no longer join there.
  EXPECT_EQ(f.mesh->GetNbTriangles(), 10);
}

TEST(KVXPolyConvexComplex, TwoChordsGiveThreeConvexPiecesFannedFromTheirFirstSide) {
  Fixture f;
  const auto p = f.Side(1, 0, 0.4);   // on A-B, near B
  const auto s = f.Side(1, 0, 0.8);   // on A-B, near A
  const auto q = f.Side(1, 1, 0.5);   // on B-C
  const auto r = f.Side(1, 2, 0.3);   // on C-A, near A
  for (const auto& x : {p, s, q, r}) ASSERT_EQ(f.complex->AddPointOnEdge(x.first, x.second), 0);
  // The polygon must exist before chords are added, since a chord joins two points already on its
  // outline.
  ASSERT_EQ(f.complex->MakePolygon(), 0);
  ASSERT_EQ(f.complex->AddEdgeInTriangle(1, p.first, q.first), 0);
  ASSERT_EQ(f.complex->AddEdgeInTriangle(1, s.first, r.first), 0);

  std::vector<Complex::Polygon_t> pieces;
  ASSERT_EQ(f.complex->SplitPolygons(*f.complex->FindCell(1), pieces), 0);
  // Three corners and four points make 7 sides, and each chord adds a side to both pieces it
  // separates: 7 + 2 x 2 = 11 = 3 + 5 + 3. The middle piece runs through s, p, q, C and r.
  ASSERT_EQ(pieces.size(), 3u);
  const auto start = [&pieces](int i) {
    const Complex::Point_t* x = pieces[i].sides[0]->first;
    return KVXMathPoint(x->x, x->y, x->z);
  };
  // The corner at A (cut from the second piece of the first cut, taken first),
  // the middle piece, then the corner at B.
  EXPECT_EQ(pieces[0].sides.size(), 3u);
  EXPECT_TRUE(start(0) == s.first);
  EXPECT_EQ(pieces[1].sides.size(), 5u);
  EXPECT_TRUE(start(1) == s.first);
  EXPECT_EQ(pieces[2].sides.size(), 3u);
  EXPECT_TRUE(start(2) == p.first);

  // The area is taken first, because Triangulate replaces triangles in this same mesh.
  const double area = kvxtest::SurfaceArea(*f.mesh);
  ASSERT_EQ(f.complex->Triangulate(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*f.mesh), "");
  EXPECT_NEAR(kvxtest::SurfaceArea(*f.mesh), area, 1e-12);
  std::set<Complex::VertexPair> bars;
  ASSERT_EQ(f.complex->GetForbiddenEdges(bars), 0);
  // Each chord crosses the triangle without meeting another point, so it ends up as a single bar.
  ASSERT_EQ(bars.size(), 2u);
  for (const auto& bar : bars) EXPECT_TRUE(f.mesh->IsBar(bar.first, bar.second));
}

TEST(KVXPolyConvexComplex, SegmentsAlongBarsAreForbiddenPieceByPiece) {
  Fixture f;
  // A flow point on bar 2 -> 5, then a flow along the whole bar from 2 to 5.
  const auto p = f.Side(1, 1, 0.5);
  ASSERT_EQ(f.complex->AddPointOnEdge(p.first, p.second), 0);
  ASSERT_EQ(f.complex->MakePolygon(), 0);
  ASSERT_EQ(f.complex->Triangulate(), 0);
  // The pair names the bar as it was before the cut, for both halves, although 2 and 5 are no
  // longer joined directly.
  ASSERT_EQ(f.complex->AddSegmentOnEdge(f.Vertex(2), p.first, {2, 5}), 0);
  ASSERT_EQ(f.complex->AddSegmentOnEdge(p.first, f.Vertex(5), {2, 5}), 0);
  // A bar the triangulation did not touch.
  ASSERT_EQ(f.complex->AddSegmentOnEdge(f.Vertex(5), f.Vertex(9), {5, 9}), 0);
  std::set<Complex::VertexPair> bars;
  ASSERT_EQ(f.complex->GetForbiddenEdges(bars), 0);
  // Two halves of the cut bar and the untouched bar 5 -> 9 make three. The pairs must be bars of
  // the mesh as it is after the triangulation.
  ASSERT_EQ(bars.size(), 3u);
  for (const auto& bar : bars) EXPECT_TRUE(f.mesh->IsBar(bar.first, bar.second));
  EXPECT_TRUE(bars.count({5, 9}));
}

TEST(KVXPolyConvexComplex, FailuresWriteTheirLine) {
  {
    // Border bar (1, 2) only runs 1 -> 2: the reversed direction is no half-edge.
    Fixture f;
    kvxtest::CaptureOutput out;
    EXPECT_EQ(f.complex->AddSegmentOnEdge(f.Vertex(2), f.Vertex(1), {2, 1}), kFail);
    EXPECT_EQ(out.Text(), "KVXPolyConvexComplex::AddSegmentOnEdge : can not find this edge \n");
  }
  {
    // A segment whose ends never became vertices (no triangulation).
    Fixture f;
    const auto p = f.Side(1, 0, 0.5), q = f.Side(1, 1, 0.5);
    ASSERT_EQ(f.complex->AddPointOnEdge(p.first, p.second), 0);
    ASSERT_EQ(f.complex->AddPointOnEdge(q.first, q.second), 0);
    ASSERT_EQ(f.complex->MakePolygon(), 0);
    // The chord itself is accepted, as both ends lie on the outline; the missing vertices show
    // only when the bars are asked for.
    ASSERT_EQ(f.complex->AddEdgeInTriangle(1, p.first, q.first), 0);
    kvxtest::CaptureOutput out;
    std::set<Complex::VertexPair> bars;
    EXPECT_EQ(f.complex->GetForbiddenEdges(bars), kFail);
    EXPECT_EQ(out.Text(), "KVXPolyConvexComplex::GetForbiddenEdges can not find vertices\n");
  }
  {
    Fixture f;
    kvxtest::CaptureOutput out;
    // The grid has 8 triangles, so number 99 does not exist.
    EXPECT_EQ(f.complex->AddEdgeInTriangle(99, f.Vertex(1), f.Vertex(2)), kFail);
    const auto p = f.Side(1, 0, 0.5);
    // Triangle 1 exists, but p was only computed and not given to AddPointOnEdge, so it cannot
    // serve as the end of a chord.
    EXPECT_EQ(f.complex->AddEdgeInTriangle(1, p.first, f.Vertex(2)), kFail);
    EXPECT_EQ(out.Text(),
              "KVXPolyConvexComplex::AddEdgeInTriangle : can not retrieve triangle\n"
              "KVXPolyConvexComplex::AddEdgeInTriangle : missing extremities\n");
  }
}

}  // namespace
