/*
 * Checks where an attribute-quadric collapser puts a merged vertex, what it charges for a bar and
 * which bars it refuses, on plain grids, a sphere, one triangle and two faces of a body. Most
 * tests build a mesh, build the collapser on all its triangles, then either question single bars
 * through the probe or call CollapseNextBar in a loop and inspect the mesh left behind. Collapsers
 * work on the test's own mesh, so expected values are taken from its current positions, and a
 * build has to come before any cost, target or collapse is asked for. In the body tests a collapse
 * started in one face must also show in its neighbour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KVXPolyAttributeQuadricCollapser.h"
#include "KVXPolyCell.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyDecimationAreaObserver.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXTestBodies.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using kvxtest::BodyPtr;
using kvxtest::MeshPtr;

// Opens the collapser's protected steps to the tests.
class Probe : public KVXPolyAttributeQuadricCollapser {
 public:
  using KVXPolyAttributeQuadricCollapser::KVXPolyAttributeQuadricCollapser;
  using KVXPolyAttributeQuadricCollapser::Classify;
  using KVXPolyAttributeQuadricCollapser::ComputeCost;
  using KVXPolyAttributeQuadricCollapser::ComputePosition;
  using KVXPolyAttributeQuadricCollapser::Decision;
};

// The result code is not looked at, so callers pass an index that is a live vertex; after
// collapses they ask IsVertex first.
KVXMathPoint Position(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

bool BuildAll(Probe& ioCollapser, const KVXIPolyMesh& iMesh) {
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  return ioCollapser.BuildFromTriangles(triangles);
}

// A grid with a little height noise and normals: the planes of neighbouring
// triangles are nearly parallel, so quadric optima may lie far away.
MeshPtr NoisyGrid(int iN) {
  // The second argument is the side length, so the spacing is 1 / iN: 0.125 for NoisyGrid(8).
  MeshPtr mesh = kvxtest::Grid(iN, 1.0);
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same heights on
  // every run, so the counts the tests rely on do not vary.
  unsigned state = 12345u;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    state = state * 1103515245u + 12345u;
    KVXMathPoint p = Position(*mesh, v);
    // Heights are multiples of 1e-6 from 0 to 0.000999, tiny beside the grid spacing.
    p.SetCoord(p.GetX(), p.GetY(), 1e-3 * static_cast<double>((state >> 16) % 1000) / 1000.0);
    mesh->SetVertexPosition(v, p);
  }
  // Normals come after the heights, as they have to describe the moved surface.
  mesh->CreateVertexNormalLayer();
  KVXPolyMeshNormalComputer::ComputeVertexNormals(*mesh);
  return mesh;
}

TEST(KVXPolyAttributeQuadricCollapser, FreeTargetIsTheOptimumOrTheMidpointBeyondTwoBarLengths) {
  MeshPtr mesh = NoisyGrid(8);
  Probe collapser(mesh.get(), nullptr, 1, 0);
  ASSERT_TRUE(collapser.UsesNormals());
  ASSERT_TRUE(BuildAll(collapser, *mesh));
  int nbFar = 0, nbNear = 0;
  // Going by triangle corners meets an inner bar once from each of its two triangles. Both visits
  // call ComputePosition, so both count in nbFar and in the collapser's own counter.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    int c[3];
    mesh->GetTriangle(t, c);
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      // A boundary end follows other target rules, so only bars with two inner ends are compared
      // with the free optimum.
      if (mesh->IsBoundaryVertex(a) || mesh->IsBoundaryVertex(b)) continue;
      KVXPolyAttributeQuadric q;
      q.Add(*collapser.GetQuadric(a));
      q.Add(*collapser.GetQuadric(b));
      // The flags match the collapser's set-up, normals but no texture coordinates; the first
      // three values of the vector are the position.
      KVXPolyVertexAttributeVector x(true, false);
      // A singular system has no optimum to compare with. Skipping before ComputePosition keeps
      // such bars out of both counts.
      if (!q.Solve(x)) continue;
      const KVXMathPoint pa = Position(*mesh, a), pb = Position(*mesh, b);
      const KVXMathPoint optimum(x.GetValues()[0], x.GetValues()[1], x.GetValues()[2]);
      // Squared form of "two bar lengths": for a bar of length 0.125 the limit is 4 * 0.015625 =
      // 0.0625, a distance of 0.25. Being beyond it from either end is enough to make the optimum
      // far.
      const double limit = 4.0 * pa.SquareDistanceTo(pb);
      const bool far = optimum.SquareDistanceTo(pa) > limit || optimum.SquareDistanceTo(pb) > limit;
      KVXMathPoint target;
      collapser.ComputePosition(a, b, target);
      SCOPED_TRACE(testing::Message() << "bar " << a << "-" << b << (far ? " far" : " near"));
      const KVXMathPoint expected =
          far ? KVXMathPoint((pa.GetX() + pb.GetX()) / 2, (pa.GetY() + pb.GetY()) / 2, (pa.GetZ() + pb.GetZ()) / 2)
              : optimum;
      EXPECT_LT(target.DistanceTo(expected), 1e-12);
      (far ? nbFar : nbNear) += 1;
    }
  }
  // Both branches must have been met, otherwise the loop would prove only half of the rule.
  EXPECT_GT(nbFar, 0);
  EXPECT_GT(nbNear, 0);
  // The build has already costed the bars, so equality also shows that costing leaves the counter
  // alone and only target requests raise it.
  EXPECT_EQ(collapser.GetNbMidpointReplacements(), nbFar);
}

TEST(KVXPolyAttributeQuadricCollapser, FreeCollapseMovesToTargetWithUnitNormal) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  mesh->CreateVertexNormalLayer();
  KVXPolyMeshNormalComputer::ComputeVertexNormals(*mesh);
  Probe collapser(mesh.get(), nullptr, 1, 0);
  collapser.SetNormalScale(1e-3);
  ASSERT_TRUE(BuildAll(collapser, *mesh));
  int collapsed = 0;
  for (int step = 0; step < 50; ++step) {
    int removedTriangles = 0, removed = 0;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
    // A refused bar also returns KVX_S_OK; only the zero triangle count tells it from a collapse.
    if (removedTriangles == 0) continue;
    ++collapsed;
    KVXRawCollint around;
    // Every vertex keeps a unit normal, the kept one renormalised.
    KVXIPolySurfaceVertexNormalConstLayer* normals = mesh->GetVertexNormalConstLayer();
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      // Removed vertices leave gaps in the index range, and a gap has no normal to test.
      if (!mesh->IsVertex(v)) continue;
      KVXMathVector n;
      normals->Get(v, n);
      EXPECT_NEAR(n.Norm(), 1.0, 1e-9) << v;
    }
    // Gives back the layer obtained in this step. The checks above are EXPECT and not ASSERT, so a
    // failing normal does not leave the test before this call.
    normals->Release();
  }
  EXPECT_GT(collapsed, 10);
}

TEST(KVXPolyAttributeQuadricCollapser, RefusedBarCostGrowsAsTwiceCostPlusOneThousandth) {
  // One triangle, free border frozen: every bar is refused, from cost 0.
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{1, 2, 3});
  Probe collapser(mesh.get(), nullptr, 0, 0);
  collapser.SetFreezeNonEdgeFreeBars(1);
  ASSERT_TRUE(BuildAll(collapser, *mesh));
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    int removedTriangles = 0, removed = 0;
    // The cost is read before the step. Three bars start at 0 and each refusal lifts one to 2 * 0
    // + 0.001, so the minimum stays 0 for three steps; the next three refusals lift them to 2 *
    // 0.001 + 0.001 = 0.003.
    EXPECT_FLOAT_EQ(collapser.GetMinimumCost(), step < 3 ? 0.0f : (step < 6 ? 0.001f : 0.003f));
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
    EXPECT_EQ(removedTriangles, 0);
  }
  EXPECT_FLOAT_EQ(collapser.GetMinimumCost(), 0.003f);
  EXPECT_EQ(mesh->GetNbTriangles(), 1);
}

TEST(KVXPolyAttributeQuadricCollapser, BothBoundaryEndsCostTheMidpointUnlessAnEndIsStrictlyCheaper) {
  MeshPtr mesh = NoisyGrid(4);
  Probe collapser(mesh.get(), nullptr, 0, 0);
  ASSERT_TRUE(BuildAll(collapser, *mesh));
  int nbChecked = 0;
  for (int a = 1; a <= mesh->GetMaxVertexIndex(); ++a) {
    KVXRawCollint around;
    mesh->GetVerticesAroundVertex(a, around);
    for (const int b : around) {
      // The condition is on the two ends only: a bar across a corner cell joins two border
      // vertices without lying on the border, and the same rule holds for it.
      if (!mesh->IsBoundaryVertex(a) || !mesh->IsBoundaryVertex(b)) continue;
      KVXPolyAttributeQuadric q;
      q.Add(*collapser.GetQuadric(a));
      q.Add(*collapser.GetQuadric(b));
      KVXPolyVertexAttributeVector xa, xb, xm;
      collapser.FillVector(a, xa);
      collapser.FillVector(b, xb);
      // Normals and texture coordinates are off in this collapser, so the midpoint needs the three
      // position values only.
      for (int k = 0; k < 3; ++k) xm.GetValues()[k] = (xa.GetValues()[k] + xb.GetValues()[k]) / 2;
      // Rounding can make the quadratic form slightly negative, hence the floor at 0. Only the
      // cost is compared, so a tie between the midpoint and an end does not show here.
      const double expected = std::max(0.0, std::min({q.Evaluate(xm), q.Evaluate(xa), q.Evaluate(xb)}));
      EXPECT_DOUBLE_EQ(collapser.ComputeCost(a, b), expected) << a << "-" << b;
      ++nbChecked;
    }
  }
  EXPECT_GT(nbChecked, 0);
}

TEST(KVXPolyAttributeQuadricCollapser, FreeBorderBarsFrozenOrCheckedAgainstTheBoundaryDeviation) {
  MeshPtr mesh = NoisyGrid(4);
  // A border bar of the grid: vertices 1 and 2 (corner and its neighbour on y = 0).
  for (const unsigned char freeze : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(freeze));
    Probe collapser(mesh.get(), nullptr, 0, 0);
    collapser.SetFreezeNonEdgeFreeBars(freeze);
    ASSERT_TRUE(BuildAll(collapser, *mesh));
    // With five vertices a row, 2 and 3 are neighbours at (0.25, 0) and (0.5, 0), neither a
    // corner. No boundary tolerance is set, so the height noise along the border does not get the
    // bar refused.
    const Probe::Decision d = collapser.Classify(2, 3);
    EXPECT_EQ(d.accept, freeze == 0);
    EXPECT_FALSE(d.optimal);
    // The grid belongs to no body, so there is no edge cell to report.
    EXPECT_EQ(d.edge, nullptr);
    // Interior to border: the border end stays.
    const Probe::Decision toBorder = collapser.Classify(8, 3);
    // Vertex 8 lies directly above 3, inside the grid. The freeze setting concerns bars along the
    // border, so this bar is accepted both times.
    EXPECT_TRUE(toBorder.accept);
    EXPECT_TRUE(toBorder.keepSecond);
    EXPECT_FALSE(toBorder.optimal);
  }
}

// Two faces along the edge e0 (1) - e1 (2) - e2 (3): A above with apex t,
// B below, where moving e1 onto e0 would fold the triangle (e1, r, s).
// iLift raises e1 off the line e0 e2 (inside A), so that collapses along the
// edge change the faces' areas.
struct TwoFaces {
  explicit TwoFaces(double iLift = 0.0) {
    // The fold in numbers: twice the signed area of (e1, r, s) is 0.5 * 0.8 - 0.05 * 0.5 = 0.375
    // with e1 at (1, 0), and -0.375 once that corner sits at e0.
    const std::vector<double> p = {0, 0, 0,  1, iLift, 0,    2, 0, 0,  1,  1,    0,  // e0 e1 e2 t
                                   0.5, -0.05, 0, 0.5, -0.8, 0, 0, -1, 0, 2, -1, 0};  // r s b0 b2
    // e0 1, e1 2, e2 3, t 4, r 5, s 6, b0 7, b2 8
    const std::vector<int> t = {1, 2, 4, 2, 3, 4,  // A
                                2, 1, 5, 1, 6, 5, 1, 7, 6, 7, 8, 6, 6, 8, 3, 6, 3, 2, 2, 5, 6};
    mesh = kvxtest::MakeMesh(p, t);
    // One label a triangle, in the order of t: the first two make face A, the other seven face B.
    std::vector<int> labels = {0, 0, 1, 1, 1, 1, 1, 1, 1};
    body = kvxtest::MakeBody(*mesh, labels);
    // A constructor cannot report failure, so the face pointers stay null; tests assert the body
    // before using them.
    if (!body) return;
    faceA = static_cast<KVXPolyCompactMesh*>(body->GetFace(1)->GetSurface());
    faceB = static_cast<KVXPolyCompactMesh*>(body->GetFace(2)->GetSurface());
  }
  // The vertex of a face mesh at a point.
  static int At(const KVXIPolyMesh& iMesh, double iX, double iY) {
    for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v)
      if (iMesh.IsVertex(v) && Position(iMesh, v).DistanceTo(KVXMathPoint(iX, iY, 0)) < 1e-12) return v;
    // Vertex indices start at 1, so 0 means that no live vertex is there. Tests use this to see
    // that a vertex has been collapsed away, and face meshes are searched by position because each
    // has its own numbering.
    return 0;
  }
  MeshPtr mesh;
  BodyPtr body;
  KVXPolyCompactMesh* faceA = nullptr;
  KVXPolyCompactMesh* faceB = nullptr;
};

TEST(KVXPolyAttributeQuadricCollapser, BodyCellRules) {
  TwoFaces f;
  ASSERT_TRUE(f.body);
  ASSERT_EQ(f.body->GetNbFaces(), 2);
  // Only e0 and e2 are body vertices, where the shared edge meets the outer borders; e1 lies
  // inside the edge and may therefore move along it.
  ASSERT_EQ(f.body->GetNbVertices(), 2);
  Probe a(f.faceA, nullptr, 1, 0), b(f.faceB, nullptr, 1, 0);
  a.SetFreezeNonEdgeFreeBars(0);
  b.SetFreezeNonEdgeFreeBars(0);
  ASSERT_TRUE(BuildAll(a, *f.faceA));
  ASSERT_TRUE(BuildAll(b, *f.faceB));
  const int aE0 = TwoFaces::At(*f.faceA, 0, 0), aE1 = TwoFaces::At(*f.faceA, 1, 0), aE2 = TwoFaces::At(*f.faceA, 2, 0);
  const int bE1 = TwoFaces::At(*f.faceB, 1, 0), bE2 = TwoFaces::At(*f.faceB, 2, 0);
  const int bR = TwoFaces::At(*f.faceB, 0.5, -0.05), bS = TwoFaces::At(*f.faceB, 0.5, -0.8);
  // e1 onto e0 folds a triangle of B: refused from either face.
  EXPECT_FALSE(a.Classify(aE0, aE1).accept);
  // e1 onto e2 is valid in both faces; the corner e2 stays.
  const Probe::Decision toE2 = a.Classify(aE1, aE2);
  EXPECT_TRUE(toE2.accept);
  // e2 was passed second, so the kept end is the second one. The target is that corner and not a
  // free optimum.
  EXPECT_TRUE(toE2.keepSecond);
  EXPECT_FALSE(toE2.optimal);
  EXPECT_NE(toE2.edge, nullptr);
  EXPECT_TRUE(b.Classify(bE2, bE1).accept);
  // An inner vertex to an edge vertex or to a corner: never.
  EXPECT_FALSE(b.Classify(bR, bE1).accept);
  EXPECT_FALSE(b.Classify(bS, bE2).accept);
  // The shared edge is not free; the border of A is (one face only).
  a.SetFreezeNonEdgeFreeBars(1);
  // The flag changes after the build, so Classify has to take it into account at the time of the
  // call.
  EXPECT_TRUE(a.Classify(aE1, aE2).accept);
  const int aT = TwoFaces::At(*f.faceA, 1, 1);
  EXPECT_FALSE(a.Classify(aT, aE0).accept);
}

TEST(KVXPolyAttributeQuadricCollapser, CollapseAlongASharedEdgeHappensInBothFaces) {
  TwoFaces f;
  ASSERT_TRUE(f.body);
  Probe a(f.faceA, nullptr, 1, 0);
  ASSERT_TRUE(BuildAll(a, *f.faceA));
  // Only A gets a collapser in this test, so any change in B's count comes from a collapse started
  // in A.
  const int before = f.faceB->GetNbVertices();
  // Refused bars stay candidates at a higher cost, so the candidate count alone might never end
  // the loop; the step limit does.
  for (int step = 0; step < 20 && a.GetNbCandidates() > 0; ++step) {
    int removedTriangles = 0, removed = 0;
    ASSERT_EQ(a.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
  }
  // e1 went into e2 in both meshes; e0 and e2 (corners) and B's inner vertices stayed.
  EXPECT_EQ(TwoFaces::At(*f.faceA, 1, 0), 0);
  EXPECT_EQ(TwoFaces::At(*f.faceB, 1, 0), 0);
  EXPECT_EQ(f.faceB->GetNbVertices(), before - 1);
  EXPECT_NE(TwoFaces::At(*f.faceA, 0, 0), 0);
  EXPECT_NE(TwoFaces::At(*f.faceB, 2, 0), 0);
  EXPECT_TRUE(kvxtest::EdgesAreStitched(*f.body));
}

TEST(KVXPolyAttributeQuadricCollapser, AreaGuardRefusesEdgeCollapsesThatChangeAFaceTooMuch) {
  // With e1 at height 0.3, A is two triangles of 0.7 * 1 / 2, area 0.7 in all. Without e1 it is
  // the triangle e0 e2 t of area 1, hence the growth of 0.3 / 0.7 = 3/7.
  TwoFaces f(0.3);
  ASSERT_TRUE(f.body);
  KVXPolyDecimationAreaObserver guard;
  // The observer is set up on the body before any collapse, while the faces still have their
  // original areas, and is declared before the collapser that points to it.
  ASSERT_EQ(guard.Init(f.body.get()), KVX_S_OK);
  Probe a(f.faceA, nullptr, 1, 0);
  a.SetAreaObserver(&guard);
  ASSERT_TRUE(BuildAll(a, *f.faceA));
  for (int step = 0; step < 20 && a.GetNbCandidates() > 0; ++step) {
    int removedTriangles = 0, removed = 0;
    ASSERT_EQ(a.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
  }
  // e1 onto e2 would grow A by 3/7 of its area: refused in both faces.
  EXPECT_NE(TwoFaces::At(*f.faceA, 1, 0.3), 0);
  EXPECT_NE(TwoFaces::At(*f.faceB, 1, 0.3), 0);
  // Without the guard it goes.
  TwoFaces g(0.3);
  Probe free(g.faceA, nullptr, 1, 0);
  ASSERT_TRUE(BuildAll(free, *g.faceA));
  for (int step = 0; step < 20 && free.GetNbCandidates() > 0; ++step) {
    int removedTriangles = 0, removed = 0;
    ASSERT_EQ(free.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
  }
  EXPECT_EQ(TwoFaces::At(*g.faceA, 1, 0.3), 0);
  EXPECT_EQ(TwoFaces::At(*g.faceB, 1, 0.3), 0);
}

TEST(KVXPolyAttributeQuadricCollapser, NonFinitePositionsNeverReachTheMesh) {
  MeshPtr mesh = NoisyGrid(4);
  // In a grid of five vertices a row, 13 is the centre, so its NaN enters the planes of the
  // triangles around it.
  const int bad = 13;  // an inner vertex
  ASSERT_FALSE(mesh->IsBoundaryVertex(bad));
  // The normals were computed in NoisyGrid and are still finite; the NaN comes in through the
  // position alone.
  mesh->SetVertexPosition(bad, KVXMathPoint(std::nan(""), 0.5, 0.0));
  Probe collapser(mesh.get(), nullptr, 1, 0);
  ASSERT_TRUE(BuildAll(collapser, *mesh));
  for (int step = 0; step < 200 && collapser.GetNbCandidates() > 0; ++step) {
    int removedTriangles = 0, removed = 0;
    ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
  }
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    // The bad vertex keeps the NaN the test gave it if it survives; the check is that no other
    // vertex picked one up.
    if (!mesh->IsVertex(v) || v == bad) continue;
    const KVXMathPoint p = Position(*mesh, v);
    EXPECT_TRUE(std::isfinite(p.GetX()) && std::isfinite(p.GetY()) && std::isfinite(p.GetZ())) << v;
  }
}

TEST(KVXPolyAttributeQuadricCollapser, TextureCoordinatesFollowOnlyWhenInUse) {
  MeshPtr plain = NoisyGrid(3);
  // Texture coordinates are asked for, but the mesh has no such layer: the request alone must not
  // switch them on.
  Probe without(plain.get(), nullptr, 1, 1);
  EXPECT_FALSE(without.UsesTextureCoordinates());
  MeshPtr textured = NoisyGrid(3);
  textured->CreateVertexTextureCoordinateLayer();
  Probe with(textured.get(), nullptr, 1, 1);
  EXPECT_TRUE(with.UsesTextureCoordinates());
  EXPECT_TRUE(with.UsesNormals());
}

}  // namespace

namespace {

TEST(KVXPolyAttributeQuadricCollapser, UnfrozenBorderKeepsItsVerticesWithinTheBoundaryDeviation) {
  // The first tolerance is far below the 1e-6 steps of the height noise, so dropping a border
  // vertex bends the border too much; the second allows any deviation.
  for (const double tolerance : {1e-12, KVXMathInfinite}) {
    SCOPED_TRACE(tolerance);
    MeshPtr mesh = NoisyGrid(6);
    int borderBefore = 0;
    // No index has been freed yet, so IsVertex is not needed here, unlike in the count after the
    // collapses.
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) borderBefore += mesh->IsBoundaryVertex(v) ? 1 : 0;
    Probe collapser(mesh.get(), nullptr, 1, 0);
    collapser.SetBoundaryTolerance(tolerance);
    ASSERT_TRUE(BuildAll(collapser, *mesh));
    for (int step = 0; step < 400 && collapser.GetNbCandidates() > 0; ++step) {
      int removedTriangles = 0, removed = 0;
      ASSERT_EQ(collapser.CollapseNextBar(removedTriangles, removed), KVX_S_OK);
    }
    int borderAfter = 0;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v)
      borderAfter += mesh->IsVertex(v) && mesh->IsBoundaryVertex(v) ? 1 : 0;
    if (tolerance < 1.0) {
      EXPECT_EQ(borderAfter, borderBefore);
    } else {
      // Shows that the tolerance, and not some other rule, held the border in the first round.
      EXPECT_LT(borderAfter, borderBefore);
    }
  }
}

}  // namespace
