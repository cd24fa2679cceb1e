/*
 * Pins down the value semantics of the basic geometry classes: boxes, vectors, points, point sets
 * and the default tolerance. Many tests are tables of small cases run through one loop, with
 * inputs chosen so that most results are exact in binary and can be compared with EXPECT_EQ. The
 * cases concentrate on the edges of each contract: empty boxes, zero vectors, contact without
 * overlap, and indices out of range. The box and point set tests apply their steps to one object
 * in turn, so an expectation depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXMathPoint2D.h"
#include "KVXMathSetOfPoints.h"
#include "KVXMathVector.h"
#include "KVXTolerance.h"

namespace {

KVXMathBox BoxOf(KVXMathPoint iMin, KVXMathPoint iMax) { return KVXMathBox(iMin, iMax); }

TEST(KVXMathBox, EmptyUntilAPointIsAdded) {
  KVXMathBox box;
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_FALSE(box.IsContaining({0, 0, 0}));
  // The empty box must be recognised as such: merging its limits like those of an ordinary box
  // could make the result non-empty.
  box.AddInside(KVXMathBox());
  EXPECT_TRUE(box.IsEmpty()) << "adding an empty box adds nothing";
  box.AddInside(KVXMathPoint(1, -2, 3));
  EXPECT_FALSE(box.IsEmpty()) << "a single point makes a box of zero size";
  EXPECT_TRUE(box.IsContaining({1, -2, 3}));
  box.AddInside(KVXMathPoint(-1, 4, 3));
  EXPECT_EQ(box.GetMin(), KVXMathPoint(-1, -2, 3));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(1, 4, 3));
  // This box lies within the present limits along x and y, so only the lower z limit moves, from 3
  // to -5.
  box.AddInside(BoxOf({0, 0, -5}, {0, 0, 0}));
  EXPECT_EQ(box.GetMin(), KVXMathPoint(-1, -2, -5));
  // With limits (-1, -2, -5) and (1, 4, 3) the centre is half their sum, (0, 1, -1), and the
  // diagonal is their difference, (2, 6, 8).
  EXPECT_EQ(box.GetCenter(), KVXMathPoint(0, 1, -1));
  EXPECT_EQ(box.GetDiagonal(), KVXMathVector(2, 6, 8));
  box.SetToEmpty();
  EXPECT_TRUE(box.IsEmpty());
  // Reversed limits on any axis are empty.
  EXPECT_TRUE(BoxOf({0, 1, 0}, {1, 0, 1}).IsEmpty());
}

TEST(KVXMathBox, InflateGrowsEverySideAndKeepsEmptyBoxesEmpty) {
  // The limits min and max are read only when empty is false, so the empty cases leave them at
  // their defaults.
  struct Case {
    KVXMathBox box;
    double delta;
    bool empty;
    KVXMathPoint min, max;
  } cases[] = {
      {BoxOf({0, 0, 0}, {1, 2, 3}), 0.5, false, {-0.5, -0.5, -0.5}, {1.5, 2.5, 3.5}},
      {BoxOf({2, 2, 2}, {2, 2, 2}), 1.0, false, {1, 1, 1}, {3, 3, 3}},
      {BoxOf({0, 0, 0}, {4, 4, 4}), -1.0, false, {1, 1, 1}, {3, 3, 3}},
      {BoxOf({0, 0, 0}, {1, 4, 4}), -1.0, true, {}, {}},  // shrinks past itself along x
      {KVXMathBox(), 10.0, true, {}, {}},
  };
  // The loop takes a non-const reference because Inflate changes the box in place. For x from 0 to
  // 1, a delta of -1 gives limits 1 and 0, which are reversed and therefore empty; from 0 to 4 it
  // gives 1 and 3.
  for (Case& c : cases) {
    c.box.Inflate(c.delta);
    EXPECT_EQ(c.box.IsEmpty(), c.empty);
    if (!c.empty) {
      EXPECT_EQ(c.box.GetMin(), c.min);
      EXPECT_EQ(c.box.GetMax(), c.max);
    }
  }
}

TEST(KVXMathBox, IntersectionIsClosedAndNeverWithAnEmptyBox) {
  const KVXMathBox unit = BoxOf({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* what;
    KVXMathBox other;
    bool intersecting;
  } cases[] = {
      {"overlap", BoxOf({0.5, 0.5, 0.5}, {2, 2, 2}), true},
      {"inside", BoxOf({0.2, 0.2, 0.2}, {0.3, 0.3, 0.3}), true},
      {"around", BoxOf({-1, -1, -1}, {2, 2, 2}), true},
      {"face contact", BoxOf({1, 0, 0}, {2, 1, 1}), true},
      {"corner contact", BoxOf({1, 1, 1}, {2, 2, 2}), true},
      {"gap along x", BoxOf({1.0001, 0, 0}, {2, 1, 1}), false},
      {"gap along z only", BoxOf({0, 0, -3}, {1, 1, -0.5}), false},
      {"point inside", BoxOf({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}), true},
      {"empty", KVXMathBox(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unit.IsIntersecting(c.other), c.intersecting);
    // Asking from both sides guards against a test that only looks for corners of one box within
    // the other, which would miss the "around" or "inside" case in one direction.
    EXPECT_EQ(c.other.IsIntersecting(unit), c.intersecting) << "symmetric";
  }
  EXPECT_FALSE(KVXMathBox().IsIntersecting(KVXMathBox()));
  EXPECT_TRUE(unit.IsContaining({1, 0.5, 0})) << "a point on a face is inside";
  // Containment uses no tolerance: a point on the face at z = 0 is inside, and one 1e-12 below it
  // is already outside.
  EXPECT_FALSE(unit.IsContaining({1, 0.5, -1e-12}));
}

TEST(KVXMathVector, NormalizeReturnsTheFormerLengthAndLeavesZeroAlone) {
  // The vector v is normalised in place; length is the value Normalize must return and unit is
  // what v must hold afterwards.
  struct Case {
    KVXMathVector v;
    double length;
    KVXMathVector unit;
  } cases[] = {
      {{3, 4, 0}, 5.0, {0.6, 0.8, 0}},
      {{0, 0, -2}, 2.0, {0, 0, -1}},
      {{0, 0, 0}, 0.0, {0, 0, 0}},
      {{-0.0, 0, 0}, 0.0, {-0.0, 0, 0}},
  };
  for (Case& c : cases) {
    const double length = c.v.Normalize();
    EXPECT_DOUBLE_EQ(length, c.length);
    // EXPECT_DOUBLE_EQ accepts a few units in the last place, needed for 0.6 and 0.8, and treats
    // -0.0 and 0.0 as equal, so the sign of a zero is not checked.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(c.v[i], c.unit[i]);
    EXPECT_FALSE(std::isnan(c.v.GetX()) || std::isnan(c.v.GetY()) || std::isnan(c.v.GetZ()));
  }
  // The square of 1e-150 is 1e-300, still a normal double, so the length does not underflow to
  // zero and the vector must not be mistaken for a null one.
  KVXMathVector small(1e-150, 0, 0);
  EXPECT_GT(small.Normalize(), 0.0);
  EXPECT_DOUBLE_EQ(small.Norm(), 1.0);
}

TEST(KVXMathVector, ProductsAndAngles) {
  const KVXMathVector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  EXPECT_EQ(x.Cross(y), z) << "right-handed";
  EXPECT_EQ(y ^ x, -z);
  EXPECT_EQ(x * y, 0.0);
  EXPECT_EQ(KVXMathVector(1, 2, 3).Dot(KVXMathVector(4, -5, 6)), 12.0);
  struct Case {
    KVXMathVector a, b;
    double angle;
  } cases[] = {{x, x, 0.0},
               {x, y, std::numbers::pi / 2},
               {x, -x, std::numbers::pi},
               {x, KVXMathVector(1, 1, 0), std::numbers::pi / 4},
               {x, KVXMathVector(0, 0, 0), 0.0},
               // Rounding may push the cosine of parallel vectors past 1.
               {KVXMathVector(0.1, 0.2, 0.3), KVXMathVector(0.3, 0.6, 0.9), 0.0}};
  for (const Case& c : cases) {
    const double angle = c.a.GetAngleTo(c.b);
    EXPECT_FALSE(std::isnan(angle));
    // Near parallel, the cosine is flat: an error of 1e-16 in it amounts to an angle of about
    // sqrt(2e-16) = 1.4e-8, so the tolerance has to be far wider than the rounding of the
    // products.
    EXPECT_NEAR(angle, c.angle, 1e-7);
  }
}

TEST(KVXMathPoint, DistancesAndArithmetic) {
  const KVXMathPoint a(1, 2, 3), b(4, 6, 3);
  EXPECT_EQ(a.SquareDistanceTo(b), 25.0);
  EXPECT_EQ(a.DistanceTo(b), 5.0);
  EXPECT_EQ(b - a, KVXMathVector(3, 4, 0));
  EXPECT_EQ(a + (b - a), b);
  KVXMathPoint c = a;
  c += KVXMathVector(1, 1, 1);
  c -= KVXMathVector(0, 0, 2);
  // (1, 2, 3) + (1, 1, 1) = (2, 3, 4), and taking off (0, 0, 2) leaves (2, 3, 2).
  EXPECT_EQ(c, KVXMathPoint(2, 3, 2));
  c[2] = 9;
  EXPECT_EQ(c.GetZ(), 9.0);
  EXPECT_EQ(KVXMathPoint2D(0, 0).DistanceTo(KVXMathPoint2D(-3, 4)), 5.0);
}

TEST(KVXMathSetOfPoints, IndicesFromZeroAndOutOfRangeIsIgnored) {
  // With two points the valid indices are 0 and 1, so the writes at 2 and -1 must neither grow the
  // set nor change a stored point.
  KVXMathSetOfPoints points(2);
  points.SetPoint({1, 1, 1}, 0);
  points.SetPoint({2, 2, 2}, 1);
  points.SetPoint({9, 9, 9}, 2);
  points.SetPoint({9, 9, 9}, -1);
  EXPECT_EQ(points.GetNumberOfPoints(), 2);
  EXPECT_EQ(points.GetPoint(1), KVXMathPoint(2, 2, 2));
  // Reading out of range answers the origin; it also shows that the earlier write of (9, 9, 9) at
  // index 2 left nothing behind.
  EXPECT_EQ(points.GetPoint(2), KVXMathPoint(0, 0, 0));
  points.AddPoint({3, 3, 3});
  // AddPoint appends, so the new point takes index 2, which was out of range until now.
  EXPECT_EQ(points.GetPoint(2), KVXMathPoint(3, 3, 3));
  points.SetNumberOfPoints(-1);
  EXPECT_EQ(points.GetNumberOfPoints(), 0);
}

TEST(KVXTolerance, DefaultValuesAreTheDocumentedOnes) {
  const KVXTolerance& t = KVXGetDefaultTolerance();
  EXPECT_EQ(t.Resolution(), 1e-3);
  EXPECT_DOUBLE_EQ(t.SquareResolution(), 1e-6);
  EXPECT_EQ(t.EpsilonForLengthTest(), 1e-10);
  EXPECT_DOUBLE_EQ(t.EpsilonForSquareLengthTest(), 1e-20);
  EXPECT_EQ(t.EpsilonForDeterminantTest(), 1e-20);
  EXPECT_EQ(t.EpsilonForAngleTest(), 1e-10);
  EXPECT_EQ(t.Infinite(), 1e30);
  // The addresses are compared, so the default must be one shared object and not an equal copy.
  EXPECT_EQ(&KVXGetDefaultTolerance(), &t);
  EXPECT_DOUBLE_EQ(KVXTolerance(0.01).SquareResolution(), 1e-4);
}

}  // namespace
