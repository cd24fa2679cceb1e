/*
 * Times the closure test, the normals check, the free bars, the boundary vertices and the mass
 * properties run on icospheres. Each benchmark fetches its mesh by level before the timed loop, so
 * generating it is not measured, and passes the operator's results to DoNotOptimize so that the
 * work is not optimized away. Report then turns the iteration count into a triangle rate. The
 * closure test has two rows per level, one on the mesh class itself and one through a forwarding
 * wrapper around the same shared mesh, which can be compared directly.
 */
#include <benchmark/benchmark.h>

#include <map>

#include "KVXPolyGetBoundaryVerticesOper.h"
#include "KVXPolyGetFreeBarsOper.h"
#include "KVXPolyMassPropertiesOper.h"
#include "KVXPolyMeshNormalsChecker.h"
#include "KVXPolyMeshOpenOrCloseChecker.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Generated meshes are kept between runs of a benchmark: only the operator is
// timed. Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles.
const KVXPolyMeshImpl& SphereOfLevel(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

// The same sphere with radial vertex normals, one in a hundred reversed.
const KVXPolyMeshImpl& SphereWithNormals(int iLevel) {
  // A new map entry starts out null, so a level is generated on its first request and found on
  // later ones. The static map keeps the mesh alive, which lets the function return a plain
  // reference.
  static std::map<int, kvxtest::MeshPtr> cache;
  auto& mesh = cache[iLevel];
  if (!mesh) {
    mesh = kvxtest::Icosphere(iLevel);
    mesh->CreateVertexNormalLayer();
    KVXIPolySurfaceVertexNormalLayer* layer = mesh->GetVertexNormalLayer();
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      // Subtracting a default point turns the position into a vector, whose length is left as it
      // is. v % 100 is zero for vertices 100, 200, 300 and so on, so those get the factor -1 and 1
      // to 99 keep their direction.
      layer->Set(v, (p - KVXMathPoint()) * (v % 100 ? 1.0 : -1.0));
    }
    // Gives back the layer pointer obtained above once every normal is set.
    layer->Release();
  }
  return *mesh;
}

// Call this after the timed loop, when the iteration count is final: 10 iterations over 20K
// triangles count as 200K items.
void Report(benchmark::State& state, const KVXIPolyMesh& iMesh) {
  state.SetItemsProcessed(state.iterations() * iMesh.GetNbTriangles());
  state.counters["triangles"] = iMesh.GetNbTriangles();
}

void BM_IsMeshClosed_Counting(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMeshOpenOrCloseChecker checker;
  for (auto _ : state) {
    int counter = 0;
    benchmark::DoNotOptimize(checker.IsMeshClosed(mesh, &counter));
    benchmark::DoNotOptimize(counter);
  }
  Report(state, mesh);
}
BENCHMARK(BM_IsMeshClosed_Counting)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The same count through the mesh interface alone (any other kind of mesh).
void BM_IsMeshClosed_Counting_Interface(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const kvxtest::ForwardingMesh mesh(kvxtest::MeshPtr::Share(kvxtest::SharedMesh(level)));
  KVXPolyMeshOpenOrCloseChecker checker;
  for (auto _ : state) {
    int counter = 0;
    benchmark::DoNotOptimize(checker.IsMeshClosed(mesh, &counter));
    benchmark::DoNotOptimize(counter);
  }
  Report(state, mesh);
}
BENCHMARK(BM_IsMeshClosed_Counting_Interface)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_NormalsCheck(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereWithNormals(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Made anew in each iteration so that every check fills empty sets; building and destroying
    // them is therefore part of the measured time.
    KVXSetOfInt vertices, triangles;
    benchmark::DoNotOptimize(KVXPolyMeshNormalsChecker::Check(mesh, vertices, triangles, 0.0));
    benchmark::DoNotOptimize(vertices.Size());
  }
  Report(state, mesh);
}
BENCHMARK(BM_NormalsCheck)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_FreeBars(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyGetFreeBarsOper oper(&mesh);
  for (auto _ : state) {
    // The lists are fresh for each run, while the operator is bound to the mesh once, outside the
    // loop.
    KVXRawCollint firsts, seconds, triangles;
    benchmark::DoNotOptimize(oper.Run(firsts, seconds, &triangles));
  }
  Report(state, mesh);
}
BENCHMARK(BM_FreeBars)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BoundaryVertices(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyGetBoundaryVerticesOper oper(&mesh);
  for (auto _ : state) {
    KVXRawCollint vertices;
    benchmark::DoNotOptimize(oper.Run(vertices));
  }
  Report(state, mesh);
}
BENCHMARK(BM_BoundaryVertices)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Centroid(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = SphereOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMassPropertiesOper oper;
  oper.SetMesh(&mesh);
  for (auto _ : state) benchmark::DoNotOptimize(oper.Run());
  Report(state, mesh);
}
BENCHMARK(BM_Centroid)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
