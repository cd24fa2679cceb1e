/*
 * Checks the operator that repairs triangles with a very small angle in two ways: a cap, with one
 * angle near pi, is flipped across its longest bar, and a needle, with one very short bar, loses
 * that bar by a collapse. An operator gets its mesh through SetMesh before any entry is called,
 * and tolerances are in radians. Small hand-made meshes pin down single rules such as which vertex
 * survives, and spoiled spheres compare the operator with a slow reference that rescans after
 * every edit. The last test covers the parameter object and its copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../KVXPolyDecimateOperators/DecimateTestTools.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyBody.h"
#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXPolyFixSmallAngleTrianglesOperParams.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyTopoUtil.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Four corners of a quad split along A(0,0)-B(2,0); C and D sit above and
// below the middle of AB at the given heights (negative: below).
MeshPtr TwoTriangles(double iHeightC, double iHeightD) {
  // The two triangles run through bar 1-2 in opposite directions, so they are consistently
  // oriented. C and D are 1 away from A and B along the bar, so a small height is nearly the
  // smallest angle in radians: 1e-6 gives two angles of about 1e-6 and one near pi.
  return kvxtest::MakeMesh({0, 0, 0, 2, 0, 0, 1, iHeightC, 0, 1, iHeightD, 0}, {1, 2, 3, 2, 1, 4});
}

// The order of the corners is kept, so comparing two results also notices a triangle that was
// merely rotated.
std::vector<int> Corners(const KVXIPolyMesh& iMesh, int iTriangle) {
  int c[3] = {0, 0, 0};
  iMesh.GetTriangle(iTriangle, c);
  return {c[0], c[1], c[2]};
}

// Uses an operator of its own, so the mesh and tolerance of the one under test are not disturbed.
int CountSmall(KVXIPolyMesh* iMesh, double iTolerance) {
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(iMesh);
  op.SetTolerance(iTolerance);
  KVXRawCollint small;
  op.GetSmallAngleTriangles(small);
  return small.Size();
}

TEST(FixSmallAngleTriangles, CapIsFlippedAcrossItsLongestBar) {
  // Triangle 1 is the cap; triangle 2 has angles of 45, 45 and 90 degrees. After the flip both
  // triangles use bar 3-4 and have about those same angles, so none is small any more.
  MeshPtr mesh = TwoTriangles(1e-6, -1.0);
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(mesh.get());
  EXPECT_EQ(op.Run(), 0);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_FALSE(mesh->IsBar(1, 2));
  EXPECT_TRUE(mesh->IsBar(3, 4));
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(CountSmall(mesh.get(), 0.0001), 0);
}

TEST(FixSmallAngleTriangles, CapsThatCannotBeFlippedStayAndTheResultIsZero) {
  struct Case {
    const char* name;
    MeshPtr mesh;
  };
  // Two caps on one longest bar wait for each other; a lone cap's longest bar
  // is a border bar.
  std::vector<Case> cases;
  // Bar 1-2 is the longest of both triangles. A cap is flipped only against a neighbour that is no
  // cap itself, so neither can go first.
  cases.push_back({"two caps", TwoTriangles(1e-6, -1e-6)});
  // There is no second triangle across the longest bar, hence nothing to flip.
  cases.push_back({"border cap", kvxtest::MakeMesh({0, 0, 0, 2, 0, 0, 1, 1e-6, 0}, {1, 2, 3})});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = c.mesh->GetNbTriangles();
    std::vector<int> first = Corners(*c.mesh, 1);
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetMesh(c.mesh.get());
    EXPECT_EQ(op.Run(), 0);
    EXPECT_EQ(kvxtest::CheckMesh(*c.mesh), "");
    EXPECT_EQ(c.mesh->GetNbTriangles(), before);
    EXPECT_EQ(Corners(*c.mesh, 1), first);
  }
}

// A grid whose vertex iMoved is pulled towards its neighbour iTarget, leaving
// the two triangles of their bar as needles.
MeshPtr GridWithNeedle(int iMoved, int iTarget) {
  MeshPtr mesh = kvxtest::Grid(4);
  KVXMathPoint p, q;
  mesh->GetVertexPosition(iMoved, p);
  mesh->GetVertexPosition(iTarget, q);
  const double s = 1e-6;
  // The position written is that of iTarget: it lands a millionth of the way from iMoved towards
  // its old place, shifted by another 1e-7 in x. iMoved keeps its position.
  mesh->SetVertexPosition(iTarget, KVXMathPoint(p.GetX() + s * (q.GetX() - p.GetX()) + 1e-7,
                                                p.GetY() + s * (q.GetY() - p.GetY()), 0.0));
  return mesh;
}

// The bar of the sharpest needle as (a, b), a the first vertex opposite its
// smallest angle.
void SharpestNeedleBar(KVXIPolyMesh* iMesh, int& oA, int& oB) {
  KVXRawCollint small;
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(iMesh);
  op.GetSmallAngleTriangles(small);
  // A failed ASSERT leaves this helper but not the calling test, which then goes on with its own
  // initial values of oA and oB.
  ASSERT_GE(small.Size(), 1);
  int corner = -1;
  double angle = 0;
  // The list starts with the sharpest triangle, and its first entry has index 1. The bar opposite
  // a needle's smallest angle is its short one, the bar that gets collapsed.
  KVXPolyGeoUtil(iMesh).GetMinimumAngle(small[1], corner, angle);
  KVXPolyTopoUtil(iMesh).GetOppositeBar(small[1], corner, oA, oB);
}

TEST(FixSmallAngleTriangles, NeedleKeepsTheBorderEndOrElseTheSecondEnd) {
  // Grid(4) numbers vertices row by row, 5 a row: 7 and 8 are inner, 2 is on
  // the border next to 7.
  struct Case {
    const char* name;
    int a, b;
    bool border;
  };
  for (const Case& c : {Case{"inner-inner", 7, 8, false}, Case{"border-inner", 2, 7, true}}) {
    SCOPED_TRACE(c.name);
    MeshPtr mesh = GridWithNeedle(c.a, c.b);
    ASSERT_TRUE(mesh);
    int a = 0, b = 0;
    SharpestNeedleBar(mesh.get(), a, b);
    const int border = mesh->IsBoundaryVertex(c.a) ? c.a : c.b;
    // A border end survives whichever end it is; between two inner vertices the second end of the
    // bar stays. The ends come from the same query on the mesh, because their order depends on the
    // triangle and not on the case's a and b.
    const int expectedKept = c.border ? border : b;
    const int expectedRemoved = expectedKept == a ? b : a;
    KVXMathPoint keptBefore;
    mesh->GetVertexPosition(expectedKept, keptBefore);
    const int nbTriangles = mesh->GetNbTriangles();
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetMesh(mesh.get());
    KVXRawCollint all, removed;
    // Selecting every triangle makes this a full run that also hands back the removed ones.
    mesh->GetTriangles(all);
    EXPECT_EQ(op.RunOnSelectedTriangles(all, removed), 0);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    EXPECT_TRUE(mesh->IsVertex(expectedKept));
    EXPECT_FALSE(mesh->IsVertex(expectedRemoved));
    KVXMathPoint keptAfter;
    mesh->GetVertexPosition(expectedKept, keptAfter);
    // The bar shrinks onto the surviving vertex, not to its middle, so the coordinates must be
    // exactly the old ones.
    EXPECT_EQ(keptAfter.GetX(), keptBefore.GetX());
    EXPECT_EQ(keptAfter.GetY(), keptBefore.GetY());
    // The list must match the loss in number, and the loop below checks that its entries are
    // really gone.
    EXPECT_EQ(removed.Size(), nbTriangles - mesh->GetNbTriangles());
    for (int i = 1; i <= removed.Size(); ++i) EXPECT_FALSE(mesh->IsTriangle(removed[i]));
    EXPECT_EQ(CountSmall(mesh.get(), 0.0001), 0);
  }
}

TEST(FixSmallAngleTriangles, OnAFaceBodyCornersAndEdgesStay) {
  // The sets name the vertices the body layer treats as corners and as lying on an edge. Result 1
  // goes with a needle that had to stay, 0 with one that was collapsed.
  struct Case {
    const char* name;
    std::set<int> corners;
    std::set<int> edge;
    KVXResult result;
  };
  // The needle's short bar joins 7 and 8. A corner or an edge vertex may absorb an inner vertex,
  // in either order of the ends, but two corners cannot merge, nor can an edge vertex slide along
  // an inner bar into a corner.
  const std::vector<Case> cases = {
      {"two corners", {7, 8}, {}, 1},
      {"corner and inner vertex", {7}, {}, 0},
      {"corner and inner vertex, swapped", {8}, {}, 0},
      {"edge vertex and inner vertex", {}, {7}, 0},
      {"edge vertex and corner on an inner bar", {8}, {7}, 1},  // an inner bar lies on no edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr grid = GridWithNeedle(7, 8);
    auto mesh = decimatetest::CopyInto<decimatetest::FaceMesh>(*grid);
    auto* layer = new decimatetest::BodyVertexLayer(c.corners);
    layer->SetEdgeVertices(c.edge);
    mesh->SetLayer(layer);
    KVXPolyBody* body = KVXPolyBody::NewNative();
    KVXPolyFace* face = nullptr;
    ASSERT_EQ(body->MakeFace(mesh.get(), face), 0);
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetMesh(mesh.get());
    EXPECT_EQ(op.Run(face), c.result);
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    for (int v : c.corners) EXPECT_TRUE(mesh->IsVertex(v)) << v;
    if (c.result == 1) {
      // The grid is the source of the copy and is not touched by the run, so it still has the
      // original count.
      EXPECT_EQ(mesh->GetNbVertices(), grid->GetNbVertices());
    }
    if (c.result == 0 && c.edge.size() == 1) {
      EXPECT_TRUE(mesh->IsVertex(7));
    }
    // Gives back the reference from NewNative, after the last use of the face and the mesh in this
    // round.
    body->Release();
  }
}

TEST(FixSmallAngleTriangles, ToleranceIsStrict) {
  MeshPtr mesh = TwoTriangles(0.01, -1.0);
  double angles[3];
  KVXPolyGeoUtil(mesh.get()).GetAngles(1, angles);
  // An angle equal to the tolerance is not small. The next larger double is enough to include
  // triangle 1, whose smallest angle is about 0.01; triangle 2 is far above either value.
  const double smallest = std::min({angles[0], angles[1], angles[2]});
  EXPECT_EQ(CountSmall(mesh.get(), smallest), 0);
  EXPECT_EQ(CountSmall(mesh.get(), std::nextafter(smallest, 1.0)), 1);
}

TEST(FixSmallAngleTriangles, SmallAngleTrianglesAreListedSharpestFirst) {
  MeshPtr sphere = kvxtest::Icosphere(3);
  EXPECT_EQ(CountSmall(sphere.get(), 0.0001), 0);
  // Heights 1e-3 (angles about 1e-3) above, 1e-2 below: both small at 0.1.
  MeshPtr mesh = TwoTriangles(1e-2, -1e-3);
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(mesh.get());
  op.SetTolerance(0.1);
  // Starts with old entries to show that the call replaces the content of the list and does not
  // append to it.
  KVXRawCollint small{5, 6};
  op.GetSmallAngleTriangles(small);
  ASSERT_EQ(small.Size(), 2);
  // Triangle 2 has height 1e-3 and so the smaller angle, about 0.001 against 0.01 for triangle 1:
  // the order follows the angle, not the index.
  EXPECT_EQ(small[1], 2);
  EXPECT_EQ(small[2], 1);
}

TEST(FixSmallAngleTriangles, WithoutMeshEveryEntryFails) {
  KVXPolyFixSmallAngleTrianglesOper op;
  KVXRawCollint list{1}, removed;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedTriangles(list), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedTriangles(list, removed), KVX_E_FAIL);
  EXPECT_EQ(op.GetSmallAngleTriangles(list), KVX_E_FAIL);
  // The entry 1 is gone although the call failed, so a caller finds no stale triangles in the
  // list.
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(op.RunOnSelectedVertices(list), KVX_E_FAIL);
}

// Writes one word per callback into a string owned by the test. The string and the recorder must
// outlive the operator, whose destructor still calls ReactToDestruction.
class Recorder : public KVXPolyFixSmallAngleTrianglesOperObserver {
 public:
  explicit Recorder(std::string& oLog) : _log(oLog) {}
  void ReactToRunStart() override { _log += "start "; }
  void ReactToRunEnd() override { _log += "end "; }
  void ReactToConstruction(double) override { _log += "construct "; }
  void ReactToDestruction() override { _log += "destroy "; }
  void ReactToSetTolerance(double) override { _log += "tolerance "; }
  void ReactToSetMesh(KVXIPolyMesh*) override { _log += "mesh "; }
  void ReactToRun() override { _log += "run "; }
  void ReactToRunOnSelectedTriangles(const KVXRawCollint&) override { _log += "selected1 "; }
  void ReactToRunOnSelectedTriangles(const KVXRawCollint&, KVXRawCollint&) override { _log += "selected2 "; }
  void ReactToGetSmallAngleTriangles(KVXRawCollint&) override { _log += "small "; }

 private:
  std::string& _log;
};

TEST(FixSmallAngleTriangles, ObserverHearsEachEntryBeforeAndAfterTheWork) {
  std::string log;
  Recorder recorder(log);
  MeshPtr mesh = TwoTriangles(1e-6, -1.0);
  {
    // The inner scope destroys the operator before the log is compared. Its construction is not
    // logged, as the observer is attached afterwards.
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetOperatorObserver(&recorder);
    op.SetMesh(mesh.get());
    op.SetTolerance(0.001);
    op.Run();
    KVXRawCollint list{1}, removed;
    op.RunOnSelectedTriangles(list);
    op.RunOnSelectedTriangles(list, removed);
    op.GetSmallAngleTriangles(list);
    // A copy takes the tolerance but not the observer, so its own end adds no second "destroy" to
    // the log.
    KVXPolyFixSmallAngleTrianglesOper copy(op);
    EXPECT_EQ(copy.GetOperatorObserver(), nullptr);
    EXPECT_EQ(copy.GetTolerance(), 0.001);
  }
  EXPECT_EQ(log,
            "mesh tolerance "
            "mesh run start mesh run end "
            "mesh selected1 start mesh selected1 end "
            "mesh selected2 start mesh selected2 end "
            "mesh small start mesh small end "
            "destroy ");
  std::string noMesh;
  Recorder quiet(noMesh);
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetOperatorObserver(&quiet);
  op.Run();
  // The entry is announced at both ends even though the run fails without a mesh; just the mesh
  // callback is left out.
  EXPECT_EQ(noMesh, "run start run end ");
}

// The fixing as written, with full rescans after every edit: the operator's
// queue of entries to retry must give the same mesh.
void ReferenceFix(KVXIPolyMesh* iMesh, double iTolerance) {
  KVXPolyGeoUtil geo(iMesh);
  KVXPolyTopoUtil topo(iMesh);
  auto smallest = [&](int t) {
    double a[3];
    // Angles that cannot be computed count as huge, so such a triangle is not below the tolerance.
    if (geo.GetAngles(t, a) < 0) return 1e9;
    return std::min({a[0], a[1], a[2]});
  };
  std::vector<std::pair<double, int>> q;
  for (int t = 1; t <= iMesh->GetMaxTriangleIndex(); ++t)
    if (iMesh->IsTriangle(t) && smallest(t) < iTolerance) q.emplace_back(smallest(t), t);
  // Sorts by angle and then by triangle number, which fixes the order of the edits even when
  // angles are equal.
  std::sort(q.begin(), q.end());
  std::vector<int> caps, needles;
  for (auto& r : q) {
    double a[3];
    // The largest angle comes first. A cap with angles near pi, 1e-6 and 1e-6 passes the factor
    // 100 against both others; a needle has two large angles of similar size and fails it.
    geo.GetSortedAngles(r.second, a);
    (a[0] > 100 * a[1] && a[0] > 100 * a[2] ? caps : needles).push_back(r.second);
  }
  auto in = [](const std::vector<int>& w, int t) { return std::find(w.begin(), w.end(), t) != w.end(); };
  // Starts over after each flip, because a flipped cap leaves the list and may free an earlier one
  // that was waiting for it. Every repeat shortens the list by one, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < caps.size(); ++i) {
      const int t = caps[i];
      int k = -1, p = 0, r = 0, t1 = 0, t2 = 0;
      double angle = 0;
      geo.GetMaximumAngle(t, k, angle);
      topo.GetOppositeBar(t, k, p, r);
      iMesh->GetBarTriangles(p, r, t1, t2);
      const int u = t1 == t ? t2 : t1;
      // Passes over a cap that the bar's two triangles do not include, one on the border (u is 0)
      // and one whose neighbour is still a cap.
      if ((t1 != t && t2 != t) || u == 0 || in(caps, u)) continue;
      caps.erase(caps.begin() + static_cast<long>(i));
      if (iMesh->FlipBar(p, r) < 0) return;
      again = true;
      break;
    }
  }
  KVXPolyBarCollapseOper collapser(iMesh);
  collapser.SetCheckNormals(0);
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < needles.size(); ++i) {
      const int t = needles[i];
      // Earlier collapses may have removed this triangle, so it is tested before its angles are
      // asked for.
      if (!iMesh->IsTriangle(t)) continue;
      int k = -1, a = 0, b = 0;
      double angle = 0;
      geo.GetMinimumAngle(t, k, angle);
      topo.GetOppositeBar(t, k, a, b);
      // The rule of the needle test above: a stays if it is on the border, otherwise b does, and p
      // keeps the survivor where it is.
      const int kept = iMesh->IsBoundaryVertex(a) ? a : b;
      KVXMathPoint p;
      iMesh->GetVertexPosition(kept, p);
      collapser.SetBarToCollapse(kept, kept == a ? b : a, p);
      int r1, r2, v1, v2, n = 0;
      // A refused collapse leaves the needle in the list for a later round, since another collapse
      // nearby may make it possible. The loop ends after a pass without any success.
      if (collapser.Run() < 0 || !collapser.GetCollapseResults(r1, r2, v1, v2, n) || n < 1) continue;
      for (int r : {r1, r2})
        if (in(needles, r)) needles.erase(std::find(needles.begin(), needles.end(), r));
      // Moving the removed vertex's triangles to the kept one changes their angles. Those now at
      // or above the tolerance leave the list; triangles that have become small are not added.
      KVXRawCollint around;
      iMesh->GetTrianglesAroundVertex(kept, around);
      for (int j = 1; j <= around.Size(); ++j)
        if (smallest(around[j]) >= iTolerance && in(needles, around[j]))
          needles.erase(std::find(needles.begin(), needles.end(), around[j]));
      again = true;
      break;
    }
  }
}

// A sphere with many vertices pulled close to a neighbour (needles) or onto
// the middle of an opposite bar (caps).
MeshPtr SpoiledSphere(int iLevel, unsigned iSeed) {
  MeshPtr mesh = kvxtest::Icosphere(iLevel);
  // The same level and seed give the same mesh within one program, which is how the comparison
  // test gets two equal spheres.
  std::mt19937 rng(iSeed);
  std::uniform_int_distribution<int> pick(1, mesh->GetMaxVertexIndex());
  for (int i = 0; i < mesh->GetNbVertices() / 10; ++i) {
    const int v = pick(rng);
    KVXRawCollint around;
    mesh->GetVerticesAroundVertex(v, around);
    if (around.Size() < 2) continue;
    KVXMathPoint p, q, r;
    mesh->GetVertexPosition(v, p);
    mesh->GetVertexPosition(around[1], q);
    mesh->GetVertexPosition(around[2], r);
    const double s = 1e-6;
    // Odd rounds put v a millionth of the bar's length away from q, which makes needles; even
    // rounds put it halfway between q and r. A vertex can be drawn more than once.
    if (i % 2)
      mesh->SetVertexPosition(v, KVXMathPoint(q.GetX() + s * (p.GetX() - q.GetX()), q.GetY() + s * (p.GetY() - q.GetY()),
                                              q.GetZ() + s * (p.GetZ() - q.GetZ())));
    else
      mesh->SetVertexPosition(v, KVXMathPoint(0.5 * (q.GetX() + r.GetX()), 0.5 * (q.GetY() + r.GetY()),
                                              0.5 * (q.GetZ() + r.GetZ())));
  }
  return mesh;
}

TEST(FixSmallAngleTriangles, SameEditsAsFullRescansOnSpoiledSpheres) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    MeshPtr mesh = SpoiledSphere(3, seed);
    MeshPtr reference = SpoiledSphere(3, seed);
    const int before = CountSmall(mesh.get(), 0.001);
    // Makes sure that the spoiling produced enough work for the comparison to mean something.
    ASSERT_GT(before, 10);
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetMesh(mesh.get());
    op.SetTolerance(0.001);
    const KVXResult result = op.Run();
    EXPECT_TRUE(result == 0 || result == 1) << result;
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    ReferenceFix(reference.get(), 0.001);
    // Indices are compared one by one, without matching triangles by shape, so the operator has to
    // make the same edits in the same order as the reference.
    ASSERT_EQ(mesh->GetMaxTriangleIndex(), reference->GetMaxTriangleIndex());
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
      ASSERT_EQ(mesh->IsTriangle(t), reference->IsTriangle(t)) << t;
      if (mesh->IsTriangle(t)) {
        ASSERT_EQ(Corners(*mesh, t), Corners(*reference, t)) << t;
      }
    }
    EXPECT_LT(CountSmall(mesh.get(), 0.001), before);
  }
}

TEST(FixSmallAngleTrianglesParams, CopiesOwnTheirMeshReferenceAndArrays) {
  MeshPtr mesh = kvxtest::Tetrahedron();
  KVXPolyFixSmallAngleTrianglesOperParams params;
  EXPECT_FALSE(params.IsInputMeshAvailable());
  EXPECT_EQ(params.GetAngleTolerance(), 0.0001);
  params.SetPolyMesh(mesh.get());
  params.AppendTriangles(KVXRawCollint{3, 1, 2});
  params.AppendTriangles(KVXRawCollint{});
  params.SetSmallTriangles(KVXRawCollint{4});
  params.SetAPIcall("Run");
  {
    KVXPolyFixSmallAngleTrianglesOperParams copy(params);
    KVXPolyFixSmallAngleTrianglesOperParams assigned;
    assigned = copy;
    ASSERT_EQ(assigned.GetListOfTriangles().Size(), 2);
    // The copy holds an array of its own, not the pointer of the original.
    EXPECT_NE(assigned.GetListOfTriangles()[1], params.GetListOfTriangles()[1]);
    // The list of arrays counts from 1 but each array is plain C memory from 0, so [1] followed by
    // [2] is the third number of {3, 1, 2}.
    EXPECT_EQ(static_cast<int*>(assigned.GetListOfTriangles()[1])[2], 2);
    EXPECT_EQ(assigned.getTrianglesSize()[1], 3);
    // The empty list still takes a place, with size 0, which keeps the arrays and their sizes in
    // step.
    EXPECT_EQ(assigned.getTrianglesSize()[2], 0);
    EXPECT_EQ(assigned.GetAPIcalls().Size(), 1);
    KVXIPolyMesh* held = assigned.GetPolyMesh();
    EXPECT_EQ(held, mesh.get());
    // GetPolyMesh hands out a counted reference, which the caller has to give back.
    held->Release();
  }
  // Both copies are destroyed by now; the original must still hold its mesh.
  KVXIPolyMesh* held = params.GetPolyMesh();
  EXPECT_EQ(held, mesh.get());
  held->Release();
}

}  // namespace
