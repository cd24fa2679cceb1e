#pragma once
// Two triangles at once through the refusals of the ray-triangle test
// (KVXPolyRayTriangleIntersector::Intersect), in the two lanes of a vector of
// doubles.
//
// Each lane runs the test's own operations on the same doubles in the same
// order (no contraction, no reassociation), so that each value, and thus each
// comparison, is the one the test computes. A lane is refused only when the
// test would refuse its triangle along its general path: the origin is not
// within the tolerance of the plane, the corners are not collinear, and the
// weight of P2, P3 or P1 lies beyond the widened side. Every other lane (a
// possible hit, the origin near the plane, collinear corners) is left to the
// test itself, which then gives the answer. So are the test's rarer refusals
// (a ray parallel to the plane, a parameter beyond either end, the hit point
// beyond the triangle's box grown by the tolerance): the leaves a walk
// reaches lie ahead of the origin, and a ray meets few planes edge on.
//
// Leaves hold about two triangles and most candidates are refused: the
// shared work of the two lanes and a single branch per pair replace the
// branches of two tests on outcomes that no predictor can guess.
//
// Intersect then gives the test's answer for a lane left open, finishing the
// test's general path from the values the pair worked out (the same values:
// the test's remaining operations on them give the same bits).
#include <algorithm>
#include <cstdint>

#include "KVXPolyRayTriangleIntersector.h"

class KVXPolyFastMeshRayPairFilter {
  using V2d = double __attribute__((vector_size(16)));
  using V2l = std::int64_t __attribute__((vector_size(16)));

 public:
  // The ray's values, spread over both lanes (the same doubles the test gets).
  KVXPolyFastMeshRayPairFilter(const double iO[3], const double iD[3], double iTolerance) {
    for (int a = 0; a < 3; ++a) {
      _o[a] = Splat(iO[a]);
      _d[a] = Splat(iD[a]);
    }
    _tol2 = Splat(iTolerance * iTolerance);
    _dd = iD[0] * iD[0] + iD[1] * iD[1] + iD[2] * iD[2];
  }

  // What a pair gives beyond MayHit's bits: the lanes on the test's general
  // path (the origin away from the plane, the corners not collinear) and,
  // per lane, the values the test's general path goes on from.
  struct Pair {
    unsigned may = 0;
    unsigned general = 0;
    double det[2], ub[2], vb[2], tb[2], nn[2];
  };

  // Bit 0 (bit 1) set unless the test surely refuses the triangle whose nine
  // corner coordinates (P1, P2, P3) are at iA (iB).
  unsigned MayHit(const double* iA, const double* iB) const {
    Pair pair;
    Run(iA, iB, pair);
    return pair.may;
  }

