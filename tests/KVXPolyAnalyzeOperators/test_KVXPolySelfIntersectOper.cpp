#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolySelfIntersectOper.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXTaskParallel.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

struct Outcome {
  long result = 0;
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> degenerate;
};

// Runs on a grid of step 2^-10 (these fixtures' coordinates are grid values),
// with the run's own partition or a given one; iCells > 0 gives a partition
// of that many cells per axis over [-4, 4]^3.
Outcome RunOn(const KVXIPolyMesh& iMesh, KVXPolyMeshPartitionOper* iPartition = nullptr,
              const KVXPolyExactArithmetic* iArithmetic = nullptr, int iCells = 0) {
  static const KVXPolyExactArithmetic fine(KVXPolyExactArithmetic::GridMode, -10);
  const KVXPolyExactArithmetic& arithmetic = iArithmetic ? *iArithmetic : fine;
  kvxtest::GriddedMeshPositions positions(iMesh, arithmetic);
  KVXPolySelfIntersectOper oper(arithmetic);
  Outcome out;
  std::unique_ptr<KVXPolyMeshPartitionOper> cells;
  if (iCells > 0) {
    cells = std::make_unique<KVXPolyMeshPartitionOper>(iCells, iCells, iCells);
    cells->SetBox(KVXMathBox(KVXMathPoint(-4, -4, -4), KVXMathPoint(4, 4, 4)));
    EXPECT_EQ(cells->AddMesh(&iMesh, &positions), 0);
    iPartition = cells.get();
  }
  out.result = oper.Run(iMesh, positions, iPartition);
  for (int i = 1; i <= oper.GetNbIntersectingTrianglePairs(); ++i) {
    int a = 0, b = 0;
    EXPECT_EQ(oper.GetIntersectingPair(i, a, b), 0);
    out.pairs.emplace_back(a, b);
  }
  const KVXRawCollint& degenerate = oper.GetDegenerateTriangles();
  out.degenerate.assign(degenerate.begin(), degenerate.end());
  EXPECT_EQ(oper.GetNbDegenerateTriangles(), degenerate.Size());
  return out;
}

using Pairs = std::vector<std::pair<int, int>>;

TEST(KVXPolySelfIntersectOper, TwoTrianglePairsByKindOfContact) {
  // Triangle 1 lies in z = 0; triangle 2 is placed per case. No shared index.
  struct Case {
    const char* name;
    std::vector<KVXMathPoint> second;
    Pairs pairs;
  };
  const std::vector<Case> cases = {
      {"disjoint in one cell", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {}},
      {"crossing interiors", {{0.25, 0.25, -0.5}, {0.25, 0.25, 0.5}, {1.5, -0.5, 0}}, {{1, 2}}},
      {"touching at a vertex position", {{0, 0, 0}, {-1, 0, 0.5}, {0, -1, 0.5}}, {}},
      {"vertex inside a bar", {{0.5, 0, 0}, {0.5, -1, 0.5}, {0.5, -1, -0.5}}, {{1, 2}}},
      {"coplanar overlap", {{0.25, 0.25, 0}, {1.25, 0.25, 0}, {0.25, 1.25, 0}}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KVXMathPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    points.insert(points.end(), c.second.begin(), c.second.end());
    kvxtest::MeshPtr mesh = kvxtest::MakeMesh(points, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_TRUE(mesh);
    // One cell for all, so that every pair is a candidate, and the run's own
    // partition, which finds the same contacts.
    const Outcome one = RunOn(*mesh, nullptr, nullptr, 1);
    EXPECT_EQ(one.result, 0);
    EXPECT_EQ(one.pairs, c.pairs);
    EXPECT_TRUE(one.degenerate.empty());
    const Outcome own = RunOn(*mesh);
    EXPECT_EQ(own.pairs, c.pairs);
    if (!c.pairs.empty()) {
      EXPECT_EQ(own.result, 0);
    }
  }
}

TEST(KVXPolySelfIntersectOper, NeighboursAreNotTestedAndSharedVertexOnlyIsNoContact) {
  // A closed, clean sphere: every candidate pair is adjacent or meets at a
  // shared vertex only.
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(3);
  const Outcome out = RunOn(*sphere);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(out.pairs.empty());
  // Folding a vertex of one triangle through its neighbour sharing a vertex
  // with it only (a fan around vertex 1) is caught.
  kvxtest::MeshPtr fan = kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0.5, 0.5, -0.5}, {0.5, 0.5, 0.5}},
      {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}});
  const Outcome folded = RunOn(*fan);
  EXPECT_EQ(folded.result, 0);
  EXPECT_EQ(folded.pairs, (Pairs{{1, 3}}));
}

