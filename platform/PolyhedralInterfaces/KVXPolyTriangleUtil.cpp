/*
 * Measures triangles in floating point (unit normal, angles, side lengths, smallest height) and
 * settles their orientation by exact signs. Corner indices wrap modulo 3 throughout, side k
 * running from corner k to the next one. For orientation, the rounded normal only suggests which
 * coordinate to drop; the sign of the projected triangle then confirms the choice or moves on to
 * another axis. The code found for one triangle can be reused on others in its plane, which is how
 * two triangles are compared.
 */
#include "KVXPolyTriangleUtil.h"

#include <cmath>

#include "KVXPolyComputeTriangleNormal.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyProjectOntoCartesianPlane.h"

KVXResult KVXPolyComputeTriangleNormal(const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2,
                                       KVXMathVector& oNormal) {
  KVXMathVector n = (iP1 - iP0).Cross(iP2 - iP0);
  const double length = n.Norm();
  // Written as a negation so that a NaN length fails too; an overflowed one is caught by isfinite.
  // On failure the normal is the default vector, not a stale value.
  if (!(length > 0.0) || !std::isfinite(length)) {
    oNormal = KVXMathVector();
    return KVX_E_FAIL;
  }
  oNormal = n / length;
  return KVX_S_OK;
}

double KVXPolyTriangleUtil::GetTriangleAngle(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                             const KVXMathPoint& iP2, int iCorner) {
  const KVXMathPoint* p[3] = {&iP0, &iP1, &iP2};
  // The second modulo brings negative indices into range: -1 becomes 2.
  const int k = ((iCorner % 3) + 3) % 3;
  const KVXMathVector u = *p[(k + 1) % 3] - *p[k];
  const KVXMathVector w = *p[(k + 2) % 3] - *p[k];
  if (u.SquareNorm() == 0.0 || w.SquareNorm() == 0.0) return 0.0;
  // atan2 of |u x w| and u . w keeps full precision for angles near 0 and pi,
  // where acos of the cosine loses half the digits.
  return std::atan2(u.Cross(w).Norm(), u.Dot(w));
}

KVXResult KVXPolyTriangleUtil::GetTriangleAngles(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                 const KVXMathPoint& iP2, double oAngles[3]) {
  // |u x w| is twice the area at every corner: one cross product serves all
  // three angles. A zero-length side gives atan2(0, 0) = 0 at both its ends.
  const KVXMathPoint* p[3] = {&iP0, &iP1, &iP2};
  const double doubleArea = (iP1 - iP0).Cross(iP2 - iP0).Norm();
  for (int k = 0; k < 3; ++k) {
    const KVXMathVector u = *p[(k + 1) % 3] - *p[k];
    const KVXMathVector w = *p[(k + 2) % 3] - *p[k];
    oAngles[k] = std::atan2(doubleArea, u.Dot(w));
  }
  // Only coincident corners fail. Three distinct points on a line, such as x = 0, 1, 2, succeed
  // with angles 0, pi, 0.
  const bool degenerate = iP0 == iP1 || iP1 == iP2 || iP2 == iP0;
  return degenerate ? KVX_E_FAIL : KVX_S_OK;
}

void KVXPolyTriangleUtil::GetTriangleEdgeLengths(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                 const KVXMathPoint& iP2, double oLengths[3]) {
  oLengths[0] = (iP1 - iP0).Norm();
  oLengths[1] = (iP2 - iP1).Norm();
  oLengths[2] = (iP0 - iP2).Norm();
}

KVXResult KVXPolyTriangleUtil::GetTriangleEdgeLengthsAngleCosines(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                                  const KVXMathPoint& iP2, double oLengths[3],
                                                                  double oCosines[3]) {
  const KVXMathVector side[3] = {iP1 - iP0, iP2 - iP1, iP0 - iP2};
  for (int k = 0; k < 3; ++k) oLengths[k] = side[k].Norm();
  KVXResult result = KVX_S_OK;
  for (int k = 0; k < 3; ++k) {
    // At corner k the outgoing side is k and the incoming one (k + 2) mod 3,
    // reversed.
    const int in = (k + 2) % 3;
    // One zero-length side makes this product 0 at both its ends. The loop goes on, so the third
    // corner still gets its real cosine.
    const double lengths = oLengths[k] * oLengths[in];
    if (!(lengths > 0.0)) {
      oCosines[k] = 1.0;
      result = KVX_E_FAIL;
      continue;
    }
    // Sides follow each other around the triangle, so the incoming one points into the corner and
    // the minus sign turns it outwards. For (0,0), (1,0), (0,1), corner 1 has side[1] = (-1,1) and
    // side[0] = (1,0): the dot product -1 becomes 1 / sqrt(2), the cosine of 45 degrees.
    const double c = -side[k].Dot(side[in]) / lengths;
    // Rounding can push the quotient slightly past 1 in magnitude, where acos would return NaN.
    oCosines[k] = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  }
  return result;
}

int KVXPolyTriangleUtil::GetBarLengthsAndHeightAndCosines(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                                          const KVXMathPoint& iP2, double oLengths[3],
                                                          double& oHeight, double oCosines[3]) {
  GetTriangleEdgeLengthsAngleCosines(iP0, iP1, iP2, oLengths, oCosines);
  int longest = 0;
  // The strict comparison keeps the lower index on ties: lengths 5, 5, 3 give side 0 and so corner
  // 2.
  for (int k = 1; k < 3; ++k)
    if (oLengths[k] > oLengths[longest]) longest = k;
  // Side k joins corners k and k + 1: the corner facing it is k + 2. The cross
  // product is taken at that corner, whose two sides are the shorter ones, to
  // lose the least to cancellation.
  const int corner = (longest + 2) % 3;
  const KVXMathPoint* p[3] = {&iP0, &iP1, &iP2};
  const KVXMathVector u = *p[(corner + 1) % 3] - *p[corner];
  const KVXMathVector w = *p[(corner + 2) % 3] - *p[corner];
  const double base = oLengths[longest];
  // Twice the area over the base. Lengths 3, 4, 5 have side 2 as base and corner 1 facing it: 12 /
  // 5 = 2.4.
  oHeight = base > 0.0 ? u.Cross(w).Norm() / base : 0.0;
  return corner;
}

