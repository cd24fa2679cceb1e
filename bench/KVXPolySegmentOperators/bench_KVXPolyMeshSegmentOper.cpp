// Segmentation of fandisk_large.off (31,682 triangles) and its midpoint
// subdivisions (126,728 and 506,912 triangles), and of geodesic spheres of
// 81,920, 327,680 and 1,310,720 triangles (levels 6 to 8), from triangle 1
// with the default parameters. Counters: patches, the largest patch deviation,
// the triangles left in no patch, triangles per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include "KVXPolyMeshSegmentOper.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// Cases 0 to 2 are the file mesh subdivided that many times, and cases 3 to 5 are icospheres of
// levels 6 to 8. The cache keeps ownership, so callers must not free the returned pointer.
const KVXIPolyMesh* Mesh(int iCase) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto it = cache.find(iCase);
  if (it != cache.end()) return it->second.get();
  kvxtest::MeshPtr m;
  if (iCase < 3) {
    kvxtest::MeshPtr fandisk = kvxtest::ReadMesh(kvxtest::DataPath("fandisk_large.off"));
    m = iCase == 0 ? std::move(fandisk) : kvxtest::Subdivided(*fandisk, iCase);
  } else {
    m = kvxtest::Icosphere(iCase + 3);
  }
  return (cache[iCase] = std::move(m)).get();
}

void BM_Segment(benchmark::State& state) {
  const KVXIPolyMesh* mesh = Mesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("mesh missing");
    return;
  }
  int patches = 0, freeTriangles = 0;
  double deviation = 0.0;
  for (auto _ : state) {
    // A new partition for each iteration, so no run starts from the patches of the one before.
    KVXPolyIntegerSetPartition partition;
    KVXPolyMeshSegmentOper oper;
    oper.Set(*mesh, KVXRawCollint{1}, &partition);
    if (KVXFailed(oper.Run())) {
      state.SkipWithError("run failed");
      return;
    }
    // The statistics walk over all subsets and triangles, so they are gathered with the clock
    // stopped, while the operator that gave the propagation is still alive.
    state.PauseTiming();
    patches = freeTriangles = 0;
    deviation = 0.0;
    const KVXPolyFacetsPropagation* facets = oper.GetFacetsPropagation();
    for (int p = 1; p <= partition.GetNbSubSets(); ++p) {
      KVXPolyFacetsPatch* patch = nullptr;
      // Subset numbers can include empty ones; these are passed over before their patch is asked
      // for, and do not count as patches.
      if (partition.GetSubSetSize(p) == 0 || KVXFailed(facets->GetPatch(p, patch)) || !patch) continue;
      ++patches;
      deviation = std::max(deviation, patch->_deviation);
    }
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
      freeTriangles += mesh->IsTriangle(t) && partition.GetContainingSubSet(t) == 0;
    state.ResumeTiming();
  }
  state.counters["triangles"] = mesh->GetNbFacets();
  state.counters["patches"] = patches;
  state.counters["maxDeviation"] = deviation;
  state.counters["freeTriangles"] = freeTriangles;
  state.SetItemsProcessed(state.iterations() * mesh->GetNbFacets());
}

// Both ends of the range are included, giving six cases, each run once.
BENCHMARK(BM_Segment)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
