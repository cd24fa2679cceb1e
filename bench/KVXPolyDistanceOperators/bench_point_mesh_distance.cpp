/*
 * Times point-to-mesh distance queries through a prebuilt accelerator, the building of that
 * accelerator, and a brute-force pass over the triangles for comparison. Each query benchmark
 * fetches its mesh, generates its points from it and only then enters the timed loop, so the setup
 * stays out of the figures. Accelerators used for queries are built on first use and kept in
 * static maps for later benchmarks, while the build benchmarks make a new one per iteration. One
 * family runs on the shared meshes, the other on the sized meshes with either a plain loop or a
 * parallel one.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXTaskParallel.h"
#include "KVXTestQueryPoints.h"
#include "KVXTestRefPtr.h"
#include "KVXTestSharedMeshes.h"

namespace {

using AcceleratorPtr = std::unique_ptr<KVXPolyPointMeshDistanceAccelerator>;

// Meshes: icosphere levels 5, 6 and 8 (20K, 82K, 1.3M triangles); 0 stands
// for the largest real mesh (fandisk, 32K triangles).
const KVXIPolyMesh& TestMesh(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

// Builds the accelerator on the first request for a level and returns the stored one afterwards.
// The reference stays valid because map entries do not move and none is erased. The map has no
// lock, so first requests must not come from several threads at once.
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
  // The offset also selects the mode: zero means far points, not points lying on the surface.
  const bool iNear = iOffset > 0.0;
  // Fixed seeds make each run measure the same points for a given mesh and mode.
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
      // The list is indexed from 1, hence the shift of the random index. Triangles are picked by
      // index, whatever their area.
      iMesh.GetTrianglePositions(triangles[1 + static_cast<int>(u(rng) * (triangles.Size() - 1))], p);
      double a = u(rng), b = u(rng);
      // Folds the unit square onto the triangle, so no sample is rejected: a = 0.8 and b = 0.6
      // become 0.2 and 0.4, whose sum is below 1 again.
      if (a + b > 1) a = 1 - a, b = 1 - b;
      KVXMathVector off(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      off.Normalize();
      // off has length 1 here, so the shift is at most iOffset * size. With a diagonal of 20 and
      // an offset of 0.001, the point lies within 0.02 of its triangle.
      points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + off * (iOffset * size * u(rng)));
    } else {
      KVXMathVector d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
      d.Normalize();
      // A box corner is half a diagonal from the centre, so even the nearest of these points is at
      // least 4.5 diagonals away from the box.
      points.push_back(box.GetCenter() + d * (size * (5.0 + 10.0 * u(rng))));
    }
  }
  return points;
}

void BM_AcceleratorBuild(benchmark::State& state) {
  const KVXIPolyMesh& mesh = TestMesh(static_cast<int>(state.range(0)));
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
  for (auto _ : state) {
    // The accelerator is destroyed at the end of each pass, so the time covers its release as well
    // as its construction. The iterator is made once and reused.
    AcceleratorPtr accelerator(KVXPolyPointMeshDistanceAccelerator::New(mesh, *it));
    benchmark::DoNotOptimize(accelerator.get());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
}
BENCHMARK(BM_AcceleratorBuild)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

// Shared body of the shared-mesh query benchmarks. iNoisy takes precedence over iOffset, which is
// then unused.
void RunQueries(benchmark::State& state, double iOffset, int iCount, bool iNoisy = false) {
  const int level = static_cast<int>(state.range(0));
  const KVXIPolyMesh& mesh = TestMesh(level);
  // The first benchmark to use a level builds its accelerator here, before the timed loop.
  const KVXPolyPointMeshDistanceAccelerator& accelerator = TestAccelerator(level);
  const std::vector<KVXMathPoint> points =
      iNoisy ? kvxtest::NoisyPointsNearSurface(mesh, iCount) : Queries(mesh, iCount, iOffset);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  for (auto _ : state) {
    double sum = 0.0;
    for (const KVXMathPoint& p : points) {
      KVXPolyPointMeshDistance::Result r;
      distance.Run(p, accelerator, r);
      // Summing the distances and handing the sum to DoNotOptimize keeps the compiler from
      // dropping the queries.
      sum += r.distance;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  // The inverted rate gives time per query, and the factor 1e-9 turns seconds into nanoseconds:
  // 1,000,000 queries in 0.5 s give 0.001 / 0.5 = 0.002, inverted to 500.
  state.counters["ns_per_query"] = benchmark::Counter(
      static_cast<double>(iCount) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * iCount);
}

// 1M queries near the surface: within 0.1% of the box diagonal.
void BM_AcceleratorNear(benchmark::State& state) { RunQueries(state, 0.001, 1000000); }
// A single iteration is enough, as one pass already covers a million queries.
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
  // Same mesh, seed and offset as BM_AcceleratorNear at level 5, so these are the first 200 of its
  // points and the times per query compare directly. The count 200 is repeated in the counters
  // below and must change with it.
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
  state.counters["ns_per_query"] =
      benchmark::Counter(200 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_BruteForceNear)->Unit(benchmark::kMillisecond);

// Sized meshes: see kvxtest::SizedMesh.
const KVXIPolyMesh& SizedMesh(int iCase) { return *kvxtest::SizedMesh(iCase); }

// Works like TestAccelerator but needs a map of its own: the keys are SizedMesh cases, and 0
// occurs as a key in both.
const KVXPolyPointMeshDistanceAccelerator& SizedAccelerator(int iCase) {
  static std::map<int, AcceleratorPtr> cache;
  AcceleratorPtr& accelerator = cache[iCase];
  if (!accelerator) {
    const KVXIPolyMesh& mesh = SizedMesh(iCase);
    kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
    accelerator.reset(KVXPolyPointMeshDistanceAccelerator::New(mesh, *it));
  }
  return *accelerator;
}

// One list of cases for the build and query benchmarks, so that each build time has query times
// for the same mesh.
void SizedArgs(benchmark::internal::Benchmark* b) {
  for (const int c : {50, 300, 1000, 0, 2, 51}) b->Arg(c);
}

void BM_AcceleratorBuildSized(benchmark::State& state) {
  const KVXIPolyMesh& mesh = SizedMesh(static_cast<int>(state.range(0)));
  kvxtest::RefPtr<KVXIPolyMeshTriangleIterator> it(mesh.GetTriangleIterator());
  for (auto _ : state) {
    AcceleratorPtr accelerator(KVXPolyPointMeshDistanceAccelerator::New(mesh, *it));
    benchmark::DoNotOptimize(accelerator.get());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
}
BENCHMARK(BM_AcceleratorBuildSized)->Apply(SizedArgs)->Unit(benchmark::kMillisecond);

// 1M queries of a set over a sized mesh, on one thread or on every worker
// (each worker a range of the queries).
void RunSizedQueries(benchmark::State& state, bool iNoisy, bool iParallel) {
  const int c = static_cast<int>(state.range(0));
  const KVXIPolyMesh& mesh = SizedMesh(c);
  const KVXPolyPointMeshDistanceAccelerator& accelerator = SizedAccelerator(c);
  constexpr int kCount = 1000000;
  const std::vector<KVXMathPoint> points =
      iNoisy ? kvxtest::NoisyPointsNearSurface(mesh, kCount) : kvxtest::PointsInBox(mesh, kCount);
  const KVXPolyPointMeshDistance distance(1e-3, 1e-8);
  // One slot per query, allocated up front: parallel calls write to different elements and need no
  // lock.
  std::vector<double> found(points.size());
  // Both loops run this same body, so they differ only in how the indices are handed out. The
  // result r is local to each call, and the points, accelerator and distance object are shared.
  auto one = [&](std::int64_t i) {
    KVXPolyPointMeshDistance::Result r;
    distance.Run(points[static_cast<std::size_t>(i)], accelerator, r);
    found[static_cast<std::size_t>(i)] = r.distance;
  };
  for (auto _ : state) {
    if (iParallel) {
      KVXTaskParallel::For(static_cast<std::int64_t>(points.size()), one);
    } else {
      for (std::int64_t i = 0; i < static_cast<std::int64_t>(points.size()); ++i) one(i);
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["threads"] = iParallel ? KVXTaskParallel::GetConcurrency() : 1;
  // A rate over all iterations: 1,000,000 points in 2 s give 500,000.
  state.counters["queries_per_second"] =
      benchmark::Counter(static_cast<double>(points.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

// 1M area-weighted queries with Gaussian noise of 1% of the box diagonal.
void BM_AcceleratorNoisySized(benchmark::State& state) { RunSizedQueries(state, true, false); }
// Wall time is used here as in the threaded variant, so that their rates can be compared.
BENCHMARK(BM_AcceleratorNoisySized)->Apply(SizedArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
void BM_AcceleratorNoisySizedThreads(benchmark::State& state) { RunSizedQueries(state, true, true); }
// With CPU time, the library would by default count the calling thread alone and miss the work of
// the others; wall time shows the real gain.
BENCHMARK(BM_AcceleratorNoisySizedThreads)
    ->Apply(SizedArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 1M queries uniform in the box enlarged by 10% on each side.
void BM_AcceleratorBoxSized(benchmark::State& state) { RunSizedQueries(state, false, false); }
BENCHMARK(BM_AcceleratorBoxSized)->Apply(SizedArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
void BM_AcceleratorBoxSizedThreads(benchmark::State& state) { RunSizedQueries(state, false, true); }
// Same cases, iteration count and clock as BM_AcceleratorBoxSized, so the ratio of the two rates
// is the speed-up from threads.
BENCHMARK(BM_AcceleratorBoxSizedThreads)->Apply(SizedArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
