/*
 * Checks the smallest distance between two triangle meshes, which the engine gives as a squared
 * length with one witness point on each mesh. BruteForce tries all triangle pairs and supplies the
 * expected distance, while Measure runs an engine and reads its answer. An engine needs two data
 * sets before it can run, made by Initialize or handed over by AttachDataSets. The sets are
 * reference counted and carry their octree, so several engines can use the same one. Other tests
 * cover the octree depth, the marks for triangle pairs, refused input and the ban on copying.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <map>
#include <utility>
#include <vector>

#include "KVXMathTransformation.h"
#include "KVXPolyMathGeoDistanceUtil.h"
#include "KVXPolyMeshDistanceMin.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// distance is a squared length. The -1 stands for no result yet, which a measured value cannot be,
// and BruteForce relies on it to accept its first pair.
struct MinResult {
  double distance = -1.0;
  KVXMathPoint point1, point2;
};

// Every triangle pair, with the same triangle-triangle distance.
MinResult BruteForce(const KVXIPolyMesh& iMesh1, const KVXIPolyMesh& iMesh2, const KVXMathTransformation* iT1 = nullptr,
                     const KVXMathTransformation* iT2 = nullptr) {
  // Moves the corners by the transformation if there is one, so that the distance is taken between
  // the meshes as placed.
  auto corners = [](const KVXIPolyMesh& m, int t, const KVXMathTransformation* tr, KVXMathPoint out[3]) {
    m.GetTrianglePositions(t, out);
    if (tr)
      for (int k = 0; k < 3; ++k) out[k] = *tr * out[k];
  };
  MinResult best;
  for (int t1 = 1; t1 <= iMesh1.GetMaxTriangleIndex(); ++t1) {
    if (!iMesh1.IsTriangle(t1)) continue;
    KVXMathPoint a[3];
    corners(iMesh1, t1, iT1, a);
    for (int t2 = 1; t2 <= iMesh2.GetMaxTriangleIndex(); ++t2) {
      if (!iMesh2.IsTriangle(t2)) continue;
      KVXMathPoint b[3], p1, p2;
      corners(iMesh2, t2, iT2, b);
      double d = 0.0;
      EXPECT_EQ(KVXPolyMathGeoDistanceUtil::SqDistanceMin_TriangleTriangle(a, b, d, p1, p2, 1e-6, 1e-9), KVX_S_OK);
      // The strict comparison keeps the first of several equally close pairs. The engine may
      // settle on another one, so the tests compare distances with this result but not witness
      // points.
      if (best.distance < 0.0 || d < best.distance) best = {d, p1, p2};
    }
  }
  return best;
}

// Gives the smallest squared distance from the point to the placed mesh. It goes through the
// point-triangle class, a different routine from the one BruteForce uses, and stays infinite if no
// triangle could be measured, which fails any upper bound set by a caller.
double SquareDistanceToMesh(const KVXMathPoint& iPoint, const KVXIPolyMesh& iMesh, const KVXMathTransformation* iT) {
  const KVXPolyPointTriangleDistance distance(0.0, 0.0);
  double best = std::numeric_limits<double>::infinity();
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, p) != KVX_S_OK) continue;
    if (iT)
      for (int k = 0; k < 3; ++k) p[k] = *iT * p[k];
    KVXPolyPointTriangleDistance::Result r;
    if (distance.Run(iPoint, p[0], p[1], p[2], r) == KVX_S_OK) best = std::min(best, r.distance);
  }
  return best;
}

// Needs an engine that already has its data sets. It searches anew on each call, so tests repeat
// it to show that an engine still gives the same answer after refused calls or a new attachment.
MinResult Measure(KVXPolyMeshDistanceMin& ioEngine) {
  MinResult r;
  EXPECT_EQ(ioEngine.Run(), KVX_S_OK);
  EXPECT_EQ(ioEngine.GetResults(r.distance, r.point1, r.point2), KVX_S_OK);
  return r;
}

MinResult Measure(KVXIPolyMesh& iMesh1, KVXIPolyMesh& iMesh2, const KVXMathTransformation* iT1 = nullptr,
                  const KVXMathTransformation* iT2 = nullptr) {
  KVXPolyMeshDistanceMin engine;
  EXPECT_EQ(engine.Initialize(&iMesh1, &iMesh2, iT1, iT2), KVX_S_OK);
  return Measure(engine);
}

// The witnesses are as far apart as the distance says.
void ExpectConsistent(const MinResult& iResult) {
  // The tolerance is absolute near zero and grows with the distance: for a squared distance of 4
  // it is 5e-9.
  EXPECT_NEAR(iResult.point1.SquareDistanceTo(iResult.point2), iResult.distance, 1e-9 * (1.0 + iResult.distance));
}

// Turns about the z axis by an angle in radians, so the z coordinate changes only through the
// translation.
KVXMathTransformation Rotation(double iAngle, const KVXMathVector& iTranslation) {
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  const double m[9] = {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
  return KVXMathTransformation(KVXMath3x3Matrix(m), iTranslation);
}

TEST(KVXPolyMeshDistanceMin, OctreeDepthGrowsWithTheSetSize) {
  // The pairs fit the smallest depth with 10 * 8^depth >= count. Depth 0 reaches to 10, depth 1 to
  // 80, depth 2 to 640 and depth 3 to 5120, which is why 5000 gives 3. The values 10, 11, 80 and
  // 81 sit on both sides of a step.
  const std::pair<int, int> cases[] = {{1, 0}, {10, 0}, {11, 1}, {80, 1}, {81, 2}, {5000, 3}};
  for (const auto& [count, depth] : cases) {
    SCOPED_TRACE(count);
    MeshPtr soup = kvxtest::TriangleSoup(count, 1.0, 3);
    GenericDistanceMinOper_DataSet* set = KVXPolyMeshDistanceMin::BuildDetachedDataSet(soup.get(), nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->GetTree(), nullptr);
    EXPECT_EQ(set->GetTree()->GetDepth(), depth);
    EXPECT_EQ(set->SizeOfSet(), count);
    // The caller holds a reference to the set it was given and has to return it.
    set->Release();
  }
  // The depth is capped: 10 * 8^7 is about 21 million, so the rule alone would ask for 8 here. The
  // static function needs only a count, so no such mesh has to be built.
  EXPECT_EQ(GenericDistanceMinOper_DataSet::DepthForCount(100000000), 6);
}

TEST(KVXPolyMeshDistanceMin, TouchingMeshesGiveZeroAndOnePoint) {
  struct Case {
    const char* name;
    MeshPtr first;
    MeshPtr second;
  };
  Case cases[] = {
      {"cubes sharing a face", kvxtest::Cube(), kvxtest::Cube({1, 0, 0}, {2, 1, 1})},
      {"cubes sharing an edge", kvxtest::Cube(), kvxtest::Cube({1, 1, 0}, {2, 2, 1})},
      {"corner on a face", kvxtest::Cube(), kvxtest::MakeMesh({{0.5, 0.5, 1.0}, {0.5, 0.6, 2.0}, {0.6, 0.5, 2.0}}, {{1, 2, 3}})},
      {"crossing spheres", kvxtest::Icosphere(2), kvxtest::Icosphere(2, 1.0, {1.2, 0.3, 0.1})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MinResult r = Measure(*c.first, *c.second);
    // Compared exactly: contact must give 0 itself and the same point on both meshes, with no
    // residue from rounding.
    EXPECT_EQ(r.distance, 0.0);
    EXPECT_EQ(r.point1.SquareDistanceTo(r.point2), 0.0);
  }
}

TEST(KVXPolyMeshDistanceMin, UnitSpacedParallelTrianglesGiveOne) {
  MeshPtr lower = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  // This is the lower triangle shifted by (0.2, 0.1, 1). The two overlap when seen along z, so the
  // nearest points lie straight above each other. Many such pairs are equally close, hence only
  // the z coordinates of the witnesses are checked.
  MeshPtr upper = kvxtest::MakeMesh({{0.2, 0.1, 1}, {1.2, 0.1, 1}, {0.2, 1.1, 1}}, {{1, 2, 3}});
  const MinResult r = Measure(*lower, *upper);
  EXPECT_DOUBLE_EQ(r.distance, 1.0);
  ExpectConsistent(r);
  EXPECT_DOUBLE_EQ(r.point1.GetZ(), 0.0);
  EXPECT_DOUBLE_EQ(r.point2.GetZ(), 1.0);
}

TEST(KVXPolyMeshDistanceMin, MatchesBruteForce) {
  // The cases keep pointers to these transformations, so they have to live as long as the cases
  // do.
  const KVXMathTransformation moved = Rotation(0.7, {0.3, -0.2, 2.4});
  const KVXMathTransformation near = Rotation(-1.3, {0.05, 0.1, 0.0});
  struct Case {
    const char* name;
    MeshPtr first;
    MeshPtr second;
    // A null transformation leaves the mesh where it is.
    const KVXMathTransformation* t1;
    const KVXMathTransformation* t2;
  };
  Case cases[] = {
      // The sphere sits in the torus' hole: the boxes overlap, the meshes do not meet.
      {"sphere in a torus hole", kvxtest::Torus(30, 12, 1.0, 0.3), kvxtest::Icosphere(2, 0.6), nullptr, nullptr},
      {"small gap", kvxtest::Icosphere(3), kvxtest::Icosphere(2, 1.0, {2.01, 0.0, 0.0}), nullptr, nullptr},
      {"moved soup", kvxtest::TriangleSoup(400, 1.0, 8), kvxtest::Icosphere(3, 0.5), nullptr, &moved},
      {"both placed", kvxtest::Box(4, 4, 4), kvxtest::Torus(20, 8, 0.4, 0.1), &near, &moved},
      {"interleaved soups", kvxtest::TriangleSoup(600, 1.0, 1), kvxtest::TriangleSoup(500, 1.0, 2), nullptr, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MinResult expected = BruteForce(*c.first, *c.second, c.t1, c.t2);
    const MinResult r = Measure(*c.first, *c.second, c.t1, c.t2);
    // No tolerance is allowed: the search may leave out pairs, but it has to find the nearest one
    // and give the very number that the full search gives.
    EXPECT_EQ(r.distance, expected.distance);
    ExpectConsistent(r);
    // Ties aside, the witnesses lie on the placed meshes.
    EXPECT_LT(SquareDistanceToMesh(r.point1, *c.first, c.t1), 1e-20);
    // The bound applies to a squared distance: 1e-20 stands for a length of 1e-10.
    EXPECT_LT(SquareDistanceToMesh(r.point2, *c.second, c.t2), 1e-20);
  }
}

TEST(KVXPolyMeshDistanceMin, LargeCoordinatesAndZeroAreaTrianglesGiveFiniteDistances) {
  MeshPtr far1 = kvxtest::Icosphere(2, 1e8, {1e8, 1e8, -1e8});
  MeshPtr far2 = kvxtest::Icosphere(2, 1e8, {3.5e8, 1e8, -1e8});
  const MinResult big = Measure(*far1, *far2);
  // Tested on its own, because an infinity found by both searches would still pass the comparison
  // below.
  EXPECT_TRUE(std::isfinite(big.distance));
  EXPECT_EQ(big.distance, BruteForce(*far1, *far2).distance);
  // A triangle without area has no normal, so its distance cannot rest on a plane through the
  // corners.
  MeshPtr sliver = kvxtest::ZeroAreaSliver();
  MeshPtr other = kvxtest::Jittered(*kvxtest::ZeroAreaSliver(), 0.2, 5);
  const MinResult flat = Measure(*sliver, *other);
  EXPECT_EQ(flat.distance, BruteForce(*sliver, *other).distance);
}

// Counts how often each triangle pair is measured.
class CountingMin : public KVXPolyMeshDistanceMin {
 public:
  // Counts the pair by its two element indices and leaves the measuring to the base class, so the
  // search itself runs as usual.
  GenericDistanceMinOper_Distance* ElementToElementDistance(const GenericDistanceMinOper_Element& iFirst,
                                                            const GenericDistanceMinOper_Element& iSecond) const override {
    ++counts[{iFirst.GetIndex(), iSecond.GetIndex()}];
    return KVXPolyMeshDistanceMin::ElementToElementDistance(iFirst, iSecond);
  }
  // Mutable because the counting happens in a const method.
  mutable std::map<std::pair<int, int>, int> counts;
};

TEST(KVXPolyMeshDistanceMin, PairReachedThroughSeveralVoxelPairsIsMeasuredOnce) {
  // Long thin triangles cross many voxels of both octrees.
  MeshPtr first = kvxtest::Box(6, 6, 6);
  MeshPtr second = kvxtest::Jittered(*kvxtest::Box(6, 6, 6), 0.01, 3);
  CountingMin engine;
  ASSERT_EQ(engine.Initialize(first.get(), second.get(), nullptr, nullptr), KVX_S_OK);
  // The second run shows that the marks of the first are forgotten. If they stayed, pairs would be
  // passed over as already measured and the counts would come out short or empty.
  for (int run = 0; run < 2; ++run) {
    engine.counts.clear();
    ASSERT_EQ(engine.Run(), KVX_S_OK);
    // An empty map would let the loop below pass without checking anything.
    ASSERT_FALSE(engine.counts.empty());
    for (const auto& [pair, count] : engine.counts) EXPECT_EQ(count, 1) << pair.first << " " << pair.second;
    // The number of evaluations belongs to the latest run; a running total would exceed the map's
    // size in the second round.
    EXPECT_EQ(engine.GetNbEvaluations(), static_cast<std::int64_t>(engine.counts.size()));
  }
}

TEST(KVXPolyMeshDistanceMin, DetachedSetsServeSeveralEnginesLikeFreshOnes) {
  MeshPtr shared = kvxtest::Icosphere(3);
  MeshPtr a = kvxtest::Torus(30, 12, 2.0, 0.4);
  MeshPtr b = kvxtest::Icosphere(2, 0.5, {0.0, 0.0, 1.7});
  const KVXMathTransformation up(KVXMathVector(0.0, 0.0, 0.25));
  GenericDistanceMinOper_DataSet* set = KVXPolyMeshDistanceMin::BuildDetachedDataSet(shared.get(), &up);
  ASSERT_NE(set, nullptr);
  // Remembered to show later that attaching, running and detaching do not replace the octree.
  const KVXPolyVoxelOctree* tree = set->GetTree();
  for (KVXIPolyMesh* other : {static_cast<KVXIPolyMesh*>(a.get()), static_cast<KVXIPolyMesh*>(b.get())}) {
    GenericDistanceMinOper_DataSet* otherSet = KVXPolyMeshDistanceMin::BuildDetachedDataSet(other, nullptr);
    KVXPolyMeshDistanceMin engine;
    ASSERT_EQ(engine.AttachDataSets(set, otherSet), KVX_S_OK);
    // The engine keeps its own reference once the sets are attached, so the local one can go
    // before the run.
    otherSet->Release();
    const MinResult attached = Measure(engine);
    // The placement was given when the shared set was built, so the fresh engine needs the same
    // transformation for its first mesh.
    const MinResult fresh = Measure(*shared, *other, &up, nullptr);
    EXPECT_EQ(attached.distance, fresh.distance);
    EXPECT_EQ(attached.point1.SquareDistanceTo(fresh.point1), 0.0);
    EXPECT_EQ(attached.point2.SquareDistanceTo(fresh.point2), 0.0);

    // Detach, reboot, attach again: same answer, same octrees.
    GenericDistanceMinOper_DataSet *first = nullptr, *second = nullptr;
    // Detaching hands both sets to the caller with a reference each. These are returned below, but
    // only after the engine has taken the sets again.
    ASSERT_EQ(engine.DetachDataSets(first, second), KVX_S_OK);
    engine.Reboot();
    // Without sets the engine reports the infinite squared distance, and a run fails.
    EXPECT_EQ(engine.GetMinimalDistance(), KVXGetDefaultTolerance().SquareInfinite());
    EXPECT_EQ(engine.Run(), KVX_E_FAIL);
    ASSERT_EQ(engine.AttachDataSets(first, second), KVX_S_OK);
    first->Release();
    second->Release();
    EXPECT_EQ(Measure(engine).distance, fresh.distance);
    EXPECT_EQ(set->GetTree(), tree);
  }
  // Only the reference from BuildDetachedDataSet is left, so every engine has returned its own.
  // One more would be a leak, and one fewer would make the next Release come too late.
  EXPECT_EQ(set->GetRefCount(), 1);
  set->Release();
}

TEST(KVXPolyMeshDistanceMin, RefusesNullSetsAndBadMeshes) {
  MeshPtr cube = kvxtest::Cube();
  MeshPtr far = kvxtest::Cube({3, 0, 0}, {4, 1, 1});
  KVXPolyMeshDistanceMin engine;
  EXPECT_EQ(engine.GetMinimalDistance(), KVXGetDefaultTolerance().SquareInfinite());
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  EXPECT_EQ(engine.Initialize(nullptr, cube.get(), nullptr, nullptr), KVX_E_FAIL);
  ASSERT_EQ(engine.Initialize(cube.get(), far.get(), nullptr, nullptr), KVX_S_OK);
  // An engine that already has sets refuses a second Initialize and keeps the first ones, as the
  // next measurement shows.
  EXPECT_EQ(engine.Initialize(cube.get(), far.get(), nullptr, nullptr), KVX_E_FAIL);
  // The cubes are 3 - 1 = 2 apart along x, and the result is the square of that.
  EXPECT_DOUBLE_EQ(Measure(engine).distance, 4.0);

  GenericDistanceMinOper_DataSet* set = KVXPolyMeshDistanceMin::BuildDetachedDataSet(cube.get(), nullptr);
  EXPECT_EQ(engine.AttachDataSets(nullptr, set), KVX_E_FAIL);
  EXPECT_EQ(engine.AttachDataSets(set, nullptr), KVX_E_FAIL);
  // The engine kept its sets and its answer.
  EXPECT_DOUBLE_EQ(Measure(engine).distance, 4.0);
  EXPECT_EQ(KVXPolyMeshDistanceMin::BuildDetachedDataSet(nullptr, nullptr), nullptr);

  // A set that failed to initialise is handed out all the same; a run with it fails.
  MeshPtr broken = kvxtest::Cube();
  broken->SetVertexPosition(2, KVXMathPoint(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0));
  GenericDistanceMinOper_DataSet* bad = KVXPolyMeshDistanceMin::BuildDetachedDataSet(broken.get(), nullptr);
  ASSERT_NE(bad, nullptr);
  // The missing octree is how a caller can tell that the set did not initialise.
  EXPECT_EQ(bad->GetTree(), nullptr);
  // Attaching refuses null pointers but takes a set without an octree; the failure shows only in
  // the run.
  ASSERT_EQ(engine.AttachDataSets(set, bad), KVX_S_OK);
  EXPECT_EQ(engine.Run(), KVX_E_FAIL);
  set->Release();
  bad->Release();

  KVXPolyMeshDistanceMin other;
  // Unlike the detached route, Initialize reports the bad coordinate at once. A mesh without
  // triangles, below, gives a different code.
  EXPECT_EQ(other.Initialize(cube.get(), broken.get(), nullptr, nullptr), KVX_E_INVALIDARG);
  KVXPolyMeshDistanceMin empty;
  MeshPtr none(KVXPolyMeshImpl::New());
  EXPECT_EQ(empty.Initialize(none.get(), cube.get(), nullptr, nullptr), KVX_E_FAIL);
}

// Above the memory cap the pairs go to a hash set: the same answers.
TEST(KVXPolyMeshDistanceMin, PairMarksAnswerAlikeWithAndWithoutABitTable) {
  GenericDistanceMinOper_Marks table(50, 70);
  // The third argument is the memory cap. 50 * 70 pairs take 3500 bits, or 438 bytes, which is
  // more than 16 in either unit, so this object falls back to the hash set.
  GenericDistanceMinOper_Marks hashed(50, 70, 16);
  EXPECT_TRUE(table.HasBitTable());
  EXPECT_FALSE(hashed.HasBitTable());
  // The four corners of the index range, and two neighbours that must not be confused with each
  // other.
  const std::pair<int, int> pairs[] = {{0, 0}, {0, 69}, {49, 0}, {49, 69}, {13, 27}, {13, 28}};
  for (const auto& [i, j] : pairs) {
    table.SetMarked(i, j);
    hashed.SetMarked(i, j);
  }
  // Goes one step past each end. In a flat index i * 70 + j, the pair (48, 70) would fall on the
  // marked (49, 0), so both forms have to agree outside the range as well.
  for (int i = -1; i <= 50; ++i)
    for (int j = -1; j <= 70; ++j) ASSERT_EQ(table.IsMarked(i, j), hashed.IsMarked(i, j)) << i << " " << j;
  EXPECT_TRUE(hashed.IsMarked(13, 28));
  EXPECT_FALSE(hashed.IsMarked(-1, 0));
  table.UnmarkAll();
  hashed.UnmarkAll();
  for (const auto& [i, j] : pairs) EXPECT_FALSE(table.IsMarked(i, j) || hashed.IsMarked(i, j));
  // Two million-triangle meshes would need 125 GB of bits: none is made.
  GenericDistanceMinOper_Marks huge(1000000, 1000000);
  EXPECT_FALSE(huge.HasBitTable());
  // The last pair has the flat index 999999999999, which does not fit in 32 bits.
  huge.SetMarked(999999, 999999);
  EXPECT_TRUE(huge.IsMarked(999999, 999999));
}

}  // namespace

// Member-wise copies would share what each of them releases: none is offered.
static_assert(!std::is_copy_constructible_v<KVXPolyMeshDistanceMin> && !std::is_copy_assignable_v<KVXPolyMeshDistanceMin>);
// A data set is shared through its reference count and not by copying.
static_assert(!std::is_copy_constructible_v<GenericDistanceMinOper_DataSet>);
static_assert(!std::is_copy_constructible_v<GenericDistanceMinOper_Marks>);
