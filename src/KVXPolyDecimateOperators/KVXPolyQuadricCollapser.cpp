#include "KVXPolyQuadricCollapser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#include <new>
#include <typeinfo>
#include <vector>

#include "KVXGMQIndexOutOfRangeError.h"
#include "KVXPolyDecimateVAttBars.h"
#include "KVXPolyDecimateVAttQMetric.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyQMetricOper.h"
#include "KVXProcessorFeatures.h"
#include "KVXTolerance.h"
#include "internal/KVXPolyDecimateCornerView.h"

namespace {

// Read once per process: the solve runs for every bar of every collapse.
double DeterminantEpsilon() {
  static const double epsilon = KVXGetDefaultTolerance().EpsilonForDeterminantTest();
  return epsilon;
}

// The metric's value without the call (it runs for every bar of every
// collapse).
double QuadraticForm(const double* iQ, const KVXMathPoint& iP) {
  return KVXPolyQMetricOper::QuadraticFormAt(iQ, iP.GetX(), iP.GetY(), iP.GetZ());
}

KVXMathPoint Midpoint(const KVXMathPoint& iP1, const KVXMathPoint& iP2) {
  return {(iP1.GetX() + iP2.GetX()) / 2.0, (iP1.GetY() + iP2.GetY()) / 2.0, (iP1.GetZ() + iP2.GetZ()) / 2.0};
}

}  // namespace

inline double* KVXPolyQuadricCollapser::QuadricAt(int iVertex) const {
  void* payload = iVertex <= _maxVertexIndex && _vertexRecords ? _vertexRecords->GetPayload(iVertex) : nullptr;
  if (!payload) [[unlikely]]
    ThrowQuadricIndexError(iVertex);
  return static_cast<double*>(payload);
}

namespace {
constexpr std::size_t QuadricBytes = 10 * sizeof(double);
// The quadric of a vertex index past the records (the mesh grew between the
// collapser's construction and its build): such a vertex ends no bar.
constexpr double ZeroQuadric[10] = {};
}  // namespace

KVXPolyQuadricCollapser::KVXPolyQuadricCollapser(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper)
    : KVXPolyBarCollapseBase(iMesh, iCollapseOper, QuadricBytes),
      _nbPositions(0),
      _nbMidpointReplacements(0),
      _quadricsMade(false) {}

KVXPolyQuadricCollapser::~KVXPolyQuadricCollapser() = default;

void KVXPolyQuadricCollapser::ThrowQuadricIndexError(int iVertex) const {
  KVXGMQIndexOutOfRangeError(iVertex, 1, _maxVertexIndex + 1)
      .Throw(KVXPolyDecimateVAttQMetric::IndexErrorFile, KVXPolyDecimateVAttQMetric::IndexErrorLine);
}

const double* KVXPolyQuadricCollapser::GetQuadric(int iVertex) const {
  if (!_quadricsMade || iVertex < 1 || iVertex > _maxVertexIndex) return nullptr;
  if (const void* payload = _vertexRecords->GetPayload(iVertex)) return static_cast<const double*>(payload);
  return ZeroQuadric;
}

namespace {

// The plane of unit normal (a, b, c) through a point x adds to a quadric, in
// the arithmetic of KVXPolyQMetricOper (weight 1): with d = -(a x0 + b x1 +
// c x2), the terms a a, a b, a c, a d, b b, b c, b d, c c, c d, d d, each
// 1.0 * the product (which is the product to the bit). AddPlaneSums adds
// them, ioQ[k] += the k-th, two neighbouring sums at a time.
inline void AddPlaneSums(double* ioQ, double i0, double i1, double i2, double i3, double i4, double i5, double i6,
                         double i7, double i8, double i9) {
  using Pair = double __attribute__((vector_size(16)));
  const Pair terms[5] = {{i0, i1}, {i2, i3}, {i4, i5}, {i6, i7}, {i8, i9}};
  for (int k = 0; k < 5; ++k) {
    Pair sum;
    __builtin_memcpy(&sum, ioQ + 2 * k, sizeof sum);
    sum += terms[k];
    __builtin_memcpy(ioQ + 2 * k, &sum, sizeof sum);
  }
}

}  // namespace

