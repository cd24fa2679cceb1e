/*
 * Checks a hole filler that triangulates a closed 3D border by least total area, or by a measure
 * that also weighs angles. A typical test builds a border, passes it through RunOn, and reads the
 * triangles back from the filler as triples of border positions. The helpers judge these
 * independently of the filler: ExpectTriangulation checks the topology, while TotalArea and
 * ExhaustiveArea check the cost. Other tests cover progress reports and stopping through
 * RecordingCallback, refused or overflowing input, and the transfer of triangles into a mesh with
 * GetResult, which must follow Run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyFillNonPlanarHole.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using Triangles = std::vector<std::array<int, 3>>;

// Records every percentage it hears; answers false once iStopAfter reports were made.
class RecordingCallback : public KVXProgressCallback {
 public:
  explicit RecordingCallback(int iStopAfter = 1 << 30) : _stopAfter(iStopAfter) {}
  bool SetProgress(double iDone, double iTotal) override {
    // A total of zero is recorded as 0 percent, which avoids dividing by it.
    reports.push_back(iTotal > 0 ? 100.0 * iDone / iTotal : 0.0);
    // The current report is already counted here, so the report numbered _stopAfter is itself the
    // first to answer false. With 1, the opening report asks for the stop.
    return static_cast<int>(reports.size()) < _stopAfter;
  }
  std::vector<double> reports;

 private:
  int _stopAfter;
};

// Cross product of the two edges leaving the first corner, not normalised: its length is twice the
// triangle's area and its direction follows the corner order. For (0,0,0), (2,0,0), (2,2,0) it is
// (0,0,4), so the area is 2. Corners on one line give a zero vector.
KVXMathVector TriangleNormal(const std::vector<KVXMathPoint>& p, const std::array<int, 3>& t) {
  const KVXMathPoint &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
  KVXMathVector n = KVXMathVector(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ())
                        .Cross(KVXMathVector(c.GetX() - a.GetX(), c.GetY() - a.GetY(), c.GetZ() - a.GetZ()));
  return n;
}

double TotalArea(const std::vector<KVXMathPoint>& p, const Triangles& iTriangles) {
  double area = 0.0;
  for (const auto& t : iTriangles) area += 0.5 * TriangleNormal(p, t).Norm();
  return area;
}

// Least total area over every triangulation of the sub-polygon (i, k).
double ExhaustiveArea(const std::vector<KVXMathPoint>& p, int i, int k) {
  // Two neighbouring points form an edge with nothing to fill, which ends the recursion.
  if (k - i < 2) return 0.0;
  double best = std::numeric_limits<double>::max();
  // The edge (i, k) belongs to exactly one triangle, so trying each third corner m and solving
  // both remaining sides covers all triangulations. Nothing is cached and the cost grows
  // exponentially with the point count, so keep the polygons small; the caller stays at 12 points
  // or fewer.
  for (int m = i + 1; m < k; ++m)
    best =
        std::min(best, ExhaustiveArea(p, i, m) + ExhaustiveArea(p, m, k) + 0.5 * TriangleNormal(p, {i, m, k}).Norm());
  return best;
}

// A triangulation of a polygon of n points has n - 2 triangles that use
// every border edge once, in the border's direction.
void ExpectTriangulation(const Triangles& iTriangles, int iN) {
  // A fatal assertion leaves only this helper. The calling test carries on with its own checks.
  ASSERT_EQ(static_cast<int>(iTriangles.size()), iN - 2);
  std::vector<int> borderUses(static_cast<std::size_t>(iN), 0);
  for (const auto& t : iTriangles) {
    for (int j = 0; j < 3; ++j) {
      const int a = t[j], b = t[(j + 1) % 3];
      ASSERT_TRUE(a >= 0 && a < iN && b >= 0 && b < iN);
      // The remainder closes the border: with 4 points, the edge 3 to 0 counts as border edge 3. A
      // diagonal, or a border edge walked backwards, is not counted, so a triangle turned over
      // shows up as a count of 0.
      if ((a + 1) % iN == b) ++borderUses[static_cast<std::size_t>(a)];
    }
  }
  for (int e = 0; e < iN; ++e) EXPECT_EQ(borderUses[static_cast<std::size_t>(e)], 1) << "border edge " << e;
}

// Loads the border, selects the measure, then runs, so one filler can serve several cases in a
// row. SetBoundaryData is expected to accept the data even when it holds NaN or points on one
// line; refusing those is left to Run, whose result is returned unchecked.
KVXResult RunOn(KVXPolyFillNonPlanarHole& ioFiller, const std::vector<KVXMathPoint>& iPoints,
                const std::vector<KVXMathVector>* iNormals, KVXPolyFillNonPlanarHole::KindMeasure iMeasure) {
  EXPECT_EQ(
      ioFiller.SetBoundaryData(static_cast<int>(iPoints.size()), iPoints.data(), iNormals ? iNormals->data() : nullptr),
      KVX_S_OK);
  ioFiller.SetMeasure(iMeasure);
  return ioFiller.Run();
}

TEST(KVXPolyFillNonPlanarHole, ThreePointsOneTriangleWithStartAndEndReports) {
  const std::vector<KVXMathPoint> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}};
  for (auto measure : {KVXPolyFillNonPlanarHole::AreaMeasure, KVXPolyFillNonPlanarHole::AngleAreaMeasure}) {
    SCOPED_TRACE(measure);
    kvxtest::CaptureOutput capture;
    RecordingCallback callback;
    KVXPolyFillNonPlanarHole filler;
    EXPECT_EQ(filler.SetProgressCallback(&callback), KVX_S_OK);
    EXPECT_EQ(RunOn(filler, p, nullptr, measure), KVX_S_OK);
    EXPECT_EQ(filler.GetTriangles(), (Triangles{{0, 1, 2}}));
    // With a single possible triangle there is no intermediate report, just the start and the end.
    EXPECT_EQ(callback.reports, (std::vector<double>{0.0, 100.0}));
  }
}

TEST(KVXPolyFillNonPlanarHole, EqualTotalsTakeTheSmallestSplit) {
  // Every triangulation of a planar convex polygon has the same area; the
  // square's are exact.
  const std::vector<KVXMathPoint> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const std::vector<KVXMathVector> up(4, KVXMathVector(0, 0, 1));
  for (auto measure : {KVXPolyFillNonPlanarHole::AreaMeasure, KVXPolyFillNonPlanarHole::AngleAreaMeasure}) {
    SCOPED_TRACE(measure);
    kvxtest::CaptureOutput capture;
    KVXPolyFillNonPlanarHole filler;
    EXPECT_EQ(RunOn(filler, square, &up, measure), KVX_S_OK);
    // Both splits of the closing edge (0, 3) total 2 + 2 = 4. Corner 1 is preferred to corner 2,
    // giving (0, 1, 3) first and then the rest, (1, 2, 3).
    EXPECT_EQ(filler.GetTriangles(), (Triangles{{0, 1, 3}, {1, 2, 3}}));
  }
}

TEST(KVXPolyFillNonPlanarHole, AreaMeasureMatchesExhaustiveSearch) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  for (int trial = 0; trial < 40; ++trial) {
    // Runs through 4 to 12 points, small enough for the exhaustive search.
    const int n = 4 + trial % 9;
    std::vector<KVXMathPoint> p;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * M_PI * i / n;
      p.emplace_back(std::cos(a) * (1.0 + jitter(rng)), std::sin(a) * (1.0 + jitter(rng)), jitter(rng));
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << n << " points");
    kvxtest::CaptureOutput capture;
    KVXPolyFillNonPlanarHole filler;
    ASSERT_EQ(RunOn(filler, p, nullptr, KVXPolyFillNonPlanarHole::AreaMeasure), KVX_S_OK);
    ExpectTriangulation(filler.GetTriangles(), n);
    // Areas are compared rather than triangles, because different triangulations may reach the
    // same minimum. The tolerance absorbs sums taken in another order.
    EXPECT_NEAR(TotalArea(p, filler.GetTriangles()), ExhaustiveArea(p, 0, n - 1), 1e-12);
  }
}

TEST(KVXPolyFillNonPlanarHole, AngleAreaKeepsAFlatConcaveBorderFacingItsNormals) {
  // An L-shaped border: a triangulation through an outside diagonal would
  // turn a triangle over.
  const std::vector<KVXMathPoint> p = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
  const std::vector<KVXMathVector> up(p.size(), KVXMathVector(0, 0, 1));
  kvxtest::CaptureOutput capture;
  KVXPolyFillNonPlanarHole filler;
  ASSERT_EQ(RunOn(filler, p, &up, KVXPolyFillNonPlanarHole::AngleAreaMeasure), KVX_S_OK);
  ExpectTriangulation(filler.GetTriangles(), static_cast<int>(p.size()));
  for (const auto& t : filler.GetTriangles()) EXPECT_GT(TriangleNormal(p, t).GetZ(), 0.0);
  // The L is a 3 by 1 bar plus a 1 by 2 bar: 3 + 2 = 5. Overlapping or overturned triangles would
  // add to this sum.
  EXPECT_NEAR(TotalArea(p, filler.GetTriangles()), 5.0, 1e-12);
}

TEST(KVXPolyFillNonPlanarHole, ProgressAtLengthsThreeThenEveryTwentyFive) {
  const int n = 80;
  std::vector<KVXMathPoint> p;
  for (int i = 0; i < n; ++i) p.emplace_back(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0.1 * (i % 3));
  kvxtest::CaptureOutput capture;
  RecordingCallback callback;
  KVXPolyFillNonPlanarHole filler;
  filler.SetProgressCallback(&callback);
  ASSERT_EQ(RunOn(filler, p, nullptr, KVXPolyFillNonPlanarHole::AreaMeasure), KVX_S_OK);
  // The total is n - 2 = 78, and the reported amounts are 0, 3, 26, 51, 76 and finally 78. After
  // the first length the reports fall one past a multiple of 25.
  const std::vector<double> expected = {0.0, 300.0 / 78, 2600.0 / 78, 5100.0 / 78, 7600.0 / 78, 100.0};
  ASSERT_EQ(callback.reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(callback.reports[i], expected[i], 1e-9) << i;
}

TEST(KVXPolyFillNonPlanarHole, StopAsked) {
  struct Case {
    const char* name;
    int n;
    int stopAfter;
    // Whether the run is expected to print its callback message. Only the stop at the opening
    // report with more than three points does so.
    bool line;
    // Triangles left after the abort. A stop at the final report comes when the result is
    // complete, so 6 - 2 = 4 triangles remain although the run still returns KVX_E_ABORT.
    std::size_t triangles;
  };
  const std::vector<Case> cases = {
      {"at once, four points", 4, 1, true, 0},
      {"at once, three points", 3, 1, false, 0},
      {"at the first length", 6, 2, false, 0},
      {"at the final report", 6, 3, false, 4},
  };
  for (const Case& c : cases) {
    for (auto measure : {KVXPolyFillNonPlanarHole::AreaMeasure, KVXPolyFillNonPlanarHole::AngleAreaMeasure}) {
      SCOPED_TRACE(testing::Message() << c.name << ", measure " << measure);
      std::vector<KVXMathPoint> p;
      for (int i = 0; i < c.n; ++i) p.emplace_back(std::cos(2 * M_PI * i / c.n), std::sin(2 * M_PI * i / c.n), 0.0);
      kvxtest::CaptureOutput capture;
      RecordingCallback callback(c.stopAfter);
      KVXPolyFillNonPlanarHole filler;
      filler.SetProgressCallback(&callback);
      EXPECT_EQ(RunOn(filler, p, nullptr, measure), KVX_E_ABORT);
      EXPECT_EQ(capture.Text().find("Callback (Hole Triangulation)") != std::string::npos, c.line);
      EXPECT_EQ(filler.GetTriangles().size(), c.triangles);
    }
  }
}

TEST(KVXPolyFillNonPlanarHole, RefusedInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<KVXMathPoint> good = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  kvxtest::CaptureOutput capture;
  KVXPolyFillNonPlanarHole filler;
  EXPECT_EQ(filler.SetBoundaryData(2, good.data(), nullptr), KVX_E_FAIL);
  EXPECT_EQ(filler.SetBoundaryData(4, nullptr, nullptr), KVX_E_FAIL);
  EXPECT_EQ(filler.Run(), KVX_E_FAIL);  // the null array emptied the border
  EXPECT_NE(capture.Text().find("Problem with Input Data"), std::string::npos);

  const std::vector<std::vector<KVXMathPoint>> bad = {
      {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {-1, -1, -1}},  // one line
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    for (auto measure : {KVXPolyFillNonPlanarHole::AreaMeasure, KVXPolyFillNonPlanarHole::AngleAreaMeasure}) {
      SCOPED_TRACE(testing::Message() << "case " << i << ", measure " << measure);
      EXPECT_EQ(RunOn(filler, bad[i], nullptr, measure), KVX_E_FAIL);
      // The same filler is reused, so a failed run must not leave triangles from an earlier one
      // behind.
      EXPECT_TRUE(filler.GetTriangles().empty());
    }
  }
  std::vector<KVXMathVector> nanNormals(4, KVXMathVector(0, 0, 1));
  nanNormals[1] = KVXMathVector(nan, 0, 1);
  // The points are valid here; a single NaN in one normal is enough to fail the run under the
  // angle measure.
  EXPECT_EQ(RunOn(filler, good, &nanNormals, KVXPolyFillNonPlanarHole::AngleAreaMeasure), KVX_E_FAIL);
}

TEST(KVXPolyFillNonPlanarHole, GetResultAddsVerticesAndSkipsFlatTriangles) {
  // A square with a point in the middle of one side: two triangulations
  // use the flat triangle (0, 1, 2).
  const std::vector<KVXMathPoint> p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  kvxtest::CaptureOutput capture;
  KVXPolyFillNonPlanarHole filler;
  ASSERT_EQ(RunOn(filler, p, nullptr, KVXPolyFillNonPlanarHole::AreaMeasure), KVX_S_OK);
  int flat = 0;
  // The norm is twice the area, so this bound corresponds to an area of 1e-10. Counting flat
  // triangles keeps the test independent of which equally small triangulation was chosen.
  for (const auto& t : filler.GetTriangles()) flat += TriangleNormal(p, t).Norm() <= 2e-10 ? 1 : 0;

  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  ASSERT_TRUE(mesh);
  ASSERT_EQ(filler.GetResult(*mesh, nullptr), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 5);
  // Five points give 5 - 2 = 3 triangles, less the flat ones that GetResult leaves out.
  EXPECT_EQ(mesh->GetNbTriangles(), 3 - flat);
  EXPECT_EQ(capture.Text().find("Number of Elements with zero area") != std::string::npos, flat > 0);

  // With ids: the existing vertices are used; a list of the wrong length changes nothing.
  KVXRawCollint ids;
  // Mesh vertex numbers start at 1 while the triangles index the border from 0, so border position
  // 0 maps to vertex 1.
  for (int v = 1; v <= 5; ++v) ids.Append(v);
  ASSERT_EQ(filler.GetResult(*mesh, &ids), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 5);
  // The second transfer adds the same triangles again on the existing vertices; they are not
  // merged with the first set.
  EXPECT_EQ(mesh->GetNbTriangles(), 2 * (3 - flat));
  KVXRawCollint shortIds;
  shortIds.Append(1);
  const int triangles = mesh->GetNbTriangles();
  EXPECT_EQ(filler.GetResult(*mesh, &shortIds), KVX_E_FAIL);
  EXPECT_EQ(mesh->GetNbTriangles(), triangles);
  EXPECT_EQ(mesh->GetNbVertices(), 5);
}

}  // namespace

namespace {

// Areas that overflow leave the split table without a choice: the run fails
// instead of handing out triangles with a missing corner.
TEST(KVXPolyFillNonPlanarHole, OverflowingAreasGiveNoTriangulation) {
  // Coordinates are finite, but their products reach 1e400, beyond the range of double, so the
  // areas are not finite.
  const double h = 1e200;
  const std::vector<KVXMathPoint> p = {{0, 0, 0}, {h, 0, 0}, {h, h, 0}, {0, h, h}, {-h, h, 0}};
  kvxtest::CaptureOutput capture;
  KVXPolyFillNonPlanarHole filler;
  EXPECT_EQ(RunOn(filler, p, nullptr, KVXPolyFillNonPlanarHole::AreaMeasure), KVX_E_FAIL);
  EXPECT_TRUE(filler.GetTriangles().empty());
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  // After a failed run, GetResult still succeeds and simply has no triangles to add.
  EXPECT_EQ(filler.GetResult(*mesh, nullptr), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
}

}  // namespace
