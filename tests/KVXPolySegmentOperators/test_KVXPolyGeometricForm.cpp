/*
 * Checks a record that describes one geometric kind at a time, and the layer that stores such
 * records by index. A kind's setter fixes the type number and the values, and a getter succeeds
 * just when the current type matches it; Getters() turns that rule into booleans that are compared
 * with the expected positions. Spine data differs on the writing side: it can be stored before the
 * form is a fillet, but is readable only once it is one. The layer counts from 1 and fills gaps
 * with forms of type 0.
 */
#include "KVXPolyGeometricForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "KVXPolySegmentLayer.h"

namespace {

// Every getter of the form; true when it answered success.
std::vector<bool> Getters(const KVXPolyGeometricForm& f) {
  KVXMathPoint p, q;
  KVXMathVector u, w;
  KVXMathAxis axis;
  double a = 0, b = 0, c = 0, d = 0;
  KVXRawColldouble l1, l2;
  unsigned char flag = 0;
  // The position of an answer is what Case::getters refers to: 0 is the line, 6 and 7 are the two
  // torus overloads, 9 is the fillet spine and 11 the curved plane. Adding or moving an entry
  // shifts the expected lists below. The output variables are shared and overwritten, since only
  // success counts here.
  return {KVXSucceeded(f.GetLineParameters(p, q)),
          KVXSucceeded(f.GetPlaneParameters(p, u)),
          KVXSucceeded(f.GetCircleParameters(p, u, a)),
          KVXSucceeded(f.GetCylinderParameters(p, u, a)),
          KVXSucceeded(f.GetConeParameters(p, q, u, a, b)),
          KVXSucceeded(f.GetSphereParameters(p, a)),
          KVXSucceeded(f.GetTorusParameters(p, u, a, b)),
          KVXSucceeded(f.GetTorusParameters(axis, a, b, c, d)),
          KVXSucceeded(f.GetFilletParameters(a)),
          KVXSucceeded(f.GetFilletSpineParameters(l1, l2, flag)),
          KVXSucceeded(f.GetBandParameters(p, q, u, w, a, b)),
          KVXSucceeded(f.GetCurvedPlaneParameters(u, a))};
}

TEST(KVXPolyGeometricForm, NewFormAnswersNoGetter) {
  KVXPolyGeometricForm f;
  EXPECT_EQ(f.GetType(), 0);
  for (bool ok : Getters(f)) EXPECT_FALSE(ok);
  int seed = -1;
  EXPECT_EQ(f.GetSeed(seed), KVX_S_OK);
  EXPECT_EQ(seed, 0);
}

TEST(KVXPolyGeometricForm, EachKindAnswersOnlyItsGetters) {
  const KVXMathPoint p(1, 2, 3), q(4, 5, 6);
  const KVXMathVector u(0, 0, 1), w(1, 0, 0);
  struct Case {
    int type;
    std::function<void(KVXPolyGeometricForm&)> set;
    std::vector<int> getters;  // indices into Getters()
  };
  // A kind need not answer exactly one getter: a torus set from a point and a direction also
  // answers the axis overload, a fillet answers the spine getter though no spine was set, and a
  // free surface answers none.
  const std::vector<Case> cases = {
      {1, [&](KVXPolyGeometricForm& f) { f.SetLine(p, q); }, {0}},
      {2, [&](KVXPolyGeometricForm& f) { f.SetPlane(p, u); }, {1}},
      {3, [&](KVXPolyGeometricForm& f) { f.SetCircle(p, u, 2); }, {2}},
      {4, [&](KVXPolyGeometricForm& f) { f.SetCylinder(p, u, 2); }, {3}},
      {5, [&](KVXPolyGeometricForm& f) { f.SetCone(p, q, u, 1, 2); }, {4}},
      {6, [&](KVXPolyGeometricForm& f) { f.SetSphere(p, 2); }, {5}},
      {7, [&](KVXPolyGeometricForm& f) { f.SetTorus(p, u, 1, 2); }, {6, 7}},
      {8, [&](KVXPolyGeometricForm& f) { f.SetFillet(0.5); }, {8, 9}},
      {9, [&](KVXPolyGeometricForm& f) { f.SetFreeSurf(); }, {}},
      {10, [&](KVXPolyGeometricForm& f) { f.SetBand(p, q, u, w, 1, 2); }, {10}},
      {11, [&](KVXPolyGeometricForm& f) { f.SetCurvedPlane(u, 0.02); }, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KVXPolyGeometricForm f;
    c.set(f);
    EXPECT_EQ(f.GetType(), c.type);
    const std::vector<bool> ok = Getters(f);
    for (int g = 0; g < static_cast<int>(ok.size()); ++g)
      EXPECT_EQ(ok[g], std::find(c.getters.begin(), c.getters.end(), g) != c.getters.end()) << g;
  }
}

TEST(KVXPolyGeometricForm, CurvedPlaneRoundTrip) {
  KVXPolyGeometricForm f;
  ASSERT_EQ(f.SetCurvedPlane(KVXMathVector(0, 0.6, 0.8), 0.02), KVX_S_OK);
  KVXMathVector n;
  double dev = 0;
  ASSERT_EQ(f.GetCurvedPlaneParameters(n, dev), KVX_S_OK);
  EXPECT_EQ(n.GetY(), 0.6);
  EXPECT_EQ(n.GetZ(), 0.8);
  EXPECT_EQ(dev, 0.02);
  EXPECT_TRUE(f.IsCurvedPlane());
  EXPECT_FALSE(f.IsPlane());
  KVXMathPoint p;
  EXPECT_EQ(f.GetPlaneParameters(p, n), KVX_E_FAIL);
  // A copy carries everything.
  KVXPolyGeometricForm g = f;
  ASSERT_EQ(g.GetCurvedPlaneParameters(n, dev), KVX_S_OK);
  EXPECT_EQ(dev, 0.02);
}

TEST(KVXPolyGeometricForm, FilletSpineNeedsAFillet) {
  KVXPolyGeometricForm f;
  // Storing the spine succeeds but leaves the type at 0, so the getter below refuses until
  // SetFillet makes the form a fillet. SetFillet must therefore keep a spine that is already
  // stored.
  ASSERT_EQ(f.SetFilletSpine(KVXRawColldouble{1, 2}, KVXRawColldouble{3}, 7), KVX_S_OK);
  EXPECT_EQ(f.GetType(), 0);
  KVXRawColldouble l1{9}, l2;
  unsigned char flag = 0;
  EXPECT_EQ(f.GetFilletSpineParameters(l1, l2, flag), KVX_E_FAIL);
  ASSERT_EQ(f.SetFillet(0.25), KVX_S_OK);
  ASSERT_EQ(f.GetFilletSpineParameters(l1, l2, flag), KVX_S_OK);
  EXPECT_EQ(l1.Size(), 3);  // appended after 9
  // Collections count from 1: l1 now holds 9, 1, 2, so l1[3] is the second spine value.
  EXPECT_EQ(l1[1], 9);
  EXPECT_EQ(l1[3], 2);
  EXPECT_EQ(l2.Size(), 1);
  EXPECT_EQ(flag, 7);
}

TEST(KVXPolyGeometricForm, TorusByAxisKeepsAllFourValues) {
  KVXPolyGeometricForm f;
  const KVXMathAxis axis(KVXMathPoint(1, 1, 1), KVXMathVector(0, 1, 0));
  ASSERT_EQ(f.SetTorus(axis, 1, 2, 3, 4), KVX_S_OK);
  KVXMathAxis out;
  double a, b, c, d;
  ASSERT_EQ(f.GetTorusParameters(out, a, b, c, d), KVX_S_OK);
  EXPECT_TRUE(out == axis);
  EXPECT_EQ(a + b + c + d, 10);
}

TEST(KVXPolySegmentLayer, GrowsToTheIndexSet) {
  KVXPolySegmentLayer layer;
  KVXPolyGeometricForm f;
  f.SetCurvedPlane(KVXMathVector(1, 0, 0), 0.5);
  EXPECT_EQ(layer.SetGeometricForm(0, f), KVX_E_FAIL);
  ASSERT_EQ(layer.SetGeometricForm(5, f), KVX_S_OK);
  EXPECT_EQ(layer.GetNbForms(), 5);
  KVXPolyGeometricForm out;
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(layer.GetGeometricForm(i, out), KVX_S_OK);
    EXPECT_EQ(out.GetType(), 0) << i;
  }
  ASSERT_EQ(layer.GetGeometricForm(5, out), KVX_S_OK);
  EXPECT_TRUE(out.IsCurvedPlane());
  EXPECT_EQ(layer.GetGeometricForm(0, out), KVX_E_FAIL);
  EXPECT_EQ(layer.GetGeometricForm(6, out), KVX_E_FAIL);
  // Indices 1 to 5 overwrite existing forms and 6 to 40 add one form each, so the count ends at
  // 40, not 45.
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(layer.SetGeometricForm(i, f), KVX_S_OK);
  EXPECT_EQ(layer.GetNbForms(), 40);
}

}  // namespace
