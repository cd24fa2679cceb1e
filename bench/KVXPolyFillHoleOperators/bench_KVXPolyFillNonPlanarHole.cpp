// The non-planar hole filler on a wavy closed border of n points (a circle
// whose height varies with the angle), under both measures. Time grows as n^3;
// the tables hold n(n+1)/2 entries of 4 + 2 x 8 or 4 + 32 + 8 bytes (counter "table_MB").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KVXPolyFillNonPlanarHole.h"
#include "KVXTestDiagnostics.h"

namespace {

void BM_FillNonPlanarHole(benchmark::State& ioState) {
  const int n = static_cast<int>(ioState.range(0));
  const auto measure = static_cast<KVXPolyFillNonPlanarHole::KindMeasure>(ioState.range(1));
  std::vector<KVXMathPoint> points;
  std::vector<KVXMathVector> normals;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n, b = 2.0 * M_PI * (i + 0.5) / n;
    points.emplace_back(std::cos(a), std::sin(a), 0.2 * std::sin(5 * a));
    normals.emplace_back(std::cos(b), std::sin(b), 0.5);
  }
  kvxtest::CaptureOutput quiet;
  KVXPolyFillNonPlanarHole filler;
  filler.SetBoundaryData(n, points.data(), normals.data());
  filler.SetMeasure(measure);
  for (auto _ : ioState) {
    if (KVXFailed(filler.Run())) ioState.SkipWithError("run failed");
    benchmark::DoNotOptimize(filler.GetTriangles().data());
  }
  const double entries = 0.5 * n * (n + 1.0);
  ioState.counters["table_MB"] = entries * (measure == KVXPolyFillNonPlanarHole::AreaMeasure ? 20.0 : 44.0) / 1e6;
  ioState.counters["triangles"] = static_cast<double>(filler.GetTriangles().size());
}
BENCHMARK(BM_FillNonPlanarHole)
    ->ArgNames({"n", "measure"})
    ->ArgsProduct({{50, 200, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
