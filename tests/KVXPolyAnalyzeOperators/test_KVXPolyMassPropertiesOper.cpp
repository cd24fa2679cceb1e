/*
 * Checks three small mesh helpers, mostly with case tables: the mean of a mesh's vertices, the
 * complement of a triangle selection, and the order of two points along a bar. Outputs are filled
 * with values that cannot be right before many of the calls, so a result that was never written
 * shows up as a mismatch. The failure cases also pin down what the outputs hold after an error,
 * which differs from one helper to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyComparePointsAlongBar.h"
#include "KVXPolyMassPropertiesOper.h"
#include "KVXPolySwapOper.h"
#include "KVXTestMeshes.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }

// The mean is taken over vertices, with no weight for area or volume. For the corner tetrahedron x
// gives (0 + 2 + 0 + 0) / 4 = 0.5. The loose vertex at (3, 3, 0) moves the mean to (0 + 1 + 0 + 3)
// / 4 = 1, where the triangle alone would give 1/3. An empty mesh succeeds and gives the origin.
TEST(KVXPolyMassPropertiesOper, CentroidIsTheMeanOfTheVertices) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    KVXMathPoint centroid;
  } cases[] = {
      {"corner tetrahedron",
       kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
                         {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}}),
       {0.5, 0.5, 0.5}},
      {"cube", kvxtest::Cube({-1, 2, 3}, {1, 4, 7}), {0, 3, 5}},
      {"open grid", kvxtest::Grid(4, 2.0), {1, 1, 0}},
      {"grid with index gaps", kvxtest::WithIndexGaps(*kvxtest::Grid(3, 3.0)), {1.5, 1.5, 0}},
      // Every vertex counts, used by a triangle or not.
      {"loose vertex", kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 0}}, {{1, 2, 3}}),
       {1, 1, 0}},
      {"no vertex", kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {}), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    KVXPolyMassPropertiesOper oper;
    oper.SetMesh(c.mesh.get());
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    KVXMathPoint centroid(9, 9, 9);
    EXPECT_EQ(oper.GetCentroid(centroid), KVX_S_OK);
    EXPECT_NEAR(centroid.GetX(), c.centroid.GetX(), 1e-12);
    EXPECT_NEAR(centroid.GetY(), c.centroid.GetY(), 1e-12);
    EXPECT_NEAR(centroid.GetZ(), c.centroid.GetZ(), 1e-12);
  }
}

// GetCentroid repeats the code of the last run, and answers success with the origin before any
// run. After the failed run the cube's centroid (2, 2, 2) must be gone, so a caller can't mistake
// an old result for a new one.
TEST(KVXPolyMassPropertiesOper, ResultCodeIsKeptForGetCentroid) {
  KVXPolyMassPropertiesOper oper;
  KVXMathPoint centroid(9, 9, 9);
  EXPECT_EQ(oper.GetCentroid(centroid), KVX_S_OK);
  EXPECT_EQ(centroid, KVXMathPoint(0, 0, 0));

  kvxtest::MeshPtr cube = kvxtest::Cube({1, 1, 1}, {3, 3, 3});
  oper.SetMesh(cube.get());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  oper.SetMesh(nullptr);
  EXPECT_EQ(oper.Run(), KVX_E_FAIL);
  centroid = KVXMathPoint(9, 9, 9);
  EXPECT_EQ(oper.GetCentroid(centroid), KVX_E_FAIL);
  EXPECT_EQ(centroid, KVXMathPoint(0, 0, 0));
}

TEST(KVXPolySwapOper, ComplementTable) {
  kvxtest::MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Tetrahedron());  // triangles 1, 3, 5, 7
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetNbTriangles(), 4);
  ASSERT_TRUE(mesh->IsTriangle(7));
  struct Case {
    const char* name;
    std::vector<int> selection, complement;
  } cases[] = {
      {"empty selection", {}, {1, 3, 5, 7}},
      {"every triangle", {7, 5, 3, 1}, {}},
      {"two", {5, 1}, {3, 7}},
      {"repeated entries", {3, 3, 3}, {1, 5, 7}},
      {"gaps, negative and too large entries", {0, -2, 2, 4, 6, 8, 9, 1000000}, {1, 3, 5, 7}},
  };
  KVXPolySwapOper oper(*mesh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXRawCollint selection;
    for (int t : c.selection) selection.Append(t);
    // The old entries 42 and 43 must disappear: the output list is replaced, not appended to.
    KVXRawCollint complement{42, 43};
    EXPECT_EQ(oper.SwapTriangles(selection, complement), KVX_S_OK);
    EXPECT_EQ(ToVector(complement), c.complement);
    // In place: the selection list receives its own complement.
    EXPECT_EQ(oper.SwapTriangles(selection, selection), KVX_S_OK);
    EXPECT_EQ(ToVector(selection), c.complement);
  }
}

TEST(KVXPolySwapOper, WithoutMeshFails) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolySwapOper oper(*mesh);
  oper.SetMesh(nullptr);
  KVXRawCollint selection, complement{5};
  EXPECT_EQ(oper.SwapTriangles(selection, complement), KVX_E_FAIL);
  // Without a mesh the output list keeps its old entry, unlike the centroid above, which is reset
  // on failure.
  EXPECT_EQ(ToVector(complement), std::vector<int>{5});
}

// The order is -1, 0 or 1, and -2 goes with KVX_E_FAIL when two axes contradict each other. In
// "axes disagree", x puts p first (0.2 < 0.5) and y puts q first (0.5 > 0.2). In "decided on z",
// the bar runs from z = 3 down to -3, so z = 1 lies farther along than z = 2 and p comes after q.
TEST(KVXPolyComparePointsAlongBar, OrderTable) {
  struct Case {
    const char* name;
    KVXMathPoint e1, e2, p, q;
    int order;
  } cases[] = {
      {"p before q", {0, 0, 0}, {1, 1, 0}, {0.2, 0.2, 0}, {0.5, 0.5, 0}, -1},
      {"p after q", {0, 0, 0}, {1, 1, 0}, {0.5, 0.5, 0}, {0.2, 0.2, 0}, 1},
      {"same point", {0, 0, 0}, {1, 1, 0}, {0.2, 0.2, 0}, {0.2, 0.2, 0}, 0},
      {"axes disagree", {0, 0, 0}, {1, 1, 0}, {0.2, 0.5, 0}, {0.5, 0.2, 0}, -2},
      {"bar run backwards", {1, 1, 0}, {0, 0, 0}, {0.2, 0.2, 0}, {0.5, 0.5, 0}, 1},
      {"bar along y: other axes never contradict", {0, 0, 0}, {0, 2, 0}, {5, 0.5, -3}, {-5, 1.5, 3}, -1},
      {"bar along z, points apart across it only", {0, 0, 0}, {0, 0, 1}, {0, 0, 0.5}, {1, 1, 0.5}, 0},
      {"decided on z after two silent axes", {1, 1, 3}, {1, 1, -3}, {1, 1, 1}, {1, 1, 2}, 1},
      {"late axis disagrees", {0, 0, 0}, {1, 1, 1}, {0, 0, 0.5}, {0.1, 0.1, 0.4}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KVXPolyComparePointsAlongBar compare(&c.e1, &c.e2);
    int order = 99;
    EXPECT_EQ(compare(c.p, c.q, order), c.order == -2 ? KVX_E_FAIL : KVX_S_OK);
    EXPECT_EQ(order, c.order);
  }
}

TEST(KVXPolyComparePointsAlongBar, KeepsTheCallersContextAndRefusesMissingEnds) {
  const KVXMathPoint e1(0, 0, 0), e2(1, 0, 0);
  int context = 0;
  const KVXPolyComparePointsAlongBar compare(&e1, &e2, &context);
  EXPECT_EQ(compare.GetContext(), &context);
  const KVXPolyComparePointsAlongBar missing(&e1, nullptr);
  int order = 99;
  EXPECT_EQ(missing.Compare(e1, e2, order), KVX_E_FAIL);
  EXPECT_EQ(order, -2);
}

}  // namespace
