#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "KVXIPolyFastMesh.h"
#include "KVXTaskParallel.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Meshes: 0 the real CAD part fandisk (31,682 triangles, the largest real mesh
// of tests/data); 6 and 8 icospheres of 81,920 and 1,310,720 triangles.
const KVXPolyMeshImpl& MeshOf(int iWhich) { return *kvxtest::SharedMesh(iWhich); }

KVXIPolyFastMesh& FastOf(int iWhich) {
  static std::map<int, std::unique_ptr<KVXIPolyFastMesh>> cache;
  auto& fast = cache[iWhich];
  if (!fast)
    fast.reset(
        KVXIPolyFastMesh::New(const_cast<KVXPolyMeshImpl&>(MeshOf(iWhich)), KVXIPolyFastMesh::UseVoxelTree, -1.0));
  return *fast;
}

struct Ray {
  KVXMathPoint origin;
  KVXMathDirection direction;
};

// Origins uniform in the mesh's box enlarged by iMargin of its extent on each
// side, directions uniform on the sphere.
std::vector<Ray> RandomRays(const KVXIPolyMesh& iMesh, int iCount, unsigned iSeed, double iMargin = 0.0) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  box = KVXMathBox(box.GetMin() - box.GetDiagonal() * iMargin, box.GetMax() + box.GetDiagonal() * iMargin);
  const KVXMathVector diag = box.GetDiagonal();
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> g;
  std::vector<Ray> rays;
  rays.reserve(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i)
    rays.push_back({box.GetMin() + KVXMathVector(u(rng) * diag[0], u(rng) * diag[1], u(rng) * diag[2]),
                    KVXMathDirection(g(rng), g(rng), g(rng))});
  return rays;
}