// Codes 0 to 2 take the two remaining axes in cyclic order, so the 2D orientation has the sign of
// the dropped component of the normal. Codes 3 to 5 swap the two coordinates, which reverses that
// sign. With another code the output is left untouched.
KVXResult KVXPolyProjectOntoCartesianPlane(int iAxis, const KVXMathPoint& iPoint, KVXMathPoint2D& oPoint2D) {
  switch (iAxis) {
    case 0:
      oPoint2D.SetCoord(iPoint.GetY(), iPoint.GetZ());
      return KVX_S_OK;
    case 1:
      oPoint2D.SetCoord(iPoint.GetZ(), iPoint.GetX());
      return KVX_S_OK;
    case 2:
      oPoint2D.SetCoord(iPoint.GetX(), iPoint.GetY());
      return KVX_S_OK;
    case 3:
      oPoint2D.SetCoord(iPoint.GetZ(), iPoint.GetY());
      return KVX_S_OK;
    case 4:
      oPoint2D.SetCoord(iPoint.GetX(), iPoint.GetZ());
      return KVX_S_OK;
    case 5:
      oPoint2D.SetCoord(iPoint.GetY(), iPoint.GetX());
      return KVX_S_OK;
    default:
      return KVX_E_INVALIDARG;
  }
}

int KVXPolyGetMainAxis(const KVXMathVector& iDirection) {
  const double ax = std::fabs(iDirection.GetX()), ay = std::fabs(iDirection.GetY()), az = std::fabs(iDirection.GetZ());
  // Without this test a zero direction would pass the next comparison and answer 0 instead of 2.
  if (ax == 0.0 && ay == 0.0 && az == 0.0) return 2;
  // Ties go to the lower axis: (1, -1, 0) gives 0.
  if (ax >= ay && ax >= az) return 0;
  if (ay >= az) return 1;
  return 2;
}

namespace {

// Exact predicates on any doubles: projected coordinates are copies of the
// 3D ones, so the 2D orientation is the exact sign of a normal component.
const KVXPolyExactArithmetic& FloatingArithmetic() {
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::FloatingMode);
  return arithmetic;
}

int ProjectedOrientation(int iCode, const KVXMathPoint& iP0, const KVXMathPoint& iP1, const KVXMathPoint& iP2) {
  KVXMathPoint2D a, b, c;
  KVXPolyProjectOntoCartesianPlane(iCode, iP0, a);
  KVXPolyProjectOntoCartesianPlane(iCode, iP1, b);
  KVXPolyProjectOntoCartesianPlane(iCode, iP2, c);
  return FloatingArithmetic().Orientation2D(a, b, c);
}

}  // namespace

int KVXPolyTriangleUtil::ProjectTriangleTo2D(const KVXMathPoint& iP0, const KVXMathPoint& iP1,
                                             const KVXMathPoint& iP2, KVXMathPoint2D& oQ0, KVXMathPoint2D& oQ1,
                                             KVXMathPoint2D& oQ2) {
  const int main = KVXPolyGetMainAxis((iP1 - iP0).Cross(iP2 - iP0));
  int code = main;
  // The rounded normal may favour an axis whose exact component is 0, so the other two are tried
  // in turn. If all three signs are 0 the triangle is degenerate and the code stays at the main
  // axis.
  for (int k = 0; k < 3; ++k) {
    const int axis = (main + k) % 3;
    const int o = ProjectedOrientation(axis, iP0, iP1, iP2);
    if (o != 0) {
      // A clockwise image is mirrored by swapping its axes. (0,0,0), (0,1,0), (1,0,0) has normal
      // (0,0,-1): axis 2 gives a negative sign, so code 5 maps the corners to (0,0), (1,0), (0,1),
      // which is counter-clockwise.
      code = o > 0 ? axis : axis + 3;
      break;
    }
  }
  KVXPolyProjectOntoCartesianPlane(code, iP0, oQ0);
  KVXPolyProjectOntoCartesianPlane(code, iP1, oQ1);
  KVXPolyProjectOntoCartesianPlane(code, iP2, oQ2);
  return code;
}

int KVXPolyTriangleUtil::CompareTriangleNormals(const KVXMathPoint iFirst[3], const KVXMathPoint iSecond[3]) {
  const KVXPolyExactArithmetic& a = FloatingArithmetic();
  // A degenerate first triangle passes this loop, since it spans no volume with any point; the
  // orientation test below rejects it.
  for (int k = 0; k < 3; ++k)
    if (a.Orientation3D(iFirst[0], iFirst[1], iFirst[2], iSecond[k]) != 0) return 0;
  KVXMathPoint2D q0, q1, q2;
  const int code = ProjectTriangleTo2D(iFirst[0], iFirst[1], iFirst[2], q0, q1, q2);
  if (a.Orientation2D(q0, q1, q2) <= 0) return 0;
  // The first triangle is counter-clockwise under this code, so the sign of the second one alone
  // tells whether the normals agree.
  return ProjectedOrientation(code, iSecond[0], iSecond[1], iSecond[2]);
}
