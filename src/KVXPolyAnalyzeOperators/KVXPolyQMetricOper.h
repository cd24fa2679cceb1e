#pragma once
// Quadric error metric of one vertex: the sum of the squared-distance quadrics
// of the planes of the triangles around the vertex, optionally plus planes
// through the vertex across given bars, and the evaluation of such a quadric.
//
// A quadric is 10 doubles q0..q9, the upper triangle (row by row) of the
// symmetric 4x4 matrix Q of the form [x y z 1] Q [x y z 1]^T:
//   q0 xx, q1 xy, q2 xz, q3 x, q4 yy, q5 yz, q6 y, q7 zz, q8 z, q9 constant,
// its value at (x, y, z) being
//   q0 x^2 + 2 q1 xy + 2 q2 xz + 2 q3 x + q4 y^2 + 2 q5 yz + 2 q6 y
//   + q7 z^2 + 2 q8 z + q9.
// A plane of unit normal (a, b, c) and offset d (a x + b y + c z + d = 0)
// adds (a^2, ab, ac, ad, b^2, bc, bd, c^2, cd, d^2): its value at a point is the
// squared distance to the plane. Quadrics of two vertices add entry by entry.
//
// A plain computing class: the mesh is neither owned nor referenced (the
// caller keeps it alive) and is never edited.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyQMetricOper {
 public:
  static constexpr int NbCoefficients = 10;

  KVXPolyQMetricOper(const KVXIPolyMesh* iMesh, int iVertex) : _mesh(iMesh), _vertex(iVertex) {}
  ~KVXPolyQMetricOper() { _mesh = nullptr; }
  KVXPolyQMetricOper(const KVXPolyQMetricOper&) = default;
  KVXPolyQMetricOper& operator=(const KVXPolyQMetricOper&) = default;

  // Writes into oQ (10 doubles) the metric of the vertex: one plane, weight 1,
  // per triangle around the vertex, whatever its area; a triangle without area
  // adds nothing and a vertex without triangles gives the zero form.
  // KVX_E_FAIL, oQ untouched, without a mesh or without oQ; 0 otherwise.
  KVXResult Run(double* oQ) const;

  // The metric above, plus, for each consecutive pair (a, b) of iBarVertices
  // (positions 1-2, 3-4, ...; an odd last entry is ignored), the plane through
  // the vertex perpendicular to the direction a -> b, weight 1: it penalises
  // moving the vertex along that bar. Same results as Run(oQ); the bar planes
  // are added only when that run succeeded.
  KVXResult Run(const KVXRawCollint& iBarVertices, double* oQ) const;

  // The value of the form iQ at (iV[0], iV[1], iV[2]). A missing array is an
  // assertion ("AssertionFailed:QCoef && v") and gives 0.
  static double EvaluateQuadraticForm(const double* iQ, const double* iV);
  static double EvaluateQuadraticForm(const double* iQ, const KVXMathPoint& iP);
  // The value of the form iQ at (iX, iY, iZ), iQ not null: the same terms in
  // the same order (so the same bits), inline for loops that call it often.
  // T is double, or a vector of doubles whose every lane gets those terms.
  template <class T>
  static T QuadraticFormAt(const T* iQ, T iX, T iY, T iZ) {
    T value;
    QuadraticFormAt(iQ, iX, iY, iZ, value);
    return value;
  }
  // The same, the point and the value by reference (for 32-byte vectors,
  // whose passing by value differs between builds with and without AVX).
  template <class T>
  static void QuadraticFormAt(const T* iQ, const T& iX, const T& iY, const T& iZ, T& oValue) {
    oValue = iQ[0] * iX * iX + 2.0 * iQ[1] * iX * iY + 2.0 * iQ[2] * iX * iZ + 2.0 * iQ[3] * iX + iQ[4] * iY * iY +
             2.0 * iQ[5] * iY * iZ + 2.0 * iQ[6] * iY + iQ[7] * iZ * iZ + 2.0 * iQ[8] * iZ + iQ[9];
  }

 private:
  static double EvalQuadForm(const double* QCoef, const double* v);
  // Adds the plane of unit normal iNormal through iP, times iWeight, to ioQ.
  static void UpdateMatrix(const KVXMathPoint& iP, const double* iNormal, double* ioQ, double iWeight);

  const KVXIPolyMesh* _mesh;
  int _vertex;
};
