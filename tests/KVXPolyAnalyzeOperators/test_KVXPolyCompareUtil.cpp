/*
 * Checks how two meshes, or two bodies, are compared by an exact test and a statistical test, each
 * switched on by its own flag. Helpers derive a second mesh from a first by copying, moving or
 * renumbering it, so a table row knows which test has to notice the change. The tolerances come
 * from one static parameter object, which a comparison normally uses up, so that the next one
 * falls back to the defaults. The fixture clears that object around each test, and several tests
 * check whether it is still there after a call.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "KVXPolyBody.h"
#include "KVXPolyCompareUtil.h"
#include "KVXTestMeshes.h"

namespace {

constexpr unsigned char kOff = 0, kOn = 1;

// Every test starts and ends with no parameters set, whatever it leaves.
class KVXPolyCompareUtilTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Deleting null does nothing, so this also works after a comparison has released the object. The
  // pointer must be nulled as well, or the next Reset would delete the same object twice.
  static void Reset() {
    delete KVXPolyCompareUtil::_ComparisonParams;
    KVXPolyCompareUtil::_ComparisonParams = nullptr;
  }
};

// Reads indices 1 to the maximum without asking whether each is in use, so it suits meshes without
// index gaps. Positions are pushed in index order, which gives each vertex of the copy the number
// it had in the source.
kvxtest::MeshPtr Copy(const KVXIPolyMesh& iMesh) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    positions.push_back(p);
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    iMesh.GetTriangle(t, v);
    triangles.push_back({v[0], v[1], v[2]});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// The displacement is absolute, so its length can be read directly against the length tolerance.
// The source mesh stays as it was, because only the copy is changed.
kvxtest::MeshPtr Moved(const KVXIPolyMesh& iMesh, int iVertex, const KVXMathVector& iBy) {
  kvxtest::MeshPtr copy = Copy(iMesh);
  KVXMathPoint p;
  copy->GetVertexPosition(iVertex, p);
  copy->SetVertexPosition(iVertex, p + iBy);
  return copy;
}

// Each vertex moves by the same vector, so counts, numbering and shape stay equal and only the
// place differs.
kvxtest::MeshPtr Translated(const KVXIPolyMesh& iMesh, const KVXMathVector& iBy) {
  kvxtest::MeshPtr copy = Copy(iMesh);
  for (int v = 1; v <= copy->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    copy->GetVertexPosition(v, p);
    copy->SetVertexPosition(v, p + iBy);
  }
  return copy;
}

// The same triangles over the same positions, with the vertex numbers
// reversed: every corner lies where it lay, under another number.
kvxtest::MeshPtr Renumbered(const KVXIPolyMesh& iMesh) {
  const int n = iMesh.GetMaxVertexIndex();
  std::vector<KVXMathPoint> positions(static_cast<std::size_t>(n));
  // Vertex v goes to the zero-based slot n - v, which is number n + 1 - v. With n = 4, vertex 1
  // lands in slot 3 and becomes vertex 4.
  for (int v = 1; v <= n; ++v) iMesh.GetVertexPosition(v, positions[static_cast<std::size_t>(n - v)]);
  std::vector<std::array<int, 3>> triangles;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    iMesh.GetTriangle(t, v);
    // Uses the same mapping as the positions: with n = 4, triangle 1 2 3 becomes 4 3 2. The
    // corners keep their order within the triangle, so its orientation does not change.
    triangles.push_back({n + 1 - v[0], n + 1 - v[1], n + 1 - v[2]});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// iNbVertices vertices (three of them in one triangle, the others where the
// triangle's centroid is) and iNbTriangles copies of that triangle.
kvxtest::MeshPtr Counted(int iNbVertices, int iNbTriangles) {
  // The extra points at (1, 1, 0) keep the mean of the vertices where it was: with 10 vertices the
  // x values add up to 3 + 7 = 10, mean 1. Two such meshes therefore differ in their counts but
  // not in centroid or box. A request for fewer than three vertices still gives three.
  std::vector<KVXMathPoint> positions = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  while (static_cast<int>(positions.size()) < iNbVertices) positions.push_back({1, 1, 0});
  std::vector<std::array<int, 3>> triangles(static_cast<std::size_t>(iNbTriangles), {1, 2, 3});
  return kvxtest::MakeMesh(positions, triangles);
}

kvxtest::MeshPtr SinglePoint(const KVXMathPoint& iPosition) {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{iPosition}, {});
}

TEST_F(KVXPolyCompareUtilTest, MeshEqualsItselfWithAnyFlags) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(2);
  kvxtest::MeshPtr copy = Copy(*mesh);
  // The flags are bytes, not booleans, so 2 is tried beside 1: equal meshes have to give 0 for it
  // too.
  for (unsigned char exact : {0, 1, 2})
    for (unsigned char statistical : {0, 1, 2})
      for (unsigned char sameNumbering : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "flags " << int(exact) << int(statistical) << int(sameNumbering));
        EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), mesh.get(), exact, statistical, sameNumbering), 0);
        // A separate copy makes sure that the result does not rest on both pointers being the
        // same.
        EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), copy.get(), exact, statistical, sameNumbering), 0);
        EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
      }
}

TEST_F(KVXPolyCompareUtilTest, ExactAndStatisticalTestsTable) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(2);
  kvxtest::MeshPtr fewerTriangles = Copy(*mesh);
  // Copy leaves no index gaps, so the maximum index is a triangle that exists. Losing one triangle
  // stays within the 2% count tolerance of the statistical test but breaks the exact one.
  fewerTriangles->RemoveTriangle(fewerTriangles->GetMaxTriangleIndex());
  // The last two columns are the results with only the exact or only the statistical flag on.
  // Under the default length tolerance of 0.001, a move of 0.002 fails the exact test and one of
  // 0.0005 passes. The two translations lie on either side of the relative length tolerance of
  // 0.1, so the statistical test accepts the first and refuses the second.
  struct Case {
    const char* name;
    kvxtest::MeshPtr other;
    unsigned char sameNumbering;
    KVXResult exact, statistical;
  } cases[] = {
      {"a vertex moved by twice the length tolerance", Moved(*mesh, 7, {0.002, 0, 0}), kOff, KVX_E_FAIL, 0},
      {"a vertex moved by half the length tolerance", Moved(*mesh, 7, {0, 0, -0.0005}), kOn, 0, 0},
      {"renumbered vertices", Renumbered(*mesh), kOff, 0, 0},
      {"renumbered vertices, same numbering asked", Renumbered(*mesh), kOn, KVX_E_FAIL, 0},
      {"one triangle less", std::move(fewerTriangles), kOff, KVX_E_FAIL, 0},
      {"translated by 5% of the diagonal", Translated(*mesh, {0.2, 0, 0}), kOff, KVX_E_FAIL, 0},
      {"translated by 20% of the diagonal", Translated(*mesh, {0.8, 0, 0}), kOff, KVX_E_FAIL, KVX_E_FAIL},
      {"the grid of another shape", kvxtest::Grid(15), kOff, KVX_E_FAIL, KVX_E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.other);
    EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), c.other.get(), kOn, kOff, c.sameNumbering), c.exact);
    EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), c.other.get(), kOff, kOn, c.sameNumbering),
              c.statistical);
    // With both flags on, a failed exact test decides the result even where the statistical test
    // alone would pass, as for one moved vertex. The check relies on failure codes being negative.
    EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), c.other.get(), kOn, kOn, c.sameNumbering),
              c.exact < 0 ? c.exact : c.statistical);
  }
}

TEST_F(KVXPolyCompareUtilTest, CountToleranceBounds) {
  // The default count tolerance is 0.02, so 1000 allows a difference of 20 inclusive: 980 and 1020
  // pass, 979 and 1021 fail. As 20 / 980 is above 0.02, the 980 rows also show that the second
  // count is not the base. The last row has no triangles on either side, and a count of zero must
  // not make equal meshes differ.
  struct Case {
    int vertices1, triangles1, vertices2, triangles2;
    KVXResult result;
  } cases[] = {
      {1000, 10, 1020, 10, 0},          {1000, 10, 1021, 10, KVX_E_FAIL}, {1000, 10, 980, 10, 0},
      {1000, 10, 979, 10, KVX_E_FAIL},  {10, 1000, 10, 1020, 0},          {10, 1000, 10, 1021, KVX_E_FAIL},
      {10, 1000, 10, 980, 0},           {10, 1000, 10, 979, KVX_E_FAIL},  {3, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices1 << "/" << c.triangles1 << " against " << c.vertices2 << "/"
                                    << c.triangles2);
    kvxtest::MeshPtr first = Counted(c.vertices1, c.triangles1), second = Counted(c.vertices2, c.triangles2);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(first.get(), second.get(), kOff, kOn, kOff), c.result);
  }
}

// A box reduced to a point has no size to scale the centroids' distance by.
TEST_F(KVXPolyCompareUtilTest, SinglePointMeshesDifferOnlyWhenThePointsDo) {
  kvxtest::MeshPtr a = SinglePoint({1, 2, 3}), b = SinglePoint({1, 2, 3}), c = SinglePoint({1, 2, 3.5});
  // Meshes without vertices have neither a centroid nor a box, yet two of them have to compare
  // equal under both tests.
  kvxtest::MeshPtr none1 = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  kvxtest::MeshPtr none2 = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(a.get(), b.get(), kOff, kOn, kOff), 0);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(a.get(), c.get(), kOff, kOn, kOff), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(a.get(), b.get(), kOn, kOn, kOn), 0);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(none1.get(), none2.get(), kOn, kOn, kOn), 0);
  // The vertex counts 0 and 1 differ by more than 2% of either, so an empty mesh never matches a
  // point.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(none1.get(), a.get(), kOff, kOn, kOff), KVX_E_FAIL);
}

TEST_F(KVXPolyCompareUtilTest, ParametersApplyToOneComparisonOnly) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
  // The move of 0.005 lies between the default tolerance of 0.001 and the 0.01 set below, so the
  // result shows which of the two was in force.
  kvxtest::MeshPtr moved = Moved(*mesh, 3, {0.005, 0, 0});
  KVXPolyCompareParams params;
  // The bounds used in the other tests follow from these defaults; changing one means reworking
  // those tables.
  EXPECT_DOUBLE_EQ(params.GetRelativeCountTolerance(), 0.02);
  EXPECT_DOUBLE_EQ(params.GetRelativeLengthTolerance(), 0.1);
  EXPECT_DOUBLE_EQ(params.GetLengthTolerance(), 0.001);
  params.SetLengthTolerance(0.01);
  KVXPolyCompareUtil::SetComparisonParams(params);
  // The argument is a local object while Reset deletes the stored one, so the setter has to keep
  // an object of its own.
  ASSERT_NE(KVXPolyCompareUtil::_ComparisonParams, nullptr);
  EXPECT_DOUBLE_EQ(KVXPolyCompareUtil::_ComparisonParams->GetLengthTolerance(), 0.01);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), moved.get(), kOn, kOff, kOn), 0);
  EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
  // The same call now fails: the first comparison used up the parameters, and 0.005 exceeds the
  // default 0.001.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), moved.get(), kOn, kOff, kOn), KVX_E_FAIL);

  // Setting twice keeps the last values; a comparison without flags reads and
  // releases them too.
  KVXPolyCompareUtil::SetComparisonParams(params);
  params.SetLengthTolerance(0.1);
  KVXPolyCompareUtil::SetComparisonParams(params);
  EXPECT_DOUBLE_EQ(KVXPolyCompareUtil::_ComparisonParams->GetLengthTolerance(), 0.1);
  // With no test asked for, missing meshes are no failure, and the parameters are released all the
  // same.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(nullptr, nullptr, kOff, kOff, kOff), 0);
  EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
}

TEST_F(KVXPolyCompareUtilTest, ExactTestWithoutAMeshKeepsTheParameters) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(1);
  kvxtest::MeshPtr moved = Moved(*mesh, 3, {0.005, 0, 0});
  KVXPolyCompareParams params;
  params.SetLengthTolerance(0.01);
  KVXPolyCompareUtil::SetComparisonParams(params);
  // An exact test that lacks a mesh fails without using up the parameters, whichever side is
  // missing and whether or not the statistical flag is on.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), nullptr, kOn, kOn, kOff), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(nullptr, mesh.get(), kOn, kOff, kOff), KVX_E_FAIL);
  ASSERT_NE(KVXPolyCompareUtil::_ComparisonParams, nullptr);
  // Passing needs the tolerance of 0.01, which proves that the kept parameters still hold the
  // caller's values.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), moved.get(), kOn, kOff, kOn), 0);
  EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);

  // The statistical test fails on a missing mesh like on a difference, and
  // releases the parameters.
  KVXPolyCompareUtil::SetComparisonParams(params);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyMeshes(mesh.get(), nullptr, kOff, kOn, kOff), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
}

// A body of one face per mesh, with iNbEdges bare edges.
kvxtest::RefPtr<KVXPolyBody> BodyOf(const std::vector<KVXIPolySurface*>& iSurfaces, int iNbEdges = 0) {
  // The surfaces come as raw pointers whose owners, in the tests below, are declared before the
  // bodies and so outlive them. Faces are made in list order, which is the order they are compared
  // in. A null surface gives a face without a mesh.
  kvxtest::RefPtr<KVXPolyBody> body(KVXPolyBody::NewNative());
  for (KVXIPolySurface* s : iSurfaces) {
    KVXPolyFace* face = nullptr;
    body->MakeFace(s, face);
  }
  for (int i = 0; i < iNbEdges; ++i) {
    KVXPolyEdge* edge = nullptr;
    body->MakeEdge(edge);
  }
  return body;
}

TEST_F(KVXPolyCompareUtilTest, BodiesAreComparedFaceByFace) {
  kvxtest::MeshPtr a = kvxtest::Icosphere(1), b = kvxtest::Cube(), c = kvxtest::Grid(3);
  // The move of 0.01 is ten times the default length tolerance, so the exact test has to refuse
  // that face.
  kvxtest::MeshPtr a2 = Copy(*a), b2 = Copy(*b), bMoved = Moved(*b, 2, {0.01, 0, 0});
  // Faces are paired by position, so equal faces in another order fail. The edge row differs in
  // the number of edges alone. A face without a mesh fails even when its counterpart has none
  // either, as the exact test needs both meshes.
  struct Case {
    const char* name;
    kvxtest::RefPtr<KVXPolyBody> first, second;
    KVXResult result;
  } cases[] = {
      {"same faces", BodyOf({a.get(), b.get()}), BodyOf({a2.get(), b2.get()}), 0},
      {"no faces", BodyOf({}), BodyOf({}), 0},
      {"second face differs", BodyOf({a.get(), b.get()}), BodyOf({a2.get(), bMoved.get()}), KVX_E_FAIL},
      {"faces in another order", BodyOf({a.get(), b.get()}), BodyOf({b2.get(), a2.get()}), KVX_E_FAIL},
      {"one face more", BodyOf({a.get(), b.get()}), BodyOf({a2.get(), b2.get(), c.get()}), KVX_E_FAIL},
      {"one edge more", BodyOf({a.get()}, 1), BodyOf({a2.get()}, 2), KVX_E_FAIL},
      {"a face without mesh", BodyOf({a.get(), nullptr}), BodyOf({a2.get(), nullptr}), KVX_E_FAIL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(KVXPolyCompareUtil::ComparePolyBodies(*k.first, *k.second, kOn, kOn, kOn), k.result);
    // No parameters were set here, so a pointer that is not null would mean that the body
    // comparison had left some behind for a later call.
    EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
  }
}

// Regression: every face, not only the first, is compared with the caller's
// tolerances.
TEST_F(KVXPolyCompareUtilTest, BodyComparisonKeepsTheCallersParametersForEveryFace) {
  kvxtest::MeshPtr a = kvxtest::Icosphere(1), b = kvxtest::Cube();
  // Both faces move by 0.005, so both need the tolerance of 0.01. If the first face's comparison
  // used up the parameters, the second would be held to 0.001 and fail.
  kvxtest::MeshPtr aMoved = Moved(*a, 2, {0.005, 0, 0}), bMoved = Moved(*b, 2, {0.005, 0, 0});
  kvxtest::RefPtr<KVXPolyBody> first = BodyOf({a.get(), b.get()}), second = BodyOf({aMoved.get(), bMoved.get()});
  KVXPolyCompareParams params;
  params.SetLengthTolerance(0.01);
  KVXPolyCompareUtil::SetComparisonParams(params);
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyBodies(*first, *second, kOn, kOff, kOff), 0);
  EXPECT_EQ(KVXPolyCompareUtil::_ComparisonParams, nullptr);
  // Once the whole body is done the parameters are gone, and the same two bodies differ under the
  // defaults.
  EXPECT_EQ(KVXPolyCompareUtil::ComparePolyBodies(*first, *second, kOn, kOff, kOff), KVX_E_FAIL);
}

}  // namespace
