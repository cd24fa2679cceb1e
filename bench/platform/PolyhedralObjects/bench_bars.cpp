/*
 * Times the bar table of a mesh: extracting it whole, building it side by side, looking bars up in
 * random order and removing them all. The benchmarks take their sphere from a shared mesh per
 * level and prepare their input before the timed loop. The extractor also fills the tables that
 * the lookup and removal runs work on.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBarsExtractor.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles (1.5 bars
// per triangle).
const KVXPolyMeshImpl& SphereOfLevel(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

void BM_BarsExtractor(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  int nbBars = 0;
  for (auto _ : state) {
    // The table is built and destroyed inside the loop, so its allocation and release are timed
    // too.
    KVXPolyBars bars;
    benchmark::DoNotOptimize(KVXPolyBarsExtractor::Run(mesh, bars));
    nbBars = bars.GetNbBars();
  }
  state.SetItemsProcessed(state.iterations() * nbBars);
  state.counters["bars"] = nbBars;
}
BENCHMARK(BM_BarsExtractor)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The sides of every triangle, in triangle order: each bar comes twice, the
// way a triangle-by-triangle builder would add them.
std::vector<int> SidesOf(const KVXIPolyMesh& iMesh) {
  std::vector<int> sides;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    iMesh.GetTriangle(t, v);
    for (int k = 0; k < 3; ++k) {
      sides.push_back(v[k]);
      // The modulo closes the triangle: vertices 4, 7, 9 give the pairs 4-7, 7-9 and 9-4.
      sides.push_back(v[(k + 1) % 3]);
    }
  }
  return sides;
}

void BM_BarsAddBarFromTriangles(benchmark::State& state) {
  const std::vector<int> sides = SidesOf(SphereOfLevel(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    KVXPolyBars bars;
    for (std::size_t i = 0; i < sides.size(); i += 2) benchmark::DoNotOptimize(bars.AddBar(sides[i], sides[i + 1]));
  }
  // Items are AddBar calls, three per triangle, not distinct bars.
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(sides.size() / 2));
}
BENCHMARK(BM_BarsAddBarFromTriangles)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BarsFindBarRandom(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyBars bars;
  KVXPolyBarsExtractor::Run(mesh, bars);
  std::vector<int> sides = SidesOf(mesh);
  std::vector<std::size_t> order(sides.size() / 2);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The fixed seed repeats the same order from run to run, and shuffling indices rather than sides
  // keeps the two ends of a pair together.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // Each side is asked for with its ends swapped.
  for (auto _ : state)
    for (std::size_t i : order) benchmark::DoNotOptimize(bars.FindBar(sides[2 * i + 1], sides[2 * i]));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(order.size()));
}
BENCHMARK(BM_BarsFindBarRandom)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BarsRemoveAll(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyBars full;
  KVXPolyBarsExtractor::Run(mesh, full);
  for (auto _ : state) {
    // Removal empties the table, so each iteration needs its own copy of the full one; the pause
    // keeps the copying out of the time.
    state.PauseTiming();
    KVXPolyBars bars(full);
    state.ResumeTiming();
    for (int bar = 1; bar <= bars.GetMaxBarIndex(); ++bar) benchmark::DoNotOptimize(bars.RemoveBar(bar));
  }
  state.SetItemsProcessed(state.iterations() * full.GetNbBars());
}
BENCHMARK(BM_BarsRemoveAll)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
