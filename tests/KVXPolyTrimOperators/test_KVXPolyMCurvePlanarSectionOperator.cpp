#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "KVXPolyHolesExtractOperator.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurvePlanarSectionOperator.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyPlanarSectionHolesOperator.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyUtil.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

// The point where the plane meets a triangle of the mesh, as a mesh point,
// chosen among all triangles as the one with the smallest iScore.
KVXPolyMPoint SectionPoint(KVXIPolyMesh* iMesh, const KVXMathPlane& iPlane,
                           const std::function<double(const KVXMathPoint&)>& iScore) {
  kvxtest::RefPtr<KVXPolyPlanarSectionUtil> util(new KVXPolyPlanarSectionUtil(iMesh));
  util->SetPlane(iPlane);
  KVXPolyMPoint best;
  double bestScore = std::numeric_limits<double>::infinity();
  for (int t = 1; t <= iMesh->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p;
    int a = 0, b = 0;
    if (!iMesh->IsTriangle(t) || !util->GetTrianglePlanePoint(t, p, a, b)) continue;
    if (iScore(p) >= bestScore) continue;
    bestScore = iScore(p);
    best = KVXPolyMPoint();
    if (a == b)
      best.SetVertex(a);
    else
      best.SetBar(a, b);
    best.SetPosition(p);
  }
  return best;
}

void ExpectOnPlane(const KVXPolyMCurve& iCurve, const KVXMathPlane& iPlane) {
  for (int i = 1; i <= iCurve.GetNumPoints(); ++i) {
    KVXMathPoint p;
    iCurve.GetPoint(i, p);
    EXPECT_LT(Distance(p, iPlane), 1e-9) << "point " << i;
  }
}

// Both curves run from p0 to p1 (each starts at p0 or ends at p1), are
// regular, lie in the plane, and together go once around a loop of the
// given length.
void ExpectTwoWaysAround(const KVXPolyMCurve& iC0, const KVXPolyMCurve& iC1, const KVXPolyMPoint& iP0,
                         const KVXPolyMPoint& iP1, const KVXMathPlane& iPlane, double iLoopLength) {
  for (const KVXPolyMCurve* c : {&iC0, &iC1}) {
    ASSERT_GE(c->GetNumPoints(), 2);
    EXPECT_TRUE(c->IsRegular());
    KVXPolyMPoint s, e;
    c->GetStartPoint(s);
    c->GetEndPoint(e);
    EXPECT_TRUE(s == iP0 || e == iP1);
    EXPECT_TRUE((s == iP0 && e == iP1) || (s == iP1 && e == iP0));
    ExpectOnPlane(*c, iPlane);
  }
  EXPECT_NEAR(iC0.GetLength() + iC1.GetLength(), iLoopLength, 1e-9);
}

struct LoopCase {
  const char* name;
  bool gaps;
  double height;  // of the horizontal plane cutting the unit box
};

TEST(KVXPolyMCurvePlanarSectionOperator, ClosedSectionGivesTheTwoWaysAround) {
  const std::vector<LoopCase> cases = {
      {"plane between vertex rows", false, 0.37},
      {"plane through a row of vertices and bars", false, 0.5},
      {"index gaps", true, 0.37},
      {"index gaps, through vertices", true, 0.5},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::MeshPtr box = kvxtest::Box(4, 4, 4);
    kvxtest::MeshPtr mesh = c.gaps ? kvxtest::WithIndexGaps(*box) : std::move(box);
    ASSERT_TRUE(mesh);
    const KVXMathPlane plane({0, 0, c.height}, KVXMathVector(0, 0, 1));
    const KVXPolyMPoint p0 = SectionPoint(mesh.get(), plane, [](const KVXMathPoint& p) {
      return std::fabs(p.GetX()) + std::fabs(p.GetY() - 0.3);
    });
    const KVXPolyMPoint p1 = SectionPoint(mesh.get(), plane, [](const KVXMathPoint& p) {
      return std::fabs(p.GetX() - 1) + std::fabs(p.GetY() - 0.6);
    });
    KVXListPtrKVXPolyMCurve noHoles;
    KVXPolyMCurvePlanarSectionOperator op(mesh.get(), noHoles);
    KVXPolyMCurve c0(mesh.get()), c1(mesh.get());
    EXPECT_FALSE(op.Run(p0, p1, &c0, &c1));  // no plane yet
    op.SetPlane(plane);
    ASSERT_TRUE(op.Run(p0, p1, &c0, &c1));
    ExpectTwoWaysAround(c0, c1, p0, p1, plane, 4.0);
    // Each mesh vertex of the section is met once on the way around.
    std::vector<int> seen;
    for (const KVXPolyMCurve* curve : {&c0, &c1}) {
      for (int i = 2; i < curve->GetNumPoints(); ++i) {
        KVXPolyMPoint q;
        curve->GetMeshPoint(i, q);
        int v = 0;
        if (q.GetType() != KVXPoly::eVertex) continue;
        q.GetVertex(v);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), v), 0) << "vertex " << v;
        seen.push_back(v);
      }
    }
  }
}

