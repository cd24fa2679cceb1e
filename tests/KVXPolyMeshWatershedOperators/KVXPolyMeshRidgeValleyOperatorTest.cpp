// Ridge and valley bars.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using Edge = KVXPolyMeshRidgeValleyOperator::Edge_t;
using Bars = std::set<std::pair<int, int>>;
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);

// Keeps all bars. A null function is no substitute, since the getters throw when they call it.
const auto kAll = [](const Edge&) { return true; };

// Turns the groups into a set of id pairs that can be compared whatever order the operator lists
// them in. It also checks the form of the output: one edge per group, the smaller vertex id first,
// and two different triangles beside it.
Bars Collect(const KVXPolyMeshRidgeValleyOperator& iOp, bool iRidges) {
  std::vector<std::vector<Edge>> edges;
  EXPECT_EQ(iRidges ? iOp.GetRidges(edges, kAll) : iOp.GetValleys(edges, kAll), 0);
  Bars bars;
  for (const auto& e : edges) {
    EXPECT_EQ(e.size(), 1u);
    EXPECT_LT(e[0].m_V1, e[0].m_V2);
    EXPECT_NE(e[0].m_T1, e[0].m_T2);
    bars.insert({e[0].m_V1, e[0].m_V2});
  }
  return bars;
}

// The bars of row j = 1 of a 4 x 2 grid (the fold line of the roof).
Bars FoldLine() {
  // Four bars, from (0, 1)-(1, 1) to (3, 1)-(4, 1). The lower i comes first in each pair, which
  // matches the order m_V1 < m_V2 that Collect requires.
  Bars bars;
  for (int i = 0; i < 4; ++i)
    bars.insert({kvxtest::HeightFieldVertex(4, i, 1), kvxtest::HeightFieldVertex(4, i + 1, 1)});
  return bars;
}

// With sign 1 the heights of rows y = 0, 1, 2 are 0, 1, 0, a roof; with sign -1 they are 0, -1, 0,
// a valley. In both cases the only fold is at y = 1.
kvxtest::MeshPtr Roof(double iSign, bool iReversed) {
  // 4 x 4 cells over [0, 4] x [0, 4]... only rows 0 to 2 are used: fold at y = 1.
  auto mesh = kvxtest::HeightField(4, 4.0, [iSign](double, double y) { return iSign * (1.0 - std::fabs(y - 1.0)); });
  // Keep the three lower rows of vertices: drop triangles above y = 2.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(t, p);
    // The test is strict, so triangles that reach y = 2 exactly stay and those touching y = 3 go.
    // That leaves two rows of cells. Removal leaves gaps in the triangle indices, hence the
    // IsTriangle check before reversing.
    if (p[0].GetY() > 2 || p[1].GetY() > 2 || p[2].GetY() > 2) mesh->RemoveTriangle(t, 1);
  }
  if (iReversed)
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
      if (mesh->IsTriangle(t)) mesh->ReverseTriangle(t);
  return mesh;
}

// Reversing the triangles swaps the answer: the roof then has valleys and the valley has ridges.
// The marking follows the side the triangles face, not the height alone.
TEST(KVXPolyMeshRidgeValleyOperator, RoofValleyAndReversedOrientation) {
  const struct {
    const char* name;
    double sign;
    bool reversed;
    bool ridges;
  } cases[] = {
      {"roof", 1.0, false, true},
      {"valley", -1.0, false, false},
      {"roof, reversed", 1.0, true, false},
      {"valley, reversed", -1.0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = Roof(c.sign, c.reversed);
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(
        KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
    ASSERT_EQ(op->Run(), 0);
    const Bars ridges = Collect(*op, true), valleys = Collect(*op, false);
    // Exact equality also proves that bars inside the flat slopes, such as the cell diagonals, are
    // not marked.
    EXPECT_EQ(c.ridges ? ridges : valleys, FoldLine());
    EXPECT_TRUE((c.ridges ? valleys : ridges).empty());
    for (const auto& [a, b] : FoldLine()) {
      EXPECT_EQ(op->IsRidge({a, b}), c.ridges);
      // Callers need not sort the pair: both orders of the ids must give the same answer.
      EXPECT_EQ(op->IsRidge({b, a}), c.ridges);
      EXPECT_EQ(op->IsValley({a, b}), !c.ridges);
      EXPECT_EQ(op->IsValley({b, a}), !c.ridges);
    }
  }
}

TEST(KVXPolyMeshRidgeValleyOperator, VerticalBorderAndNonManifoldBarsAreNeverMarked) {
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  {
    SCOPED_TRACE("bar with equal x and y");
    // Two triangles folded like a roof whose fold bar (1, 2) is vertical.
    auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, -1, 0}, {1, 1, 0}}, {{1, 3, 2}, {1, 2, 4}});
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    ASSERT_EQ(op->Run(), 0);
    // Vertices 1 and 2 differ only in z, so the bar has no direction in the x, y plane. It stays
    // unmarked although its two triangles are folded, and Run still succeeds.
    EXPECT_FALSE(op->IsRidge({1, 2}) || op->IsValley({1, 2}));
  }
  {
    SCOPED_TRACE("bar of three triangles, border bars");
    // Bar 1-2 belongs to three triangles and each of the other six bars to one. No bar has exactly
    // two triangles, so both lists must be empty.
    auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 1}, {0.5, -1, 1}, {0.5, 0.3, -1}},
                                  {{1, 2, 3}, {2, 1, 4}, {2, 1, 5}});
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    ASSERT_EQ(op->Run(), 0);
    EXPECT_TRUE(Collect(*op, true).empty());
    EXPECT_TRUE(Collect(*op, false).empty());
  }
  {
    SCOPED_TRACE("before Run");
    auto mesh = Roof(1.0, false);
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    // The pair is copied on purpose: the set returned by FoldLine is destroyed at the end of this
    // statement, and a reference into it would dangle.
    const auto [a, b] = *FoldLine().begin();
    EXPECT_FALSE(op->IsRidge({a, b}));
    // Asking before Run is not an error here: Collect expects result 0 and simply finds no bars.
    EXPECT_TRUE(Collect(*op, true).empty());
  }
}

