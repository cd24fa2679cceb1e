#pragma once
// Reference answers for the intersectors, computed the slow, direct way with
// rationals: candidate points are built explicitly (bars cut by planes,
// polygons clipped by half-planes) and then classified. Nothing is shared with
// the orientation-only logic under test.
#include <algorithm>
#include <vector>

#include "KVXExactReference.h"
#include "KVXMathPoint.h"

namespace kvxref {

// Where a point lies on a triangle (kind 1 vertex, 2 bar, 3 interior) or a
// segment (kind 1 end, 2 inside).
struct Location {
  int kind = 0, local = 0;
  bool operator==(const Location& o) const { return kind == o.kind && local == o.local; }
};

struct RefContact {
  V3 position;
  Location on0, on1;
};

struct RefAnswer {
  int code = 0;
  std::vector<RefContact> points;  // code 1: one; code 2: two, ordered when the order is defined
};

inline int Lexicographic(const V3& a, const V3& b) {
  for (int i = 0; i < 3; ++i) {
    const int c = Compare(a[i], b[i]);
    if (c != 0) return c;
  }
  return 0;
}

// Location of a point known to lie in the closed triangle.
inline Location LocateOnTriangle(const V3 t[3], const V3& x) {
  for (int i = 0; i < 3; ++i)
    if (x == t[i]) return {1, i};
  for (int i = 0; i < 3; ++i)
    if (Cross(t[(i + 1) % 3] - t[i], x - t[i]).IsZero()) return {2, i};
  return {3, 0};
}

// Whether a point of the triangle's plane lies in the closed triangle.
inline bool InClosedTriangle(const V3 t[3], const V3& n, const V3& x) {
  for (int i = 0; i < 3; ++i)
    if (Dot(Cross(t[(i + 1) % 3] - t[i], x - t[i]), n).Sign() < 0) return false;
  return true;
}

inline void AddDistinct(std::vector<V3>& io, const V3& x) {
  for (const V3& y : io)
    if (y == x) return;
  io.push_back(x);
}

// The closed triangle a clipped by the closed triangle b, both in one plane
// with normal n (Sutherland-Hodgman on the three inner half-planes of b).
inline std::vector<V3> ClipCoplanar(const V3 a[3], const V3 b[3], const V3& n) {
  std::vector<V3> poly(a, a + 3);
  for (int e = 0; e < 3 && !poly.empty(); ++e) {
    const V3 p = b[e], d = b[(e + 1) % 3] - b[e];
    auto f = [&](const V3& x) { return Dot(Cross(d, x - p), n); };
    std::vector<V3> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const V3& s = poly[i];
      const V3& en = poly[(i + 1) % poly.size()];
      const Rational fs = f(s), fe = f(en);
      auto cut = [&] { return s + (en - s) * (fs / (fs - fe)); };
      if (fe.Sign() >= 0) {
        if (fs.Sign() < 0) out.push_back(cut());
        out.push_back(en);
      } else if (fs.Sign() >= 0) {
        out.push_back(cut());
      }
    }
    poly.clear();
    for (const V3& v : out) AddDistinct(poly, v);
  }
  return poly;
}

inline RefAnswer IntersectTrianglesReference(const KVXMathPoint* iT0, const KVXMathPoint* iT1, bool iIgnoreCoplanar) {
  RefAnswer r;
  const V3 a[3] = {V3::Of(iT0[0]), V3::Of(iT0[1]), V3::Of(iT0[2])};
  const V3 b[3] = {V3::Of(iT1[0]), V3::Of(iT1[1]), V3::Of(iT1[2])};
  const V3 n0 = Cross(a[1] - a[0], a[2] - a[0]), n1 = Cross(b[1] - b[0], b[2] - b[0]);
  if (n0.IsZero() || n1.IsZero()) {
    r.code = -6;
    return r;
  }
  std::vector<V3> candidates;
  const bool coplanar = Dot(n1, a[0] - b[0]).Sign() == 0 && Dot(n1, a[1] - b[0]).Sign() == 0 &&
                        Dot(n1, a[2] - b[0]).Sign() == 0;
  if (coplanar) {
    if (iIgnoreCoplanar) return r;
    candidates = ClipCoplanar(a, b, n1);
    if (candidates.empty()) return r;
    V3 area{0, 0, 0};
    for (std::size_t i = 1; i + 1 < candidates.size(); ++i)
      area = area + Cross(candidates[i] - candidates[0], candidates[i + 1] - candidates[0]);
    if (!area.IsZero()) {
      r.code = 3;
      return r;
    }
    std::sort(candidates.begin(), candidates.end(), [](const V3& x, const V3& y) { return Lexicographic(x, y) < 0; });
    const V3 first = candidates.front(), last = candidates.back();
    r.points.push_back({first, LocateOnTriangle(a, first), LocateOnTriangle(b, first)});
    if (!(first == last)) r.points.push_back({last, LocateOnTriangle(a, last), LocateOnTriangle(b, last)});
    r.code = static_cast<int>(r.points.size());
    return r;
  }
  // Bars of each triangle cut by the other plane, kept when in the other triangle.
  for (int t = 0; t < 2; ++t) {
    const V3* own = t == 0 ? a : b;
    const V3* other = t == 0 ? b : a;
    const V3& n = t == 0 ? n1 : n0;
    for (int i = 0; i < 3; ++i) {
      const V3& p = own[i];
      const V3& q = own[(i + 1) % 3];
      const Rational dp = Dot(n, p - other[0]), dq = Dot(n, q - other[0]);
      if (dp.Sign() == 0) {
        if (InClosedTriangle(other, n, p)) AddDistinct(candidates, p);
      } else if (dp.Sign() * dq.Sign() < 0) {
        const V3 x = p + (q - p) * (dp / (dp - dq));
        if (InClosedTriangle(other, n, x)) AddDistinct(candidates, x);
      }
    }
  }
  if (candidates.empty()) return r;
  const V3 d = Cross(n0, n1);
  std::sort(candidates.begin(), candidates.end(),
            [&](const V3& x, const V3& y) { return Compare(Dot(d, x), Dot(d, y)) < 0; });
  const V3 first = candidates.front(), last = candidates.back();
  r.points.push_back({first, LocateOnTriangle(a, first), LocateOnTriangle(b, first)});
  if (Compare(Dot(d, first), Dot(d, last)) != 0)
    r.points.push_back({last, LocateOnTriangle(a, last), LocateOnTriangle(b, last)});
  r.code = static_cast<int>(r.points.size());
  return r;
}

inline Location LocateOnSegment(const Rational& t) {
  if (t.Sign() == 0) return {1, 0};
  if (t == Rational(1)) return {1, 1};
  return {2, 0};
}

inline RefAnswer IntersectTriangleSegmentReference(const KVXMathPoint* iT, const KVXMathPoint& iA,
                                                   const KVXMathPoint& iB) {
  RefAnswer r;
  const V3 t[3] = {V3::Of(iT[0]), V3::Of(iT[1]), V3::Of(iT[2])};
  const V3 a = V3::Of(iA), b = V3::Of(iB);
  const V3 n = Cross(t[1] - t[0], t[2] - t[0]);
  if (n.IsZero()) {
    r.code = -6;
    return r;
  }
  if (a == b) {
    r.code = -5;
    return r;
  }
  const Rational sa = Dot(n, a - t[0]), sb = Dot(n, b - t[0]);
  if (sa.Sign() * sb.Sign() > 0) return r;
  if (sa.Sign() == 0 && sb.Sign() == 0) {
    // Parameters of the segment kept by each inner half-plane.
    Rational lo(0), hi(1);
    for (int e = 0; e < 3; ++e) {
      const V3 p = t[e], d = t[(e + 1) % 3] - t[e];
      const Rational fa = Dot(Cross(d, a - p), n), fb = Dot(Cross(d, b - p), n);
      // fa + u (fb - fa) >= 0
      const Rational slope = fb - fa;
      if (slope.Sign() == 0) {
        if (fa.Sign() < 0) return r;
        continue;
      }
      const Rational u = (Rational(0) - fa) / slope;
      if (slope.Sign() > 0) {
        if (Compare(u, lo) > 0) lo = u;
      } else if (Compare(u, hi) < 0) {
        hi = u;
      }
    }
    if (Compare(lo, hi) > 0) return r;
    const V3 x = a + (b - a) * lo, y = a + (b - a) * hi;
    r.points.push_back({x, LocateOnTriangle(t, x), LocateOnSegment(lo)});
    if (Compare(lo, hi) != 0) r.points.push_back({y, LocateOnTriangle(t, y), LocateOnSegment(hi)});
    r.code = static_cast<int>(r.points.size());
    return r;
  }
  const Rational u = sa / (sa - sb);
  const V3 x = a + (b - a) * u;
  if (!InClosedTriangle(t, n, x)) return r;
  r.points.push_back({x, LocateOnTriangle(t, x), LocateOnSegment(u)});
  r.code = 1;
  return r;
}

}  // namespace kvxref
