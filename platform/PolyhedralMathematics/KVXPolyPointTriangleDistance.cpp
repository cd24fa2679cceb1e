#include "KVXPolyPointTriangleDistance.h"

#include <cmath>

namespace {

struct V3 {
  double x, y, z;
};
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 ToV3(const KVXMathPoint& p) { return {p.GetX(), p.GetY(), p.GetZ()}; }
inline double Sq(double v) { return v * v; }

// Closest point of the segment s0 s1: parameter from s0, clamped to [0, 1].
inline double SegmentParameter(const V3& p, const V3& s0, const V3& s1) {
  const V3 d = Sub(s1, s0);
  const double dd = Dot(d, d);
  if (!(dd > 0.0)) return 0.0;
  const double t = Dot(Sub(p, s0), d) / dd;
  return t <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t);
}

// Which corners a bar code joins (corner numbers 0 to 2).
constexpr int kBarCorners[4][2] = {{0, 0}, {0, 1}, {1, 2}, {0, 2}};
// The bar code opposite a corner.
constexpr int kOppositeBar[3] = {2, 3, 1};

}  // namespace

KVXPolyPointTriangleDistance::KVXPolyPointTriangleDistance(double iLocationTolerance, double iFlatnessTolerance)
    : _locationTolerance(iLocationTolerance), _flatnessTolerance(iFlatnessTolerance) {}

KVXResult KVXPolyPointTriangleDistance::Run(const KVXMathPoint& iPoint, const KVXMathPoint& iP1,
                                            const KVXMathPoint& iP2, const KVXMathPoint& iP3,
                                            Result& oResult) const {
  const V3 p = ToV3(iPoint);
  const V3 c[3] = {ToV3(iP1), ToV3(iP2), ToV3(iP3)};
  const V3 ab = Sub(c[1], c[0]), ac = Sub(c[2], c[0]), bc = Sub(c[2], c[1]);
  const double lab = Dot(ab, ab), lac = Dot(ac, ac), lbc = Dot(bc, bc);
  const V3 n = Cross(ab, ac);
  const double nn = Dot(n, n);
  double longest = lab > lac ? lab : lac;
  if (lbc > longest) longest = lbc;
  const double tolLoc = _locationTolerance > 0.0 ? _locationTolerance : 0.0;
  const double tolFlat = _flatnessTolerance > 0.0 ? _flatnessTolerance : 0.0;

  double w[3] = {1.0, 0.0, 0.0};
  // Region of the closest point before the tolerance: 0 face, 1-3 bar, 4-6 corner.
  int region = 4;

  // The smallest height is |n| / longest bar. The relative term catches
  // triangles whose normal is rounding noise whatever the tolerance.
  const bool flat = !(nn > Sq(tolFlat) * longest) || !(nn > 1e-24 * longest * longest);
  if (!(longest > 0.0)) {
    region = 4;  // three equal corners: the first stands for all
  } else if (flat) {
    // The closed flat triangle is the union of its bars; of equally close bars
    // the first in code order wins.
    double best = -1.0;
    for (int bar = 1; bar <= 3; ++bar) {
      const int i = kBarCorners[bar][0], j = kBarCorners[bar][1];
      const double t = SegmentParameter(p, c[i], c[j]);
      const V3 q = {c[i].x + t * (c[j].x - c[i].x), c[i].y + t * (c[j].y - c[i].y), c[i].z + t * (c[j].z - c[i].z)};
      const V3 d = Sub(p, q);
      const double dd = Dot(d, d);
      if (best < 0.0 || dd < best) {
        best = dd;
        w[0] = w[1] = w[2] = 0.0;
        w[i] = 1.0 - t;
        w[j] += t;
        region = t == 0.0 ? 4 + i : (t == 1.0 ? 4 + j : bar);
      }
    }
  } else {
    // Voronoi regions of the corners, then the bars, then the face (the
    // classical region walk: every test is a sign of dot products of input
    // differences, so it never divides by a vanishing quantity).
    const V3 ap = Sub(p, c[0]);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    const V3 bp = Sub(p, c[1]);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    const V3 cp = Sub(p, c[2]);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2;
    const double vb = d5 * d2 - d1 * d6;
    const double va = d3 * d6 - d5 * d4;
    if (d1 <= 0.0 && d2 <= 0.0) {
      region = 4;
      w[0] = 1.0, w[1] = 0.0, w[2] = 0.0;
    } else if (d3 >= 0.0 && d4 <= d3) {
      region = 5;
      w[0] = 0.0, w[1] = 1.0, w[2] = 0.0;
    } else if (d6 >= 0.0 && d5 <= d6) {
      region = 6;
      w[0] = 0.0, w[1] = 0.0, w[2] = 1.0;
    } else if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
      const double t = d1 / (d1 - d3);
      region = 1;
      w[0] = 1.0 - t, w[1] = t, w[2] = 0.0;
    } else if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
      const double t = d2 / (d2 - d6);
      region = 3;
      w[0] = 1.0 - t, w[1] = 0.0, w[2] = t;
    } else if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
      const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
      region = 2;
      w[0] = 0.0, w[1] = 1.0 - t, w[2] = t;
    } else {
      const double denominator = va + vb + vc;
      const double v = vb / denominator, u = vc / denominator;
      region = 0;
      w[0] = 1.0 - v - u, w[1] = v, w[2] = u;
      // Rounding can push a weight a hair below zero next to a bar.
      if (w[0] < 0.0 || w[1] < 0.0 || w[2] < 0.0) {
        for (double& x : w)
          if (x < 0.0) x = 0.0;
        const double sum = w[0] + w[1] + w[2];
        w[0] /= sum, w[1] /= sum, w[2] /= sum;
      }
    }
  }

  const V3 q = {w[0] * c[0].x + w[1] * c[1].x + w[2] * c[2].x, w[0] * c[0].y + w[1] * c[1].y + w[2] * c[2].y,
                w[0] * c[0].z + w[1] * c[1].z + w[2] * c[2].z};
  const V3 pq = Sub(p, q);
  const double distance = Dot(pq, pq);
  if (!std::isfinite(distance) || !std::isfinite(nn)) return KVX_E_INVALIDARG;

  int location = region;
  if (tolLoc > 0.0 && region < 4) {
    const double tol2 = tolLoc * tolLoc;
    // A corner within the tolerance wins over a bar; the nearest corner first.
    double bestCorner = -1.0;
    for (int i = 0; i < 3; ++i) {
      const V3 d = Sub(q, c[i]);
      const double dd = Dot(d, d);
      if (dd <= tol2 && (bestCorner < 0.0 || dd < bestCorner)) {
        bestCorner = dd;
        location = 4 + i;
      }
    }
    if (bestCorner < 0.0 && region == 0 && !flat) {
      // Distance from the closest point to the bar opposite corner i is
      // w_i |n| / |bar|; compare squares to avoid the roots.
      const double barLength2[3] = {lbc, lac, lab};
      double bestBar = -1.0;
      for (int i = 0; i < 3; ++i) {
        const double d2 = w[i] * w[i] * nn / barLength2[i];
        if (d2 <= tol2 && (bestBar < 0.0 || d2 < bestBar)) {
          bestBar = d2;
          location = kOppositeBar[i];
        }
      }
    }
  }

  oResult.distance = distance;
  oResult.location = location;
  oResult.weights[0] = w[0];
  oResult.weights[1] = w[1];
  oResult.weights[2] = w[2];
  return KVX_S_OK;
}
