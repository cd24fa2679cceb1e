// The planar polygon tools at the sizes the booleans and sections give them:
// - 100K small polygons as the retriangulation of intersected triangles makes
//   them (a triangle cut bar to bar by one to four segments): arrangement,
//   the faces on both sides of every segment, triangulation;
// - the clean and the one-face arrangement of plane sections of the bunny
//   (subdivided to about 59K, 235K and 940K triangles) and of tori of about
//   50K, 200K and 1M triangles, and the triangulation of their faces;
// - the clean and the one-face arrangement of a generated polygon of 1M
//   vertices with 1K holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "KVXHTableOfOrderedIntInt.h"
#include "KVXPolyCleanOper2D.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyPolygonOper2D.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using Point = KVXMathPoint2D;

// Segments hold indices into points, counted from 0. Points 0 to 2 are the corners, and the cuts
// come before the pieces of the boundary.
struct SmallPolygon {
  std::vector<Point> points;
  std::vector<std::pair<int, int>> segments;
};

// A grid triangle with its three corners, then per cut two points on two of
// its bars and the segment between them.
std::vector<SmallPolygon> SmallPolygons(int iCount) {
  // The fixed seed makes the same polygons in every run.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> cuts(1, 4), side(0, 2);
  std::uniform_real_distribution<double> along(0.05, 0.95);
  std::vector<SmallPolygon> out(static_cast<std::size_t>(iCount));
  const Point corners[3] = {{0, 0}, {1 << 20, 0}, {0, 1 << 20}};
  for (SmallPolygon& p : out) {
    p.points.assign(corners, corners + 3);
    // For each bar, the position along it and the index of every cut point, used below to build
    // the boundary.
    std::vector<std::vector<std::pair<double, int>>> onBar(3);
    const int n = cuts(random);
    for (int k = 0; k < n; ++k) {
      // The second bar lies one or two steps after the first, so it is never the same bar. With s0
      // = 2 and a draw of 1 it is (2 + 1 + 1) % 3 = 1.
      const int s0 = side(random), s1 = (s0 + 1 + side(random) % 2) % 3;
      int ends[2];
      for (int e = 0; e < 2; ++e) {
        const int s = e ? s1 : s0;
        // The range 0.05 to 0.95 keeps cut points away from the corners.
        const double t = along(random);
        const Point &a = corners[s], &b = corners[(s + 1) % 3];
        // Rounding makes the coordinates whole numbers between 0 and 1048576, the length of the
        // two axis-parallel bars.
        p.points.emplace_back(std::round(a.GetX() + t * (b.GetX() - a.GetX())),
                              std::round(a.GetY() + t * (b.GetY() - a.GetY())));
        ends[e] = static_cast<int>(p.points.size()) - 1;
        onBar[static_cast<std::size_t>(s)].emplace_back(t, ends[e]);
      }
      p.segments.emplace_back(ends[0], ends[1]);
    }
    // The boundary loop through the points on the bars, in order.
    for (int s = 0; s < 3; ++s) {
      auto& list = onBar[static_cast<std::size_t>(s)];
      // Sorting by position puts the points in order from corner s to the next corner; equal
      // positions fall back to the index.
      std::sort(list.begin(), list.end());
      // Chains the bar from corner to corner. With points 3 and 5 on bar 0 in that order, the
      // segments are (0, 3), (3, 5) and (5, 1); a bar without points gives the single segment (0,
      // 1).
      int from = s;
      for (const auto& [t, v] : list) {
        p.segments.emplace_back(from, v);
        from = v;
      }
      p.segments.emplace_back(from, (s + 1) % 3);
    }
  }
  return out;
}

