/*
 * Refines small meshes by bisection and checks the result code, the triangles made and the
 * soundness of the mesh. A run can take a filter that refuses bars, a calculator that places the
 * new vertex, and a map that it fills with the children of split triangles. KVX_S_OK means that
 * something was split, KVX_S_FALSE that nothing was and nothing failed; an error is reported even
 * when other triangles were split. A level stored under the key "bid", read through a
 * configuration, selects the older engine. The last test covers these levels alone.
 */
#include <gtest/gtest.h>

#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXTestConformity.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

void ExpectSound(const KVXIPolyMesh& iMesh) {
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  EXPECT_EQ(kvxtest::CheckConforming(iMesh), "");
}

// Drops the answer of GetChildren, so callers look at the size of the list instead.
KVXRawCollint Children(const KVXPolyRefineMap& iMap, int iTriangle) {
  KVXRawCollint children;
  iMap.GetChildren(iTriangle, children);
  return children;
}

// Asks for the older engine while it lives.
class OlderLevel {
 public:
  OlderLevel() : _configuration(new KVXSoftwareConfiguration()) {
    // The level is stored under the key and not in this configuration object, so it would reach
    // later tests if the destructor did not reset it. One step below Optimization1 is enough to
    // get the older engine.
    KVXSetGMQLevel("bid", KVXGMQVersionLevel_SurfaceSimplification_Optimization1 - 1);
  }
  ~OlderLevel() {
    KVXResetGMQLevel("bid");
    _configuration->Release();
  }
  KVXSoftwareConfiguration* Get() const { return _configuration; }

 private:
  KVXSoftwareConfiguration* _configuration;
};

// Refuses every bar but counts the questions, so a test can tell that the filter was asked at all.
class RefuseAll : public KVXPolyLocalBisectionRefineOper::BarFilter {
 public:
  bool IsBarToSplit(int, int) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

// Accepts the first bars it is asked about, then refuses every other.
class AcceptFirst : public KVXPolyLocalBisectionRefineOper::BarFilter {
 public:
  explicit AcceptFirst(int iAccepted) : _left(iAccepted) {}
  // Compares before counting down: starting from 1, the first bar sees 1 > 0 and is accepted, the
  // second sees 0 > 0 and is refused. Starting from 0 refuses every bar.
  bool IsBarToSplit(int, int) override { return _left-- > 0; }

 private:
  int _left;
};

TEST(KVXPolyLocalBisectionRefineOper, AFailureOrASplitIsNotHiddenByTheTrianglesAfterIt) {
  using Edit = kvxtest::EditFailingMesh::Edit;
  struct Case {
    const char* name;
    int splitsBefore;  // SplitBar calls that pass before one is refused; -1: none refused
    int accepted;      // bars the filter accepts; -1: no filter
    KVXResult expected;
    int newTriangles;
  };
  // Triangles 1 and 20 of a 4 x 4 grid lie far apart; each is split with its
  // neighbour across its diagonal (one split, two new triangles).
  const Case cases[] = {{"failure, then a split", 0, -1, KVX_E_OUTOFMEMORY, 2},
                        {"split, then a failure", 1, -1, KVX_E_OUTOFMEMORY, 2},
                        {"split, then a refused bar", -1, 1, KVX_S_OK, 2},
                        {"both bars refused", -1, 0, KVX_S_FALSE, 0},
                        {"both split", -1, -1, KVX_S_OK, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(kvxtest::Grid(4)));
    const int nbT = mesh->GetNbTriangles();
    // Only one split is refused, so in the first case triangle 1 fails and triangle 20 is still
    // split.
    if (c.splitsBefore >= 0) mesh->FailAfter(Edit::SplitBar, c.splitsBefore, KVX_E_OUTOFMEMORY, 1);
    AcceptFirst filter(c.accepted);
    KVXPolyLocalBisectionRefineOper op(*mesh, c.accepted >= 0 ? &filter : nullptr, nullptr);
    // The result covers the whole list and not its last triangle: an error outlasts a later split,
    // and a split outlasts a later refused bar.
    EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{1, 20}), c.expected);
    if (c.splitsBefore >= 0) {
      EXPECT_EQ(mesh->Failures(Edit::SplitBar), 1);
    }
    EXPECT_EQ(mesh->GetNbTriangles(), nbT + c.newTriangles);
    ExpectSound(*mesh);
  }
}

