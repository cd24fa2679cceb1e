#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

#include "FastMeshTestHelpers.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using namespace fastmeshtest;
using kvxtest::MeshPtr;

// FNV-1a over the bytes of the values fed to it.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  template <class T>
  void Add(const T& iValue) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &iValue, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
};

// Everything IntersectRay answers, in its order: the code, then per hit the
// triangle, its vertices, the parameter and the weights, bit for bit.
void AddCast(const KVXIPolyFastMesh& iFast, const KVXMathPoint& iOrigin, const KVXMathVector& iDirection,
             Digest& ioDigest, int& ioNbHits) {
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  ioDigest.Add(iFast.IntersectRay(iOrigin, KVXMathDirection(iDirection[0], iDirection[1], iDirection[2]), hits));
  ioDigest.Add(hits.Size());
  for (int i = 1; i <= hits.Size(); ++i) {
    const KVXPolyRayTriangleIntersectionResult& r = hits[i];
    ioDigest.Add(r.triangle);
    for (int k = 0; k < 3; ++k) ioDigest.Add(r.vertices[k]);
    ioDigest.Add(r.parameter);
    for (int k = 0; k < 3; ++k) ioDigest.Add(r.weights[k]);
  }
  ioNbHits += hits.Size();
}

// Rays of every kind on one mesh: random ones from around the box, rays
// through vertices, rays along bars (from beyond a bar's end, and from its
// middle), rays grazing the box's faces and axis-parallel rays on a lattice
// of round coordinates.
std::uint64_t CastDigest(const KVXIPolyMesh& iMesh, const KVXIPolyFastMesh& iFast, int& oNbHits) {
  Digest digest;
  oNbHits = 0;
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathVector diag = box.GetDiagonal();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-0.1, 1.1);
  std::normal_distribution<double> g;
  auto inBox = [&]() { return box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]); };
  for (int q = 0; q < 400; ++q) AddCast(iFast, inBox(), KVXMathVector(g(rng), g(rng), g(rng)), digest, oNbHits);

  KVXIPolySurfaceVertexPositionConstLayer* layer = const_cast<KVXIPolyMesh&>(iMesh).GetVertexPositionConstLayer();
  KVXIPolyMeshTriangleIterator* it = iMesh.GetTriangleIterator();
  int t = 0;
  for (it->Begin(); !it->End(); ++*it, ++t) {
    if (t % 97 != 0) continue;
    int v[3];
    KVXMathPoint p[3];
    iMesh.GetTriangle(it->Get(), v);
    for (int k = 0; k < 3; ++k) layer->Get(v[k], p[k]);
    // Through a vertex, from a random point.
    const KVXMathPoint from = inBox();
    AddCast(iFast, from, p[0] - from, digest, oNbHits);
    // Along a bar, from beyond its start and from its middle.
    const KVXMathVector bar = p[1] - p[0];
    AddCast(iFast, p[0] - bar, bar, digest, oNbHits);
    AddCast(iFast, p[0] + bar * 0.5, bar, digest, oNbHits);
    // From a vertex, away from the triangle.
    AddCast(iFast, p[2], KVXMathVector(g(rng), g(rng), g(rng)), digest, oNbHits);
  }
  it->Release();
  layer->Release();

  for (int a = 0; a < 3; ++a) {
    for (int q = 0; q < 10; ++q) {
      // In the plane of the box's low face across axis a.
      KVXMathPoint o = inBox();
      o[a] = box.GetMin()[a];
      KVXMathVector d(g(rng), g(rng), g(rng));
      d[a] = 0.0;
      AddCast(iFast, o, d, digest, oNbHits);
      // Axis-parallel on a lattice of tenths of the box.
      KVXMathPoint l = box.GetMin();
      l[(a + 1) % 3] += 0.1 * q * diag[(a + 1) % 3];
      l[(a + 2) % 3] += 0.1 * ((q * 3) % 10) * diag[(a + 2) % 3];
      l[a] -= 0.5 * diag[a];
      KVXMathVector e(0, 0, 0);
      e[a] = 1.0;
      AddCast(iFast, l, e, digest, oNbHits);
    }
  }
  return digest.h;
}

// Digests with the tree and without, per case below. The builds of the two
// compilers round some step upstream of the cast differently (the same source
// gives other doubles), so each compiler has its own table.
struct Pins {
  std::uint64_t digest[2];
};
Pins Pinned(int iCase) {
#if defined(__clang__)
  static const Pins pins[] = {
      {{0x0f691d430c77abb5ull, 0x1669e385283c9c55ull}},  // icosphere
      {{0x1024acf761550f6full, 0xb923302b36f4043full}},  // box
      {{0x6aca9aaacb9f515dull, 0xcb96905092f0baedull}},  // torus
      {{0x97546fdc03c600bdull, 0x00f63e9e19881011ull}},  // open grid
      {{0xf94aff71be7a668eull, 0xf94aff71be7a668eull}},  // zero-area sliver
      {{0xd78c482f57e692caull, 0x7a714dd44e8e2872ull}},  // fandisk
      {{0x6c7dcdeea222b40eull, 0x65f4f927c5d4f2a6ull}},  // bunny
  };
#else
  static const Pins pins[] = {
      {{0x99bf419a87743316ull, 0xac29998c941b18a2ull}},  // icosphere
      {{0x37eb2823db53d587ull, 0x187c25994705fc1bull}},  // box
      {{0x87116d79b546d198ull, 0x55214ccdc4156490ull}},  // torus
      {{0x26e6a40e12130227ull, 0xb8d110c3a161e843ull}},  // open grid
      {{0x0222e182339b54a9ull, 0x0222e182339b54a9ull}},  // zero-area sliver
      {{0xda9c129868cff686ull, 0x5a7d05a812ae9c06ull}},  // fandisk
      {{0x1c46bc6f6f266f63ull, 0x610ef40992aba7e3ull}},  // bunny
  };
#endif
  return pins[iCase];
}

