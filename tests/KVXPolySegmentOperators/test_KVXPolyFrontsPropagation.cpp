#include "KVXPolyFrontsPropagation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using kvxtest::MeshPtr;

// Starts front f from seed triangle t as the segmentation does: the seed's
// normal, its vertices accepted at distance 0, their neighbours queued, then
// the propagation with fitting.
int GrowFront(KVXPolyFrontsPropagation& ioProp, const KVXPolyFrontsPropagator& iProp,
              const KVXPolySegmentMeshAccessor& iAcc, int iSeed) {
  int f = 0;
  EXPECT_EQ(ioProp.AddFront(f), KVX_S_OK);
  KVXPolyVerticesFront* front = nullptr;
  EXPECT_EQ(ioProp.GetFront(f, front), KVX_S_OK);
  KVXMathVector n;
  EXPECT_EQ(iAcc.GetTriangleUnitNormal(iSeed, n), KVX_S_OK);
  for (int k = 0; k < 3; ++k) front->_normal[k] = n[k];
  front->_seedTriangle = iSeed;
  int v[3];
  EXPECT_EQ(iAcc.GetTriangle(iSeed, v), KVX_S_OK);
  for (int x : v) {
    ioProp.SetVertexFront(x, f);
    ioProp.SetVertexDistance(x, f, 0.0);
    ioProp.SetVertexState(x, f, 2);
  }
  for (int x : v) EXPECT_EQ(iProp.UpdateNeighbors(x, f, true, ioProp), KVX_S_OK);
  EXPECT_EQ(iProp.Propagate(ioProp, true, true), KVX_S_OK);
  return f;
}

TEST(KVXPolyFrontsPropagation, PlaneIsAcceptedAtDistanceZero) {
  MeshPtr mesh = kvxtest::Grid(6);
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagation prop(acc.GetMaxVertexIndex(), nullptr);
  KVXPolyFrontsPropagator propagator(acc, params);
  const int f = GrowFront(prop, propagator, acc, 1);
  for (int v = 1; v <= acc.GetMaxVertexIndex(); ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(prop.VertexState(v, f), 2);
    EXPECT_EQ(prop.VertexDistance(v, f), 0.0);
    EXPECT_TRUE(prop.IsVertexInFront(v, f));
  }
  EXPECT_EQ(prop.Queue()->Size(), 0);
}

// A cube: the front from a top triangle takes the top face and stops at the
// creases: side vertices off the top deviate by 1 (normal at 90 degrees),
// or close to it, above MaxFitting.
TEST(KVXPolyFrontsPropagation, CreaseStopsTheFront) {
  MeshPtr mesh = kvxtest::Box(4, 4, 4);
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagation prop(acc.GetMaxVertexIndex(), nullptr);
  KVXPolyFrontsPropagator propagator(acc, params);
  int seed = 0;
  for (int t = 1; t <= acc.GetMaxTriangleIndex() && !seed; ++t) {
    KVXMathVector n;
    if (acc.IsTriangle(t) && KVXSucceeded(acc.GetTriangleUnitNormal(t, n)) && n.GetZ() > 0.99) {
      int v[3];
      acc.GetTriangle(t, v);
      bool interior = true;
      for (int x : v) {
        KVXMathPoint p;
        acc.GetVertexPosition(x, p);
        interior = interior && p.GetX() > 0.1 && p.GetX() < 0.9 && p.GetY() > 0.1 && p.GetY() < 0.9;
      }
      if (interior) seed = t;
    }
  }
  ASSERT_NE(seed, 0);
  const int f = GrowFront(prop, propagator, acc, seed);
  int accepted = 0;
  for (int v = 1; v <= acc.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    acc.GetVertexPosition(v, p);
    if (prop.VertexState(v, f) == 2) {
      ++accepted;
      EXPECT_GT(p.GetZ(), 0.99) << v;  // never below the top face
    }
    if (p.GetZ() < 0.01) {
      EXPECT_EQ(prop.VertexState(v, f), 0) << v;
    }
  }
  EXPECT_GE(accepted, 9);  // at least the interior of the top face
}

TEST(KVXPolyFrontsPropagation, OppositeNormalIsNeverAccepted) {
  // Two triangles folded onto each other: (1,2,3) up, (2,1,4) with 4 over the
  // first triangle so that its normal points down.
  MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 0}}, {{1, 2, 3}, {2, 1, 4}});
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagation prop(acc.GetMaxVertexIndex(), nullptr);
  KVXPolyFrontsPropagator propagator(acc, params);
  const int f = GrowFront(prop, propagator, acc, 1);
  EXPECT_NEAR(propagator.Deviation(4, f, prop), 4.0, 1e-12);
  EXPECT_NE(prop.VertexState(4, f), 2);
}

