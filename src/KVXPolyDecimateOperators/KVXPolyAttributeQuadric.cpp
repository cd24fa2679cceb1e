/*
 * Accumulates error quadrics from triangles and minimises them. AddTriangle builds an orthonormal
 * frame e1, e2 in the triangle's plane and adds the position terms to _g; AddAttribute reuses that
 * frame for the texture and normal terms. The blocks are plain sums, so Add can merge two quadrics
 * entry by entry. Solve takes the position from _g alone, then puts it into the attribute systems,
 * so attributes follow the position and never shift it.
 */
#include "KVXPolyAttributeQuadric.h"

#include <cmath>

#include "KVXTolerance.h"

namespace {

inline double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Feeds one attribute of nComp components (texture: 2, normal: 3) into its
// symmetric block (matrix then vector) and its position block.
void AddAttribute(int nComp, const double* tp, const double* tq, const double* tr, double l1, double l2, double s,
                  const double e1[3], const double e2[3], double pe1, double pe2, double* block, double* posBlock) {
  // g1 and g2 are the attribute's change per unit of length along e1 and e2, taking it as linear
  // over the triangle.
  double g1[3];
  double g2[3];
  for (int k = 0; k < nComp; ++k) {
    g1[k] = (tq[k] - tp[k]) / l1;
    // R lies s along e1 and l2 along e2 from P, so the change g1 explains is removed first. With
    // values 0, 2, 5 at P, Q, R and l1 = 2, s = 1, l2 = 2, g1 is 1 and g2 is (5 - 1) / 2 = 2.
    g2[k] = ((tr[k] - tp[k]) - g1[k] * s) / l2;
  }
  for (int i = 0; i < nComp; ++i)
    for (int j = 0; j <= i; ++j) block[i * (i + 1) / 2 + j] += (i == j ? 1.0 : 0.0) - g1[i] * g1[j] - g2[i] * g2[j];
  double* bvec = block + nComp * (nComp + 1) / 2;
  for (int k = 0; k < nComp; ++k) {
    // The vector entry is minus the linear field's value at the origin; adding the position row
    // times x gives minus its value at x.
    bvec[k] += g1[k] * pe1 + g2[k] * pe2 - tp[k];
    for (int i = 0; i < 3; ++i) posBlock[k * 3 + i] -= e1[i] * g1[k] + e2[i] * g2[k];
  }
}

}  // namespace

KVXPolyVertexAttributeVector::KVXPolyVertexAttributeVector(bool iHasNormals, bool iHasTexture)
    : _values{},
      _size(3 + (iHasNormals ? 3 : 0) + (iHasTexture ? 2 : 0)),
      _normalOffset(iHasNormals ? 3 : 0),
      _textureOffset(iHasTexture ? (iHasNormals ? 6 : 3) : 0),
      _hasNormals(iHasNormals ? 1 : 0),
      _hasTexture(iHasTexture ? 1 : 0) {}

void KVXPolyVertexAttributeVector::SetPosition(double iX, double iY, double iZ) {
  _values[0] = iX;
  _values[1] = iY;
  _values[2] = iZ;
}

void KVXPolyVertexAttributeVector::SetNormal(double iNx, double iNy, double iNz) {
  // The offset is 0 when normals are not carried, so without this test the normal would overwrite
  // the position.
  if (!_hasNormals) return;
  _values[_normalOffset] = iNx;
  _values[_normalOffset + 1] = iNy;
  _values[_normalOffset + 2] = iNz;
}

void KVXPolyVertexAttributeVector::SetTexture(double iU, double iV) {
  if (!_hasTexture) return;
  _values[_textureOffset] = iU;
  _values[_textureOffset + 1] = iV;
}

KVXPolyAttributeQuadric::KVXPolyAttributeQuadric() : _g{}, _t{}, _tp{}, _n{}, _np{} {}

void KVXPolyAttributeQuadric::Reset() {
  for (double& v : _g) v = 0.0;
  for (double& v : _t) v = 0.0;
  for (double& v : _tp) v = 0.0;
  for (double& v : _n) v = 0.0;
  for (double& v : _np) v = 0.0;
}

void KVXPolyAttributeQuadric::Add(const KVXPolyAttributeQuadric& iOther) {
  for (int i = 0; i < GeometryLength; ++i) _g[i] += iOther._g[i];
  for (int i = 0; i < TextureLength; ++i) _t[i] += iOther._t[i];
  for (int i = 0; i < TexturePositionLength; ++i) _tp[i] += iOther._tp[i];
  for (int i = 0; i < NormalLength; ++i) _n[i] += iOther._n[i];
  for (int i = 0; i < NormalPositionLength; ++i) _np[i] += iOther._np[i];
}

