/*
 * Checks the closest triangle of a mesh to a query point, searched through a triangle iterator or
 * an accelerator. A result holds the triangle, the squared distance, a location code and three
 * weights from which ClosestPoint rebuilds the point. Triangle 0, distance -1 and location 7 mean
 * that nothing was kept. The later tests follow the observer: the order in which it is told of a
 * run, and who deletes it. That depends on playback switches in KVXechSetup, which are global, so
 * the tests put them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyPointMeshDistanceObserver.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"
#include "KVXechHandle.h"
#include "KVXechSetup.h"

namespace {

using kvxtest::MeshPtr;
using Result = KVXPolyPointMeshDistance::Result;

// Adds up the corners times their weights, so the weights are tested through the place they
// describe. The sum starts from a default point, which has to be the origin, and the result must
// name a real triangle.
KVXMathPoint ClosestPoint(const KVXIPolyMesh& iMesh, const Result& iResult) {
  KVXMathPoint p[3];
  EXPECT_EQ(iMesh.GetTrianglePositions(iResult.triangle, p), KVX_S_OK);
  KVXMathPoint q;
  for (int i = 0; i < 3; ++i)
    q.SetCoord(q.GetX() + iResult.weights[i] * p[i].GetX(), q.GetY() + iResult.weights[i] * p[i].GetY(),
               q.GetZ() + iResult.weights[i] * p[i].GetZ());
  return q;
}

// Visits the triangles in the mesh's own order, which decides between equally close ones.
long RunOnAll(const KVXPolyPointMeshDistance& iDistance, const KVXMathPoint& iPoint, const KVXIPolyMesh& iMesh,
              Result& oResult) {
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(iMesh.GetTriangleIterator());
  return iDistance.Run(iPoint, iMesh, *it, oResult);
}

// Two triangles of the unit square in z = 0, (1, 2, 3) and (1, 3, 4), sharing
// the diagonal bar 1-3.
MeshPtr Square() {
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
}

// location is 0 inside the triangle, 1 to 3 on the bar first-second, second-third or first-third,
// and 4 to 6 at the first, second or third corner. It counts in the corner order of the reported
// triangle: vertex 4 is the third corner of triangle 2, hence 6.
struct QueryCase {
  std::string name;
  KVXMathPoint query;
  int triangle;
  int location;
  KVXMathPoint closest;
};

class SquareQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(SquareQueries, TriangleLocationAndClosestPoint) {
  const QueryCase& c = GetParam();
  MeshPtr mesh = Square();
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  ASSERT_EQ(RunOnAll(distance, c.query, *mesh, r), KVX_S_OK);
  EXPECT_EQ(r.triangle, c.triangle);
  EXPECT_EQ(r.location, c.location);
  // The result is a squared distance, so it is compared with the square.
  EXPECT_NEAR(r.distance, c.query.SquareDistanceTo(c.closest), 1e-12);
  EXPECT_NEAR(ClosestPoint(*mesh, r).DistanceTo(c.closest), 0.0, 1e-12);

  // The accelerator finds the same distance (of two equally close triangles
  // it may report the other).
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh->GetTriangleIterator());
  std::unique_ptr<KVXPolyPointMeshDistanceAccelerator> accelerator(KVXPolyPointMeshDistanceAccelerator::New(*mesh, *it));
  ASSERT_TRUE(accelerator);
  Result a;
  ASSERT_EQ(distance.Run(c.query, *accelerator, a), KVX_S_OK);
  EXPECT_EQ(a.distance, r.distance);
  // A location is tied to its triangle, so it can be compared only if both searches chose the same
  // one. The shared diagonal is bar 3 of triangle 1 but bar 1 of triangle 2.
  if (a.triangle == r.triangle) {
    EXPECT_EQ(a.location, r.location);
  }
}

// In FarAway, for example, the closest point of the square is (1, 1, 0), vertex 3. It is the third
// corner of triangle 1 and the second of triangle 2; triangle 1 comes first, so the answer is 1
// with location 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquareQueries,
    testing::Values(QueryCase{"InsideFirst", {0.7, 0.2, 1}, 1, 0, {0.7, 0.2, 0}},
                    QueryCase{"InsideSecond", {0.2, 0.7, -1}, 2, 0, {0.2, 0.7, 0}},
                    QueryCase{"BarFirstSecond", {0.5, -1, 0}, 1, 1, {0.5, 0, 0}},
                    QueryCase{"BarSecondThird", {2, 0.5, 0}, 1, 2, {1, 0.5, 0}},
                    QueryCase{"BarSecondThirdOfSecond", {0.5, 2, 0}, 2, 2, {0.5, 1, 0}},
                    QueryCase{"BarFirstThirdOfSecond", {-1, 0.5, 0}, 2, 3, {0, 0.5, 0}},
                    QueryCase{"CornerFirst", {-1, -1, 0}, 1, 4, {0, 0, 0}},
                    QueryCase{"CornerSecond", {2, -1, 1}, 1, 5, {1, 0, 0}},
                    QueryCase{"CornerFourth", {-1, 2, 1}, 2, 6, {0, 1, 0}},
                    QueryCase{"FarAway", {100, 200, 300}, 1, 6, {1, 1, 0}},
                    // On the shared diagonal both triangles are at the same
                    // distance: the first in iterator order is reported.
                    QueryCase{"EquidistantFromTwo", {0.4, 0.4, 2}, 1, 3, {0.4, 0.4, 0}},
                    QueryCase{"SharedCorner", {1.5, 1.5, 0}, 1, 6, {1, 1, 0}}),
    [](const testing::TestParamInfo<QueryCase>& i) { return i.param.name; });

TEST(KVXPolyPointMeshDistance, EqualDistanceKeepsIteratorOrder) {
  MeshPtr mesh = Square();
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  // The reversed list makes triangle 2 win the tie that goes to triangle 1 in the mesh's order: a
  // later triangle has to be strictly closer to replace the one kept.
  KVXRawCollint order{2, 1};
  KVXPolyListTriangleIterator it(order);
  Result r;
  ASSERT_EQ(distance.Run({0.4, 0.4, 2}, *mesh, it, r), KVX_S_OK);
  EXPECT_EQ(r.triangle, 2);
}

TEST(KVXPolyPointMeshDistance, EmptyIteratorGivesOneAndResetResult) {
  MeshPtr mesh = Square();
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  // Leftovers as from an earlier run, to show which fields Run resets.
  r.triangle = 5;
  r.distance = 3.0;
  r.location = 2;
  r.weights[0] = 0.25;  // weights are not reset
  KVXRawCollint none;
  KVXPolyListTriangleIterator it(none);
  // Finding nothing is not an error, so a caller that looks only for negative codes would take
  // this for a success.
  EXPECT_EQ(distance.Run({0, 0, 0}, *mesh, it, r), KVX_S_FALSE);
  EXPECT_EQ(r.triangle, 0);
  EXPECT_EQ(r.distance, -1.0);
  EXPECT_EQ(r.location, 7);
  EXPECT_EQ(r.weights[0], 0.25);
  // Never set in this test, so 2.0 is the value a new Result starts with. It lies outside the 0 to
  // 1 range of real weights.
  EXPECT_EQ(r.weights[1], 2.0);
}

// A mesh that offers no vertex-position layer.
class NoPositionLayer : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }
};

TEST(KVXPolyPointMeshDistance, MeshWithoutPositionLayerGivesOne) {
  // The square still has its two triangles, so the empty result comes from the absent layer alone.
  NoPositionLayer mesh(Square());
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  r.triangle = 2;
  EXPECT_EQ(RunOnAll(distance, {0.7, 0.2, 1}, mesh, r), KVX_S_FALSE);
  EXPECT_EQ(r.triangle, 0);
  EXPECT_EQ(r.distance, -1.0);
  EXPECT_EQ(r.location, 7);
}

TEST(KVXPolyPointMeshDistance, FailureOnLastTriangleWinsOverKeptResult) {
  MeshPtr mesh = Square();
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  // 99 is no triangle: reading it fails.
  KVXRawCollint lastFails{1, 99};
  KVXPolyListTriangleIterator it(lastFails);
  // The code returned is that of the last triangle visited, so a failure there is reported
  // although triangle 1 was measured and kept.
  const long code = distance.Run({0.7, 0.2, 1}, *mesh, it, r);
  EXPECT_LT(code, 0);
  EXPECT_EQ(r.triangle, 1);  // the result still holds the triangle kept before

  // With the bad index first, the success of triangle 1 replaces the failure. KVX_S_OK therefore
  // does not mean that every triangle could be read.
  KVXRawCollint firstFails{99, 1};
  it.Begin(firstFails);
  EXPECT_EQ(distance.Run({0.7, 0.2, 1}, *mesh, it, r), KVX_S_OK);
  EXPECT_EQ(r.triangle, 1);
}

TEST(KVXPolyPointMeshDistance, NonFiniteQueryFails) {
  MeshPtr mesh = Square();
  KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  Result r;
  EXPECT_EQ(RunOnAll(distance, {std::numeric_limits<double>::quiet_NaN(), 0, 0}, *mesh, r), KVX_E_INVALIDARG);
  EXPECT_EQ(r.triangle, 0);
}

// Records the order of the notifications.
class RecordingObserver : public KVXPolyPointMeshDistanceObserver {
 public:
  // The log and the flag belong to the test and must outlive the observer, whose destructor still
  // writes to the flag.
  explicit RecordingObserver(std::vector<std::string>& ioLog, bool* ioDeleted = nullptr)
      : _log(ioLog), _deleted(ioDeleted) {}
  ~RecordingObserver() override {
    if (_deleted) *_deleted = true;
  }
  void ReactToFirstTolerance(double) override { _log.push_back("first"); }
  void ReactToSecondTolerance(double) override { _log.push_back("second"); }
  void ReactToSetPoint(const KVXMathPoint&) override { _log.push_back("point"); }
  void ReactToSetMesh(const KVXIPolyMesh&) override { _log.push_back("mesh"); }
  void ReactToResult(const KVXPolyPointMeshDistance::Result& r) override {
    // The triangle number goes into the entry to show that the result is already filled in when it
    // is announced.
    _log.push_back("result " + std::to_string(r.triangle));
  }
  void ReactToRunStart() override { _log.push_back("start"); }
  void ReactToRunEnd() override { _log.push_back("end"); }
  void ReactToDestruction() override { _log.push_back("destruction"); }

 private:
  std::vector<std::string>& _log;
  bool* _deleted;
};

TEST(KVXPolyPointMeshDistance, ObserverOrderAndOwnership) {
  MeshPtr mesh = Square();
  std::vector<std::string> log;
  bool deleted = false;
  // Lives on the stack, so the distance object must not delete it.
  RecordingObserver observer(log, &deleted);
  {
    KVXPolyPointMeshDistance distance(1e-3, 1e-8);
    distance.SetObserver(&observer);
    EXPECT_EQ(distance.GetObserver(), &observer);
    Result r;
    RunOnAll(distance, {0.7, 0.2, 1}, *mesh, r);
    // The result is announced after the end of the run, not before it.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "point", "mesh", "end", "result 1"}));
    log.clear();
    {
      KVXPolyPointMeshDistance copy(distance);
      EXPECT_EQ(copy.GetObserver(), &observer);
    }
    EXPECT_FALSE(deleted);
    // Drops whatever the copy logged, so that the check after the block sees only the destruction
    // of the original.
    log.clear();
  }
  // The caller's observer is told of the destruction but stays its caller's.
  EXPECT_EQ(log, (std::vector<std::string>{"destruction"}));
  EXPECT_FALSE(deleted);
}

// With playback on, the record/replay hook owns the observer: the destructor
// deletes it.
TEST(KVXPolyPointMeshDistance, PlaybackHandsTheObserverToTheHook) {
  std::vector<std::string> log;
  bool deleted = false;
  // The switches are global, so their values are saved here and put back for the tests that
  // follow.
  const bool wasPlayback = KVXechSetup::_IsPlayBackActivated;
  const unsigned int wasDomains = KVXechSetup::_Domains;
  {
    KVXPolyPointMeshDistance distance(1e-3, 1e-8);
    distance.SetObserver(new RecordingObserver(log, &deleted));
    // Turned on after SetObserver: what counts is the state at the moment the distance object is
    // destroyed.
    KVXechSetup::_IsPlayBackActivated = true;
    KVXechSetup::_Domains = 2;
  }
  // Restored only after the block, because the destructor runs at its closing brace and needs
  // playback on.
  KVXechSetup::_IsPlayBackActivated = wasPlayback;
  KVXechSetup::_Domains = wasDomains;
  EXPECT_TRUE(deleted);
  // The observer is told of the destruction before it is deleted.
  EXPECT_EQ(log, (std::vector<std::string>{"destruction"}));
}

// The target of an assignment shares the source's observer: with playback on,
// only the source hands it to the hook, so it is deleted once, by the source.
TEST(KVXPolyPointMeshDistance, AssignedObserverIsDeletedOnlyByItsOwner) {
  std::vector<std::string> log;
  bool deleted = false;
  const bool wasPlayback = KVXechSetup::_IsPlayBackActivated;
  const unsigned int wasDomains = KVXechSetup::_Domains;
  {
    KVXPolyPointMeshDistance source(1e-3, 1e-8);
    source.SetObserver(new RecordingObserver(log, &deleted));
    KVXechSetup::_IsPlayBackActivated = true;
    KVXechSetup::_Domains = 2;
    {
      // Starts with other tolerances, so that the check below shows the assignment replacing them.
      KVXPolyPointMeshDistance target(1e-4, 1e-9);
      target = source;
      EXPECT_EQ(target.GetObserver(), source.GetObserver());
      EXPECT_EQ(target.GetFirstTolerance(), 1e-3);
    }
    // The target has been destroyed with playback on, yet the observer has to survive for the
    // source.
    EXPECT_FALSE(deleted);
  }
  KVXechSetup::_IsPlayBackActivated = wasPlayback;
  KVXechSetup::_Domains = wasDomains;
  EXPECT_TRUE(deleted);
  // One entry comes from the target and one from the source, which then deletes the observer.
  EXPECT_EQ(log, (std::vector<std::string>{"destruction", "destruction"}));
}

}  // namespace
