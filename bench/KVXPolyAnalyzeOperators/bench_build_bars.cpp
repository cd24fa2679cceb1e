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

// The bars of a list of every triangle in increasing order (a whole-mesh
// decimation's list), and of the same list with its last triangle repeated,
// which gives the same table through the table of bars seen (repeat 1).
void BM_BuildBarsFromEveryTriangle(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Sphere(static_cast<int>(state.range(0)));
  KVXRawCollint triangles;
  for (int t = 1; t <= mesh.GetMaxTriangleIndex(); ++t)
    if (mesh.IsTriangle(t)) triangles.Append(t);
  if (state.range(1) != 0 && triangles.Size() > 0) triangles.Append(triangles[triangles.Size()]);
  for (auto _ : state) {
    KVXPolyBuildBarsOper op(&mesh);
    benchmark::DoNotOptimize(op.RunOnSelectedTriangles(triangles));
    benchmark::DoNotOptimize(op.GetNbBars());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["trianglesPerSecond"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * mesh.GetNbTriangles(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildBarsFromEveryTriangle)
    ->ArgNames({"level", "repeat"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);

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
