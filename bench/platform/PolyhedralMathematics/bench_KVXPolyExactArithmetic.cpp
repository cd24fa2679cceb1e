// Exact predicates and the triangle intersector: Orientation3D on grid points
// (integer path) and on the same points through the floating arithmetic
// (filter), on nearly coplanar sets (exact fallback), against a plain double
// determinant; the triangle intersector on random near pairs.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXTestMeshes.h"

namespace {

using P = KVXMathPoint;

constexpr int kSets = 1 << 16;

const KVXPolyExactArithmetic& Grid() {
  static const KVXPolyExactArithmetic grid(KVXPolyExactArithmetic::GridMode, -22);  // coordinates up to 4
  return grid;
}

// Four grid points per set; with iCoplanar the fourth lies on the plane of the
// first three, or one grid step off it.
const std::vector<P>& PointSets(bool iCoplanar) {
  static std::vector<P> sets[2];
  std::vector<P>& s = sets[iCoplanar ? 1 : 0];
  if (s.empty()) {
    std::mt19937_64 rng(iCoplanar ? 2 : 1);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2), nudge(-1, 1);
    const double h = Grid().GetGridStep();
    for (int i = 0; i < kSets; ++i) {
      P p[4];
      for (P& q : p) {
        q = P(coord(rng), coord(rng), coord(rng));
        Grid().Normalize(q);
      }
      if (iCoplanar) {
        p[3] = p[0] + (p[1] - p[0]) * small(rng) + (p[2] - p[0]) * small(rng);
        p[3].SetZ(p[3].GetZ() + nudge(rng) * h);
      }
      s.insert(s.end(), p, p + 4);
    }
  }
  return s;
}

int PlainOrientation(const P& a, const P& b, const P& c, const P& d) {
  const double v = ((b - a) ^ (c - a)) * (d - a);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

void BM_PlainDoubleDeterminant(benchmark::State& state) {
  const std::vector<P>& s = PointSets(state.range(0) != 0);
  int i = 0, sum = 0;
  for (auto _ : state) {
    const P* p = &s[4 * i];
    sum += PlainOrientation(p[0], p[1], p[2], p[3]);
    i = (i + 1) & (kSets - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_Orientation3DGrid(benchmark::State& state) {
  const std::vector<P>& s = PointSets(state.range(0) != 0);
  const KVXPolyExactArithmetic& a = Grid();
  int i = 0, sum = 0;
  for (auto _ : state) {
    const P* p = &s[4 * i];
    sum += a.Orientation3D(p[0], p[1], p[2], p[3]);
    i = (i + 1) & (kSets - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_Orientation3DFloating(benchmark::State& state) {
  const std::vector<P>& s = PointSets(state.range(0) != 0);
  const KVXPolyExactArithmetic a;
  int i = 0, sum = 0;
  for (auto _ : state) {
    const P* p = &s[4 * i];
    sum += a.Orientation3D(p[0], p[1], p[2], p[3]);
    i = (i + 1) & (kSets - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Argument: 0 random points, 1 nearly coplanar sets.
BENCHMARK(BM_PlainDoubleDeterminant)->Arg(0)->Arg(1);
BENCHMARK(BM_Orientation3DGrid)->Arg(0)->Arg(1);
BENCHMARK(BM_Orientation3DFloating)->Arg(0)->Arg(1);

// Pairs of small triangles placed near each other (about a third of them
// touch or cross), snapped to the grid.
const std::vector<P>& NearPairs() {
  static std::vector<P> pairs;
  if (pairs.empty()) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> centre(-1.0, 1.0), offset(-0.02, 0.02);
    for (int i = 0; i < kSets; ++i) {
      const P c(centre(rng), centre(rng), centre(rng));
      for (int k = 0; k < 6; ++k) {
        P q(c.GetX() + offset(rng), c.GetY() + offset(rng), c.GetZ() + offset(rng));
        Grid().Normalize(q);
        pairs.push_back(q);
      }
    }
  }
  return pairs;
}

void RunIntersector(benchmark::State& state, const KVXPolyExactArithmetic& iArithmetic) {
  const std::vector<P>& s = NearPairs();
  KVXPolyTriangleIntersector intersector(iArithmetic);
  int i = 0, sum = 0, touching = 0;
  for (auto _ : state) {
    const P* p = &s[6 * i];
    const int code = intersector.Intersect(p, p + 3);
    sum += code;
    touching += code > 0;
    i = (i + 1) & (kSets - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["touching"] = static_cast<double>(touching) / static_cast<double>(state.iterations());
}

void BM_TriangleIntersectorGrid(benchmark::State& state) { RunIntersector(state, Grid()); }
void BM_TriangleIntersectorFloating(benchmark::State& state) { RunIntersector(state, KVXPolyExactArithmetic()); }
BENCHMARK(BM_TriangleIntersectorGrid);
BENCHMARK(BM_TriangleIntersectorFloating);

// The shared-bar form over every bar of a geodesic sphere snapped to its
// grid (the collapse check's test of two triangles around a bar): levels 5, 6
// and 8, about 20K, 80K and 1.3M triangles.
struct BarPairs {
  KVXPolyExactArithmetic* arithmetic = nullptr;
  std::vector<P> positions;   // index = vertex - 1
  std::vector<int> quads;     // p, q, r0, r1 per bar (0-based vertices)
};

const BarPairs& SphereBarPairs(int iLevel) {
  static std::map<int, BarPairs> cache;
  BarPairs& b = cache[iLevel];
  if (!b.quads.empty()) return b;
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
  KVXMathBox box;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    P p;
    mesh->GetVertexPosition(v, p);
    b.positions.push_back(p);
    box.AddInside(p);
  }
  KVXPolyNormalizeUtils::NormalizeBoundingBox(box, b.arithmetic);
  for (P& p : b.positions) b.arithmetic->Normalize(p);
  std::unordered_map<long long, std::pair<int, int>> open;  // bar -> (third vertex, a)
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
    int tv[3];
    mesh->GetTriangle(t, tv);
    for (int k = 0; k < 3; ++k) {
      const int a = tv[k] - 1, c = tv[(k + 1) % 3] - 1, r = tv[(k + 2) % 3] - 1;
      const long long key = static_cast<long long>(std::min(a, c)) << 32 | std::max(a, c);
      auto it = open.find(key);
      if (it == open.end()) {
        open.emplace(key, std::make_pair(r, a));
      } else {
        const int first = it->second.second;
        b.quads.insert(b.quads.end(), {first, first == a ? c : a, it->second.first, r});
        open.erase(it);
      }
    }
  }
  return b;
}

void BM_SharedBarPairsOfSphere(benchmark::State& state) {
  const BarPairs& b = SphereBarPairs(static_cast<int>(state.range(0)));
  KVXPolyTriangleIntersector intersector(*b.arithmetic);
  const std::size_t n = b.quads.size() / 4;
  int folded = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      const int* q = &b.quads[4 * i];
      folded += intersector.Intersect(b.positions[q[0]], b.positions[q[1]], b.positions[q[2]], b.positions[q[3]]) > 2;
    }
  }
  benchmark::DoNotOptimize(folded);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(n));
  state.counters["bars"] = static_cast<double>(n);
}
BENCHMARK(BM_SharedBarPairsOfSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
