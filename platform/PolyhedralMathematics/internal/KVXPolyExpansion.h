#pragma once
// Exact arithmetic on floating-point expansions: a value is held as a sum of
// non-overlapping doubles in increasing magnitude, so sums and products of
// doubles are represented without error. Used by the exact predicates and
// constructions of this library when their inputs are not grid integers.
//
// Internal to KVXPlatform's exact arithmetic; not part of the host interface.
// The results are exact as long as no intermediate product overflows or
// underflows (inputs of magnitude roughly between 1e-90 and 1e+90).
//
// Correctness needs IEEE double arithmetic with round-to-nearest-even and no
// contraction of a * b + c into a fused operation (the project builds with
// -ffp-contract=off).
#include <cmath>
#include <cstddef>
#include <vector>

namespace KVXPolyExpansion {

inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  y = b - bv;
}

inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  const double br = b - bv;
  const double ar = a - av;
  y = ar + br;
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  const double bv = a - x;
  const double av = x + bv;
  const double br = bv - b;
  const double ar = a - av;
  y = ar + br;
}

inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double big = c - a;
  hi = c - big;
  lo = a - hi;
}

inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi, alo, bhi, blo;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const double e1 = x - (ahi * bhi);
  const double e2 = e1 - (alo * bhi);
  const double e3 = e2 - (ahi * blo);
  y = (alo * blo) - e3;
}