  // MayHit, keeping in oPair what Intersect needs (the values only when a
  // lane is open: Intersect is never asked about a refused one).
  void Run(const double* iA, const double* iB, Pair& oPair) const {
    auto pair = [&](int k) { return V2d{iA[k], iB[k]}; };
    const V2d p1x = pair(0), p1y = pair(1), p1z = pair(2);
    const V2d e1x = pair(3) - p1x, e1y = pair(4) - p1y, e1z = pair(5) - p1z;
    const V2d e2x = pair(6) - p1x, e2y = pair(7) - p1y, e2z = pair(8) - p1z;
    const V2d wx = _o[0] - p1x, wy = _o[1] - p1y, wz = _o[2] - p1z;
    const V2d nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const V2d nn = nx * nx + ny * ny + nz * nz;
    const V2d s = wx * nx + wy * ny + wz * nz;
    const V2d zero = {0.0, 0.0};
    // The origin within the tolerance of the plane: the test's first branch.
    const V2d nearPlane = And(LessEq(s * s, _tol2 * nn), Less(zero, nn));
    const V2d e11 = e1x * e1x + e1y * e1y + e1z * e1z;
    const V2d e22 = e2x * e2x + e2y * e2y + e2z * e2z;
    const V2d notDegenerate = Less(Splat(1e-28) * e11 * e22, nn);

    const V2d px = _d[1] * e2z - _d[2] * e2y, py = _d[2] * e2x - _d[0] * e2z, pz = _d[0] * e2y - _d[1] * e2x;
    V2d det = e1x * px + e1y * py + e1z * pz;
    V2d ub = wx * px + wy * py + wz * pz;
    // The test's sign flip for det < 0 (a flip of the sign bit).
    const V2l sign = {static_cast<std::int64_t>(0x8000000000000000ull),
                      static_cast<std::int64_t>(0x8000000000000000ull)};
    const V2l flip = (det < zero) & sign;
    auto negateIf = [flip](V2d x) { return reinterpret_cast<V2d>(reinterpret_cast<V2l>(x) ^ flip); };
    det = negateIf(det);
    ub = negateIf(ub);
    const V2d slack2 = _tol2 * det * det;
    const V2d farB = And(Less(ub, zero), Less(slack2 * e22, ub * ub * nn));
    const V2d qx = wy * e1z - wz * e1y, qy = wz * e1x - wx * e1z, qz = wx * e1y - wy * e1x;
    const V2d vb = negateIf(_d[0] * qx + _d[1] * qy + _d[2] * qz);
    const V2d ab = det - ub - vb;
    // The test's widened-triangle check: its limit tol2 * det * det is slack2,
    // its refusal on the weight of P2 is farB.
    const V2d fx = e2x - e1x, fy = e2y - e1y, fz = e2z - e1z;
    const V2d e33 = fx * fx + fy * fy + fz * fz;
    const V2d farC = And(Less(vb, zero), Less(slack2 * e11, vb * vb * nn));
    const V2d farA = And(Less(ab, zero), Less(slack2 * e33, ab * ab * nn));
    // The lanes' verdicts joined as bits, one sign-bit extraction per mask.
    // The masks are made and joined by the vector instructions themselves:
    // joined as vector comparisons, they went through the integer registers
    // lane by lane.
    const unsigned general = LaneBits(notDegenerate) & ~LaneBits(nearPlane);
    const unsigned refused = general & LaneBits(Or(Or(farB, farC), farA));
    oPair.may = ~refused & 3u;
    oPair.general = general;
    // Most pairs are refused in both lanes: the values Intersect goes on
    // from are worked out and kept only for a pair with a lane open.
    if (oPair.may == 0) return;
    const V2d tb = negateIf(e2x * qx + e2y * qy + e2z * qz);
    Store(det, oPair.det);
    Store(ub, oPair.ub);
    Store(vb, oPair.vb);
    Store(tb, oPair.tb);
    Store(nn, oPair.nn);
  }