TEST(KVXPolyLocalBisectionRefineOper, SharedLongestBarBothListed) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older engine" : "bisector");
    kvxtest::MeshPtr mesh = kvxtest::Grid(1, 2.0);  // triangles 1 and 2 share their diagonal
    OlderLevel level;
    // The lower level is set in both passes, but an operator without a configuration gets the
    // newest level, so only the second pass runs the older engine.
    KVXPolyLocalBisectionRefineOper op(older ? level.Get() : nullptr);
    op.SetMesh(mesh.get());
    KVXPolyRefineMap map;
    map.UpdateTriangle(77, 78);  // cleared by the run
    EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{1, 2}, &map), KVX_S_OK);
    // One split of the shared diagonal cuts both triangles: 2 become 4, and the 4 corners gain one
    // vertex. The map must still list both as refined.
    EXPECT_EQ(mesh->GetNbTriangles(), 4);
    EXPECT_EQ(mesh->GetNbVertices(), 5);
    ExpectSound(*mesh);
    KVXRawCollint refined;
    map.GetRefinedTriangles(refined);
    EXPECT_EQ(refined.Size(), 2);
    for (int t : {1, 2}) {
      const KVXRawCollint children = Children(map, t);
      ASSERT_EQ(children.Size(), 2);
      for (int c : children) EXPECT_TRUE(mesh->IsTriangle(c));
    }
    EXPECT_FALSE(map.GetChildren(77, refined));
    EXPECT_EQ(mesh->GetRefCount(), 2u);  // the operator's own; nothing of the run is left
  }
}

TEST(KVXPolyLocalBisectionRefineOper, NothingLeftToRefineAnswersOne) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(1, 2.0);
  KVXPolyLocalBisectionRefineOper op(*mesh, nullptr, nullptr);
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{}), KVX_S_FALSE);
  // Triangle 2 goes with triangle 1; listed twice after it, it is skipped.
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{1, 2, 1}), KVX_S_OK);
  KVXPolyRefineMap map;
  // The mesh began with triangles 1 and 2, so 4 is a piece from the run before, and a piece can be
  // refined in turn.
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{4}, &map), KVX_S_OK);
  EXPECT_EQ(Children(map, 4).Size(), 2);
}

TEST(KVXPolyLocalBisectionRefineOper, LengthFilterIsStrict) {
  // Hypotenuse exactly 5 long.
  for (const double length : {5.0, 4.999999}) {
    SCOPED_TRACE(length);
    kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
    KVXPolyLocalBisectionRefineOper::BarFilter* filter =
        KVXPolyLocalBisectionRefineOper::NewBarLengthFilter(*mesh, length);
    ASSERT_NE(filter, nullptr);
    {
      // The inner scope ends the operator before the filter it was given is deleted and before the
      // mesh's references are counted.
      KVXPolyLocalBisectionRefineOper op(*mesh, filter, nullptr);
      // Sides 3 and 4 give sqrt(9 + 16) = 5. A bar must be longer than the limit to be split: 5 >
      // 5 fails and leaves one triangle, 5 > 4.999999 holds and gives two.
      EXPECT_EQ(op.Run(), length == 5.0 ? KVX_S_FALSE : KVX_S_OK);
    }
    // The caller owns the filter that NewBarLengthFilter makes.
    delete filter;
    EXPECT_EQ(mesh->GetNbTriangles(), length == 5.0 ? 1 : 2);
    EXPECT_EQ(mesh->GetRefCount(), 1u);
  }
}

