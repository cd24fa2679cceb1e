// Bar flip over geodesic spheres of about 20K, 80K and 1.3M triangles (levels
// 5, 6 and 8) whose vertices were moved along the sphere by up to half a bar
// length, with the shape-factor/valence filter (ratio 0.7) and the
// normal-angle filter (0.5 rad), as a mesh improvement pass would run it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "KVXIPolySurfaceIterators.h"
#include "KVXIPolySurfaceLayers.h"
#include "KVXPolyBarFlip.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

kvxtest::MeshPtr JitteredSphere(int iLevel) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
  const double amount = 0.5 * 1.1 / std::pow(2.0, iLevel);
  kvxtest::RefPtr<KVXIPolySurfaceVertexPositionLayer> layer{mesh->GetVertexPositionLayer()};
  kvxtest::RefPtr<KVXIPolySurfaceVertexIterator> it{mesh->GetVertexIterator()};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(-amount, amount);
  for (it->Begin(); !it->End(); ++(*it)) {
    KVXMathPoint p;
    layer->Get(it->Get(), p);
    KVXMathVector v(p.GetX() + jitter(rng), p.GetY() + jitter(rng), p.GetZ() + jitter(rng));
    v = v * (1.0 / v.Norm());
    layer->Set(it->Get(), KVXMathPoint{v.GetX(), v.GetY(), v.GetZ()});
  }
  return mesh;
}

void BM_BarFlip(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> manager{CreateTriangleShapeFactorManager<0>()};
  std::int64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = JitteredSphere(level);
    KVXPolyBarFlip op(mesh.get(), manager.get());
    op.AddShapeFactorValenceFilter(0.7, false);
    op.AddNormalAngleFilter(0.5);
    state.ResumeTiming();
    benchmark::DoNotOptimize(op.Run());
    triangles += mesh->GetNbTriangles();
  }
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BarFlip)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
