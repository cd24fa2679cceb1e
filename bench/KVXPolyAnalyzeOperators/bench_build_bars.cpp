#include <benchmark/benchmark.h>

#include "KVXPolyBuildBarsOper.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8 (20K, 82K, 1.3M triangles).
KVXPolyMeshImpl& Sphere(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

void BM_BuildBars(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Sphere(static_cast<int>(state.range(0)));
  const bool excludeBoundary = state.range(1) != 0;
  for (auto _ : state) {
    KVXPolyBuildBarsOper op(&mesh);
    op.ExcludeBoundaryVertices(excludeBoundary);
    benchmark::DoNotOptimize(op.Run());
    benchmark::DoNotOptimize(op.GetNbBars());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
}
BENCHMARK(BM_BuildBars)->Args({5, 0})->Args({6, 0})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMillisecond);

// The bars around a tenth of the vertices.
void BM_BuildBarsAroundVertices(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Sphere(static_cast<int>(state.range(0)));
  KVXRawCollint vertices;
  for (int v = 1; v <= mesh.GetMaxVertexIndex(); v += 10) vertices.Append(v);
  for (auto _ : state) {
    KVXPolyBuildBarsOper op(&mesh);
    benchmark::DoNotOptimize(op.RunOnSelectedVertices(vertices));
  }
  state.counters["vertices"] = vertices.Size();
  state.SetItemsProcessed(state.iterations() * vertices.Size());
}
BENCHMARK(BM_BuildBarsAroundVertices)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