TEST(KVXPolyLocalBisectionRefineOper, RepeatedRunsUntilTheLastTriangleIsNotSplit) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    double length;
  };
  Case cases[] = {{"grid", kvxtest::Grid(4), 0.1}, {"sphere", kvxtest::Icosphere(1), 0.3},
                  {"holes", kvxtest::SphereWithHoles(2, 3), 0.2}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kvxtest::MeshStats before = kvxtest::ComputeStats(*c.mesh);
    KVXPolyLocalBisectionRefineOper::BarFilter* filter =
        KVXPolyLocalBisectionRefineOper::NewBarLengthFilter(*c.mesh, c.length);
    KVXPolyLocalBisectionRefineOper op(*c.mesh, filter, nullptr);
    int passes = 0;
    KVXResult r = KVX_S_OK;
    // Each pass may leave bars that are still too long, so passes repeat until one splits nothing.
    // The cap of 100 keeps the test from running forever if that never happens.
    while (r == KVX_S_OK && passes < 100) {
      r = op.Run();
      ++passes;
      ExpectSound(*c.mesh);
    }
    EXPECT_EQ(r, KVX_S_FALSE);
    EXPECT_LT(passes, 100);
    // The operator was given this filter, so it must not run again after this line.
    delete filter;
    const kvxtest::MeshStats after = kvxtest::ComputeStats(*c.mesh);
    EXPECT_GT(after.nbTriangles, before.nbTriangles);
    // A split inside the mesh adds 1 vertex, 3 bars and 2 triangles, and 1 - 3 + 2 = 0; on the
    // boundary it adds 1, 2 and 1, and 1 - 2 + 1 = 0. The characteristic therefore stays the same
    // however many splits are made.
    EXPECT_EQ(after.EulerCharacteristic(), before.EulerCharacteristic());
    EXPECT_EQ(after.nbBoundaryComponents, before.nbBoundaryComponents);
    EXPECT_EQ(after.nbMisorientedBars, 0);
  }
}

TEST(KVXPolyLocalBisectionRefineOper, OlderEngineIgnoresTheFilterAndSplitsEachListedOnce) {
  OlderLevel level;
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
  const double area = kvxtest::SurfaceArea(*mesh);
  RefuseAll filter;
  KVXPolyLocalBisectionRefineOper op(level.Get());
  op.SetMesh(mesh.get());
  KVXPolyLocalBisectionRefineOper copy(op);  // holds its own reference on the configuration
  KVXPolyRefineMap map;
  const KVXRawCollint listed{1, 5, 9, 30};
  EXPECT_EQ(copy.RunOnSelectedTriangles(listed, &map), KVX_S_OK);
  EXPECT_EQ(filter.calls, 0);
  ExpectSound(*mesh);
  EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
  // The new vertices lie on the bars they split, so the pieces cover the same surface.
  EXPECT_NEAR(kvxtest::SurfaceArea(*mesh), area, 1e-12);
  for (int t : listed) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(mesh->IsTriangle(t));
    const KVXRawCollint children = Children(map, t);
    // Two is the least: a listed triangle may end up in more pieces, and the map must name those
    // that exist at the end, not ones cut again on the way.
    EXPECT_GE(children.Size(), 2);
    for (int c : children) EXPECT_TRUE(mesh->IsTriangle(c));
  }
  // Run over every triangle: the whole mesh refined once, still sound.
  const int before = mesh->GetNbTriangles();
  EXPECT_EQ(op.Run(), KVX_S_OK);
  // Every triangle gives at least two pieces, so the count at least doubles.
  EXPECT_GE(mesh->GetNbTriangles(), 2 * before);
  ExpectSound(*mesh);
}

