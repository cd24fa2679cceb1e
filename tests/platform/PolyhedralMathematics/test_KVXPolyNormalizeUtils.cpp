/*
 * Checks how a grid step is chosen from the largest coordinate and how boxes and points are then
 * moved onto that grid. The maximum coordinate leads to a power-of-two step, the step to an
 * arithmetic object, and that object snaps the geometry. A caller passes a null pointer to have
 * the arithmetic created and then owns it, or, for points, passes one of its own. Refused input
 * must leave the caller's geometry as it was.
 */
#include "KVXPolyNormalizeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using P = KVXMathPoint;

TEST(KVXPolyNormalizeUtils, MaximumCoordinate) {
  // The marker -1 shows that an empty box leaves the output alone.
  double m = -1.0;
  EXPECT_EQ(KVXPolyGetMaximumCoordinate(KVXMathBox(), m), KVX_E_FAIL);
  EXPECT_EQ(m, -1.0);
  // The result is the largest absolute value over both corners, so -7 counts as 7 and beats 5.
  EXPECT_EQ(KVXPolyGetMaximumCoordinate(KVXMathBox(P(-7, 1, 2), P(3, 4, 5)), m), KVX_S_OK);
  EXPECT_EQ(m, 7.0);
  EXPECT_EQ(KVXPolyGetMaximumCoordinate(KVXMathBox(P(0, 0, 0), P(0, 0, 0)), m), KVX_S_OK);
  EXPECT_EQ(m, 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(KVXPolyGetMaximumCoordinate(KVXMathBox(P(0, 0, 0), P(inf, 1, 1)), m), KVX_E_FAIL);
}

TEST(KVXPolyNormalizeUtils, StepIsTheSmallestPowerOfTwoThatHoldsTheBox) {
  // The step is h = 2^exponent. For 1.0, an exponent of -24 gives 2^24 h = 1 with no margin left,
  // so -23 is expected; 0.999 with its margin is still below 1 and gets -24. Tiny maxima and zero
  // stop at -149, the exponent of the smallest positive float.
  struct Case {
    double maximum;
    int exponent;
  };
  // 2^24 h must hold the maximum with a margin of 2^-16.
  const Case cases[] = {{1.0, -23},        {0.999, -24},      {16.0, -19},
                        {16.0 * (1 - 1e-6), -19},  // inside the margin: next step up
                        {16.0 * (1 - 1e-4), -20}, {3.0, -22},   {1e-300, -149},
                        {0.0, -149},       {1e38, 103}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    // The marker 12345 is no possible exponent here, so an unwritten result would show.
    int e = 12345;
    ASSERT_EQ(KVXPolyNormalizeUtils::GetStepExponent(c.maximum, e), KVX_S_OK);
    EXPECT_EQ(e, c.exponent);
  }
  int e = 12345;
  // 1e39 is above the largest float, about 3.4e38.
  EXPECT_EQ(KVXPolyNormalizeUtils::GetStepExponent(1e39, e), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyNormalizeUtils::GetStepExponent(-1.0, e), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyNormalizeUtils::GetStepExponent(std::nan(""), e), KVX_E_FAIL);
  EXPECT_EQ(e, 12345);
}

TEST(KVXPolyNormalizeUtils, NormalizeBoundingBoxWidensToTheGrid) {
  KVXMathBox box(P(-1.0 / 3.0, 0.1, 2.0), P(0.7, 0.2, 3.0));
  KVXPolyExactArithmetic* made = nullptr;
  ASSERT_EQ(KVXPolyNormalizeUtils::NormalizeBoundingBox(box, made), KVX_S_OK);
  // The new arithmetic comes back as a raw pointer that the caller must delete; the owner does so
  // even if a later assertion leaves the test early.
  std::unique_ptr<KVXPolyExactArithmetic> owner(made);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsGridded());
  // One step lower, 2^24 times 2^-23 is only 2, which cannot hold 3; 2^-22 gives 4.
  EXPECT_EQ(made->GetGridStep(), std::ldexp(1.0, -22));  // maximum 3: 2^24 h >= 3 (1 + 2^-16)
  EXPECT_GE(static_cast<double>(made->GetMaximumCoordinate()), 3.0);
  // Widened outward to grid values.
  EXPECT_LE(box.GetMin().GetX(), -1.0 / 3.0);
  EXPECT_LE(box.GetMin().GetY(), 0.1);
  EXPECT_GE(box.GetMax().GetX(), 0.7);
  EXPECT_GE(box.GetMax().GetY(), 0.2);
  // 2 and 3 are already multiples of the step, so widening must not move them.
  EXPECT_EQ(box.GetMin().GetZ(), 2.0);
  EXPECT_EQ(box.GetMax().GetZ(), 3.0);
  EXPECT_TRUE(made->IsOnGrid(box.GetMin()));
  EXPECT_TRUE(made->IsOnGrid(box.GetMax()));
  // Widening goes to the nearest grid value outward, so a side moves by less than one step.
  EXPECT_LT(box.GetMax().GetX() - 0.7, made->GetGridStep());
  // A snapped point of the box stays in the box.
  P q(0.69999999, 0.1000000001, 2.5);
  made->Normalize(q);
  EXPECT_TRUE(box.IsContaining(q));
}