// Arranges and triangulates each polygon in turn. The arrangement operator is new for each
// polygon, while one triangulation operator serves them all. Vertices must be added before the
// segments that refer to them, and faces can be asked for only after Run.
void BM_RetriangulateSmallPolygons(benchmark::State& state) {
  const std::vector<SmallPolygon> polygons = SmallPolygons(static_cast<int>(state.range(0)));
  const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, 0);
  KVXPolyTriangulateOper2D triangulate(grid);
  for (auto _ : state) {
    for (const SmallPolygon& p : polygons) {
      // Declared before the operator that keeps its address, so it is destroyed after it.
      KVXPolyPolygon2D polygon;
      KVXPolyPolygonOper2D oper(grid);
      oper.SetPolygon(&polygon);
      KVXRawCollPV vertices;
      oper.AddVertices(static_cast<int>(p.points.size()), p.points.data(), vertices);
      for (const auto& [a, b] : p.segments) oper.AddSegment(a, b);
      if (oper.Run() < 0) state.SkipWithError("small polygon failed");
      // As the retriangulation does: the side of each segment on its faces.
      for (const auto& [a, b] : p.segments) {
        // The direction of the pair selects the side: (a, b) asks for the face on one side and (b,
        // a) for the other. A null result, where a side has no face, is skipped.
        if (KVXPolyFace2D* f = oper.GetFace(a, b)) f->SetAttribute(1);
        if (KVXPolyFace2D* f = oper.GetFace(b, a)) f->SetAttribute(-1);
      }
      if (triangulate.Run(polygon) < 0) state.SkipWithError("small polygon failed");
      benchmark::DoNotOptimize(polygon.GetNbFaces());
    }
  }
  // An item is one polygon, so the rate is polygons per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RetriangulateSmallPolygons)->Arg(100000)->Unit(benchmark::kMillisecond);

// A planar drawing: points (entry 0 stands for no point) snapped to a grid,
// and directed segments between them.
struct Drawing {
  // Real points start at index 1, and the segments use these indices unshifted.
  std::vector<Point> points;
  std::vector<std::pair<int, int>> segments;
  // Made by Snap for these points and owned here. The unique_ptr makes a Drawing movable but not
  // copyable, so the caches below take it by move.
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
};

// Call it once all points are in. It passes the points from entry 1 on, because the 1e30
// coordinates of entry 0 would blow up the box. The arithmetic object comes back through a raw
// pointer, and the drawing takes ownership.
void Snap(Drawing& ioDrawing) {
  KVXMathBox2D box;
  KVXPolyExactArithmetic* made = nullptr;
  KVXPolyNormalizeUtils::NormalizePoints(ioDrawing.points.data() + 1, static_cast<int>(ioDrawing.points.size()) - 1,
                                         box, made);
  ioDrawing.arithmetic.reset(made);
}

// The section of a mesh by the plane z = c, oriented by its triangles.
Drawing Section(const KVXIPolyMesh& iMesh, double iHeight) {
  Drawing d;
  // Fills entry 0, so a valid point index is above 0.
  d.points.emplace_back(1e30, 1e30);
  std::unordered_map<std::uint64_t, int> onBar;
  auto point = [&](int a, int b) {
    // The smaller id goes into the high 32 bits and the larger into the low ones, so bars (7, 3)
    // and (3, 7) share a key. Both triangles at a bar then get the same point, which joins their
    // segments.
    const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint32_t>(std::max(a, b));
    auto it = onBar.find(key);
    if (it != onBar.end()) return it->second;
    KVXMathPoint p, q;
    iMesh.GetVertexPosition(a, p);
    iMesh.GetVertexPosition(b, q);
    // The heights differ, since the lambda is called only for bars with one end above the plane
    // and one not. For heights 2 and 6 and a plane at 3, t = 0.25.
    const double t = (iHeight - p.GetZ()) / (q.GetZ() - p.GetZ());
    d.points.emplace_back(p.GetX() + t * (q.GetX() - p.GetX()), p.GetY() + t * (q.GetY() - p.GetY()));
    return onBar[key] = static_cast<int>(d.points.size()) - 1;
  };
  for (int t = 1; t <= iMesh.GetMaxFacetIndex(); ++t) {
    int c[3];
    if (!iMesh.IsFacet(t) || iMesh.GetTriangle(t, c) < 0) continue;
    bool above[3];
    for (int k = 0; k < 3; ++k) {
      KVXMathPoint p;
      iMesh.GetVertexPosition(c[k], p);
      // A vertex exactly on the plane counts as below. Each triangle therefore has either no
      // crossing or exactly one downward and one upward crossing.
      above[k] = p.GetZ() > iHeight;
    }
    int from = -1, to = -1;
    for (int k = 0; k < 3; ++k) {
      const int l = (k + 1) % 3;
      // Going around the triangle, the segment starts where the border drops below the plane and
      // ends where it rises again. With only corner 0 above, it runs from bar (c0, c1) to bar (c2,
      // c0). A neighbour of the same orientation passes the shared bar the other way, so its
      // segment continues this one.
      if (above[k] && !above[l]) from = point(c[k], c[l]);
      if (!above[k] && above[l]) to = point(c[k], c[l]);
    }
    // Both stay -1 when the triangle lies wholly on one side.
    if (from > 0 && to > 0) d.segments.emplace_back(from, to);
  }
  Snap(d);
  return d;
}

