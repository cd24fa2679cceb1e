#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KVXPolyPointInPolyhedronOper.h"
#include "KVXTestSharedMeshes.h"

namespace {

// One test walks every triangle: the cost is the box filter over the mesh plus
// the exact predicates for the few triangles above or below the point.
// Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles; 16 random
// points in the sphere's box per iteration.
void BM_PointInPolyhedron_AllTriangles(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  const KVXPolyExactArithmetic arithmetic;
  KVXPolyPointInPolyhedronOper oper(arithmetic);
  oper.SetMesh(mesh);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-1.1, 1.1);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < 16; ++i) points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
  for (auto _ : state) {
    int sum = 0;
    for (const KVXMathPoint& p : points) sum += oper.IsInside(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()) * mesh->GetNbTriangles());
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PointInPolyhedron_AllTriangles)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
