#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>

#include "KVXMathTransformation.h"
#include "KVXPolyMeshDistance.h"
#include "KVXPolyMeshDistanceMin.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Meshes: icosphere levels 5, 6 and 8 (20K, 82K, 1.3M triangles); 0 stands
// for fandisk_large.off (32K triangles); -1 and -2 for npm_bunny.off
// subdivided twice and three times (59K and 235K triangles), -3 for fandisk
// subdivided twice (507K).
KVXPolyMeshImpl& Target(int iLevel) {
  if (iLevel >= 0) return *kvxtest::SharedMesh(iLevel);
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& mesh = cache[iLevel];
  if (!mesh) {
    if (iLevel == -3) {
      mesh = kvxtest::Subdivided(*kvxtest::SharedMesh(0), 2);
    } else {
      const kvxtest::MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
      mesh = kvxtest::Subdivided(*bunny, iLevel == -1 ? 2 : 3);
    }
  }
  return *mesh;
}

double MeanBar(const KVXIPolyMesh& iMesh) {
  double sum = 0.0;
  int count = 0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, p) != KVX_S_OK) continue;
    for (int k = 0; k < 3; ++k, ++count) sum += p[k].DistanceTo(p[(k + 1) % 3]);
  }
  return count ? sum / count : 0.0;
}

// A copy of the target whose vertices moved by up to a tenth of the mean bar.
KVXPolyMeshImpl& Jittered(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& mesh = cache[iLevel];
  if (!mesh) mesh = kvxtest::Jittered(Target(iLevel), 0.1 * MeanBar(Target(iLevel)), 7);
  return *mesh;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Initialize + Run of the jittered copy against its original; range(1) 1
// refines the copy to half the mean bar first.
void BM_MeshDistance(benchmark::State& state) {
  KVXPolyMeshImpl& target = Target(static_cast<int>(state.range(0)));
  KVXPolyMeshImpl& measured = Jittered(static_cast<int>(state.range(0)));
  const double limit = state.range(1) ? 0.5 * MeanBar(target) : 0.0;
  int vertices = 0;
  for (auto _ : state) {
    KVXPolyMeshDistance distance;
    distance.SetRefinementLimit(limit);
    if (distance.Initialize(&measured, &target) != KVX_S_OK || distance.Run() != KVX_S_OK) {
      state.SkipWithError("mesh distance failed");
      return;
    }
    KVXPolyMeshDistanceLayer* layer = distance.GetResult();
    vertices = layer->GetNbRecords();
    layer->Release();
  }
  state.counters["triangles"] = target.GetNbTriangles();
  state.counters["vertices"] = vertices;
  state.counters["vertices_per_s"] = benchmark::Counter(vertices, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MeshDistance)
    ->Args({5, 0})->Args({6, 0})->Args({8, 0})->Args({0, 0})->Args({-1, 0})->Args({-2, 0})->Args({-3, 0})
    ->Args({5, 1})->Args({6, 1})->Args({8, 1})->Args({0, 1})->Args({-1, 1})->Args({-2, 1})->Args({-3, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The search alone (sets and octree built once), 1M vertices queried at 8.
void BM_MeshDistanceRunOnly(benchmark::State& state) {
  KVXPolyMeshImpl& target = Target(static_cast<int>(state.range(0)));
  KVXPolyMeshImpl& measured = Jittered(static_cast<int>(state.range(0)));
  KVXPolyMeshDistance distance;
  if (distance.Initialize(&measured, &target) != KVX_S_OK) {
    state.SkipWithError("mesh distance failed");
    return;
  }
  for (auto _ : state) distance.Run();
  state.counters["ns_per_vertex"] = benchmark::Counter(measured.GetNbVertices() * 1e-9,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  state.counters["evaluations_per_vertex"] =
      static_cast<double>(distance.GetNbEvaluations()) / measured.GetNbVertices();
}
BENCHMARK(BM_MeshDistanceRunOnly)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Arg(-1)->Arg(-2)->Arg(-3)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where the second mesh is placed: beside the first with a gap of a thousandth
// of its box (range(1) 0), or moved diagonally by three quarters of its box so
// that the boxes overlap while the surfaces stay apart (range(1) 1; a sphere's
// copy then lies 0.06 radius away).
KVXMathTransformation Placement(const KVXIPolyMesh& iMesh, int iMode) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathVector size = box.GetDiagonal();
  if (iMode == 0) return KVXMathTransformation(KVXMathVector(size.GetX() * 1.001, 0.0, 0.0));
  return KVXMathTransformation(KVXMathVector(size.GetX() * 0.75, size.GetY() * 0.75, 0.0));
}

// Initialize + Run of a mesh against a placed copy of itself.
void BM_MeshDistanceMinFresh(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Target(static_cast<int>(state.range(0)));
  const KVXMathTransformation placement = Placement(mesh, static_cast<int>(state.range(1)));
  std::int64_t evaluations = 0;
  for (auto _ : state) {
    KVXPolyMeshDistanceMin engine;
    if (engine.Initialize(&mesh, &mesh, nullptr, &placement) != KVX_S_OK || engine.Run() != KVX_S_OK) {
      state.SkipWithError("minimum distance failed");
      return;
    }
    evaluations = engine.GetNbEvaluations();
    benchmark::DoNotOptimize(engine.GetMinimalDistance());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["pair_evaluations"] = static_cast<double>(evaluations);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MeshDistanceMinFresh)
    ->Args({5, 0})->Args({6, 0})->Args({8, 0})->Args({0, 0})->Args({-1, 0})->Args({-2, 0})
    ->Args({5, 1})->Args({6, 1})->Args({8, 1})->Args({0, 1})->Args({-1, 1})->Args({-2, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with both sets built once and attached to a new engine per run.
void BM_MeshDistanceMinDetached(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Target(static_cast<int>(state.range(0)));
  const KVXMathTransformation placement = Placement(mesh, static_cast<int>(state.range(1)));
  GenericDistanceMinOper_DataSet* first = KVXPolyMeshDistanceMin::BuildDetachedDataSet(&mesh, nullptr);
  GenericDistanceMinOper_DataSet* second = KVXPolyMeshDistanceMin::BuildDetachedDataSet(&mesh, &placement);
  for (auto _ : state) {
    KVXPolyMeshDistanceMin engine;
    if (engine.AttachDataSets(first, second) != KVX_S_OK || engine.Run() != KVX_S_OK) {
      state.SkipWithError("minimum distance failed");
      break;
    }
    benchmark::DoNotOptimize(engine.GetMinimalDistance());
  }
  first->Release();
  second->Release();
  state.counters["triangles"] = mesh.GetNbTriangles();
}
BENCHMARK(BM_MeshDistanceMinDetached)
    ->Args({5, 0})->Args({6, 0})->Args({8, 0})->Args({0, 0})->Args({-1, 0})->Args({-2, 0})
    ->Args({5, 1})->Args({6, 1})->Args({8, 1})->Args({0, 1})->Args({-1, 1})->Args({-2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
