#include <benchmark/benchmark.h>

#include <map>

#include "KVXPolyCompareUtil.h"
#include "KVXTestMeshes.h"

namespace {

// Two separately generated spheres of one level: the exact test walks them to
// the end. Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles.
const KVXPolyMeshImpl& SphereOfLevel(int iLevel, int iCopy) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[2 * iLevel + iCopy];
  if (!mesh) mesh = kvxtest::Icosphere(iLevel);
  return *mesh;
}

void BM_ComparePolyMeshes(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const KVXPolyMeshImpl &first = SphereOfLevel(level, 0), &second = SphereOfLevel(level, 1);
  for (auto _ : state) benchmark::DoNotOptimize(KVXPolyCompareUtil::ComparePolyMeshes(&first, &second, 1, 1, 1));
  state.SetItemsProcessed(state.iterations() * first.GetNbTriangles());
  state.counters["triangles"] = first.GetNbTriangles();
}
BENCHMARK(BM_ComparePolyMeshes)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
