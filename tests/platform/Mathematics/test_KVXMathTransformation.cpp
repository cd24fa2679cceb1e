/*
 * Checks the 3x3 matrix, the affine transformation and the quaternion classes against hand-worked
 * values and by round trips. The matrix tests fix the storage order that the later ones rely on.
 * The transformation tests then cover composition order, rotation about a line and scaling in an
 * axis system. The quaternion tests take rotation matrices from transformations, convert them to
 * quaternions and back, and compare the results entry by entry through the ExpectNear overloads.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KVXMathAngles.h"
#include "KVXMathQuaternion.h"
#include "KVXMathTransformation.h"

namespace {

void ExpectNear(const KVXMathPoint& a, const KVXMathPoint& b, double tol = 1e-12) {
  EXPECT_NEAR(a.GetX(), b.GetX(), tol);
  EXPECT_NEAR(a.GetY(), b.GetY(), tol);
  EXPECT_NEAR(a.GetZ(), b.GetZ(), tol);
}

void ExpectNear(const KVXMath3x3Matrix& a, const KVXMath3x3Matrix& b, double tol = 1e-12) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.Get(i, j), b.Get(i, j), tol) << i << "," << j;
}

TEST(KVXMath3x3Matrix, GetCoefIsRowByRowAndProductActsOnColumns) {
  const double c[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const KVXMath3x3Matrix m(c);
  double out[9];
  m.GetCoef(out);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], c[i]);
  EXPECT_EQ(m.Get(0, 2), 3.0);
  EXPECT_EQ(m.Get(2, 0), 7.0);
  const KVXMathVector v = m * KVXMathVector(1, 0, 0);
  // Multiplying by (1, 0, 0) picks out the first column, 1, 4, 7; a product acting on rows would
  // give 1, 2, 3 instead.
  EXPECT_EQ(v, KVXMathVector(1, 4, 7));
  // 1*(50-48) - 2*(40-42) + 3*(32-35) = 2 + 4 - 9 = -3. With 9 as the last coefficient the
  // determinant would be 0.
  EXPECT_NEAR(m.Determinant(), -3.0, 1e-12);
  EXPECT_TRUE(KVXMath3x3Matrix().IsIdentity());
}

TEST(KVXMathTransformation, ProductAppliesRightOperandFirst) {
  const KVXMathTransformation shift(KVXMathVector(1, 0, 0));
  const KVXMathTransformation turn(KVXMathLine(KVXMathPoint(0, 0, 0), KVXMathVector(0, 0, 1)), 90.0);
  // turn after shift: (0,0,0) -> (1,0,0) -> (0,1,0).
  ExpectNear((turn * shift) * KVXMathPoint(0, 0, 0), KVXMathPoint(0, 1, 0));
  ExpectNear((shift * turn) * KVXMathPoint(0, 0, 0), KVXMathPoint(1, 0, 0));
  // Vectors ignore the translation.
  const KVXMathVector v = (turn * shift) * KVXMathVector(1, 0, 0);
  // The cosine of 90 degrees comes out near 6e-17 in floating point rather than 0, so the result
  // is compared with a tiny tolerance.
  EXPECT_NEAR(v.GetX(), 0.0, 1e-15);
  EXPECT_NEAR(v.GetY(), 1.0, 1e-15);
}

TEST(KVXMathTransformation, RotationAboutAnOffsetLineKeepsTheLineFixed) {
  // The direction has length 2, so the result is a pure rotation only if the length of the
  // direction plays no part.
  const KVXMathLine axis(KVXMathPoint(1, 2, 3), KVXMathVector(0, 0, 2));
  const KVXMathTransformation r(axis, 180.0);
  ExpectNear(r * KVXMathPoint(1, 2, 7), KVXMathPoint(1, 2, 7));
  // The point sits at (1, 0, 0) from the axis; half a turn makes that (-1, 0, 0), which gives x =
  // 0.
  ExpectNear(r * KVXMathPoint(2, 2, 3), KVXMathPoint(0, 2, 3));
  // A zero direction gives the identity.
  EXPECT_TRUE(KVXMathTransformation(KVXMathLine(KVXMathPoint(1, 1, 1), KVXMathVector(0, 0, 0)), 33.0).IsIdentity());
  EXPECT_NEAR(KVXRadianToDegree(KVXPI / 2), 90.0, 1e-12);
}

TEST(KVXMathTransformation, AxisSystemScalingKeepsItsOrigin) {
  const KVXMathTransformation s(KVXMathAxisSystem(KVXMathPoint(1, 1, 1)), 2.0, 3.0, 0.5);
  ExpectNear(s * KVXMathPoint(1, 1, 1), KVXMathPoint(1, 1, 1));
  // Offsets from the origin (1, 1, 1) are (1, 1, 2); scaled by 2, 3 and 0.5 they become (2, 3, 1),
  // and adding the origin back gives (3, 4, 2).
  ExpectNear(s * KVXMathPoint(2, 2, 3), KVXMathPoint(3, 4, 2));
}

TEST(KVXMathQuaternion, ConventionsOrderTheRealPart) {
  KVXMathQuaternion q;
  // The last argument selects the order: 0 takes the real part first, 1 hands it back last, so 0.5
  // goes in first and comes out in d.
  q.SetCoord(0.5, 0.1, 0.2, 0.3, 0);
  double a, b, c, d;
  q.GetCoord(a, b, c, d, 1);
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(q.GetW(), 0.5);
}

TEST(KVXMathQuaternion, MatrixRoundTripOnEveryBranch) {
  // Angles near 0, a quarter and near a half turn about several axes exercise
  // the trace branch and the three diagonal branches.
  const KVXMathVector axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -2, 3}};
  const double angles[] = {0.0, 1.0, 90.0, 179.0, 180.0, -135.0};
  for (const KVXMathVector& axis : axes)
    for (double angle : angles) {
      SCOPED_TRACE(angle);
      const KVXMathTransformation r(KVXMathLine(KVXMathPoint(), axis), angle);
      KVXMathQuaternion q;
      q.RotMatrixToQuaternion(r.GetMatrix());
      EXPECT_NEAR(q.SquareNorm(), 1.0, 1e-12);
      KVXMath3x3Matrix back;
      q.QuaternionToRotMatrix(back);
      // Matrices are compared rather than quaternions, because q and -q stand for the same
      // rotation and either sign is a valid answer.
      ExpectNear(back, r.GetMatrix(), 1e-12);
    }
}

TEST(KVXMathQuaternion, DegenerateQuaternionsGiveTheIdentity) {
  KVXMath3x3Matrix m;
  KVXMathQuaternion(0, 0, 0, 0).QuaternionToRotMatrix(m);
  EXPECT_TRUE(m.IsIdentity());
  KVXMathQuaternion(std::nan(""), 0, 0, 0).QuaternionToRotMatrix(m);
  EXPECT_TRUE(m.IsIdentity());
  // A non-unit quaternion is scaled first.
  KVXMathQuaternion(2, 0, 0, 0).QuaternionToRotMatrix(m);
  EXPECT_TRUE(m.IsIdentity());
}

}  // namespace
