#include <benchmark/benchmark.h>

#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXTestSharedMeshes.h"

namespace {

// The vertices nearest the two poles of the shared sphere: the longest paths.
void Poles(const KVXPolyMeshImpl& iMesh, int& oNorth, int& oSouth) {
  oNorth = oSouth = 0;
  double top = -2.0, bottom = 2.0;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) continue;
    if (p.GetZ() > top) top = p.GetZ(), oNorth = v;
    if (p.GetZ() < bottom) bottom = p.GetZ(), oSouth = v;
  }
}

// Icosphere levels 5, 6 and 8 (about 20K, 80K and 1.3M triangles): pole to
// pole, a search that settles every vertex; with range(1) the geodesic is
// straightened too.
void BM_Geodesic_PoleToPole(benchmark::State& state) {
  KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  int north = 0, south = 0;
  Poles(*mesh, north, south);
  int points = 0;
  for (auto _ : state) {
    KVXPolyMeshGeodesicOperator oper(mesh);
    if (state.range(1)) oper.SetComputeGeodesic();
    oper.SetUseExtendedDijkstra();
    oper.SetStartExtremity(north);
    oper.SetEndExtremity(south);
    if (oper.Run() != 0) {
      state.SkipWithError("run failed");
      return;
    }
    points = oper.GetGeodesic(nullptr).Size();
    benchmark::DoNotOptimize(oper.GetShortestPathLength());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbVertices());
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["points"] = points;
}
BENCHMARK(BM_Geodesic_PoleToPole)
    ->Args({5, 0})
    ->Args({6, 0})
    ->Args({8, 0})
    ->Args({5, 1})
    ->Args({6, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
