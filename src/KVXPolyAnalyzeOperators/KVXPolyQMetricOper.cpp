/*
 * Accumulates plane quadrics for one vertex and evaluates the resulting form. Both Run overloads
 * turn each direction they find, a triangle normal or a bar direction, into a unit normal and pass
 * it to UpdateMatrix, which adds into the caller's array. The bar overload calls the triangle
 * overload first, because that one clears the array. Evaluation needs no mesh, only the ten
 * coefficients.
 */
#include "KVXPolyQMetricOper.h"

#include "KVXFatalError.h"
#include "KVXMathVector.h"

KVXResult KVXPolyQMetricOper::Run(double* oQ) const {
  if (!_mesh || !oQ) return KVX_E_FAIL;
  // Decimation asks for the metric of every vertex: reuse the list's storage.
  thread_local KVXRawCollint triangles;
  triangles.RemoveAll();
  _mesh->GetTrianglesAroundVertex(_vertex, triangles);
  KVXMathPoint p;
  _mesh->GetVertexPosition(_vertex, p);
  for (int k = 0; k < NbCoefficients; ++k) oQ[k] = 0.0;
  for (const int t : triangles) {
    KVXMathPoint corners[3];
    // An unreadable triangle is skipped without failing the run, so the metric then covers only
    // the remaining planes.
    if (_mesh->GetTrianglePositions(t, corners) < 0) continue;
    KVXMathVector n = (corners[1] - corners[0]) ^ (corners[2] - corners[0]);
    const double squareLength = n.SquareNorm();
    // Written as a negated comparison so that a NaN length is rejected along with zero, before the
    // division below.
    if (!(squareLength > 0.0)) continue;
    n = n / std::sqrt(squareLength);
    // The plane goes through the vertex, a corner of the triangle: it is the
    // triangle's plane, and the vertex's own position keeps its offset exact.
    const double normal[3] = {n.GetX(), n.GetY(), n.GetZ()};
    UpdateMatrix(p, normal, oQ, 1.0);
  }
  return KVX_S_OK;
}

KVXResult KVXPolyQMetricOper::Run(const KVXRawCollint& iBarVertices, double* oQ) const {
  if (!_mesh || !oQ) return KVX_E_FAIL;
  const KVXResult result = Run(oQ);
  if (result < 0) return result;
  KVXMathPoint p;
  _mesh->GetVertexPosition(_vertex, p);
  // With 5 entries, i takes 1 and 3; at 5 the test 6 <= 5 ends the loop.
  for (int i = 1; i + 1 <= iBarVertices.Size(); i += 2) {
    KVXMathPoint a, b;
    _mesh->GetVertexPosition(iBarVertices[i], a);
    _mesh->GetVertexPosition(iBarVertices[i + 1], b);
    KVXMathVector d = b - a;
    d.Normalize();
    const double normal[3] = {d.GetX(), d.GetY(), d.GetZ()};
    UpdateMatrix(p, normal, oQ, 1.0);
  }
  return result;
}

double KVXPolyQMetricOper::EvaluateQuadraticForm(const double* iQ, const double* iV) { return EvalQuadForm(iQ, iV); }

double KVXPolyQMetricOper::EvaluateQuadraticForm(const double* iQ, const KVXMathPoint& iP) {
  const double v[3] = {iP.GetX(), iP.GetY(), iP.GetZ()};
  return EvalQuadForm(iQ, v);
}

double KVXPolyQMetricOper::EvalQuadForm(const double* QCoef, const double* v) {
  if (!KVX_ASSERT(QCoef && v)) return 0.0;
  return QuadraticFormAt(QCoef, v[0], v[1], v[2]);
}

void KVXPolyQMetricOper::UpdateMatrix(const KVXMathPoint& iP, const double* iNormal, double* ioQ, double iWeight) {
  const double a = iNormal[0], b = iNormal[1], c = iNormal[2];
  // For normal (0, 0, 1) through (2, 3, 5), d is -5, giving q7 = 1, q8 = -5, q9 = 25; at z = 7 the
  // form is 49 - 70 + 25 = 4, the squared distance.
  const double d = -(a * iP.GetX() + b * iP.GetY() + c * iP.GetZ());
  ioQ[0] += iWeight * (a * a);
  ioQ[1] += iWeight * (a * b);
  ioQ[2] += iWeight * (a * c);
  ioQ[3] += iWeight * (a * d);
  ioQ[4] += iWeight * (b * b);
  ioQ[5] += iWeight * (b * c);
  ioQ[6] += iWeight * (b * d);
  ioQ[7] += iWeight * (c * c);
  ioQ[8] += iWeight * (c * d);
  ioQ[9] += iWeight * (d * d);
}
