/*
 * Checks a table that gives each distinct intersection point one index, counted from 1. A record
 * names a triangle or bar on either side and a local place on it; the table translates this into
 * mesh vertices, bars or interiors, so records made from neighbouring triangles meet in one entry.
 * Adding a known point returns its existing index, GetIndex looks up without adding, and 0 means
 * there is no entry. The second side can be a mesh or a set of bars.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanIntersectionPoints.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

constexpr int V = KVXPolyIntersectionPoint::OnVertex;
constexpr int B = KVXPolyIntersectionPoint::OnBar;
constexpr int T = KVXPolyIntersectionPoint::InInterior;

// Elements are numbered from 1 and local places from 0. An interior has no local place to choose,
// so the tests pass 0 for it.
KVXPolyIntersectionPoint Record(int t0, int kind0, int local0, int t1, int kind1, int local1) {
  KVXPolyIntersectionPoint p;
  p.SetElement(0, t0);
  p.SetElement(1, t1);
  p.SetLocation(0, kind0, local0);
  p.SetLocation(1, kind1, local1);
  return p;
}

// Two triangles (1, 2, 3) and (3, 2, 4) around the bar (2, 3), a fan of
// three around vertex 1 in the other mesh.
MeshPtr TwoTriangles() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                           {{1, 2, 3}, {3, 2, 4}});
}

TEST(KVXPolyBooleanIntersectionPoints, PointsAreKeyedByMeshEntities) {
  MeshPtr mesh0 = TwoTriangles();
  MeshPtr mesh1 = kvxtest::Tetrahedron();
  KVXPolyBooleanIntersectionPoints points(mesh0.get(), mesh1.get());
  int v1[3];
  ASSERT_GE(mesh1->GetTriangle(1, v1), 0);

  // Vertex 3 of mesh 0 is local 2 of triangle 1 and local 0 of triangle 2.
  const int vertex = points.AddIntersectionPoint(Record(1, V, 2, 1, T, 0));
  EXPECT_EQ(vertex, 1);
  // Local 0 of triangle (3, 2, 4) is vertex 3 again, so nothing is added and the first index comes
  // back.
  EXPECT_EQ(points.AddIntersectionPoint(Record(2, V, 0, 1, T, 0)), vertex);
  // Bar (2, 3) is bar 1 of triangle 1 and bar 0 of triangle 2 (run the other way).
  const int bar = points.AddIntersectionPoint(Record(1, B, 1, 1, T, 0));
  EXPECT_EQ(bar, 2);
  // Local bar k runs from local vertex k to the next: (2, 3) in triangle 1 and (3, 2) in triangle
  // 2. The direction must not matter to the key.
  EXPECT_EQ(points.AddIntersectionPoint(Record(2, B, 0, 1, T, 0)), bar);
  // Interiors of two triangles differ; the location on mesh 1 counts too.
  EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, 1, T, 0)), 3);
  EXPECT_EQ(points.AddIntersectionPoint(Record(2, T, 0, 1, T, 0)), 4);
  EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, 2, T, 0)), 5);
  // Seven additions were made and two of them repeated a known point.
  EXPECT_EQ(points.GetNbIntersectionPoints(), 5);

  EXPECT_EQ(points.GetIndex(Record(2, B, 0, 1, T, 0)), bar);
  // Local 2 of triangle 2 is vertex 4, where no point was stored.
  EXPECT_EQ(points.GetIndex(Record(2, V, 2, 1, T, 0)), 0);
  // The first record stored is the one kept.
  EXPECT_EQ(points.GetIntersectionPoint(vertex), Record(1, V, 2, 1, T, 0));
  EXPECT_EQ(points.GetMesh(0), mesh0.get());
  EXPECT_EQ(points.GetMesh(1), mesh1.get());
  EXPECT_EQ(points.GetMesh(2), nullptr);
}

TEST(KVXPolyBooleanIntersectionPoints, ManyPointsStayDistinct) {
  MeshPtr mesh0 = kvxtest::Icosphere(3);
  MeshPtr mesh1 = kvxtest::Icosphere(3, 0.5);
  KVXPolyBooleanIntersectionPoints points(mesh0.get(), mesh1.get());
  int expected = 0;
  // The pairs (1, 1), (1, 2), (2, 2), (2, 3) get indices 1 to 4, so pair (t, t) has index 2t - 1
  // and (t, t + 1) has 2t. Such close keys are easily confused by a weak key.
  for (int t = 1; t <= mesh0->GetMaxTriangleIndex(); ++t) {
    EXPECT_EQ(points.AddIntersectionPoint(Record(t, T, 0, t, T, 0)), ++expected);
    EXPECT_EQ(points.AddIntersectionPoint(Record(t, T, 0, t + 1, T, 0)), ++expected);
  }
  // The lookups start after the last insertion, so they also show that later points did not
  // disturb earlier entries.
  for (int t = 1; t <= mesh0->GetMaxTriangleIndex(); ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(points.GetIndex(Record(t, T, 0, t, T, 0)), 2 * t - 1);
    ASSERT_EQ(points.GetIndex(Record(t, T, 0, t + 1, T, 0)), 2 * t);
  }
}

TEST(KVXPolyBooleanIntersectionPoints, EmptyMeshesHaveNoTable) {
  MeshPtr empty0 = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, std::vector<std::array<int, 3>>{});
  MeshPtr empty1 = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, std::vector<std::array<int, 3>>{});
  ASSERT_TRUE(empty0);
  // The casts give both list elements one type, which the loop needs to deduce its list.
  for (const KVXIPolyMesh* m0 : {static_cast<const KVXIPolyMesh*>(empty0.get()), static_cast<const KVXIPolyMesh*>(nullptr)}) {
    KVXPolyBooleanIntersectionPoints points(m0, empty1.get());
    EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, 1, T, 0)), 0);
    EXPECT_EQ(points.AddIntersectionPoint(Record(1, V, 0, 1, V, 0)), 0);
    EXPECT_EQ(points.GetNbIntersectionPoints(), 0);
    EXPECT_EQ(points.GetIndex(Record(1, T, 0, 1, T, 0)), 0);
  }
  // The second argument may be a mesh or a bar set, so a bare null pointer would not tell the two
  // constructors apart.
  KVXPolyBooleanIntersectionPoints none(static_cast<const KVXIPolyMesh*>(nullptr), static_cast<const KVXIPolyMesh*>(nullptr));
  EXPECT_EQ(none.AddIntersectionPoint(Record(1, T, 0, 1, T, 0)), 0);
}

TEST(KVXPolyBooleanIntersectionPoints, MeshAndBars) {
  MeshPtr mesh = TwoTriangles();
  KVXPolyBars bars;
  int first = 0, second = 0;
  // The bars (5, 6) and (6, 7) share number 6. Their end numbers come from the bar set and need
  // not exist in the mesh, which has four vertices.
  ASSERT_EQ(bars.AddBar(5, 6, first), KVX_S_OK);
  ASSERT_EQ(bars.AddBar(6, 7, second), KVX_S_OK);
  KVXPolyBooleanIntersectionPoints points(mesh.get(), &bars);
  EXPECT_EQ(points.GetMesh(1), nullptr);
  // Vertex 6 is the second end of the first bar and the first end of the second.
  const int end = points.AddIntersectionPoint(Record(1, T, 0, first, KVXPolyIntersectionPoint::AtSegmentEnd, 1));
  EXPECT_EQ(end, 1);
  EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, second, KVXPolyIntersectionPoint::AtSegmentEnd, 0)), end);
  // Points inside a bar are keyed by the bar itself, so the two bars give different entries, and
  // so does the same bar with another triangle.
  EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, first, KVXPolyIntersectionPoint::InSegment, 0)), 2);
  EXPECT_EQ(points.AddIntersectionPoint(Record(1, T, 0, second, KVXPolyIntersectionPoint::InSegment, 0)), 3);
  EXPECT_EQ(points.AddIntersectionPoint(Record(2, T, 0, first, KVXPolyIntersectionPoint::InSegment, 0)), 4);
}

TEST(KVXPolyBooleanIntersectionPoints, Print) {
  MeshPtr mesh0 = TwoTriangles();
  KVXPolyBooleanIntersectionPoints points(mesh0.get(), mesh0.get());
  points.AddIntersectionPoint(Record(1, V, 0, 2, B, 1));
  // The capture has to be in place before Print writes. In the expected text, V0 1 is local vertex
  // 0 of triangle (1, 2, 3), which is vertex 1, and B1 2 4 is local bar 1 of (3, 2, 4), running
  // from 2 to 4.
  kvxtest::CaptureOutput capture;
  points.Print(KVXGMQOutput::GetOut());
  EXPECT_EQ(capture.Text(),
            "INTERSECTION POINTS:\n"
            "Number of intersection points: 1\n"
            "IP 1: 1 (1, 2, 3) - 2 (3, 2, 4) - V0 1 - B1 2 4 \n"
            "\n");
}

}  // namespace
