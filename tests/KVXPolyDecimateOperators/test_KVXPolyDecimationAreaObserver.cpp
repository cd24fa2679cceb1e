#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "KVXPolyBody.h"
#include "KVXPolyDecimationAreaObserver.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;

// A flat 5 x 3 rectangle in z = 0 (area 15, every triangle area exact):
// bottom vertices 1..6 at (0..5, 0), top vertices 7..12 at (0..5, 3).
MeshPtr Rectangle() {
  std::vector<KVXMathPoint> p;
  for (int i = 0; i <= 5; ++i) p.emplace_back(i, 0, 0);
  for (int i = 0; i <= 5; ++i) p.emplace_back(i, 3, 0);
  std::vector<std::array<int, 3>> t;
  for (int c = 0; c < 5; ++c) {
    t.push_back({1 + c, 2 + c, 8 + c});
    t.push_back({1 + c, 8 + c, 7 + c});
  }
  return kvxtest::MakeMesh(p, t);
}

// Total area of a mesh with the vertices a and b placed at iPoint.
double AreaWithMoved(const KVXIPolyMesh& iMesh, int a, int b, const KVXMathPoint& iPoint) {
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  double area = 0;
  for (int i = 1; i <= triangles.Size(); ++i) {
    int v[3];
    iMesh.GetTriangle(triangles[i], v);
    KVXMathPoint p[3];
    for (int k = 0; k < 3; ++k) {
      if (v[k] == a || v[k] == b)
        p[k] = iPoint;
      else
        iMesh.GetVertexPosition(v[k], p[k]);
    }
    area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Norm();
  }
  return area;
}

// A "collapse" that only moves one vertex, recorded through the guard.
void RecordMove(KVXPolyDecimationAreaObserver& ioGuard, KVXPolyMeshImpl* ioMesh, int iVertex,
                const KVXMathPoint& iTo) {
  ASSERT_EQ(ioGuard.BeforeCollapse(ioMesh, iVertex, iVertex), KVX_S_OK);
  ASSERT_EQ(ioMesh->SetVertexPosition(iVertex, iTo), KVX_S_OK);
  ASSERT_EQ(ioGuard.AfterCollapse(ioMesh, iVertex), KVX_S_OK);
}

class AreaGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    body.reset(KVXPolyBody::NewNative());
    ASSERT_TRUE(body);
    ASSERT_EQ(body->MakeFace(meshA.get(), faceA), KVX_S_OK);
    ASSERT_EQ(body->MakeFace(meshB.get(), faceB), KVX_S_OK);
    ASSERT_EQ(body->MakeEdge(edge), KVX_S_OK);
    // The bottom row of A and of B is one edge of the body.
    edge->AddSide(faceA, {1, 2, 3, 4, 5, 6});
    edge->AddSide(faceB, {1, 2, 3, 4, 5, 6});
  }

  MeshPtr meshA = Rectangle(), meshB = Rectangle();
  kvxtest::RefPtr<KVXPolyBody> body;
  KVXPolyFace* faceA = nullptr;
  KVXPolyFace* faceB = nullptr;
  KVXPolyEdge* edge = nullptr;
  KVXPolyDecimationAreaObserver guard;
};

