/*
 * Runs an operator that clears zero-area triangles from a mesh in one of three ways: it splits the
 * flat triangle and its neighbour across the long side through the middle vertex, removes a flat
 * triangle with nothing to split, or collapses a bar whose two ends coincide. The operator is
 * built on an exact arithmetic, gets its mesh from SetMesh, and after a run lists the deleted and
 * new triangles. Helpers describe the mesh by area vector, number of flat triangles and corner
 * triples, so that states before and after a run can be compared whatever the triangle numbers.
 * Wrapper meshes that refuse edits or hide a triangle drive the failure paths.
 */
#include "KVXPolyRemoveDegenerateTrianglesOper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "KVXMathVector.h"
#include "KVXResult.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

// The list counts from 1. As a set it compares without regard to the order in which the operator
// listed the triangles, and a number listed twice counts once.
std::set<int> AsSet(const KVXRawCollint& iList) {
  std::set<int> s;
  for (int i = 1; i <= iList.Size(); ++i) s.insert(iList[i]);
  return s;
}

// Sum of the triangles' normals (twice the signed area vector): flips and
// lost or doubled triangles show in it.
KVXMathVector AreaVector(const KVXIPolyMesh& iMesh) {
  KVXMathVector sum(0, 0, 0);
  // Triangle numbers start at 1 and get gaps when triangles are removed, so the loop runs to the
  // highest number and skips the unused ones.
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    // The cross product of two sides is zero for a flat triangle, so taking one out leaves the sum
    // as it was. Corners (0,0,0), (2,0,0), (1,1,0) add (0,0,2), twice their area of 1.
    sum += (p[1] - p[0]) ^ (p[2] - p[0]);
  }
  return sum;
}

int CountDegenerate(const KVXIPolyMesh& iMesh, const KVXPolyExactArithmetic& iArithmetic) {
  int n = 0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    // Corners at the same place are colinear as well, so this counts triangles with two coincident
    // corners along with those that have a vertex on their long side.
    if (iArithmetic.AreColinear(p[0], p[1], p[2])) ++n;
  }
  return n;
}

// A tolerance is needed because the sums before and after a run add different triangles, and
// rounding may differ.
void ExpectSameVector(const KVXMathVector& iA, const KVXMathVector& iB) {
  EXPECT_NEAR(iA.GetX(), iB.GetX(), 1e-12);
  EXPECT_NEAR(iA.GetY(), iB.GetY(), 1e-12);
  EXPECT_NEAR(iA.GetZ(), iB.GetZ(), 1e-12);
}

