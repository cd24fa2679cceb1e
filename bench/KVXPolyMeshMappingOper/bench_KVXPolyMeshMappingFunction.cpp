// Mapping function: locations with and without Lock, and each stream form
// (bytes per vertex, vertices per second each way). Meshes: fandisk (32K
// triangles) and once subdivided (127K), the bunny subdivided four times
// (940K), each mapped onto its projection on xy; and cut-open cylinders of 10K,
// 100K and 1M triangles mapped onto their unrolled image (seams).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXMathStream.h"
#include "KVXPolyMeshMappingFunction.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Diagnostics would flood the benchmark's output.
struct Silence {
  // A stream built on a null buffer starts in the bad state, so whatever is written to it is
  // dropped without being formatted.
  std::ostream sink{nullptr};
  // Both diagnostic streams keep pointing at this object's own member and are not put back, so the
  // object has to live as long as diagnostics may be written. TestPair holds it as a static for
  // that reason.
  Silence() {
    KVXGMQOutput::GetOut().SetStream(&sink);
    KVXGMQOutput::GetStatus().SetStream(&sink);
  }
};

// Domain mesh first, image mesh second, in the order the mapping function's constructor takes
// them.
struct Pair {
  MeshPtr mesh0, mesh1;
};

// Projects onto the plane z = 0. Subdividing zero times serves as a copy, so the source mesh keeps
// its heights.
MeshPtr Flattened(const KVXIPolyMesh& iMesh) {
  MeshPtr flat = kvxtest::Subdivided(iMesh, 0);
  for (int v = 1; v <= flat->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    // Indices without a vertex make GetVertexPosition return a negative code and are passed over.
    if (flat->GetVertexPosition(v, p) >= 0) flat->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetY(), 0.0));
  }
  return flat;
}

// 0..2: fandisk, fandisk x 4, bunny x 256; 10..12: cylinders of 10K, 100K, 1M triangles.
const Pair& TestPair(int iCase) {
  // Built once, on the first call, before any mesh is read or generated.
  static Silence silence;
  static std::map<int, Pair> cache;
  // A new case starts as an empty pair, which the null test below detects. References into a
  // std::map survive later insertions, so a returned pair stays valid while other cases are added.
  Pair& pair = cache[iCase];
  if (!pair.mesh0) {
    if (iCase < 10) {
      MeshPtr base = kvxtest::ReadDataMesh(iCase == 2 ? "npm_bunny.off" : "fandisk_large.off");
      // Each level splits a triangle into four: one level takes fandisk from 32K to 127K, and four
      // levels multiply the bunny by 256.
      pair.mesh0 = kvxtest::Subdivided(*base, iCase == 0 ? 0 : iCase == 1 ? 1 : 4);
      pair.mesh1 = Flattened(*pair.mesh0);
    } else {
      // Two triangles per cell give 2 x 100 x 50 = 10,000, 2 x 320 x 156 = 99,840 and 2 x 1000 x
      // 500 = 1,000,000.
      const int around = iCase == 10 ? 100 : iCase == 11 ? 320 : 1000;
      const int along = iCase == 10 ? 50 : iCase == 11 ? 156 : 500;
      pair.mesh0 = kvxtest::CutCylinder(around, along, 3.0);
      pair.mesh1 = kvxtest::CutCylinder(around, along, 3.0, true);
    }
  }
  return pair;
}

// Picks triangles by index rather than by area, so finely meshed regions get more points. The
// fixed seed gives the same points for the same mesh and count on each run.
std::vector<KVXMathPoint> NearPoints(const KVXIPolyMesh& iMesh, int iCount) {
  std::mt19937 rng(32);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KVXRawCollint triangles;
  iMesh.GetTriangles(triangles);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < iCount; ++i) {
    KVXMathPoint p[3];
    // Entry 0 of the collection is skipped. With a size of 5, the random factor spans 0 to 4,
    // which truncates to 0..3 and so picks entries 1..4.
    iMesh.GetTrianglePositions(triangles[1 + static_cast<int>(u(rng) * (triangles.Size() - 1))], p);
    double a = u(rng), b = u(rng);
    // Folds the far half of the parallelogram back into the triangle: a = 0.8, b = 0.7 becomes 0.2
    // and 0.3. Without it, about half the points would fall outside.
    if (a + b > 1) a = 1 - a, b = 1 - b;
    // The constant shift, about 0.0024 long, keeps queries from being exact points of the triangle
    // they were drawn from.
    points.push_back(p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b + KVXMathVector(0.001, -0.002, 0.001));
  }
  return points;
}

