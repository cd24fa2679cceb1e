#include "internal/KVXPolyArrangement2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "KVXResult.h"

namespace KVXPolyArrangement2D {

namespace {

using Point = KVXMathPoint2D;

// Whether p, known to lie on the line of (a, b), lies strictly between them.
bool StrictlyBetween(const Point& a, const Point& b, const Point& p) {
  if (p == a || p == b) return false;
  if (a.GetX() != b.GetX())
    return (a.GetX() < p.GetX() && p.GetX() < b.GetX()) || (b.GetX() < p.GetX() && p.GetX() < a.GetX());
  return (a.GetY() < p.GetY() && p.GetY() < b.GetY()) || (b.GetY() < p.GetY() && p.GetY() < a.GetY());
}

// Where p falls along (a, b), from 0 at a to 1 at b, on the bar's longer axis.
double Parameter(const Point& a, const Point& b, const Point& p) {
  const double dx = b.GetX() - a.GetX(), dy = b.GetY() - a.GetY();
  const double t = std::fabs(dx) >= std::fabs(dy) ? (p.GetX() - a.GetX()) / dx : (p.GetY() - a.GetY()) / dy;
  return std::clamp(t, 0.0, 1.0);
}

struct Split {
  KVXPolyBar2D* bar;
  KVXPolyVertex2D* vertex;
};

// Vertices by exact position, for the crossings that land on a known place;
// the table is made at the first crossing (most drawings have none).
class VertexPlaces {
 public:
  explicit VertexPlaces(const KVXPolyPolygon2D& iPolygon) : _polygon(&iPolygon) {}
  KVXPolyVertex2D* Find(const Point& p) {
    if (!_filled) {
      _filled = true;
      _places.Reserve(_polygon->GetNbVertices());
      for (int i = 1; i <= _polygon->GetNbVertices(); ++i) {
        KVXPolyVertex2D* v = _polygon->GetVertex(i);
        _places.Insert(Key(v->GetPosition()), v);  // the first vertex at a place stays
      }
    }
    KVXPolyVertex2D* const* v = _places.Locate(Key(p));
    return v ? *v : nullptr;
  }
  // A vertex just made at a place Find did not know.
  void Add(KVXPolyVertex2D* v) { _places.Insert(Key(v->GetPosition()), v); }

