/*
 * Tests hole filling on triangle meshes, one hole at a time and for a whole mesh. Rims are point
 * loops that ConesOverLoops turns into meshes with one open rim per loop; Holes then reads the
 * rims back as closed vertex lists, which are what the single-hole filler takes. Results are
 * judged by return code, by triangle counts before and after, and by searching for holes again.
 * Two recording observers log the callbacks, so their order and number can be compared with what
 * is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KVXPolyFillAllHolesOper.h"
#include "KVXPolyFillAllHolesOperObserver.h"
#include "KVXPolyFillHoleOper.h"
#include "KVXPolyFillHoleOperObserver.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXTestMeshes.h"

namespace {

// Points run counter-clockwise about Z from angle 0, and the first is not repeated at the end: iN
// = 4 gives 0, 90, 180 and 270 degrees.
std::vector<KVXMathPoint> RegularLoop(int iN, double iRadius = 1.0, const KVXMathPoint& iCenter = {0, 0, 0}) {
  std::vector<KVXMathPoint> loop;
  for (int i = 0; i < iN; ++i) {
    const double a = 2.0 * std::numbers::pi * i / iN;
    loop.emplace_back(iCenter.GetX() + iRadius * std::cos(a), iCenter.GetY() + iRadius * std::sin(a), iCenter.GetZ());
  }
  return loop;
}

// Holes are numbered from 1 and copied out, so they outlive the local operator. A failed search
// gives an empty vector, the same as a mesh with no hole.
std::vector<KVXRawCollint> Holes(const KVXIPolyMesh& iMesh) {
  KVXPolyGetHolesOper op;
  op.SetMesh(&iMesh);
  std::vector<KVXRawCollint> holes;
  if (KVXFailed(op.Run())) return holes;
  for (int h = 1; h <= op.GetNbHoles(); ++h) holes.push_back(op.GetHole(h));
  return holes;
}

// Directed bars of every triangle: a closed, consistently oriented mesh uses
// each bar once in each direction.
bool ClosedAndConsistent(const KVXIPolyMesh& iMesh) {
  std::map<std::pair<int, int>, int> uses;
  // Runs to the largest index, not the triangle count, and skips indices that hold no facet.
  for (int t = 1; t <= iMesh.GetMaxFacetIndex(); ++t) {
    int v[3];
    if (!iMesh.IsFacet(t) || KVXFailed(iMesh.GetTriangle(t, v))) continue;
    // The modulo closes the triangle: vertices 4, 7, 9 count the bars 4-7, 7-9 and 9-4.
    for (int j = 0; j < 3; ++j) ++uses[{v[j], v[(j + 1) % 3]}];
  }
  for (const auto& [bar, count] : uses) {
    auto back = uses.find({bar.second, bar.first});
    // A missing reverse bar means an open border. A bar used twice in one direction means
    // neighbours with opposed orientations or more than two triangles on it.
    if (count != 1 || back == uses.end() || back->second != 1) return false;
  }
  return true;
}

KVXRawCollint List(std::initializer_list<int> iIds) {
  KVXRawCollint list;
  for (int id : iIds) list.Append(id);
  return list;
}

TEST(KVXPolyFillHoleOper, FillsKeepingTheSurfaceOrientation) {
  for (int n : {3, 4, 7, 12}) {
    SCOPED_TRACE(n);
    // A wavy rim for n > 4: the hole is not flat but projects to a simple loop.
    std::vector<KVXMathPoint> loop = RegularLoop(n);
    if (n > 4)
      for (int i = 0; i < n; ++i) loop[i].SetCoord(loop[i].GetX(), loop[i].GetY(), 0.1 * std::sin(3.0 * i));
    kvxtest::MeshPtr mesh = kvxtest::ConesOverLoops({loop});
    ASSERT_TRUE(mesh);
    const std::vector<KVXRawCollint> holes = Holes(*mesh);
    ASSERT_EQ(holes.size(), 1u);
    const int before = mesh->GetNbTriangles();
    KVXPolyFillHoleOper filler;
    filler.SetMesh(mesh.get());
    EXPECT_EQ(filler.Run(holes[0]), KVX_S_OK);
    // A rim of n vertices is closed by n - 2 triangles without adding a vertex. For n = 7, the
    // cone's 7 triangles become 12 on the same 8 vertices.
    EXPECT_EQ(mesh->GetNbTriangles(), before + n - 2);
    EXPECT_EQ(mesh->GetNbVertices(), n + 1);
    EXPECT_TRUE(ClosedAndConsistent(*mesh));
    EXPECT_TRUE(Holes(*mesh).empty());
  }
}

TEST(KVXPolyFillHoleOper, RefusedHolesLeaveTheMeshAlone) {
  // A figure-eight rim: its projection onto the fitted plane crosses itself.
  std::vector<KVXMathPoint> eight;
  for (int i = 0; i < 16; ++i) {
    // The 0.1 shift keeps samples off a = 0 and a = pi, where the curve meets itself in x and y.
    // There z is 0.3 and -0.3, so the strands cross only in projection.
    const double a = 2.0 * std::numbers::pi * i / 16 + 0.1;
    eight.emplace_back(std::sin(2 * a), std::sin(a), 0.3 * std::cos(a));
  }
  kvxtest::MeshPtr folded = kvxtest::ConesOverLoops({eight}, 3.0);
  ASSERT_TRUE(folded);
  kvxtest::MeshPtr cone = kvxtest::ConesOverLoops({RegularLoop(4)});
  ASSERT_TRUE(cone);
  // In the cone the apex is vertex 1 and the rim vertices 2 to 5.
  struct Case {
    const char* name;
    KVXIPolyMesh* mesh;
    KVXRawCollint hole;
  };
  // A valid list repeats its first vertex at the end: the cone's rim is 2, 3, 4, 5, 2, so 2, 3, 4,
  // 5 counts as open. Bar 1-2 joins the apex to the rim and already has a triangle on each side,
  // so no hole can start there.
  const std::vector<Case> cases = {
      {"folding rim", folded.get(), Holes(*folded).empty() ? KVXRawCollint() : Holes(*folded)[0]},
      {"open list", cone.get(), List({2, 3, 4, 5})},
      {"two entries", cone.get(), List({2, 2})},
      {"two distinct vertices", cone.get(), List({2, 3, 2, 3, 2})},
      {"triangle with a repeated vertex", cone.get(), List({2, 3, 3, 2})},
      {"not a vertex", cone.get(), List({2, 3, 99, 2})},
      {"not a vertex, larger hole", cone.get(), List({2, 3, 4, 99, 2})},
      {"first bar with two triangles", cone.get(), List({1, 2, 3, 1})},
      {"empty", cone.get(), KVXRawCollint()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, because most cases share the same cone.
    const int triangles = c.mesh->GetNbTriangles();
    KVXPolyFillHoleOper filler;
    filler.SetMesh(c.mesh);
    EXPECT_EQ(filler.Run(c.hole), KVX_E_FAIL);
    EXPECT_EQ(c.mesh->GetNbTriangles(), triangles);
  }
  // A rim vertex whose position is not a number: the plane fit refuses it.
  kvxtest::MeshPtr nanRim = kvxtest::ConesOverLoops({RegularLoop(5)});
  ASSERT_TRUE(nanRim);
  // The rim is read before the vertex is spoiled, so the list itself is valid and only the
  // position is bad.
  const KVXRawCollint nanHole = Holes(*nanRim)[0];
  ASSERT_EQ(nanRim->SetVertexPosition(nanHole[3], KVXMathPoint(std::numeric_limits<double>::quiet_NaN(), 0, 0)),
            KVX_S_OK);
  KVXPolyFillHoleOper nanFiller;
  nanFiller.SetMesh(nanRim.get());
  EXPECT_EQ(nanFiller.Run(nanHole), KVX_E_FAIL);
  EXPECT_EQ(nanRim->GetNbTriangles(), 5);

  KVXPolyFillHoleOper withoutMesh;
  EXPECT_EQ(withoutMesh.Run(List({2, 3, 4, 2})), KVX_E_FAIL);
}

// Logs each callback as text in order of arrival; a hole is logged with its entry count, closing
// vertex included.
class RecordingHoleObserver : public KVXPolyFillHoleOperObserver {
 public:
  void ReactToSetInputMesh(const KVXIPolyMesh&) override { calls.push_back("input"); }
  void ReactToSetHole(const KVXRawCollint& iHole) override { calls.push_back("hole " + std::to_string(iHole.Size())); }
  void ReactToSetOutputMesh(KVXIPolyMesh&) override { calls.push_back("output"); }
  void ReactToConstruction() override { calls.push_back("construction"); }
  void ReactToRunStart() override { calls.push_back("start"); }
  void ReactToRunEnd() override { calls.push_back("end"); }
  void ReactToDestruction() override { calls.push_back("destruction"); }
  std::vector<std::string> calls;
};

TEST(KVXPolyFillHoleOper, ObserverHearsTheRun) {
  kvxtest::MeshPtr mesh = kvxtest::ConesOverLoops({RegularLoop(5)});
  RecordingHoleObserver observer;
  {
    KVXPolyFillHoleOper filler;
    filler.SetObserver(&observer);
    EXPECT_EQ(filler.Run(Holes(*mesh)[0]), KVX_E_FAIL);  // no mesh yet
    filler.SetMesh(mesh.get());
    EXPECT_EQ(filler.Run(Holes(*mesh)[0]), KVX_S_OK);
  }
  // The run without a mesh still announces hole, start and end, but no output. Construction is
  // absent because the observer is attached afterwards. Five rim vertices plus the closing one
  // give "hole 6".
  const std::vector<std::string> expected = {"hole 6", "start",  "end", "input",      "hole 6",
                                             "start",  "output", "end", "destruction"};
  EXPECT_EQ(observer.calls, expected);
}

class RecordingAllObserver : public KVXPolyFillAllHolesOperObserver {
 public:
  void ReactToHolesLeft(int iLeft) override { holesLeft.push_back(iLeft); }
  void ReactToConstruction() override {}
  void ReactToRunStart() override { ++starts; }
  void ReactToRunEnd() override { ++ends; }
  void ReactToDestruction() override {}
  std::vector<int> holesLeft;
  int starts = 0, ends = 0;
};

// A maximumSize of 0 sets no limit; otherwise it is compared with the number of rim vertices, so a
// limit of 3 fills the triangle and leaves the square open.
struct AllCase {
  const char* name;
  std::vector<std::vector<KVXMathPoint>> loops;
  unsigned char fillLargest;
  int maximumSize;
  int holesLeft;
  int openLoop;  // index of the loop that stays open, -1 for none
};

TEST(KVXPolyFillAllHolesOper, WhichHolesStayOpen) {
  const std::vector<AllCase> cases = {
      {"every hole", {RegularLoop(3), RegularLoop(6, 1, {3, 0, 0}), RegularLoop(4, 1, {6, 0, 0})}, 1, 0, 0, -1},
      {"largest kept", {RegularLoop(3), RegularLoop(6, 1, {3, 0, 0}), RegularLoop(4, 1, {6, 0, 0})}, 0, 0, 1, 1},
      {"equal largest: the first stays", {RegularLoop(5), RegularLoop(5, 1, {3, 0, 0})}, 0, 0, 1, 0},
      {"size limit 3", {RegularLoop(4), RegularLoop(3, 1, {3, 0, 0})}, 1, 3, 1, 0},
  };
  for (const AllCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr mesh = kvxtest::ConesOverLoops(c.loops);
    ASSERT_TRUE(mesh);
    const std::vector<KVXRawCollint> before = Holes(*mesh);
    ASSERT_EQ(before.size(), c.loops.size());
    RecordingAllObserver observer;
    KVXPolyFillAllHolesOper op;
    op.SetObserver(&observer);
    op.SetMesh(mesh.get());
    op.SetFillLargestHole(c.fillLargest);
    op.SetMaximumHoleSize(c.maximumSize);
    // The count is available once the mesh is set, before any run.
    EXPECT_EQ(op.GetNbHoles(), static_cast<int>(c.loops.size()));
    EXPECT_EQ(op.Run(), KVX_S_OK);
    // The braces make a one-element vector, so the run must report the holes left exactly once,
    // even when that is 0.
    EXPECT_EQ(observer.holesLeft, std::vector<int>{c.holesLeft});
    const std::vector<KVXRawCollint> after = Holes(*mesh);
    ASSERT_EQ(static_cast<int>(after.size()), c.holesLeft);
    if (c.openLoop >= 0) {
      // The extra one is the repeated closing vertex: the open six-vertex rim has size 7.
      EXPECT_EQ(after[0].Size(), static_cast<int>(c.loops[c.openLoop].size()) + 1);
    }
    op.SetObserver(nullptr);
  }
}

TEST(KVXPolyFillAllHolesOper, ClosedMeshAndNoMesh) {
  kvxtest::MeshPtr cube = kvxtest::Cube();
  RecordingAllObserver observer;
  KVXPolyFillAllHolesOper op;
  op.SetObserver(&observer);
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  op.SetMesh(cube.get());
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(cube->GetNbTriangles(), 12);
  // The run that failed for lack of a mesh also reports 0 holes left, hence two entries. The outer
  // parentheses keep the macro from splitting at the comma.
  EXPECT_EQ(observer.holesLeft, (std::vector<int>{0, 0}));
  EXPECT_EQ(observer.starts, 2);
  EXPECT_EQ(observer.ends, 2);
  op.SetObserver(nullptr);
}

TEST(KVXPolyFillAllHolesOper, UnfillableHoleFailsTheRunButOthersAreFilled) {
  std::vector<KVXMathPoint> eight;
  for (int i = 0; i < 16; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 16 + 0.1;
    eight.emplace_back(std::sin(2 * a), std::sin(a), 0.3 * std::cos(a));
  }
  kvxtest::MeshPtr mesh = kvxtest::ConesOverLoops({eight, RegularLoop(4, 1, {5, 0, 0})}, 3.0);
  KVXPolyFillAllHolesOper op;
  op.SetMesh(mesh.get());
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  // Of the two holes only the self-crossing one remains: its refusal fails the run but does not
  // stop the square from being filled.
  EXPECT_EQ(op.GetNbHoles(), 1);
}

}  // namespace