TEST(KVXPolyLocalBisectionRefineOper, FilterAndCalculatorReachTheBisector) {
  class Lift : public KVXPolyLocalBisectionRefineOper::SplitVertexCalculator {
   public:
    // Puts the new vertex off the flat grid, where no midpoint of a bar could lie.
    void CalculateSplitVertex(int, int, KVXMathPoint& oPoint) override { oPoint = KVXMathPoint(1, 1, 3); }
  } lift;
  kvxtest::MeshPtr mesh = kvxtest::Grid(1, 2.0);
  RefuseAll refuse;
  {
    KVXPolyLocalBisectionRefineOper op(*mesh, &refuse, &lift);
    EXPECT_EQ(op.Run(), KVX_S_FALSE);
    EXPECT_GT(refuse.calls, 0);
    EXPECT_EQ(mesh->GetNbTriangles(), 2);
  }
  KVXPolyLocalBisectionRefineOper op(*mesh, nullptr, &lift);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  KVXMathPoint p;
  // The grid has 4 vertices, so the one made by the split is number 5.
  mesh->GetVertexPosition(5, p);
  EXPECT_EQ(p.DistanceTo(KVXMathPoint(1, 1, 3)), 0.0);
  // The answer is the origin and not the lifted point, so CalculateMidPoint means nothing between
  // runs.
  EXPECT_EQ(op.CalculateMidPoint(1, 2).DistanceTo(KVXMathPoint(0, 0, 0)), 0.0);  // outside a run
}

TEST(KVXPolyLocalBisectionRefineOper, MissingInputs) {
  KVXPolyLocalBisectionRefineOper noMesh;
  KVXPolyRefineMap map;
  EXPECT_EQ(noMesh.Run(), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedTriangles(KVXRawCollint{1}, &map), KVX_E_FAIL);
  kvxtest::MeshPtr mesh = kvxtest::Grid(1);
  KVXPolyLocalBisectionRefineOper op(*mesh, nullptr, nullptr);
  // A null map is an error, not a way to ask for no map; the overload without the argument does
  // that.
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{1}, nullptr), KVX_E_FAIL);
  // The cast picks the iterator overload, which a bare nullptr would not do clearly.
  EXPECT_EQ(op.RunOnSelectedTriangles(static_cast<KVXIPolyMeshTriangleIterator*>(nullptr)), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedVertices(KVXRawCollint{1}), KVX_E_FAIL);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  kvxtest::MeshPtr empty = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
  ASSERT_TRUE(empty);
  KVXPolyLocalBisectionRefineOper onEmpty(*empty, nullptr, nullptr);
  // An empty mesh is a failure, whereas an empty list on a mesh with triangles answers
  // KVX_S_FALSE.
  EXPECT_EQ(onEmpty.Run(), KVX_E_FAIL);
  // A number that is no triangle: the bisector's failure is the last result.
  EXPECT_LT(op.RunOnSelectedTriangles(KVXRawCollint{1, 40}), 0);
  // Triangle 1 was split together with its neighbour before 40 failed, and that split stays: an
  // error does not mean an unchanged mesh.
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  ExpectSound(*mesh);
  EXPECT_EQ(mesh->GetRefCount(), 2u);  // the operator's own
}

TEST(KVXSoftwareConfiguration, LevelsPerKeyDefaultToTheNewest) {
  KVXSoftwareConfiguration* configuration = new KVXSoftwareConfiguration();
  EXPECT_EQ(GetGMQLevel(configuration, "bid"), KVXGMQVersionLevel_Latest);
  KVXSetGMQLevel("bid", 3);
  EXPECT_EQ(GetGMQLevel(configuration, "bid"), 3);
  EXPECT_EQ(GetGMQLevel(configuration, "other"), KVXGMQVersionLevel_Latest);
  // The key is at 3 here, yet a null configuration still reads the newest level.
  EXPECT_EQ(GetGMQLevel(nullptr, "bid"), KVXGMQVersionLevel_Latest);
  // Removes the stored level, which would otherwise outlive this test.
  KVXResetGMQLevel("bid");
  EXPECT_EQ(GetGMQLevel(configuration, "bid"), KVXGMQVersionLevel_Latest);
  configuration->Release();
}

}  // namespace
