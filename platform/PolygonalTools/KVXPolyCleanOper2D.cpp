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
  bool inRange = true;
  ioSegments.ForEach([&](int a, int b) {
    if (a < 0 || b < 0 || a >= iNbPoints || b >= iNbPoints) inRange = false;
  });
  if (!inRange) return KVX_E_INVALIDARG;
  try {
    std::vector<std::pair<int, int>> segments;
    segments.reserve(static_cast<std::size_t>(ioSegments.Size()));
    ioSegments.ForEach([&](int a, int b) { segments.emplace_back(a, b); });
    // One number per place, among the points the segments use.
    std::vector<int> used;
    for (const auto& [a, b] : segments) {
      used.push_back(a);
      used.push_back(b);
    }
    std::sort(used.begin(), used.end(), [&](int a, int b) {
      if (iPoints[a] == iPoints[b]) return a < b;
      return LessXY(iPoints[a], iPoints[b]);
    });
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<int> place(static_cast<std::size_t>(iNbPoints), -1);
    std::vector<int> sites;  // one representative per place, sorted by x then y
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (i == 0 || !(iPoints[used[i]] == iPoints[used[i - 1]])) sites.push_back(used[i]);
      place[static_cast<std::size_t>(used[i])] = sites.back();
    }
    const KVXPolyExactArithmetic& arith = *_arithmetic;
    std::vector<std::pair<int, int>> pieces;
    std::vector<int> onSegment;
    for (const auto& [a0, b0] : segments) {
      const int a = place[static_cast<std::size_t>(a0)], b = place[static_cast<std::size_t>(b0)];
      if (a == b) continue;
      const Point &pa = iPoints[a], &pb = iPoints[b];
      // Places strictly inside the segment: from the sites within its x range.
      const Point lo = LessXY(pa, pb) ? pa : pb, hi = LessXY(pa, pb) ? pb : pa;
      auto first = std::lower_bound(sites.begin(), sites.end(), lo,
                                    [&](int s, const Point& p) { return LessXY(iPoints[s], p); });
      onSegment.clear();
      for (auto it = first; it != sites.end() && !LessXY(hi, iPoints[*it]); ++it) {
        const Point& p = iPoints[*it];
        if (*it == a || *it == b) continue;
        if (p.GetY() < std::min(pa.GetY(), pb.GetY()) || p.GetY() > std::max(pa.GetY(), pb.GetY())) continue;
        if (arith.Orientation2D(pa, pb, p) == 0) onSegment.push_back(*it);
      }
      // Sites are in (x, y) order, which is the order along the segment from
      // its lower end.
      if (LessXY(pb, pa)) std::reverse(onSegment.begin(), onSegment.end());
      int from = a;
      for (int s : onSegment) {
        pieces.emplace_back(from, s);
        from = s;
      }
      pieces.emplace_back(from, b);
    }
    ioSegments.RemoveAll();
    for (const auto& [a, b] : pieces) {
      if (ioSegments.Locate(a, b)) continue;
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