// On each mesh the digests are recorded on (in the order of the pin tables),
// with the tree and without: iDigest gives the recorded digest of iPinned's
// table and counts more than iAtLeast of what it looks for.
void ExpectPinnedOnMeshes(Pins (*iPinned)(int),
                          std::uint64_t (*iDigest)(const KVXIPolyMesh&, const KVXIPolyFastMesh&, int&), int iAtLeast) {
  const struct {
    const char* name;
    MeshPtr mesh;
  } cases[] = {
      {"icosphere", kvxtest::Icosphere(3)},
      {"box", kvxtest::Box(4, 5, 6)},
      {"torus", kvxtest::Torus(24, 12)},
      {"open grid", kvxtest::Grid(10)},
      {"zero-area sliver", kvxtest::ZeroAreaSliver()},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off")},
      {"bunny", kvxtest::ReadDataMesh("npm_bunny.off")},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    const MeshPtr& mesh = cases[i].mesh;
    ASSERT_TRUE(mesh);
    const Pins pins = iPinned(i);
    for (const auto mode : {KVXIPolyFastMesh::UseVoxelTree, KVXIPolyFastMesh::NoAccelerator}) {
      FastPtr fast = Fast(*mesh, mode);
      ASSERT_TRUE(fast);
      int count = 0;
      const std::uint64_t d = iDigest(*mesh, *fast, count);
      EXPECT_EQ(d, pins.digest[mode == KVXIPolyFastMesh::UseVoxelTree ? 0 : 1]) << "mode " << mode;
      EXPECT_GT(count, iAtLeast);
    }
  }
}

// Ray casts pinned bit for bit: the hits, their order, parameters and weights
// of every kind of ray stay what they were when the digests were recorded.
TEST(KVXIPolyFastMesh, RayCastDigestsArePinned) {
  ExpectPinnedOnMeshes(Pinned, CastDigest, 50);
}


// What a classification sees: the position code of ClassifyPoint, and the
// cast that ends at the first triangle holding the origin (its code, flag and
// every field of its records, in their order), from random points around the
// box, the corners and centres of triangles, and points just off the centres.
std::uint64_t ClassifyDigest(const KVXIPolyMesh& iMesh, const KVXIPolyFastMesh& iFast, int& oNbOnMesh) {
  Digest digest;
  oNbOnMesh = 0;
  const KVXPolyFastMeshImpl& impl = Impl(iFast);
  double tol = 0.0;
  impl.GetDerivedTolerance(tol);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathVector diag = box.GetDiagonal();
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-0.1, 1.1);
  std::normal_distribution<double> g;
  auto add = [&](const KVXMathPoint& iPoint) {
    int position = -7;
    digest.Add(iFast.ClassifyPoint(iPoint, position));
    digest.Add(position);
    if (position == KVXIPolyFastMesh::PointOnMesh) ++oNbOnMesh;
    KVXMathVector d(g(rng), g(rng), g(rng));
    d.Normalize();
    KVXListValKVXPolyRayTriangleIntersectionResult hits;
    bool on = false;
    digest.Add(impl.CastSegment(iPoint, d, tol, true, hits, on));
    digest.Add(on);
    digest.Add(hits.Size());
    for (int i = 1; i <= hits.Size(); ++i) {
      const KVXPolyRayTriangleIntersectionResult& r = hits[i];
      digest.Add(r.triangle);
      for (int k = 0; k < 3; ++k) digest.Add(r.vertices[k]);
      digest.Add(r.parameter);
      for (int k = 0; k < 3; ++k) digest.Add(r.weights[k]);
    }
  };
  for (int q = 0; q < 400; ++q) add(box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]));
  KVXIPolyMeshTriangleIterator* it = iMesh.GetTriangleIterator();
  int t = 0;
  for (it->Begin(); !it->End(); ++*it, ++t) {
    if (t % 53 != 0) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(it->Get(), p);
    const KVXMathPoint centre((p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                              (p[0][2] + p[1][2] + p[2][2]) / 3.0);
    add(p[t % 3]);
    add(centre);
    const double step = 1e-3 * diag.Norm();
    add(centre + KVXMathVector(g(rng), g(rng), g(rng)) * step);
  }
  it->Release();
  return digest.h;
}