 private:
  struct Bits {
    std::uint64_t x, y;
    bool operator==(const Bits& o) const { return x == o.x && y == o.y; }
  };
  struct BitsHash {
    std::size_t operator()(const Bits& b) const { return KeyHash()(b.x * 0x9E3779B97F4A7C15ULL ^ b.y); }
  };
  static Bits Key(const Point& p) {
    // +0.0 for -0.0, so that equal coordinates share a key.
    const double x = p.GetX() + 0.0, y = p.GetY() + 0.0;
    Bits b{};
    static_assert(sizeof(double) == sizeof(std::uint64_t));
    std::memcpy(&b.x, &x, sizeof x);
    std::memcpy(&b.y, &y, sizeof y);
    return b;
  }
  const KVXPolyPolygon2D* _polygon;
  bool _filled = false;
  KVXHTable_K_D<Bits, KVXPolyVertex2D*, BitsHash> _places;
};

struct Record {
  double x, y;
  int index;
};
// Working arrays of Resolve, kept per thread (see KeptScratch) and reached
// once per call.
struct ResolveScratch {
  std::vector<Record> order;
  std::vector<KVXPolyBar2D*> bars, forward, backward;
  std::vector<std::pair<std::uint64_t, KVXPolyBar2D*>> keyedBars;
  std::vector<Split> splits;
};

// The calling thread's arrays, reached through a call the compiler keeps:
// a thread-local address used directly is computed again at each use.
[[gnu::noinline]] ResolveScratch& ThreadResolveScratch() {
  thread_local ResolveScratch scratch;
  return scratch;
}

long MergeCoincidentVertices(KVXPolyPolygon2D& ioPolygon, ResolveScratch& ioScratch) {
  const int n = ioPolygon.GetNbVertices();
  std::vector<Record>& order = ioScratch.order;
  order.resize(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const Point& p = ioPolygon.GetVertex(i)->GetPosition();
    order[static_cast<std::size_t>(i - 1)] = {p.GetX(), p.GetY(), i};
  }
  std::sort(order.begin(), order.end(), [](const Record& a, const Record& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.index < b.index;
  });
  bool merged = false;
  for (std::size_t i = 1; i < order.size() && !merged; ++i)
    merged = order[i].x == order[i - 1].x && order[i].y == order[i - 1].y;
  if (!merged) return KVX_S_OK;
  std::vector<int> kept(static_cast<std::size_t>(n) + 1);
  std::iota(kept.begin(), kept.end(), 0);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (order[i].x == order[i - 1].x && order[i].y == order[i - 1].y)
      kept[static_cast<std::size_t>(order[i].index)] = kept[static_cast<std::size_t>(order[i - 1].index)];
  return ioPolygon.MergeVertices(kept);
}

// Drawings of up to this many bars test every pair of bars.
constexpr std::size_t SmallDrawing = 32;
// Cell numbers stay below 2^31 (the key's halves); larger ones, and what is
// not a number, make the cell grow.
constexpr std::int64_t MaxCell = std::int64_t{1} << 31;
std::int64_t CellOf(double iValue) {
  if (!(iValue >= 0.0)) return 0;
  return iValue < static_cast<double>(MaxCell) ? static_cast<std::int64_t>(iValue) : MaxCell;
}

template <class T>
void GiveBackIfLarge(std::vector<T>& ioScratch) {
  if (ioScratch.capacity() > static_cast<std::size_t>(KeptScratch)) std::vector<T>().swap(ioScratch);
}

// One round of the search for vertices on bars and crossings over a hashed
// grid of cells about twice the mean bar size (so that drawings along curves,
// dense in a small part of their box, stay near linear); the splits found,
// nothing applied.
long FindSplits(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, VertexPlaces& ioPlaces,
                int iFirstNew, ResolveScratch& ioScratch) {
  std::vector<Split>& oSplits = ioScratch.splits;
  oSplits.clear();
  std::vector<KVXPolyBar2D*>& bars = ioScratch.bars;
  bars.clear();
  bars.reserve(static_cast<std::size_t>(ioPolygon.GetNbBars()));
  KVXPolyBarIter2D it(ioPolygon);
  double x0 = INFINITY, y0 = INFINITY, sizes = 0.0;
  for (KVXPolyBar2D* b = it.Next(); b; b = it.Next()) {
    bars.push_back(b);
    const Point &p = b->GetStartVertex()->GetPosition(), &q = b->GetEndVertex()->GetPosition();
    x0 = std::min({x0, p.GetX(), q.GetX()});
    y0 = std::min({y0, p.GetY(), q.GetY()});
    sizes += std::max(std::fabs(p.GetX() - q.GetX()), std::fabs(p.GetY() - q.GetY()));
  }
  const std::size_t m = bars.size();
  if (m < 2) return KVX_S_OK;
  auto onBar = [&](KVXPolyBar2D* iBar, KVXPolyVertex2D* iVertex) {
    if (StrictlyBetween(iBar->GetStartVertex()->GetPosition(), iBar->GetEndVertex()->GetPosition(),
                        iVertex->GetPosition()))
      oSplits.push_back({iBar, iVertex});
  };
  auto testPair = [&](KVXPolyBar2D* A, std::size_t kb) -> long {
    KVXPolyBar2D* B = bars[kb];
    // Two bars that an earlier round saw together and left whole do not meet.
    if (A->GetIndex() < iFirstNew && B->GetIndex() < iFirstNew) return KVX_S_OK;
    KVXPolyVertex2D *a0 = A->GetStartVertex(), *a1 = A->GetEndVertex();
    const Point &pa0 = a0->GetPosition(), &pa1 = a1->GetPosition();
    KVXPolyVertex2D *b0 = B->GetStartVertex(), *b1 = B->GetEndVertex();
    const Point &pb0 = b0->GetPosition(), &pb1 = b1->GetPosition();
    if (std::max(pa0.GetX(), pa1.GetX()) < std::min(pb0.GetX(), pb1.GetX()) ||
        std::max(pb0.GetX(), pb1.GetX()) < std::min(pa0.GetX(), pa1.GetX()) ||
        std::max(pa0.GetY(), pa1.GetY()) < std::min(pb0.GetY(), pb1.GetY()) ||
        std::max(pb0.GetY(), pb1.GetY()) < std::min(pa0.GetY(), pa1.GetY()))
      return KVX_S_OK;
    if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1) {
      // Bars from one vertex meet elsewhere only when they run along each
      // other: then the shorter one's far end lies on the longer one.
      KVXPolyVertex2D* farB = a0 == b0 || a1 == b0 ? b1 : b0;
      if (iArithmetic.Orientation2D(pa0, pa1, farB->GetPosition()) != 0) return KVX_S_OK;
      onBar(A, farB);
      onBar(B, a0 == b0 || a0 == b1 ? a1 : a0);
      return KVX_S_OK;
    }
    const int o1 = iArithmetic.Orientation2D(pa0, pa1, pb0), o2 = iArithmetic.Orientation2D(pa0, pa1, pb1);
    if (o1 == 0 && o2 == 0) {  // collinear: ends inside the other bar
      onBar(A, b0);
      onBar(A, b1);
      onBar(B, a0);
      onBar(B, a1);
      return KVX_S_OK;
    }
    if (o1 * o2 > 0) return KVX_S_OK;
    const int o3 = iArithmetic.Orientation2D(pb0, pb1, pa0), o4 = iArithmetic.Orientation2D(pb0, pb1, pa1);
    if (o3 * o4 > 0) return KVX_S_OK;
    if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0) {  // an end on the other bar
      if (o1 == 0) onBar(A, b0);
      if (o2 == 0) onBar(A, b1);
      if (o3 == 0) onBar(B, a0);
      if (o4 == 0) onBar(B, a1);
      return KVX_S_OK;
    }
    // A proper crossing, placed in long double and snapped to the grid.
    const long double ax = pa0.GetX(), ay = pa0.GetY();
    const long double dax = static_cast<long double>(pa1.GetX()) - ax, day = static_cast<long double>(pa1.GetY()) - ay;
    const long double dbx = static_cast<long double>(pb1.GetX()) - pb0.GetX(),
                      dby = static_cast<long double>(pb1.GetY()) - pb0.GetY();
    const long double den = dax * dby - day * dbx;
    const long double t =
        ((static_cast<long double>(pb0.GetX()) - ax) * dby - (static_cast<long double>(pb0.GetY()) - ay) * dbx) / den;
    Point p(static_cast<double>(ax + t * dax), static_cast<double>(ay + t * day));
    iArithmetic.Normalize(p);
    KVXPolyVertex2D* v = ioPlaces.Find(p);
    if (!v) {
      const long rc = ioPolygon.AddVertex(p, v);
      if (rc < 0) return rc;
      ioPlaces.Add(v);
    }
    if (v != a0 && v != a1) oSplits.push_back({A, v});
    if (v != b0 && v != b1) oSplits.push_back({B, v});
    return KVX_S_OK;
  };
  auto everyPair = [&]() -> long {
    for (std::size_t ka = 0; ka < m; ++ka)
      for (std::size_t kb = ka + 1; kb < m; ++kb) {
        const long rc = testPair(bars[ka], kb);
        if (rc < 0) return rc;
      }
    return KVX_S_OK;
  };
  // Every pair is cheaper than the cells for a few bars.
  if (m <= SmallDrawing) return everyPair();
  struct Range {
    std::int64_t cx0, cx1, cy0, cy1;
  };
  std::vector<Range> ranges(m);
  // Cell entries (cell key, bar); the cell grows until a bar's cells are few.
  double cell = std::max(2.0 * sizes / static_cast<double>(m), std::numeric_limits<double>::min());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  for (int attempt = 0;; ++attempt) {
    std::size_t total = 0;
    std::int64_t widest = 0;
    for (std::size_t k = 0; k < m; ++k) {
      const Point &p = bars[k]->GetStartVertex()->GetPosition(), &q = bars[k]->GetEndVertex()->GetPosition();
      Range& r = ranges[k];
      r.cx0 = CellOf((std::min(p.GetX(), q.GetX()) - x0) / cell);
      r.cx1 = CellOf((std::max(p.GetX(), q.GetX()) - x0) / cell);
      r.cy0 = CellOf((std::min(p.GetY(), q.GetY()) - y0) / cell);
      r.cy1 = CellOf((std::max(p.GetY(), q.GetY()) - y0) / cell);
      total += static_cast<std::size_t>((r.cx1 - r.cx0 + 1) * (r.cy1 - r.cy0 + 1));
      widest = std::max({widest, r.cx1, r.cy1});
    }
    // Cell numbers must fit the 32-bit halves of the key. Coordinates that no
    // cell size fits (not finite, or spread beyond any scale) fall back on
    // every pair.
    if (attempt == 60) return everyPair();
    if (total <= 8 * m && widest < MaxCell) {
      entries.clear();
      entries.reserve(total);
      for (std::size_t k = 0; k < m; ++k) {
        const Range& r = ranges[k];
        for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy)
          for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx)
            entries.emplace_back((static_cast<std::uint64_t>(cy) << 32) | static_cast<std::uint64_t>(cx),
                                 static_cast<std::uint32_t>(k));
      }
      break;
    }
    cell *= 2.0;
  }
  std::sort(entries.begin(), entries.end());
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].first == entries[begin].first) ++end;
    const std::int64_t cx = static_cast<std::int64_t>(entries[begin].first & 0xffffffffu);
    const std::int64_t cy = static_cast<std::int64_t>(entries[begin].first >> 32);
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t ka = entries[i].second;
      for (std::size_t j = i + 1; j < end; ++j) {
        const std::size_t kb = entries[j].second;
        const Range &ra = ranges[ka], &rb = ranges[kb];
        // Each pair once: in the first cell both bars reach.
        if (std::max(ra.cx0, rb.cx0) != cx || std::max(ra.cy0, rb.cy0) != cy) continue;
        const long rc = testPair(bars[ka], kb);
        if (rc < 0) return rc;
      }
    }
    begin = end;
  }
  return KVX_S_OK;
}