TEST_F(AreaGuard, InitRecordsFaceAreasAndSkipsFacesWithoutTriangles) {
  MeshPtr empty(KVXPolyMeshImpl::New());
  int v = 0;
  ASSERT_EQ(empty->AddVertex({0, 0, 0}, v), KVX_S_OK);
  KVXPolyFace *emptyFace = nullptr, *noSurface = nullptr;
  ASSERT_EQ(body->MakeFace(empty.get(), emptyFace), KVX_S_OK);
  ASSERT_EQ(body->MakeFace(nullptr, noSurface), KVX_S_OK);

  EXPECT_EQ(guard.Init(nullptr), KVX_E_FAIL);
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}));
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  EXPECT_EQ(guard.GetBody(), body.get());
  ASSERT_TRUE(guard.GetRecord(meshA.get()));
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->referenceArea, 15.0);
  EXPECT_EQ(guard.GetRecord(meshA.get())->drift, 0.0);
  EXPECT_FALSE(guard.GetRecord(empty.get()));

  // Bars on an edge through the unregistered face can never be collapsed,
  // and its collapses cannot be recorded.
  KVXPolyEdge* edgeToEmpty = nullptr;
  ASSERT_EQ(body->MakeEdge(edgeToEmpty), KVX_S_OK);
  edgeToEmpty->AddSide(faceA, {1, 2, 3});
  edgeToEmpty->AddSide(emptyFace, {1, 1, 1});
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}));
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}, edgeToEmpty));
  EXPECT_EQ(guard.BeforeCollapse(meshA.get(), 2, 3, edgeToEmpty), KVX_E_FAIL);
  EXPECT_EQ(guard.BeforeCollapse(empty.get(), 1, 1), KVX_E_FAIL);
  EXPECT_EQ(guard.AfterCollapse(empty.get(), 1), KVX_E_FAIL);
}

TEST_F(AreaGuard, AreaChangeIsTheChangeOfTheWholeMesh) {
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 4);
  const std::array<std::array<int, 2>, 5> bars = {{{2, 3}, {3, 9}, {1, 8}, {4, 10}, {9, 10}}};
  const double before = AreaWithMoved(*meshA, 0, 0, {});
  for (const auto& bar : bars) {
    for (int k = 0; k < 4; ++k) {
      const KVXMathPoint p(u(rng), u(rng), u(rng));
      SCOPED_TRACE(::testing::Message() << bar[0] << "-" << bar[1] << " k=" << k);
      EXPECT_NEAR(guard.AreaChange(meshA.get(), bar[0], bar[1], p),
                  AreaWithMoved(*meshA, bar[0], bar[1], p) - before, 1e-12);
    }
  }
}

TEST_F(AreaGuard, TenPercentIsRefused) {
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  // Both ends of bar 2-3 to (1.5, -h): the rectangle gains 1.5 h.
  EXPECT_DOUBLE_EQ(guard.AreaChange(meshA.get(), 2, 3, {1.5, -1, 0}), 1.5);
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, -1, 0}));
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, -0.99, 0}));
  // Collapsing onto the border keeps the area.
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}));
}

TEST_F(AreaGuard, GrowingAndShrinkingCancelInTheDrift) {
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  // Vertex 3 down by 1 adds a triangle of area 1 (bottom neighbours 2 and 4).
  RecordMove(guard, meshA.get(), 3, {2, -1, 0});
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->drift, 1.0);
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->areaAfter - guard.GetRecord(meshA.get())->areaBefore, 1.0);
  // Another gain of 0.75 (vertex 5 down by 0.75) reaches 1.75 / 15 > 10%.
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 5, 5, {4, -0.75, 0}));
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 5, 5, {4, -0.4, 0}));
  // Pulling vertex 3 back cancels the drift, and the gain is allowed again.
  RecordMove(guard, meshA.get(), 3, {2, 0, 0});
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->drift, 0.0);
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 5, 5, {4, -0.75, 0}));
  // Shrinking past 10% is refused as well: bar 4-5 pulled up to y = 1.5
  // loses more than 1.5.
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 4, 5, {4, 1.5, 0}));

  // A new Init starts the drift again from the present area.
  RecordMove(guard, meshA.get(), 3, {2, -1, 0});
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  EXPECT_EQ(guard.GetRecord(meshA.get())->drift, 0.0);
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->referenceArea, 16.0);
}