namespace {

// The triangle pass of the concrete mesh: its arrays, the listed flags and
// the quadrics' payloads.
struct PlanePass {
  const int* corners;
  const double* positions;
  const unsigned char* listed;
  int maxVertex;
  KVXPolyDecimateVAttBars::PayloadView payloads;
  // Bit k set when corner k of the triangle of corners c is a listed vertex.
  unsigned ListedCorners(const int* c) const {
    unsigned marks = 0;
    for (int k = 0; k < 3; ++k)
      if (c[k] <= maxVertex && listed[static_cast<std::size_t>(c[k])]) marks |= 1u << k;
    return marks;
  }
  const double* Position(int iVertex) const { return positions + 3u * static_cast<std::size_t>(iVertex - 1); }
  double* Quadric(int iVertex) const { return static_cast<double*>(payloads.Get(iVertex)); }
};

// The plane of the triangle of corners c added to the quadric of each corner
// marked in iMarks (bit k for corner k), in corner order; nothing for a
// triangle without a normal.
inline void AddTrianglePlanes(const PlanePass& iPass, const int* c, unsigned iMarks) {
  const double* x0 = iPass.Position(c[0]);
  const double* x1 = iPass.Position(c[1]);
  const double* x2 = iPass.Position(c[2]);
  // The unit normal as KVXMathVector's cross product, square norm and
  // division make it, then the plane's sums for each listed corner: the
  // products of the normal shared by the three, each pair of sums in one
  // two-lane add (every lane the scalar add).
  const double ux = x1[0] - x0[0], uy = x1[1] - x0[1], uz = x1[2] - x0[2];
  const double vx = x2[0] - x0[0], vy = x2[1] - x0[1], vz = x2[2] - x0[2];
  double a = uy * vz - uz * vy, b = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double squareLength = a * a + b * b + cz * cz;
  if (!(squareLength > 0.0)) return;
  const double length = std::sqrt(squareLength);
  a = a / length;
  b = b / length;
  cz = cz / length;
  const double aa = a * a, ab = a * b, ac = a * cz, bb = b * b, bc = b * cz, cc = cz * cz;
  auto add = [&](const double* x, int iVertex) {
    const double d = -(a * x[0] + b * x[1] + cz * x[2]);
    AddPlaneSums(iPass.Quadric(iVertex), aa, ab, ac, a * d, bb, bc, b * d, cc, cz * d, d * d);
  };
  if (iMarks & 1u) add(x0, c[0]);
  if (iMarks & 2u) add(x1, c[1]);
  if (iMarks & 4u) add(x2, c[2]);
}

// The four-triangle build of the triangle pass is taken on AVX2 unless turned
// off (KVXPolyQuadricCollapser::SetWidePlanes).
std::atomic<bool> gWidePlanesOn{true};
[[maybe_unused]] bool WidePlanes() { return KVXProcessorHasAVX2() && gWidePlanesOn.load(std::memory_order_relaxed); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
using PlaneQuad = double __attribute__((vector_size(32)));
using PlaneHalf = double __attribute__((vector_size(16)));

// The 4x4 transpose of four rows (oColumns[k][j] = iRows[j][k]).
__attribute__((target("avx2"), always_inline)) inline void TransposeFour(const PlaneQuad& i0, const PlaneQuad& i1,
                                                                        const PlaneQuad& i2, const PlaneQuad& i3,
                                                                        PlaneQuad (&oColumns)[4]) {
  const PlaneQuad even01 = __builtin_shufflevector(i0, i1, 0, 4, 2, 6);
  const PlaneQuad odd01 = __builtin_shufflevector(i0, i1, 1, 5, 3, 7);
  const PlaneQuad even23 = __builtin_shufflevector(i2, i3, 0, 4, 2, 6);
  const PlaneQuad odd23 = __builtin_shufflevector(i2, i3, 1, 5, 3, 7);
  oColumns[0] = __builtin_shufflevector(even01, even23, 0, 1, 4, 5);
  oColumns[1] = __builtin_shufflevector(odd01, odd23, 0, 1, 4, 5);
  oColumns[2] = __builtin_shufflevector(even01, even23, 2, 3, 6, 7);
  oColumns[3] = __builtin_shufflevector(odd01, odd23, 2, 3, 6, 7);
}

// The plane sums of four triangles (corners c[j], listed corners iMarks[j])
// made side by side in the four lanes of AVX2 registers: every lane makes
// AddTrianglePlanes' operations in its order (no FMA), so the same terms to
// the bit; then added triangle after triangle, corner after corner, as
// AddTrianglePlanes adds them, so every quadric sums the same terms in the
// same order. False, nothing added, for a group with a NaN normal or plane
// offset on a triangle whose square normal length is above 0.
__attribute__((target("avx2"), always_inline)) inline bool AddFourTrianglePlanes(const PlanePass& iPass,
                                                                                const int* const (&c)[4],
                                                                                const unsigned (&iMarks)[4]) {
  PlaneQuad x[3][3];  // x[corner][axis], a lane a triangle
  for (int k = 0; k < 3; ++k) {
    const double* p0 = iPass.Position(c[0][k]);
    const double* p1 = iPass.Position(c[1][k]);
    const double* p2 = iPass.Position(c[2][k]);
    const double* p3 = iPass.Position(c[3][k]);
    for (int axis = 0; axis < 3; ++axis) x[k][axis] = PlaneQuad{p0[axis], p1[axis], p2[axis], p3[axis]};
  }
  const PlaneQuad ux = x[1][0] - x[0][0], uy = x[1][1] - x[0][1], uz = x[1][2] - x[0][2];
  const PlaneQuad vx = x[2][0] - x[0][0], vy = x[2][1] - x[0][1], vz = x[2][2] - x[0][2];
  PlaneQuad a = uy * vz - uz * vy, b = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const PlaneQuad squareLength = a * a + b * b + cz * cz;
  // A lane without a normal gets values that are never added.
  const PlaneQuad length = _mm256_sqrt_pd(squareLength);
  a = a / length;
  b = b / length;
  cz = cz / length;
  const PlaneQuad aa = a * a, ab = a * b, ac = a * cz, bb = b * b, bc = b * cz, cc = cz * cz;
  // A NaN in a normal or plane offset of a triangle with a normal leaves the
  // group to AddTrianglePlanes: an operation on two NaNs gives the NaN of the
  // operand the compiler put first, which the two builds need not order
  // alike. Without a NaN among them every term is the same to the bit.
  auto nanLanes = (a != a) | (b != b) | (cz != cz);
  // Per corner, each triangle's ten terms as the three rows of its quadric:
  // low[k][j] = (aa, ab, ac, ad), mid[k][j] = (bb, bc, bd, cc) and
  // high[k][j] = (cd, dd) of corner k of triangle j.
  PlaneQuad low[3][4], mid[3][4];
  PlaneHalf high[3][4];
  for (int k = 0; k < 3; ++k) {
    const PlaneQuad d = -(a * x[k][0] + b * x[k][1] + cz * x[k][2]);
    nanLanes |= d != d;
    const PlaneQuad ad = a * d, bd = b * d, cd = cz * d, dd = d * d;
    TransposeFour(aa, ab, ac, ad, low[k]);
    TransposeFour(bb, bc, bd, cc, mid[k]);
    const PlaneQuad first = __builtin_shufflevector(cd, dd, 0, 4, 2, 6);
    const PlaneQuad second = __builtin_shufflevector(cd, dd, 1, 5, 3, 7);
    high[k][0] = __builtin_shufflevector(first, first, 0, 1);
    high[k][1] = __builtin_shufflevector(second, second, 0, 1);
    high[k][2] = __builtin_shufflevector(first, first, 2, 3);
    high[k][3] = __builtin_shufflevector(second, second, 2, 3);
  }
  // Only lanes with a normal count: the others add nothing (a triangle
  // without area has a NaN normal, and stays in the group).
  nanLanes &= squareLength > 0.0;
  if (_mm256_movemask_pd(reinterpret_cast<const __m256d&>(nanLanes)) != 0) return false;
  for (int j = 0; j < 4; ++j) {
    if (!(squareLength[j] > 0.0)) continue;
    for (int k = 0; k < 3; ++k) {
      if (!(iMarks[j] & (1u << k))) continue;
      double* q = iPass.Quadric(c[j][k]);
      PlaneQuad sum;
      __builtin_memcpy(&sum, q, sizeof sum);
      sum += low[k][j];
      __builtin_memcpy(q, &sum, sizeof sum);
      __builtin_memcpy(&sum, q + 4, sizeof sum);
      sum += mid[k][j];
      __builtin_memcpy(q + 4, &sum, sizeof sum);
      PlaneHalf rest;
      __builtin_memcpy(&rest, q + 8, sizeof rest);
      rest += high[k][j];
      __builtin_memcpy(q + 8, &rest, sizeof rest);
    }
  }
  return true;
}

// AddTrianglePlanes for a group's iNb first triangles, in order. Out of line
// and given a copy: the four-triangle loop keeps its own in registers.
__attribute__((noinline)) void AddPlanesOneByOne(const PlanePass iPass, const int* const (&c)[4],
                                                 const unsigned (&iMarks)[4], int iNb) {
  for (int j = 0; j < iNb; ++j) AddTrianglePlanes(iPass, c[j], iMarks[j]);
}

// The triangle pass four triangles at a time: the triangles with a listed
// corner gathered in increasing order, each four made together, the last
// fewer than four one by one.
__attribute__((target("avx2"), noinline)) void SumPlanesFourAtATime(const PlanePass& iPassGiven, int iNbTriangles) {
  // A copy the sums cannot alias: its fields stay in registers across the
  // stores into the quadrics.
  const PlanePass iPass = iPassGiven;
  const int* group[4];
  unsigned marks[4];
  int nbGrouped = 0;
  static constexpr unsigned kEveryCorner[4] = {7u, 7u, 7u, 7u};
  for (int t = 0; t < iNbTriangles; ++t) {
    const int* c = iPass.corners + 3u * static_cast<std::size_t>(t);
    // Four triangles in a row, every corner listed, with none waiting: made
    // together straight from the corner array (the order of the sums is the
    // triangles' order either way).
    if (nbGrouped == 0 && iNbTriangles - t >= 4 && c[0] != 0 && c[3] != 0 && c[6] != 0 && c[9] != 0) {
      bool every = true;
      for (int k = 0; k < 12; ++k)
        every &= static_cast<unsigned int>(c[k]) <= static_cast<unsigned int>(iPass.maxVertex) &&
                 iPass.listed[static_cast<unsigned int>(c[k])] != 0;
      if (every) {
        const int* const four[4] = {c, c + 3, c + 6, c + 9};
        if (!AddFourTrianglePlanes(iPass, four, kEveryCorner)) AddPlanesOneByOne(iPass, four, kEveryCorner, 4);
        t += 3;
        continue;
      }
    }
    if (c[0] == 0) continue;
    const unsigned m = iPass.ListedCorners(c);
    if (!m) continue;
    group[nbGrouped] = c;
    marks[nbGrouped] = m;
    if (++nbGrouped < 4) continue;
    if (!AddFourTrianglePlanes(iPass, group, marks)) AddPlanesOneByOne(iPass, group, marks, 4);
    nbGrouped = 0;
  }
  AddPlanesOneByOne(iPass, group, marks, nbGrouped);
}
#endif

}  // namespace

bool KVXPolyQuadricCollapser::SetWidePlanes(bool iOn) { return gWidePlanesOn.exchange(iOn, std::memory_order_relaxed); }

bool KVXPolyQuadricCollapser::InitVertexData(const KVXRawCollint& iVertices) {
  if (!_mesh || _maxVertexIndex == 0 || _quadricsMade || !_vertexRecords ||
      _vertexRecords->GetPayloadBytes() < QuadricBytes)
    return false;
  // The payloads start as zero quadrics.
  _quadricsMade = true;
  // On the concrete mesh, one pass over the triangles in increasing order,
  // each normal computed once (as KVXPolyQMetricOper does) and its plane added
  // to each listed corner: a vertex's corner list runs in increasing triangle
  // order too, so every quadric sums the same planes in the same order.
  if (const KVXPolyMeshImpl* concrete = ConcreteMesh()) {
    std::vector<unsigned char> listed;
    try {
      listed.assign(static_cast<std::size_t>(_maxVertexIndex) + 1u, 0);
    } catch (const std::bad_alloc&) {
      listed.clear();
    }
    if (!listed.empty()) {
      // The records' payloads are zero quadrics from the start (and made
      // once): the listed ones are only flagged, not cleared again, so that
      // the payloads are first reached by the pass that sums into them.
      const KVXPolyDecimateCornerView view(*concrete);
      for (const int v : iVertices) {
        if (v < 1 || v > _maxVertexIndex || !view.IsVertex(v)) continue;
        // A vertex past the records raises the index error here, before any
        // sum is made.
        QuadricAt(v);
        listed[static_cast<std::size_t>(v)] = 1;
      }
      // A listed vertex has a payload (QuadricAt above): the view gives the
      // same one without QuadricAt's checks, three times a triangle.
      const PlanePass pass{concrete->GetCornerVertices(), concrete->GetVertexPositions(), listed.data(),
                           _maxVertexIndex, _vertexRecords->GetPayloadView(_maxVertexIndex)};
      const int nbTriangles = concrete->GetMaxTriangleIndex();
      if (pass.corners && pass.positions) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (WidePlanes()) {
          SumPlanesFourAtATime(pass, nbTriangles);
          return true;
        }
#endif
        for (int t = 0; t < nbTriangles; ++t) {
          const int* c = pass.corners + 3u * static_cast<std::size_t>(t);
          if (c[0] == 0) continue;
          if (const unsigned marks = pass.ListedCorners(c)) AddTrianglePlanes(pass, c, marks);
        }
      }
      return true;
    }
  }
  for (const int v : iVertices) {
    if (!_mesh->IsVertex(v)) continue;
    KVXPolyQMetricOper(_mesh, v).Run(QuadricAt(v));
  }
  return true;
}

