/*
 * Cuts faces into triangles by working on copied vertex lists first and editing the polygon last.
 * Run collects a face's outer loop and holes, BridgeHoles splices them into one closed loop, and
 * ClipEars turns that loop into corner triples. The sign LoopSign finds for the outer loop is
 * passed through both steps, so clockwise faces are cut like counter-clockwise ones. InWedge and
 * Blocks together decide whether two vertices see each other. Since a face's cut is complete
 * before its first edit, a failed cut leaves that face whole.
 */
#include "KVXPolyTriangulateOper2D.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXResult.h"

namespace {

using Point = KVXMathPoint2D;
using Loop = std::vector<KVXPolyVertex2D*>;

// Whether p lies strictly inside the wedge at o that runs from the direction
// of a, turning with iSign (1 counter-clockwise), to the direction of b.
bool InWedge(const KVXPolyExactArithmetic& iArith, const Point& o, const Point& a, const Point& b, const Point& p,
             int iSign) {
  // A clockwise wedge from a to b is the counter-clockwise one from b to a, so the cases below
  // handle one direction only.
  if (iSign < 0) return InWedge(iArith, o, b, a, p, 1);
  const int ab = iArith.Orientation2D(o, a, b);
  const int ap = iArith.Orientation2D(o, a, p), pb = iArith.Orientation2D(o, p, b);
  if (ab > 0) return ap > 0 && pb > 0;
  // The wedge is wider than a half turn, so p is inside unless it lies in the closed convex wedge
  // left over, from b to a. With o = (0,0), a = (1,0), b = (0,-1), the point (-1,0) is inside and
  // (1,-1) is not.
  if (ab < 0) return !(iArith.Orientation2D(o, b, p) >= 0 && iArith.Orientation2D(o, p, a) >= 0);
  // a and b on one line through o: a straight angle, or a spike (the full turn).
  const bool sameDirection = (a.GetX() - o.GetX()) * (b.GetX() - o.GetX()) + (a.GetY() - o.GetY()) * (b.GetY() - o.GetY()) > 0;
  if (!sameDirection) return ap > 0;
  // Around a spike every direction is inside except the spike's own. A p equal to o would also
  // pass, so callers must rule that out first.
  return !(ap == 0 && (p.GetX() - o.GetX()) * (a.GetX() - o.GetX()) + (p.GetY() - o.GetY()) * (a.GetY() - o.GetY()) > 0);
}

// Whether the segments (p, q) and (u, w) share a point other than an end of
// (p, q) met by an end of (u, w) at the same place.
bool Blocks(const KVXPolyExactArithmetic& iArith, const Point& p, const Point& q, const Point& u, const Point& w) {
  // Disjoint boxes cannot meet, which spares the four orientation signs for most distant edges;
  // boxes that merely touch go on to the exact tests.
  if (std::max(p.GetX(), q.GetX()) < std::min(u.GetX(), w.GetX()) ||
      std::max(u.GetX(), w.GetX()) < std::min(p.GetX(), q.GetX()) ||
      std::max(p.GetY(), q.GetY()) < std::min(u.GetY(), w.GetY()) ||
      std::max(u.GetY(), w.GetY()) < std::min(p.GetY(), q.GetY()))
    return false;
  const int o1 = iArith.Orientation2D(p, q, u), o2 = iArith.Orientation2D(p, q, w);
  const int o3 = iArith.Orientation2D(u, w, p), o4 = iArith.Orientation2D(u, w, q);
  auto strictlyOn = [](const Point& a, const Point& b, const Point& x) {  // x known on line ab
    if (x == a || x == b) return false;
    return std::min(a.GetX(), b.GetX()) <= x.GetX() && x.GetX() <= std::max(a.GetX(), b.GetX()) &&
           std::min(a.GetY(), b.GetY()) <= x.GetY() && x.GetY() <= std::max(a.GetY(), b.GetY());
  };
  // All four points are on one line. The last clause catches (u, w) being the same segment as (p,
  // q): no end is then strictly inside the other, yet they overlap entirely.
  if (o1 == 0 && o2 == 0) return strictlyOn(p, q, u) || strictlyOn(p, q, w) || strictlyOn(u, w, p) || strictlyOn(u, w, q) ||
                                 ((u == p || u == q) && (w == p || w == q));
  // Two ends strictly on one side of the other segment's line rule out a meeting. Past this point
  // the segments do meet, so a zero sign below names the end where it happens.
  if (o1 * o2 > 0 || o3 * o4 > 0) return false;
  // They meet at one point: harmless only when it is an end of both.
  if (o1 == 0) return strictlyOn(p, q, u) || (!(u == p) && !(u == q));
  if (o2 == 0) return strictlyOn(p, q, w) || (!(w == p) && !(w == q));
  if (o3 == 0) return !(p == u) && !(p == w);
  if (o4 == 0) return !(q == u) && !(q == w);
  return true;
}

int LoopSign(const KVXPolyExactArithmetic& iArith, const Loop& iLoop, std::vector<Point>& ioScratch) {
  ioScratch.clear();
  for (const KVXPolyVertex2D* v : iLoop) ioScratch.push_back(v->GetPosition());
  return KVXPolyArePointsTurningCCW(iArith, ioScratch.data(), static_cast<int>(ioScratch.size()));
}

// Joins each hole to the loop by a bridge from the hole's rightmost vertex
// to the nearest loop vertex that sees it. False when some hole has none.
bool BridgeHoles(const KVXPolyExactArithmetic& iArith, int iSign, std::vector<Loop> ioHoles, Loop& ioLoop) {
  // The holes come in by value, so reversing and sorting them here does not disturb the caller's
  // lists.
  std::vector<Point> scratch;
  auto rightmost = [](const Loop& h) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < h.size(); ++k) {
      const Point &p = h[k]->GetPosition(), &q = h[best]->GetPosition();
      if (p.GetX() > q.GetX() || (p.GetX() == q.GetX() && p.GetY() > q.GetY())) best = k;
    }
    return best;
  };
  // Holes must run against the outer loop, so that the face stays on the same side all along the
  // spliced loop. Holes of one or two vertices have no turning to correct.
  for (Loop& h : ioHoles)
    if (h.size() > 2 && LoopSign(iArith, h, scratch) == iSign) std::reverse(h.begin(), h.end());
  // The hole reaching furthest right is joined first. Its vertices then belong to ioLoop and can
  // serve as bridge ends for the holes further left.
  std::sort(ioHoles.begin(), ioHoles.end(), [&](const Loop& a, const Loop& b) {
    return a[rightmost(a)]->GetPosition().GetX() > b[rightmost(b)]->GetPosition().GetX();
  });
  for (std::size_t hi = 0; hi < ioHoles.size(); ++hi) {
    const Loop& hole = ioHoles[hi];
    const std::size_t m = rightmost(hole);
    const Point& M = hole[m]->GetPosition();
    const Point& hNext = hole[(m + 1) % hole.size()]->GetPosition();
    const Point& hPrev = hole[(m + hole.size() - 1) % hole.size()]->GetPosition();
    std::vector<std::size_t> candidates(ioLoop.size());
    std::iota(candidates.begin(), candidates.end(), 0);
    // The distance only orders the candidates, so its rounding can change which bridge is chosen
    // but never let a blocked one through.
    auto d2 = [&](std::size_t k) {
      const long double dx = static_cast<long double>(ioLoop[k]->GetPosition().GetX()) - M.GetX();
      const long double dy = static_cast<long double>(ioLoop[k]->GetPosition().GetY()) - M.GetY();
      return dx * dx + dy * dy;
    };
    std::sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) { return d2(a) < d2(b); });
    auto crossesAny = [&](const Point& p, const Point& q, const Loop& l) {
      for (std::size_t k = 0; k < l.size(); ++k)
        if (Blocks(iArith, p, q, l[k]->GetPosition(), l[(k + 1) % l.size()]->GetPosition())) return true;
      return false;
    };
    std::size_t chosen = ioLoop.size();
    for (std::size_t k : candidates) {
      const Point& P = ioLoop[k]->GetPosition();
      const Point& next = ioLoop[(k + 1) % ioLoop.size()]->GetPosition();
      const Point& prev = ioLoop[(k + ioLoop.size() - 1) % ioLoop.size()]->GetPosition();
      // The bridge must leave P into the face. A vertex the loop passes twice is listed at two
      // positions with different wedges, and this test picks the pass that faces M. In a
      // counter-clockwise square at corner (0,0), next (4,0) and prev (0,4) admit M = (1,1).
      if (P == M || !InWedge(iArith, P, next, prev, M, iSign)) continue;
      // The bridge must also leave the hole on its outer side. A two-vertex hole has no wedge, so
      // only a P in the direction of its own segment is refused; a single vertex refuses none.
      if (hole.size() > 2 ? !InWedge(iArith, M, hNext, hPrev, P, iSign)
                          : iArith.Orientation2D(M, hNext, P) == 0 &&
                                (P.GetX() - M.GetX()) * (hNext.GetX() - M.GetX()) + (P.GetY() - M.GetY()) * (hNext.GetY() - M.GetY()) > 0)
        continue;
      if (crossesAny(M, P, ioLoop)) continue;
      bool blocked = false;
      // Holes before hi are already part of ioLoop and were tested with it. The hole itself is
      // included, since the bridge must not cut through it.
      for (std::size_t other = hi; other < ioHoles.size() && !blocked; ++other)
        blocked = crossesAny(M, P, ioHoles[other]);
      if (blocked) continue;
      chosen = k;
      break;
    }
    if (chosen == ioLoop.size()) return false;
    Loop spliced;
    spliced.reserve(ioLoop.size() + hole.size() + 2);
    spliced.insert(spliced.end(), ioLoop.begin(), ioLoop.begin() + static_cast<std::ptrdiff_t>(chosen) + 1);
    // The walk goes from the chosen vertex to M, round the hole back to M, and returns to the
    // chosen vertex, so both bridge ends appear twice. A square with a triangular hole becomes 4 +
    // 3 + 2 = 9 entries, hence 7 triangles.
    for (std::size_t k = 0; k <= hole.size(); ++k) spliced.push_back(hole[(m + k) % hole.size()]);
    spliced.push_back(ioLoop[chosen]);
    spliced.insert(spliced.end(), ioLoop.begin() + static_cast<std::ptrdiff_t>(chosen) + 1, ioLoop.end());
    ioLoop.swap(spliced);
  }
  return true;
}