TEST(KVXPolyMCurvePlanarSectionOperator, EqualOrNeighbouringPoints) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  KVXListPtrKVXPolyMCurve noHoles;
  KVXPolyMCurvePlanarSectionOperator op(grid.get(), noHoles);
  op.SetPlane(KVXMathPlane({0.25, 0, 0}, KVXMathVector(1, 0, 0)));
  KVXPolyMPoint a, b;
  a.SetVertex(1);
  a.SetPosition({0, 0, 0});
  b.SetVertex(2);
  b.SetPosition({0.5, 0, 0});
  {
    KVXPolyMCurve c0(grid.get()), c1(grid.get());
    ASSERT_TRUE(op.Run(a, a, &c0, &c1));
    EXPECT_EQ(c0.GetNumPoints(), 1);
    EXPECT_EQ(c1.GetNumPoints(), 0);
  }
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  ASSERT_TRUE(op.Run(a, b, &c0, &c1));
  ASSERT_EQ(c0.GetNumPoints(), 2);
  KVXPolyMPoint s;
  c0.GetStartPoint(s);
  EXPECT_TRUE(s == a);
  EXPECT_EQ(c1.GetNumPoints(), 0);
}

TEST(KVXPolyMCurvePlanarSectionOperator, OpenSectionWithoutHolesGivesNothing) {
  kvxtest::MeshPtr grid = kvxtest::Grid(6);
  const KVXMathPlane plane({0.41, 0, 0}, KVXMathVector(1, 0, 0));
  const KVXPolyMPoint p0 = SectionPoint(grid.get(), plane, [](const KVXMathPoint& p) { return p.GetY(); });
  const KVXPolyMPoint p1 = SectionPoint(grid.get(), plane, [](const KVXMathPoint& p) { return -p.GetY(); });
  KVXListPtrKVXPolyMCurve noHoles;
  KVXPolyMCurvePlanarSectionOperator op(grid.get(), noHoles);
  op.SetPlane(plane);
  KVXPolyMCurve c0(grid.get()), c1(grid.get());
  EXPECT_TRUE(op.Run(p0, p1, &c0, &c1));
  EXPECT_EQ(c0.GetNumPoints(), 0);
  EXPECT_EQ(c1.GetNumPoints(), 0);
}

