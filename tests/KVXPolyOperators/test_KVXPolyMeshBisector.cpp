/*
 * Runs a longest-bar bisection on small meshes whose midpoints can be worked out by hand, then on
 * larger ones where the topology must survive. A run on one triangle cuts its longest bar; if the
 * neighbour across that bar has a longer one, the neighbour is cut there first. Filters that
 * refuse bars, a calculator that places the new vertex and wrapped meshes that withhold or watch a
 * layer steer the run. Several tests end on a reference count of 1, which shows that the run gave
 * back what it took.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "KVXPolyMeshBisector.h"
#include "KVXTestConformity.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

// The return code is dropped, so a failed read shows up only as a wrong position in the caller's
// check.
KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

void ExpectSound(const KVXIPolyMesh& iMesh) {
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  EXPECT_EQ(kvxtest::CheckConforming(iMesh), "");
}

// A regular tetrahedron: every bar exactly sqrt(8) long in floating point too.
// Around vertex 4 each face lists 4 first and the next ring vertex second, so
// each face's bar 0 is the bar it shares with the face before it: the longest
// bars lead around the vertex in a ring.
kvxtest::MeshPtr RegularTetrahedronRing() {
  return kvxtest::MakeMesh({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                           {{4, 1, 2}, {4, 2, 3}, {4, 3, 1}, {1, 3, 2}});
}

TEST(KVXPolyMeshBisector, EqualBarsSplitBarZero) {
  // The three bars tie at squared length 8. The corner list starts at vertex 2, so bar 0 is (2,
  // 3): the tie is settled by corner order and not by the lowest vertex numbers, which would give
  // (1, 2).
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}}, {{2, 3, 1}});
  KVXPolyMeshBisector bisector;
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  ASSERT_EQ(mesh->GetNbTriangles(), 2);
  const KVXMathPoint p = Position(*mesh, 4);
  EXPECT_EQ(p.GetX(), 0.0);  // middle of vertices 2 and 3
  EXPECT_EQ(p.GetY(), 0.0);
  EXPECT_EQ(p.GetZ(), -1.0);
  ExpectSound(*mesh);
}

TEST(KVXPolyMeshBisector, BoundaryBarIsSplitAtOnce) {
  // Right triangle, hypotenuse (2, 3) on the border.
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  KVXPolyMeshBisector bisector;
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(Position(*mesh, 4).DistanceTo(KVXMathPoint(2, 2, 0)), 0.0);
  ExpectSound(*mesh);
  EXPECT_EQ(mesh->GetRefCount(), 1u);  // no observer (holding layers) left behind
}

TEST(KVXPolyMeshBisector, SharedLongestBarSplitsBothWithOneVertex) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(1, 2.0);  // one square, two triangles
  KVXPolyMeshBisector bisector;
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  // Each triangle is cut in two, yet the vertices grow only from 4 to 5. A midpoint made
  // separately for each side would leave a crack along the diagonal.
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_EQ(mesh->GetNbVertices(), 5);
  EXPECT_EQ(Position(*mesh, 5).DistanceTo(KVXMathPoint(1, 1, 0)), 0.0);
  ExpectSound(*mesh);
}

TEST(KVXPolyMeshBisector, NeighbourWithAnotherLongestBarIsSplitFirst) {
  // t = (1, 2, 3): longest bar (1, 2), 4 long. Its neighbour u = (2, 1, 4) has
  // the longer bar (4, 2): u is cut there first, then (1, 2).
  kvxtest::MeshPtr mesh =
      kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {-3, -2, 0}}, {{1, 2, 3}, {2, 1, 4}});
  KVXPolyMeshBisector bisector;
  // Bar (4, 2) has squared length 49 + 4 = 53 against 16 for (1, 2). Cutting it leaves (2, 1, 5)
  // next to t, and in that triangle (1, 2) is the longest bar, so the second cut can take both
  // sides at once.
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 6);
  EXPECT_EQ(Position(*mesh, 5).DistanceTo(KVXMathPoint(0.5, -1, 0)), 0.0);  // middle of (4, 2)
  EXPECT_EQ(Position(*mesh, 6).DistanceTo(KVXMathPoint(2, 0, 0)), 0.0);     // middle of (1, 2)
  // The border cut of u adds one triangle and the cut of the shared bar adds two: 2 + 1 + 2 = 5.
  EXPECT_EQ(mesh->GetNbTriangles(), 5);
  ExpectSound(*mesh);
}

TEST(KVXPolyMeshBisector, RingOfEqualLongestBarsEnds) {
  kvxtest::MeshPtr mesh = RegularTetrahedronRing();
  KVXPolyMeshBisector bisector;
  // Bar 0 of (4, 1, 2) leads to (4, 3, 1), whose bar 0 leads to (4, 2, 3), whose bar 0 leads back
  // to (4, 1, 2). A walk that went on to the neighbour's bar 0 on a tie would never return.
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  ExpectSound(*mesh);
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(*mesh);
  EXPECT_TRUE(stats.IsClosed());
  EXPECT_EQ(stats.EulerCharacteristic(), 2);
  EXPECT_GT(mesh->GetNbTriangles(), 4);
}

// Counts the calls per bar and refuses the listed calls.
class ScriptedFilter : public KVXPolyMeshBisector::BarFilter {
 public:
  bool IsBarToSplit(KVXIPolyMesh&, int iVertex1, int iVertex2, double) override {
    // Ordering the ends gives a bar one key whichever way it is walked. std::minmax returns
    // references to the two by-value parameters, which live until the function returns;
    // temporaries as arguments would leave them dangling.
    const auto bar = std::minmax(iVertex1, iVertex2);
    const int call = ++calls[bar];
    const auto it = refuseFrom.find(bar);
    // The refusal holds from the stored call onwards: with refuseFrom 2, call 1 passes since 1 <
    // 2, and calls 2, 3 and so on are refused. A bar with no entry is accepted.
    return it == refuseFrom.end() || call < it->second;
  }
  std::map<std::pair<int, int>, int> calls;
  std::map<std::pair<int, int>, int> refuseFrom;  // bar -> first call refused
};

TEST(KVXPolyMeshBisector, RefusedBarStopsTheChain) {
  // The same two triangles as in the neighbour test: cutting (1, 2) first needs a cut of (2, 4).
  // Each case needs its own mesh because the second one changes it.
  const auto make = [] {
    return kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {-3, -2, 0}}, {{1, 2, 3}, {2, 1, 4}});
  };
  {
    SCOPED_TRACE("the neighbour's bar refused: nothing is split");
    kvxtest::MeshPtr mesh = make();
    ScriptedFilter filter;
    filter.refuseFrom[{2, 4}] = 1;
    KVXPolyMeshBisector bisector(nullptr, &filter);
    // A refusal is reported with the success code KVX_S_FALSE, not as a failure.
    EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_FALSE);
    EXPECT_EQ(mesh->GetNbTriangles(), 2);
    EXPECT_EQ(mesh->GetNbVertices(), 4);
    EXPECT_EQ(mesh->GetRefCount(), 1u);
  }
  {
    SCOPED_TRACE("the asked bar refused on its second look: the neighbour's split stays");
    kvxtest::MeshPtr mesh = make();
    ScriptedFilter filter;
    // The first question about (1, 2) is accepted and leads on to the neighbour. Once (2, 4) is
    // cut, the filter is asked about (1, 2) again and refuses, so one vertex and one triangle have
    // been added by then.
    filter.refuseFrom[{1, 2}] = 2;
    KVXPolyMeshBisector bisector(nullptr, &filter);
    EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_FALSE);
    EXPECT_EQ(mesh->GetNbVertices(), 5);
    EXPECT_EQ(mesh->GetNbTriangles(), 3);
    // The inner parentheses are needed: the preprocessor would take the comma inside the braces as
    // a separator between macro arguments.
    EXPECT_EQ((filter.calls[{1, 2}]), 2);
    ExpectSound(*mesh);
    EXPECT_EQ(mesh->GetRefCount(), 1u);
  }
}

TEST(KVXPolyMeshBisector, LengthFilterAcceptsTheExactLength) {
  // Hypotenuse exactly 5 long (squared 25 in floating point).
  for (const double length : {5.0, 5.000001}) {
    SCOPED_TRACE(length);
    kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
    KVXPolyMeshBisector::BarFilter* filter = KVXPolyMeshBisector::NewBarLengthFilter(length);
    KVXPolyMeshBisector bisector(nullptr, filter);
    const long result = bisector.Run(*mesh, 1);
    // The caller owns the filter that NewBarLengthFilter returns, and the bisector keeps using it
    // during Run, so it can be deleted only after the run.
    delete filter;
    EXPECT_EQ(result, length == 5.0 ? KVX_S_OK : KVX_S_FALSE);
    EXPECT_EQ(mesh->GetNbTriangles(), length == 5.0 ? 2 : 1);
  }
}

TEST(KVXPolyMeshBisector, NewVertexNormalIsTheNormalisedMeanOfTheEnds) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  ASSERT_GE(mesh->CreateVertexNormalLayer(), 0);
  KVXIPolySurfaceVertexNormalLayer* normals = mesh->GetVertexNormalLayer();
  ASSERT_NE(normals, nullptr);
  normals->Set(1, 0, 0, 1);
  normals->Set(2, 2, 0, 0);  // not unit: the mean is taken of the vectors as stored
  normals->Set(3, 0, 1, 0);
  KVXPolyMeshBisector bisector;
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  // The same layer pointer serves before and after the split, so the layer must have grown to take
  // in vertex 4.
  KVXMathVector n;
  normals->Get(4, n);
  // The ends of the cut bar hold (2, 0, 0) and (0, 1, 0), with mean (1, 0.5, 0) and unit vector
  // (2, 1, 0) / sqrt(5). Unit vectors taken first would give (1, 1, 0) / sqrt(2).
  const double s = 1.0 / std::sqrt(5.0);
  EXPECT_NEAR(n.GetX(), 2 * s, 1e-12);
  EXPECT_NEAR(n.GetY(), s, 1e-12);
  EXPECT_NEAR(n.GetZ(), 0.0, 1e-12);
  normals->Release();
}

// A normal layer that forwards to the mesh's own, counts the writes made
// through it and answers its check of a vector with a given code.
class CheckingNormals : public KVXIPolySurfaceVertexNormalLayer {
 public:
  // Takes over the caller's reference on iInner and gives it back in the destructor. ioWrites is
  // borrowed, so the counter must outlive this layer.
  CheckingNormals(KVXIPolySurfaceVertexNormalLayer* iInner, KVXResult iCheck, int* ioWrites)
      : _inner(iInner), _check(iCheck), _writes(ioWrites) {}
  KVXResult Get(int v, KVXMathVector& o) const override { return _inner->Get(v, o); }
  KVXResult Set(int v, double x, double y, double z) override {
    ++*_writes;
    return _inner->Set(v, x, y, z);
  }
  KVXResult CheckVector(const KVXMathVector&) const override { return _check; }

 protected:
  ~CheckingNormals() override { _inner->Release(); }

 private:
  KVXIPolySurfaceVertexNormalLayer* _inner;
  KVXResult _check;
  int* _writes;
};

class MeshWithCheckingNormals : public kvxtest::ForwardingMesh {
 public:
  MeshWithCheckingNormals(kvxtest::MeshPtr iMesh, KVXResult iCheck) : ForwardingMesh(std::move(iMesh)), _check(iCheck) {}
  // Each call makes a new wrapper, so the write count lives in the mesh, where it outlasts the
  // single layers and adds up over them.
  KVXIPolySurfaceVertexNormalLayer* GetVertexNormalLayer() override {
    KVXIPolySurfaceVertexNormalLayer* inner = ForwardingMesh::GetVertexNormalLayer();
    return inner ? new CheckingNormals(inner, _check, &writes) : nullptr;
  }
  int writes = 0;

 private:
  KVXResult _check;
};

TEST(KVXPolyMeshBisector, ANormalLayerThatCannotHoldTheZeroVectorGetsNoNormal) {
  struct Case {
    const char* name;
    KVXResult check;
    bool written;
  };
  // KVX_S_FALSE is a success code too, but it must not be enough for a write: only KVX_S_OK lets
  // the normal through.
  const Case cases[] = {{"holds it", KVX_S_OK, true}, {"second success", KVX_S_FALSE, false}, {"fails", KVX_E_FAIL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr inner = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
    ASSERT_GE(inner->CreateVertexNormalLayer(), 0);
    KVXIPolySurfaceVertexNormalLayer* normals = inner->GetVertexNormalLayer();
    normals->Set(1, 0, 0, 1);
    normals->Set(2, 2, 0, 0);
    normals->Set(3, 0, 1, 0);
    kvxtest::RefPtr<MeshWithCheckingNormals> mesh(new MeshWithCheckingNormals(kvxtest::MeshPtr::Share(inner.get()), c.check));
    KVXPolyMeshBisector bisector;
    EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
    // The split itself must go ahead whatever the layer answers; the check decides only whether a
    // normal is written.
    ASSERT_TRUE(inner->IsVertex(4));
    // The splitter writes the new vertex's normal through the layer it kept.
    EXPECT_EQ(mesh->writes, c.written ? 1 : 0);
    EXPECT_EQ(Position(*inner, 4).DistanceTo(KVXMathPoint(2, 2, 0)), 0.0);
    normals->Release();
  }
}

class OffsetCalculator : public KVXPolyMeshBisector::SplitVertexCalculator {
 public:
  void CalculateSplitVertex(KVXIPolySurfaceVertexPositionLayer& iLayer, int iVertex1, int iVertex2,
                            KVXMathPoint& oPoint) override {
    KVXMathPoint a, b;
    iLayer.Get(iVertex1, a);
    iLayer.Get(iVertex2, b);
    // The weights are uneven and z is fixed at 1, so the point can't be mistaken for the plain
    // midpoint (2, 2, 0).
    oPoint = KVXMathPoint(0.25 * a.GetX() + 0.75 * b.GetX(), 0.25 * a.GetY() + 0.75 * b.GetY(), 1.0);
    ++calls;
  }
  int calls = 0;
};

TEST(KVXPolyMeshBisector, CalculatorPlacesTheNewVertex) {
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  OffsetCalculator calculator;
  KVXPolyMeshBisector bisector(nullptr, nullptr, &calculator);
  EXPECT_EQ(bisector.Run(*mesh, 1), KVX_S_OK);
  EXPECT_EQ(calculator.calls, 1);
  // 0.25 * (4, 0) + 0.75 * (0, 4) = (1, 3), so the calculator was given the ends in the order 2,
  // 3; the other order would give (3, 1).
  EXPECT_EQ(Position(*mesh, 4).DistanceTo(KVXMathPoint(1, 3, 1)), 0.0);
  EXPECT_EQ(mesh->GetRefCount(), 1u);
}

class NoWritablePositions : public kvxtest::ForwardingMesh {
 public:
  using ForwardingMesh::ForwardingMesh;
  KVXIPolySurfaceVertexPositionLayer* GetVertexPositionLayer() override { return nullptr; }
};

TEST(KVXPolyMeshBisector, FailuresAndMissingInputs) {
  kvxtest::MeshPtr inner = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  KVXPolyMeshBisector bisector;
  {
    NoWritablePositions mesh(kvxtest::MeshPtr::Share(inner.get()));
    EXPECT_EQ(bisector.Run(mesh, 1), KVX_S_FALSE);  // no layer to pass
    // The layer comes from the inner mesh because the wrapper hands out none. Passing it
    // explicitly takes the run past the first check and on to the splitter.
    KVXIPolySurfaceVertexPositionLayer* layer = inner->GetVertexPositionLayer();
    KVXIPolySurfaceVertexFacetNeighborhood* around = mesh.GetVertexFacetNeighborhood();
    EXPECT_EQ(bisector.Run(mesh, *layer, *around, 1), KVX_E_FAIL);  // the splitter cannot write
    around->Release();
    layer->Release();
  }
  EXPECT_EQ(inner->GetNbTriangles(), 1);
  EXPECT_LT(bisector.Run(*inner, 7), 0);  // no such triangle
  EXPECT_EQ(inner->GetNbTriangles(), 1);
  EXPECT_EQ(inner->GetRefCount(), 1u);
}

TEST(KVXPolyMeshBisector, RepeatedRefinementStaysConforming) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
  };
  Case cases[] = {{"grid", kvxtest::Grid(6)}, {"sphere", kvxtest::Icosphere(1)}, {"torus", kvxtest::Torus(8, 5)},
                  {"strip", kvxtest::Strip(40)}, {"book", kvxtest::BarSharedByThree()}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXIPolyMesh& mesh = *c.mesh;
    const kvxtest::MeshStats before = kvxtest::ComputeStats(mesh);
    KVXPolyMeshBisector bisector;
    // Every third triangle, three rounds, some long gone or already cut.
    for (int round = 0; round < 3; ++round) {
      // Read before the loop, so triangles appended by this round's cuts are not visited until a
      // later round.
      const int last = mesh.GetMaxTriangleIndex();
      // The start moves with the round: 1, 4, 7, then 2, 5, 8, then 3, 6, 9.
      for (int t = 1 + round; t <= last; t += 3)
        if (mesh.IsTriangle(t)) {
          EXPECT_GE(bisector.Run(mesh, t), 0);
        }
      ExpectSound(mesh);
    }
    const kvxtest::MeshStats after = kvxtest::ComputeStats(mesh);
    EXPECT_GT(after.nbTriangles, before.nbTriangles);
    // A cut adds vertices, bars and triangles but may not open, close or join anything, so these
    // counts must come out as they went in.
    EXPECT_EQ(after.EulerCharacteristic(), before.EulerCharacteristic());
    EXPECT_EQ(after.nbComponents, before.nbComponents);
    EXPECT_EQ(after.nbBoundaryComponents, before.nbBoundaryComponents);
    EXPECT_EQ(after.nbMisorientedBars, 0);
    EXPECT_NEAR(kvxtest::SurfaceArea(mesh), kvxtest::SurfaceArea(*kvxtest::Subdivided(mesh, 0)), 1e-9);
  }
}

}  // namespace