// Ear clipping of one weakly simple loop of orientation iSign; appends corner
// triples (positions in the loop). False when no ear can be found.
bool ClipEars(const KVXPolyExactArithmetic& iArith, const Loop& iLoop, int iSign, std::vector<int>& oTriangles) {
  const int n = static_cast<int>(iLoop.size());
  auto at = [&](int i) -> const Point& { return iLoop[static_cast<std::size_t>(i)]->GetPosition(); };
  auto turn = [&](int a, int b, int c) { return iArith.Orientation2D(at(a), at(b), at(c)); };
  // The loop is a linked ring of positions, so cutting an ear only relinks its neighbours.
  // Positions rather than vertices are used because a vertex may occur twice, with different
  // neighbours.
  std::vector<int> prev(static_cast<std::size_t>(n)), next(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    prev[static_cast<std::size_t>(i)] = (i + n - 1) % n;
    next[static_cast<std::size_t>(i)] = (i + 1) % n;
  }
  const int s = iSign;
  auto isEar = [&](int i) {
    const int a = prev[static_cast<std::size_t>(i)], c = next[static_cast<std::size_t>(i)];
    // Straight and reflex corners fail here, which is what keeps triangles without area out of the
    // result.
    if (turn(a, i, c) != s) return false;
    const Point &pa = at(a), &pi = at(i), &pc = at(c);
    // What lies outside the ear's box is neither in it nor on its corners.
    const double x0 = std::min({pa.GetX(), pi.GetX(), pc.GetX()}), x1 = std::max({pa.GetX(), pi.GetX(), pc.GetX()});
    const double y0 = std::min({pa.GetY(), pi.GetY(), pc.GetY()}), y1 = std::max({pa.GetY(), pi.GetY(), pc.GetY()});
    // Only positions still in the ring are visited, from the one after c up to a, so corners
    // already cut off no longer block an ear.
    for (int j = next[static_cast<std::size_t>(c)]; j != a; j = next[static_cast<std::size_t>(j)]) {
      const Point& p = at(j);
      if (p.GetX() < x0 || p.GetX() > x1 || p.GetY() < y0 || p.GetY() > y1) continue;
      const bool isA = p == pa, isI = p == pi, isC = p == pc;
      if (!isA && !isI && !isC) {
        // The triangle counts as closed: a vertex on one of its sides blocks the ear too, as
        // cutting there would leave that vertex on a triangle's edge.
        if (iArith.Orientation2D(pa, pi, p) * s >= 0 && iArith.Orientation2D(pi, pc, p) * s >= 0 &&
            iArith.Orientation2D(pc, pa, p) * s >= 0)
          return false;
        continue;
      }
      // Another pass of the loop through a corner: its bars must stay out of
      // the ear's corner there.
      for (int q : {prev[static_cast<std::size_t>(j)], next[static_cast<std::size_t>(j)]}) {
        const Point& pq = at(q);
        const int e1 = iArith.Orientation2D(pa, pi, pq) * s, e2 = iArith.Orientation2D(pi, pc, pq) * s,
                  e3 = iArith.Orientation2D(pc, pa, pq) * s;
        // At the shared corner, only the two ear sides that meet there matter. The signs must be
        // strictly positive, so a bar running along a side, such as a bridge walked back, does not
        // block the ear.
        if ((isA && e1 > 0 && e3 > 0) || (isI && e1 > 0 && e2 > 0) || (isC && e2 > 0 && e3 > 0)) return false;
      }
    }
    return true;
  };
  int remaining = n, current = 0, misses = 0;
  while (remaining > 3) {
    if (isEar(current)) {
      const int a = prev[static_cast<std::size_t>(current)], c = next[static_cast<std::size_t>(current)];
      oTriangles.insert(oTriangles.end(), {a, current, c});
      next[static_cast<std::size_t>(a)] = c;
      prev[static_cast<std::size_t>(c)] = a;
      --remaining;
      // Cutting the ear changed the corner at a, which may have become an ear itself, so the
      // search resumes there.
      current = a;
      misses = 0;
    } else {
      current = next[static_cast<std::size_t>(current)];
      // More misses than corners left means a full round without an ear, and nothing would change
      // in another round.
      if (++misses > remaining) return false;
    }
  }
  const int a = prev[static_cast<std::size_t>(current)], c = next[static_cast<std::size_t>(current)];
  // The last three corners skip isEar, so their turn is checked here. Five entries thus give two
  // ears and this final triangle.
  if (turn(a, current, c) != s) return false;
  oTriangles.insert(oTriangles.end(), {a, current, c});
  return true;
}

}  // namespace