long ApplySplits(KVXPolyPolygon2D& ioPolygon, std::vector<Split>& ioSplits) {
  std::sort(ioSplits.begin(), ioSplits.end(), [](const Split& a, const Split& b) {
    if (a.bar != b.bar) return a.bar->GetIndex() < b.bar->GetIndex();
    return a.vertex->GetPosition() == b.vertex->GetPosition()
               ? false
               : Parameter(a.bar->GetStartVertex()->GetPosition(), a.bar->GetEndVertex()->GetPosition(),
                           a.vertex->GetPosition()) <
                     Parameter(b.bar->GetStartVertex()->GetPosition(), b.bar->GetEndVertex()->GetPosition(),
                               b.vertex->GetPosition());
  });
  for (std::size_t i = 0; i < ioSplits.size();) {
    KVXPolyBar2D* bar = ioSplits[i].bar;
    const Point a = bar->GetStartVertex()->GetPosition(), b = bar->GetEndVertex()->GetPosition();
    KVXPolyBar2D* current = bar;
    double done = 0.0;
    KVXPolyVertex2D* last = nullptr;
    for (; i < ioSplits.size() && ioSplits[i].bar == bar; ++i) {
      KVXPolyVertex2D* v = ioSplits[i].vertex;
      if (v == last || v == current->GetStartVertex() || v == current->GetEndVertex()) continue;
      const double t = Parameter(a, b, v->GetPosition());
      const double local = done < 1.0 ? std::clamp((t - done) / (1.0 - done), 0.0, 1.0) : 1.0;
      KVXPolyBar2D *first = nullptr, *second = nullptr;
      const long rc = ioPolygon.SplitBar(current, v, local, first, second);
      if (rc < 0) return rc;
      current = second;
      done = t;
      last = v;
    }
  }
  return KVX_S_OK;
}

