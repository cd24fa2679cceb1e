// Curves on a mesh at scale: a zigzag vertex path through every vertex of an
// open grid of about 10K, 100K and 1M triangles (n = 71, 224, 707), and
// same-triangle queries on geodesic spheres (levels 5, 6, 8).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "KVXLISTP_KVXPolyMPoint.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointTopoUtil.h"
#include "KVXTestMeshes.h"

namespace {

const kvxtest::MeshPtr& GridMesh(int iN) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& m = cache[iN];
  if (!m) m = kvxtest::Grid(iN, static_cast<double>(iN));  // spacing 1
  return m;
}

const kvxtest::MeshPtr& Sphere(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& m = cache[iLevel];
  if (!m) m = kvxtest::Icosphere(iLevel);
  return m;
}

// Row by row, alternating direction, joined by the grid's side bars.
const KVXPolyMCurve& Zigzag(int iN) {
  static std::map<int, KVXPolyMCurve> cache;
  auto it = cache.find(iN);
  if (it != cache.end()) return it->second;
  KVXPolyMeshImpl& m = *GridMesh(iN);
  KVXPolyMCurve c(&m);
  for (int j = 0; j <= iN; ++j)
    for (int k = 0; k <= iN; ++k) {
      const int i = j % 2 ? iN - k : k;
      KVXPolyMPoint p;
      p.SetVertex(j * (iN + 1) + i + 1);
      KVXMathPoint x;
      m.GetVertexPosition(j * (iN + 1) + i + 1, x);
      p.SetPosition(x);
      c.AppendPoint(p);
    }
  return cache.emplace(iN, c).first->second;
}

void GridSizes(benchmark::internal::Benchmark* b) { b->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond); }

void BM_CurveIsRegular(benchmark::State& state) {
  const KVXPolyMCurve& c = Zigzag(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(c.IsRegular());
  state.SetItemsProcessed(state.iterations() * c.GetNumPoints());
  state.counters["triangles"] = GridMesh(static_cast<int>(state.range(0)))->GetNbTriangles();
}
BENCHMARK(BM_CurveIsRegular)->Apply(GridSizes);

void BM_CurveSuperSample(benchmark::State& state) {
  const KVXPolyMCurve& c = Zigzag(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    KVXPolyMCurve copy(c);
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.SuperSample(0.4));  // two new points per bar
  }
  state.SetItemsProcessed(state.iterations() * c.GetNumPoints());
}
BENCHMARK(BM_CurveSuperSample)->Apply(GridSizes);

// The two halves of the zigzag closed into one loop (a double overlap).
void BM_CurveMergeLoopHalves(benchmark::State& state) {
  const KVXPolyMCurve& c = Zigzag(static_cast<int>(state.range(0)));
  const int n = c.GetNumPoints(), half = n / 2;
  KVXPolyMCurve first(c.GetPolyMesh()), second(c.GetPolyMesh());
  c.GetSubMeshCurve(1, half, first);
  c.GetSubMeshCurve(half, n, second);
  KVXPolyMPoint start;
  c.GetStartPoint(start);
  second.AppendPoint(start);
  for (auto _ : state) {
    state.PauseTiming();
    KVXPolyMCurve a(first);
    state.ResumeTiming();
    benchmark::DoNotOptimize(a.Merge(second));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CurveMergeLoopHalves)->Apply(GridSizes);

void BM_CurveContainsReverse(benchmark::State& state) {
  const KVXPolyMCurve& c = Zigzag(static_cast<int>(state.range(0)));
  KVXPolyMCurve reversed(c);
  reversed.Reverse();
  for (auto _ : state) benchmark::DoNotOptimize(c.Contains(reversed));
  state.SetItemsProcessed(state.iterations() * c.GetNumPoints());
}
BENCHMARK(BM_CurveContainsReverse)->Apply(GridSizes);

// Random pairs of locations on one triangle: vertex, bar and triangle kinds mixed.
void BM_SameTriangle(benchmark::State& state) {
  const KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(1, m.GetMaxTriangleIndex());
  std::vector<KVXPolyMPointTopo> p(4096), q(4096);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int t = pick(rng);
    int v[3];
    m.GetTriangle(t, v);
    switch (i % 3) {
      case 0: p[i].SetVertex(v[0]), q[i].SetVertex(v[1]); break;
      case 1: p[i].SetVertex(v[2]), q[i].SetBar(v[0], v[1]); break;
      default: p[i].SetBar(v[1], v[2]), q[i].SetBar(v[2], v[0]); break;
    }
  }
  const KVXPolyMPointTopoUtil util(&m);
  std::size_t i = 0;
  for (auto _ : state) {
    int t = 0;
    benchmark::DoNotOptimize(util.SameTriangle(p[i], q[i], t));
    i = (i + 1) % p.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SameTriangle)->Arg(5)->Arg(6)->Arg(8);

// A million pointers: appends, duplicate removal, sort.
void BM_PointerList(benchmark::State& state) {
  std::vector<KVXPolyMPoint> points(static_cast<std::size_t>(state.range(0)));
  std::mt19937 rng(2);
  std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
  for (std::size_t i = 0; i < points.size(); ++i) points[i].SetPosition(KVXMathPoint(static_cast<double>(pick(rng)), 0, 0));
  for (auto _ : state) {
    KVXListPtrKVXPolyMPoint l;
    for (std::size_t i = 0; i < points.size(); ++i) l.Append(&points[pick(rng)]);
    l.RemoveDuplicates();
    l.QuickSort([](KVXPolyMPoint* a, KVXPolyMPoint* b) {
      const double x = a->GetPosition().GetX(), y = b->GetPosition().GetX();
      return x < y ? -1 : (x > y ? 1 : 0);
    });
    benchmark::DoNotOptimize(l.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointerList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The long-list paths (duplicates, removal, intersection) over entries whose
// addresses lie 1 MiB apart, as pointers into an array of large records do:
// the counting table must spread them as well as dense addresses. The entries
// are never dereferenced.
void BM_PointerListStridedAddresses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  KVXListPtrKVXPolyMPoint entries, half;
  for (int i = 0; i < n; ++i) {
    KVXPolyMPoint* p = reinterpret_cast<KVXPolyMPoint*>((static_cast<std::uintptr_t>(i) + 1) << 20);
    entries.Append(p);
    if (i % 2 == 0) half.Append(p);
  }
  for (auto _ : state) {
    KVXListPtrKVXPolyMPoint l(entries), common;
    l.Append(entries);
    benchmark::DoNotOptimize(l.RemoveDuplicates());
    KVXListPtrKVXPolyMPoint::Intersection(l, half, common);
    benchmark::DoNotOptimize(l.Remove(half));
    benchmark::DoNotOptimize(common.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointerListStridedAddresses)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