KVXPolyTriangulateOper2D::KVXPolyTriangulateOper2D(const KVXPolyExactArithmetic& iArithmetic, void*)
    : _arithmetic(&iArithmetic) {}

KVXPolyTriangulateObserver2D* KVXPolyTriangulateOper2D::NewDefaultObserver() {
  // Short memory gives a null pointer here, not an exception.
  return new (std::nothrow) KVXPolyTriangulateObserver2D();
}

long KVXPolyTriangulateOper2D::Run(KVXPolyPolygon2D& ioPolygon, KVXPolyTriangulateObserver2D* iObserver, void*) {
  (void)_ignoreFreeVertices;
  // This runs before the face slots are counted, so the loop below works on the polygon as the
  // step leaves it. A negative code ends the run before any face is cut.
  if (_regularize) {
    const long r = _regularize->Run(ioPolygon);
    if (r < 0) return r;
  }
  try {
    // Faces made here are triangles; only the faces there were at the start
    // need cutting.
    const int slots = ioPolygon.GetFaceSlotCount();
    Loop loop;
    std::vector<Point> scratch;
    std::vector<int> triangles;
    for (int slot = 0; slot < slots; ++slot) {
      KVXPolyFace2D* face = ioPolygon.GetFaceSlot(slot);
      // Empty slots are skipped. A three-sided face with a hole still needs cutting, so the vertex
      // count alone does not exempt it.
      if (!face || face->IsHole() || (face->GetNbVertices() <= 3 && face->GetNbHoles() == 0)) continue;
      loop.clear();
      for (int i = 0; i < face->GetNbVertices(); ++i) loop.push_back(face->GetVertex(i));
      // The sign is taken before the holes are spliced in, from the outer loop alone, and then
      // governs bridging, clipping and the direction of the triangles.
      const int sign = LoopSign(*_arithmetic, loop, scratch);
      if (sign == 0) return KVX_E_FAIL;
      if (face->GetNbHoles() > 0) {
        std::vector<Loop> holes(static_cast<std::size_t>(face->GetNbHoles()));
        for (int h = 0; h < face->GetNbHoles(); ++h)
          for (int i = 0; i < face->GetHoleNbVertices(h); ++i)
            holes[static_cast<std::size_t>(h)].push_back(face->GetHoleVertex(h, i));
        if (!BridgeHoles(*_arithmetic, sign, std::move(holes), loop)) return KVX_E_FAIL;
      }
      triangles.clear();
      if (!ClipEars(*_arithmetic, loop, sign, triangles)) return KVX_E_FAIL;
      const long long attribute = face->GetAttribute();
      KVXRawCollPV corners(3);
      std::vector<KVXPolyFace2D*> made;
      for (std::size_t t = 0; t < triangles.size(); t += 3) {
        corners.RemoveAll();
        for (std::size_t k = 0; k < 3; ++k) corners.Append(loop[static_cast<std::size_t>(triangles[t + k])]);
        KVXPolyFace2D* triangle = nullptr;
        const long r = ioPolygon.AddFace(corners, triangle);
        // Removing the triangles already added for this face keeps it whole and unduplicated;
        // faces finished earlier stay cut.
        if (r < 0) {
          for (KVXPolyFace2D* f : made) ioPolygon.RemoveFace(f);
          return r;
        }
        triangle->SetAttribute(attribute);
        made.push_back(triangle);
      }
      // Observers hear of a face's triangles only once all have been added, so a face that fails
      // reports none.
      if (iObserver)
        for (KVXPolyFace2D* f : made) iObserver->ReactToNewTriangle(face, f);
      // The face goes last because the observer receives it as the source of each triangle.
      ioPolygon.RemoveFace(face);
    }
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}
