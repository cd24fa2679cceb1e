// Small-angle fixing of geodesic spheres of about 5K, 80K and 1.3M triangles
// (levels 4, 6 and 8) in which a tenth of the vertices were moved: half next
// to a neighbour (needles), half onto the middle of two neighbours (caps); and
// the decimate-plus operator on the same spheres, to 10% of their vertices.
// Counters: candidates per second and the candidates left afterwards.
#include <benchmark/benchmark.h>

#include <random>

#include "KVXPolyDecimatePlusOper.h"
#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXTestMeshes.h"

namespace {

kvxtest::MeshPtr SpoiledSphere(int iLevel) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(1, mesh->GetMaxVertexIndex());
  KVXRawCollint around;
  for (int i = 0; i < mesh->GetNbVertices() / 10; ++i) {
    const int v = pick(rng);
    mesh->GetVerticesAroundVertex(v, around);
    if (around.Size() < 2) continue;
    KVXMathPoint p, q, r;
    mesh->GetVertexPosition(v, p);
    mesh->GetVertexPosition(around[1], q);
    mesh->GetVertexPosition(around[2], r);
    const double s = i % 2 ? 1e-6 : 0.5;
    const KVXMathPoint& far = i % 2 ? p : r;
    mesh->SetVertexPosition(v, KVXMathPoint(q.GetX() + s * (far.GetX() - q.GetX()), q.GetY() + s * (far.GetY() - q.GetY()),
                                            q.GetZ() + s * (far.GetZ() - q.GetZ())));
  }
  return mesh;
}

int CountSmall(KVXIPolyMesh* iMesh) {
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(iMesh);
  op.SetTolerance(0.001);
  KVXRawCollint small;
  op.GetSmallAngleTriangles(small);
  return small.Size();
}

void BM_FixSmallAngleTriangles(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  long long candidates = 0;
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = SpoiledSphere(level);
    candidates += CountSmall(mesh.get());
    state.ResumeTiming();
    KVXPolyFixSmallAngleTrianglesOper op;
    op.SetMesh(mesh.get());
    op.SetTolerance(0.001);
    benchmark::DoNotOptimize(op.Run());
    state.PauseTiming();
    left = CountSmall(mesh.get());
    state.SetLabel(std::to_string(mesh->GetNbTriangles()) + " triangles after");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(candidates);
  state.counters["left"] = left;
}
BENCHMARK(BM_FixSmallAngleTriangles)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecimatePlus(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = SpoiledSphere(level);
    state.ResumeTiming();
    KVXPolyDecimatePlusOper op;
    op.SetMesh(mesh.get());
    op.SetPercentage(90);
    op.SetMinimumAngle(0.001);
    benchmark::DoNotOptimize(op.Run());
    state.PauseTiming();
    left = CountSmall(mesh.get());
    state.ResumeTiming();
  }
  state.counters["left"] = left;
}
BENCHMARK(BM_DecimatePlus)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
