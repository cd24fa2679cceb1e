// Curves from bars: about 10K, 100K and 1M bars of a helix given by their end
// points in shuffled order, merged under a tolerance, then chained by the
// factory into one curve.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KVXPolyCurveFromBarsConcatenator.h"

namespace {

void BM_CurveFromBars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
  std::mt19937 random(3);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<KVXMathPoint> at(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) at[static_cast<std::size_t>(k)] = KVXMathPoint(std::cos(0.01 * k), std::sin(0.01 * k), 1e-4 * k);
  const KVXCompareDoublePoints comparator(1e-9);
  for (auto _ : state) {
    KVXPolyCurveFromBarsConcatenator c(&comparator);
    for (int k : order) c.AddBar(at[static_cast<std::size_t>(k)], at[static_cast<std::size_t>(k) + 1]);
    KVXPolyBarsToPolyCurveFactory* factory = nullptr;
    c.GetCurveFactory(factory);
    std::unique_ptr<KVXPolyBarsToPolyCurveFactory> owner(factory);
    std::vector<KVXIPolyCurve*> curves;
    factory->MakeCurves(curves);
    benchmark::DoNotOptimize(curves.data());
    for (KVXIPolyCurve* curve : curves) curve->Release();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_CurveFromBars)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
