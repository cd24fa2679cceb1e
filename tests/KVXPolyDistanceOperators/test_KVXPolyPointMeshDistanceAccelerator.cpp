/*
 * Compares accelerated point-to-mesh distance queries with a plain walk over the triangles, and
 * checks the octree lookup that lists triangles around a cube. The parameterised test builds a
 * mesh, draws query points and runs one KVXPolyPointMeshDistance both ways, so the two answers
 * rest on the same tolerances. The tests after it cover known answers, refused input, meshes that
 * give no octree, observer events and copies of the optimizer. Distances in a Result are squared
 * lengths, and triangle numbers and KVX lists start at 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyPointMeshDistanceObserver.h"
#include "KVXPolySPMeshPointDistOptimizer.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXPolyTriangleBoxIntersector.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;
using Result = KVXPolyPointMeshDistance::Result;
using AcceleratorPtr = std::unique_ptr<KVXPolyPointMeshDistanceAccelerator>;

// The iterator serves the construction: its reference is dropped on return, before a caller uses
// the accelerator. GetMesh hands back this same iMesh, so keep the mesh alive as long as the
// accelerator.
AcceleratorPtr MakeAccelerator(const KVXIPolyMesh& iMesh) {
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(iMesh.GetTriangleIterator());
  return AcceleratorPtr(KVXPolyPointMeshDistanceAccelerator::New(iMesh, *it));
}

Result BruteForce(const KVXPolyPointMeshDistance& iDistance, const KVXIPolyMesh& iMesh, const KVXMathPoint& iPoint) {
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(iMesh.GetTriangleIterator());
  Result r;
  EXPECT_EQ(iDistance.Run(iPoint, iMesh, *it, r), KVX_S_OK);
  return r;
}

// The point to one triangle, measured as the brute force measures it.
Result OnTriangle(const KVXPolyPointMeshDistance& iDistance, const KVXIPolyMesh& iMesh, const KVXMathPoint& iPoint,
                  int iTriangle) {
  KVXRawCollint one{iTriangle};
  KVXPolyListTriangleIterator it(one);
  Result r;
  EXPECT_EQ(iDistance.Run(iPoint, iMesh, it, r), KVX_S_OK);
  return r;
}

// Points near the surface (on a random triangle, pushed off it by up to
// iOffset), far from it (about ten sizes away) and anywhere in the box.
std::vector<KVXMathPoint> QueryPoints(const KVXIPolyMesh& iMesh, int iCount, unsigned iSeed) {
  // The fixed seed repeats the same points in each run of one build, so a query number from a
  // failure trace can be replayed. Some draws are function arguments, whose evaluation order C++
  // leaves open, so another compiler may get other points.
  std::mt19937 rng(iSeed);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const double size = box.GetDiagonal().Norm();
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < iCount; ++i) {
    const int kind = i % 3;
    if (kind == 0) {
      // With 12 triangles a draw of 0.99 gives 11 and so entry 12; the modulo keeps a product
      // rounded up to 12 inside the list. The mesh must have a triangle, as the modulo cannot take
      // a size of zero.
      const int t = triangles[1 + static_cast<int>(u(rng) * triangles.Size()) % triangles.Size()];
      KVXMathPoint p[3];
      iMesh.GetTrianglePositions(t, p);
      double a = u(rng), b = u(rng);
      // Half of the unit square of (a, b) lies outside the triangle. Reflection folds it back:
      // (0.8, 0.7) becomes (0.2, 0.3), so the weight of p[0], 1 - a - b, is not negative.
      if (a + b > 1) a = 1 - a, b = 1 - b;
      const KVXMathVector off(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + off * (0.02 * size * u(rng)));
    } else if (kind == 1) {
      KVXMathVector d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      d.Normalize();
      // The factor 0.5 + u(rng) places the point between 5 and 15 box diagonals from the centre,
      // well clear of the mesh.
      points.push_back(box.GetCenter() + d * (10.0 * size * (0.5 + u(rng))));
    } else {
      const KVXMathPoint& lo = box.GetMin();
      const KVXMathVector diag = box.GetDiagonal();
      points.push_back({lo.GetX() + u(rng) * diag.GetX(), lo.GetY() + u(rng) * diag.GetY(),
                        lo.GetZ() + u(rng) * diag.GetZ()});
    }
  }
  return points;
}

struct MeshCase {
  std::string name;
  // A plain function pointer, so the lambdas below cannot capture. Each mesh is built when its
  // test runs, not when the cases are registered.
  MeshPtr (*make)();
};

class AgreesWithBruteForce : public testing::TestWithParam<MeshCase> {};

// Asks both routes about 200 points of each kind. The triangle number may differ, because several
// triangles can be equally close, for example at a shared edge, and the two routes need not settle
// on the same one.
TEST_P(AgreesWithBruteForce, EveryQuery) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  ASSERT_TRUE(accelerator);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  const std::vector<KVXMathPoint> points = QueryPoints(*mesh, 600, 17);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "query " << i);
    const Result expected = BruteForce(distance, *mesh, points[i]);
    Result r;
    ASSERT_EQ(distance.Run(points[i], *accelerator, r), KVX_S_OK);
    // Exact equality on purpose: both routes must end in the same arithmetic, and a tolerance
    // could hide a slightly closer triangle that the accelerator skipped.
    ASSERT_EQ(r.distance, expected.distance);
    if (r.triangle == expected.triangle) {
      EXPECT_EQ(r.location, expected.location);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(r.weights[k], expected.weights[k]);
    } else {
      // An equally close triangle: the record is that triangle's own.
      const Result own = OnTriangle(distance, *mesh, points[i], r.triangle);
      // own is measured on the reported triangle alone, so a match shows that this triangle really
      // is as close and that r does not mix values from two triangles.
      EXPECT_EQ(own.distance, r.distance);
      EXPECT_EQ(own.location, r.location);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AgreesWithBruteForce,
    testing::Values(MeshCase{"Icosphere", [] { return kvxtest::Icosphere(4); }},
                    MeshCase{"Torus", [] { return kvxtest::Torus(40, 16); }},
                    // Coplanar triangles and sharp edges: many ties.
                    MeshCase{"Box", [] { return kvxtest::Box(6, 3, 2, {-1, 0, 0}, {2, 1, 0.5}); }},
                    // Flat: the octree's cube reaches far above and below it.
                    MeshCase{"Grid", [] { return kvxtest::Grid(20, 3.0); }},
                    MeshCase{"TwoDisjointCubes", [] { return kvxtest::TwoDisjointCubes(); }},
                    MeshCase{"ZeroAreaSliver", [] { return kvxtest::ZeroAreaSliver(); }},
                    MeshCase{"SphereWithHoles", [] { return kvxtest::SphereWithHoles(3, 5); }},
                    MeshCase{"IndexGaps",
                             [] {
                               MeshPtr torus = kvxtest::Torus(12, 6);
                               return kvxtest::WithIndexGaps(*torus);
                             }},
                    MeshCase{"Bunny", [] { return kvxtest::ReadMesh(kvxtest::DataPath("npm_bunny.off")); }}),
    [](const testing::TestParamInfo<MeshCase>& i) { return i.param.name; });

TEST(KVXPolyPointMeshDistanceAccelerator, PointOnATriangleAndFarAway) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  ASSERT_TRUE(accelerator);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  KVXMathPoint p[3];
  mesh->GetTrianglePositions(100, p);
  // The centroid is strictly inside triangle 100, so no neighbour can tie, and location must be 0,
  // its value for the interior.
  const KVXMathPoint centroid((p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3,
                              (p[0][2] + p[1][2] + p[2][2]) / 3);
  Result r;
  ASSERT_EQ(accelerator->Run(distance, centroid, r), KVX_S_OK);
  EXPECT_EQ(r.triangle, 100);
  EXPECT_NEAR(r.distance, 0.0, 1e-24);
  EXPECT_EQ(r.location, 0);

  // Far outside the box, along a vertex direction: that vertex is closest.
  KVXMathPoint v;
  mesh->GetVertexPosition(1, v);
  const KVXMathPoint far(v.GetX() * 1000, v.GetY() * 1000, v.GetZ() * 1000);
  ASSERT_EQ(accelerator->Run(distance, far, r), KVX_S_OK);
  // The vertex is on the unit sphere and the query at radius 1000, so the gap is 999 and its
  // square 998001. The corner number within the triangle depends on which of the triangles sharing
  // the vertex wins, hence a lower bound on location.
  EXPECT_NEAR(r.distance, 999.0 * 999.0, 1e-6);
  EXPECT_GE(r.location, 4);
}

// A point inside the cube far from every triangle (the centre of a sphere):
// the sphere grows until it reaches the surface.
TEST(KVXPolyPointMeshDistanceAccelerator, CentreOfASphere) {
  MeshPtr mesh = kvxtest::Icosphere(5, 2.0, {1, 1, 1});
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  ASSERT_EQ(accelerator->Run(distance, {1, 1, 1}, r), KVX_S_OK);
  EXPECT_EQ(r.distance, BruteForce(distance, *mesh, {1, 1, 1}).distance);
  // The triangles have their corners on the sphere of radius 2 and their insides slightly within
  // it, so the closest point is a little nearer than 2.
  EXPECT_NEAR(std::sqrt(r.distance), 2.0, 1e-2);
}

TEST(KVXPolyPointMeshDistanceAccelerator, NonFiniteQueryIsRefused) {
  MeshPtr mesh = kvxtest::Cube();
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const KVXMathPoint& bad : {KVXMathPoint(nan, 0, 0), KVXMathPoint(0, inf, 0), KVXMathPoint(0, 0, -inf)}) {
    Result r;
    // A stale number is planted so the checks below prove that a refused query resets r. Triangle
    // 0 with location 7 is the state without an answer.
    r.triangle = 3;
    EXPECT_EQ(accelerator->Run(distance, bad, r), KVX_E_INVALIDARG);
    EXPECT_EQ(r.triangle, 0);
    EXPECT_EQ(r.location, 7);
  }
}

// In each case New still returns an accelerator, so the trouble surfaces as the code from Run,
// which a caller has to check. With no triangle to find, the code is KVX_E_OUTOFMEMORY; with a
// triangle but no octree, it is KVX_E_FAIL.
TEST(KVXPolyPointMeshDistanceAccelerator, MeshesWithoutTrianglesEnd) {
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  {
    // Vertices but no triangle: an empty tree; the search ends without a
    // triangle array, out of memory.
    MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 2, 3}}, {});
    ASSERT_TRUE(mesh);
    AcceleratorPtr accelerator = MakeAccelerator(*mesh);
    ASSERT_TRUE(accelerator);
    for (const KVXMathPoint& q : {KVXMathPoint(0.5, 0.5, 0.5), KVXMathPoint(-50, 7, 1e3)}) {
      Result r;
      EXPECT_EQ(accelerator->Run(distance, q, r), KVX_E_OUTOFMEMORY);
      EXPECT_EQ(r.triangle, 0);
      EXPECT_EQ(r.distance, -1.0);
      EXPECT_EQ(r.location, 7);
    }
  }
  {
    // No vertex at all: no octree, and no triangle either.
    MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
    ASSERT_TRUE(mesh);
    kvxtest::CaptureOutput quiet;
    AcceleratorPtr accelerator = MakeAccelerator(*mesh);
    ASSERT_TRUE(accelerator);
    Result r;
    EXPECT_EQ(accelerator->Run(distance, {0, 0, 0}, r), KVX_E_OUTOFMEMORY);
  }
  {
    // A box too small for an octree.
    MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1e-12, 0, 0}, {0, 1e-12, 0}}, {{1, 2, 3}});
    ASSERT_TRUE(mesh);
    kvxtest::CaptureOutput output;
    AcceleratorPtr accelerator = MakeAccelerator(*mesh);
    ASSERT_TRUE(accelerator);
    EXPECT_NE(output.Text().find("Octree bounding box is too small"), std::string::npos);
    Result r;
    EXPECT_EQ(accelerator->Run(distance, {0, 0, 0}, r), KVX_E_FAIL);
  }
}

// Makes BoxInSphereP callable from a test, and passes a null octree to get an accelerator whose
// search cannot run.
class Probe : public KVXPolyPointMeshDistanceAccelerator {
 public:
  explicit Probe(const KVXIPolyMesh& iMesh) : KVXPolyPointMeshDistanceAccelerator(iMesh, nullptr, 1.0) {}
  using KVXPolyPointMeshDistanceAccelerator::BoxInSphereP;
};

TEST(KVXPolyPointMeshDistanceAccelerator, BoxInSphereNeedsEveryCornerStrictlyInside) {
  MeshPtr mesh = kvxtest::Cube();
  const Probe probe(*mesh);
  const KVXMathBox unit({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
  // The last argument is a squared radius. A corner is at 3 * 0.5^2 = 0.75, which is not strictly
  // below 0.75 but is below 0.76. Moving the centre by 0.1 puts the far corners at 0.6^2 + 0.25 +
  // 0.25 = 0.86, outside again.
  EXPECT_FALSE(probe.BoxInSphereP(unit, {0, 0, 0}, 0.75));  // corners exactly on the sphere
  EXPECT_TRUE(probe.BoxInSphereP(unit, {0, 0, 0}, 0.76));
  EXPECT_FALSE(probe.BoxInSphereP(unit, {0.1, 0, 0}, 0.76));
  // Without an octree the accelerator's Run fails.
  Result r;
  EXPECT_EQ(probe.Run(KVXPolyPointMeshDistance(1e-3, 1e-8), {0, 0, 0}, r), KVX_E_FAIL);
}

TEST(KVXPolyPointMeshDistanceAccelerator, StepIsAFraction256OfTheCube) {
  MeshPtr mesh = kvxtest::Box(1, 1, 1, {0, 0, 0}, {10, 4, 2});
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  ASSERT_TRUE(accelerator && accelerator->GetPartition());
  // The cube's side is the longest box side, 10, widened by 32768/32767. Halving it 8 times, the
  // maximum depth checked below, divides it by 256 and gives a step of about 0.039064.
  EXPECT_DOUBLE_EQ(accelerator->GetStep(), 10.0 * 32768.0 / 32767.0 / 256.0);
  EXPECT_EQ(&accelerator->GetMesh(), mesh.get());
  EXPECT_EQ(accelerator->GetPartition()->GetMaximumDepth(), 8);
}

class Log : public KVXPolyPointMeshDistanceObserver {
 public:
  std::vector<std::string> events;
  void ReactToFirstTolerance(double) override { events.push_back("first"); }
  void ReactToSecondTolerance(double) override { events.push_back("second"); }
  void ReactToSetPoint(const KVXMathPoint&) override { events.push_back("point"); }
  void ReactToSetMesh(const KVXIPolyMesh&) override { events.push_back("mesh"); }
  void ReactToResult(const KVXPolyPointMeshDistance::Result&) override { events.push_back("result"); }
  void ReactToRunStart() override { events.push_back("start"); }
  void ReactToRunEnd() override { events.push_back("end"); }
  void ReactToDestruction() override { events.push_back("destruction"); }
};

TEST(KVXPolyPointMeshDistanceAccelerator, AcceleratedRunTellsTheObserverOnce) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  AcceleratorPtr accelerator = MakeAccelerator(*mesh);
  Log log;
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  // Attached after the constructor has taken both tolerances, so "first" and "second" are not in
  // the expected list. The single "result" means that no intermediate answers are reported.
  distance.SetObserver(&log);
  Result r;
  ASSERT_EQ(distance.Run({0.1, 0.2, 2}, *accelerator, r), KVX_S_OK);
  EXPECT_EQ(log.events, (std::vector<std::string>{"point", "mesh", "start", "result", "end"}));
  distance.SetObserver(nullptr);
}

TEST(KVXPolySPMeshPointDistOptimizer, CubesAroundAPoint) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  KVXPolySPMeshPointDistOptimizer optimizer(*mesh, box, 6);
  KVXRawCollint triangles;

  // A cube holding the whole octree lists every triangle once.
  KVXMathPoint centre(0, 0, 0);
  ASSERT_EQ(optimizer.DoCubeProcess(centre, 10.0, triangles), KVX_S_OK);
  EXPECT_EQ(triangles.Size(), mesh->GetNbTriangles());
  EXPECT_EQ(std::set<int>(triangles.begin(), triangles.end()).size(), static_cast<std::size_t>(mesh->GetNbTriangles()));

  // A cube that misses the octree lists nothing.
  KVXMathPoint away(50, 50, 50);
  // triangles still holds the whole mesh from the call before, so an empty list also shows that
  // DoCubeProcess replaces the contents and does not append.
  ASSERT_EQ(optimizer.DoCubeProcess(away, 1.0, triangles), KVX_S_OK);
  EXPECT_EQ(triangles.Size(), 0);

  // A small cube: every triangle that meets it is listed, once.
  KVXMathPoint near(0.6, 0.5, 0.6);
  // The centre is sqrt(0.97), about 0.985, from the origin, so the surface crosses the cube. In x
  // the cube spans 0.45 to 0.75, matching the query box below.
  const double half = 0.15;
  ASSERT_EQ(optimizer.DoCubeProcess(near, half, triangles), KVX_S_OK);
  const std::set<int> listed(triangles.begin(), triangles.end());
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(triangles.Size()));
  EXPECT_LT(triangles.Size(), mesh->GetNbTriangles());
  const KVXMathBox query({0.45, 0.35, 0.45}, {0.75, 0.65, 0.75});
  int meeting = 0;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(t, p);
    if (KVXPolyTriangleBoxIntersector::Intersects(p[0], p[1], p[2], query, 0.0)) {
      ++meeting;
      // Tested in one direction: the list may contain extra triangles that miss the cube, but must
      // not lack one that meets it.
      EXPECT_TRUE(listed.count(t)) << "triangle " << t;
    }
  }
  EXPECT_GT(meeting, 0);

  // An optimizer without an octree lists nothing.
  KVXPolySPMeshPointDistOptimizer none(nullptr);
  ASSERT_EQ(none.DoCubeProcess(centre, 10.0, triangles), KVX_S_OK);
  EXPECT_EQ(triangles.Size(), 0);
}

TEST(KVXPolySPMeshPointDistOptimizer, CopiesListTheSameTrianglesWithTheirOwnOctree) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  // Built from a mesh, or handed a built octree.
  auto* partition = new KVXPolySPOctreePartition(box);
  ASSERT_EQ(partition->SetMaximumDepth(6), KVX_S_OK);
  ASSERT_EQ(partition->SetMesh(mesh.get()), KVX_S_OK);
  std::vector<std::unique_ptr<KVXPolySPMeshPointDistOptimizer>> sources;
  sources.emplace_back(new KVXPolySPMeshPointDistOptimizer(*mesh, box, 6));
  sources.emplace_back(new KVXPolySPMeshPointDistOptimizer(partition));
  const std::vector<std::pair<KVXMathPoint, double>> cubes = {
      {{0, 0, 0}, 10.0}, {{0.6, 0.5, 0.6}, 0.15}, {{-0.9, 0.1, 0.2}, 0.05}, {{50, 50, 50}, 1.0}};
  for (std::size_t s = 0; s < sources.size(); ++s) {
    SCOPED_TRACE(s == 0 ? "built from the mesh" : "given an octree");
    auto copy = std::make_unique<KVXPolySPMeshPointDistOptimizer>(*sources[s]);
    KVXPolySPMeshPointDistOptimizer assigned(nullptr);
    assigned = *sources[s];
    // Assigns the object to itself through a second name. If that lost the octree, the lists from
    // assigned would come back empty and differ from expected.
    const KVXPolySPMeshPointDistOptimizer& itself = assigned;
    assigned = itself;
    std::vector<std::vector<int>> expected;
    for (auto [centre, half] : cubes) {
      KVXRawCollint listed;
      ASSERT_EQ(sources[s]->DoCubeProcess(centre, half, listed), KVX_S_OK);
      // Kept as vectors, not sets, so the copies must also return the triangles in the same order.
      // This has to be recorded while the source still exists.
      expected.emplace_back(listed.begin(), listed.end());
    }
    // The source goes first: the copies must not need its octree.
    sources[s].reset();
    for (std::size_t c = 0; c < cubes.size(); ++c) {
      KVXMathPoint centre = cubes[c].first;
      KVXRawCollint fromCopy, fromAssigned;
      ASSERT_EQ(copy->DoCubeProcess(centre, cubes[c].second, fromCopy), KVX_S_OK);
      ASSERT_EQ(assigned.DoCubeProcess(centre, cubes[c].second, fromAssigned), KVX_S_OK);
      EXPECT_EQ(std::vector<int>(fromCopy.begin(), fromCopy.end()), expected[c]);
      EXPECT_EQ(std::vector<int>(fromAssigned.begin(), fromAssigned.end()), expected[c]);
    }
  }
  // A copy of an optimizer without an octree has none either.
  KVXPolySPMeshPointDistOptimizer none(nullptr);
  KVXPolySPMeshPointDistOptimizer noneCopy(none);
  KVXRawCollint listed{1, 2};
  KVXMathPoint centre(0, 0, 0);
  ASSERT_EQ(noneCopy.DoCubeProcess(centre, 10.0, listed), KVX_S_OK);
  EXPECT_EQ(listed.Size(), 0);
}

}  // namespace
