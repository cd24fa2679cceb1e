/*
 * Rewrites a table of directed segments so that points at one place share one number and no
 * segment runs through a point that another segment uses. Run checks the numbers, picks one site
 * per place, cuts each segment at the sites strictly inside it, and refills the table without
 * duplicates. Segments crossing where no used point lies are not cut there.
 */
#include "KVXPolyCleanOper2D.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "KVXResult.h"

namespace {

using Point = KVXMathPoint2D;

bool LessXY(const Point& a, const Point& b) {
  return a.GetX() < b.GetX() || (a.GetX() == b.GetX() && a.GetY() < b.GetY());
}

}  // namespace

long KVXPolyCleanOper2D::Run(const KVXMathPoint2D* iPoints, int iNbPoints,
                             KVXHTableOfOrderedIntInt& ioSegments) const {
  if (!iPoints && ioSegments.Size() > 0) return KVX_E_INVALIDARG;
  // The whole table is checked before anything changes, so a number out of range leaves it as it
  // was.
  bool inRange = true;
  ioSegments.ForEach([&](int a, int b) {
    if (a < 0 || b < 0 || a >= iNbPoints || b >= iNbPoints) inRange = false;
  });
  if (!inRange) return KVX_E_INVALIDARG;
  try {
    std::vector<std::pair<int, int>> segments;
    segments.reserve(static_cast<std::size_t>(ioSegments.Size()));
    ioSegments.ForEach([&](int a, int b) { segments.emplace_back(a, b); });
    // One number per place, among the points the segments use: the sites,
    // sorted by x then y, each standing for the points at its place.
    struct Site {
      double x, y;
      int index;
    };
    std::vector<Site> used;
    used.reserve(2 * segments.size());
    for (const auto& [a, b] : segments)
      for (int v : {a, b}) used.push_back({iPoints[v].GetX(), iPoints[v].GetY(), v});
    // The index breaks ties, so the smallest number at a place comes first and becomes its site:
    // points 3 and 7 at one place both become 3.
    auto less = [](const Site& a, const Site& b) {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      return a.index < b.index;
    };
    std::sort(used.begin(), used.end(), less);
    std::vector<int> place(static_cast<std::size_t>(iNbPoints), -1);
    std::vector<Site> sites;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (i == 0 || used[i].x != used[i - 1].x || used[i].y != used[i - 1].y) sites.push_back(used[i]);
      place[static_cast<std::size_t>(used[i].index)] = sites.back().index;
    }
    const KVXPolyExactArithmetic& arith = *_arithmetic;
    std::vector<std::pair<int, int>> pieces;
    pieces.reserve(segments.size());
    std::vector<int> onSegment;
    for (const auto& [a0, b0] : segments) {
      const int a = place[static_cast<std::size_t>(a0)], b = place[static_cast<std::size_t>(b0)];
      // Both ends fell on one place, so nothing is left of the segment.
      if (a == b) continue;
      const Point &pa = iPoints[a], &pb = iPoints[b];
      // Places strictly inside the segment: from the sites within its x range.
      const Point lo = LessXY(pa, pb) ? pa : pb, hi = LessXY(pa, pb) ? pb : pa;
      // Comparing y as well lets a vertical segment, whose sites all have the same x, start at its
      // lower end.
      auto first = std::lower_bound(sites.begin(), sites.end(), lo, [](const Site& s, const Point& p) {
        return s.x < p.GetX() || (s.x == p.GetX() && s.y < p.GetY());
      });
      const double yLow = std::min(pa.GetY(), pb.GetY()), yHigh = std::max(pa.GetY(), pb.GetY());
      onSegment.clear();
      for (auto it = first; it != sites.end() && (it->x < hi.GetX() || (it->x == hi.GetX() && it->y <= hi.GetY()));
           ++it) {
        // The cheap y test spares the exact orientation for sites that cannot be on the segment.
        if (it->index == a || it->index == b || it->y < yLow || it->y > yHigh) continue;
        if (arith.Orientation2D(pa, pb, iPoints[it->index]) == 0) onSegment.push_back(it->index);
      }
      // Sites are in (x, y) order, which is the order along the segment from
      // its lower end.
      if (LessXY(pb, pa)) std::reverse(onSegment.begin(), onSegment.end());
      // From (4,0) to (0,0) with sites at x = 1 and 3, the reversed list is 3, 1 and the pieces
      // run 4 to 3, 3 to 1, 1 to 0, keeping the direction.
      int from = a;
      for (int s : onSegment) {
        pieces.emplace_back(from, s);
        from = s;
      }
      pieces.emplace_back(from, b);
    }
    // Emptied only once all pieces are known, so running out of memory while cutting leaves the
    // table untouched.
    ioSegments.RemoveAll();
    for (const auto& [a, b] : pieces) {
      if (ioSegments.Locate(a, b)) continue;
      // With this option, piece (1,2) followed by (2,1) leaves neither; without it both stay.
      if (_removeOpposite && ioSegments.Locate(b, a)) {
        ioSegments.Remove(b, a);
        continue;
      }
      ioSegments.Insert(a, b);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