TEST(KVXPolyFrontsPropagation, TwoFrontsKeepIndependentRecords) {
  KVXPolyFrontsPropagation prop(10, nullptr);
  int f1 = 0, f2 = 0;
  ASSERT_EQ(prop.AddFront(f1), KVX_S_OK);
  ASSERT_EQ(prop.AddFront(f2), KVX_S_OK);
  ASSERT_NE(f1, f2);
  ASSERT_EQ(prop.SetVertexState(5, f1, 2), KVX_S_OK);
  ASSERT_EQ(prop.SetVertexDistance(5, f1, 1.5), KVX_S_OK);
  ASSERT_EQ(prop.SetVertexState(5, f2, 1), KVX_S_OK);
  ASSERT_EQ(prop.SetVertexDistance(5, f2, 0.25), KVX_S_OK);
  EXPECT_EQ(prop.VertexState(5, f1), 2);
  EXPECT_EQ(prop.VertexDistance(5, f1), 1.5);
  EXPECT_EQ(prop.VertexState(5, f2), 1);
  EXPECT_EQ(prop.VertexDistance(5, f2), 0.25);
  ASSERT_EQ(prop.SetVertexFront(5, f1), KVX_S_OK);
  ASSERT_EQ(prop.SetVertexFront(5, f2), KVX_S_OK);
  ASSERT_EQ(prop.SetVertexFront(5, f2), KVX_S_OK);
  KVXRawCollint fronts;
  ASSERT_EQ(prop.GetVertexFronts(5, fronts), KVX_S_OK);
  EXPECT_EQ(fronts.Size(), 2);
  EXPECT_EQ(prop.SetVertexState(0, f1, 2), KVX_E_FAIL);
  EXPECT_EQ(prop.SetVertexDistance(-1, f1, 0.0), KVX_E_FAIL);
  // Reading beyond the records neither grows nor fails.
  EXPECT_EQ(prop.VertexDistance(1000, f1), KVXMathInfinite);
  EXPECT_EQ(prop.VertexState(1000, f1), 0);
  EXPECT_EQ(prop.VertexDistance(5, 77), KVXMathInfinite);
  ASSERT_EQ(prop.Initialize(), KVX_S_OK);
  KVXPolyVerticesFront* front = reinterpret_cast<KVXPolyVerticesFront*>(1);
  ASSERT_EQ(prop.GetFront(f1, front), KVX_S_OK);
  EXPECT_EQ(front, nullptr);
  EXPECT_EQ(prop.VertexDistance(5, f1), 1.5);  // records stay
}

TEST(KVXPolyFrontsPropagation, EmptyMeshHasNoQueue) {
  KVXPolyFrontsPropagation prop(0, nullptr);
  EXPECT_EQ(prop.Queue(), nullptr);
  MeshPtr mesh = kvxtest::Grid(2);
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagator propagator(acc, params);
  EXPECT_EQ(propagator.UpdateNeighbors(1, 1, true, prop), KVX_E_FAIL);
  EXPECT_EQ(propagator.Propagate(prop, true, true), KVX_E_FAIL);
}

// A zero-area triangle next to the seed: its normal used to be 0/0, which made
// the deviation NaN and let the vertex through the MaxFitting test.
TEST(KVXPolyFrontsPropagation, ZeroAreaTriangleGivesNoNaN) {
  // Seed (1,2,3) in the plane z = 0; vertex 4 lies on the line through 2 and 3
  // and is only reached through the degenerate triangle (3,2,4); vertex 5 makes
  // a steep triangle (4,5,...) whose normal is vertical-ish.
  MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, -1, 0}, {2, -1, 1}},
                                   {{1, 2, 3}, {3, 2, 4}, {2, 5, 4}});
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagation prop(acc.GetMaxVertexIndex(), nullptr);
  KVXPolyFrontsPropagator propagator(acc, params);
  const KVXMathVector n = propagator.VertexNormal(4);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(n[k]));
  const int f = GrowFront(prop, propagator, acc, 1);
  for (int v = 1; v <= 5; ++v) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(std::isnan(prop.VertexDistance(v, f)));
    EXPECT_FALSE(std::isnan(propagator.Deviation(v, f, prop)));
  }
  // Vertex 4 sees only the vertical triangle (2,5,4): deviation 1, refused.
  EXPECT_NEAR(propagator.Deviation(4, f, prop), 1.0, 1e-12);
  EXPECT_NE(prop.VertexState(4, f), 2);
  // A vertex whose every triangle is degenerate has the zero normal.
  MeshPtr flat = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 2, 3}});
  KVXPolySegmentMeshAccessor flatAcc(*flat);
  KVXPolyFrontsPropagator flatProp(flatAcc, params);
  EXPECT_EQ(flatProp.VertexNormal(1).SquareNorm(), 0.0);
}

TEST(KVXPolyFrontsPropagator, TriangleUpdateTwoSided) {
  // Right triangle P=(0,0), A=(1,0), B=(0,1); dA = dB = 1, F = 1: the plane
  // through (A,1), (B,1) with gradient length 1 gives d = 1 + 1/sqrt(2) at P.
  MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  KVXPolySegmentMeshAccessor acc(*mesh);
  KVXPolyMeshSegmentParameters params;
  KVXPolyFrontsPropagation prop(3, nullptr);
  KVXPolyFrontsPropagator propagator(acc, params);
  int f = 0;
  ASSERT_EQ(prop.AddFront(f), KVX_S_OK);
  EXPECT_EQ(propagator.TriangleUpdate(1, 1, f, 1.0, prop), KVXMathInfinite);  // nothing known
  for (int v : {2, 3}) {
    prop.SetVertexFront(v, f);
    prop.SetVertexState(v, f, 2);
    prop.SetVertexDistance(v, f, 1.0);
  }
  EXPECT_NEAR(propagator.TriangleUpdate(1, 1, f, 1.0, prop), 1.0 + std::sqrt(0.5), 1e-12);
  // One side known only: along the bar.
  prop.SetVertexState(3, f, 1);
  EXPECT_NEAR(propagator.TriangleUpdate(1, 1, f, 2.0, prop), 3.0, 1e-12);
  EXPECT_EQ(propagator.TriangleUpdate(9, 1, f, 1.0, prop), KVXMathInfinite);
  int o[2];
  propagator.OtherVertices(1, 2, o);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(o[1], 3);
}

}  // namespace