  // Run on two pairs at once, in the four lanes of a wider vector: lanes 0
  // and 1 (the triangles at iA, iB) give oFirst, lanes 2 and 3 (iC, iD)
  // oSecond, each the Pair that Run on those two triangles gives (the same
  // operations on the same doubles in every lane; the values of a pair whose
  // lanes are both refused may differ, and are never read). On a target with
  // 256-bit registers one instruction does the work of two.
  void Run(const double* iA, const double* iB, const double* iC, const double* iD, Pair& oFirst, Pair& oSecond) const {
    // Written out lane by lane: no function takes or gives a 32-byte vector,
    // whose passing depends on the target.
    const double o0 = _o[0][0], o1 = _o[1][0], o2 = _o[2][0], d0 = _d[0][0], d1 = _d[1][0], d2 = _d[2][0];
    const double t2 = _tol2[0];
    const V4d ox = {o0, o0, o0, o0}, oy = {o1, o1, o1, o1}, oz = {o2, o2, o2, o2};
    const V4d dx = {d0, d0, d0, d0}, dy = {d1, d1, d1, d1}, dz = {d2, d2, d2, d2}, tol2 = {t2, t2, t2, t2};
    const V4d p1x = {iA[0], iB[0], iC[0], iD[0]}, p1y = {iA[1], iB[1], iC[1], iD[1]};
    const V4d p1z = {iA[2], iB[2], iC[2], iD[2]};
    const V4d e1x = V4d{iA[3], iB[3], iC[3], iD[3]} - p1x, e1y = V4d{iA[4], iB[4], iC[4], iD[4]} - p1y;
    const V4d e1z = V4d{iA[5], iB[5], iC[5], iD[5]} - p1z;
    const V4d e2x = V4d{iA[6], iB[6], iC[6], iD[6]} - p1x, e2y = V4d{iA[7], iB[7], iC[7], iD[7]} - p1y;
    const V4d e2z = V4d{iA[8], iB[8], iC[8], iD[8]} - p1z;
    const V4d wx = ox - p1x, wy = oy - p1y, wz = oz - p1z;
    const V4d nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const V4d nn = nx * nx + ny * ny + nz * nz;
    const V4d s = wx * nx + wy * ny + wz * nz;
    const V4d zero = {0.0, 0.0, 0.0, 0.0};
    const V4l nearPlane = (s * s <= tol2 * nn) & (zero < nn);
    const V4d e11 = e1x * e1x + e1y * e1y + e1z * e1z;
    const V4d e22 = e2x * e2x + e2y * e2y + e2z * e2z;
    const V4d tiny = {1e-28, 1e-28, 1e-28, 1e-28};
    const V4l notDegenerate = tiny * e11 * e22 < nn;

    const V4d px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
    V4d det = e1x * px + e1y * py + e1z * pz;
    V4d ub = wx * px + wy * py + wz * pz;
    const V4l sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
    const V4l flip = (det < zero) & sign;
    det = reinterpret_cast<V4d>(reinterpret_cast<V4l>(det) ^ flip);
    ub = reinterpret_cast<V4d>(reinterpret_cast<V4l>(ub) ^ flip);
    const V4d slack2 = tol2 * det * det;
    const V4l farB = (ub < zero) & (slack2 * e22 < ub * ub * nn);
    const V4d qx = wy * e1z - wz * e1y, qy = wz * e1x - wx * e1z, qz = wx * e1y - wy * e1x;
    const V4d vb = reinterpret_cast<V4d>(reinterpret_cast<V4l>(dx * qx + dy * qy + dz * qz) ^ flip);
    const V4d ab = det - ub - vb;
    const V4d fx = e2x - e1x, fy = e2y - e1y, fz = e2z - e1z;
    const V4d e33 = fx * fx + fy * fy + fz * fz;
    const V4l farC = (vb < zero) & (slack2 * e11 < vb * vb * nn);
    const V4l farA = (ab < zero) & (slack2 * e33 < ab * ab * nn);
    const unsigned general = LaneBits(notDegenerate) & ~LaneBits(nearPlane);
    const unsigned may = ~(general & LaneBits(farB | farC | farA)) & 15u;
    oFirst.may = may & 3u;
    oFirst.general = general & 3u;
    oSecond.may = may >> 2;
    oSecond.general = general >> 2;
    if (may == 0) return;
    const V4d tb = reinterpret_cast<V4d>(reinterpret_cast<V4l>(e2x * qx + e2y * qy + e2z * qz) ^ flip);
    Store(det, oFirst.det, oSecond.det);
    Store(ub, oFirst.ub, oSecond.ub);
    Store(vb, oFirst.vb, oSecond.vb);
    Store(tb, oFirst.tb, oSecond.tb);
    Store(nn, oFirst.nn, oSecond.nn);
  }

