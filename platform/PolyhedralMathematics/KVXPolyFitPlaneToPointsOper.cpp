/*
 * Fits a plane by finding the direction in which the points spread least around their mean. Fit
 * sums the products of the offsets into a symmetric matrix, Jacobi replaces that matrix by its
 * eigenvalues, and the eigenvector of the smallest one becomes the normal. The output is assigned
 * only after the last check.
 */
#include "KVXPolyFitPlaneToPointsOper.h"

#include <cmath>
#include <utility>

namespace {

// Eigen decomposition of a symmetric 3x3 matrix by cyclic Jacobi rotations:
// on return a holds the eigenvalues on its diagonal and the columns of v the
// eigenvectors.
void Jacobi(double a[3][3], double v[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off <= 1e-30 * diag || off == 0.0) return;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        // The smaller of the two possible tangents, so a rotation never exceeds 45 degrees.
        // Diagonal entries 2 and 2 with 1 beside them give theta = 0, t = 1 and the eigenvalues 1
        // and 3.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // Rotating the columns of v alongside keeps column k paired with a[k][k].
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

}  // namespace

KVXResult KVXPolyFitPlaneToPointsOper::Fit(const KVXMathPoint* iPoints, int iCount, KVXMathPlane& oPlane) {
  if (!iPoints || iCount < 3) return KVX_E_FAIL;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  for (int i = 0; i < iCount; ++i) {
    const KVXMathPoint& p = iPoints[i];
    if (!std::isfinite(p.GetX()) || !std::isfinite(p.GetY()) || !std::isfinite(p.GetZ())) return KVX_E_FAIL;
    cx += p.GetX();
    cy += p.GetY();
    cz += p.GetZ();
  }
  cx /= iCount;
  cy /= iCount;
  cz /= iCount;
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < iCount; ++i) {
    const double d[3] = {iPoints[i].GetX() - cx, iPoints[i].GetY() - cy, iPoints[i].GetZ() - cz};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] += d[r] * d[c];
  }
  // Finite coordinates can still overflow when squared, for example near 1e200.
  if (!std::isfinite(m[0][0] + m[1][1] + m[2][2])) return KVX_E_FAIL;
  double v[3][3];
  Jacobi(m, v);
  // Only indices are sorted, so each eigenvalue still points to its column of v.
  int order[3] = {0, 1, 2};  // eigenvalues from the largest down
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (m[order[j]][order[j]] > m[order[i]][order[i]]) std::swap(order[i], order[j]);
  // Eigenvalues grow with squared distance, so 1e-12 means a width of about one millionth of the
  // length.
  const double largest = m[order[0]][order[0]], second = m[order[1]][order[1]];
  // Points on one line spread in one direction only.
  if (!(largest > 0.0) || !(second > 1e-12 * largest)) return KVX_E_FAIL;
  const int k = order[2];
  const KVXMathVector normal(v[0][k], v[1][k], v[2][k]);
  KVXMathPlane plane(KVXMathPoint(cx, cy, cz), normal);
  if (!plane.IsDefined()) return KVX_E_FAIL;
  oPlane = plane;
  return KVX_S_OK;
}