void KVXPolyQuadricCollapser::MergeVertexData(int iKept, int iRemoved) {
  if (!_quadricsMade) return;
  double* kept = QuadricAt(iKept);
  const double* removed = QuadricAt(iRemoved);
  for (int k = 0; k < 10; ++k) kept[k] += removed[k];
}

namespace {

// The optimum of a summed quadric q, in two steps around the singularity
// test; T is double, or a vector of doubles whose every lane gets the same
// operations in the same order (so the scalar bits). The determinant of the
// 3x3 system, with the cofactors oC of its first row.
// Vectors go by reference (a 32-byte vector passed or returned by value
// changes the ABI between builds with and without AVX).
template <class T>
inline void Determinant(const T* q, T (&oC)[3], T& oDet) {
  oC[0] = q[4] * q[7] - q[5] * q[5];
  oC[1] = q[2] * q[5] - q[1] * q[7];
  oC[2] = q[1] * q[5] - q[2] * q[4];
  oDet = q[0] * oC[0] + q[1] * oC[1] + q[2] * oC[2];
}

// The minimum's point from the cofactors and determinant Determinant gave.
template <class T>
inline void OptimumPoint(const T* q, const T (&iC)[3], const T& iDet, T oPoint[3]) {
  const T c11 = q[0] * q[7] - q[2] * q[2];
  const T c12 = q[1] * q[2] - q[0] * q[5];
  const T c22 = q[0] * q[4] - q[1] * q[1];
  oPoint[0] = -(iC[0] * q[3] + iC[1] * q[6] + iC[2] * q[8]) / iDet;
  oPoint[1] = -(iC[1] * q[3] + c11 * q[6] + c12 * q[8]) / iDet;
  oPoint[2] = -(iC[2] * q[3] + c12 * q[6] + c22 * q[8]) / iDet;
}

}  // namespace