Pins PinnedClassify(int iCase) {
#if defined(__clang__)
  static const Pins pins[] = {
      {{0xa72095c20a4245a8ull, 0xd5a77d11f4b4e1f6ull}},  // icosphere
      {{0x717bd9fda1ff867full, 0x7efd5a5a98d08c83ull}},  // box
      {{0x3d9ae23dfdb39b8cull, 0x5f3e5f7d704a165eull}},  // torus
      {{0x5885ad524210b88eull, 0xad3299cfdd3e3243ull}},  // open grid
      {{0xddc89e3eed955fe0ull, 0xddc89e3eed955fe0ull}},  // zero-area sliver
      {{0x4352a47a3c1bbf1cull, 0x8c759816d3a64ef5ull}},  // fandisk
      {{0xeac0eaae5f9037b6ull, 0x1344ef9d153c4c32ull}},  // bunny
  };
#else
  static const Pins pins[] = {
      {{0x578fef561532e159ull, 0x1b473032e562959bull}},  // icosphere
      {{0xedded2441e215011ull, 0xe3982232153eef0full}},  // box
      {{0x5deb56578b3afc44ull, 0x2119cf945aa261c1ull}},  // torus
      {{0x7b231babfde469e3ull, 0x5905ce3494188d8eull}},  // open grid
      {{0xb03e16c56fe350b5ull, 0xb03e16c56fe350b5ull}},  // zero-area sliver
      {{0x6b8e6da3656f9fffull, 0x62d32326cb8fb03aull}},  // fandisk
      {{0x7e3ccdbbbf764088ull, 0xba5721535997bdb0ull}},  // bunny
  };
#endif
  return pins[iCase];
}

// Point classification and the casts it makes, pinned bit for bit like the
// ray casts above.
TEST(KVXIPolyFastMesh, ClassifyDigestsArePinned) {
  ExpectPinnedOnMeshes(PinnedClassify, ClassifyDigest, 10);
}

// Casts on the processor's AVX2 build (where it has one) and on
// the base build: both give the pinned answers, and on larger meshes every
// field of every record, in the same order. SetWideCast restored on leaving.
class BothCastPaths : public ::testing::Test {
 protected:
  void TearDown() override { KVXPolyFastMeshImpl::SetWideCast(_was); }
  const bool _was = KVXPolyFastMeshImpl::SetWideCast(true);
};

// The switch answers the setting it replaces, before and after casts (the
// first cast reads the processor into the same state).
TEST_F(BothCastPaths, SwitchAnswersThePreviousSetting) {
  MeshPtr mesh = kvxtest::Torus(16, 8);
  FastPtr fast = Fast(*mesh);
  ASSERT_TRUE(fast);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(KVXPolyFastMeshImpl::SetWideCast(false));
    EXPECT_FALSE(KVXPolyFastMeshImpl::SetWideCast(false));
    int count = 0;
    const std::uint64_t off = CastDigest(*mesh, *fast, count);
    EXPECT_FALSE(KVXPolyFastMeshImpl::SetWideCast(true));
    EXPECT_TRUE(KVXPolyFastMeshImpl::SetWideCast(true));
    int countOn = 0;
    EXPECT_EQ(CastDigest(*mesh, *fast, countOn), off);
    EXPECT_EQ(countOn, count);
    EXPECT_GT(count, 0);
  }
}

TEST_F(BothCastPaths, BaseBuildGivesThePinnedDigests) {
  KVXPolyFastMeshImpl::SetWideCast(false);
  ExpectPinnedOnMeshes(Pinned, CastDigest, 50);
  ExpectPinnedOnMeshes(PinnedClassify, ClassifyDigest, 10);
}

TEST_F(BothCastPaths, SameRecordsOnLargerMeshes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: one path only";
  const struct {
    const char* name;
    MeshPtr mesh;
  } cases[] = {
      {"jittered torus", kvxtest::Jittered(*kvxtest::Torus(160, 80), 0.01, 3)},
      {"sphere with holes", kvxtest::SphereWithHoles(5, 6)},
      {"triangle soup", kvxtest::TriangleSoup(3000, 1.0, 5)},
      {"bunny", kvxtest::ReadDataMesh("npm_bunny.off")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    FastPtr fast = Fast(*c.mesh);
    ASSERT_TRUE(fast);
    ASSERT_TRUE(Impl(*fast).GetVoxelTree());
    // Digests and hit counts of the two paths side by side (the same rays).
    std::uint64_t digest[2];
    int count[2];
    for (int wide = 0; wide < 2; ++wide) {
      KVXPolyFastMeshImpl::SetWideCast(wide == 1);
      count[wide] = 0;
      digest[wide] = CastDigest(*c.mesh, *fast, count[wide]);
      int onMesh = 0;
      digest[wide] ^= ClassifyDigest(*c.mesh, *fast, onMesh) * 3;
    }
    EXPECT_EQ(digest[0], digest[1]);
    EXPECT_EQ(count[0], count[1]);
    EXPECT_GT(count[0], 300);
  }
}

}  // namespace
