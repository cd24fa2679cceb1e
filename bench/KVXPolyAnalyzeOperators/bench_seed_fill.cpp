/*
 * Times two seed fills that start at triangle 1 of a shared icosphere. The first makes a new
 * KVXPolySeedFillOper per iteration, so its setup is timed too; the second keeps one operator and
 * one result list for the whole loop.
 */
#include <benchmark/benchmark.h>

#include "KVXPolyBaseSeedFillOper.h"
#include "KVXPolySeedFillOper.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles, filled
// whole from one seed.
void BM_SeedFill_WholeSphere(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  for (auto _ : state) {
    KVXPolySeedFillOper oper(mesh);
    oper.SetSeedTriangle(1);
    benchmark::DoNotOptimize(oper.Run());
    benchmark::DoNotOptimize(oper.GetSeedFillTriangles().Size());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
  state.counters["triangles"] = mesh->GetNbTriangles();
}
BENCHMARK(BM_SeedFill_WholeSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The base fill with a rule that accepts every neighbour.
struct FillAll : KVXPolyBaseSeedFillOper {
  using KVXPolyBaseSeedFillOper::KVXPolyBaseSeedFillOper;
  // Both arguments are ignored, so the rule never stops the fill and its cost in the timing stays
  // minimal.
  bool OkToFill(int, int) const override { return true; }
};

void BM_BaseSeedFill_WholeSphere(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  FillAll oper(mesh);
  KVXRawCollint triangles;
  for (auto _ : state) {
    // Empties the list shared by all iterations, so that each fill starts without the triangles of
    // the previous one. This clearing is inside the measured time.
    triangles.RemoveAll();
    benchmark::DoNotOptimize(oper.Run(1, triangles));
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
  state.counters["triangles"] = mesh->GetNbTriangles();
}
BENCHMARK(BM_BaseSeedFill_WholeSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
