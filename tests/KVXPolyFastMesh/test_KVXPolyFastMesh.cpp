/*
 * Checks ray casts and point classification on a KVXIPolyFastMesh, with its voxel tree and
 * without. The tree may narrow down which triangles are tried but must not change the hits, so the
 * same rays are cast both ways, compared with a brute-force intersector and repeated from several
 * threads. Other tests wrap a mesh so that one method fails, and follow the error to the caller. A
 * cast returns 0 if the hit list ends up with records, 1 if it is empty, and an error code on
 * failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <thread>

#include "FastMeshTestHelpers.h"
#include "KVXPolyRayMeshIntersector.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyFastMeshVoxelTree.h"

namespace {

using namespace fastmeshtest;
using kvxtest::MeshPtr;

// The value 2 lies outside the two modes used in these tests. New refuses it for 48 triangles, but
// accepts it for 12, where the default mode builds no tree either.
TEST(KVXIPolyFastMesh, NewChoosesTheAccelerator) {
  MeshPtr small = kvxtest::Subdivided(*kvxtest::Cube(), 0);  // 12 triangles
  MeshPtr big = kvxtest::Box(2, 2, 2);                       // 48 triangles
  ASSERT_TRUE(small && big);
  const auto mode2 = static_cast<KVXIPolyFastMesh::SpaceAcceleratorMode>(2);
  EXPECT_EQ(Fast(*big, mode2), nullptr);
  FastPtr smallMode2 = Fast(*small, mode2);
  ASSERT_NE(smallMode2, nullptr);
  EXPECT_EQ(Impl(*smallMode2).GetVoxelTree(), nullptr);
  FastPtr withTree = Fast(*big);
  ASSERT_NE(withTree, nullptr);
  EXPECT_NE(Impl(*withTree).GetVoxelTree(), nullptr);
  EXPECT_EQ(Impl(*withTree).GetVoxelTree()->GetNbSlots(), 48);
  EXPECT_EQ(Impl(*Fast(*big, KVXIPolyFastMesh::NoAccelerator)).GetVoxelTree(), nullptr);
  EXPECT_EQ(Impl(*Fast(*small)).GetVoxelTree(), nullptr);
  EXPECT_EQ(Impl(*Fast(*big, KVXIPolyFastMesh::UseVoxelTree, 0.25)).GetTolerance(), 0.25);

  // The fast mesh and its tree hold the mesh until they go.
  const unsigned long before = big->GetRefCount();
  {
    FastPtr f = Fast(*big);
    EXPECT_EQ(big->GetRefCount(), before + 2);
  }
  EXPECT_EQ(big->GetRefCount(), before);
}

TEST(KVXIPolyFastMesh, NewFailsWhenTheTreeCannotBeBuilt) {
  struct UnreadableTriangle : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    // Building the tree reads the positions of triangle 17, one of the 48, and the failure turns
    // into a null fast mesh. Without an accelerator, construction does not stumble over it.
    KVXResult GetTrianglePositions(int t, KVXMathPoint o[3]) const override {
      return t == 17 ? KVX_E_FAIL : ForwardingMesh::GetTrianglePositions(t, o);
    }
  } mesh(kvxtest::Box(2, 2, 2));
  EXPECT_EQ(Fast(mesh), nullptr);
  EXPECT_NE(Fast(mesh, KVXIPolyFastMesh::NoAccelerator), nullptr);
  // mesh is a local object that starts with one reference, so a higher count would mean the failed
  // construction kept one.
  EXPECT_EQ(mesh.GetRefCount(), 1u);  // nothing left holding it
}

// Through the middle of a subdivided cube: the ray meets the near and far
// faces, hits sorted along the ray, with the triangle's vertices and weights
// that rebuild the hit point.
TEST(KVXIPolyFastMesh, IntersectRayGivesSortedHits) {
  MeshPtr box = kvxtest::Box(3, 3, 3);
  for (const auto mode : {KVXIPolyFastMesh::UseVoxelTree, KVXIPolyFastMesh::NoAccelerator}) {
    SCOPED_TRACE(mode);
    FastPtr fast = Fast(*box, mode);
    ASSERT_NE(fast, nullptr);
    // The ray passes (0.5, 0.48) at z = 0 and (0.6, 0.53) at z = 1. Both points are in the middle
    // cell, between 1/3 and 2/3, and off its diagonals, so each face gives one hit. On a shared
    // bar, two neighbours could both report one.
    const KVXMathPoint origin(0.4, 0.43, -1.0);  // meets no bar
    const KVXMathDirection dir(0.1, 0.05, 1.0);
    KVXListValKVXPolyRayTriangleIntersectionResult hits;
    ASSERT_EQ(fast->IntersectRay(origin, dir, hits), 0);
    ASSERT_EQ(hits.Size(), 2);
    EXPECT_LT(hits[1].parameter, hits[2].parameter);
    for (int i = 1; i <= 2; ++i) {
      int v[3];
      ASSERT_EQ(box->GetTriangle(hits[i].triangle, v), 0);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(hits[i].vertices[k], v[k]);
      KVXMathPoint onRay, onTriangle;
      hits[i].GetIntersectionPointOnRay(origin, dir, onRay);
      ASSERT_EQ(hits[i].GetIntersectionPointOnTriangle(*box, onTriangle), 0);
      EXPECT_LT(onRay.DistanceTo(onTriangle), 1e-12);
      EXPECT_NEAR(onRay.GetZ(), i == 1 ? 0.0 : 1.0, 1e-12);
    }
  }
}

// The return code describes the list, not this cast alone. To learn whether one ray hit something,
// a caller must pass an empty list or compare the sizes before and after.
TEST(KVXIPolyFastMesh, IntersectRayAppendsAndSortsTheWholeList) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  FastPtr fast = Fast(*sphere);
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  // No hit into an empty list: 1, still empty.
  EXPECT_EQ(fast->IntersectRay({3, 0, 0}, KVXMathDirection(1, 0, 0), hits), 1);
  EXPECT_EQ(hits.Size(), 0);
  // Records already there are kept and sorted with the new ones.
  KVXPolyRayTriangleIntersectionResult old;
  // The old records, 4.5 and -7, enclose the new ones. From x = 3 towards -x the unit sphere is
  // entered near x = 1 and left near x = -1, so the sorted parameters are about -7, 2, 4, 4.5.
  old.triangle = 1000;
  old.parameter = 4.5;
  hits.Append(old);
  old.triangle = 1001;
  old.parameter = -7.0;
  hits.Append(old);
  EXPECT_EQ(fast->IntersectRay({3, 0.01, 0.02}, KVXMathDirection(-1, 0, 0), hits), 0);
  ASSERT_EQ(hits.Size(), 4);
  EXPECT_EQ(hits[1].triangle, 1001);
  EXPECT_EQ(hits[4].triangle, 1000);
  EXPECT_NEAR(hits[2].parameter, 2.0, 0.02);
  EXPECT_NEAR(hits[3].parameter, 4.0, 0.02);
  // A list holding only old records gets 0 even without a new hit.
  KVXListValKVXPolyRayTriangleIntersectionResult onlyOld;
  onlyOld.Append(old);
  EXPECT_EQ(fast->IntersectRay({3, 0, 0}, KVXMathDirection(1, 0, 0), onlyOld), 0);
  // No direction, no query.
  EXPECT_EQ(fast->IntersectRay({0, 0, 0}, KVXMathDirection(0, 0, 0), hits), KVX_E_INVALIDARG);
}

// The tree must not change the answer: the same hits, found by the same test
// on the same corners, for random rays through meshes of every kind.
TEST(KVXIPolyFastMesh, SameHitsWithAndWithoutTheTree) {
  struct Case {
    const char* name;
    MeshPtr mesh;
  };
  Case cases[] = {
      {"icosphere", kvxtest::Icosphere(3)},
      {"box: coplanar triangles, shared bars on axis-parallel rays", kvxtest::Box(4, 5, 6)},
      {"torus", kvxtest::Torus(24, 12)},
      {"open grid", kvxtest::Grid(10)},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Icosphere(2))},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off")},
  };
  // One generator serves the whole table, so adding or reordering cases changes the rays of those
  // that follow.
  std::mt19937 rng(7);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    FastPtr tree = Fast(*c.mesh), plain = Fast(*c.mesh, KVXIPolyFastMesh::NoAccelerator);
    // Without a tree, the comparison would pit the plain cast against itself.
    ASSERT_NE(Impl(*tree).GetVoxelTree(), nullptr);
    KVXMathBox box;
    c.mesh->GetBoundingBox(box);
    const KVXMathVector diag = box.GetDiagonal();
    std::uniform_real_distribution<double> u(-0.2, 1.2), dir(-1, 1);
    int nbHits = 0;
    for (int q = 0; q < 300; ++q) {
      KVXMathPoint o = box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]);
      KVXMathVector d(dir(rng), dir(rng), dir(rng));
      if (q % 4 == 0) {
        // Axis-parallel through a lattice of round coordinates: edges and vertices.
        o = box.GetMin() + KVXMathVector(0.5 * diag[0], 0.25 * diag[1], -diag[2]);
        // For q = 12 the shift goes to x and is 12 / 4 = 3 tenths, so x moves from 0.5 to 0.8 of
        // the width. For q = 16 it goes to y, by 0.4 of the width. In x, shifts above 0.5 leave
        // the box, so misses are compared too.
        o[q % 3 == 0 ? 0 : 1] += (q / 4 % 10) * 0.1 * diag[0];
        d = KVXMathVector(0, 0, 1);
      }
      KVXListValKVXPolyRayTriangleIntersectionResult a, b;
      const KVXResult ra = tree->IntersectRay(o, d, a), rb = plain->IntersectRay(o, d, b);
      ASSERT_EQ(ra, rb);
      // Hits with equal parameters, as on a shared edge, may be listed in a different order by
      // each cast. Content sorts such ties by triangle, while the parameters must still match
      // exactly.
      ASSERT_EQ(Content(a), Content(b)) << "ray " << q;
      // Content hides the order, so it is checked on the list itself, with slack for hits that
      // nearly coincide.
      for (int i = 2; i <= a.Size(); ++i)
        EXPECT_LE(a[i - 1].parameter, a[i].parameter * (1 + 1e-9) + 1e-300);
      nbHits += a.Size();
    }
    EXPECT_GT(nbHits, 100);
  }
}

// Needles: their widened sides meet far beyond the tip. A ray there, farther
// than the tolerance from every triangle, must be missed by both casts alike.
TEST(KVXIPolyFastMesh, NeedleTipsWithAndWithoutTheTree) {
  std::vector<KVXMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  for (int i = 0; i < 40; ++i) {
    const double y = 3.0 * i;
    points.push_back({0, y - 1e-3, 0});
    points.push_back({0, y + 1e-3, 0});
    points.push_back({10, y, 0});  // tip angle about 2e-4 radians
    triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
  }
  MeshPtr needles = kvxtest::MakeMesh(points, triangles);
  ASSERT_TRUE(needles);
  // The half angle at a tip is 1e-3 / 10 = 1e-4, so sides pushed out by 1e-3 meet 1e-3 / 1e-4 = 10
  // units beyond it. Rays 0.5 and 3.0 past the tip are therefore still between the widened sides,
  // yet must miss.
  const double tol = 1e-3;
  FastPtr tree = Fast(*needles, KVXIPolyFastMesh::UseVoxelTree, tol);
  FastPtr plain = Fast(*needles, KVXIPolyFastMesh::NoAccelerator, tol);
  ASSERT_NE(Impl(*tree).GetVoxelTree(), nullptr);
  for (const double beyond : {0.5 * tol, 2 * tol, 0.5, 3.0}) {
    SCOPED_TRACE(beyond);
    for (int i = 0; i < 40; i += 7) {
      const KVXMathPoint o(10 + beyond, 3.0 * i, 1);
      KVXListValKVXPolyRayTriangleIntersectionResult a, b;
      tree->IntersectRay(o, KVXMathDirection(0, 0, -1), a);
      plain->IntersectRay(o, KVXMathDirection(0, 0, -1), b);
      EXPECT_EQ(Content(a), Content(b));
      EXPECT_EQ(a.Size(), beyond < tol ? 1 : 0);
    }
  }
}

// The first hit is the brute-force intersector's answer.
TEST(KVXIPolyFastMesh, FirstHitMatchesTheBruteForceIntersector) {
  MeshPtr mesh = kvxtest::ReadDataMesh("npm_bunny.off");
  ASSERT_TRUE(mesh);
  FastPtr fast = Fast(*mesh);
  // Both intersectors must use the same tolerance, or they could disagree on rays that pass close
  // to an edge.
  double tol = 0;
  ASSERT_EQ(Impl(*fast).GetDerivedTolerance(tol), 0);
  const KVXPolyRayMeshIntersector brute(tol);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1), dir(-1, 1);
  int compared = 0;
  for (int q = 0; q < 200; ++q) {
    const KVXMathPoint o = box.GetCenter() + KVXMathVector(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5) * 0.05;
    const KVXMathDirection d(dir(rng), dir(rng), dir(rng));
    KVXListValKVXPolyRayTriangleIntersectionResult hits;
    const KVXResult r = fast->IntersectRay(o, d, hits);
    KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator();
    KVXPolyRayMeshIntersector::Result first;
    const KVXResult rb = brute.Run(o, d, *mesh, *it, first);
    // The iterator is a raw pointer whose reference must be given back. Doing so before the ASSERT
    // avoids a leak when that check returns early.
    it->Release();
    ASSERT_EQ(r, rb);
    if (r != 0) continue;
    ++compared;
    // Entry 1 is the nearest hit because the list is sorted. Triangles are not compared, as
    // several can share that parameter.
    EXPECT_EQ(hits[1].parameter, first.parameter);
  }
  EXPECT_GT(compared, 50);
}

TEST(KVXIPolyFastMesh, FailuresOfTheMesh) {
  struct NoBox : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXResult GetBoundingBox(KVXMathBox&) const override { return KVX_E_FAIL; }
  };
  struct NoLayer : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }
  };
  struct NoIterator : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    // Set after construction, so that New still gets an iterator and the failure arises in the
    // query.
    mutable bool fail = false;
    KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override {
      return fail ? nullptr : ForwardingMesh::GetTriangleIterator();
    }
  };
  struct BadTriangle : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    using ForwardingMesh::GetTriangle;
    KVXResult GetTriangle(int t, int o[3]) const override {
      return t == 7 ? KVX_E_UNEXPECTED : ForwardingMesh::GetTriangle(t, o);
    }
  };
  const KVXMathPoint o(0.3, 0.4, -1);
  const KVXMathDirection d(0, 0, 1);
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  {
    // Without a box there is no derived tolerance; a given one does without.
    NoBox mesh(kvxtest::Cube());
    // The default tolerance of -1 means one is derived from the box during the query. New
    // therefore succeeds, and the missing box shows up in the cast.
    EXPECT_EQ(Fast(mesh, KVXIPolyFastMesh::NoAccelerator)->IntersectRay(o, d, hits), KVX_E_FAIL);
    EXPECT_EQ(Fast(mesh, KVXIPolyFastMesh::NoAccelerator, 1e-9)->IntersectRay(o, d, hits), 0);
    int pos = -1;
    // Classification needs the box even with a given tolerance. Starting pos at -1 proves that the
    // failing call writes 0.
    EXPECT_EQ(Fast(mesh, KVXIPolyFastMesh::NoAccelerator, 1e-9)->ClassifyPoint({0.5, 0.5, 0.5}, pos), KVX_E_FAIL);
    EXPECT_EQ(pos, 0);
  }
  hits.RemoveAll();
  {
    NoLayer mesh(kvxtest::Cube());
    EXPECT_EQ(Fast(mesh)->IntersectRay(o, d, hits), KVX_E_OUTOFMEMORY);
  }
  {
    NoIterator mesh(kvxtest::Cube());
    FastPtr fast = Fast(mesh);
    mesh.fail = true;
    EXPECT_EQ(fast->IntersectRay(o, d, hits), KVX_E_OUTOFMEMORY);
  }
  {
    // A triangle that cannot be read ends the cast with its code.
    BadTriangle mesh(kvxtest::Cube());
    EXPECT_EQ(Fast(mesh)->IntersectRay({0.5, 0.5, 0.5}, KVXMathDirection(1, 1, 1), hits), KVX_E_UNEXPECTED);
  }
}

// Queries only read: many threads casting at once get the answers one thread gets.
TEST(KVXIPolyFastMeshParallel, ConcurrentQueries) {
  MeshPtr sphere = kvxtest::Icosphere(4);
  FastPtr fast = Fast(*sphere);
  std::vector<KVXMathPoint> origins;
  std::vector<KVXMathDirection> dirs;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 400; ++i) {
    origins.emplace_back(u(rng), u(rng), u(rng));
    dirs.emplace_back(u(rng), u(rng), u(rng));
  }
  std::vector<std::vector<std::pair<double, int>>> expected;
  std::vector<int> expectedPositions;
  for (std::size_t i = 0; i < origins.size(); ++i) {
    KVXListValKVXPolyRayTriangleIntersectionResult hits;
    fast->IntersectRay(origins[i], dirs[i], hits);
    expected.push_back(Content(hits));
    int pos = 0;
    fast->ClassifyPoint(origins[i], pos);
    expectedPositions.push_back(pos);
  }
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element and no lock is needed. They
  // are read after the joins; the size must match the thread count.
  std::vector<int> mismatches(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < origins.size(); ++i) {
          KVXListValKVXPolyRayTriangleIntersectionResult hits;
          fast->IntersectRay(origins[i], dirs[i], hits);
          // Checked on the raw list, because Content sorts and would hide a wrong order.
          for (int k = 2; k <= hits.Size(); ++k)
            if (hits[k - 1].parameter > hits[k].parameter * (1 + 1e-9)) ++mismatches[t];
          if (Content(hits) != expected[i]) ++mismatches[t];
          int pos = 0;
          fast->ClassifyPoint(origins[i], pos);
          if (pos != expectedPositions[i]) ++mismatches[t];
        }
    });
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// The tree's candidates seen as a mesh triangle iterator.
TEST(KVXPolyFastMeshVoxelTree, SegmentTriangleIterator) {
  MeshPtr sphere = kvxtest::Icosphere(3);
  FastPtr fast = Fast(*sphere);
  const KVXPolyFastMeshVoxelTree* tree = Impl(*fast).GetVoxelTree();
  ASSERT_NE(tree, nullptr);
  // With infinite length the segment is a ray, the same one that is cast below.
  const KVXPolyVoxelHybridTree::Segment s({0, 0, 0}, {0.3, 0.2, 1}, KVXMathInfinite);
  KVXIPolyMeshTriangleIterator* it = tree->NewSegmentTriangleIterator(s, 1e-9);
  ASSERT_NE(it, nullptr);
  std::set<int> candidates;
  int count = 0;
  for (it->Begin(); !it->End(); ++*it, ++count) candidates.insert(it->Get());
  it->Release();
  // Equal sizes mean that no triangle is offered twice.
  EXPECT_EQ(static_cast<int>(candidates.size()), count);
  EXPECT_LT(count, 200);  // a few leaves, not the whole sphere
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  ASSERT_EQ(fast->IntersectRay({0, 0, 0}, KVXMathDirection(0.3, 0.2, 1), hits), 0);
  // Candidates may include triangles the ray misses, but a hit absent from them would be one the
  // tree had lost.
  for (int i = 1; i <= hits.Size(); ++i) EXPECT_TRUE(candidates.count(hits[i].triangle));
}

}  // namespace
