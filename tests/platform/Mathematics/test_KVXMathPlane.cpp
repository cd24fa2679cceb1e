/*
 * Checks that a plane built from a normal, two directions or three points carries a right-handed
 * orthonormal frame, and that signed distance, distance and projection agree with it. Input that
 * fixes no plane must give an undefined one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KVXMathPlane.h"

namespace {

void ExpectOrthonormalFrame(const KVXMathPlane& iPlane) {
  const KVXMathDirection &u = iPlane.GetFirstDirection(), &v = iPlane.GetSecondDirection(), &w = iPlane.GetNormal();
  EXPECT_NEAR(u.Norm(), 1.0, 1e-15);
  EXPECT_NEAR(v.Norm(), 1.0, 1e-15);
  EXPECT_NEAR(w.Norm(), 1.0, 1e-15);
  EXPECT_NEAR(u.Dot(v), 0.0, 1e-15);
  EXPECT_NEAR(u.Dot(w), 0.0, 1e-15);
  const KVXMathVector uv = u.Cross(v);
  EXPECT_NEAR((uv - w).Norm(), 0.0, 1e-15) << "right-handed: U x V = W";
}

TEST(KVXMathPlane, EveryConstructionGivesARightHandedFrame) {
  const KVXMathPoint o(1, -2, 3);
  // The normal follows the order of the inputs: offsets (0, 3, 0) and (0, 0, 1) have the cross
  // product (3, 0, 0), hence +x. The two directions given need not be perpendicular or of unit
  // length.
  struct Case {
    const char* name;
    KVXMathPlane plane;
    KVXMathVector normal;
  } cases[] = {
      {"point and normal z", KVXMathPlane(o, KVXMathVector(0, 0, 5)), {0, 0, 1}},
      {"point and oblique normal", KVXMathPlane(o, KVXMathVector(1, 2, -2)), KVXMathVector(1, 2, -2) / 3.0},
      {"point and two directions", KVXMathPlane(o, KVXMathVector(2, 0, 0), KVXMathVector(1, 1, 0)), {0, 0, 1}},
      {"three points", KVXMathPlane(o, o + KVXMathVector(0, 3, 0), o + KVXMathVector(0, 0, 1)), {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.plane.IsDefined());
    ExpectOrthonormalFrame(c.plane);
    EXPECT_NEAR((c.plane.GetNormal() - c.normal).Norm(), 0.0, 1e-15);
    EXPECT_EQ(c.plane.GetOrigin(), o);
    // The step of 4 within the plane must not affect the distance; only the -2.5 along the normal
    // counts, and Distance drops its sign.
    const KVXMathPoint p = o + c.normal * -2.5 + c.plane.GetFirstDirection() * 4.0;
    EXPECT_NEAR(c.plane.GetSignedDistance(p), -2.5, 1e-13);
    EXPECT_NEAR(Distance(p, c.plane), 2.5, 1e-13);
    EXPECT_NEAR(Distance(c.plane.Project(p), c.plane), 0.0, 1e-13);
  }
}

TEST(KVXMathPlane, DegenerateInputGivesAnUndefinedPlane) {
  const KVXMathPoint o(0, 0, 0);
  // Default plane, zero normal, parallel directions (the second is -2 times the first) and three
  // points on one line.
  const KVXMathPlane planes[] = {KVXMathPlane(), KVXMathPlane(o, KVXMathVector(0, 0, 0)),
                                 KVXMathPlane(o, KVXMathVector(1, 1, 0), KVXMathVector(-2, -2, 0)),
                                 KVXMathPlane(o, KVXMathPoint(1, 1, 1), KVXMathPoint(2, 2, 2))};
  for (const KVXMathPlane& plane : planes) {
    EXPECT_FALSE(plane.IsDefined());
    // An undefined plane reports distance 0 for this point, so callers must test IsDefined before
    // reading 0 as lying on the plane.
    EXPECT_EQ(Distance(KVXMathPoint(3, 4, 5), plane), 0.0);
  }
}

}  // namespace