// An outer circle and iHoles small circles inside it, iTotal vertices in all.
Drawing CircleWithHoles(int iTotal, int iHoles) {
  Drawing d;
  d.points.emplace_back(1e30, 1e30);
  // The outer circle gets what the holes leave: 1000000 - 16 * 1000 = 984000 vertices. The total
  // must exceed 16 per hole.
  const int perHole = 16, outer = iTotal - perHole * iHoles;
  // Appends n points on a circle and the closed loop of segments through them. A negative angle
  // step turns the holes against the outer circle.
  auto circle = [&](double cx, double cy, double r, int n, bool clockwise) {
    const int first = static_cast<int>(d.points.size());
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n * (clockwise ? -1 : 1);
      d.points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    // The remainder joins the last point back to the first.
    for (int k = 0; k < n; ++k) d.segments.emplace_back(first + k, first + (k + 1) % n);
  };
  circle(0, 0, 1000, outer, false);
  // The holes sit in a square grid of cells. For 1000 holes there are 32 cells per side, each 37.5
  // wide, and a hole radius of 12.5 leaves room between neighbours. The farthest centres are about
  // 822 from the origin, well inside the radius of 1000.
  const int side = static_cast<int>(std::ceil(std::sqrt(iHoles)));
  for (int h = 0; h < iHoles; ++h) {
    const double x = -600 + 1200.0 * (h % side + 0.5) / side, y = -600 + 1200.0 * (h / side + 0.5) / side;
    circle(x, y, 400.0 / side, perHole, true);
  }
  Snap(d);
  return d;
}

// Times the clean alone. The clean works on the table it is given, so the table is filled again
// from the drawing in each iteration with the clock stopped. The points are passed with entry 0
// included, so the segment indices need no shift.
void Clean(benchmark::State& state, const Drawing& d) {
  for (auto _ : state) {
    state.PauseTiming();
    KVXHTableOfOrderedIntInt table(static_cast<int>(d.segments.size()));
    for (const auto& [a, b] : d.segments) table.Insert(a, b);
    state.ResumeTiming();
    KVXPolyCleanOper2D clean(*d.arithmetic);
    clean.SetRemoveOppositeSegments(1);
    if (clean.Run(d.points.data(), static_cast<int>(d.points.size()), table) < 0) state.SkipWithError("clean failed");
    benchmark::DoNotOptimize(table.Size());
  }
  state.counters["segments"] = static_cast<double>(d.segments.size());
}

// Times the whole arrangement with the one-face option, including the adding of vertices and
// segments.
void Arrange(benchmark::State& state, const Drawing& d) {
  for (auto _ : state) {
    KVXPolyPolygon2D polygon;
    KVXPolyPolygonOper2D oper(*d.arithmetic);
    oper.SetPolygon(&polygon);
    oper.SetOneFaceOption(1);
    KVXRawCollPV vertices;
    // Entry 0 is left out here, so the operator counts from 0 and each segment index drops by one:
    // (1, 2) becomes (0, 1).
    oper.AddVertices(static_cast<int>(d.points.size()) - 1, d.points.data() + 1, vertices);
    for (const auto& [a, b] : d.segments) oper.AddSegment(a - 1, b - 1);
    if (oper.Run() < 0) state.SkipWithError("arrangement failed");
    benchmark::DoNotOptimize(polygon.GetNbFaces());
  }
  state.counters["segments"] = static_cast<double>(d.segments.size());
}

