#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "KVXPolySelfIntersectOper.h"
#include "KVXTaskParallel.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// Tori of about 50K, 300K and 1M triangles (argument in thousands), the
// largest real mesh (0) and that mesh subdivided twice (-2, about 500K), with
// their grid and snapped positions, made once per process.
struct Gridded {
  kvxtest::MeshPtr mesh;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  std::unique_ptr<kvxtest::GriddedMeshPositions> positions;
};

const Gridded& SizedMesh(int iId) {
  static std::map<int, Gridded> cache;
  Gridded& g = cache[iId];
  if (!g.mesh) {
    if (iId == 0) {
      g.mesh = kvxtest::ReadDataMesh("fandisk_large.off");
    } else if (iId < 0) {
      g.mesh = kvxtest::Subdivided(*kvxtest::ReadDataMesh("fandisk_large.off"), -iId);
    } else {
      const int minor = iId == 50 ? 100 : (iId == 300 ? 250 : 500);
      g.mesh = kvxtest::Torus(iId * 500 / minor, minor);
    }
    g.arithmetic = kvxtest::GridArithmeticFor(*g.mesh);
    g.positions = std::make_unique<kvxtest::GriddedMeshPositions>(*g.mesh, *g.arithmetic);
  }
  return g;
}

// The whole run (its own 64^3 partition included) on 1, 4 or all workers (0).
void BM_SelfIntersectWorkers(benchmark::State& state) {
  const Gridded& g = SizedMesh(static_cast<int>(state.range(0)));
  const int workers = static_cast<int>(state.range(1));
  std::unique_ptr<KVXTaskParallel::ScopedConcurrency> limit;
  if (workers > 0) limit = std::make_unique<KVXTaskParallel::ScopedConcurrency>(workers);
  KVXPolySelfIntersectOper oper(*g.arithmetic);
  for (auto _ : state) benchmark::DoNotOptimize(oper.Run(*g.mesh, *g.positions, nullptr));
  state.counters["pairs"] = oper.GetNbIntersectingTrianglePairs();
  state.counters["degenerate"] = oper.GetNbDegenerateTriangles();
  state.counters["triangles"] = g.mesh->GetNbTriangles();
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * g.mesh->GetNbTriangles(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SelfIntersectWorkers)
    ->ArgsProduct({{50, 300, 1000, 0, -2}, {1, 4, 0}})
    ->ArgNames({"ktriangles", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