TEST(KVXPolySelfIntersectOper, TrianglesSharingOneVertexByPlacementOfTheOther) {
  // Triangle 1 (vertices 1, 2, 3) lies in z = 0; triangle 2 is (1, 4, 5)
  // with corners 4 and 5 placed per case. Only contacts beyond the shared
  // vertex are reported, whichever triangle's plane separates the others.
  struct Case {
    const char* name;
    KVXMathPoint c4, c5;
    Pairs pairs;
  };
  const std::vector<Case> cases = {
      {"both above the plane", {1, 1, 1}, {-1, 1, 0.5}, {}},
      {"both below, leaning over the triangle", {0.5, 0.25, -0.25}, {0.25, 0.5, -1}, {}},
      {"one in the plane outside the triangle", {-1, -1, 0}, {-1, 0, 1}, {}},
      {"one in the plane inside the triangle", {0.25, 0.25, 0}, {0, -1, 1}, {{1, 2}}},
      {"straddling the plane, crossing the interior", {0.5, 0.25, 0.5}, {0.25, 0.5, -0.5}, {{1, 2}}},
      {"straddling the plane beside the triangle", {-1, -0.5, 0.5}, {-0.5, -1, -0.5}, {}},
      {"straddling the plane through the far bar", {2, 1, 1}, {1, 2, -1}, {{1, 2}}},
      {"coplanar, apart", {-1, 0, 0}, {0, -1, 0}, {}},
      {"coplanar, apart across the vertex", {-1, 0.5, 0}, {-0.5, -1, 0}, {}},
      {"coplanar, a bar on the line of a bar beyond the vertex", {-1, 0, 0}, {-1, -1, 0}, {}},
      {"coplanar, a bar along a bar", {0.5, 0, 0}, {0.5, -1, 0}, {{1, 2}}},
      {"coplanar, overlapping", {0.5, 0.25, 0}, {0.25, 0.5, 0}, {{1, 2}}},
      {"coplanar, overlapping beyond the far bar", {2, 0.25, 0}, {0.25, 2, 0}, {{1, 2}}},
      {"other corners on one point above (degenerate)", {0, 0, 1}, {0, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.c4, c.c5},
                                              {{1, 2, 3}, {1, 4, 5}});
    ASSERT_TRUE(mesh);
    // And with the triangles' roles swapped: triangle 2 listed first.
    kvxtest::MeshPtr swapped = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.c4, c.c5},
                                                 {{1, 4, 5}, {1, 2, 3}});
    ASSERT_TRUE(swapped);
    for (const KVXIPolyMesh* m :
         {static_cast<const KVXIPolyMesh*>(mesh.get()), static_cast<const KVXIPolyMesh*>(swapped.get())}) {
      const Outcome out = RunOn(*m, nullptr, nullptr, 1);
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(out.pairs, c.pairs);
      const bool degenerate = std::string(c.name).find("degenerate") != std::string::npos;
      EXPECT_EQ(out.degenerate, degenerate ? std::vector<int>{m == mesh.get() ? 2 : 1} : std::vector<int>{});
    }
  }
}
TEST(KVXPolySelfIntersectOper, DegenerateTriangleListedOnce) {
  // Triangle 1 has colinear corners; triangles 2 and 3 are near it, share no
  // vertex with it and with each other.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0},
                                                                      {0.5, 0, 0},
                                                                      {1, 0, 0},
                                                                      {0, 0.5, 0.5},
                                                                      {1, 0.5, 0.5},
                                                                      {0, 1, 0.5},
                                                                      {0, 0.5, -0.5},
                                                                      {1, 0.5, -0.5},
                                                                      {0, 1, -0.5}},
                                            {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const Outcome out = RunOn(*mesh, nullptr, nullptr, 1);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.degenerate, std::vector<int>{1});
  EXPECT_TRUE(out.pairs.empty());
  // Moved far from the others but still in their one cell, it is listed too.
  for (int v = 1; v <= 3; ++v) {
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX() + 2, p.GetY() + 2, p.GetZ() + 2));
  }
  const Outcome apart = RunOn(*mesh, nullptr, nullptr, 1);
  EXPECT_EQ(apart.degenerate, std::vector<int>{1});
}

