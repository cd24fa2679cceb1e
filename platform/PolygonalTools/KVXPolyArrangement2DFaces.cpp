#include "internal/KVXPolyArrangement2D.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "KVXResult.h"

// The faces of a resolved plane graph (see internal/KVXPolyArrangement2D.h).
namespace KVXPolyArrangement2D {

using Point = KVXMathPoint2D;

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

// The calling thread's arrays, reached through a call the compiler keeps:
// a thread-local address used directly is computed again at each use.
[[gnu::noinline]] FaceScratch& ThreadFaceScratch() {
  thread_local FaceScratch scratch;
  return scratch;
}

}  // namespace

long BuildFaces(KVXPolyPolygon2D& ioPolygon, const KVXPolyExactArithmetic& iArithmetic, FaceMap& oFaces) {
  try {
    ioPolygon.RemoveAllFaces();
    oFaces.RemoveAll();
    FaceScratch& w = ThreadFaceScratch();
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