  // KVXPolyRayTriangleIntersector::Intersect(iO, iD, iLength, P1, P2, P3,
  // iTolerance, ...) on the triangle of lane iLane (iCorners, as given to
  // Run), the filter made with iO, iD and iTolerance: the same answer and the
  // same values written. Lane iLane must be set in iPair.may.
  bool Intersect(const Pair& iPair, int iLane, const double* iCorners, const double iO[3], const double iD[3],
                 double iLength, double iTolerance, double& oParameter, double oWeights[3], bool& oOnTriangle) const {
    const double* p1 = iCorners;
    const double* p2 = iCorners + 3;
    const double* p3 = iCorners + 6;
    if (!((iPair.general >> iLane) & 1u)) [[unlikely]]
      return KVXPolyRayTriangleIntersector::Intersect(iO, iD, iLength, p1, p2, p3, iTolerance, oParameter, oWeights,
                                                      oOnTriangle);
    // The test's general path past the origin's plane test and the collinear
    // corners; its refusals on the three weights are the ones the pair found
    // false (the lane is open), so that its widened-triangle check passes.
    const double det = iPair.det[iLane], ub = iPair.ub[iLane], vb = iPair.vb[iLane], tb = iPair.tb[iLane];
    const double nn = iPair.nn[iLane];
    const double dd = _dd;
    // det here is the flipped one: the same square.
    if (det * det <= 1e-30 * dd * nn) return false;
    const double slack2 = _tol2[0] * det * det;
    if (tb < 0.0 && tb * tb * dd > slack2) return false;
    const double over = tb - iLength * det;
    if (over > 0.0 && over * over * dd > slack2) return false;
    const double inv = 1.0 / det;
    const double t = tb * inv;
    // The hit point within the tolerance of the triangle's box, the six
    // comparisons joined without branches.
    bool near = true;
    for (int a = 0; a < 3; ++a) {
      const double x = iO[a] + t * iD[a];
      const double lo = std::min(p1[a], std::min(p2[a], p3[a])) - iTolerance;
      const double hi = std::max(p1[a], std::max(p2[a], p3[a])) + iTolerance;
      near &= (x >= lo) & (x <= hi);
    }
    if (!near) return false;
    oParameter = t;
    oWeights[1] = ub * inv;
    oWeights[2] = vb * inv;
    oWeights[0] = 1.0 - oWeights[1] - oWeights[2];
    oOnTriangle = false;
    return true;
  }

 private:
  using V4d = double __attribute__((vector_size(32)));
  using V4l = std::int64_t __attribute__((vector_size(32)));

  static V2d Splat(double x) { return V2d{x, x}; }
  static void Store(V2d iV, double oV[2]) {
    oV[0] = iV[0];
    oV[1] = iV[1];
  }
  static void Store(const V4d& iV, double oLow[2], double oHigh[2]) {
    oLow[0] = iV[0];
    oLow[1] = iV[1];
    oHigh[0] = iV[2];
    oHigh[1] = iV[3];
  }
  // Lane masks (all bits set where true) as doubles: iA < iB, iA <= iB
  // (false for a NaN, as the comparison operators), and their and, or (the
  // bitwise forms on the integer view where the compiler has no builtin for
  // the double instructions; it makes the same instructions of them).
  static V2d Less(V2d iA, V2d iB) {
#if defined(__SSE2__)
    return __builtin_ia32_cmpltpd(iA, iB);
#else
    return reinterpret_cast<V2d>(iA < iB);
#endif
  }
  static V2d LessEq(V2d iA, V2d iB) {
#if defined(__SSE2__)
    return __builtin_ia32_cmplepd(iA, iB);
#else
    return reinterpret_cast<V2d>(iA <= iB);
#endif
  }
  static V2d And(V2d iA, V2d iB) {
#if defined(__SSE2__) && !defined(__clang__)
    return __builtin_ia32_andpd(iA, iB);
#else
    return reinterpret_cast<V2d>(reinterpret_cast<V2l>(iA) & reinterpret_cast<V2l>(iB));
#endif
  }
  static V2d Or(V2d iA, V2d iB) {
#if defined(__SSE2__) && !defined(__clang__)
    return __builtin_ia32_orpd(iA, iB);
#else
    return reinterpret_cast<V2d>(reinterpret_cast<V2l>(iA) | reinterpret_cast<V2l>(iB));
#endif
  }
  // Lane k's bit from the sign bit of lane k.
  static unsigned LaneBits(V2d iMask) {
#if defined(__SSE2__)
    return static_cast<unsigned>(__builtin_ia32_movmskpd(iMask));
#else
    const V2l m = reinterpret_cast<V2l>(iMask);
    return (m[0] < 0 ? 1u : 0u) | (m[1] < 0 ? 2u : 0u);
#endif
  }

  // Lane k's bit from the sign bit of lane k of four, two lanes at a time
  // (the 128-bit extraction, on every target).
  static unsigned LaneBits(const V4l& iMask) {
    const V2d low = reinterpret_cast<V2d>(__builtin_shufflevector(iMask, iMask, 0, 1));
    const V2d high = reinterpret_cast<V2d>(__builtin_shufflevector(iMask, iMask, 2, 3));
    return LaneBits(low) | (LaneBits(high) << 2);
  }

  V2d _o[3], _d[3], _tol2;
  double _dd;
};