void BM_EvalLocked(benchmark::State& state) {
  const Pair& pair = TestPair(static_cast<int>(state.range(0)));
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(pair.mesh0.get(), pair.mesh1.get(), nullptr);
  // Locking happens before the timed loop, so its cost is not part of the measured evaluations.
  f->Lock();
  const std::vector<KVXMathPoint> points = NearPoints(*pair.mesh0, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    int images = 0;
    for (const KVXMathPoint& p : points) {
      int count = 0;
      // Eval hands back an array that the caller frees. Starting from null lets the delete[] below
      // run whatever Eval returned.
      KVXMathPoint* out = nullptr;
      if (f->Eval(p, count, out) == 0) images += count;
      delete[] out;
    }
    benchmark::DoNotOptimize(images);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
  state.counters["triangles"] = pair.mesh0->GetNbTriangles();
  f->Release();
}
// A single iteration is enough, as it already evaluates a million points.
BENCHMARK(BM_EvalLocked)
    ->Args({0, 1000000})->Args({1, 1000000})->Args({2, 1000000})
    ->Args({10, 1000000})->Args({11, 1000000})->Args({12, 1000000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EvalUnlocked(benchmark::State& state) {
  const Pair& pair = TestPair(static_cast<int>(state.range(0)));
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(pair.mesh0.get(), pair.mesh1.get(), nullptr);
  // A thousand points instead of the million of the locked case; items per second still makes the
  // two comparable.
  const std::vector<KVXMathPoint> points = NearPoints(*pair.mesh0, 1000);
  for (auto _ : state)
    for (const KVXMathPoint& p : points) {
      KVXMathPoint out;
      benchmark::DoNotOptimize(f->Eval(p, out));
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
  f->Release();
}
BENCHMARK(BM_EvalUnlocked)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Write(benchmark::State& state) {
  const Pair& pair = TestPair(static_cast<int>(state.range(0)));
  const int version = static_cast<int>(state.range(1));
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(pair.mesh0.get(), pair.mesh1.get(), nullptr);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh stream for each iteration keeps the length to that of one write. The version has to
    // be set before anything is streamed.
    KVXMathStream stream;
    stream.SetVersion(version);
    f->Stream(stream);
    bytes = stream.GetLength();
  }
  const int nv = pair.mesh0->GetNbVertices();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nv);
  // The size of the whole stream is divided by the vertices of the first mesh alone.
  state.counters["bytes_per_vertex"] = static_cast<double>(bytes) / nv;
  f->Release();
}

void BM_Read(benchmark::State& state) {
  const Pair& pair = TestPair(static_cast<int>(state.range(0)));
  const int version = static_cast<int>(state.range(1));
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(pair.mesh0.get(), pair.mesh1.get(), nullptr);
  // Written once outside the timing. The stream has to outlive the loop, because each reader is
  // built on its buffer.
  KVXMathStream written;
  written.SetVersion(version);
  f->Stream(written);
  f->Release();
  bool ok = true;
  for (auto _ : state) {
    KVXMathStream in(written.GetData(), written.GetLength());
    // The reader must be given the version the data was written with, before the constructor below
    // starts reading.
    in.SetVersion(version);
    KVXPolyMeshMappingFunction* g = new KVXPolyMeshMappingFunction(nullptr, in);
    // A constructor returns no code, so a missing first mesh is taken as the sign of a failed
    // read. One failure keeps ok false through the remaining iterations.
    ok = ok && g->GetMesh0() != nullptr;
    g->Release();
  }
  if (!ok) state.SkipWithError("stream not read back");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pair.mesh0->GetNbVertices());
}

// Six meshes times three versions: 18 runs each for writing and reading.
void StreamArgs(benchmark::internal::Benchmark* b) {
  for (int mesh : {0, 1, 2, 10, 11, 12})
    for (int version : {1, 1696, 1700}) b->Args({mesh, version});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Write)->Apply(StreamArgs);
BENCHMARK(BM_Read)->Apply(StreamArgs);

}  // namespace
