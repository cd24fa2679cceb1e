/*
 * Times the degeneracy search on shared icospheres with the needle, cap and small angle checks all
 * switched on. One operator is configured before the loop, so only Run and the reading of the
 * minimum angle are measured.
 */
#include <benchmark/benchmark.h>

#include "KVXPolyDegeneraciesOper.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles, every check on.
void BM_Degeneracies_AllChecks(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  KVXPolyDegeneraciesOper oper(mesh);
  oper.CheckNeedles(true);
  oper.CheckCaps(true);
  oper.CheckSmallAngleTriangles(true);
  // Each check enabled above gets its own tolerance, and all of them are in place before the first
  // Run.
  oper.SetNeedleTolerance(1e-3);
  oper.SetCapTolerance(1e-3);
  oper.SetSmallAngleTolerance(0.9);
  for (auto _ : state) {
    benchmark::DoNotOptimize(oper.Run());
    benchmark::DoNotOptimize(oper.GetMinimumAngle());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
  state.counters["triangles"] = mesh->GetNbTriangles();
}
BENCHMARK(BM_Degeneracies_AllChecks)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
