// Alpha-shape filtering on about 10K, 100K and 1M triangles: square grids with
// alpha just below their circumradius, so the erosion takes every triangle
// from the outer border inward (graph built once, outside the timing, as the
// filter reuses it), the graph build itself, and geodesic spheres of levels
// 5, 6 and 8 filtered everywhere with an alpha that removes about half.
#include <benchmark/benchmark.h>

#include <cmath>

#include "KVXPolyMeshAlphaShapeFilter.h"
#include "KVXTestMeshes.h"

namespace {

void BM_AlphaErodeGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kvxtest::MeshPtr mesh = kvxtest::Grid(n, n);
  KVXPolyMeshAlphaShapeFilter filter;
  filter.SetMesh(*mesh);
  for (auto _ : state) {
    KVXIPolyMesh* result = nullptr;
    benchmark::DoNotOptimize(filter.Run(std::sqrt(0.5) - 1e-9, result));
    if (result) result->Release();
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

void BM_AlphaBuildGraph(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kvxtest::MeshPtr mesh = kvxtest::Grid(n, n);
  for (auto _ : state) {
    KVXPolyMeshAlphaShapeFilter filter;
    benchmark::DoNotOptimize(filter.SetMesh(*mesh));
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

void BM_AlphaEverywhereSphere(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
  // Icosphere triangles have side about 1.1 / 2^level.
  const double alpha = 0.7 / std::pow(2.0, level);
  KVXPolyMeshAlphaShapeFilter filter;
  filter.SetOnlyFilterBorders(false);
  filter.SetMesh(*mesh);
  for (auto _ : state) {
    KVXIPolyMesh* result = nullptr;
    benchmark::DoNotOptimize(filter.Run(alpha, result));
    if (result) {
      state.counters["kept"] = result->GetNbTriangles();
      result->Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

}  // namespace

BENCHMARK(BM_AlphaErodeGrid)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaBuildGraph)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaEverywhereSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
