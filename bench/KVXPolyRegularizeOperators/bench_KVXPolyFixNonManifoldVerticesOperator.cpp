// Non-manifold vertex fixing on about 10K, 100K and 1M triangles: a chain of
// tetrahedra, each pinched to the next at one vertex (one non-manifold vertex
// per tetrahedron), and geodesic spheres of levels 5, 6 and 8 where only the
// detection runs. Meshes are made afresh, untimed, for every iteration.
#include <benchmark/benchmark.h>

#include <array>
#include <sstream>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyFixNonManifoldVerticesOperator.h"
#include "KVXTestMeshes.h"

namespace {

kvxtest::MeshPtr PinchedChain(int iTetrahedra) {
  std::vector<KVXMathPoint> p{{0, 0, 0}};
  std::vector<std::array<int, 3>> t;
  for (int k = 0; k < iTetrahedra; ++k) {
    const int apex = static_cast<int>(p.size());  // shared with the previous tetrahedron
    const int b = apex + 1;
    const double x = k;
    p.push_back({x + 0.5, 1, 0});
    p.push_back({x + 0.5, 0, 1});
    p.push_back({x + 1, 0, 0});  // the next apex
    t.push_back({apex, b, b + 2});
    t.push_back({apex, b + 1, b});
    t.push_back({apex, b + 2, b + 1});
    t.push_back({b, b + 1, b + 2});
  }
  return kvxtest::MakeMesh(p, t);
}

struct Quiet {
  std::ostringstream sink;
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&sink);
  ~Quiet() { KVXGMQOutput::GetOut().SetStream(previous); }
};

void BM_FixPinchedChain(benchmark::State& state) {
  const int nbTriangles = static_cast<int>(state.range(0));
  Quiet quiet;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = PinchedChain(nbTriangles / 4);
    quiet.sink.str("");
    state.ResumeTiming();
    KVXPolyFixNonManifoldVerticesOperator op(*mesh);
    benchmark::DoNotOptimize(op.Run());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nbTriangles);
}

void BM_DetectOnManifoldSphere(benchmark::State& state) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(static_cast<int>(state.range(0)));
  Quiet quiet;
  for (auto _ : state) {
    quiet.sink.str("");
    KVXPolyFixNonManifoldVerticesOperator op(*mesh);
    benchmark::DoNotOptimize(op.Run());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

}  // namespace

BENCHMARK(BM_FixPinchedChain)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectOnManifoldSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
