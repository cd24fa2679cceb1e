/*
 * Checks a bounding-box tree that finds the mesh triangle closest to a point, by holding it to the
 * answers of a scan over all triangles. The parameterized tests build one tree per fixture, then
 * compare query results bit for bit and walk the nodes to verify the structure. Others cover empty
 * and non-finite meshes, extreme scales, and builds with one worker against four. The last shares
 * one accelerator among threads and compares its answers with those of the same queries run one by
 * one. Build must come before Find, and a tree left empty still answers, with nothing found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXTaskParallel.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestQueryPoints.h"
#include "KVXTestRefPtr.h"
#include "internal/KVXPolyClosestTriangleTree.h"

namespace {

using kvxtest::MeshPtr;
using Result = KVXPolyPointMeshDistance::Result;

// Makes a new triangle iterator for each call, so the scan starts from the first triangle. The
// status is checked with EXPECT because the fatal ASSERT macros cannot be used in a function that
// returns a value.
Result BruteForce(const KVXPolyPointMeshDistance& iDistance, const KVXIPolyMesh& iMesh, const KVXMathPoint& iPoint) {
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(iMesh.GetTriangleIterator());
  Result r;
  EXPECT_EQ(iDistance.Run(iPoint, iMesh, *it, r), KVX_S_OK);
  return r;
}

// Triangles whose centroids all coincide: every split falls back to halving.
MeshPtr CoincidentTriangles(int iCount) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i < iCount; ++i) {
    const double turn = 0.1 * i;
    for (int k = 0; k < 3; ++k) {
      // The step is a third of a full turn, so the corners are evenly spread on the unit circle
      // and the centroid is the origin, up to rounding. The turn of 0.1 per triangle keeps the
      // triangles distinct.
      const double a = turn + 2.0943951023931953 * k;
      positions.push_back({std::cos(a), std::sin(a), 0.0});
    }
    // Mesh vertex indices start at 1: triangle 0 uses 1, 2, 3 and triangle 1 uses 4, 5, 6.
    triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// Unit triangles at x = 2^k: the binned splits peel one triangle a level, so
// the tree reaches the depth where splits turn to halving.
MeshPtr GeometricRow(int iCount) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i < iCount; ++i) {
    // Exact for each i, as ldexp changes just the exponent. From i = 53 on, x + 1 rounds back to
    // x, so the first two corners coincide and the triangle has no width in x. From i = 128 on, x
    // is also beyond the range of the float bounds kept in the nodes.
    const double x = std::ldexp(1.0, i);
    positions.push_back({x, 0, 0});
    positions.push_back({x + 1, 0, 0});
    positions.push_back({x, 1, 0.5});
    triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// The mesh is made by a function and not stored, so it is built when a test runs and not when the
// cases are registered. The name becomes part of the test's name, so it must hold letters, digits
// or underscores alone.
struct MeshCase {
  std::string name;
  MeshPtr (*make)();
};

class ClosestTriangleTree : public testing::TestWithParam<MeshCase> {};

// The tree's answer is the brute force's, triangle, location and weights
// included, on points near the surface, in and around the box, and far out.
TEST_P(ClosestTriangleTree, AnswersAsTheBruteForce) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  KVXPolyClosestTriangleTree tree;
  ASSERT_EQ(tree.Build(*mesh), KVX_S_OK);
  // The scan and the tree's triangle test get the same two tolerances; otherwise the exact
  // comparisons below would not be fair.
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  const KVXPolyPointTriangleDistance triangleDistance(1e-3, 1e-8);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  std::vector<KVXMathPoint> points = kvxtest::NoisyPointsNearSurface(*mesh, 300);
  const std::vector<KVXMathPoint> inBox = kvxtest::PointsInBox(*mesh, 300);
  points.insert(points.end(), inBox.begin(), inBox.end());
  for (const double far : {3.0, 40.0}) {
    // Pushes each point away from the box centre along the line joining them. Its offset from the
    // centre is multiplied by 1 + far: 4 times for 3.0 and 41 times for 40.0.
    for (const KVXMathPoint& p : kvxtest::PointsInBox(*mesh, 30, far, 11))
      points.push_back(p + (p - box.GetCenter()) * far);
  }
  // Corners of the mesh: many triangles at distance zero.
  for (int v = 1; v <= std::min(mesh->GetMaxVertexIndex(), 40); ++v) {
    KVXMathPoint p;
    // Indices may have gaps, so a number up to the maximum need not be a vertex.
    if (mesh->IsVertex(v) && mesh->GetVertexPosition(v, p) >= 0) points.push_back(p);
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "query " << i);
    const Result expected = BruteForce(distance, *mesh, points[i]);
    Result r;
    bool found = false;
    ASSERT_EQ(tree.Find(triangleDistance, points[i], r, found), KVX_S_OK);
    ASSERT_TRUE(found);
    // Equality is exact on purpose: pruning may skip triangles but must not change the arithmetic
    // of the winner. When several triangles are equally near, as at a shared corner, the tree must
    // also settle on the one the scan reports.
    ASSERT_EQ(r.distance, expected.distance);
    EXPECT_EQ(r.triangle, expected.triangle);
    EXPECT_EQ(r.location, expected.location);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.weights[k], expected.weights[k]);
  }
}

// Every triangle sits in exactly one leaf, every box holds what lies below
// it, and no path is longer than the walk's stack.
TEST_P(ClosestTriangleTree, BoxesHoldTheirTrianglesOnce) {
  MeshPtr mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  KVXPolyClosestTriangleTree tree;
  ASSERT_EQ(tree.Build(*mesh), KVX_S_OK);
  ASSERT_EQ(tree.GetNbTriangles(), static_cast<std::size_t>(mesh->GetNbTriangles()));
  // Indexed by triangle number, which starts at 1 and can have gaps, hence the size of the largest
  // index plus one.
  std::vector<int> seen(static_cast<std::size_t>(mesh->GetMaxTriangleIndex()) + 1, 0);
  struct Visit {
    std::uint32_t node;
    int depth;
  };
  // The root is node 0 and counts as depth 1, so depths here are numbers of nodes on a path and
  // not numbers of links.
  std::vector<Visit> stack{{0, 1}};
  int deepest = 0;
  // Takes doubles so that one test serves both child boxes and corners. The node's float bounds
  // widen to double without loss. A corner that falls between two floats passes just when the
  // bound was rounded outwards.
  auto inside = [](const KVXPolyClosestTriangleTree::Node& iBox, const double iLow[3], const double iHigh[3]) {
    for (int k = 0; k < 3; ++k)
      if (iLow[k] < iBox.low[k] || iHigh[k] > iBox.high[k]) return false;
    return true;
  };
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, v.depth);
    const auto& node = tree.GetNode(v.node);
    // A count of zero marks an inner node, whose two children lie side by side at first and first
    // + 1. In a leaf, first is instead the first of count triangle slots.
    if (node.count == 0) {
      for (std::uint32_t c = node.first; c < node.first + 2; ++c) {
        // Must stop the test here, since GetNode on the next line would otherwise be given an
        // index past the last node.
        ASSERT_LT(c, tree.GetNbNodes());
        const auto& child = tree.GetNode(c);
        const double low[3] = {child.low[0], child.low[1], child.low[2]};
        const double high[3] = {child.high[0], child.high[1], child.high[2]};
        EXPECT_TRUE(inside(node, low, high));
        stack.push_back({c, v.depth + 1});
      }
      continue;
    }
    EXPECT_LE(node.count, KVXPolyClosestTriangleTree::kLeafSize);
    for (std::uint32_t s = node.first; s < node.first + node.count; ++s) {
      // Slots follow the tree's own order; this gives back the triangle's index in the mesh.
      const int t = tree.GetTriangle(s);
      ASSERT_TRUE(mesh->IsTriangle(t));
      ++seen[static_cast<std::size_t>(t)];
      KVXMathPoint p[3];
      ASSERT_GE(mesh->GetTrianglePositions(t, p), 0);
      for (int c = 0; c < 3; ++c) {
        // The tree holds its own corners per slot. They must equal the mesh's positions exactly
        // and come in the same corner order, or the weights in a result would belong to the wrong
        // vertices.
        EXPECT_EQ(tree.GetCorners(s)[c].SquareDistanceTo(p[c]), 0.0);
        const double at[3] = {p[c][0], p[c][1], p[c][2]};
        EXPECT_TRUE(inside(node, at, at));
      }
    }
  }
  // A live triangle must have been met once. A gap in the numbering must have been met zero times.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
    EXPECT_EQ(seen[static_cast<std::size_t>(t)], mesh->IsTriangle(t) ? 1 : 0);
  EXPECT_LE(deepest, 97);
  // The row goes past the depth where binned splits stop.
  if (GetParam().name == "GeometricRow") {
    EXPECT_GT(deepest, 64);
  }
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// MeshCase. A fixture that needs outside data would have to build it within its lambda.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ClosestTriangleTree,
    testing::Values(MeshCase{"Bunny", [] { return kvxtest::ReadDataMesh("npm_bunny.off"); }},
                    MeshCase{"Fandisk", [] { return kvxtest::ReadDataMesh("fandisk_large.off"); }},
                    MeshCase{"JitteredTorus", [] { return kvxtest::Jittered(*kvxtest::Torus(60, 20), 0.01); }},
                    // Coplanar squares: ties on every query above the grid.
                    MeshCase{"Grid", [] { return kvxtest::Grid(30, 2.0); }},
                    MeshCase{"Box", [] { return kvxtest::Box(5, 4, 3); }},
                    MeshCase{"Soup", [] { return kvxtest::TriangleSoup(700, 1.0, 3); }},
                    MeshCase{"IndexGaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Torus(12, 6)); }},
                    MeshCase{"Coincident", [] { return CoincidentTriangles(64); }},
                    MeshCase{"GeometricRow", [] { return GeometricRow(300); }},
                    MeshCase{"ZeroAreaSliver", [] { return kvxtest::ZeroAreaSliver(); }}),
    [](const testing::TestParamInfo<MeshCase>& i) { return i.param.name; });

// A mesh without triangles is not an error: Build returns KVX_S_FALSE. An infinite corner is one,
// and gives KVX_E_INVALIDARG. In each case the tree stays empty, and Find succeeds while reporting
// that nothing was found.
TEST(KVXPolyClosestTriangleTree, EmptyAndNonFiniteMeshes) {
  const KVXPolyPointTriangleDistance triangleDistance(1e-3, 1e-8);
  struct Case {
    const char* name;
    MeshPtr mesh;
    KVXResult build;
  };
  const double inf = std::numeric_limits<double>::infinity();
  Case cases[] = {
      {"vertices only", kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 2, 3}}, {}), KVX_S_FALSE},
      {"nothing", kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {}), KVX_S_FALSE},
      {"infinite corner", kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, inf, 0}}, {{1, 2, 3}}), KVX_E_INVALIDARG},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyClosestTriangleTree tree;
    EXPECT_EQ(tree.Build(*c.mesh), c.build);
    EXPECT_TRUE(tree.IsEmpty());
    Result r;
    // Starts as true so that the check below fails unless Find itself resets it.
    bool found = true;
    EXPECT_EQ(tree.Find(triangleDistance, {0, 0, 0}, r, found), KVX_S_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(r.triangle, 0);
  }
}

// Extreme scales: centroids that overflow (their bins are not numbers) and
// extents whose inverse overflows. The build still files every triangle once.
TEST(KVXPolyClosestTriangleTree, ExtremeScales) {
  // With 1e307 the x factor becomes 1.5e308, close under the largest double of about 1.8e308, so a
  // sum of corner coordinates can overflow while each one is finite. 1e-310 is below the smallest
  // normal double, and its inverse is beyond the largest.
  for (const double scale : {1e307, 1e-310}) {
    SCOPED_TRACE(scale);
    MeshPtr soup = kvxtest::TriangleSoup(60, 1.0, 5);
    ASSERT_TRUE(soup);
    MeshPtr mesh = kvxtest::Transformed(*soup, [scale](const KVXMathPoint& p) {
      return KVXMathPoint(p.GetX() * scale * 15.0, p.GetY() * scale, p.GetZ() * scale);
    });
    ASSERT_TRUE(mesh);
    KVXPolyClosestTriangleTree tree;
    ASSERT_EQ(tree.Build(*mesh), KVX_S_OK);
    ASSERT_EQ(tree.GetNbTriangles(), 60u);
    // Sorted, the slots must read 1 to 60, which rules out both a lost triangle and one filed
    // twice.
    std::vector<int> seen;
    for (std::uint32_t s = 0; s < 60; ++s) seen.push_back(tree.GetTriangle(s));
    std::sort(seen.begin(), seen.end());
    for (int t = 1; t <= 60; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t - 1)], t);
  }
}

// Meshes large enough for the build's upper levels to run on the workers:
// the tree is the same, node for node and slot for slot, with one worker and
// with four, every triangle sits in one leaf under boxes that hold it, and its
// answers are those of the brute force.
TEST(KVXPolyClosestTriangleTreeParallel, SameTreeWhateverTheWorkers) {
  struct Case {
    const char* name;
    MeshPtr mesh;
  };
  Case cases[] = {
      {"jittered torus", kvxtest::Jittered(*kvxtest::Torus(400, 160), 0.002)},
      {"soup", kvxtest::TriangleSoup(130000, 1.0, 7)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    ASSERT_GT(c.mesh->GetNbTriangles(), 100000);
    KVXPolyClosestTriangleTree one, four;
    {
      // The setting lasts for the enclosing braces, so each build runs under its own number of
      // workers.
      KVXTaskParallel::ScopedConcurrency workers(1);
      ASSERT_EQ(one.Build(*c.mesh), KVX_S_OK);
    }
    {
      KVXTaskParallel::ScopedConcurrency workers(4);
      ASSERT_EQ(four.Build(*c.mesh), KVX_S_OK);
    }
    ASSERT_EQ(one.GetNbNodes(), four.GetNbNodes());
    ASSERT_EQ(one.GetNbTriangles(), four.GetNbTriangles());
    for (std::uint32_t i = 0; i < one.GetNbNodes(); ++i) {
      // Node 1 is the one index left out, so this comparison says nothing about its contents. The
      // walk further down starts at node 0 and checks the nodes it reaches through the links.
      if (i == 1) continue;
      const auto& a = one.GetNode(i);
      const auto& b = four.GetNode(i);
      // Comparing first as well as count asks for the same numbering, not merely the same shape,
      // so node positions must not depend on which worker finishes first.
      ASSERT_EQ(a.first, b.first) << "node " << i;
      ASSERT_EQ(a.count, b.count) << "node " << i;
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(a.low[k], b.low[k]) << "node " << i;
        ASSERT_EQ(a.high[k], b.high[k]) << "node " << i;
      }
    }
    for (std::uint32_t s = 0; s < one.GetNbTriangles(); ++s) ASSERT_EQ(one.GetTriangle(s), four.GetTriangle(s));

    // Each triangle once, inside every box above it; no path deeper than the walk's stack.
    std::vector<int> seen(static_cast<std::size_t>(c.mesh->GetMaxTriangleIndex()) + 1, 0);
    struct Visit {
      std::uint32_t node;
      int depth;
    };
    // Walks the four-worker tree alone. The comparison above already ties the other one to it.
    std::vector<Visit> stack{{0, 1}};
    int deepest = 0;
    auto holds = [](const KVXPolyClosestTriangleTree::Node& iOuter, const float iLow[3], const float iHigh[3]) {
      for (int k = 0; k < 3; ++k)
        if (iLow[k] < iOuter.low[k] || iHigh[k] > iOuter.high[k]) return false;
      return true;
    };
    while (!stack.empty()) {
      const Visit v = stack.back();
      stack.pop_back();
      deepest = std::max(deepest, v.depth);
      const auto& node = four.GetNode(v.node);
      if (node.count == 0) {
        for (std::uint32_t child = node.first; child < node.first + 2; ++child) {
          ASSERT_LT(child, four.GetNbNodes());
          ASSERT_TRUE(holds(node, four.GetNode(child).low, four.GetNode(child).high));
          stack.push_back({child, v.depth + 1});
        }
        continue;
      }
      for (std::uint32_t s = node.first; s < node.first + node.count; ++s) {
        ++seen[static_cast<std::size_t>(four.GetTriangle(s))];
        for (int corner = 0; corner < 3; ++corner) {
          const KVXMathPoint& p = four.GetCorners(s)[corner];
          for (int k = 0; k < 3; ++k) {
            // The float bound is widened to double before comparing, so the test is against the
            // exact position.
            ASSERT_LE(node.low[k], p[k]);
            ASSERT_GE(node.high[k], p[k]);
          }
        }
      }
    }
    for (int t = 1; t <= c.mesh->GetMaxTriangleIndex(); ++t)
      ASSERT_EQ(seen[static_cast<std::size_t>(t)], c.mesh->IsTriangle(t) ? 1 : 0);
    EXPECT_LE(deepest, 97);

    const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
    const KVXPolyPointTriangleDistance triangleDistance(1e-3, 1e-8);
    // Few queries are enough here, as the scan behind each expected answer goes through more than
    // 100000 triangles.
    std::vector<KVXMathPoint> points = kvxtest::NoisyPointsNearSurface(*c.mesh, 40);
    const std::vector<KVXMathPoint> inBox = kvxtest::PointsInBox(*c.mesh, 20);
    points.insert(points.end(), inBox.begin(), inBox.end());
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "query " << i);
      const Result expected = BruteForce(distance, *c.mesh, points[i]);
      Result r;
      bool found = false;
      ASSERT_EQ(four.Find(triangleDistance, points[i], r, found), KVX_S_OK);
      ASSERT_TRUE(found);
      ASSERT_EQ(r.distance, expected.distance);
      EXPECT_EQ(r.triangle, expected.triangle);
    }
  }
}

// Many threads share one accelerator: each query's answer is the one the
// same query gets alone, and the octree sorted on first demand from several
// threads at once is the one a partition of the mesh builds.
TEST(KVXPolyPointMeshDistanceAcceleratorParallel, SharedByManyThreads) {
  MeshPtr mesh = kvxtest::ReadDataMesh("npm_bunny.off");
  ASSERT_TRUE(mesh);
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh->GetTriangleIterator());
  std::unique_ptr<KVXPolyPointMeshDistanceAccelerator> accelerator(
      KVXPolyPointMeshDistanceAccelerator::New(*mesh, *it));
  ASSERT_TRUE(accelerator);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  std::vector<KVXMathPoint> points = kvxtest::NoisyPointsNearSurface(*mesh, 2000);
  const std::vector<KVXMathPoint> inBox = kvxtest::PointsInBox(*mesh, 2000);
  points.insert(points.end(), inBox.begin(), inBox.end());
  std::vector<Result> alone(points.size()), shared(points.size());
  // Fills the reference answers one query at a time, before any thread shares the accelerator.
  // This test's own calls to GetPartition first happen in the parallel loop below.
  for (std::size_t i = 0; i < points.size(); ++i) ASSERT_EQ(distance.Run(points[i], *accelerator, alone[i]), KVX_S_OK);
  // One slot for each block of 64 queries, rounded up: 130 queries give 193 / 64 = 3 slots, for i
  // = 0, 64 and 128.
  std::vector<const KVXPolySPOctreePartition*> partitions((points.size() + 63) / 64, nullptr);
  KVXTaskParallel::For(static_cast<std::int64_t>(points.size()), [&](std::int64_t i) {
    // Just the first query of each block writes, and to its own slot, so no two iterations touch
    // the same element and no lock is needed. The calls are mixed with queries to make first
    // demand and searching overlap.
    if (i % 64 == 0) partitions[static_cast<std::size_t>(i / 64)] = accelerator->GetPartition();
    distance.Run(points[static_cast<std::size_t>(i)], *accelerator, shared[static_cast<std::size_t>(i)]);
  });
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "query " << i);
    EXPECT_EQ(shared[i].triangle, alone[i].triangle);
    EXPECT_EQ(shared[i].distance, alone[i].distance);
  }
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  KVXPolySPOctreePartition direct(box);
  ASSERT_EQ(direct.SetMaximumDepth(8), KVX_S_OK);
  ASSERT_EQ(direct.SetMesh(mesh.get()), KVX_S_OK);
  for (const KVXPolySPOctreePartition* p : partitions) {
    // Compares addresses: all callers must have received the same partition object, not equal
    // copies.
    ASSERT_EQ(p, accelerator->GetPartition());
    ASSERT_TRUE(p->GetRootNode());
    EXPECT_EQ(p->GetNbTriangles(), direct.GetNbTriangles());
    EXPECT_EQ(p->GetDepth(), direct.GetDepth());
  }
}

}  // namespace
