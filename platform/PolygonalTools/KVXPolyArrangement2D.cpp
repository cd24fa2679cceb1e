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
// Working arrays of Resolve, kept per thread (see KeptScratch).
thread_local std::vector<Record> tOrder;
thread_local std::vector<KVXPolyBar2D*> tBars, tForward, tBackward;
thread_local std::vector<std::pair<std::uint64_t, KVXPolyBar2D*>> tKeyedBars;

long MergeCoincidentVertices(KVXPolyPolygon2D& ioPolygon) {
  const int n = ioPolygon.GetNbVertices();
  std::vector<Record>& order = tOrder;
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
// Working arrays kept per thread up to this many entries.
constexpr int KeptScratch = 1 << 14;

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
                std::vector<Split>& oSplits) {
  oSplits.clear();
  std::vector<KVXPolyBar2D*>& bars = tBars;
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
    KVXPolyVertex2D *a0 = A->GetStartVertex(), *a1 = A->GetEndVertex();
    const Point &pa0 = a0->GetPosition(), &pa1 = a1->GetPosition();
    KVXPolyBar2D* B = bars[kb];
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

long ReduceDuplicates(KVXPolyPolygon2D& ioPolygon, bool iCancelOpposite) {
  std::vector<std::pair<std::uint64_t, KVXPolyBar2D*>>& bars = tKeyedBars;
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
  std::vector<KVXPolyBar2D*>&forward = tForward, &backward = tBackward;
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
    long rc = MergeCoincidentVertices(ioPolygon);
    if (rc < 0) return rc;
    VertexPlaces places(ioPolygon);
    // A crossing snapped to the grid may land near other bars and make new
    // crossings; a few rounds settle any real drawing, and one that keeps
    // making new ones is refused rather than followed.
    constexpr int MaxRounds = 32;
    thread_local std::vector<Split> splits;
    int round = 0;
    for (;; ++round) {
      if (round == MaxRounds) return KVX_E_FAIL;
      rc = FindSplits(ioPolygon, iArithmetic, places, splits);
      if (rc < 0) return rc;
      if (splits.empty()) break;
      rc = ApplySplits(ioPolygon, splits);
      if (rc < 0) return rc;
    }
    rc = ReduceDuplicates(ioPolygon, iCancelOpposite);
    GiveBackIfLarge(splits);
    GiveBackIfLarge(tOrder);
    GiveBackIfLarge(tBars);
    GiveBackIfLarge(tKeyedBars);
    return rc;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

namespace {

// Half-edges of the listed bars: 2k from start to end, 2k + 1 back.
struct Graph {
  std::vector<KVXPolyVertex2D*> from, to;
  std::vector<int> next, cycle;
};

// Working arrays of BuildFaces, kept per thread between calls so that the
// many small polygons of a retriangulation do not allocate them again.
struct FaceScratch {
  Graph g;
  std::vector<int> start, fill, around, place, cycleFirst, parent, cycleDrawing, lowVertex, queries, holeOwner, edges,
      active, parity, touched;
  std::vector<char> cycleIsHole;
  std::vector<long double> cycleArea;
  std::vector<std::pair<double, int>> keyed;
  std::vector<KVXPolyFace2D*> faceOf;
  std::vector<KVXPolyVertex2D*> loop;
};

// Counter-clockwise order of the directions from o to p and to q, starting
// at the positive x axis: exact (half-plane by comparisons, then a sign).
bool AngleLess(const KVXPolyExactArithmetic& iArithmetic, const Point& o, const Point& p, const Point& q) {
  auto upper = [&](const Point& r) { return r.GetY() > o.GetY() || (r.GetY() == o.GetY() && r.GetX() > o.GetX()); };
  const bool up = upper(p), uq = upper(q);
  if (up != uq) return up;
  return iArithmetic.Orientation2D(o, p, q) > 0;
}

}  // namespace

long BuildFaces(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, FaceMap& oFaces) {
  try {
    ioPolygon.RemoveAllFaces();
    oFaces.RemoveAll();
    thread_local FaceScratch scratch;
    FaceScratch& w = scratch;
    Graph& g = w.g;
    g.from.clear();
    g.to.clear();
    KVXPolyBarIter2D it(ioPolygon);
    for (KVXPolyBar2D* b = it.Next(); b; b = it.Next()) {
      g.from.push_back(b->GetStartVertex());
      g.to.push_back(b->GetEndVertex());
      g.from.push_back(b->GetEndVertex());
      g.to.push_back(b->GetStartVertex());
    }
    const int nh = static_cast<int>(g.from.size());
    if (nh == 0) return KVX_S_OK;
    const int nv = ioPolygon.GetNbVertices();
    // Outgoing half-edges per vertex, counter-clockwise.
    std::vector<int>& start = w.start;
    start.assign(static_cast<std::size_t>(nv) + 2, 0);
    for (int h = 0; h < nh; ++h) ++start[static_cast<std::size_t>(KVXPolyPolygon2D::GetVertexIndex(g.from[h])) + 1];
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<int>&fill = w.fill, &around = w.around, &place = w.place;
    fill.assign(start.begin(), start.end() - 1);
    around.resize(static_cast<std::size_t>(nh));
    place.resize(static_cast<std::size_t>(nh));
    for (int h = 0; h < nh; ++h)
      around[static_cast<std::size_t>(fill[static_cast<std::size_t>(KVXPolyPolygon2D::GetVertexIndex(g.from[h]))]++)] =
          h;
    for (int v = 1; v <= nv; ++v) {
      const int s = start[static_cast<std::size_t>(v)], e = start[static_cast<std::size_t>(v) + 1];
      if (e - s > 1) {
        const Point& o = ioPolygon.GetVertex(v)->GetPosition();
        std::sort(around.begin() + s, around.begin() + e, [&](int a, int b) {
          return AngleLess(iArithmetic, o, g.to[static_cast<std::size_t>(a)]->GetPosition(),
                           g.to[static_cast<std::size_t>(b)]->GetPosition());
        });
      }
      for (int k = s; k < e; ++k) place[static_cast<std::size_t>(around[static_cast<std::size_t>(k)])] = k;
    }
    // The face on the left of u -> v goes on with the half-edge just
    // clockwise of v -> u around v.
    g.next.assign(static_cast<std::size_t>(nh), -1);
    for (int h = 0; h < nh; ++h) {
      const int twin = h ^ 1;
      const int v = KVXPolyPolygon2D::GetVertexIndex(g.to[static_cast<std::size_t>(h)]);
      const int s = start[static_cast<std::size_t>(v)], deg = start[static_cast<std::size_t>(v) + 1] - s;
      const int k = place[static_cast<std::size_t>(twin)] - s;
      g.next[static_cast<std::size_t>(h)] = around[static_cast<std::size_t>(s + (k + deg - 1) % deg)];
    }
    // Cycles, and for each its lowest (then leftmost) vertex decides whether
    // it bounds a region (counter-clockwise) or is the outer boundary of a
    // drawing (clockwise): seen from that vertex every bar points into the
    // upper half-plane, and the cycle's side there takes in the downward
    // direction exactly when the cycle runs clockwise.
    g.cycle.assign(static_cast<std::size_t>(nh), -1);
    std::vector<int>& cycleFirst = w.cycleFirst;
    std::vector<char>& cycleIsHole = w.cycleIsHole;
    cycleFirst.clear();
    cycleIsHole.clear();
    for (int h0 = 0; h0 < nh; ++h0) {
      if (g.cycle[static_cast<std::size_t>(h0)] >= 0) continue;
      const int c = static_cast<int>(cycleFirst.size());
      cycleFirst.push_back(h0);
      int lowest = h0;
      for (int h = h0;;) {
        g.cycle[static_cast<std::size_t>(h)] = c;
        const Point &p = g.from[static_cast<std::size_t>(h)]->GetPosition(),
                    &q = g.from[static_cast<std::size_t>(lowest)]->GetPosition();
        if (p.GetY() < q.GetY() || (p.GetY() == q.GetY() && p.GetX() < q.GetX())) lowest = h;
        h = g.next[static_cast<std::size_t>(h)];
        if (h == h0) break;
      }
      const KVXPolyVertex2D* low = g.from[static_cast<std::size_t>(lowest)];
      bool hole = false;
      int prev = h0;
      for (int h = g.next[static_cast<std::size_t>(h0)];; h = g.next[static_cast<std::size_t>(h)]) {
        // prev arrives at from[h]; the region runs counter-clockwise from h to
        // the reverse of prev.
        if (g.from[static_cast<std::size_t>(h)] == low) {
          const int back = prev ^ 1;
          if (back == h || iArithmetic.Orientation2D(low->GetPosition(), g.to[static_cast<std::size_t>(h)]->GetPosition(),
                                                     g.to[static_cast<std::size_t>(back)]->GetPosition()) < 0)
            hole = true;
        }
        prev = h;
        if (h == h0) break;
      }
      cycleIsHole.push_back(hole ? 1 : 0);
    }
    const int nc = static_cast<int>(cycleFirst.size());
    // Connected drawings (a cycle's holes never come from its own drawing).
    std::vector<int>& parent = w.parent;
    parent.resize(static_cast<std::size_t>(nv) + 1);
    std::iota(parent.begin(), parent.end(), 0);
    auto findRoot = [&](int v) {
      while (parent[static_cast<std::size_t>(v)] != v) {
        parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
        v = parent[static_cast<std::size_t>(v)];
      }
      return v;
    };
    for (int h = 0; h < nh; h += 2) {
      const int a = findRoot(KVXPolyPolygon2D::GetVertexIndex(g.from[static_cast<std::size_t>(h)]));
      const int b = findRoot(KVXPolyPolygon2D::GetVertexIndex(g.to[static_cast<std::size_t>(h)]));
      if (a != b) parent[static_cast<std::size_t>(a)] = b;
    }
    std::vector<int>& cycleDrawing = w.cycleDrawing;
    cycleDrawing.resize(static_cast<std::size_t>(nc));
    std::vector<long double>& cycleArea = w.cycleArea;
    cycleArea.assign(static_cast<std::size_t>(nc), 0.0L);
    for (int c = 0; c < nc; ++c)
      cycleDrawing[static_cast<std::size_t>(c)] =
          findRoot(KVXPolyPolygon2D::GetVertexIndex(g.from[static_cast<std::size_t>(cycleFirst[static_cast<std::size_t>(c)])]));
    std::vector<int>& lowVertex = w.lowVertex;
    lowVertex.assign(static_cast<std::size_t>(nc), 0);
    for (int h = 0; h < nh; ++h) {
      const int c = g.cycle[static_cast<std::size_t>(h)];
      const Point &p = g.from[static_cast<std::size_t>(h)]->GetPosition(), &q = g.to[static_cast<std::size_t>(h)]->GetPosition();
      cycleArea[static_cast<std::size_t>(c)] += static_cast<long double>(p.GetX()) * q.GetY() -
                                                static_cast<long double>(q.GetX()) * p.GetY();
      int& low = lowVertex[static_cast<std::size_t>(c)];
      const Point* lp = low ? &ioPolygon.GetVertex(low)->GetPosition() : nullptr;
      if (!lp || p.GetY() < lp->GetY() || (p.GetY() == lp->GetY() && p.GetX() < lp->GetX()))
        low = KVXPolyPolygon2D::GetVertexIndex(g.from[static_cast<std::size_t>(h)]);
    }
    // Each drawing's outer boundary goes into the smallest region of another
    // drawing around its lowest vertex: a sweep in y with a ray to the left,
    // the crossings with each region's cycle counted for parity.
    std::vector<int>& queries = w.queries;
    queries.clear();
    for (int c = 0; c < nc; ++c)
      if (cycleIsHole[static_cast<std::size_t>(c)]) queries.push_back(c);
    std::vector<int>& holeOwner = w.holeOwner;
    holeOwner.assign(static_cast<std::size_t>(nc), -1);
    std::vector<int>& edges = w.edges;
    edges.clear();
    for (int h = 0; h < nh; ++h)
      if (!cycleIsHole[static_cast<std::size_t>(g.cycle[static_cast<std::size_t>(h)])] &&
          g.from[static_cast<std::size_t>(h)]->GetPosition().GetY() != g.to[static_cast<std::size_t>(h)]->GetPosition().GetY())
        edges.push_back(h);
    auto yMin = [&](int h) {
      return std::min(g.from[static_cast<std::size_t>(h)]->GetPosition().GetY(), g.to[static_cast<std::size_t>(h)]->GetPosition().GetY());
    };
    auto yMax = [&](int h) {
      return std::max(g.from[static_cast<std::size_t>(h)]->GetPosition().GetY(), g.to[static_cast<std::size_t>(h)]->GetPosition().GetY());
    };
    if (!queries.empty() && !edges.empty()) {
      {
        std::vector<std::pair<double, int>>& keyed = w.keyed;
        keyed.resize(edges.size());
        for (std::size_t k = 0; k < edges.size(); ++k) keyed[k] = {yMin(edges[k]), edges[k]};
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t k = 0; k < edges.size(); ++k) edges[k] = keyed[k].second;
      }
      auto queryPoint = [&](int c) -> const Point& { return ioPolygon.GetVertex(lowVertex[static_cast<std::size_t>(c)])->GetPosition(); };
      std::sort(queries.begin(), queries.end(), [&](int a, int b) { return queryPoint(a).GetY() < queryPoint(b).GetY(); });
      std::vector<int>&active = w.active, &parity = w.parity, &touched = w.touched;
      active.clear();
      parity.assign(static_cast<std::size_t>(nc), 0);
      std::size_t nextEdge = 0;
      for (int q : queries) {
        const Point& p = queryPoint(q);
        while (nextEdge < edges.size() && yMin(edges[nextEdge]) <= p.GetY()) active.push_back(edges[nextEdge++]);
        touched.clear();
        for (std::size_t k = 0; k < active.size();) {
          const int h = active[k];
          if (yMax(h) <= p.GetY()) {  // passed for good: later queries are higher
            active[k] = active.back();
            active.pop_back();
            continue;
          }
          ++k;
          const int c = g.cycle[static_cast<std::size_t>(h)];
          if (cycleDrawing[static_cast<std::size_t>(c)] == cycleDrawing[static_cast<std::size_t>(q)]) continue;
          const Point* lo = &g.from[static_cast<std::size_t>(h)]->GetPosition();
          const Point* hi = &g.to[static_cast<std::size_t>(h)]->GetPosition();
          if (lo->GetY() > hi->GetY()) std::swap(lo, hi);
          // Half-open in y; the crossing lies left of p when p is right of the
          // upward bar.
          if (iArithmetic.Orientation2D(*lo, *hi, p) < 0) {
            if (!parity[static_cast<std::size_t>(c)]++) touched.push_back(c);
          }
        }
        int best = -1;
        for (int c : touched) {
          if (parity[static_cast<std::size_t>(c)] % 2 == 1 &&
              (best < 0 || std::fabs(cycleArea[static_cast<std::size_t>(c)]) < std::fabs(cycleArea[static_cast<std::size_t>(best)])))
            best = c;
          parity[static_cast<std::size_t>(c)] = 0;
        }
        holeOwner[static_cast<std::size_t>(q)] = best;
      }
    }
    auto loopOf = [&](int c) -> const std::vector<KVXPolyVertex2D*>& {
      std::vector<KVXPolyVertex2D*>& loop = w.loop;
      loop.clear();
      const int h0 = cycleFirst[static_cast<std::size_t>(c)];
      for (int h = h0;;) {
        loop.push_back(g.from[static_cast<std::size_t>(h)]);
        h = g.next[static_cast<std::size_t>(h)];
        if (h == h0) break;
      }
      return loop;
    };
    std::vector<std::vector<std::vector<KVXPolyVertex2D*>>> holesOf(static_cast<std::size_t>(nc) + 1);
    for (int c = 0; c < nc; ++c)
      if (cycleIsHole[static_cast<std::size_t>(c)]) {
        const int owner = holeOwner[static_cast<std::size_t>(c)];
        holesOf[static_cast<std::size_t>(owner < 0 ? nc : owner)].push_back(loopOf(c));
      }
    std::vector<KVXPolyFace2D*>& faceOf = w.faceOf;
    faceOf.assign(static_cast<std::size_t>(nc) + 1, nullptr);
    for (int c = 0; c < nc; ++c) {
      if (cycleIsHole[static_cast<std::size_t>(c)]) continue;
      const long rc = ioPolygon.AddFace(loopOf(c), holesOf[static_cast<std::size_t>(c)], false,
                                        faceOf[static_cast<std::size_t>(c)]);
      if (rc < 0) return rc;
    }
    if (!holesOf[static_cast<std::size_t>(nc)].empty()) {
      const long rc = ioPolygon.AddFace({}, holesOf[static_cast<std::size_t>(nc)], true, faceOf[static_cast<std::size_t>(nc)]);
      if (rc < 0) return rc;
    }
    oFaces.Reserve(nh);
    for (int h = 0; h < nh; ++h) {
      const int c = g.cycle[static_cast<std::size_t>(h)];
      int owner = c;
      if (cycleIsHole[static_cast<std::size_t>(c)]) {
        owner = holeOwner[static_cast<std::size_t>(c)];
        if (owner < 0) owner = nc;
      }
      oFaces.Set(HalfEdgeKey(KVXPolyPolygon2D::GetVertexIndex(g.from[static_cast<std::size_t>(h)]),
                             KVXPolyPolygon2D::GetVertexIndex(g.to[static_cast<std::size_t>(h)])),
                 faceOf[static_cast<std::size_t>(owner)]);
    }
    // Only small drawings keep their arrays: a large one gives them back.
    if (nh > KeptScratch) w = FaceScratch();
    return KVX_S_OK;
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
}

}  // namespace KVXPolyArrangement2D
