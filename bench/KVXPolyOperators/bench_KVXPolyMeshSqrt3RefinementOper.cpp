// Sqrt(3) refinement of geodesic spheres of about 20K, 80K and 1.3M triangles
// (levels 5, 6 and 8): the whole mesh, and a selection of every other
// triangle. The mesh is made afresh, untimed, for every iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "KVXPolyMeshSqrt3RefinementOper.h"
#include "KVXTestMeshes.h"

namespace {

void Refine(benchmark::State& state, bool iSelection) {
  const int level = static_cast<int>(state.range(0));
  std::int64_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
    std::vector<int> selection;
    if (iSelection)
      for (int t = 1; t <= mesh->GetMaxTriangleIndex(); t += 2) selection.push_back(t);
    const int before = mesh->GetNbTriangles();
    state.ResumeTiming();
    {
      KVXPolyMeshSqrt3RefinementOper op(*mesh);
      benchmark::DoNotOptimize(iSelection ? op.Run(selection) : op.Run());
    }
    state.PauseTiming();
    made += mesh->GetNbTriangles() - before;
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["new_triangles"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}

void BM_Sqrt3RefineAll(benchmark::State& state) { Refine(state, false); }
void BM_Sqrt3RefineSelection(benchmark::State& state) { Refine(state, true); }

}  // namespace

BENCHMARK(BM_Sqrt3RefineAll)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt3RefineSelection)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