inline bool KVXPolyQuadricCollapser::SolveOptimum(const double iQ[10], double iDeterminantEpsilon, double oPoint[3]) {
  double c[3];
  double det;
  Determinant(iQ, c, det);
  if (!(det * det > iDeterminantEpsilon)) return false;
  OptimumPoint(iQ, c, det, oPoint);
  return true;
}

double KVXPolyQuadricCollapser::GetBestOfEndsAndMidpoint(int iFirst, int iSecond, const double iQ[10],
                                                         KVXMathPoint& oPosition) const {
  KVXMathPoint p1, p2;
  _mesh->GetVertexPosition(iFirst, p1);
  _mesh->GetVertexPosition(iSecond, p2);
  const KVXMathPoint m = Midpoint(p1, p2);
  oPosition = m;
  double best = QuadraticForm(iQ, m);
  const double at1 = QuadraticForm(iQ, p1);
  const double at2 = QuadraticForm(iQ, p2);
  if (at1 < best) {
    best = at1;
    oPosition = p1;
  }
  if (at2 < best) {
    best = at2;
    oPosition = p2;
  }
  return best;
}

template <bool kWithCost>
inline bool KVXPolyQuadricCollapser::ComputeBestPoint(int iFirst, int iSecond, KVXMathPoint& oPoint, double& oCost) {
  if (!_vertexRecords || !_quadricsMade) return false;
  const double* q1 = QuadricAt(iFirst);
  const double* q2 = QuadricAt(iSecond);
  double q[10];
  for (int k = 0; k < 10; ++k) q[k] = q1[k] + q2[k];
  const bool boundary1 = _vertexRecords->IsBoundaryVertex(iFirst);
  const bool boundary2 = _vertexRecords->IsBoundaryVertex(iSecond);
  if (boundary1 && boundary2) {
    oCost = GetBestOfEndsAndMidpoint(iFirst, iSecond, q, oPoint);
  } else if (boundary1 || boundary2) {
    _mesh->GetVertexPosition(boundary1 ? iFirst : iSecond, oPoint);
    if constexpr (kWithCost) oCost = QuadraticForm(q, oPoint);
  } else {
    double x[3];
    if (SolveOptimum(q, DeterminantEpsilon(), x)) {
      oPoint.SetCoord(x[0], x[1], x[2]);
      if constexpr (kWithCost) oCost = KVXPolyQMetricOper::QuadraticFormAt(q, x[0], x[1], x[2]);
    } else {
      oCost = GetBestOfEndsAndMidpoint(iFirst, iSecond, q, oPoint);
    }
  }
  return true;
}