long ReduceDuplicates(KVXPolyPolygon2D& ioPolygon, bool iCancelOpposite, ResolveScratch& ioScratch) {
  std::vector<std::pair<std::uint64_t, KVXPolyBar2D*>>& bars = ioScratch.keyedBars;
  bars.clear();
  bars.reserve(static_cast<std::size_t>(ioPolygon.GetNbBars()));
  KVXPolyBarIter2D it(ioPolygon);
  for (KVXPolyBar2D* b = it.Next(); b; b = it.Next()) {
    const int s = KVXPolyPolygon2D::GetVertexIndex(b->GetStartVertex());
    const int e = KVXPolyPolygon2D::GetVertexIndex(b->GetEndVertex());
    bars.emplace_back(HalfEdgeKey(std::min(s, e), std::max(s, e)), b);
  }
  // By pair, then in the order the bars were made.
  std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->GetIndex() < b.second->GetIndex();
  });
  std::vector<KVXPolyBar2D*>&forward = ioScratch.forward, &backward = ioScratch.backward;
  for (std::size_t i = 0; i < bars.size();) {
    std::size_t j = i + 1;
    while (j < bars.size() && bars[j].first == bars[i].first) ++j;
    if (j - i > 1) {
      forward.clear();
      backward.clear();
      for (std::size_t k = i; k < j; ++k)
        (bars[k].second->GetStartVertex() == bars[i].second->GetStartVertex() ? forward : backward)
            .push_back(bars[k].second);
      if (iCancelOpposite) {
        const std::size_t pairs = std::min(forward.size(), backward.size());
        for (std::size_t k = 0; k < pairs; ++k) {
          ioPolygon.RemoveBar(forward[k]);
          ioPolygon.RemoveBar(backward[k]);
        }
        std::vector<KVXPolyBar2D*>& rest = forward.size() > pairs ? forward : backward;
        for (std::size_t k = pairs + 1; k < rest.size(); ++k) ioPolygon.MergeBars(rest[pairs], rest[k]);
      } else {
        for (std::size_t k = i + 1; k < j; ++k) ioPolygon.MergeBars(bars[i].second, bars[k].second);
      }
    }
    i = j;
  }
  return KVX_S_OK;
}

}  // namespace

