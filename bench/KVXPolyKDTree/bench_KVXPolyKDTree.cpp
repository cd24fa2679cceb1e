/*
 * Times k-d trees over the triangles and over the vertices of a mesh: first their construction,
 * then their queries. Each benchmark takes a mesh from a cache, constructs a tree on it and calls
 * Initialize before any query, since the queries read what that call builds. Query inputs come
 * from generators with fixed seeds, so runs can be compared. Setup written before the state loop
 * is not timed. The last benchmark times itself, because the event it measures happens inside one
 * query among many.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "KVXPolyMeshTriangleKDTree.h"
#include "KVXPolyMeshVertexKDTree.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Meshes are made once per process: only the trees are timed. Icosphere
// levels 5, 6 and 8: about 20K, 80K and 1.3M triangles.
KVXPolyMeshImpl& MeshOfLevel(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

// The tree is a local of the loop body, so construction, Initialize and destruction are all inside
// the measured time. The worker count is set before Initialize, which is the call that does the
// build.
void BM_TriangleTreeBuild(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KVXPolyMeshTriangleKDTree tree(mesh);
    tree.SetNumberOfWorkers(static_cast<unsigned int>(state.range(1)));
    benchmark::DoNotOptimize(tree.Initialize());
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
}
BENCHMARK(BM_TriangleTreeBuild)
    ->ArgsProduct({{5, 6, 8}, {1, 4}})
    ->ArgNames({"level", "workers"})
    ->Unit(benchmark::kMillisecond);

// Candidates around the mesh's own triangles, at a distance of about a bar.
void BM_TriangleTreeQuery(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMeshTriangleKDTree tree(mesh);
  tree.Initialize();
  std::mt19937 rng(1);
  std::vector<int> queries(4096);
  // Triangle numbers start at 1, hence the shift: the remainder runs from 0 to max - 1 and the
  // result from 1 to max.
  for (int& t : queries) t = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh.GetMaxTriangleIndex()));
  KVXMathPoint c[3];
  mesh.GetTrianglePositions(1, c);
  // One distance serves every query: the length of the first side of triangle 1. It has to be
  // taken here, because the loop below overwrites c with each query triangle.
  const double distance = (c[1] - c[0]).Norm();
  std::size_t i = 0, found = 0;
  KVXPolyMeshTriangleKDTree::TriangleSet set;
  for (auto _ : state) {
    mesh.GetTrianglePositions(queries[i++ % queries.size()], c);
    set.Empty();
    tree.GetTriangles(c, distance, set);
    found += set.Size();
  }
  // Mean number of triangles returned per query, which helps explain a change in time between
  // levels.
  state.counters["candidates"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TriangleTreeQuery)->Arg(5)->Arg(6)->Arg(8)->ArgName("level");

void BM_TriangleBelow(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMeshTriangleKDTree tree(mesh);
  tree.Initialize();
  const KVXPolyExactArithmetic arithmetic;
  std::mt19937 rng(2);
  int i = 0;
  for (auto _ : state) {
    int below = 0;
    // The random draw is made inside the loop, so its small cost is part of each measured query.
    // Vertices are numbered from 1, as triangles are.
    tree.GetTriangleBelow(arithmetic, 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh.GetNbVertices())), below);
    benchmark::DoNotOptimize(below);
    ++i;
  }
}
BENCHMARK(BM_TriangleBelow)->Arg(5)->Arg(6)->Arg(8)->ArgName("level");

void BM_VertexTreeBuild(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KVXPolyMeshVertexKDTree tree(mesh);
    tree.SetNumberOfWorkers(static_cast<unsigned int>(state.range(1)));
    benchmark::DoNotOptimize(tree.Initialize());
  }
  state.counters["vertices"] = mesh.GetNbVertices();
  state.SetItemsProcessed(state.iterations() * mesh.GetNbVertices());
}
BENCHMARK(BM_VertexTreeBuild)
    ->ArgsProduct({{5, 6, 8}, {1, 4}})
    ->ArgNames({"level", "workers"})
    ->Unit(benchmark::kMillisecond);

// Closest vertex to random points near the sphere, within a generous radius.
void BM_ClosestVertex(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMeshVertexKDTree tree(mesh);
  tree.Initialize();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.1, 1.1);
  std::vector<KVXMathPoint> points(4096);
  for (KVXMathPoint& p : points) p.SetCoord(u(rng), u(rng), u(rng));
  std::size_t i = 0;
  for (auto _ : state) {
    // Reset for each query, so a result left by the previous one cannot be taken for this one's.
    int v = 0;
    tree.GetClosestVertexInSphere(points[i++ % points.size()], 0.5, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ClosestVertex)->Arg(5)->Arg(6)->Arg(8)->ArgName("level");

void BM_VerticesInSphere(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  KVXPolyMeshVertexKDTree tree(mesh);
  tree.Initialize();
  std::mt19937 rng(4);
  std::vector<int> centres(4096);
  for (int& v : centres) v = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh.GetNbVertices()));
  std::vector<std::pair<int, double>> found;
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    KVXMathPoint c;
    mesh.GetVertexPosition(centres[i++ % centres.size()], c);
    // Clearing keeps the vector's capacity, so after the first few queries the time is that of the
    // search and hardly that of allocation.
    found.clear();
    tree.GetVerticesInSphere(c, 0.05, found);
    total += found.size();
  }
  state.counters["found"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VerticesInSphere)->Arg(5)->Arg(6)->Arg(8)->ArgName("level");

// Tori of about 50K, 300K and 1M triangles (argument in thousands), the
// largest real mesh (0) and that mesh subdivided twice (-2, about 500K).
KVXPolyMeshImpl& SizedMesh(int iId) {
  static std::map<int, kvxtest::MeshPtr> cache;
  // A reference into the map, so filling it below fills the cache. A first request finds a null
  // pointer here and builds the mesh; later ones return it at once.
  kvxtest::MeshPtr& mesh = cache[iId];
  if (!mesh) {
    if (iId == 0) {
      mesh = kvxtest::ReadDataMesh("fandisk_large.off");
    } else if (iId < 0) {
      mesh = kvxtest::Subdivided(*kvxtest::ReadDataMesh("fandisk_large.off"), -iId);
    } else {
      // The two factors multiply to iId * 500 quads, that is iId * 1000 triangles. For 50: minor
      // 100, major 50 * 500 / 100 = 250, and 250 * 100 * 2 = 50,000. For 300: 600 by 250; for
      // 1000: 1000 by 500. A new size needs a minor that divides iId * 500, or the count is
      // rounded down.
      const int minor = iId == 50 ? 100 : (iId == 300 ? 250 : 500);
      mesh = kvxtest::Torus(iId * 500 / minor, minor);
    }
  }
  return *mesh;
}

// Shared list of sizes, so that the benchmarks using it stay comparable. The ids must be ones
// SizedMesh understands: zero and negative values select the file mesh, not a size.
void SizedArgs(benchmark::internal::Benchmark* b) {
  for (int id : {50, 300, 1000, 0, -2}) b->Arg(id);
  b->ArgName("ktriangles");
}

// Sets no worker count, so unlike BM_VertexTreeBuild it measures the tree's default.
void BM_VertexTreeBuildSized(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = SizedMesh(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KVXPolyMeshVertexKDTree tree(mesh);
    benchmark::DoNotOptimize(tree.Initialize());
  }
  state.counters["vertices"] = mesh.GetNbVertices();
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * mesh.GetNbVertices(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VertexTreeBuildSized)->Apply(SizedArgs)->Unit(benchmark::kMillisecond);

// Closest vertex with no radius (an infinite one) to random points of the
// mesh's box (range 1 = 0), the mesh's own vertices (1) or points near them,
// up to a hundredth of the box's diagonal away (2).
void BM_ClosestVertexNoRadius(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = SizedMesh(static_cast<int>(state.range(0)));
  KVXPolyMeshVertexKDTree tree(mesh);
  tree.Initialize();
  KVXMathBox box;
  mesh.GetBoundingBox(box);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<KVXMathPoint> points(1 << 16);
  for (KVXMathPoint& p : points) {
    if (state.range(1) != 0) {
      mesh.GetVertexPosition(1 + static_cast<int>(rng() % static_cast<unsigned>(mesh.GetMaxVertexIndex())), p);
      // The offset applies to each axis separately: with a diagonal of 10, each coordinate moves
      // by at most 0.1.
      if (state.range(1) == 2)
        for (int a = 0; a < 3; ++a) p[a] += 0.01 * (2.0 * u(rng) - 1.0) * box.GetDiagonal().Norm();
    } else {
      for (int a = 0; a < 3; ++a) p[a] = box.GetMin()[a] + u(rng) * (box.GetMax()[a] - box.GetMin()[a]);
    }
  }
  // An infinite radius excludes no vertex, so the search can only narrow its range from the
  // vertices it meets.
  const double radius = std::numeric_limits<double>::infinity();
  std::size_t i = 0;
  for (auto _ : state) {
    int v = 0;
    tree.GetClosestVertexInSphere(points[i++ % points.size()], radius, v);
    benchmark::DoNotOptimize(v);
  }
  state.counters["queries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClosestVertexNoRadius)
    ->ArgsProduct({{50, 300, 1000, 0, -2}, {0, 1, 2}})
    ->ArgNames({"ktriangles", "queries"});

// The closest-vertex search's compact copy: the query that makes it, timed
// alone (the tree is built and the queries before it run untimed).
void BM_ClosestVertexCopyMake(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = SizedMesh(static_cast<int>(state.range(0)));
  KVXMathBox box;
  mesh.GetBoundingBox(box);
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<KVXMathPoint> points(1 << 12);
  for (KVXMathPoint& p : points)
    for (int a = 0; a < 3; ++a) p[a] = box.GetMin()[a] + u(rng) * (box.GetMax()[a] - box.GetMin()[a]);
  const double radius = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    // A new tree for each iteration, because the loop below stops once the copy exists and a
    // reused tree would leave nothing to time.
    KVXPolyMeshVertexKDTree tree(mesh);
    tree.Initialize();
    double seconds = 0.0;
    // The cap of 2^24 queries keeps the loop finite if the copy is never made; seconds then stays
    // 0. The points repeat after 4096 queries.
    for (std::size_t i = 0; !tree.HasQueryCopy() && i < (std::size_t{1} << 24); ++i) {
      int v = 0;
      const auto start = std::chrono::steady_clock::now();
      tree.GetClosestVertexInSphere(points[i % points.size()], radius, v);
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(v);
      // Every query is timed, but only the one after which the copy exists is kept. Its figure
      // therefore includes that query's own search as well as the making of the copy.
      if (tree.HasQueryCopy()) seconds = std::chrono::duration<double>(end - start).count();
    }
    state.SetIterationTime(seconds);
  }
  state.counters["vertices"] = mesh.GetNbVertices();
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * mesh.GetNbVertices(), benchmark::Counter::kIsRate);
}
// UseManualTime makes the library report the value given to SetIterationTime. Without it the tree
// build and all the earlier queries would be counted.
BENCHMARK(BM_ClosestVertexCopyMake)->Apply(SizedArgs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
