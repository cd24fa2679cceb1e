// Bisection on geodesic spheres of about 20K, 80K and 1.3M triangles (levels
// 5, 6 and 8): local bisection refinement of every triangle (one pass) with the
// mesh bisector and with the older engine, the mesh bisector on one triangle in
// 16, and the normal flip of the whole mesh. The mesh is made afresh, untimed,
// for every iteration.
#include <benchmark/benchmark.h>

#include "KVXPolyFlipNormalOper.h"
#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXPolyMeshBisector.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXTestMeshes.h"

namespace {

void RefineAll(benchmark::State& state, bool iOlder) {
  const int level = static_cast<int>(state.range(0));
  KVXSoftwareConfiguration* configuration = new KVXSoftwareConfiguration();
  if (iOlder) KVXSetGMQLevel("bid", KVXGMQVersionLevel_SurfaceSimplification_Optimization1 - 1);
  std::int64_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
    const int before = mesh->GetNbTriangles();
    state.ResumeTiming();
    KVXPolyLocalBisectionRefineOper op(configuration);
    op.SetMesh(mesh.get());
    benchmark::DoNotOptimize(op.Run());
    state.PauseTiming();
    made += mesh->GetNbTriangles() - before;
    op.SetMesh(nullptr);
    mesh.reset();
    state.ResumeTiming();
  }
  KVXResetGMQLevel("bid");
  configuration->Release();
  state.counters["new_triangles"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}

void BM_LocalBisectionRefineAll(benchmark::State& state) { RefineAll(state, false); }
void BM_LocalBisectionRefineAllOlder(benchmark::State& state) { RefineAll(state, true); }

void BM_MeshBisectorSparse(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  std::int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = kvxtest::Icosphere(level);
    state.ResumeTiming();
    KVXPolyMeshBisector bisector;
    const int last = mesh->GetMaxTriangleIndex();
    for (int t = 1; t <= last; t += 16) {
      benchmark::DoNotOptimize(bisector.Run(*mesh, t));
      ++runs;
    }
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(runs);
}

void BM_FlipNormals(benchmark::State& state) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(static_cast<int>(state.range(0)));
  KVXPolyFlipNormalOper op;
  op.SetMesh(mesh.get());
  for (auto _ : state) benchmark::DoNotOptimize(op.Run());
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

BENCHMARK(BM_LocalBisectionRefineAll)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalBisectionRefineAllOlder)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshBisectorSparse)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipNormals)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