// Builds the drawing at the first call for a level. References to elements of an unordered_map
// survive a rehash, so earlier results stay valid when another level is added.
const Drawing& BunnySection(int iLevels) {
  static std::unordered_map<int, Drawing> cache;
  auto it = cache.find(iLevels);
  if (it == cache.end()) {
    const kvxtest::MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
    const kvxtest::MeshPtr mesh = kvxtest::Subdivided(*bunny, iLevels);
    KVXMathBox box;
    mesh->GetBoundingBox(box);
    // The plane lies at half the height of the box in z, raised by 1e-7.
    it = cache.emplace(iLevels, Section(*mesh, 0.5 * (box.GetMin().GetZ() + box.GetMax().GetZ()) + 1e-7)).first;
  }
  return it->second;
}

const Drawing& TorusSection(int iTriangles) {
  static std::unordered_map<int, Drawing> cache;
  auto it = cache.find(iTriangles);
  if (it == cache.end()) {
    // An n by n torus has 2 * n * n triangles, so the count is met only nearly: 50000 gives n =
    // 158 and 49928 triangles.
    const int n = static_cast<int>(std::lround(std::sqrt(iTriangles / 2.0)));
    const kvxtest::MeshPtr mesh = kvxtest::Torus(n, n, 3.0, 1.0);
    // The height is below the tube radius of 1, so the plane cuts the torus in two loops, near
    // radii 3.95 and 2.05.
    it = cache.emplace(iTriangles, Section(*mesh, 0.3137)).first;
  }
  return it->second;
}

const Drawing& BigPolygon() {
  // Built once at the first call and then shared by the clean and the arrangement.
  static const Drawing d = CircleWithHoles(1000000, 1000);
  return d;
}

// The faces of a section triangulated (the arrangement made outside the timing).
void Triangulate(benchmark::State& state, const Drawing& d) {
  for (auto _ : state) {
    state.PauseTiming();
    // Triangulation works on the polygon itself, so each iteration needs a newly arranged one.
    // Unlike in Arrange, the one-face option is not set.
    KVXPolyPolygon2D polygon;
    KVXPolyPolygonOper2D oper(*d.arithmetic);
    oper.SetPolygon(&polygon);
    KVXRawCollPV vertices;
    oper.AddVertices(static_cast<int>(d.points.size()) - 1, d.points.data() + 1, vertices);
    for (const auto& [a, b] : d.segments) oper.AddSegment(a - 1, b - 1);
    if (oper.Run() < 0) state.SkipWithError("arrangement failed");
    state.ResumeTiming();
    // The clock runs again from here, so creating the triangulation operator is timed with its
    // run.
    KVXPolyTriangulateOper2D triangulate(*d.arithmetic);
    if (triangulate.Run(polygon) < 0) state.SkipWithError("triangulation failed");
    benchmark::DoNotOptimize(polygon.GetNbFaces());
  }
  state.counters["segments"] = static_cast<double>(d.segments.size());
}

// The drawing is fetched as an argument, before the timed loop begins, so building it is not
// measured.
void BM_TriangulateBunnySection(benchmark::State& s) { Triangulate(s, BunnySection(static_cast<int>(s.range(0)))); }
void BM_TriangulateTorusSection(benchmark::State& s) { Triangulate(s, TorusSection(static_cast<int>(s.range(0)))); }
// For the bunny the argument is the subdivision level, for the torus the wanted number of
// triangles.
BENCHMARK(BM_TriangulateBunnySection)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateTorusSection)->Arg(50000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CleanBunnySection(benchmark::State& s) { Clean(s, BunnySection(static_cast<int>(s.range(0)))); }
void BM_ArrangeBunnySection(benchmark::State& s) { Arrange(s, BunnySection(static_cast<int>(s.range(0)))); }
void BM_CleanTorusSection(benchmark::State& s) { Clean(s, TorusSection(static_cast<int>(s.range(0)))); }
void BM_ArrangeTorusSection(benchmark::State& s) { Arrange(s, TorusSection(static_cast<int>(s.range(0)))); }
void BM_CleanPolygonWithHoles(benchmark::State& s) { Clean(s, BigPolygon()); }
void BM_ArrangePolygonWithHoles(benchmark::State& s) { Arrange(s, BigPolygon()); }
BENCHMARK(BM_CleanBunnySection)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeBunnySection)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanTorusSection)->Arg(50000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeTorusSection)->Arg(50000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPolygonWithHoles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangePolygonWithHoles)->Unit(benchmark::kMillisecond);

}  // namespace
