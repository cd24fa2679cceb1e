#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXTestSharedMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using AcceleratorPtr = std::unique_ptr<KVXPolyPointMeshDistanceAccelerator>;

// Meshes: icosphere levels 5, 6 and 8 (20K, 82K, 1.3M triangles); 0 stands
// for the largest real mesh (fandisk, 32K triangles).
const KVXIPolyMesh& TestMesh(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

const KVXPolyPointMeshDistanceAccelerator& TestAccelerator(int iLevel) {
  static std::map<int, AcceleratorPtr> cache;
  auto& accelerator = cache[iLevel];
  if (!accelerator) {
    const KVXIPolyMesh& mesh = TestMesh(iLevel);
    kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
    accelerator.reset(KVXPolyPointMeshDistanceAccelerator::New(mesh, *it));
  }
  return *accelerator;
}

// Near: on a random triangle, pushed off it in a random direction by up to
// iOffset box diagonals. Far (iOffset 0): 5 to 15 diagonals from the box centre.
std::vector<KVXMathPoint> Queries(const KVXIPolyMesh& iMesh, int iCount, double iOffset) {
  const bool iNear = iOffset > 0.0;
  std::mt19937 rng(iNear ? 5 : 6);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const double size = box.GetDiagonal().Norm();
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::vector<KVXMathPoint> points;
  points.reserve(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    if (iNear) {
      KVXMathPoint p[3];
      iMesh.GetTrianglePositions(triangles[1 + static_cast<int>(u(rng) * (triangles.Size() - 1))], p);
      double a = u(rng), b = u(rng);
      if (a + b > 1) a = 1 - a, b = 1 - b;
      KVXMathVector off(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      off.Normalize();
      points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + off * (iOffset * size * u(rng)));
    } else {
      KVXMathVector d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      d.Normalize();
      points.push_back(box.GetCenter() + d * (size * (5.0 + 10.0 * u(rng))));
    }
  }
  return points;
}

// Near the surface with noise: a point on a triangle drawn with probability
// proportional to its area, moved by a Gaussian of 1% of the box diagonal on
// each axis. Many land farther out than the shells above.
std::vector<KVXMathPoint> NoisyQueries(const KVXIPolyMesh& iMesh, int iCount) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  std::normal_distribution<double> noise(0.0, 0.01 * box.GetDiagonal().Norm());
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::vector<double> cumulated;
  cumulated.reserve(static_cast<std::size_t>(triangles.Size()));
  double total = 0.0;
  for (const int t : triangles) {
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(t, p);
    total += 0.5 * ((p[1] - p[0]) ^ (p[2] - p[0])).Norm();
    cumulated.push_back(total);
  }
  std::vector<KVXMathPoint> points;
  if (cumulated.empty() || !(total > 0.0)) return points;
  points.reserve(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    const auto at = std::lower_bound(cumulated.begin(), cumulated.end(), u(rng) * total);
    const int index = static_cast<int>(std::min<std::ptrdiff_t>(at - cumulated.begin(), triangles.Size() - 1));
    KVXMathPoint p[3];
    iMesh.GetTrianglePositions(triangles[index + 1], p);
    double a = u(rng), b = u(rng);
    if (a + b > 1) a = 1 - a, b = 1 - b;
    const double dx = noise(rng), dy = noise(rng), dz = noise(rng);
    points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + KVXMathVector(dx, dy, dz));
  }
  return points;
}

void BM_AcceleratorBuild(benchmark::State& state) {
  const KVXIPolyMesh& mesh = TestMesh(static_cast<int>(state.range(0)));
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
  for (auto _ : state) {
    AcceleratorPtr accelerator(KVXPolyPointMeshDistanceAccelerator::New(mesh, *it));
    benchmark::DoNotOptimize(accelerator.get());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
}
BENCHMARK(BM_AcceleratorBuild)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

void RunQueries(benchmark::State& state, double iOffset, int iCount, bool iNoisy = false) {
  const int level = static_cast<int>(state.range(0));
  const KVXIPolyMesh& mesh = TestMesh(level);
  const KVXPolyPointMeshDistanceAccelerator& accelerator = TestAccelerator(level);
  const std::vector<KVXMathPoint> points = iNoisy ? NoisyQueries(mesh, iCount) : Queries(mesh, iCount, iOffset);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  for (auto _ : state) {
    double sum = 0.0;
    for (const KVXMathPoint& p : points) {
      KVXPolyPointMeshDistance::Result r;
      distance.Run(p, accelerator, r);
      sum += r.distance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["ns_per_query"] = benchmark::Counter(static_cast<double>(iCount) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * iCount);
}

// 1M queries near the surface: within 0.1% of the box diagonal.
void BM_AcceleratorNear(benchmark::State& state) { RunQueries(state, 0.001, 1000000); }
BENCHMARK(BM_AcceleratorNear)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1M queries in a thicker shell: within 1% of the box diagonal.
void BM_AcceleratorShell(benchmark::State& state) { RunQueries(state, 0.01, 1000000); }
BENCHMARK(BM_AcceleratorShell)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1M area-weighted queries with Gaussian noise of 1% of the box diagonal.
void BM_AcceleratorNoisy(benchmark::State& state) { RunQueries(state, 0.0, 1000000, true); }
BENCHMARK(BM_AcceleratorNoisy)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100K queries far from it.
void BM_AcceleratorFar(benchmark::State& state) { RunQueries(state, 0.0, 100000); }
BENCHMARK(BM_AcceleratorFar)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The brute force on the smallest sphere, to show the gain.
void BM_BruteForceNear(benchmark::State& state) {
  const KVXIPolyMesh& mesh = TestMesh(5);
  const std::vector<KVXMathPoint> points = Queries(mesh, 200, 0.001);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
  for (auto _ : state) {
    double sum = 0.0;
    for (const KVXMathPoint& p : points) {
      KVXPolyPointMeshDistance::Result r;
      distance.Run(p, mesh, *it, r);
      sum += r.distance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["ns_per_query"] = benchmark::Counter(200 * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_BruteForceNear)->Unit(benchmark::kMillisecond);

}  // namespace
