#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "KVXPolyBaseSeedFillOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPoint.h"
#include "KVXPolySeedFillOper.h"
#include "KVXTestMeshes.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return std::vector<int>(iList.begin(), iList.end()); }
std::vector<int> Sorted(const KVXRawCollint& iList) {
  std::vector<int> v = ToVector(iList);
  std::sort(v.begin(), v.end());
  return v;
}

// The vertex at (x, y, 0) of a grid; 0 when there is none.
int VertexAt(const KVXIPolyMesh& iMesh, double iX, double iY) {
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) >= 0 && p.GetX() == iX && p.GetY() == iY) return v;
  }
  return 0;
}

// The triangles whose centroid passes the test, increasing.
std::vector<int> TrianglesWhere(const KVXIPolyMesh& iMesh, const std::function<bool(const KVXMathPoint&)>& iTest) {
  std::vector<int> out;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint c[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, c) < 0) continue;
    const KVXMathPoint g((c[0].GetX() + c[1].GetX() + c[2].GetX()) / 3, (c[0].GetY() + c[1].GetY() + c[2].GetY()) / 3,
                         (c[0].GetZ() + c[1].GetZ() + c[2].GetZ()) / 3);
    if (iTest(g)) out.push_back(t);
  }
  return out;
}

// The vertex path around the square [1, 3]^2 of a 4 by 4 unit grid, closed.
KVXRawCollint SquareLoop(const KVXIPolyMesh& iGrid) {
  const double corners[][2] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}};
  KVXRawCollint loop;
  for (const auto& c : corners) loop.Append(VertexAt(iGrid, c[0], c[1]));
  return loop;
}

bool InSquare(const KVXMathPoint& p) { return p.GetX() > 1 && p.GetX() < 3 && p.GetY() > 1 && p.GetY() < 3; }

KVXPolyMCurve* CurveOfVertices(KVXIPolyMesh* iMesh, const KVXRawCollint& iVertices, int iFrom, int iTo) {
  KVXPolyMCurve* curve = new KVXPolyMCurve(iMesh);
  for (int i = iFrom; i <= iTo; ++i) {
    KVXPolyMPoint p;
    p.SetVertex(iVertices[i]);
    KVXMathPoint position;
    iMesh->GetVertexPosition(iVertices[i], position);
    p.SetPosition(position);
    curve->AppendPoint(p);
  }
  return curve;
}

TEST(KVXPolySeedFillOper, WithoutWallsFillsTheConnectedShell) {
  kvxtest::MeshPtr cubes = kvxtest::TwoDisjointCubes();
  ASSERT_TRUE(cubes);
  KVXPolySeedFillOper oper(cubes.get());
  ASSERT_EQ(oper.SetSeedTriangle(3), KVX_S_OK);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  const KVXRawCollint& filled = oper.GetSeedFillTriangles();
  ASSERT_EQ(filled.Size(), 12);
  EXPECT_EQ(filled[1], 3);
  const std::vector<int> first = TrianglesWhere(*cubes, [](const KVXMathPoint& p) { return p.GetX() < 2; });
  EXPECT_EQ(Sorted(filled), first);
  KVXRawCollint complement{99};
  ASSERT_EQ(oper.GetSeedFillTrianglesComplement(complement), KVX_S_OK);
  EXPECT_EQ(ToVector(complement), TrianglesWhere(*cubes, [](const KVXMathPoint& p) { return p.GetX() > 2; }));
  // A second run without new walls fills the same region.
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Sorted(oper.GetSeedFillTriangles()), first);
}