TEST(KVXPolyMeshRidgeValleyOperator, FiltersAndAGivenSlopeOperator) {
  auto mesh = Roof(1.0, false);
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> slope(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
  // Null is accepted, and the call after it replaces it.
  op->SetSteepestSlopeOperator(nullptr);
  op->SetSteepestSlopeOperator(slope.get());
  ASSERT_EQ(op->Run(), 0);
  KVXMathVector s;
  // The test itself never runs the slope operator, so a slope at triangle 1 can only come from
  // op->Run having run it.
  EXPECT_EQ(slope->GetSlopeAtTriangle(1, s), 0) << "the given operator was run";
  // Starts with one empty group to show that GetRidges appends: the size stays 1 when the filter
  // refuses all bars and becomes 2 when it keeps one.
  std::vector<std::vector<Edge>> edges(1);
  EXPECT_EQ(op->GetRidges(edges, [](const Edge&) { return false; }), 0);
  EXPECT_EQ(edges.size(), 1u);
  int calls = 0;
  EXPECT_EQ(op->GetRidges(edges,
                          [&calls](const Edge& e) {
                            ++calls;
                            return e.m_V1 == kvxtest::HeightFieldVertex(4, 0, 1);
                          }),
            0);
  // The filter is called once for each of the four fold bars and keeps only the one that starts at
  // (0, 1).
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(edges.size(), 2u);
  // The null filter becomes an empty std::function, which throws when called. This needs at least
  // one ridge, since with none the filter might not be called.
  EXPECT_THROW(op->GetRidges(edges, nullptr), std::bad_function_call);
  kvxtest::CaptureOutput out;
  EXPECT_EQ(op->Run(), 0);
  EXPECT_EQ(out.Text(), "KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl : has already results, skip\n");
}

TEST(KVXPolyMeshRidgeValleyOperator, BadInput) {
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  {
    SCOPED_TRACE("no neighbourhood");
    // Forwards to a normal roof and withholds only the vertex-facet neighbourhood, so the failure
    // can be put down to that alone.
    struct NoNeighborhood : kvxtest::ForwardingMesh {
      using ForwardingMesh::ForwardingMesh;
      KVXIPolySurfaceVertexFacetNeighborhood* GetVertexFacetNeighborhood() const override { return nullptr; }
    } mesh(Roof(1.0, false));
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(mesh, tol));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), kFail);
  }
  {
    SCOPED_TRACE("empty mesh");
    auto mesh = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    kvxtest::CaptureOutput out;
    // An empty mesh is a failure, not a success with no bars.
    EXPECT_EQ(op->Run(), kFail);
  }
  {
    SCOPED_TRACE("NaN height");
    auto mesh = Roof(1.0, false);
    // Only the height is bad; x and y stay finite. The result expected below differs from kFail,
    // so callers can tell bad coordinates from the other failures.
    mesh->SetVertexPosition(3, KVXMathPoint(2, 0, std::nan("")));
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), static_cast<KVXResult>(0x80070057u));
  }
}

}  // namespace
