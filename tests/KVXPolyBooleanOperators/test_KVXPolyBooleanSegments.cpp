/*
 * Exercises two containers of directed segments whose ends are 1-based point indices. The first
 * records the contacts between two meshes; the second is built from the first and numbers its own
 * mesh points. The tests fill a container by hand, then read it back through counts, lookups, an
 * iterator or the printed text. Insertion order runs through all of this, since walks and
 * printouts are compared element by element. Containers made from empty, null or pointless sources
 * must refuse segments instead of failing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Builds a contact that lies inside triangle t0 of mesh 0 and inside triangle t1 of mesh 1. Two
// calls with the same numbers give equal records, which the duplicate and GetIndex checks depend
// on.
KVXPolyIntersectionPoint Interior(int t0, int t1) {
  KVXPolyIntersectionPoint p;
  p.SetElement(0, t0);
  p.SetElement(1, t1);
  p.SetLocation(0, KVXPolyIntersectionPoint::InInterior, 0);
  p.SetLocation(1, KVXPolyIntersectionPoint::InInterior, 0);
  return p;
}

// Collects the remaining segments as index pairs in the order the iterator yields them. Rewinding
// first lets a test walk twice with one iterator, even when segments were removed in between.
std::vector<std::pair<int, int>> Walk(KVXPolyBooleanSegmentsWalk& ioWalk) {
  std::vector<std::pair<int, int>> out;
  int i = -1, j = -1;
  ioWalk.Beginning();
  while (ioWalk.GetNextSegment(i, j)) out.push_back({i, j});
  return out;
}

TEST(KVXPolyBooleanSegments1, DirectedSegmentsInInsertionOrder) {
  MeshPtr a = kvxtest::Cube();
  MeshPtr b = kvxtest::Tetrahedron();
  KVXPolyBooleanSegments1 segments(a.get(), b.get());
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(segments.AddIntersectionPoint(Interior(t, 1)), t);
  // An equal contact is not stored twice: adding it again returns the index it already has, 2, and
  // the count stays at 4.
  EXPECT_EQ(segments.AddIntersectionPoint(Interior(2, 1)), 2);
  EXPECT_EQ(segments.GetNbIntersectionPoints(), 4);
  EXPECT_TRUE(segments.AddSegment(1, 2));
  EXPECT_FALSE(segments.AddSegment(1, 2));
  // Direction is part of a segment's identity, so (2, 1) is accepted beside (1, 2), while an exact
  // repeat is refused with false.
  EXPECT_TRUE(segments.AddSegment(2, 1));
  EXPECT_TRUE(segments.AddSegment(3, 4));
  EXPECT_TRUE(segments.AddSegment(2, 3));
  EXPECT_EQ(segments.GetNbSegments(), 4);
  EXPECT_TRUE(segments.RemoveSegment(2, 1));
  EXPECT_FALSE(segments.RemoveSegment(2, 1));
  EXPECT_FALSE(segments.LocateSegment(2, 1));
  EXPECT_TRUE(segments.LocateSegment(3, 4));
  EXPECT_EQ(segments.GetIndex(Interior(3, 1)), 3);
  EXPECT_EQ(segments.GetMesh(0), a.get());
  EXPECT_EQ(segments.GetMesh(1), b.get());

  KVXPolyBooleanSegments1Iterator it(segments);
  // (2, 3) was inserted last and stays last, although it would join (1, 2) to (3, 4): the iterator
  // follows insertion, not connectivity.
  const std::vector<std::pair<int, int>> expected{{1, 2}, {3, 4}, {2, 3}};
  EXPECT_EQ(Walk(it), expected);
  // Walking again after a removal skips the removed segment.
  segments.RemoveSegment(3, 4);
  EXPECT_EQ(Walk(it), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));

  kvxtest::CaptureOutput capture;
  segments.PrintSegments(KVXGMQOutput::GetOut());
  // Printed numbers count the segments still present. (2, 3) went in fourth, but after two
  // removals it prints as segment 2.
  EXPECT_EQ(capture.Text(),
            "INTERSECTION SEGMENTS: \nNumber of intersection segments: 2\nSegment 1: 1 2\nSegment 2: 2 3\n\n");
}

TEST(KVXPolyBooleanSegments1, PrintConcatenationGrowsChainsForwards) {
  MeshPtr a = kvxtest::Cube();
  KVXPolyBooleanSegments1 segments(a.get(), a.get());
  // (3, 4) comes before the chain 1 -> 2 -> 3 reaches it; (5, 1) starts its own chain.
  for (auto [i, j] : std::vector<std::pair<int, int>>{{1, 2}, {3, 4}, {2, 3}, {5, 1}}) segments.AddSegment(i, j);
  kvxtest::CaptureOutput capture;
  segments.PrintConcatenation(KVXGMQOutput::GetOut());
  // Trace: segment 1 ends at 2, where segment 3 starts, and that ends at 3, where segment 2
  // starts. Nothing starts at 4, so the chain stops. Segment 4 ends at 1, the head of chain 1, but
  // chains are not extended backwards, so it opens chain 2.
  EXPECT_EQ(capture.Text(),
            "CONCATENATION OF INTERSECTION SEGMENTS: \nNumber of intersection segments: 4\n"
            "Chain 1\nSegment 1: 1 2\nSegment 3: 2 3\nSegment 2: 3 4\n"
            "Chain 2\nSegment 4: 5 1\n\n");
}

TEST(KVXPolyBooleanSegments1, EmptyObject) {
  MeshPtr empty = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, std::vector<std::array<int, 3>>{});
  // A mesh without triangles and a null mesh must behave alike: adding a point returns index 0,
  // and GetMesh answers null even when an empty mesh was passed in.
  for (const KVXIPolyMesh* m : {static_cast<const KVXIPolyMesh*>(empty.get()), static_cast<const KVXIPolyMesh*>(nullptr)}) {
    KVXPolyBooleanSegments1 segments(m, m);
    EXPECT_EQ(segments.AddIntersectionPoint(Interior(1, 1)), 0);
    EXPECT_FALSE(segments.AddSegment(1, 2));
    EXPECT_FALSE(segments.LocateSegment(1, 2));
    EXPECT_EQ(segments.GetNbSegments(), 0);
    EXPECT_EQ(segments.GetNbIntersectionPoints(), 0);
    EXPECT_EQ(segments.GetMesh(0), nullptr);
    KVXPolyBooleanSegments1Iterator it(segments);
    // Starting from 9 proves that a failed GetNextSegment writes 0 into both outputs instead of
    // leaving them as they were.
    int i = 9, j = 9;
    EXPECT_FALSE(it.GetNextSegment(i, j));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 0);
    // Created just before the read, so the count covers that one call: it raises a single
    // assertion and still hands back an undefined point.
    kvxtest::CountFatalErrors count;
    EXPECT_TRUE(segments.GetIntersectionPoint(1).IsUndefined());
    EXPECT_EQ(count.Count(), 1);
    EXPECT_EQ(count.Last(), "AssertionFailed:_IntersectionPoints");
  }
}

TEST(KVXPolyBooleanSegments2, MeshPointsAndSegments) {
  MeshPtr a = kvxtest::Cube();
  MeshPtr b = kvxtest::Tetrahedron();
  KVXPolyBooleanSegments1 source(a.get(), b.get());
  source.AddIntersectionPoint(Interior(1, 1));
  source.AddIntersectionPoint(Interior(2, 1));
  // The meshes come from the source, but the numbering does not: the source already holds two
  // intersection points, and the first mesh point added below still gets index 1.
  KVXPolyBooleanSegments2 segments(&source);
  EXPECT_EQ(segments.GetMesh(0), a.get());
  EXPECT_EQ(segments.GetMesh(1), b.get());
  EXPECT_EQ(segments.GetMesh(2), nullptr);

  EXPECT_EQ(segments.AddVertexPoint(0, 7), 1);
  EXPECT_EQ(segments.AddBarPoint(1, 3, 2), 2);
  EXPECT_EQ(segments.AddTrianglePoint(0, 5), 3);
  // A mesh number other than 0 or 1 still uses up index 4, but the point stays undefined on both
  // meshes.
  EXPECT_EQ(segments.AddVertexPoint(2, 7), 4);
  KVXPolyMPointTopo vertex;
  vertex.SetVertex(4);
  EXPECT_EQ(segments.AddPoint(vertex, KVXPolyMPointTopo(), {1, 2, 3}), 5);
  EXPECT_EQ(segments.GetNbMeshPoints(), 5);
  EXPECT_EQ(segments.GetMeshPoint(0, 1).GetType(), KVXPoly::eVertex);
  EXPECT_EQ(segments.GetMeshPoint(1, 1).GetType(), KVXPoly::eUndefined);
  int va = 0, vb = 0;
  // The bar's vertices come back in the order they were given, 3 then 2, without being sorted.
  EXPECT_EQ(segments.GetMeshPoint(1, 2).GetBar(va, vb), 0);
  EXPECT_EQ(va, 3);
  EXPECT_EQ(vb, 2);
  EXPECT_EQ(segments.GetMeshPoint(0, 3).GetType(), KVXPoly::eTriangle);
  // Mesh 2 sets nothing; any index but 0 reads mesh 1.
  EXPECT_EQ(segments.GetMeshPoint(0, 4).GetType(), KVXPoly::eUndefined);
  EXPECT_EQ(segments.GetMeshPoint(1, 4).GetType(), KVXPoly::eUndefined);
  // Reading and writing treat an odd mesh number differently. Writing to mesh 5 changes nothing,
  // while reading mesh 7 falls back to mesh 1, so the triangle becomes visible there after the
  // write to mesh 1.
  segments.SetTriangle(5, 4, 9);
  EXPECT_EQ(segments.GetMeshPoint(7, 4).GetType(), KVXPoly::eUndefined);
  segments.SetTriangle(1, 4, 9);
  EXPECT_EQ(segments.GetMeshPoint(7, 4).GetType(), KVXPoly::eTriangle);
  // Positions are looked up by the 1-based point index, and a point added without a position holds
  // the origin.
  EXPECT_EQ(segments.GetConstructedPoints()[5], KVXMathPoint(1, 2, 3));
  EXPECT_EQ(segments.GetConstructedPoints()[1], KVXMathPoint(0, 0, 0));

  EXPECT_TRUE(segments.AddSegment(1, 2));
  EXPECT_FALSE(segments.AddSegment(1, 2));
  EXPECT_TRUE(segments.AddSegment(2, 1));
  EXPECT_TRUE(segments.AddSegment(2, 5));
  EXPECT_TRUE(segments.RemoveSegment(2, 1));
  KVXRawCollint firsts, seconds;
  // Fills two parallel arrays, read from index 1, so that firsts[k] and seconds[k] form one
  // segment. The removed (2, 1) leaves no gap: (2, 5) moves up to place 2.
  EXPECT_EQ(segments.GetSegments(firsts, seconds), 0);
  ASSERT_EQ(firsts.Size(), 2);
  EXPECT_EQ(firsts[1], 1);
  EXPECT_EQ(seconds[1], 2);
  EXPECT_EQ(firsts[2], 2);
  EXPECT_EQ(seconds[2], 5);
  KVXPolyBooleanSegments2Iterator it(segments);
  EXPECT_EQ(Walk(it), (std::vector<std::pair<int, int>>{{1, 2}, {2, 5}}));
}

TEST(KVXPolyBooleanSegments2, SourceWithoutPointsHasNoTable) {
  MeshPtr a = kvxtest::Cube();
  KVXPolyBooleanSegments1 source(a.get(), a.get());
  for (const KVXPolyBooleanSegments1* s : {static_cast<const KVXPolyBooleanSegments1*>(&source), static_cast<const KVXPolyBooleanSegments1*>(nullptr)}) {
    KVXPolyBooleanSegments2 segments(s);
    // Two points exist before the segment is tried, so the refusal comes from the source having no
    // intersection points, not from unknown ends.
    segments.AddPoint();
    segments.AddPoint();
    EXPECT_FALSE(segments.AddSegment(1, 2));
    EXPECT_EQ(segments.GetNbSegments(), 0);
    KVXRawCollint firsts, seconds;
    segments.GetSegments(firsts, seconds);
    EXPECT_EQ(firsts.Size(), 0);
    EXPECT_EQ(segments.GetSegments(), nullptr);
  }
}

TEST(KVXPolyBooleanSegments2, Print) {
  MeshPtr a = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  KVXPolyBooleanSegments1 source(a.get(), a.get());
  source.AddIntersectionPoint(Interior(1, 1));
  KVXPolyBooleanSegments2 segments(&source);
  KVXPolyMPointTopo t;
  t.SetTriangle(1);
  segments.AddPoint(t, t, {0.25, 0.5, 0});
  segments.AddVertexPoint(0, 2);
  segments.AddSegment(1, 2);
  kvxtest::CaptureOutput capture;
  segments.Print(KVXGMQOutput::GetOut());
  // The one intersection point and the two mesh points are counted apart. Segment 1 ends at 2, an
  // index that exists among the mesh points alone, so segment ends refer to mesh points here.
  EXPECT_EQ(capture.Text(),
            "MESH POINTS:\nNumber of intersection points: 1\nNumber of mesh points for each mesh: 2\n"
            "IP 1: 1 (1, 2, 3) - 1 (1, 2, 3) - T 1 - T 1 \n"
            "MPs 1: Triangle 1 ; Triangle 1 \n(0.25, 0.5, 0) \n"
            "MPs 2: Vertex 2 ; Undefined \n(0, 0, 0) \n\n"
            "CONSTRUCTED SEGMENTS: \nNumber of constructed segments: 1\nSegment 1: 1 2\n\n");
}

}  // namespace