// h = e + f. h needs room for elen + flen components; returns the length of h
// (at least 1; the zero expansion is the single component 0).
inline int Sum(int elen, const double* e, int flen, const double* f, double* h) {
  int ei = 0, fi = 0, hi = 0;
  double en = e[0], fn = f[0];
  double q, qn, hh;
  auto nextE = [&] { ++ei; if (ei < elen) en = e[ei]; };
  auto nextF = [&] { ++fi; if (fi < flen) fn = f[fi]; };
  if ((fn > en) == (fn > -en)) {
    q = en;
    nextE();
  } else {
    q = fn;
    nextF();
  }
  if (ei < elen && fi < flen) {
    if ((fn > en) == (fn > -en)) {
      FastTwoSum(en, q, qn, hh);
      nextE();
    } else {
      FastTwoSum(fn, q, qn, hh);
      nextF();
    }
    q = qn;
    if (hh != 0.0) h[hi++] = hh;
    while (ei < elen && fi < flen) {
      if ((fn > en) == (fn > -en)) {
        TwoSum(q, en, qn, hh);
        nextE();
      } else {
        TwoSum(q, fn, qn, hh);
        nextF();
      }
      q = qn;
      if (hh != 0.0) h[hi++] = hh;
    }
  }
  while (ei < elen) {
    TwoSum(q, en, qn, hh);
    nextE();
    q = qn;
    if (hh != 0.0) h[hi++] = hh;
  }
  while (fi < flen) {
    TwoSum(q, fn, qn, hh);
    nextF();
    q = qn;
    if (hh != 0.0) h[hi++] = hh;
  }
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

// h = e * b. h needs room for 2 elen components.
inline int Scale(int elen, const double* e, double b, double* h) {
  double q, hh, p1, p0, s;
  TwoProduct(e[0], b, q, hh);
  int hi = 0;
  if (hh != 0.0) h[hi++] = hh;
  for (int i = 1; i < elen; ++i) {
    TwoProduct(e[i], b, p1, p0);
    TwoSum(q, p0, s, hh);
    if (hh != 0.0) h[hi++] = hh;
    FastTwoSum(p1, s, q, hh);
    if (hh != 0.0) h[hi++] = hh;
  }
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

inline int Negate(int elen, double* e) {
  for (int i = 0; i < elen; ++i) e[i] = -e[i];
  return elen;
}

// Sign of an expansion: that of its largest component.
inline int Sign(int elen, const double* e) {
  const double top = e[elen - 1];
  return top > 0.0 ? 1 : (top < 0.0 ? -1 : 0);
}

// Nearest-ish double: the components summed from the smallest.
inline double Estimate(int elen, const double* e) {
  double s = e[0];
  for (int i = 1; i < elen; ++i) s += e[i];
  return s;
}

// An expansion of at most N components, on the stack.
template <int N>
struct Exp {
  double c[N];
  int n = 1;
  Exp() { c[0] = 0.0; }
  int GetSign() const { return Sign(n, c); }
  double GetEstimate() const { return Estimate(n, c); }
};

inline Exp<1> Of(double a) {
  Exp<1> r;
  r.c[0] = a;
  return r;
}
inline Exp<2> Difference(double a, double b) {
  Exp<2> r;
  double x, y;
  TwoDiff(a, b, x, y);
  r.n = 0;
  if (y != 0.0) r.c[r.n++] = y;
  if (x != 0.0 || r.n == 0) r.c[r.n++] = x;
  return r;
}
inline Exp<2> Product(double a, double b) {
  Exp<2> r;
  double x, y;
  TwoProduct(a, b, x, y);
  r.n = 0;
  if (y != 0.0) r.c[r.n++] = y;
  if (x != 0.0 || r.n == 0) r.c[r.n++] = x;
  return r;
}

template <int A, int B>
Exp<A + B> operator+(const Exp<A>& e, const Exp<B>& f) {
  Exp<A + B> r;
  r.n = Sum(e.n, e.c, f.n, f.c, r.c);
  return r;
}
template <int A, int B>
Exp<A + B> operator-(const Exp<A>& e, const Exp<B>& f) {
  Exp<B> g = f;
  Negate(g.n, g.c);
  return e + g;
}
template <int A>
Exp<2 * A> operator*(const Exp<A>& e, double b) {
  Exp<2 * A> r;
  r.n = Scale(e.n, e.c, b, r.c);
  return r;
}
template <int A, int B>
Exp<2 * A * B> operator*(const Exp<A>& e, const Exp<B>& f) {
  Exp<2 * A * B> r;
  double part[2 * A];
  double tmp[2 * A * B];
  r.n = Scale(e.n, e.c, f.c[0], r.c);
  for (int j = 1; j < f.n; ++j) {
    const int pn = Scale(e.n, e.c, f.c[j], part);
    const int tn = Sum(r.n, r.c, pn, part, tmp);
    for (int i = 0; i < tn; ++i) r.c[i] = tmp[i];
    r.n = tn;
  }
  return r;
}

// An expansion on the heap, for the rare paths whose worst-case length is too
// large for the stack.
class DynExp {
 public:
  DynExp() : _c(1, 0.0) {}
  explicit DynExp(double a) : _c(1, a) {}
  template <int N>
  DynExp(const Exp<N>& e) : _c(e.c, e.c + e.n) {}  // NOLINT: implicit on purpose

  int Size() const { return static_cast<int>(_c.size()); }
  const double* Data() const { return _c.data(); }
  int GetSign() const { return Sign(Size(), Data()); }
  double GetEstimate() const { return Estimate(Size(), Data()); }

  friend DynExp operator+(const DynExp& e, const DynExp& f) {
    DynExp r;
    r._c.resize(e._c.size() + f._c.size());
    r._c.resize(static_cast<std::size_t>(Sum(e.Size(), e.Data(), f.Size(), f.Data(), r._c.data())));
    return r;
  }
  friend DynExp operator-(const DynExp& e, const DynExp& f) { return e + (-f); }
  DynExp operator-() const {
    DynExp r = *this;
    for (double& v : r._c) v = -v;
    return r;
  }
  friend DynExp operator*(const DynExp& e, double b) {
    DynExp r;
    r._c.resize(2 * e._c.size());
    r._c.resize(static_cast<std::size_t>(Scale(e.Size(), e.Data(), b, r._c.data())));
    return r;
  }
  friend DynExp operator*(const DynExp& e, const DynExp& f) {
    DynExp r = e * f._c[0];
    for (std::size_t j = 1; j < f._c.size(); ++j) r = r + e * f._c[j];
    return r;
  }

 private:
  std::vector<double> _c;
};

}  // namespace KVXPolyExpansion