TEST(KVXPolyNormalizeUtils, NormalizeBoundingBoxRefusesWhatTheGridCannotHold) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    KVXMathBox box;
  };
  const Case cases[] = {{"empty", KVXMathBox()},
                        {"beyond the float range", KVXMathBox(P(0, 0, 0), P(1e39, 1, 1))},
                        {"infinite", KVXMathBox(P(-inf, 0, 0), P(1, 1, 1))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXMathBox box = c.box;
    // The pointer starts non-null so that the reset to null on failure can be seen. It addresses a
    // local object, which the call must not delete.
    KVXPolyExactArithmetic placeholder;
    KVXPolyExactArithmetic* made = &placeholder;
    EXPECT_EQ(KVXPolyNormalizeUtils::NormalizeBoundingBox(box, made), KVX_E_FAIL);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(box.GetMin(), c.box.GetMin());
    EXPECT_EQ(box.GetMax(), c.box.GetMax());
  }
}

TEST(KVXPolyNormalizeUtils, NormalizePoints) {
  KVXMathPoint2D points[3] = {{0.1, 0.2}, {-5.3, 1.0 / 3.0}, {2.0, -0.7}};
  KVXMathBox2D box;
  KVXPolyExactArithmetic* arithmetic = nullptr;
  ASSERT_EQ(KVXPolyNormalizeUtils::NormalizePoints(points, 3, box, arithmetic), KVX_S_OK);
  std::unique_ptr<KVXPolyExactArithmetic> owner(arithmetic);
  ASSERT_NE(arithmetic, nullptr);
  // With a step of 2^-22 the limit would be 4, below 5.3; 2^-21 raises it to 8.
  EXPECT_EQ(arithmetic->GetGridStep(), std::ldexp(1.0, -21));  // maximum 5.3
  for (const KVXMathPoint2D& p : points) {
    EXPECT_TRUE(arithmetic->IsOnGrid(p.GetX()));
    EXPECT_TRUE(arithmetic->IsOnGrid(p.GetY()));
    EXPECT_TRUE(box.IsContaining(p));
  }
  EXPECT_NEAR(points[1].GetY(), 1.0 / 3.0, arithmetic->GetGridStep());

  // A floating arithmetic given by the caller leaves the points as they are.
  KVXPolyExactArithmetic floating;
  KVXPolyExactArithmetic* given = &floating;
  KVXMathPoint2D raw[2] = {{0.1, 0.2}, {0.3, -0.4}};
  ASSERT_EQ(KVXPolyNormalizeUtils::NormalizePoints(raw, 2, box, given), KVX_S_OK);
  EXPECT_EQ(given, &floating);
  EXPECT_EQ(raw[0], KVXMathPoint2D(0.1, 0.2));
  // The box is still computed when the points are not snapped; its corner combines the x of one
  // point with the y of the other.
  EXPECT_EQ(box.GetMin(), KVXMathPoint2D(0.1, -0.4));

  // A grid too small for the points, no points, or a NaN: refused, nothing touched.
  KVXPolyExactArithmetic small(KVXPolyExactArithmetic::GridMode, -30);  // largest coordinate 2^-6
  KVXPolyExactArithmetic* tooSmall = &small;
  // 2^-6 is about 0.0156, far below the largest coordinate 0.4.
  EXPECT_EQ(KVXPolyNormalizeUtils::NormalizePoints(raw, 2, box, tooSmall), KVX_E_FAIL);
  EXPECT_EQ(raw[1], KVXMathPoint2D(0.3, -0.4));
  KVXPolyExactArithmetic* none = nullptr;
  EXPECT_EQ(KVXPolyNormalizeUtils::NormalizePoints(raw, 0, box, none), KVX_E_FAIL);
  EXPECT_EQ(KVXPolyNormalizeUtils::NormalizePoints(nullptr, 2, box, none), KVX_E_FAIL);
  KVXMathPoint2D bad[1] = {{std::nan(""), 0}};
  EXPECT_EQ(KVXPolyNormalizeUtils::NormalizePoints(bad, 1, box, none), KVX_E_FAIL);
  // None of the refused calls may hand back an arithmetic, since nobody here would delete it.
  EXPECT_EQ(none, nullptr);
}

}  // namespace
