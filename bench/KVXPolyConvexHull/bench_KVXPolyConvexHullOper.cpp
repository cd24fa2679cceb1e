// The point hull of 1M random points in a cube, in a ball and on a sphere, and
// of the vertices of the bunny and the fandisk subdivided 0 to 2 times (the
// Loop subdivision multiplies the triangles by 4). items_per_second counts
// input points; the counter "vertices" is the size of the hull.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <string>

#include "KVXPolyConvexHullOper.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// The values double as the benchmark's first argument and as part of the cache key.
enum Shape { kCube = 0, kBall = 1, kSphere = 2 };

const KVXListValKVXMathPoint& RandomPoints(int iShape, int iCount) {
  static std::map<std::pair<int, int>, KVXListValKVXMathPoint> cache;
  auto it = cache.find({iShape, iCount});
  if (it != cache.end()) return it->second;
  // The fixed seed gives the same points in every run, so timings can be compared.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  KVXListValKVXMathPoint& points = cache[{iShape, iCount}];
  points.Reserve(iCount);
  while (points.Size() < iCount) {
    const double x = u(rng), y = u(rng), z = u(rng);
    const double r2 = x * x + y * y + z * z;
    if (iShape == kCube) {
      // Points are drawn in the cube from -1 to 1. The ball and the sphere reject draws outside
      // the unit ball, keeping about 52% of them, so the loop runs until enough are accepted
      // rather than a fixed number of times.
      points.Append(KVXMathPoint(x, y, z));
    } else if (r2 <= 1.0 && r2 > 1e-12) {
      // Scaling by 1 / sqrt(r2) puts the point on the unit sphere: (0.3, 0.4, 0) has r2 = 0.25, so
      // s = 2 and the result is (0.6, 0.8, 0). The lower bound on r2 keeps this division away from
      // zero.
      const double s = iShape == kSphere ? 1.0 / std::sqrt(r2) : 1.0;
      points.Append(KVXMathPoint(x * s, y * s, z * s));
    }
  }
  return points;
}

const KVXListValKVXMathPoint& MeshPoints(const std::string& iFile, int iLevels) {
  static std::map<std::pair<std::string, int>, KVXListValKVXMathPoint> cache;
  auto it = cache.find({iFile, iLevels});
  if (it != cache.end()) return it->second;
  // The entry is added before the file is read, so a failed load leaves an empty list that later
  // calls return without trying again. References into a std::map stay valid when other entries
  // are added.
  KVXListValKVXMathPoint& points = cache[{iFile, iLevels}];
  kvxtest::MeshPtr mesh = kvxtest::ReadOFF(std::string(KVX_TEST_DATA_DIR) + "/" + iFile);
  if (mesh && iLevels > 0) mesh = kvxtest::Subdivided(*mesh, iLevels);
  if (!mesh) return points;
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    // Vertex numbers start at 1 and may have gaps, so unused ones are skipped.
    if (mesh->IsVertex(v) && KVXSucceeded(mesh->GetVertexPosition(v, p))) points.Append(p);
  }
  return points;
}

void RunHull(benchmark::State& ioState, const KVXListValKVXMathPoint& iPoints) {
  // Fewer than four points cannot enclose a volume. This also catches the empty list of a mesh
  // that failed to load.
  if (iPoints.Size() < 4) {
    ioState.SkipWithError("no input");
    return;
  }
  int vertices = 0;
  for (auto _ : ioState) {
    KVXListValKVXMathPoint hull;
    double step = 0.0;
    if (KVXFailed(KVXPolyConvexHullOper::Compute(iPoints, hull, step))) ioState.SkipWithError("hull failed");
    vertices = hull.Size();
    benchmark::DoNotOptimize(hull);
  }
  ioState.SetItemsProcessed(ioState.iterations() * iPoints.Size());
  ioState.counters["vertices"] = vertices;
  ioState.counters["points"] = iPoints.Size();
}

void BM_PointHullRandom(benchmark::State& ioState) {
  RunHull(ioState, RandomPoints(static_cast<int>(ioState.range(0)), static_cast<int>(ioState.range(1))));
}
BENCHMARK(BM_PointHullRandom)
    ->ArgNames({"shape", "points"})
    ->Args({kCube, 1000000})
    ->Args({kBall, 1000000})
    ->Args({kSphere, 1000000})
    ->Args({kSphere, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_PointHullBunny(benchmark::State& ioState) {
  RunHull(ioState, MeshPoints("npm_bunny.off", static_cast<int>(ioState.range(0))));
}
BENCHMARK(BM_PointHullBunny)->ArgName("levels")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_PointHullFandisk(benchmark::State& ioState) {
  RunHull(ioState, MeshPoints("fandisk_large.off", static_cast<int>(ioState.range(0))));
}
BENCHMARK(BM_PointHullFandisk)->ArgName("levels")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