TEST(KVXPolySelfIntersectOper, FailuresGiveEmptyResults) {
  kvxtest::MeshPtr single = kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  EXPECT_EQ(RunOn(*single).result, KVX_E_FAIL) << "no candidate pair";

  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyExactArithmetic a1(KVXPolyExactArithmetic::GridMode, -10), a2(KVXPolyExactArithmetic::GridMode, -10);
  kvxtest::GriddedMeshPositions positions(*cube, a2);
  KVXPolySelfIntersectOper oper(a1);
  EXPECT_EQ(oper.Run(*cube, positions, nullptr), KVX_E_FAIL) << "positions on another arithmetic";
  EXPECT_EQ(oper.GetNbIntersectingTrianglePairs(), 0);
  int a = 7, b = 7;
  EXPECT_EQ(oper.GetIntersectingPair(0, a, b), KVX_E_FAIL);
  EXPECT_EQ(oper.GetIntersectingPair(1, a, b), KVX_E_FAIL);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
}

TEST(KVXPolySelfIntersectOper, GivenPartitionIsUsedAndLeftAsItWas) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh(
      std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, -0.5}, {0.25, 0.25, 0.5}, {1.5, -0.5, 0}},
      {{1, 2, 3}, {4, 5, 6}});
  const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::GridMode, -10);
  kvxtest::GriddedMeshPositions positions(*mesh, arithmetic);
  KVXPolyMeshPartitionOper partition(3, 3, 3);
  partition.SetBox(KVXMathBox(KVXMathPoint(-2, -2, -2), KVXMathPoint(2, 2, 2)));
  ASSERT_EQ(partition.AddMesh(mesh.get(), &positions), 0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome out = RunOn(*mesh, &partition, &arithmetic);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.pairs, (Pairs{{1, 2}}));
  }
  kvxtest::MeshPtr other = kvxtest::Cube();
  EXPECT_EQ(RunOn(*other, &partition, &arithmetic).result, KVX_E_FAIL) << "a mesh the partition does not hold";
}

TEST(KVXPolySelfIntersectOper, RealMeshesAgreeWithABruteForceOverAllPairs) {
  // The run must find exactly the intersecting pairs that an all-pairs test
  // with the same rules finds, whatever the cells. Small real meshes keep the
  // brute force cheap; both are known to self-intersect.
  for (const char* name : {"assimp_spider.stl", "elephant-with-holes.off", "folded grid"}) {
    SCOPED_TRACE(name);
    // A flat grid whose vertices are pushed about in its plane far enough to
    // fold triangles over their neighbours: coplanar contacts around shared
    // vertices.
    kvxtest::MeshPtr mesh =
        std::string(name) == "folded grid"
            ? kvxtest::Transformed(*kvxtest::Grid(24),
                                   [](const KVXMathPoint& p) {
                                     const double s = std::sin(37 * p.GetX() + 91 * p.GetY());
                                     return KVXMathPoint(p.GetX() + 0.05 * s, p.GetY() + 0.05 * std::cos(53 * p.GetX()),
                                                         0.0);
                                   })
            : kvxtest::ReadMesh(kvxtest::DataPath(name));
    ASSERT_TRUE(mesh);
    std::unique_ptr<KVXPolyExactArithmetic> arithmetic = kvxtest::GridArithmeticFor(*mesh);
    ASSERT_TRUE(arithmetic);
    kvxtest::GriddedMeshPositions positions(*mesh, *arithmetic);
    KVXPolySelfIntersectOper oper(*arithmetic);
    ASSERT_EQ(oper.Run(*mesh, positions, nullptr), 0);
    std::set<std::pair<int, int>> found;
    for (int i = 1; i <= oper.GetNbIntersectingTrianglePairs(); ++i) {
      int a, b;
      oper.GetIntersectingPair(i, a, b);
      EXPECT_LT(a, b);
      EXPECT_TRUE(found.insert({a, b}).second) << "reported twice";
    }
    // The spider's pieces cross one another; the elephant's parts only touch
    // at vertex positions (repeated vertices), which is no contact to report.
    if (std::string(name) != "elephant-with-holes.off") {
      EXPECT_GT(found.size(), 0u);
    }
    const std::vector<int> degenerate(oper.GetDegenerateTriangles().begin(), oper.GetDegenerateTriangles().end());
    EXPECT_EQ(std::set<int>(degenerate.begin(), degenerate.end()).size(), degenerate.size());

    if (mesh->GetNbTriangles() > 6000) continue;  // the brute force is quadratic
    KVXRawCollint triangles;
    mesh->GetTriangles(triangles);
    std::vector<std::array<KVXMathPoint, 3>> corners(static_cast<std::size_t>(mesh->GetMaxTriangleIndex()) + 1);
    std::vector<std::array<int, 3>> vertices(corners.size());
    for (int t : triangles) {
      int v[3];
      mesh->GetTriangle(t, v);
      for (int c = 0; c < 3; ++c) {
        positions.Get(v[c], corners[t][c]);
        vertices[t][c] = v[c];
      }
    }
    KVXPolyTriangleIntersector intersector(*arithmetic);
    std::set<std::pair<int, int>> expected;
    for (int x = 1; x <= triangles.Size(); ++x)
      for (int y = x + 1; y <= triangles.Size(); ++y) {
        const int a = triangles[x], b = triangles[y];
        int shared = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) shared += vertices[a][i] == vertices[b][j];
        if (shared >= 2) continue;
        const int code = intersector.Intersect(corners[a].data(), corners[b].data());
        if (code == 2 || code == 3) expected.insert({a, b});
        if (code == 1) {
          int count = 0;
          const KVXPolyIntersectionPoint* p = intersector.GetIntersectionPoints(count);
          if (count == 1 && !(p[0].GetKind(0) == 1 && p[0].GetKind(1) == 1)) expected.insert({a, b});
        }
      }
    EXPECT_EQ(found, expected);
  }
}

}  // namespace

