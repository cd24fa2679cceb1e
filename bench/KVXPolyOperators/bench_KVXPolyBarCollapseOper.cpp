// Bar collapse on geodesic spheres of about 20K, 80K and 1.3M triangles
// (levels 5, 6 and 8): one collapse attempt per 16 triangles, spread over the
// mesh, with the default checks, with the self-intersection grid as well, and
// the grid's construction alone. Each attempt takes the first bar of a
// triangle still alive to its midpoint and moves the kept vertex there, as
// decimation does.
#include <benchmark/benchmark.h>

#include <cmath>

#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyCollapseIntersectionGrid.h"
#include "KVXTestMeshes.h"

namespace {

// Twice the bar length of the sphere: a fan then spans a few cells.
double CellSize(int iLevel) { return 2.0 * 1.1 / std::pow(2.0, iLevel); }

void RunCollapses(benchmark::State& state, bool iGrid) {
  const int level = static_cast<int>(state.range(0));
  std::int64_t attempts = 0, done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
    state.ResumeTiming();
    KVXPolyBarCollapseOper op(mesh.get());
    if (iGrid) op.SetCheckSelfIntersections(1, CellSize(level));
    const int maxT = mesh->GetMaxTriangleIndex();
    for (int t = 1; t <= maxT; t += 16) {
      int c[3];
      if (mesh->GetTriangle(t, c) < 0) continue;
      KVXMathPoint a, b;
      mesh->GetVertexPosition(c[0], a);
      mesh->GetVertexPosition(c[1], b);
      const KVXMathPoint target = a + 0.5 * (b - a);
      op.SetBarToCollapse(c[0], c[1], target);
      ++attempts;
      if (op.Run() >= 0) {
        mesh->SetVertexPosition(c[0], target);
        ++done;
      }
    }
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(attempts);
  state.counters["collapsed"] = benchmark::Counter(static_cast<double>(done) / state.iterations());
}

void BM_BarCollapse(benchmark::State& state) { RunCollapses(state, false); }
BENCHMARK(BM_BarCollapse)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BarCollapseWithGrid(benchmark::State& state) { RunCollapses(state, true); }
BENCHMARK(BM_BarCollapseWithGrid)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CollapseGridInitialize(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
  for (auto _ : state) {
    KVXPolyCollapseIntersectionGrid grid(mesh.get(), CellSize(level));
    benchmark::DoNotOptimize(grid.Initialize());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}
BENCHMARK(BM_CollapseGridInitialize)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
