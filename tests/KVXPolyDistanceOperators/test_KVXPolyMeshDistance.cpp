/*
 * Checks the operator that measures, for each vertex of one mesh, the closest point of another
 * mesh. Measure runs the sequence of refinement limit, Initialize, Run and GetResult, and the
 * resulting layer is read back per vertex as squared distance, location, projection and facet.
 * Those records are compared with hand-worked cases or with a scan over all target triangles.
 * Other tests cover refused input, reuse through Reboot, the order of observer events and a layer
 * that is used after its operator is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

#include "KVXPolyMeshDistance.h"
#include "KVXPolyMeshDistanceObserver.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;
using kvxtest::RefPtr;
using Location = KVXPolyMeshDistanceLayer::Location;

// The defaults are values no valid record has, so a getter that reports success without writing
// its output is caught by later checks, such as the one for a facet of at least 1.
struct VertexResult {
  double distance = -1.0;
  Location location = Location::LocationUndefined;
  KVXMathPoint projection;
  int facet = -2;
};

// Collects the four values kept for one vertex. A failing getter is reported, and reading goes on.
VertexResult Read(const KVXPolyMeshDistanceLayer& iLayer, int iVertex) {
  VertexResult r;
  EXPECT_EQ(iLayer.GetDistance(iVertex, r.distance), KVX_S_OK);
  EXPECT_EQ(iLayer.GetLocation(iVertex, r.location), KVX_S_OK);
  EXPECT_EQ(iLayer.GetProjection(iVertex, r.projection), KVX_S_OK);
  EXPECT_EQ(iLayer.GetIdxFacet(iVertex, r.facet), KVX_S_OK);
  return r;
}

// Run is tried just when Initialize succeeded, so oCode receives the first code that is not
// KVX_S_OK. The operator is local and is destroyed on return; the caller goes on with the layer
// alone.
RefPtr<KVXPolyMeshDistanceLayer> Measure(KVXIPolyMesh& iMeasured, KVXIPolyMesh& iTarget, double iLimit = 0.0,
                                         long* oCode = nullptr) {
  KVXPolyMeshDistance distance;
  distance.SetRefinementLimit(iLimit);
  long code = distance.Initialize(&iMeasured, &iTarget);
  if (code == KVX_S_OK) code = distance.Run();
  if (oCode) *oCode = code;
  EXPECT_EQ(code, KVX_S_OK);
  return RefPtr<KVXPolyMeshDistanceLayer>(distance.GetResult());
}

// This is the mesh the records belong to. After refinement it has more vertices than the mesh that
// was passed in, so loops over records must take their range from here.
RefPtr<KVXIPolyMesh> LayerMesh(const KVXPolyMeshDistanceLayer& iLayer) {
  KVXIPolyMesh* mesh = nullptr;
  EXPECT_EQ(iLayer.GetPolyMesh(mesh), KVX_S_OK);
  return RefPtr<KVXIPolyMesh>(mesh);
}

// Brute force over every triangle of the target.
double BruteForce(const KVXMathPoint& iPoint, const KVXIPolyMesh& iTarget) {
  const KVXPolyPointMeshDistance brute(1e-3, 1e-3);
  RefPtr<KVXIPolyMeshTriangleIterator> it(iTarget.GetTriangleIterator());
  KVXPolyPointMeshDistance::Result r;
  EXPECT_EQ(brute.Run(iPoint, iTarget, *it, r), KVX_S_OK);
  return r.distance;
}

// The distance must match the scan exactly. The projection is rounded separately, so its gap gets
// a tolerance that grows with the value: 1e-9 near zero, about 1e-7 for a squared distance of 100.
void ExpectBruteForce(const KVXPolyMeshDistanceLayer& iLayer, const KVXIPolyMesh& iTarget) {
  const auto mesh = LayerMesh(iLayer);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    if (!mesh->IsVertex(v)) continue;
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    const VertexResult r = Read(iLayer, v);
    EXPECT_EQ(r.distance, BruteForce(p, iTarget)) << "vertex " << v;
    EXPECT_NE(r.location, Location::LocationUndefined) << "vertex " << v;
    EXPECT_GE(r.facet, 1);
    // The projection lies on the facet and the distance is the squared gap to it.
    EXPECT_NEAR(p.SquareDistanceTo(r.projection), r.distance, 1e-9 * (1.0 + r.distance)) << "vertex " << v;
  }
}

// The unit square in z = 0: (1, 2, 3) and (1, 3, 4).
MeshPtr Square() {
  // The triangles share the diagonal from (0, 0) to (1, 1). A closest point on it is on an edge,
  // so it counts as boundary even in the middle of the square.
  return kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
}

// One triangle per query point (tiny, so the vertex measured is its corner 1).
MeshPtr Probes(const std::vector<KVXMathPoint>& iPoints) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (const KVXMathPoint& p : iPoints) {
    // Taken before the three corners are added. Together with indices that start at 1, it makes
    // the vertex of probe i number 3 * i + 1, which the test uses to read the records.
    const int base = static_cast<int>(positions.size());
    positions.push_back(p);
    positions.emplace_back(p.GetX() + 1e-4, p.GetY(), p.GetZ() + 5.0);
    positions.emplace_back(p.GetX(), p.GetY() + 1e-4, p.GetZ() + 5.0);
    triangles.push_back({base + 1, base + 2, base + 3});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

struct ProbeCase {
  std::string name;
  KVXMathPoint point;
  double distance;
  Location location;
  KVXMathPoint projection;
};

TEST(KVXPolyMeshDistance, LocatesTheClosestPointOfEachVertex) {
  // Distances are squared. From (0.5, -2, 0) the nearest point is (0.5, 0, 0), so 2 * 2 = 4. From
  // (2, 2, 1) it is the corner (1, 1, 0), so 1 + 1 + 1 = 3.
  const ProbeCase cases[] = {
      {"on the target", {0.7, 0.2, 0.0}, 0.0, Location::LocationInside, {0.7, 0.2, 0.0}},
      {"above a triangle", {0.7, 0.2, 0.5}, 0.25, Location::LocationInside, {0.7, 0.2, 0.0}},
      {"beside a border bar", {0.5, -2.0, 0.0}, 4.0, Location::LocationBoundary, {0.5, 0.0, 0.0}},
      {"beyond a corner", {2.0, 2.0, 1.0}, 3.0, Location::LocationBoundary, {1.0, 1.0, 0.0}},
      {"over the shared diagonal", {0.5, 0.5, -1.0}, 1.0, Location::LocationBoundary, {0.5, 0.5, 0.0}},
  };
  MeshPtr target = Square();
  std::vector<KVXMathPoint> points;
  for (const ProbeCase& c : cases) points.push_back(c.point);
  MeshPtr probes = Probes(points);
  const auto layer = Measure(*probes, *target);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const VertexResult r = Read(*layer, static_cast<int>(3 * i + 1));
    EXPECT_NEAR(r.distance, cases[i].distance, 1e-12);
    EXPECT_EQ(r.location, cases[i].location);
    EXPECT_NEAR(r.projection.DistanceTo(cases[i].projection), 0.0, 1e-12);
    // On the diagonal both triangles are equally near, so either facet is accepted.
    EXPECT_TRUE(r.facet == 1 || r.facet == 2);
  }
}

// Each pair goes through the same scan. The coincident pair is two separate meshes of the same
// shape, where distances are zero and several triangles tie at each vertex. The pair with index
// gaps checks that records follow mesh indices and not a running count.
TEST(KVXPolyMeshDistance, MatchesBruteForceOnRandomAndCoincidentMeshes) {
  struct Case {
    const char* name;
    MeshPtr measured;
    MeshPtr target;
  };
  Case cases[] = {
      {"jittered sphere", kvxtest::Jittered(*kvxtest::Icosphere(3), 0.05, 3), kvxtest::Icosphere(3)},
      {"soup against torus", kvxtest::TriangleSoup(300, 2.0, 5), kvxtest::Torus(24, 12)},
      {"sphere against soup", kvxtest::Icosphere(2, 1.5), kvxtest::TriangleSoup(3000, 2.0, 7)},
      {"coincident", kvxtest::Icosphere(2), kvxtest::Icosphere(2)},
      {"zero-area sliver", kvxtest::Jittered(*kvxtest::ZeroAreaSliver(), 0.1, 2), kvxtest::ZeroAreaSliver()},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Jittered(*kvxtest::Box(3, 2, 4), 0.2, 9)),
       kvxtest::WithIndexGaps(*kvxtest::Box(4, 4, 4))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.measured && c.target);
    const auto layer = Measure(*c.measured, *c.target);
    ExpectBruteForce(*layer, *c.target);
  }
}

TEST(KVXPolyMeshDistance, LargeCoordinatesGiveFiniteDistances) {
  MeshPtr target = kvxtest::Icosphere(2, 1e8, {1e8, -1e8, 1e8});
  MeshPtr measured = kvxtest::Jittered(*target, 1e5, 4);
  const auto layer = Measure(*measured, *target);
  const auto mesh = LayerMesh(*layer);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    const VertexResult r = Read(*layer, v);
    EXPECT_TRUE(std::isfinite(r.distance));
    // Allows a move of 1e5 along each of the three axes, 3 * 1e10 when squared, plus one percent
    // for rounding at coordinates near 1e8. The vertex a point was moved from is still on the
    // target, so the closest point cannot be farther than that.
    EXPECT_LE(r.distance, 3 * 1e10 * 1.01);
    EXPECT_NE(r.location, Location::LocationUndefined);
  }
}

TEST(KVXPolyMeshDistance, RefinedCopyGetsARecordForEveryVertex) {
  MeshPtr measured = kvxtest::Icosphere(1, 1.2);
  MeshPtr target = kvxtest::Icosphere(3);
  const int before = measured->GetNbVertices();
  const auto layer = Measure(*measured, *target, 0.2);
  const auto mesh = LayerMesh(*layer);
  EXPECT_GT(mesh->GetNbVertices(), before);
  // Refinement works on a copy: the layer's mesh has grown while the caller's mesh keeps its
  // vertex count.
  EXPECT_EQ(measured->GetNbVertices(), before);
  ExpectBruteForce(*layer, *target);
}

// Refusals must leave the operator without a result and unable to run. The last block uses one
// mesh in both roles, which is accepted, and shows that Initialize works again after Reboot.
TEST(KVXPolyMeshDistance, RefusesBadInputAndASecondInitialize) {
  MeshPtr mesh = kvxtest::Cube();
  MeshPtr empty(KVXPolyMeshImpl::New());
  {
    KVXPolyMeshDistance distance;
    EXPECT_EQ(distance.Initialize(nullptr, mesh.get()), KVX_E_FAIL);
    EXPECT_EQ(distance.Initialize(mesh.get(), nullptr), KVX_E_FAIL);
    EXPECT_EQ(distance.GetResult(), nullptr);
    EXPECT_EQ(distance.Run(), KVX_E_FAIL);
  }
  {
    KVXPolyMeshDistance distance;
    EXPECT_EQ(distance.Initialize(empty.get(), mesh.get()), KVX_E_FAIL);
  }
  {
    KVXPolyMeshDistance distance;
    EXPECT_EQ(distance.Initialize(mesh.get(), empty.get()), KVX_E_FAIL);
    EXPECT_EQ(distance.Run(), KVX_E_FAIL);
  }
  {
    KVXPolyMeshDistance distance;
    ASSERT_EQ(distance.Initialize(mesh.get(), mesh.get()), KVX_S_OK);
    EXPECT_EQ(distance.Initialize(mesh.get(), mesh.get()), KVX_E_FAIL);
    distance.Reboot();
    EXPECT_EQ(distance.Initialize(mesh.get(), mesh.get()), KVX_S_OK);
    EXPECT_EQ(distance.Run(), KVX_S_OK);
  }
}

// Passes calls on to a real mesh but reports no position layer, which tests that single missing
// piece on an otherwise complete target.
class NoPositionLayer : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override { return nullptr; }
};

TEST(KVXPolyMeshDistance, RefusesNonFinitePositionsAndMissingLayers) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  // One bad coordinate in one vertex is enough for refusal, whether the mesh is the measured one
  // or the target. The code is KVX_E_INVALIDARG, unlike the KVX_E_FAIL given for a missing layer.
  for (const double value : bad) {
    SCOPED_TRACE(value);
    MeshPtr good = kvxtest::Icosphere(1);
    MeshPtr broken = kvxtest::Icosphere(1);
    broken->SetVertexPosition(5, KVXMathPoint(value, 0.0, 0.0));
    {
      KVXPolyMeshDistance distance;
      EXPECT_EQ(distance.Initialize(broken.get(), good.get()), KVX_E_INVALIDARG);
    }
    {
      KVXPolyMeshDistance distance;
      EXPECT_EQ(distance.Initialize(good.get(), broken.get()), KVX_E_INVALIDARG);
      EXPECT_EQ(distance.Run(), KVX_E_FAIL);
    }
  }
  NoPositionLayer noLayer(kvxtest::Cube());
  MeshPtr cube = kvxtest::Cube();
  KVXPolyMeshDistance distance;
  EXPECT_EQ(distance.Initialize(cube.get(), &noLayer), KVX_E_FAIL);
}

// Adds one word per event to a single string, so one comparison checks which events came, how
// often and in what order.
class RecordingObserver : public KVXPolyMeshDistanceObserver {
 public:
  void ReactToSetTolerance(const KVXTolerance&) override { events += "tolerance "; }
  void ReactToSetRefinementLimit(const double& iLimit) override { events += "limit=" + std::to_string(iLimit) + " "; }
  void ReactToSetMeshes(KVXIPolyMesh*, KVXIPolyMesh*) override { events += "meshes "; }
  void ReactToResult(KVXPolyMeshDistanceLayer*) override { events += "result "; }
  void ReactToRunStart() override { events += "start "; }
  void ReactToRunEnd() override { events += "end "; }
  void ReactToDestruction() override { events += "destruction "; }
  std::string events;
};

TEST(KVXPolyMeshDistance, TellsTheObserverAndHandsOutItsLayer) {
  // Declared before the operator's block so that it is still alive when the operator reports its
  // destruction.
  RecordingObserver observer;
  MeshPtr mesh = kvxtest::Cube();
  RefPtr<KVXPolyMeshDistanceLayer> kept;
  {
    KVXPolyMeshDistance distance;
    distance.SetObserver(&observer);
    EXPECT_EQ(distance.GetResult(), nullptr);
    // Attaching the observer reports nothing by itself. The tolerance and limit events in the
    // final string therefore come later, though this test sets neither value.
    EXPECT_EQ(observer.events, "");
    ASSERT_EQ(distance.Initialize(mesh.get(), mesh.get()), KVX_S_OK);
    ASSERT_EQ(distance.Run(), KVX_S_OK);
    kept = RefPtr<KVXPolyMeshDistanceLayer>(distance.GetResult());
    ASSERT_TRUE(kept);
  }
  // Checked after the block has closed, as the last word is written by the operator's destruction.
  // std::to_string gives six decimals, so the limit reads 0.000000.
  EXPECT_EQ(observer.events,
            "tolerance limit=" + std::to_string(0.0) + " meshes start result end destruction ");
  // The layer outlives the operator.
  const VertexResult r = Read(*kept, 1);
  // The mesh was measured against itself, so vertex 1 lies on the target and its distance is
  // exactly zero.
  EXPECT_EQ(r.distance, 0.0);
}

}  // namespace

// Member-wise copies would share what each of them releases: none is offered.
static_assert(!std::is_copy_constructible_v<KVXPolyMeshDistance> && !std::is_copy_assignable_v<KVXPolyMeshDistance>);
// Checked at compile time: making one of these types copyable stops the build of this test.
static_assert(!std::is_copy_constructible_v<KVXPolyMeshDistanceLayer> && !std::is_copy_assignable_v<KVXPolyMeshDistanceLayer>);
static_assert(!std::is_copy_constructible_v<KVXPolyMeshDistanceLayerIterator>);
static_assert(!std::is_copy_constructible_v<GenericDistanceOper_DataSet_ref>);
