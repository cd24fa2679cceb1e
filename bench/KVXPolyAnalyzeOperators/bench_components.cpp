/*
 * Times the split of a mesh into connected components, on icospheres of growing size and on one
 * mesh read from a file. Both benchmarks only pick the mesh; RunComponents holds the timed loop
 * and the counters.
 */
#include <benchmark/benchmark.h>

#include "KVXPolyAttributeDomains.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Generated meshes are kept between runs of a benchmark: only the operator is timed.
const KVXPolyMeshImpl& SphereOfLevel(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

// The operator writes its result into the domains object, so both are made anew per iteration and
// no run sees the domains of the one before. The mesh and the domains must be set before Run.
void RunComponents(benchmark::State& state, const KVXIPolyMesh& iMesh) {
  for (auto _ : state) {
    KVXPolyAttributeDomains domains(0);
    KVXPolyMeshComponentOper op;
    op.SetMesh(&iMesh);
    op.SetDomains(&domains);
    benchmark::DoNotOptimize(op.Run());
    benchmark::DoNotOptimize(domains.GetNbDomains());
  }
  state.SetItemsProcessed(state.iterations() * iMesh.GetNbTriangles());
  state.counters["triangles"] = iMesh.GetNbTriangles();
}

// Icosphere levels 5, 7 and 8: about 20K, 330K and 1.3M triangles.
void BM_Components_Icosphere(benchmark::State& state) {
  RunComponents(state, SphereOfLevel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Components_Icosphere)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Components_Fandisk(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(0);
  if (!mesh) {
    // SkipWithError only marks the benchmark as failed, so the return is needed to keep the null
    // mesh from being dereferenced below.
    state.SkipWithError("fandisk_large.off not readable");
    return;
  }
  RunComponents(state, *mesh);
}
BENCHMARK(BM_Components_Fandisk)->Unit(benchmark::kMillisecond);

}  // namespace