void KVXPolyAttributeQuadric::AddTriangle(const KVXPolyVertexAttributeVector& iP,
                                          const KVXPolyVertexAttributeVector& iQ,
                                          const KVXPolyVertexAttributeVector& iR) {
  const double epsLen = KVXGetDefaultTolerance().EpsilonForSquareLengthTest();
  const double* p = iP.GetValues();
  const double* q = iQ.GetValues();
  const double* r = iR.GetValues();

  // Tests are written negated so that a NaN or infinite corner adds nothing
  // rather than poisoning the vertex's sum.
  double e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double d1Sq = Dot3(e1, e1);
  // NaN fails the first comparison, but infinity passes it and needs the second. Past this point
  // the division by l1 cannot be by zero.
  if (!(d1Sq >= epsLen) || !std::isfinite(d1Sq)) return;
  const double l1 = std::sqrt(d1Sq);
  for (double& c : e1) c /= l1;

  double e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  // Gram-Schmidt step: P (0,0,0), Q (2,0,0), R (1,3,0) give s = 1 and a remainder (0,3,0), hence
  // l2 = 3.
  const double s = Dot3(e1, e2);
  for (int i = 0; i < 3; ++i) e2[i] -= s * e1[i];
  const double d2Sq = Dot3(e2, e2);
  if (!(d2Sq >= epsLen) || !std::isfinite(d2Sq)) return;
  const double l2 = std::sqrt(d2Sq);
  for (double& c : e2) c /= l2;

  const double pe1 = Dot3(p, e1);
  const double pe2 = Dot3(p, e2);
  // Identity minus both in-plane projections equals n n' for the unit normal n, so no cross
  // product is needed. A triangle in a plane of constant z adds 1 to a22 alone.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) _g[i * (i + 1) / 2 + j] += (i == j ? 1.0 : 0.0) - e1[i] * e1[j] - e2[i] * e2[j];
  // For the plane z = 5 this adds b = (0,0,-5) and the next line c = 25; a point at z = 7 then
  // costs 49 - 70 + 25 = 4, its squared distance.
  for (int i = 0; i < 3; ++i) _g[6 + i] += pe1 * e1[i] + pe2 * e2[i] - p[i];
  _g[9] += Dot3(p, p) - pe1 * pe1 - pe2 * pe2;

  if (iP.HasTexture() && iQ.HasTexture() && iR.HasTexture())
    AddAttribute(2, p + iP.GetTextureOffset(), q + iQ.GetTextureOffset(), r + iR.GetTextureOffset(), l1, l2, s, e1,
                 e2, pe1, pe2, _t, _tp);
  if (iP.HasNormals() && iQ.HasNormals() && iR.HasNormals())
    AddAttribute(3, p + iP.GetNormalOffset(), q + iQ.GetNormalOffset(), r + iR.GetNormalOffset(), l1, l2, s, e1, e2,
                 pe1, pe2, _n, _np);
}

double KVXPolyAttributeQuadric::Evaluate(const KVXPolyVertexAttributeVector& iX) const {
  const double* v = iX.GetValues();
  const double x = v[0], y = v[1], z = v[2];
  // Off-diagonal terms are doubled because the packed matrix stores one entry of each symmetric
  // pair.
  return _g[0] * x * x + _g[2] * y * y + _g[5] * z * z + 2.0 * (_g[1] * x * y + _g[3] * x * z + _g[4] * y * z) +
         2.0 * (_g[6] * x + _g[7] * y + _g[8] * z) + _g[9];
}

bool KVXPolyAttributeQuadric::SolveSymmetric3(const double iM[6], const double iR[3], double oX[3]) {
  const double m00 = iM[0], m10 = iM[1], m11 = iM[2], m20 = iM[3], m21 = iM[4], m22 = iM[5];
  // The cofactors of a symmetric matrix are symmetric too, so six of them form the whole inverse
  // once divided by det.
  const double c00 = m11 * m22 - m21 * m21;
  const double c01 = -(m10 * m22 - m20 * m21);
  const double c02 = m10 * m21 - m20 * m11;
  const double det = m00 * c00 + m10 * c01 + m20 * c02;
  // Negated so that a NaN determinant counts as singular.
  if (!(std::fabs(det) > KVXGetDefaultTolerance().EpsilonForDeterminantTest())) return false;
  const double c11 = m00 * m22 - m20 * m20;
  const double c12 = -(m00 * m21 - m20 * m10);
  const double c22 = m00 * m11 - m10 * m10;
  oX[0] = (c00 * iR[0] + c01 * iR[1] + c02 * iR[2]) / det;
  oX[1] = (c01 * iR[0] + c11 * iR[1] + c12 * iR[2]) / det;
  oX[2] = (c02 * iR[0] + c12 * iR[1] + c22 * iR[2]) / det;
  return true;
}

bool KVXPolyAttributeQuadric::Solve(KVXPolyVertexAttributeVector& ioX) const {
  // The gradient 2Ax + 2b vanishes where Ax = -b. When all summed planes are parallel, A has rank
  // 1 and no single minimum exists, so the solve is refused.
  const double minusB[3] = {-_g[6], -_g[7], -_g[8]};
  double y[3];
  if (!SolveSymmetric3(_g, minusB, y)) return false;
  double* values = ioX.GetValues();
  const int size = ioX.GetSize();
  if (size >= 3) {
    values[0] = y[0];
    values[1] = y[1];
    values[2] = y[2];
  }

  if (ioX.HasTexture()) {
    // With the position fixed at y, its cross terms are constants and move to the right-hand side,
    // leaving a 2x2 system in u and v.
    const double ru = -_t[3] - Dot3(_tp, y);
    const double rv = -_t[4] - Dot3(_tp + 3, y);
    const double det = _t[0] * _t[2] - _t[1] * _t[1];
    if (!(std::fabs(det) > KVXGetDefaultTolerance().EpsilonForDeterminantTest())) return false;
    const int off = ioX.GetTextureOffset();
    if (off + 2 <= size) {
      values[off] = (_t[2] * ru - _t[1] * rv) / det;
      values[off + 1] = (_t[0] * rv - _t[1] * ru) / det;
    }
  }

  if (ioX.HasNormals()) {
    const double rn[3] = {-_n[6] - Dot3(_np, y), -_n[7] - Dot3(_np + 3, y), -_n[8] - Dot3(_np + 6, y)};
    double n[3];
    if (!SolveSymmetric3(_n, rn, n)) return false;
    const int off = ioX.GetNormalOffset();
    if (off + 3 <= size) {
      values[off] = n[0];
      values[off + 1] = n[1];
      values[off + 2] = n[2];
    }
  }
  return true;
}
