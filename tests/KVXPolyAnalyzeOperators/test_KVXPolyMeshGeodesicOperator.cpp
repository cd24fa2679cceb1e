/*
 * Checks shortest paths between two mesh vertices and their straightening into a line of points
 * across the surface. Path lengths are compared with a slow, independent Dijkstra built from a
 * plain scan of the triangles; straightened lines are compared with shapes whose answer is known,
 * such as flat grids, a cone and a sphere. One operator often serves several ends in a row,
 * because a search keeps its progress until the start changes. Run returns 0 on success and 1 on
 * failure, and the setters must come before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KVXMathConstants.h"
#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTestSelfAssign.h"

namespace {

using kvxtest::MeshPtr;

// The status of the lookup is dropped, so pass only vertices that exist in the mesh.
KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

// Weighted edges of the search: bars, and with iJumps the jumps across a bar
// to the far vertex of the neighbouring triangle, from a plain scan of the
// triangles.
std::map<std::pair<int, int>, double> SearchEdges(const KVXIPolyMesh& iMesh, bool iJumps) {
  std::map<std::pair<int, int>, std::vector<int>> barTriangles;
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  for (int t : triangles) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      // Neighbouring triangles may run along their common bar in opposite directions. Sorting the
      // two ends brings both triangles under one key.
      barTriangles[{std::min(a, b), std::max(a, b)}].push_back(t);
    }
  }
  std::map<std::pair<int, int>, double> edges;
  // Edges are stored per direction and weigh the straight distance in space. For a jump this is
  // the distance between the two far vertices, not the length over the fold. Adding a pair twice
  // is harmless, since its weight depends only on its two positions.
  auto add = [&](int a, int b) { edges[{a, b}] = Position(iMesh, a).DistanceTo(Position(iMesh, b)); };
  for (const auto& [bar, ts] : barTriangles) {
    add(bar.first, bar.second);
    add(bar.second, bar.first);
    // A jump needs exactly two triangles: a border bar has nothing on its other side, and a bar
    // with three or more has no single opposite vertex.
    if (!iJumps || ts.size() != 2) continue;
    int far[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      int v[3];
      iMesh.GetTriangle(ts[i], v);
      for (int c : v)
        if (c != bar.first && c != bar.second) far[i] = c;
    }
    add(far[0], far[1]);
    add(far[1], far[0]);
  }
  return edges;
}

// Quadratic Dijkstra over an edge map: distance from iStart to every vertex
// (infinity where unreachable).
std::vector<double> ReferenceDistances(const KVXIPolyMesh& iMesh, const std::map<std::pair<int, int>, double>& iEdges,
                                       int iStart) {
  // Arrays are indexed directly by vertex number, so slot 0 is unused and numbers missing from the
  // mesh keep an infinite distance.
  const int n = iMesh.GetMaxVertexIndex();
  std::vector<std::vector<std::pair<int, double>>> out(static_cast<std::size_t>(n) + 1);
  for (const auto& [e, w] : iEdges) out[static_cast<std::size_t>(e.first)].push_back({e.second, w});
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> d(static_cast<std::size_t>(n) + 1, inf);
  std::vector<char> done(static_cast<std::size_t>(n) + 1, 0);
  d[static_cast<std::size_t>(iStart)] = 0.0;
  for (;;) {
    // Vertices count from 1, so 0 means that no candidate was found. Settled and unreached
    // vertices are passed over, and the loop ends once what is left can't be reached from the
    // start.
    int best = 0;
    for (int v = 1; v <= n; ++v)
      if (!done[v] && d[v] < inf && (!best || d[v] < d[best])) best = v;
    if (!best) break;
    done[best] = 1;
    for (const auto& [w, len] : out[best]) d[w] = std::min(d[w], d[best] + len);
  }
  return d;
}

// The path starts and ends at the extremities, follows edges of the search
// and its edge weights add up to the reported length.
void ExpectPathFollowsEdges(const KVXRawCollint& iPath, double iLength, int iStart, int iEnd,
                            const std::map<std::pair<int, int>, double>& iEdges) {
  // A path needs at least one edge here; the case of start equal to end must be handled by the
  // caller.
  ASSERT_GE(iPath.Size(), 2);
  EXPECT_EQ(iPath[1], iStart);
  EXPECT_EQ(iPath[iPath.Size()], iEnd);
  double sum = 0.0;
  for (int i = 1; i < iPath.Size(); ++i) {
    const auto it = iEdges.find({iPath[i], iPath[i + 1]});
    ASSERT_NE(it, iEdges.end()) << iPath[i] << " -> " << iPath[i + 1];
    sum += it->second;
  }
  // The tolerance is 1e-9 for lengths up to 1 and grows in proportion beyond that.
  EXPECT_NEAR(sum, iLength, 1e-9 * std::max(1.0, iLength));
}

std::vector<int> Vertices(const KVXIPolyMesh& iMesh) {
  KVXRawCollint all;
  iMesh.GetVertices(all);
  return std::vector<int>(all.begin(), all.end());
}

struct SearchCase {
  const char* name;
  MeshPtr (*make)();
  bool extended;
};

MeshPtr GridMesh() { return kvxtest::Grid(7); }
MeshPtr SphereMesh() { return kvxtest::Icosphere(2); }
MeshPtr TorusMesh() { return kvxtest::Torus(12, 6); }
MeshPtr GappedGridMesh() {
  MeshPtr grid = kvxtest::Grid(6);
  return kvxtest::WithIndexGaps(*grid);
}
MeshPtr TwoShellsMesh() { return kvxtest::TwoDisjointCubes(); }

class GeodesicSearchTest : public ::testing::TestWithParam<SearchCase> {};

// One start, many ends in random order, on one operator: every length matches
// the reference, whether the end was settled by an earlier run, is still
// queued or lies beyond what has been searched; ends in another shell fail
// without spoiling the later runs.
TEST_P(GeodesicSearchTest, MatchesReferenceDijkstraFromOneStartToEveryEnd) {
  const SearchCase& c = GetParam();
  MeshPtr mesh = c.make();
  ASSERT_TRUE(mesh);
  const auto edges = SearchEdges(*mesh, c.extended);
  const std::vector<int> vertices = Vertices(*mesh);
  // The fixed seed repeats the same order of ends in each run, so a failure can be reproduced.
  std::mt19937 random(7);
  // The second start comes from the middle of the list. With two cubes this puts one start on each
  // shell, so unreachable ends are met from both sides.
  for (int start : {vertices.front(), vertices[vertices.size() / 2]}) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::vector<double> reference = ReferenceDistances(*mesh, edges, start);
    // One operator serves all ends of this start. Creating it inside the loop would hide errors in
    // resuming a search.
    KVXPolyMeshGeodesicOperator oper(mesh.get());
    if (c.extended) oper.SetUseExtendedDijkstra();
    oper.SetStartExtremity(start);
    std::vector<int> ends = vertices;
    std::shuffle(ends.begin(), ends.end(), random);
    // Collects the error messages of the runs that are expected to fail.
    kvxtest::CaptureOutput capture;
    for (int end : ends) {
      SCOPED_TRACE("end " + std::to_string(end));
      oper.SetEndExtremity(end);
      const int status = oper.Run();
      // This path has a single vertex, which the edge check below doesn't accept.
      if (end == start) {
        ASSERT_EQ(status, 0);
        EXPECT_EQ(oper.GetShortestPathLength(), 0.0);
        continue;
      }
      if (std::isinf(reference[static_cast<std::size_t>(end)])) {
        EXPECT_EQ(status, 1);
        continue;
      }
      ASSERT_EQ(status, 0);
      // A length of -2 can't come from a search, so an output left unwritten is noticed.
      double length = -2.0;
      const KVXRawCollint& path = oper.GetShortestPath(&length);
      EXPECT_NEAR(length, reference[static_cast<std::size_t>(end)], 1e-9);
      ExpectPathFollowsEdges(path, length, start, end, edges);
      // Points are made only on request, by SetComputeGeodesic or SetForceScanCreation; neither
      // was called here.
      EXPECT_EQ(oper.GetGeodesic(nullptr).Size(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, GeodesicSearchTest,
                         ::testing::Values(SearchCase{"GridPlain", GridMesh, false},
                                           SearchCase{"GridExtended", GridMesh, true},
                                           SearchCase{"SpherePlain", SphereMesh, false},
                                           SearchCase{"SphereExtended", SphereMesh, true},
                                           SearchCase{"TorusExtended", TorusMesh, true},
                                           SearchCase{"IndexGapsPlain", GappedGridMesh, false},
                                           SearchCase{"IndexGapsExtended", GappedGridMesh, true},
                                           SearchCase{"TwoShells", TwoShellsMesh, false}),
                         [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

// Numbers the vertices of a grid of iN quads per side row by row from 1, with iN + 1 vertices per
// row. For iN = 8, column 8 of row 0 is 0 * 9 + 8 + 1 = 9, and column 0 of row 8 is 8 * 9 + 0 + 1
// = 73.
int GridVertex(int iN, int iI, int iJ) { return iJ * (iN + 1) + iI + 1; }

TEST(KVXPolyMeshGeodesicOperator, GridStaircaseAndJumpsAcrossBars) {
  const int n = 8;
  MeshPtr grid = kvxtest::Grid(n);
  const int start = GridVertex(n, 8, 0), end = GridVertex(n, 0, 8);
  KVXPolyMeshGeodesicOperator plain(grid.get());
  plain.SetStartExtremity(start);
  plain.SetEndExtremity(end);
  ASSERT_EQ(plain.Run(), 0);
  // Against the diagonals of the quads: a staircase of bars, 2 long.
  EXPECT_NEAR(plain.GetShortestPathLength(), 2.0, 1e-12);
  // The staircase takes 8 bars across and 8 up, each 1/8 long: 16 bars and 17 vertices.
  EXPECT_EQ(plain.GetShortestPath(nullptr).Size(), 2 * n + 1);

  KVXPolyMeshGeodesicOperator extended(grid.get());
  extended.SetUseExtendedDijkstra();
  extended.SetStartExtremity(start);
  extended.SetEndExtremity(end);
  ASSERT_EQ(extended.Run(), 0);
  // Each jump crosses the diagonal of one quad and is sqrt(2) / 8 long. Eight of them reach the
  // corner through 9 vertices, and no step may be a bar of the grid.
  EXPECT_NEAR(extended.GetShortestPathLength(), std::sqrt(2.0), 1e-12);
  const KVXRawCollint& path = extended.GetShortestPath(nullptr);
  EXPECT_EQ(path.Size(), n + 1);
  for (int i = 1; i < path.Size(); ++i) EXPECT_FALSE(grid->IsBar(path[i], path[i + 1]));

  // Along the diagonals both searches follow bars.
  KVXPolyMeshGeodesicOperator diagonal(grid.get());
  diagonal.SetStartExtremity(GridVertex(n, 0, 0));
  diagonal.SetEndExtremity(GridVertex(n, n, n));
  ASSERT_EQ(diagonal.Run(), 0);
  EXPECT_NEAR(diagonal.GetShortestPathLength(), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(diagonal.GetShortestPath(nullptr).Size(), n + 1);
}

// The path is one vertex of length 0. What happens next depends on the options: nothing more by
// default, an error when a scan is forced, and a single point when the geodesic is computed.
TEST(KVXPolyMeshGeodesicOperator, StartEqualToEnd) {
  MeshPtr sphere = kvxtest::Icosphere(1);
  {
    KVXPolyMeshGeodesicOperator oper(sphere.get());
    oper.SetStartExtremity(5);
    oper.SetEndExtremity(5);
    ASSERT_EQ(oper.Run(), 0);
    double length = -1.0;
    const KVXRawCollint& path = oper.GetShortestPath(&length);
    ASSERT_EQ(path.Size(), 1);
    EXPECT_EQ(path[1], 5);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(oper.GetGeodesic(nullptr).Size(), 0);
  }
  {
    // A scan needs two points.
    KVXPolyMeshGeodesicOperator oper(sphere.get());
    oper.SetForceScanCreation();
    oper.SetStartExtremity(5);
    oper.SetEndExtremity(5);
    kvxtest::CaptureOutput capture;
    EXPECT_EQ(oper.Run(), 1);
    EXPECT_EQ(capture.Text(), "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::CreateGeodesicScan\n");
  }
  {
    KVXPolyMeshGeodesicOperator oper(sphere.get());
    oper.SetComputeGeodesic();
    oper.SetStartExtremity(5);
    oper.SetEndExtremity(5);
    ASSERT_EQ(oper.Run(), 0);
    double length = -1.0;
    const KVXListValKVXMathPoint& points = oper.GetGeodesic(&length);
    ASSERT_EQ(points.Size(), 1);
    EXPECT_EQ(points[1], Position(*sphere, 5));
    EXPECT_EQ(length, 0.0);
  }
}

TEST(KVXPolyMeshGeodesicOperator, ResumedSearchAndRestart) {
  MeshPtr sphere = kvxtest::Icosphere(3);
  const std::vector<int> vertices = Vertices(*sphere);
  // Vertex 2 must be settled on the way to the last vertex, so that the second run finds its
  // answer ready.
  const int start = 1, far = vertices.back(), near = 2;
  KVXPolyMeshGeodesicOperator oper(sphere.get());
  oper.SetVerbose();
  oper.SetForceScanCreation();
  oper.SetStartExtremity(start);
  oper.SetEndExtremity(far);
  kvxtest::CaptureOutput capture;
  ASSERT_EQ(oper.Run(), 0);
  // With points, the length is that of their polyline, the same here.
  const double farLength = oper.GetShortestPathLength();
  EXPECT_EQ(oper.GetGeodesic(nullptr).Size(), oper.GetShortestPath(nullptr).Size());
  // The messages are in Latin-1, where each accented letter is one byte. They are written as
  // escapes because the same letters saved as UTF-8 would not match.
  EXPECT_EQ(capture.Text().find("d\xE9j\xE0"), std::string::npos);

  capture.Clear();
  oper.SetEndExtremity(near);
  ASSERT_EQ(oper.Run(), 0);
  // Only the beginning is compared: the message about the finished path must come first, and the
  // line with the length follows it.
  const std::string expected =
      "--> Le chemin entre " + std::to_string(start) + " et " + std::to_string(near) + " a d\xE9j\xE0 \xE9t\xE9 calcul\xE9\n";
  EXPECT_EQ(capture.Text().substr(0, expected.size()), expected);
  EXPECT_NE(capture.Text().find("Longueur du chemin: "), std::string::npos);

  // The far end was left queued, not settled: asking for it again resumes.
  capture.Clear();
  oper.SetEndExtremity(far);
  ASSERT_EQ(oper.Run(), 0);
  EXPECT_NEAR(oper.GetShortestPathLength(), farLength, 1e-12);
  EXPECT_EQ(capture.Text().find("d\xE9j\xE0"), std::string::npos);

  // A new start begins from scratch: same answers as a fresh operator.
  oper.SetStartExtremity(far);
  oper.SetEndExtremity(start);
  ASSERT_EQ(oper.Run(), 0);
  KVXPolyMeshGeodesicOperator fresh(sphere.get());
  fresh.SetStartExtremity(far);
  fresh.SetEndExtremity(start);
  ASSERT_EQ(fresh.Run(), 0);
  EXPECT_NEAR(oper.GetShortestPathLength(), fresh.GetShortestPathLength(), 1e-12);
  // Edges weigh the same in both directions, so the way back is as long as the way out.
  EXPECT_NEAR(oper.GetShortestPathLength(), farLength, 1e-12);
}

TEST(KVXPolyMeshGeodesicOperator, UnreachableEndsAndInvalidExtremities) {
  // Two shells plus a vertex no triangle uses.
  MeshPtr mesh = kvxtest::TwoDisjointCubes();
  // AddVertex returns the new vertex's number here. No triangle uses it, so it exists but has no
  // edge to leave by.
  int isolated = 0;
  ASSERT_EQ(mesh->AddVertex(KVXMathPoint(9, 9, 9), isolated), 0);
  kvxtest::CaptureOutput capture;
  KVXPolyMeshGeodesicOperator oper(mesh.get());
  oper.SetStartExtremity(1);
  oper.SetEndExtremity(9);  // on the second cube
  EXPECT_EQ(oper.Run(), 1);
  EXPECT_EQ(capture.Text(), "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::ComputeShortestPath\n");
  // The exhausted search still answers for its own shell.
  oper.SetEndExtremity(8);
  EXPECT_EQ(oper.Run(), 0);
  KVXPolyMeshGeodesicOperator fresh(mesh.get());
  fresh.SetStartExtremity(1);
  fresh.SetEndExtremity(8);
  ASSERT_EQ(fresh.Run(), 0);
  EXPECT_EQ(oper.GetShortestPathLength(), fresh.GetShortestPathLength());

  // The first number is a vertex without triangles; the others are negative, zero, one past the
  // last, and far out of range. Each must fail both as an end and as a start.
  for (int bad : {isolated, -1, 0, isolated + 1, 1000000}) {
    SCOPED_TRACE(bad);
    oper.SetEndExtremity(bad);
    EXPECT_EQ(oper.Run(), 1);
    KVXPolyMeshGeodesicOperator fromBad(mesh.get());
    fromBad.SetStartExtremity(bad);
    fromBad.SetEndExtremity(1);
    EXPECT_EQ(fromBad.Run(), 1);
  }
  // Removed vertex numbers in a mesh with gaps.
  MeshPtr grid = kvxtest::Grid(3);
  MeshPtr gapped = kvxtest::WithIndexGaps(*grid);
  KVXPolyMeshGeodesicOperator gaps(gapped.get());
  gaps.SetStartExtremity(1);
  // The copy with gaps uses odd numbers only: vertex k of the grid becomes 2k - 1, so 16 becomes
  // 31 and 2 names no vertex.
  gaps.SetEndExtremity(2);
  EXPECT_EQ(gaps.Run(), 1);
  // Vertex 16 of the grid, its far corner, is vertex 31 of the copy.
  ASSERT_TRUE(gapped->IsVertex(31));
  gaps.SetEndExtremity(31);
  EXPECT_EQ(gaps.Run(), 0);
  EXPECT_NEAR(gaps.GetShortestPathLength(), std::sqrt(2.0), 1e-12);

  KVXPolyMeshGeodesicOperator noMesh(nullptr);
  noMesh.SetStartExtremity(1);
  noMesh.SetEndExtremity(2);
  EXPECT_EQ(noMesh.Run(), 1);
}

TEST(KVXPolyMeshGeodesicOperator, PathsShorterThanAThousandthFail) {
  MeshPtr tiny = kvxtest::Grid(4, 1e-4);
  KVXPolyMeshGeodesicOperator oper(tiny.get());
  oper.SetStartExtremity(1);
  // Vertex 25 is the corner opposite vertex 1, since 4 * 5 + 4 + 1 = 25. The grid is 1e-4 wide, so
  // the path is about 1.4e-4 long and is refused with the same message as an unreachable end.
  oper.SetEndExtremity(25);
  kvxtest::CaptureOutput capture;
  EXPECT_EQ(oper.Run(), 1);
  EXPECT_EQ(capture.Text(), "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::ComputeShortestPath\n");
}

TEST(KVXPolyMeshGeodesicOperator, CopiesOwnTheirState) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  // Created with new so that it can be destroyed before its copies are read: a list or queue
  // shared with the original would then show up.
  auto* original = new KVXPolyMeshGeodesicOperator(sphere.get());
  original->SetComputeGeodesic();
  original->SetStartExtremity(1);
  original->SetEndExtremity(100);
  ASSERT_EQ(original->Run(), 0);
  const double length = original->GetShortestPathLength();
  const int nbPoints = original->GetGeodesic(nullptr).Size();

  KVXPolyMeshGeodesicOperator copy(*original);
  KVXPolyMeshGeodesicOperator assigned(sphere.get());
  assigned = *original;
  kvxtest::AssignToItself(assigned);
  delete original;
  for (KVXPolyMeshGeodesicOperator* oper : {&copy, &assigned}) {
    EXPECT_EQ(oper->GetShortestPathLength(), length);
    EXPECT_EQ(oper->GetGeodesic(nullptr).Size(), nbPoints);
    // Running again proves that the copied search state still works, not only the stored results.
    ASSERT_EQ(oper->Run(), 0);
    EXPECT_NEAR(oper->GetShortestPathLength(), length, 1e-12);
  }
}

// ---------------------------------------------------------------------------
// Straightening.

double DistanceToLine(const KVXMathPoint& iP, const KVXMathPoint& iA, const KVXMathPoint& iB) {
  // Divides the area of the parallelogram spanned by the two vectors by its base, which gives the
  // height of iP over the line. iA and iB must differ, or the division is by zero.
  const KVXMathVector ab = iB - iA;
  const KVXMathVector ap = iP - iA;
  return ap.Cross(ab).Norm() / ab.Norm();
}

// On a flat grid the geodesic must be the straight segment, whatever zigzag the search gives. The
// ends lie at least two quads away from the border, because a path that runs along free bars makes
// the straightening fail.
TEST(KVXPolyMeshGeodesicOperator, StaircaseOnAFlatGridBecomesStraight) {
  const int n = 12;
  MeshPtr grid = kvxtest::Grid(n);
  struct Case {
    int i0, j0, i1, j1;
  };
  for (const Case c : {Case{2, 2, 10, 5}, Case{10, 2, 2, 10}, Case{3, 9, 9, 2}, Case{2, 3, 4, 10}}) {
    SCOPED_TRACE(std::to_string(c.i0) + "," + std::to_string(c.j0) + " -> " + std::to_string(c.i1) + "," +
                 std::to_string(c.j1));
    KVXPolyMeshGeodesicOperator oper(grid.get());
    oper.SetComputeGeodesic();
    oper.SetVerbose();
    oper.SetStartExtremity(GridVertex(n, c.i0, c.j0));
    oper.SetEndExtremity(GridVertex(n, c.i1, c.j1));
    kvxtest::CaptureOutput capture;
    ASSERT_EQ(oper.Run(), 0);
    const KVXMathPoint a = Position(*grid, GridVertex(n, c.i0, c.j0));
    const KVXMathPoint b = Position(*grid, GridVertex(n, c.i1, c.j1));
    double length = 0.0;
    const KVXListValKVXMathPoint& points = oper.GetGeodesic(&length);
    ASSERT_GE(points.Size(), 2);
    EXPECT_EQ(points[1], a);
    EXPECT_EQ(points[points.Size()], b);
    EXPECT_NEAR(length, a.DistanceTo(b), 2e-3 * a.DistanceTo(b));
    // The points may stray from the segment by at most 0.15 of a quad's side: 0.15 / 12 = 0.0125.
    for (int i = 1; i <= points.Size(); ++i) EXPECT_LT(DistanceToLine(points[i], a, b), 0.15 / n);
    EXPECT_NE(capture.Text().find("Nbre de boucles: "), std::string::npos);
    // Verbose output is expected, but none of it may be an error line, which begins with @@@@.
    EXPECT_EQ(capture.Text().find("@@@@"), std::string::npos);
  }
}

TEST(KVXPolyMeshGeodesicOperator, GeodesicOfTwoJoinedVerticesIsTheBar) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  KVXRawCollint around;
  sphere->GetVerticesAroundVertex(1, around);
  KVXPolyMeshGeodesicOperator oper(sphere.get());
  oper.SetComputeGeodesic();
  oper.SetStartExtremity(1);
  oper.SetEndExtremity(around[1]);
  ASSERT_EQ(oper.Run(), 0);
  const KVXListValKVXMathPoint& points = oper.GetGeodesic(nullptr);
  // A single bar is already straight, so its two ends are the whole result.
  ASSERT_EQ(points.Size(), 2);
  EXPECT_EQ(points[1], Position(*sphere, 1));
  EXPECT_EQ(points[2], Position(*sphere, around[1]));
}

// A flat fan of four triangles around vertex 1 (the bar 1-2 runs along y),
// with vertices 3 and 5 on either side, off the bar's line by iOffset.
MeshPtr FlatFan(double iOffset) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {0, 2, 0}, {1, iOffset, 0}, {0, -2, 0}, {-1, iOffset, 0}},
                           {{1, 3, 2}, {1, 2, 5}, {1, 5, 4}, {1, 4, 3}});
}

// Vertices 5 and 3 share no bar, yet the path has just the two of them: computing a geodesic uses
// jumps without SetUseExtendedDijkstra. The jump needs a middle point on the bar it crosses. The
// segment between the ends lies at y = offset, which is where that point must slide to.
TEST(KVXPolyMeshGeodesicOperator, JumpAcrossABarGivesABarPointThatSlidesToTheCrossing) {
  struct Case {
    double offset;
    // Where the middle point ends: on the bar 1-2 at this y, or at vertex 1.
    double y;
  };
  // The bar 1-2 is 2 long. An offset of 0.5 is a quarter of the way along it and stays; 0.01 is
  // only 0.5% of the way, so the point moves onto vertex 1.
  for (const Case c : {Case{0.5, 0.5}, Case{1.2, 1.2}, Case{0.01, 0.0}}) {
    SCOPED_TRACE(c.offset);
    MeshPtr fan = FlatFan(c.offset);
    KVXPolyMeshGeodesicOperator oper(fan.get());
    oper.SetComputeGeodesic();
    oper.SetStartExtremity(5);
    oper.SetEndExtremity(3);
    ASSERT_EQ(oper.Run(), 0);
    const KVXRawCollint& path = oper.GetShortestPath(nullptr);
    ASSERT_EQ(path.Size(), 2);
    const KVXListValKVXMathPoint& points = oper.GetGeodesic(nullptr);
    ASSERT_EQ(points.Size(), 3);
    EXPECT_NEAR(points[2].GetX(), 0.0, 1e-12);
    EXPECT_NEAR(points[2].GetY(), c.y, 1e-12);
    // Within 1% of vertex 1 the point is put on the vertex itself.
    if (c.y == 0.0) {
      EXPECT_EQ(points[2], KVXMathPoint(0, 0, 0));
    }
  }
}

// iSegments triangles around vertex 1 at iCenter, the ring on the unit circle
// with heights alternating between +iWave and -iWave.
MeshPtr ClosedFan(int iSegments, const KVXMathPoint& iCenter, double iWave) {
  // The centre is vertex 1 and the ring is 2 to iSegments + 1. The modulo closes the ring: with 8
  // segments the last triangle is (1, 9, 2). iSegments must be even, or two neighbours at the seam
  // would have the same height.
  std::vector<KVXMathPoint> positions{iCenter};
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i < iSegments; ++i) {
    const double a = 2.0 * KVXPI * i / iSegments;
    positions.emplace_back(std::cos(a), std::sin(a), i % 2 ? -iWave : iWave);
    triangles.push_back({1, 2 + i, 2 + (i + 1) % iSegments});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

TEST(KVXPolyMeshGeodesicOperator, SaddleVertexKeepsItsPointConeApexIsBypassed) {
  // A saddle: more than pi on both sides of the path 2 -> 1 -> 6.
  MeshPtr saddle = ClosedFan(8, {0, 0, 0}, 0.2);
  KVXPolyMeshGeodesicOperator kept(saddle.get());
  kept.SetComputeGeodesic();
  // Vertices 2 and 6 face each other across the centre, four triangles apart on either side. Each
  // triangle has an angle of about 50 degrees at the centre, so both sides measure about 200
  // degrees and neither offers a shorter way round.
  kept.SetStartExtremity(2);
  kept.SetEndExtremity(6);
  kvxtest::CaptureOutput capture;
  ASSERT_EQ(kept.Run(), 0);
  ASSERT_EQ(kept.GetShortestPath(nullptr).Size(), 3);
  const KVXListValKVXMathPoint& through = kept.GetGeodesic(nullptr);
  ASSERT_EQ(through.Size(), 3);
  EXPECT_EQ(through[2], KVXMathPoint(0, 0, 0));
  // Without SetVerbose a successful run prints nothing.
  EXPECT_EQ(capture.Text(), "");

  // An open cone: the path through the apex is replaced by crossings of the
  // spokes on the smaller side; on the unfolded cone it is a straight chord.
  const int segments = 12;
  const double height = 0.5;
  MeshPtr cone = kvxtest::OpenCone(segments, 1.0, height);
  KVXPolyMeshGeodesicOperator bypass(cone.get());
  bypass.SetComputeGeodesic();
  bypass.SetStartExtremity(2);
  // Vertex 7 is five spokes from vertex 2 on one side and seven on the other.
  bypass.SetEndExtremity(2 + 5);
  ASSERT_EQ(bypass.Run(), 0);
  const KVXRawCollint& path = bypass.GetShortestPath(nullptr);
  ASSERT_EQ(path.Size(), 3);
  EXPECT_EQ(path[2], 1);
  double length = 0.0;
  const KVXListValKVXMathPoint& points = bypass.GetGeodesic(&length);
  // Unfolded, the spokes are radii of length sqrt(1.25), about 1.118, and each triangle opens by
  // about 26.8 degrees. Five of them make 134 degrees, so the chord is about 2.057, shorter than
  // the 2.236 through the apex. The other side makes 187 degrees and allows no shortcut.
  const double slant = std::sqrt(1.0 + height * height);
  const double apexAngle = 2.0 * std::asin(std::sin(KVXPI / segments) / slant);
  const double unfolded = 2.0 * slant * std::sin(5 * apexAngle / 2.0);
  EXPECT_LT(length, 2.0 * slant - 0.1);
  EXPECT_NEAR(length, unfolded, 0.01 * unfolded);
  const KVXMathPoint apex = Position(*cone, 1);
  // The apex stays in the vertex path but must be gone from the points, which cross the spokes
  // well away from it.
  for (int i = 1; i <= points.Size(); ++i) EXPECT_GT(points[i].DistanceTo(apex), 0.1);
  EXPECT_EQ(capture.Text(), "");
}

TEST(KVXPolyMeshGeodesicOperator, SphereAntipodes) {
  MeshPtr sphere = kvxtest::Icosphere(3);
  // Zero means that no vertex has been taken yet. The loop keeps the first vertex with the
  // greatest z and the first with the smallest.
  int north = 0, south = 0;
  for (int v : Vertices(*sphere)) {
    const KVXMathPoint p = Position(*sphere, v);
    if (!north || p.GetZ() > Position(*sphere, north).GetZ()) north = v;
    if (!south || p.GetZ() < Position(*sphere, south).GetZ()) south = v;
  }
  const double chord = Position(*sphere, north).DistanceTo(Position(*sphere, south));
  // The vertices lie on the unit sphere, where a distance of 2 means that the two are exactly
  // opposite.
  ASSERT_NEAR(chord, 2.0, 1e-9);
  KVXPolyMeshGeodesicOperator plain(sphere.get());
  plain.SetStartExtremity(north);
  plain.SetEndExtremity(south);
  ASSERT_EQ(plain.Run(), 0);
  // A path over bars zigzags, so it may exceed half a great circle by up to 15%. The lower bound
  // leaves room for the bars, which cut below the sphere.
  EXPECT_GE(plain.GetShortestPathLength(), KVXPI * 0.98);
  EXPECT_LE(plain.GetShortestPathLength(), KVXPI * 1.15);

  KVXPolyMeshGeodesicOperator geodesic(sphere.get());
  geodesic.SetComputeGeodesic();
  geodesic.SetStartExtremity(north);
  geodesic.SetEndExtremity(south);
  ASSERT_EQ(geodesic.Run(), 0);
  double length = 0.0;
  const KVXListValKVXMathPoint& points = geodesic.GetGeodesic(&length);
  // The mesh lies inside the sphere: a little shorter than half a great circle.
  EXPECT_LE(length, plain.GetShortestPathLength() + 1e-12);
  EXPECT_GT(length, KVXPI * 0.97);
  EXPECT_LT(length, KVXPI * 1.01);
  // Every point lies on the mesh, between the inscribed and the circumscribed sphere.
  for (int i = 1; i <= points.Size(); ++i) {
    const double r = points[i].DistanceTo(KVXMathPoint(0, 0, 0));
    EXPECT_LE(r, 1.0 + 1e-9);
    EXPECT_GT(r, 0.9);
  }
}

TEST(KVXPolyMeshGeodesicOperator, PathAlongAFreeBorderFails) {
  const int n = 4;
  MeshPtr grid = kvxtest::Grid(n);
  KVXPolyMeshGeodesicOperator oper(grid.get());
  oper.SetComputeGeodesic();
  oper.SetStartExtremity(GridVertex(n, 0, 0));
  // Both ends are corners of the same side, so the shortest path runs along free bars. The search
  // succeeds, but the straightening refuses such a path and the whole run fails.
  oper.SetEndExtremity(GridVertex(n, n, 0));
  kvxtest::CaptureOutput capture;
  EXPECT_EQ(oper.Run(), 1);
  const std::string text = capture.Text();
  EXPECT_NE(text.find("libre"), std::string::npos);
  EXPECT_NE(text.find("@@@@ Erreur dans KVXPolyMeshGeodesicOperator::RunComputeGeodesic\n"), std::string::npos);
  // The search itself stays usable for an end off the border.
  oper.SetEndExtremity(GridVertex(n, 1, 1));
  EXPECT_EQ(oper.Run(), 0);
}

TEST(KVXPolyPointOnGeodesic, KindsPositionsAndSerialNumbers) {
  // The counter is shared by all points of the program and other tests move it on, so only
  // differences from this value are checked.
  const int before = KVXPolyPointOnGeodesic::GetNextSerialNumber();
  const KVXMathPoint where(1, 2, 3);
  KVXPolyPointOnGeodesic p(&where);
  KVXPolyPointOnGeodesic q(nullptr);
  EXPECT_EQ(p.GetSerialNumber(), before);
  EXPECT_EQ(q.GetSerialNumber(), before + 1);
  EXPECT_EQ(KVXPolyPointOnGeodesic::GetNextSerialNumber(), before + 2);
  EXPECT_EQ(*p.GetPosition(), where);
  // A null position means the origin, both in the constructor and in SetPosition.
  EXPECT_EQ(*q.GetPosition(), KVXMathPoint(0, 0, 0));
  q.SetPosition(nullptr);
  EXPECT_EQ(*q.GetPosition(), KVXMathPoint(0, 0, 0));

  int v = 0, a = 0, b = 0;
  // A new point counts as lying on a bar whose two ends are still -1, so IsOnEdge alone doesn't
  // prove that the bar exists.
  EXPECT_TRUE(p.IsOnEdge());
  EXPECT_TRUE(p.GetEdge(a, b));
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  p.SetVertex(7);
  EXPECT_TRUE(p.IsOnVertex());
  EXPECT_TRUE(p.GetVertex(v));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(p.GetEdge(a, b));
  EXPECT_EQ(a, -1);
  EXPECT_TRUE(p.TouchesVertex(7));
  // SetEdge and SetVertex replace each other: the point forgets vertex 7 here. Asking for the kind
  // it doesn't have returns false and sets the output to -1, which wipes the 7 left in v.
  p.SetEdge(3, 4);
  EXPECT_FALSE(p.GetVertex(v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(p.GetEdge(a, b));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_TRUE(p.TouchesVertex(4));
  EXPECT_FALSE(p.TouchesVertex(7));

  // A geodesic run draws its points from the same counter.
  MeshPtr grid = kvxtest::Grid(6);
  KVXPolyMeshGeodesicOperator oper(grid.get());
  oper.SetComputeGeodesic();
  oper.SetStartExtremity(GridVertex(6, 1, 1));
  oper.SetEndExtremity(GridVertex(6, 5, 2));
  const int beforeRun = KVXPolyPointOnGeodesic::GetNextSerialNumber();
  ASSERT_EQ(oper.Run(), 0);
  // At least one number is drawn for each point of the result. More may be used, since points
  // dropped during the straightening keep theirs.
  EXPECT_GE(KVXPolyPointOnGeodesic::GetNextSerialNumber() - beforeRun, oper.GetGeodesic(nullptr).Size());
}

}  // namespace