TEST(KVXPolySeedFillOper, ClosedVertexPathBoundsThePatch) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4, 4.0);
  ASSERT_TRUE(grid);
  const KVXRawCollint loop = SquareLoop(*grid);
  ASSERT_EQ(std::count(loop.begin(), loop.end(), 0), 0);
  const std::vector<int> inside = TrianglesWhere(*grid, InSquare);
  const std::vector<int> outside = TrianglesWhere(*grid, [](const KVXMathPoint& p) { return !InSquare(p); });
  ASSERT_EQ(inside.size(), 8u);

  // The wall given as an index list, as one curve, as two curves (the loop's
  // halves) and reversed: the same patch from a seed inside, the rest from one
  // outside.
  kvxtest::MeshPtr grid2 = kvxtest::Grid(4, 4.0);
  KVXListPtrKVXPolyMCurve halves;
  halves.Append(CurveOfVertices(grid.get(), loop, 1, 5));
  halves.Append(CurveOfVertices(grid.get(), loop, 5, 9));
  KVXPolyMCurve* whole = CurveOfVertices(grid.get(), loop, 1, 9);
  KVXRawCollint reversed;
  for (int i = loop.Size(); i >= 1; --i) reversed.Append(loop[i]);
  for (int how = 0; how < 4; ++how) {
    SCOPED_TRACE(how);
    for (bool fromInside : {true, false}) {
      KVXPolySeedFillOper oper(grid.get());
      const KVXResult rc = how == 0   ? oper.AddVertexPath(loop)
                           : how == 1 ? oper.AddVertexPath(whole)
                           : how == 2 ? oper.AddVertexPaths(halves)
                                      : oper.AddVertexPath(reversed);
      ASSERT_EQ(rc, KVX_S_OK);
      const std::vector<int>& expected = fromInside ? inside : outside;
      ASSERT_EQ(oper.SetSeedTriangle(expected[expected.size() / 2]), KVX_S_OK);
      ASSERT_EQ(oper.Run(), KVX_S_OK);
      EXPECT_EQ(Sorted(oper.GetSeedFillTriangles()), expected);
      KVXRawCollint complement;
      ASSERT_EQ(oper.GetSeedFillTrianglesComplement(complement), KVX_S_OK);
      EXPECT_EQ(ToVector(complement), fromInside ? outside : inside);
    }
  }
  // Seeds on both sides fill both; the wall's curves stay the caller's.
  KVXPolySeedFillOper both(grid.get());
  ASSERT_EQ(both.AddVertexPath(loop), KVX_S_OK);
  ASSERT_EQ(both.SetSeedTriangles(KVXRawCollint{inside[0], outside[0]}), KVX_S_OK);
  ASSERT_EQ(both.Run(), KVX_S_OK);
  EXPECT_EQ(both.GetSeedFillTriangles().Size(), grid->GetNbTriangles());
  EXPECT_EQ(ToVector(both.GetSeedFillTriangles()).at(1), outside[0]);

  // A wall that does not close lets the fill round its ends.
  KVXRawCollint open = loop;
  open.RemovePosition(open.Size());
  KVXPolySeedFillOper leaky(grid.get());
  ASSERT_EQ(leaky.AddVertexPath(open), KVX_S_OK);
  ASSERT_EQ(leaky.SetSeedTriangle(inside[0]), KVX_S_OK);
  ASSERT_EQ(leaky.Run(), KVX_S_OK);
  EXPECT_EQ(leaky.GetSeedFillTriangles().Size(), grid->GetNbTriangles());

  // Refusals keep what was set before: a curve on another mesh, a curve that
  // is not a vertex path, a null curve, a path of one vertex.
  KVXPolySeedFillOper oper(grid.get());
  KVXPolyMCurve* foreign = CurveOfVertices(grid2.get(), loop, 1, 9);
  KVXPolyMCurve* barCurve = CurveOfVertices(grid.get(), loop, 1, 2);
  KVXPolyMPoint onBar;
  onBar.SetBar(loop[2], loop[3]);
  barCurve->AppendPoint(onBar);
  KVXListPtrKVXPolyMCurve mixed;
  mixed.Append(halves[1]);
  mixed.Append(foreign);
  mixed.Append(halves[2]);
  EXPECT_EQ(oper.AddVertexPaths(mixed), KVX_E_FAIL);
  EXPECT_EQ(oper.AddVertexPath(barCurve), KVX_E_FAIL);
  EXPECT_EQ(oper.AddVertexPath(static_cast<const KVXPolyMCurve*>(nullptr)), KVX_E_FAIL);
  EXPECT_EQ(oper.AddVertexPath(KVXRawCollint{loop[1]}), KVX_E_FAIL);
  EXPECT_EQ(oper.AddVertexPath(KVXRawCollint()), KVX_E_FAIL);
  EXPECT_EQ(oper.AddVertexPaths(KVXListPtrKVXPolyMCurve()), KVX_S_OK);
  // Only the first half is a wall: the fill leaks round it. A copy owns its
  // walls: the second half added to the original does not reach it.
  ASSERT_EQ(oper.SetSeedTriangle(inside[0]), KVX_S_OK);
  KVXPolySeedFillOper copy(oper);
  ASSERT_EQ(oper.AddVertexPath(halves[2]), KVX_S_OK);
  ASSERT_EQ(copy.Run(), KVX_S_OK);
  EXPECT_EQ(copy.GetSeedFillTriangles().Size(), grid->GetNbTriangles());
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(Sorted(oper.GetSeedFillTriangles()), inside);
  copy = oper;
  ASSERT_EQ(copy.Run(), KVX_S_OK);
  EXPECT_EQ(Sorted(copy.GetSeedFillTriangles()), inside);

  delete whole;
  delete foreign;
  delete barCurve;
  delete halves[1];
  delete halves[2];
}