void BM_FastMeshBuild(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = const_cast<KVXPolyMeshImpl&>(MeshOf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(mesh, KVXIPolyFastMesh::UseVoxelTree, -1.0));
    benchmark::DoNotOptimize(fast.get());
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
  state.counters["triangles"] = mesh.GetNbTriangles();
}
BENCHMARK(BM_FastMeshBuild)->Arg(0)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The build over the sized meshes (kvxtest::SizedMesh), on one thread (second
// argument 1) or on every worker (0).
void BM_FastMeshBuildSized(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = *kvxtest::SizedMesh(static_cast<int>(state.range(0)));
  std::unique_ptr<KVXTaskParallel::ScopedConcurrency> limit;
  if (state.range(1) == 1) limit = std::make_unique<KVXTaskParallel::ScopedConcurrency>(1);
  for (auto _ : state) {
    std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(mesh, KVXIPolyFastMesh::UseVoxelTree, -1.0));
    benchmark::DoNotOptimize(fast.get());
  }
  state.counters["threads"] = KVXTaskParallel::GetConcurrency();
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["triangles_per_second"] =
      benchmark::Counter(static_cast<double>(mesh.GetNbTriangles()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FastMeshBuildSized)
    ->ArgsProduct({{50, 300, 1000, 0, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1M random rays per iteration, every hit of each ray, sorted; one list reused
// as a caller would.
void BM_IntersectRay(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const KVXIPolyFastMesh& fast = FastOf(which);
  const std::vector<Ray> rays = RandomRays(MeshOf(which), 1 << 20, 1);
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  long nbHits = 0;
  for (auto _ : state) {
    for (const Ray& r : rays) {
      hits.RemoveAll(KVXCollec::KeepAllocation);
      fast.IntersectRay(r.origin, r.direction, hits);
      nbHits += hits.Size();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(rays.size()));
  state.counters["hits/ray"] = static_cast<double>(nbHits) / (static_cast<double>(state.iterations()) * rays.size());
}
BENCHMARK(BM_IntersectRay)->Arg(0)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// 1M rays from the box enlarged by 10% over the sized meshes (kvxtest::SizedMesh).
void BM_IntersectRaySized(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = *kvxtest::SizedMesh(static_cast<int>(state.range(0)));
  std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(mesh, KVXIPolyFastMesh::UseVoxelTree, -1.0));
  const std::vector<Ray> rays = RandomRays(mesh, 1000000, 1, 0.1);
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  long nbHits = 0;
  for (auto _ : state) {
    for (const Ray& r : rays) {
      hits.RemoveAll(KVXCollec::KeepAllocation);
      fast->IntersectRay(r.origin, r.direction, hits);
      nbHits += hits.Size();
    }
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["rays_per_second"] =
      benchmark::Counter(static_cast<double>(rays.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits/ray"] = static_cast<double>(nbHits) / (static_cast<double>(state.iterations()) * rays.size());
}
BENCHMARK(BM_IntersectRaySized)
    ->Arg(50)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The 1M rays of BM_IntersectRaySized cast by a parallel loop on one worker
// (second argument 1) or on 15, in blocks of 1024 rays, each block with its
// own list. Rays per second of wall time on 1 and 15 workers show how the
// casts scale.
void BM_IntersectRaySizedThreads(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = *kvxtest::SizedMesh(static_cast<int>(state.range(0)));
  std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(mesh, KVXIPolyFastMesh::UseVoxelTree, -1.0));
  const std::vector<Ray> rays = RandomRays(mesh, 1000000, 1, 0.1);
  const KVXTaskParallel::ScopedConcurrency limit(static_cast<int>(state.range(1)));
  constexpr std::int64_t kBlock = 1024;
  const std::int64_t nbBlocks = (static_cast<std::int64_t>(rays.size()) + kBlock - 1) / kBlock;
  std::atomic<long> nbHits{0};
  for (auto _ : state) {
    KVXTaskParallel::For(nbBlocks, [&](std::int64_t iBlock) {
      KVXListValKVXPolyRayTriangleIntersectionResult hits;
      long blockHits = 0;
      const std::size_t end = std::min(rays.size(), static_cast<std::size_t>((iBlock + 1) * kBlock));
      for (std::size_t i = static_cast<std::size_t>(iBlock * kBlock); i < end; ++i) {
        hits.RemoveAll(KVXCollec::KeepAllocation);
        fast->IntersectRay(rays[i].origin, rays[i].direction, hits);
        blockHits += hits.Size();
      }
      nbHits.fetch_add(blockHits, std::memory_order_relaxed);
    });
  }
  state.counters["threads"] = KVXTaskParallel::GetConcurrency();
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["rays_per_second"] =
      benchmark::Counter(static_cast<double>(rays.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits/ray"] =
      static_cast<double>(nbHits.load()) / (static_cast<double>(state.iterations()) * rays.size());
}
BENCHMARK(BM_IntersectRaySizedThreads)
    ->ArgsProduct({{50, 300, 1000}, {1, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same casts shared out over threads: 64K rays per thread and iteration,
// each thread with its own list. Rays per second of wall time against the
// thread count show how the casts scale.
void BM_IntersectRay_Threads(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const KVXIPolyFastMesh& fast = FastOf(which);
  const std::vector<Ray> rays = RandomRays(MeshOf(which), 1 << 16, 1 + static_cast<unsigned>(state.thread_index()));
  KVXListValKVXPolyRayTriangleIntersectionResult hits;
  for (auto _ : state) {
    for (const Ray& r : rays) {
      hits.RemoveAll(KVXCollec::KeepAllocation);
      fast.IntersectRay(r.origin, r.direction, hits);
      benchmark::DoNotOptimize(hits.Size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(rays.size()));
}
BENCHMARK(BM_IntersectRay_Threads)
    ->Arg(0)
    ->Arg(8)
    ->Threads(1)
    ->Threads(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 1M points uniform in the box of a closed mesh.
void BM_ClassifyPoint(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const KVXIPolyFastMesh& fast = FastOf(which);
  const std::vector<Ray> rays = RandomRays(MeshOf(which), 1 << 20, 2);
  long inside = 0;
  for (auto _ : state) {
    for (const Ray& r : rays) {
      int pos = 0;
      fast.ClassifyPoint(r.origin, pos);
      inside += pos == 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(rays.size()));
  state.counters["inside"] = static_cast<double>(inside) / (static_cast<double>(state.iterations()) * rays.size());
}
BENCHMARK(BM_ClassifyPoint)->Arg(0)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