namespace {

// Order-sensitive digest of a run's output, so that a change of the pair walk
// that reorders, drops or adds a pair or a degenerate triangle is caught.
struct Digest {
  long result;
  std::size_t pairs;
  std::size_t degenerate;
  unsigned long long hash;
  bool operator==(const Digest&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Digest& d) {
  return os << "{" << d.result << ", " << d.pairs << ", " << d.degenerate << ", 0x" << std::hex << d.hash << std::dec
            << "ull}";
}

Digest DigestOf(const Outcome& iOut) {
  unsigned long long h = 1469598103934665603ull;
  auto mix = [&h](long long v) {
    for (int byte = 0; byte < 8; ++byte) {
      h ^= static_cast<unsigned long long>(v >> (8 * byte)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  for (const auto& [a, b] : iOut.pairs) {
    mix(a);
    mix(b);
  }
  mix(-1);
  for (int t : iOut.degenerate) mix(t);
  return {iOut.result, iOut.pairs.size(), iOut.degenerate.size(), h};
}

// A sphere whose vertices are pushed about (so that parts fold through each
// other) and some of whose triangles get two corners on one position.
kvxtest::MeshPtr CrumpledSphere() {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(3);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (!mesh->IsVertex(v) || mesh->GetVertexPosition(v, p) < 0) continue;
    const unsigned h = static_cast<unsigned>(v) * 2654435761u;
    const double s = 0.7 + 0.6 * static_cast<double>(h % 1000u) / 1000.0;
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX() * s, p.GetY() * s, p.GetZ() * s));
  }
  KVXRawCollint triangles;
  mesh->GetTriangles(triangles);
  for (int n = 1; n <= triangles.Size(); n += 53) {
    int v[3];
    KVXMathPoint p;
    mesh->GetTriangle(triangles[n], v);
    mesh->GetVertexPosition(v[0], p);
    mesh->SetVertexPosition(v[1], p);
  }
  return mesh;
}

// The run on a given partition of iCells per axis over the snapped box, or
// on its own 64^3 one (iCells 0).
Outcome RunOnGrid(const KVXIPolyMesh& iMesh, int iCells) {
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic = kvxtest::GridArithmeticFor(iMesh);
  EXPECT_TRUE(arithmetic);
  if (!arithmetic) return {};
  if (iCells == 0) return RunOn(iMesh, nullptr, arithmetic.get());
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  double v[6];
  box.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (double& x : v) arithmetic->Grid(x);
  kvxtest::GriddedMeshPositions positions(iMesh, *arithmetic);
  KVXPolyMeshPartitionOper partition(iCells, iCells, iCells);
  partition.SetBox(KVXMathBox(KVXMathPoint(v[0], v[2], v[4]), KVXMathPoint(v[1], v[3], v[5])));
  EXPECT_EQ(partition.AddMesh(&iMesh, &positions), 0);
  return RunOn(iMesh, &partition, arithmetic.get());
}

TEST(KVXPolySelfIntersectOper, OutputAndItsOrderAreStable) {
  // Recorded from the run that listed all candidate pairs before testing
  // them: the pair walk may change, what it reports and in which order may
  // not. Coarse given partitions put triangles in many cells, so that a pair
  // is met in several cells and must be tested at the first only.
  struct Case {
    const char* name;
    int cells;
    Digest expected;
  };
  const std::vector<Case> cases = {
      {"crumpled", 0, {0, 49, 50, 0x68e69bb3ac46f425ull}},
      {"crumpled", 1, {0, 49, 50, 0x78ef0f87d285387dull}},
      {"crumpled", 5, {0, 49, 50, 0xce38774494abfa5dull}},
      {"sliver", 0, {0, 2, 0, 0xed03ad87e9e27f5cull}},
      {"assimp_spider.stl", 0, {0, 317, 0, 0x5bbd2e5e7f56a517ull}},
      {"assimp_spider.stl", 3, {0, 317, 0, 0x9125442b55d8387ull}},
      {"assimp_spider.stl", 9, {0, 317, 0, 0x9e7ba2bad63ae94full}},
      {"elephant-with-holes.off", 0, {0, 0, 0, 0xa2e4fe0a8a14645bull}},
      {"elephant-with-holes.off", 4, {0, 0, 0, 0xa2e4fe0a8a14645bull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " cells " + std::to_string(c.cells));
    const std::string name = c.name;
    kvxtest::MeshPtr mesh = name == "crumpled" ? CrumpledSphere()
                            : name == "sliver" ? kvxtest::ZeroAreaSliver()
                                               : kvxtest::ReadMesh(kvxtest::DataPath(c.name));
    ASSERT_TRUE(mesh);
    const Digest got = DigestOf(RunOnGrid(*mesh, c.cells));
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace

namespace {

// The cells are shared out among the workers: one worker or four, the pairs,
// the degenerate triangles and their order are the same.
TEST(KVXPolySelfIntersectOperParallel, OneAndFourWorkersGiveTheSameOutput) {
  struct Case {
    const char* name;
    int cells;
  };
  const Case cases[] = {{"crumpled", 0},          {"crumpled", 5},          {"assimp_spider.stl", 0},
                        {"assimp_spider.stl", 9}, {"npm_bunny.off", 0},     {"elephant-with-holes.off", 0},
                        {"torus through box", 0}, {"torus through box", 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " cells " + std::to_string(c.cells));
    const std::string name = c.name;
    kvxtest::MeshPtr mesh;
    if (name == "crumpled") {
      mesh = CrumpledSphere();
    } else if (name == "torus through box") {
      // Two closed surfaces merged into one mesh, crossing along two loops.
      kvxtest::MeshPtr torus = kvxtest::Torus(60, 30, 1.0, 0.3);
      kvxtest::MeshPtr box = kvxtest::Box(8, 8, 8, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
      ASSERT_TRUE(torus && box);
      std::vector<double> positions;
      std::vector<int> triangles;
      for (const KVXPolyMeshImpl* part : {torus.get(), box.get()}) {
        const int offset = static_cast<int>(positions.size() / 3);
        for (int v = 1; v <= part->GetMaxVertexIndex(); ++v) {
          KVXMathPoint p;
          part->GetVertexPosition(v, p);
          positions.insert(positions.end(), {p.GetX(), p.GetY(), p.GetZ()});
        }
        for (int t = 1; t <= part->GetMaxTriangleIndex(); ++t) {
          int v[3];
          if (part->GetTriangle(t, v) < 0) continue;
          for (int k : v) triangles.push_back(k + offset);
        }
      }
      mesh = kvxtest::MakeMesh(positions, triangles);
    } else {
      mesh = kvxtest::ReadMesh(kvxtest::DataPath(c.name));
    }
    ASSERT_TRUE(mesh);
    Outcome one, four;
    {
      KVXTaskParallel::ScopedConcurrency limit(1);
      one = RunOnGrid(*mesh, c.cells);
    }
    {
      KVXTaskParallel::ScopedConcurrency limit(4);
      four = RunOnGrid(*mesh, c.cells);
    }
    EXPECT_EQ(one.result, four.result);
    EXPECT_EQ(one.pairs, four.pairs);
    EXPECT_EQ(one.degenerate, four.degenerate);
    if (name == "torus through box") {
      EXPECT_GT(one.pairs.size(), 50u);
    }
  }
}

}  // namespace