// Box(4, 4, 4) with the two triangles of the cell y 0.5 to 0.75, z 0.25 to
// 0.5 of its x = 0 face removed: the plane z = 0.37 crosses that hole.
kvxtest::MeshPtr BoxWithHole() {
  kvxtest::MeshPtr mesh = kvxtest::Box(4, 4, 4);
  int removed = 0;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex() && removed < 2; ++t) {
    KVXMathPoint p[3];
    mesh->GetTrianglePositions(t, p);
    const bool onFace = p[0].GetX() == 0 && p[1].GetX() == 0 && p[2].GetX() == 0;
    const double cy = (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3, cz = (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3;
    if (onFace && cy > 0.5 && cy < 0.75 && cz > 0.25 && cz < 0.5) {
      if (mesh->RemoveTriangle(t) == KVX_S_OK) ++removed;
    }
  }
  return removed == 2 ? std::move(mesh) : nullptr;
}

const KVXMathPlane kHolePlane({0, 0, 0.37}, KVXMathVector(0, 0, 1));

TEST(KVXPolyMCurvePlanarSectionOperator, SectionCutByOneHoleIsClosedAlongItsBorder) {
  kvxtest::MeshPtr mesh = BoxWithHole();
  ASSERT_TRUE(mesh);
  const KVXMathPlane& plane = kHolePlane;
  KVXListPtrKVXPolyMCurve holes;
  KVXPolyHolesExtractOperator extractor(mesh.get());
  ASSERT_TRUE(extractor.Run(holes));
  ASSERT_EQ(holes.Size(), 1);
  const KVXPolyMPoint p0 = SectionPoint(mesh.get(), plane, [](const KVXMathPoint& p) {
    return std::fabs(p.GetX()) + std::fabs(p.GetY() - 0.2);
  });
  const KVXPolyMPoint p1 = SectionPoint(mesh.get(), plane, [](const KVXMathPoint& p) {
    return std::fabs(p.GetX() - 1) + std::fabs(p.GetY() - 0.6);
  });
  KVXPolyMCurvePlanarSectionOperator op(mesh.get(), holes);
  op.SetPlane(plane);
  KVXPolyMCurve c0(mesh.get()), c1(mesh.get());
  ASSERT_TRUE(op.Run(p0, p1, &c0, &c1));
  for (const KVXPolyMCurve* c : {&c0, &c1}) {
    ASSERT_GE(c->GetNumPoints(), 2);
    EXPECT_TRUE(c->IsRegular());
    KVXPolyMPoint s, e;
    c->GetStartPoint(s);
    c->GetEndPoint(e);
    EXPECT_TRUE((s == p0 && e == p1) || (s == p1 && e == p0));
  }
  // One of the two ways goes around the hole along its border: it leaves the
  // plane there.
  int offPlane = 0, onHole = 0;
  for (const KVXPolyMCurve* c : {&c0, &c1}) {
    for (int i = 1; i <= c->GetNumPoints(); ++i) {
      KVXPolyMPoint q;
      c->GetMeshPoint(i, q);
      if (Distance(q.GetPosition(), plane) > 1e-9) ++offPlane;
      if (IsMeshPointOnBorder(mesh.get(), q)) ++onHole;
    }
  }
  EXPECT_GT(offPlane, 0);
  EXPECT_GE(onHole, 3);
  // The hole spans y 0.5 to 0.75 and z 0.25 to 0.5: of the two ways around
  // it, the one below the plane (0.12 + 0.25 + 0.12) is shorter than the one
  // above (0.13 + 0.25 + 0.13), and replaces the 0.25 of section it cuts.
  EXPECT_NEAR(c0.GetLength() + c1.GetLength(), 4.0 - 0.25 + 0.49, 1e-9);
  KVXPolyUtil::ReleaseObjects(holes);
}

// The section piece that leaves the hole through its bar at y = 0.5 and comes
// back through the bar at y = 0.75, walked around the box.
KVXPolyMCurve* HolePiece(KVXPolyMeshImpl& ioMesh, const KVXPolyMCurve& iHole) {
  KVXListPtrKVXPolyMCurve holes;
  holes.Append(const_cast<KVXPolyMCurve*>(&iHole));
  KVXPolyMCurvePlanarSectionOperator op(&ioMesh, holes);
  op.SetPlane(kHolePlane);
  kvxtest::RefPtr<KVXPolyPlanarSectionUtil> util(new KVXPolyPlanarSectionUtil(&ioMesh));
  util->SetPlane(kHolePlane);
  KVXRawCollint path;
  iHole.GetVertexPath(path);
  for (int i = 1; i < path.Size(); ++i) {
    KVXMathPoint p;
    int w = 0;
    if (!util->IntersectBar(path[i], path[i + 1], p, w) || w) continue;
    auto* piece = new KVXPolyMCurve(&ioMesh);
    if (op.WalkSection(path[i], path[i + 1], p, *piece) && piece->GetNumPoints() > 2) return piece;
    piece->Release();
  }
  return nullptr;
}

TEST(KVXPolyPlanarSectionHolesOperator, JoinAroundHoleClosesOneCurveWithoutCrossingThePlane) {
  kvxtest::MeshPtr mesh = BoxWithHole();
  ASSERT_TRUE(mesh);
  KVXListPtrKVXPolyMCurve holes;
  KVXPolyHolesExtractOperator extractor(mesh.get());
  ASSERT_TRUE(extractor.Run(holes));
  ASSERT_EQ(holes.Size(), 1);
  kvxtest::RefPtr<KVXPolyMCurve> piece(HolePiece(*mesh, *holes[1]));
  ASSERT_TRUE(piece);
  const int points = piece->GetNumPoints();
  KVXPolyPlanarSectionHolesOperator op(mesh.get(), kHolePlane);
  KVXListPtrKVXPolyMCurve in, out;
  in.Append(piece.get());
  EXPECT_TRUE(op.JoinPiecesAroundHole(in, out));
  ASSERT_EQ(out.Size(), 1);
  EXPECT_TRUE(out[1]->IsClosedLoop());
  EXPECT_TRUE(out[1]->IsRegular());
  // The closing arc runs along the hole without crossing the plane: every
  // point is on the plane or on one side of it.
  int above = 0, below = 0;
  for (int i = 1; i <= out[1]->GetNumPoints(); ++i) {
    KVXMathPoint p;
    out[1]->GetPoint(i, p);
    above += p.GetZ() > 0.37 + 1e-9;
    below += p.GetZ() < 0.37 - 1e-9;
  }
  EXPECT_TRUE(above == 0 || below == 0);
  EXPECT_GT(above + below, 0);
  EXPECT_EQ(piece->GetNumPoints(), points);  // the caller's piece is unchanged
  KVXPolyUtil::ReleaseObjects(out);
  KVXListPtrKVXPolyMCurve none;
  EXPECT_FALSE(op.JoinPiecesAroundHole(none, out));
  EXPECT_EQ(out.Size(), 0);
  KVXPolyUtil::ReleaseObjects(holes);
}

TEST(KVXPolyPlanarSectionHolesOperator, NoLoopThroughBothPointsFailsAndLeavesTheCurves) {
  kvxtest::MeshPtr mesh = BoxWithHole();
  ASSERT_TRUE(mesh);
  KVXListPtrKVXPolyMCurve holes;
  KVXPolyHolesExtractOperator extractor(mesh.get());
  ASSERT_TRUE(extractor.Run(holes));
  ASSERT_EQ(holes.Size(), 1);
  // One internal piece: a single bar of the hole border. It closes into the
  // hole loop, which holds neither point, and no piece passes through p0.
  KVXPolyMCurve hole(*holes[1]);
  KVXListPtrKVXPolyMCurve pieces[1];
  KVXRawCollint flags[1];
  KVXPolyMCurve* bar = new KVXPolyMCurve(mesh.get());
  KVXPolyMPoint a, b;
  hole.GetMeshPoint(1, a);
  hole.GetMeshPoint(2, b);
  bar->AppendPoint(a);
  bar->AppendPoint(b);
  pieces[0].Append(bar);
  flags[0].Append(0);
  const KVXPolyMPoint p0 = SectionPoint(mesh.get(), kHolePlane, [](const KVXMathPoint& p) {
    return std::fabs(p.GetX() - 1) + std::fabs(p.GetY() - 0.2);
  });
  const KVXPolyMPoint p1 = SectionPoint(mesh.get(), kHolePlane, [](const KVXMathPoint& p) {
    return std::fabs(p.GetX() - 1) + std::fabs(p.GetY() - 0.6);
  });
  KVXPolyPlanarSectionHolesOperator op(mesh.get(), kHolePlane);
  op.SetInputs(holes, pieces, flags);
  KVXPolyMCurve c0(mesh.get()), c1(mesh.get());
  EXPECT_FALSE(op.Run(p0, p1, &c0, &c1));
  EXPECT_EQ(c0.GetNumPoints(), 0);
  EXPECT_EQ(c1.GetNumPoints(), 0);
  KVXListPtrKVXPolyMCurve chained;
  EXPECT_TRUE(op.ChainPiecesAlongHoles(pieces[0], chained, p0, p1));
  EXPECT_EQ(chained.Size(), 0);
  KVXPolyUtil::ReleaseObjects(pieces[0]);
  KVXPolyUtil::ReleaseObjects(holes);
}

}  // namespace
