// Sqrt(3) refinement of geodesic spheres of about 20K, 80K and 1.3M triangles
// (levels 5, 6 and 8): the whole mesh, and a selection of every other
// triangle. The mesh is made afresh, untimed, for every iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "KVXPolyMeshSqrt3RefinementOper.h"
#include "KVXTestMeshIO.h"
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

namespace {

// Tori of about 50K, 300K and 1M triangles (argument in thousands), the
// largest real mesh (0) and that mesh subdivided twice (-2, about 500K);
// range 1 = 1 refines every other triangle only. Each iteration refines a
// fresh copy, made untimed.
void BM_Sqrt3RefineSized(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const bool selectionOnly = state.range(1) == 1;
  kvxtest::MeshPtr source;
  if (id == 0) {
    source = kvxtest::ReadDataMesh("fandisk_large.off");
  } else if (id < 0) {
    source = kvxtest::Subdivided(*kvxtest::ReadDataMesh("fandisk_large.off"), -id);
  } else {
    const int minor = id == 50 ? 100 : (id == 300 ? 250 : 500);
    source = kvxtest::Torus(id * 500 / minor, minor);
  }
  std::vector<int> selection;
  for (int t = 1; selectionOnly && t <= source->GetMaxTriangleIndex(); t += 2) selection.push_back(t);
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = kvxtest::Transformed(*source, [](const KVXMathPoint& p) { return p; });
    state.ResumeTiming();
    {
      KVXPolyMeshSqrt3RefinementOper op(*mesh);
      benchmark::DoNotOptimize(selectionOnly ? op.Run(selection) : op.Run());
    }
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = source->GetNbTriangles();
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * source->GetNbTriangles(),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Sqrt3RefineSized)
    ->ArgsProduct({{50, 300, 1000, 0, -2}, {0, 1}})
    ->ArgNames({"ktriangles", "selection"})
    ->Unit(benchmark::kMillisecond);