inline double KVXPolyQuadricCollapser::Cost(int iFirst, int iSecond) {
  KVXMathPoint point;
  double cost = 0.0;
  if (!ComputeBestPoint(iFirst, iSecond, point, cost)) return 0.0;
  return std::max(cost, 0.0);
}

double KVXPolyQuadricCollapser::ComputeCost(int iFirst, int iSecond) { return Cost(iFirst, iSecond); }

namespace {

// Two bars' values side by side: every lane makes the scalar code's
// operations in the same order, so each lane holds that code's bits.
using Lanes = double __attribute__((vector_size(16)));

}  // namespace

namespace {
// The four-bar build of the re-costing is taken on AVX2 unless turned off
// (KVXPolyQuadricCollapser::SetWideCosts).
std::atomic<bool> gWideCostsOn{true};
bool WideCosts() { return KVXProcessorHasAVX2() && gWideCostsOn.load(std::memory_order_relaxed); }
}  // namespace

bool KVXPolyQuadricCollapser::SetWideCosts(bool iOn) { return gWideCostsOn.exchange(iOn, std::memory_order_relaxed); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {
// Four bars' values side by side, and the two-lane half of a row.
using Quad = double __attribute__((vector_size(32)));
using Half = double __attribute__((vector_size(16)));
}  // namespace

void KVXPolyQuadricCollapser::ComputeCostsWide(const int* iEnds, int iNbBars, float* oCosts) {
  const double epsilon = DeterminantEpsilon();
  // QuadricAt's answers: nothing below appends a record.
  const KVXPolyDecimateVAttBars::PayloadView payloads = _vertexRecords->GetPayloadView(_maxVertexIndex);
  // The view's range test made first: past it the payload is never null, and
  // no test of the pointer is left.
  auto quadricAt = [&](int iVertex) {
    if (static_cast<unsigned int>(iVertex) - 1u >= payloads.nbVertices) [[unlikely]]
      ThrowQuadricIndexError(iVertex);
    return static_cast<const double*>(payloads.Get(iVertex));
  };
  for (int i = 0; i < iNbBars; i += 4) {
    const int* ends = iEnds + 2 * i;
    const int nbHere = iNbBars - i < 4 ? iNbBars - i : 4;
    // The reads and boundary asks bar after bar, as Cost makes them; a lane
    // past the last bar takes the group's first bar again (nothing asked).
    const double* qa[4];
    const double* qb[4];
    // Bit j: both ends of bar j are interior.
    unsigned interior = 0;
    for (int j = 0; j < nbHere; ++j) {
      qa[j] = quadricAt(ends[2 * j]);
      qb[j] = quadricAt(ends[2 * j + 1]);
      const bool boundaryA = _vertexRecords->IsBoundaryVertexOfPayload(ends[2 * j], qa[j]);
      const bool boundaryB = _vertexRecords->IsBoundaryVertexOfPayload(ends[2 * j + 1], qb[j]);
      if (!boundaryA && !boundaryB) interior |= 1u << j;
    }
    for (int j = nbHere; j < 4; ++j) {
      qa[j] = qa[0];
      qb[j] = qb[0];
    }
    // Each bar's summed quadric as rows (the same additions as lane by lane),
    // then turned into one vector per coefficient.
    Quad low[4], mid[4];
    Half high[4];
    for (int j = 0; j < 4; ++j) {
      Quad a, b;
      Half c, d;
      __builtin_memcpy(&a, qa[j], sizeof a);
      __builtin_memcpy(&b, qb[j], sizeof b);
      low[j] = a + b;
      __builtin_memcpy(&a, qa[j] + 4, sizeof a);
      __builtin_memcpy(&b, qb[j] + 4, sizeof b);
      mid[j] = a + b;
      __builtin_memcpy(&c, qa[j] + 8, sizeof c);
      __builtin_memcpy(&d, qb[j] + 8, sizeof d);
      high[j] = c + d;
    }
    Quad q[10];
    auto transpose = [](const Quad (&iRows)[4], Quad* oColumns) __attribute__((target("avx2"))) {
      const Quad even01 = __builtin_shufflevector(iRows[0], iRows[1], 0, 4, 2, 6);
      const Quad odd01 = __builtin_shufflevector(iRows[0], iRows[1], 1, 5, 3, 7);
      const Quad even23 = __builtin_shufflevector(iRows[2], iRows[3], 0, 4, 2, 6);
      const Quad odd23 = __builtin_shufflevector(iRows[2], iRows[3], 1, 5, 3, 7);
      oColumns[0] = __builtin_shufflevector(even01, even23, 0, 1, 4, 5);
      oColumns[1] = __builtin_shufflevector(odd01, odd23, 0, 1, 4, 5);
      oColumns[2] = __builtin_shufflevector(even01, even23, 2, 3, 6, 7);
      oColumns[3] = __builtin_shufflevector(odd01, odd23, 2, 3, 6, 7);
    };
    transpose(low, q);
    transpose(mid, q + 4);
    const Half first01 = __builtin_shufflevector(high[0], high[1], 0, 2);
    const Half second01 = __builtin_shufflevector(high[0], high[1], 1, 3);
    const Half first23 = __builtin_shufflevector(high[2], high[3], 0, 2);
    const Half second23 = __builtin_shufflevector(high[2], high[3], 1, 3);
    q[8] = __builtin_shufflevector(first01, first23, 0, 1, 2, 3);
    q[9] = __builtin_shufflevector(second01, second23, 0, 1, 2, 3);

    Quad c[3];
    Quad det;
    Determinant(q, c, det);
    const Quad square = det * det;
    Quad p[3];
    OptimumPoint(q, c, det, p);
    Quad value;
    KVXPolyQMetricOper::QuadraticFormAt(q, p[0], p[1], p[2], value);
    // The four costs at once: max(0, v) is std::max(v, 0.0) lane by lane
    // (v unless 0 > v, a NaN and -0 kept), and the conversion to float
    // rounds as the scalar one does. Bars with a boundary end or a singular
    // system then take Cost in their order, over the value stored.
    const __m128 costs = _mm256_cvtpd_ps(_mm256_max_pd(_mm256_setzero_pd(), reinterpret_cast<const __m256d&>(value)));
    const Quad epsilons = {epsilon, epsilon, epsilon, epsilon};
    const unsigned regular = static_cast<unsigned>(_mm256_movemask_pd(
        _mm256_cmp_pd(reinterpret_cast<const __m256d&>(square), reinterpret_cast<const __m256d&>(epsilons),
                      _CMP_GT_OQ)));
    if (nbHere == 4) {
      _mm_storeu_ps(oCosts + i, costs);
    } else {
      float some[4];
      _mm_storeu_ps(some, costs);
      for (int j = 0; j < nbHere; ++j) oCosts[i + j] = some[j];
    }
    for (unsigned others = ~(interior & regular) & ((1u << nbHere) - 1u); others != 0; others &= others - 1u) {
      const int j = __builtin_ctz(others);
      oCosts[i + j] = static_cast<float>(Cost(ends[2 * j], ends[2 * j + 1]));
    }
  }
}
#endif

void KVXPolyQuadricCollapser::ComputeCosts(const int* iEnds, int iNbBars, float* oCosts) {
  if (typeid(*this) != typeid(KVXPolyQuadricCollapser) || !_vertexRecords || !_quadricsMade) {
    KVXPolyBarCollapseBase::ComputeCosts(iEnds, iNbBars, oCosts);
    return;
  }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (WideCosts()) {
    ComputeCostsWide(iEnds, iNbBars, oCosts);
    return;
  }
#endif
  const double epsilon = DeterminantEpsilon();
  int i = 0;
  // Bars two by two: the reads and boundary asks of the first, then of the
  // second, as two calls of Cost make them (an index error is raised at the
  // same read); when all four ends are interior, both solves and values in
  // two lanes. A bar with a boundary end or a singular system takes Cost,
  // whose reads and asks then repeat answers already made.
  for (; i + 1 < iNbBars; i += 2) {
    const int* ends = iEnds + 2 * i;
    const double* qa0 = QuadricAt(ends[0]);
    const double* qb0 = QuadricAt(ends[1]);
    const bool boundary0a = _vertexRecords->IsBoundaryVertex(ends[0]);
    const bool boundary0b = _vertexRecords->IsBoundaryVertex(ends[1]);
    const double* qa1 = QuadricAt(ends[2]);
    const double* qb1 = QuadricAt(ends[3]);
    const bool boundary1a = _vertexRecords->IsBoundaryVertex(ends[2]);
    const bool boundary1b = _vertexRecords->IsBoundaryVertex(ends[3]);
    if (boundary0a || boundary0b || boundary1a || boundary1b) {
      oCosts[i] = static_cast<float>(Cost(ends[0], ends[1]));
      oCosts[i + 1] = static_cast<float>(Cost(ends[2], ends[3]));
      continue;
    }
    Lanes q[10];
    for (int k = 0; k < 10; ++k) q[k] = Lanes{qa0[k], qa1[k]} + Lanes{qb0[k], qb1[k]};
    Lanes c[3];
    Lanes det;
    Determinant(q, c, det);
    const Lanes square = det * det;
    Lanes p[3];
    OptimumPoint(q, c, det, p);
    const Lanes value = KVXPolyQMetricOper::QuadraticFormAt(q, p[0], p[1], p[2]);
    oCosts[i] = square[0] > epsilon ? static_cast<float>(std::max(value[0], 0.0))
                                    : static_cast<float>(Cost(ends[0], ends[1]));
    oCosts[i + 1] = square[1] > epsilon ? static_cast<float>(std::max(value[1], 0.0))
                                        : static_cast<float>(Cost(ends[2], ends[3]));
  }
  for (; i < iNbBars; ++i) oCosts[i] = static_cast<float>(Cost(iEnds[2 * i], iEnds[2 * i + 1]));
}

bool KVXPolyQuadricCollapser::CostsBarsBeforeTheirEntries() const {
  return typeid(*this) == typeid(KVXPolyQuadricCollapser);
}

KVXResult KVXPolyQuadricCollapser::ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) {
  if (!_mesh) return KVX_E_FAIL;
  ++_nbPositions;
  // The point only: its value is not asked for.
  double cost = 0.0;
  ComputeBestPoint<false>(iFirst, iSecond, oPosition, cost);
  KVXMathPoint p1, p2;
  _mesh->GetVertexPosition(iFirst, p1);
  const KVXResult result = _mesh->GetVertexPosition(iSecond, p2);
  const double limit = 4.0 * p1.SquareDistanceTo(p2);
  if (oPosition.SquareDistanceTo(p1) > limit || oPosition.SquareDistanceTo(p2) > limit) {
    oPosition = Midpoint(p1, p2);
    ++_nbMidpointReplacements;
  }
  return result;
}
