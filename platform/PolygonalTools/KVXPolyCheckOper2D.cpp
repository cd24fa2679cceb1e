/*
 * Looks for the first place where two segments meet other than at a shared end. Run rejects bad
 * input, then looks for zero-length segments, then sweeps the rest in order of smallest x and
 * tests the pairs whose boxes meet. Exact orientation signs decide whether and how a pair meets;
 * rounded arithmetic serves only to pick the end nearest to a crossing. The search stops at the
 * first finding, which therefore depends on the sweep order, not on the input order.
 */
#include "KVXPolyCheckOper2D.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "KVXResult.h"

namespace {

using Point = KVXMathPoint2D;

// A box test only: it tells whether p is on the segment just when p is already known to be
// collinear with a and b.
bool OnSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.GetX(), b.GetX()) <= p.GetX() && p.GetX() <= std::max(a.GetX(), b.GetX()) &&
         std::min(a.GetY(), b.GetY()) <= p.GetY() && p.GetY() <= std::max(a.GetY(), b.GetY());
}

// The square is enough, since distances are only compared with each other.
double Distance2(const Point& a, double x, double y) {
  const double dx = a.GetX() - x, dy = a.GetY() - y;
  return dx * dx + dy * dy;
}

}  // namespace

long KVXPolyCheckOper2D::Run(const KVXMathPoint2D* iPoints, int iNbPoints, const int* iPairs, int iNbPairs,
                             int& oCode, int& oS1, int& oE1, int& oS2, int& oE2, int& oClosest) const {
  oCode = NoCrossing;
  oS1 = oE1 = oS2 = oE2 = oClosest = -1;
  if (iNbPairs < 0 || iNbPoints < 0 || (iNbPairs > 0 && (!iPairs || !iPoints))) return KVX_E_INVALIDARG;
  // All numbers are checked before the first point is read.
  for (int k = 0; k < 2 * iNbPairs; ++k)
    if (iPairs[k] < 0 || iPairs[k] >= iNbPoints) return KVX_E_INVALIDARG;
  const KVXPolyExactArithmetic& arith = *_arithmetic;
  auto P = [&](int i) -> const Point& { return iPoints[i]; };
  for (int k = 0; k < iNbPairs; ++k) {
    const int s = iPairs[2 * k], e = iPairs[2 * k + 1];
    // Must come before the pair tests: a segment without a direction gives orientation 0 for every
    // point and would pass for collinear with anything. Two different numbers at the same place
    // count as zero length too.
    if (s == e || P(s) == P(e)) {
      oCode = DegenerateSegment;
      oS1 = s;
      oE1 = e;
      oClosest = s;
      return KVX_S_OK;
    }
  }
  try {
    // Segments by their smallest x; each is compared with those starting
    // before its largest x.
    std::vector<int> order(static_cast<std::size_t>(iNbPairs));
    std::iota(order.begin(), order.end(), 0);
    auto xMin = [&](int k) { return std::min(P(iPairs[2 * k]).GetX(), P(iPairs[2 * k + 1]).GetX()); };
    auto xMax = [&](int k) { return std::max(P(iPairs[2 * k]).GetX(), P(iPairs[2 * k + 1]).GetX()); };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return xMin(a) < xMin(b); });
    for (std::size_t i = 0; i < order.size(); ++i) {
      const int ka = order[i];
      const int a0 = iPairs[2 * ka], a1 = iPairs[2 * ka + 1];
      const Point &pa0 = P(a0), &pa1 = P(a1);
      const double limit = xMax(ka);
      // Later segments start no further left, so the first one beyond the limit ends the search.
      // For a segment spanning x 0 to 4, one starting at 4 is still tested, as it may touch; one
      // starting at 5 ends the loop.
      for (std::size_t j = i + 1; j < order.size() && xMin(order[j]) <= limit; ++j) {
        const int kb = order[j];
        const int b0 = iPairs[2 * kb], b1 = iPairs[2 * kb + 1];
        const Point &pb0 = P(b0), &pb1 = P(b1);
        if (std::max(pa0.GetY(), pa1.GetY()) < std::min(pb0.GetY(), pb1.GetY()) ||
            std::max(pb0.GetY(), pb1.GetY()) < std::min(pa0.GetY(), pa1.GetY()))
          continue;
        // o1 and o2 tell the sides of b's ends about the line of a, o3 and o4 the sides of a's
        // ends about the line of b.
        const int o1 = arith.Orientation2D(pa0, pa1, pb0), o2 = arith.Orientation2D(pa0, pa1, pb1);
        const int o3 = arith.Orientation2D(pb0, pb1, pa0), o4 = arith.Orientation2D(pb0, pb1, pa1);
        auto report = [&](int iCode, int iClosest) {
          oCode = iCode;
          oS1 = a0;
          oE1 = a1;
          oS2 = b0;
          oE2 = b1;
          oClosest = iClosest;
        };
        const bool sharedEnd = pa0 == pb0 || pa0 == pb1 || pa1 == pb0 || pa1 == pb1;
        if (o1 == 0 && o2 == 0) {  // collinear
          // Ends of one strictly inside the other, or the same two places.
          int inside = -1;
          // With a from (0,0) to (4,0) and b from (2,0) to (6,0), b0 lies strictly inside a and is
          // reported. If b ran from (0,0) to (6,0), neither of its ends would qualify, and the
          // next loop would find a1 inside b.
          for (int v : {b0, b1})
            if (inside < 0 && OnSegment(pa0, pa1, P(v)) && !(P(v) == pa0) && !(P(v) == pa1)) inside = v;
          for (int v : {a0, a1})
            if (inside < 0 && OnSegment(pb0, pb1, P(v)) && !(P(v) == pb0) && !(P(v) == pb1)) inside = v;
          const bool same = (pa0 == pb0 && pa1 == pb1) || (pa0 == pb1 && pa1 == pb0);
          if (inside >= 0 || same) {
            report(SegmentIntersection, inside >= 0 ? inside : a0);
            return KVX_S_OK;
          }
          continue;  // apart on one line, or end to end
        }
        // Both ends of one segment strictly on the same side of the other's line: no meeting.
        // Parallel segments on different lines leave here, before the division below.
        if (o1 * o2 > 0 || o3 * o4 > 0) continue;
        // Has to precede the touch test, where the zero orientation of a shared end would be
        // reported as a touch.
        if (sharedEnd) continue;  // not collinear: they meet only there
        // One point: a touch (an end on the other) or a crossing.
        int touching = -1;
        // A zero puts that end on the other's line, and the side test above puts it within the
        // other segment. Two zeros here would mean a shared end, already skipped, so the order of
        // the tests does not matter.
        if (o1 == 0) touching = b0;
        else if (o2 == 0) touching = b1;
        else if (o3 == 0) touching = a0;
        else if (o4 == 0) touching = a1;
        if (touching >= 0) {
          report(PointIntersection, touching);
          return KVX_S_OK;
        }
        const long double dax = static_cast<long double>(pa1.GetX()) - pa0.GetX(),
                          day = static_cast<long double>(pa1.GetY()) - pa0.GetY();
        const long double dbx = static_cast<long double>(pb1.GetX()) - pb0.GetX(),
                          dby = static_cast<long double>(pb1.GetY()) - pb0.GetY();
        // For (0,0)-(4,4) and (0,4)-(4,0) this is -16 / -32 = 0.5, the point (2,2). All four ends
        // are then equally far, and the strict comparison below keeps a0.
        const long double t = ((static_cast<long double>(pb0.GetX()) - pa0.GetX()) * dby -
                               (static_cast<long double>(pb0.GetY()) - pa0.GetY()) * dbx) /
                              (dax * dby - day * dbx);
        const double x = static_cast<double>(pa0.GetX() + t * dax), y = static_cast<double>(pa0.GetY() + t * day);
        int closest = a0;
        for (int v : {a1, b0, b1})
          if (Distance2(P(v), x, y) < Distance2(P(closest), x, y)) closest = v;
        report(PointIntersection, closest);
        return KVX_S_OK;
      }
    }
  } catch (const std::bad_alloc&) {
    // Only the order array allocates, so the outputs still say NoCrossing here: the return value
    // must be looked at first.
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