// The three rotations of a triple count as the same triangle, its reverse does not: (1, 4, 3) is
// found as (4, 3, 1) but not as (1, 3, 4).
bool HasTriangle(const KVXIPolyMesh& iMesh, int iA, int iB, int iC) {
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k)
      if (v[k] == iA && v[(k + 1) % 3] == iB && v[(k + 2) % 3] == iC) return true;
  }
  return false;
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, FlatTriangleAndItsNeighbourSplitThroughTheMiddle) {
  // Vertex 3 is the midpoint of side (1, 2), so triangle 1 is flat and triangle 2 lies across its
  // long side.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 1, 4}});
  ASSERT_TRUE(mesh);
  KVXPolyExactArithmetic arithmetic;
  const KVXMathVector area = AreaVector(*mesh);
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // The neighbour goes too, although it is not flat: its side (1, 2) has to be cut at vertex 3, or
  // the surface would come apart there.
  EXPECT_EQ(AsSet(oper.GetDeletedTriangles()), (std::set<int>{1, 2}));
  ASSERT_EQ(oper.GetNewTriangles().Size(), 2);
  for (int i = 1; i <= 2; ++i) EXPECT_TRUE(mesh->IsTriangle(oper.GetNewTriangles()[i]));
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  // Cutting side (2, 1) of (2, 1, 4) at vertex 3 gives (2, 3, 4) and (3, 1, 4), which is (1, 4, 3)
  // turned. Orientation is that of the old neighbour.
  EXPECT_TRUE(HasTriangle(*mesh, 1, 4, 3));
  EXPECT_TRUE(HasTriangle(*mesh, 2, 3, 4));
  // The old neighbour gives (0,0,-2) and the flat triangle nothing; the two halves give (0,0,-1)
  // each.
  ExpectSameVector(AreaVector(*mesh), area);
  EXPECT_EQ(CountDegenerate(*mesh, arithmetic), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

// The triangles of a mesh as corner triples turned to start at their least
// vertex (orientation kept), sorted: equal for meshes with the same triangles
// whatever their numbers.
std::vector<std::array<int, 3>> TriangleSet(const KVXIPolyMesh& iMesh) {
  std::vector<std::array<int, 3>> all;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    if (!iMesh.IsTriangle(t)) continue;
    int v[3];
    iMesh.GetTriangle(t, v);
    int k = 0;
    // Turning the triple keeps the orientation where sorting its corners would lose it: (2, 1, 4)
    // becomes (1, 4, 2), while (1, 2, 4) would be its reverse.
    for (int j = 1; j < 3; ++j)
      if (v[j] < v[k]) k = j;
    all.push_back({v[k], v[(k + 1) % 3], v[(k + 2) % 3]});
  }
  std::sort(all.begin(), all.end());
  return all;
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, ARefusedSplitLeavesTheMeshAsItWas) {
  using Edit = kvxtest::EditFailingMesh::Edit;
  struct Case {
    const char* name;
    Edit edit;
    int successes;
  };
  // The last column is the number of edits of that kind let through before one is refused. A split
  // takes two additions and two removals, so the four cases stop it at each of them.
  const Case cases[] = {{"first new triangle refused", Edit::AddTriangle, 0},
                        {"second new triangle refused", Edit::AddTriangle, 1},
                        {"flat triangle's removal refused", Edit::RemoveTriangle, 0},
                        {"neighbour's removal refused", Edit::RemoveTriangle, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flat triangle (1, 2, 3) and its neighbour (2, 1, 4) across its long side.
    kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(
        kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 1, 4}})));
    // Compared as corner triples, since a triangle that is removed and put back may come back
    // under another number.
    const auto before = TriangleSet(*mesh);
    KVXPolyExactArithmetic arithmetic;
    KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
    oper.SetMesh(mesh.get());
    // Set up after the mesh is built and recorded, so that the edits counted are those of the run.
    mesh->FailAfter(c.edit, c.successes, KVX_E_OUTOFMEMORY, 1);
    // The code of the refused edit comes out of Run unchanged.
    EXPECT_EQ(oper.Run(), KVX_E_OUTOFMEMORY);
    // One refusal shows that the planned failure was reached and that later edits of this kind, if
    // the undoing needed them, were let through.
    EXPECT_EQ(mesh->Failures(c.edit), 1);
    EXPECT_EQ(TriangleSet(*mesh), before);
    // Both lists stay empty, since a split that was undone has deleted and made nothing.
    EXPECT_EQ(oper.GetDeletedTriangles().Size(), 0);
    EXPECT_EQ(oper.GetNewTriangles().Size(), 0);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, SliverInsideADisk) {
  auto mesh = kvxtest::ZeroAreaSliver();
  ASSERT_TRUE(mesh);
  KVXPolyExactArithmetic arithmetic;
  const KVXMathVector area = AreaVector(*mesh);
  const int vertices = mesh->GetNbVertices();
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());

  // A selection without the sliver changes nothing.
  EXPECT_EQ(oper.RunOnSelectedTriangles(KVXRawCollint{1, 3, 4}), KVX_S_OK);
  EXPECT_EQ(oper.GetDeletedTriangles().Size(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);

  // Number 99 is no triangle of this mesh and is passed over without an error. Triangle 1 is not
  // selected but still goes, as the neighbour that has to be split with sliver 2.
  EXPECT_EQ(oper.RunOnSelectedTriangles(KVXRawCollint{2, 99}), KVX_S_OK);
  EXPECT_EQ(AsSet(oper.GetDeletedTriangles()), (std::set<int>{1, 2}));
  EXPECT_EQ(oper.GetNewTriangles().Size(), 2);
  // Two triangles go and two come, and the split uses the vertex already there, so both counts
  // stay the same.
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  EXPECT_EQ(mesh->GetNbVertices(), vertices);
  ExpectSameVector(AreaVector(*mesh), area);
  EXPECT_EQ(CountDegenerate(*mesh, arithmetic), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
    if (mesh->IsVertex(v)) {
      EXPECT_TRUE(mesh->IsManifoldVertex(v)) << v;
    }
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, FlatTriangleOnTheBorderIsOnlyRemoved) {
  // The long side (1, 2) is a border bar; the neighbour across the short side
  // (3, 1) stays as it is.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  ASSERT_TRUE(mesh);
  KVXPolyExactArithmetic arithmetic;
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // With no triangle across the long side there is nothing to split, so triangle 1 goes without a
  // replacement and 2 - 1 = 1 is left.
  EXPECT_EQ(AsSet(oper.GetDeletedTriangles()), (std::set<int>{1}));
  EXPECT_EQ(oper.GetNewTriangles().Size(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 1);
  EXPECT_TRUE(HasTriangle(*mesh, 1, 3, 4));
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, FlatTriangleAndItsReverseAreBothRemoved) {
  // The neighbour across the long side holds the middle vertex itself: there
  // is nothing to split, and no triangle with a repeated vertex may be made.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{1, 2, 3}, {2, 1, 3}});
  ASSERT_TRUE(mesh);
  KVXPolyExactArithmetic arithmetic;
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());
  EXPECT_EQ(oper.Run(), KVX_S_OK);
  // Splitting (2, 1, 3) through vertex 3 would give (2, 3, 3) and (3, 1, 3), each with a repeated
  // vertex, so both triangles go and none is made.
  EXPECT_EQ(AsSet(oper.GetDeletedTriangles()), (std::set<int>{1, 2}));
  EXPECT_EQ(oper.GetNewTriangles().Size(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

// Closed fan of six triangles around vertex 1; rim vertex iFirst + 1 sits on
// rim vertex iFirst. With iReversed the fan turns the other way, so the
// coincident pair comes in the other order in the flat triangle.
kvxtest::MeshPtr FanWithCoincidentRim(int iFirst, bool iReversed) {
  // Entry 0 is the centre, vertex 1; the loop then adds rim vertices 2 to 7.
  std::vector<KVXMathPoint> p{{0, 0, 0}};
  for (int k = 0; k < 6; ++k) p.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0});
  // Vertices count from 1 and the array from 0, so entry iFirst is vertex iFirst + 1. For iFirst
  // 3, entry 3 (vertex 4) takes the position of entry 2 (vertex 3). iFirst has to lie between 2
  // and 6, as 7 would write past the end.
  p[static_cast<std::size_t>(iFirst)] = p[static_cast<std::size_t>(iFirst - 1)];
  std::vector<std::array<int, 3>> t;
  for (int k = 0; k < 6; ++k) {
    // The remainder closes the fan: k = 5 gives a = 7 and b = 2. Triangle k + 1 joins rim vertices
    // k + 2 and k + 3, so with iFirst 3 the flat one is triangle 2.
    const int a = 2 + k, b = 2 + (k + 1) % 6;
    t.push_back(iReversed ? std::array<int, 3>{1, b, a} : std::array<int, 3>{1, a, b});
  }
  return kvxtest::MakeMesh(p, t);
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, CoincidentVerticesAreCollapsedOntoTheFirstOfThePair) {
  struct Case {
    const char* name;
    bool reversed;
    int kept;
    int removed;
  };
  // Rim vertices 3 and 4 coincide; the flat triangle is (1, 3, 4) or (1, 4, 3).
  const Case cases[] = {{"forward", false, 3, 4}, {"reversed", true, 4, 3}};
  // The vertex met first in the flat triangle is the one kept: 3 in (1, 3, 4), but 4 in (1, 4, 3).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = FanWithCoincidentRim(3, c.reversed);
    ASSERT_TRUE(mesh);
    KVXPolyExactArithmetic arithmetic;
    KVXMathPoint keptPosition;
    mesh->GetVertexPosition(c.kept, keptPosition);
    KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
    oper.SetMesh(mesh.get());
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    // Triangles that used the removed vertex are not listed as deleted. In the forward case (1, 4,
    // 5) lives on with 3 in the place of 4, so five of six triangles remain.
    EXPECT_EQ(AsSet(oper.GetDeletedTriangles()), (std::set<int>{2}));
    EXPECT_EQ(oper.GetNewTriangles().Size(), 0);
    EXPECT_TRUE(mesh->IsVertex(c.kept));
    EXPECT_FALSE(mesh->IsVertex(c.removed));
    KVXMathPoint after;
    mesh->GetVertexPosition(c.kept, after);
    EXPECT_EQ(after, keptPosition);
    EXPECT_EQ(mesh->GetNbTriangles(), 5);
    EXPECT_EQ(CountDegenerate(*mesh, arithmetic), 0);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, ACollapseThatMissesTheFlatTriangleIsReportedWithTheKnownText) {
  // The mesh leaves the flat triangle 2 = (1, 3, 4) out of the triangles
  // around vertex 3, so the collapse of (3, 4) does not list it as removed.
  struct HidingMesh : kvxtest::ForwardingMesh {
    using ForwardingMesh::ForwardingMesh;
    // The real mesh fills the list first, then number 2 is taken out for vertex 3. Queries around
    // other vertices still show the flat triangle.
    KVXResult GetTrianglesAroundVertex(int v, KVXRawCollint& o) const override {
      const KVXResult r = ForwardingMesh::GetTrianglesAroundVertex(v, o);
      if (v == 3) o.RemoveValue(2);
      return r;
    }
  };
  kvxtest::RefPtr<HidingMesh> mesh(new HidingMesh(FanWithCoincidentRim(3, false)));
  KVXPolyExactArithmetic arithmetic;
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());
  // Has to be in place before Run, where the assertion fires.
  kvxtest::CountFatalErrors errors;
  oper.Run();
  // Stops the test here if nothing was reported, as the next line reads the last error.
  ASSERT_GE(errors.Count(), 1);
  EXPECT_EQ(errors.Last(), "AssertionFailed:triangle0 == triangle || triangle1 == triangle");
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, RefusedCollapseIsReportedAndLeavesTheMesh) {
  // A quad whose diagonal (1, 4) has both ends on the border at one place:
  // collapsing it would pinch the surface, which the collapser refuses.
  auto mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 2, 4}, {1, 4, 3}});
  ASSERT_TRUE(mesh);
  KVXPolyExactArithmetic arithmetic;
  KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
  oper.SetMesh(mesh.get());
  // Created before the run so that the message printed during it is caught.
  kvxtest::CaptureOutput capture;
  EXPECT_LT(oper.Run(), 0);
  // The bar is named in the direction it has in triangle 1 = (1, 2, 4), from 4 back to 1. Triangle
  // 2 is flat as well, but the text holds one message, as the run ends at the first refusal.
  EXPECT_EQ(capture.Text(),
            "KVXPolyRemoveDegenerateTrianglesOper::RemoveDegenerateTriangles: Failed to collapse Bar (4, 1) for "
            "Triangle 1\n");
  EXPECT_EQ(oper.GetDeletedTriangles().Size(), 0);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, NothingToDo) {
  KVXPolyExactArithmetic arithmetic;
  {
    SCOPED_TRACE("no mesh");
    KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
    // A run before SetMesh counts as having nothing to do and succeeds, with or without a
    // selection.
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.RunOnSelectedTriangles(KVXRawCollint{1, 2}), KVX_S_OK);
    EXPECT_EQ(oper.GetDeletedTriangles().Size(), 0);
  }
  {
    SCOPED_TRACE("sphere");
    auto mesh = kvxtest::Icosphere(2);
    ASSERT_TRUE(mesh);
    const int triangles = mesh->GetNbTriangles();
    KVXPolyRemoveDegenerateTrianglesOper oper(&arithmetic);
    oper.SetMesh(mesh.get());
    EXPECT_EQ(oper.Run(), KVX_S_OK);
    EXPECT_EQ(oper.GetDeletedTriangles().Size(), 0);
    EXPECT_EQ(oper.GetNewTriangles().Size(), 0);
    EXPECT_EQ(mesh->GetNbTriangles(), triangles);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  }
}

TEST(KVXPolyRemoveDegenerateTrianglesOper, NeedsAnExactArithmetic) {
  // Turns a fatal error into an exception, which leaves the constructor and brings the assertion's
  // text to the handler below.
  kvxtest::ThrowOnFatalError throwing;
  try {
    KVXPolyRemoveDegenerateTrianglesOper oper(nullptr);
    // Reached if the constructor accepts the null pointer.
    FAIL() << "no assertion";
  } catch (const kvxtest::FatalErrorException& e) {
    EXPECT_STREQ(e.what(), "AssertionFailed:iExactArithmetic");
  }
}

}  // namespace