long Resolve(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, bool iCancelOpposite) {
  try {
    ResolveScratch& scratch = ThreadResolveScratch();
    long rc = MergeCoincidentVertices(ioPolygon, scratch);
    if (rc < 0) return rc;
    VertexPlaces places(ioPolygon);
    // A crossing snapped to the grid may land near other bars and make new
    // crossings; a few rounds settle any real drawing, and one that keeps
    // making new ones is refused rather than followed.
    constexpr int MaxRounds = 32;
    std::vector<Split>& splits = scratch.splits;
    int round = 0;
    // Bars made by a round's splits are numbered from here on.
    int firstNew = 0;
    for (;; ++round) {
      if (round == MaxRounds) return KVX_E_FAIL;
      rc = FindSplits(ioPolygon, iArithmetic, places, firstNew, scratch);
      if (rc < 0) return rc;
      if (splits.empty()) break;
      firstNew = ioPolygon.GetBarSlotCount() + 1;
      rc = ApplySplits(ioPolygon, splits);
      if (rc < 0) return rc;
    }
    rc = ReduceDuplicates(ioPolygon, iCancelOpposite, scratch);
    GiveBackIfLarge(splits);
    GiveBackIfLarge(scratch.order);
    GiveBackIfLarge(scratch.bars);
    GiveBackIfLarge(scratch.keyedBars);
    return rc;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

}  // namespace KVXPolyArrangement2D