TEST_F(AreaGuard, EdgeCollapsesAreTestedAndRecordedOnEverySide) {
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  KVXRawCollPV meshes;
  KVXRawCollint vertices;
  ASSERT_EQ(guard.GatherEdgeVertices(meshB.get(), 3, edge, meshes, vertices), KVX_S_OK);
  ASSERT_EQ(meshes.Size(), 2);
  ASSERT_EQ(vertices.Size(), 2);
  EXPECT_EQ(meshes[1], meshA.get());
  EXPECT_EQ(meshes[2], meshB.get());
  EXPECT_EQ(vertices[1], 3);
  EXPECT_EQ(vertices[2], 3);
  EXPECT_EQ(guard.GatherEdgeVertices(meshA.get(), 8, edge, meshes, vertices), KVX_E_FAIL);
  EXPECT_EQ(meshes.Size() + vertices.Size(), 0);
  EXPECT_EQ(guard.GatherEdgeVertices(meshA.get(), 3, nullptr, meshes, vertices), KVX_E_FAIL);

  // Face B grows by 1 (vertex 5 moved, recorded there). Bar 2-3 to p gains
  // 0.9 on either face: fine for A alone, too much for B with its drift.
  RecordMove(guard, meshB.get(), 5, {4, -1, 0});
  const KVXMathPoint p(1.5, -0.6, 0);
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, p));
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshB.get(), 2, 3, p));
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, p, edge));
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, -0.2, 0}, edge));

  // Before and after on the edge record on both faces.
  ASSERT_EQ(guard.BeforeCollapse(meshA.get(), 3, 3, edge), KVX_S_OK);
  ASSERT_EQ(meshA->SetVertexPosition(3, {2, -0.5, 0}), KVX_S_OK);
  ASSERT_EQ(meshB->SetVertexPosition(3, {2, -0.5, 0}), KVX_S_OK);
  ASSERT_EQ(guard.AfterCollapse(meshA.get(), 3, edge), KVX_S_OK);
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshA.get())->drift, 0.5);
  EXPECT_DOUBLE_EQ(guard.GetRecord(meshB.get())->drift, 1.5);

  // Vertices on no side of the edge: nothing to guard, nothing to record.
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 8, 9, {0, 100, 0}, edge));
  EXPECT_EQ(guard.BeforeCollapse(meshA.get(), 8, 9, edge), KVX_S_OK);
  // A null edge is the single-mesh test.
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 8, 9, {0, 100, 0}, nullptr));
}

TEST_F(AreaGuard, SidesOfDifferentLengthsRefuse) {
  ASSERT_EQ(guard.Init(body.get()), KVX_S_OK);
  KVXPolyEdge* shortEdge = nullptr;
  ASSERT_EQ(body->MakeEdge(shortEdge), KVX_S_OK);
  shortEdge->AddSide(faceA, {1, 2, 3, 4});
  shortEdge->AddSide(faceB, {1, 2});
  // Position 2 exists on both sides, position 3 only on A.
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 1, 2, {0.5, 0, 0}, shortEdge));
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}, shortEdge));
  EXPECT_EQ(guard.BeforeCollapse(meshA.get(), 2, 3, shortEdge), KVX_E_FAIL);
  EXPECT_EQ(guard.AfterCollapse(meshA.get(), 3, shortEdge), KVX_E_FAIL);
  // One end on the edge, the other not: refused too.
  EXPECT_FALSE(guard.IsCollapseAcceptable(meshA.get(), 2, 8, {1, 0, 0}, shortEdge));
  // A side without a surface is no side of a face and is skipped.
  KVXPolyEdge* withBlank = nullptr;
  ASSERT_EQ(body->MakeEdge(withBlank), KVX_S_OK);
  withBlank->AddSide(nullptr, {1, 2, 3});
  withBlank->AddSide(faceA, {1, 2, 3});
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, 0, 0}, withBlank));
  // An edge without sides guards nothing.
  KVXPolyEdge* bare = nullptr;
  ASSERT_EQ(body->MakeEdge(bare), KVX_S_OK);
  EXPECT_TRUE(guard.IsCollapseAcceptable(meshA.get(), 2, 3, {1.5, -100, 0}, bare));
}

}  // namespace