TEST(KVXPolySeedFillOper, SeedsAreCheckedAndFilledOnce) {
  kvxtest::MeshPtr source = kvxtest::TwoDisjointCubes();
  kvxtest::MeshPtr cubes = kvxtest::WithIndexGaps(*source);
  ASSERT_TRUE(cubes);
  KVXPolySeedFillOper oper(cubes.get());
  // Triangle 2 is a gap: the list stops there, the seed before stays.
  EXPECT_EQ(oper.SetSeedTriangles(KVXRawCollint{1, 1, 2, 25}), KVX_E_FAIL);
  EXPECT_EQ(oper.SetSeedTriangle(0), KVX_E_FAIL);
  EXPECT_EQ(oper.SetSeedTriangle(cubes->GetMaxTriangleIndex() + 1), KVX_E_FAIL);
  EXPECT_EQ(oper.SetSeedTriangles(KVXRawCollint()), KVX_S_OK);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  const std::vector<int> filled = ToVector(oper.GetSeedFillTriangles());
  EXPECT_EQ(filled.size(), 12u);
  EXPECT_EQ(std::set<int>(filled.begin(), filled.end()).size(), 12u);
  EXPECT_EQ(filled[0], 1);
  KVXRawCollint complement;
  ASSERT_EQ(oper.GetSeedFillTrianglesComplement(complement), KVX_S_OK);
  EXPECT_EQ(complement.Size(), 12);
  for (int t : complement) EXPECT_TRUE(cubes->IsTriangle(t) && std::find(filled.begin(), filled.end(), t) == filled.end());

  // A seed removed from the mesh after it was set is left out (25 is the
  // first triangle of the second cube; the rest of that cube is not reached).
  KVXPolySeedFillOper stale(cubes.get());
  ASSERT_EQ(stale.SetSeedTriangles(KVXRawCollint{1, 25}), KVX_S_OK);
  ASSERT_EQ(cubes->RemoveTriangle(25), KVX_S_OK);
  ASSERT_EQ(stale.Run(), KVX_S_OK);
  std::vector<int> firstCube = filled;
  std::sort(firstCube.begin(), firstCube.end());
  EXPECT_EQ(Sorted(stale.GetSeedFillTriangles()), firstCube);
}

TEST(KVXPolySeedFillOper, FailuresWithoutMeshOrSeeds) {
  kvxtest::MeshPtr cube = kvxtest::Cube();
  KVXPolySeedFillOper noSeeds(cube.get());
  EXPECT_EQ(noSeeds.Run(), KVX_E_FAIL);
  EXPECT_EQ(noSeeds.GetSeedFillTriangles().Size(), 0);

  KVXPolySeedFillOper none(nullptr);
  EXPECT_EQ(none.SetSeedTriangle(1), KVX_E_FAIL);
  EXPECT_EQ(none.AddVertexPath(KVXRawCollint{1, 2}), KVX_E_FAIL);
  EXPECT_EQ(none.Run(), KVX_E_FAIL);
  KVXRawCollint complement{5};
  EXPECT_EQ(none.GetSeedFillTrianglesComplement(complement), KVX_E_FAIL);
  EXPECT_EQ(complement.Size(), 0);
}

