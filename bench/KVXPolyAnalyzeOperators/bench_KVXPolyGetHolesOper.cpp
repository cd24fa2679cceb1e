#include <benchmark/benchmark.h>

#include <map>

#include "KVXPolyGetHolesOper.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8 (about 20K, 80K and 1.3M triangles) with one
// triangle in a hundred removed: many small holes spread over the mesh.
const KVXPolyMeshImpl& SphereWithManyHoles(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[iLevel];
  if (!mesh) {
    kvxtest::MeshPtr sphere = kvxtest::Icosphere(iLevel);
    mesh = kvxtest::SphereWithHoles(iLevel, sphere->GetNbTriangles() / 100);
  }
  return *mesh;
}

// Grids of about 10K, 100K and 1M triangles: one long outer border and a few
// square holes.
const KVXPolyMeshImpl& GridWithLongBorder(int iN) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[iN];
  if (!mesh) mesh = kvxtest::GridWithHoles(iN, 8);
  return *mesh;
}

void Run(benchmark::State& state, const KVXIPolyMesh& iMesh) {
  KVXPolyGetHolesOper oper;
  oper.SetMesh(&iMesh);
  for (auto _ : state) {
    benchmark::DoNotOptimize(oper.Run());
    benchmark::DoNotOptimize(oper.GetNbHoles());
  }
  state.SetItemsProcessed(state.iterations() * iMesh.GetNbTriangles());
  state.counters["triangles"] = iMesh.GetNbTriangles();
  state.counters["holes"] = oper.GetNbHoles();
}

void BM_GetHoles_SphereWithManyHoles(benchmark::State& state) {
  Run(state, SphereWithManyHoles(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GetHoles_SphereWithManyHoles)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_GetHoles_GridWithLongBorder(benchmark::State& state) {
  Run(state, GridWithLongBorder(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_GetHoles_GridWithLongBorder)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

// The same grids through the mesh interface alone (any other kind of mesh).
void BM_GetHoles_GridWithLongBorder_Interface(benchmark::State& state) {
  KVXPolyMeshImpl& grid = const_cast<KVXPolyMeshImpl&>(GridWithLongBorder(static_cast<int>(state.range(0))));
  const kvxtest::ForwardingMesh mesh(kvxtest::MeshPtr::Share(&grid));
  Run(state, mesh);
}
BENCHMARK(BM_GetHoles_GridWithLongBorder_Interface)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace
