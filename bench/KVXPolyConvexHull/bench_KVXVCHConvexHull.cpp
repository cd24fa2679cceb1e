// The exact grid point hull alone: uniform random points in the 16-bit grid
// (few hull vertices, long outside lists early on) and points near a sphere
// (most points become vertices), 10K, 100K and 1M points. items_per_second
// counts input points; "vertices" is the size of the hull.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "KVXVCHConvexHull.h"

namespace {

std::vector<std::uint16_t> Points(int iKind, int iCount) {
  std::mt19937 rng(static_cast<unsigned>(17 + iKind));
  std::vector<std::uint16_t> xyz;
  xyz.reserve(static_cast<std::size_t>(iCount) * 3);
  for (int i = 0; i < iCount; ++i) {
    if (iKind == 0) {
      for (int k = 0; k < 3; ++k) xyz.push_back(static_cast<std::uint16_t>(rng() & 0xFFFFu));
    } else {
      const double u = static_cast<double>(rng() % (1u << 20)) / (1 << 20) * 2.0 - 1.0;
      const double t = static_cast<double>(rng() % (1u << 20)) / (1 << 20) * 6.283185307179586;
      const double r = std::sqrt(1.0 - u * u);
      xyz.push_back(static_cast<std::uint16_t>(32768 + 30000 * r * std::cos(t)));
      xyz.push_back(static_cast<std::uint16_t>(32768 + 30000 * r * std::sin(t)));
      xyz.push_back(static_cast<std::uint16_t>(32768 + 30000 * u));
    }
  }
  return xyz;
}

void BM_VCHPointHull(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const std::vector<std::uint16_t> xyz = Points(kind, count);
  const unsigned int boxMin[3] = {0u, 0u, 0u}, boxMax[3] = {65535u, 65535u, 65535u};
  int vertices = 0;
  for (auto _ : state) {
    KVXVCHConvexHull hull(count, boxMin, boxMax);
    for (int i = 0; i < count; ++i) hull.AddPoint(&xyz[static_cast<std::size_t>(i) * 3], -1, -1, 0);
    benchmark::DoNotOptimize(hull.Compute());
    vertices = hull.GetNbVertices();
  }
  state.counters["vertices"] = vertices;
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_VCHPointHull)
    ->ArgNames({"sphere", "points"})
    ->ArgsProduct({{0, 1}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);