TEST(KVXPolySeedFillOper, LongStripNeedsNoDeepRecursion) {
  const int n = 200000;
  kvxtest::MeshPtr strip = kvxtest::Strip(n);
  ASSERT_TRUE(strip);
  KVXPolySeedFillOper oper(strip.get());
  ASSERT_EQ(oper.SetSeedTriangle(1), KVX_S_OK);
  ASSERT_EQ(oper.Run(), KVX_S_OK);
  EXPECT_EQ(oper.GetSeedFillTriangles().Size(), n);

  struct Everything : KVXPolyBaseSeedFillOper {
    using KVXPolyBaseSeedFillOper::KVXPolyBaseSeedFillOper;
    bool OkToFill(int, int) const override { return true; }
  } everything(strip.get());
  KVXRawCollint out;
  ASSERT_EQ(everything.Run(n / 2, out), KVX_S_OK);
  EXPECT_EQ(out.Size(), n);
  EXPECT_EQ(out[1], n / 2);
}

// A fill that keeps to the seed's tag and counts its set-ups.
struct SameTag : KVXPolyBaseSeedFillOper {
  using KVXPolyBaseSeedFillOper::KVXPolyBaseSeedFillOper;
  bool SetupTriangle(int iSeed) override {
    setups.push_back(iSeed);
    return true;
  }
  bool OkToFill(int iSeed, int iCandidate) const override {
    return GetMesh()->GetTriangleTag(iSeed) == GetMesh()->GetTriangleTag(iCandidate);
  }
  std::vector<int> setups;
};

TEST(KVXPolyBaseSeedFillOper, DerivedRuleDecidesAndOutputIsAppended) {
  kvxtest::MeshPtr grid = kvxtest::Grid(4, 4.0);
  ASSERT_TRUE(grid);
  const std::vector<int> inside = TrianglesWhere(*grid, InSquare);
  for (int t : inside) ASSERT_EQ(grid->SetTriangleTag(t, 7), KVX_S_OK);

  // The base rule accepts nothing: the seed alone.
  KVXPolyBaseSeedFillOper base(grid.get());
  KVXRawCollint out{42};
  ASSERT_EQ(base.Run(inside[3], out), KVX_S_OK);
  EXPECT_EQ(ToVector(out), (std::vector<int>{42, inside[3]}));

  SameTag fill(grid.get());
  KVXRawCollint patch;
  ASSERT_EQ(fill.Run(inside[0], patch), KVX_S_OK);
  EXPECT_EQ(Sorted(patch), inside);
  EXPECT_EQ(patch[1], inside[0]);
  // A second run forgets what the first visited and appends.
  ASSERT_EQ(fill.Run(inside[1], patch), KVX_S_OK);
  EXPECT_EQ(patch.Size(), 16);
  EXPECT_EQ(fill.setups, (std::vector<int>{inside[0], inside[1]}));

  // Seeds that are no triangles, and a missing mesh, are refused.
  KVXRawCollint untouched{1};
  EXPECT_EQ(fill.Run(0, untouched), KVX_E_FAIL);
  EXPECT_EQ(fill.Run(grid->GetMaxTriangleIndex() + 1, untouched), KVX_E_FAIL);
  EXPECT_EQ(ToVector(untouched), std::vector<int>{1});
  KVXPolyBaseSeedFillOper none(nullptr);
  EXPECT_EQ(none.Run(1, untouched), KVX_E_FAIL);
  kvxtest::MeshPtr empty = kvxtest::MakeMesh(std::vector<KVXMathPoint>{}, {});
  if (empty) {
    KVXPolyBaseSeedFillOper noSet(empty.get());
    EXPECT_EQ(noSet.Run(1, untouched), KVX_E_FAIL);
  }
}

}  // namespace
