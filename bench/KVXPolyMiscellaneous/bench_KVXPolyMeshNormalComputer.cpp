// Angle-weighted vertex normals of geodesic spheres of about 20K, 80K and 1.3M
// triangles (levels 5, 6 and 8), all at once and vertex by vertex.
#include <benchmark/benchmark.h>

#include <map>

#include "KVXPolyMeshNormalComputer.h"
#include "KVXTestMeshes.h"

namespace {

// Spheres are built once per level and shared by both benchmarks; the reference into the map stays
// valid when other levels are added.
const kvxtest::MeshPtr& Sphere(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& m = cache[iLevel];
  if (!m) {
    m = kvxtest::Icosphere(iLevel);
    // The normal layer has to exist before the benchmarks below fetch it or fill it.
    m->CreateVertexNormalLayer();
  }
  return m;
}

void BM_ComputeVertexNormals(benchmark::State& state) {
  KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  // Each iteration computes the same normals again, as the positions don't change.
  for (auto _ : state) benchmark::DoNotOptimize(KVXPolyMeshNormalComputer::ComputeVertexNormals(m));
  state.SetItemsProcessed(state.iterations() * m.GetNbTriangles());
  state.counters["triangles"] = m.GetNbTriangles();
}
BENCHMARK(BM_ComputeVertexNormals)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ComputeVertexNormalOneByOne(benchmark::State& state) {
  KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  // The layers and the neighbourhood are fetched once, outside the timing, and each is released
  // after the loop.
  KVXIPolySurfaceVertexPositionConstLayer* positions = m.GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = m.GetVertexNormalLayer();
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = m.GetVertexFacetNeighborhood();
  for (auto _ : state)
    for (int v = 1; v <= m.GetMaxVertexIndex(); ++v)
      benchmark::DoNotOptimize(
          KVXPolyMeshNormalComputer::ComputeVertexNormal(m, v, *positions, *neighborhood, *normals));
  positions->Release();
  normals->Release();
  neighborhood->Release();
  // Counts vertices, while the benchmark above counts triangles. Level 5 has 20,480 triangles but
  // 10,242 vertices, so compare times and not item rates.
  state.SetItemsProcessed(state.iterations() * m.GetNbVertices());
}
BENCHMARK(BM_ComputeVertexNormalOneByOne)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
