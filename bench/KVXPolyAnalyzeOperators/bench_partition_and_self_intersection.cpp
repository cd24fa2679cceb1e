/*
 * Times the spatial partition that proposes candidate triangle pairs, and the self-intersection
 * run. GriddedSphere prepares, once per level, the mesh, its grid arithmetic, its snapped
 * positions and a snapped box; the benchmarks then only read that entry. The partition benchmarks
 * rebuild the partition in each iteration, so filling it is timed along with walking its pairs.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolySelfIntersectOper.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Icosphere levels 5, 6 and 8 (about 20K, 80K and 1.3M triangles), with their
// grid and snapped positions made once.
struct Gridded {
  // Borrowed from the shared meshes, not owned; null marks a cache entry that is still to be
  // filled.
  const KVXPolyMeshImpl* mesh = nullptr;
  // Declared before the positions, which are built from it: members are destroyed in reverse
  // order, so the positions go first.
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  std::unique_ptr<kvxtest::GriddedMeshPositions> positions;
  KVXMathBox box;
};

const Gridded& GriddedSphere(int iLevel) {
  static std::map<int, Gridded> cache;
  Gridded& g = cache[iLevel];
  if (!g.mesh) {
    g.mesh = kvxtest::SharedMesh(iLevel);
    g.arithmetic = kvxtest::GridArithmeticFor(*g.mesh);
    g.positions = std::make_unique<kvxtest::GriddedMeshPositions>(*g.mesh, *g.arithmetic);
    g.mesh->GetBoundingBox(g.box);
    double v[6];
    g.box.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
    // Snaps the six limits in place, on the same arithmetic as the positions. They come as a
    // minimum and a maximum per axis, so entries 0, 2 and 4 form the low corner and 1, 3 and 5 the
    // high one.
    for (double& x : v) g.arithmetic->Grid(x);
    g.box = KVXMathBox(KVXMathPoint(v[0], v[2], v[4]), KVXMathPoint(v[1], v[3], v[5]));
  }
  return g;
}

void Report(benchmark::State& state, const KVXIPolyMesh& iMesh) {
  state.SetItemsProcessed(state.iterations() * iMesh.GetNbTriangles());
  state.counters["triangles"] = iMesh.GetNbTriangles();
}

// Filling a 64^3 partition and enumerating its one-mesh pairs, as the
// self-intersection run does.
void BM_MeshPartitionOneMeshPairs(benchmark::State& state) {
  const Gridded& g = GriddedSphere(static_cast<int>(state.range(0)));
  long pairs = 0;
  for (auto _ : state) {
    KVXPolyMeshPartitionOper partition(64, 64, 64);
    partition.SetBox(g.box);
    partition.AddMesh(g.mesh, g.positions.get());
    // Has to follow AddMesh and name the same mesh: it starts the walk over pairs within that one
    // mesh.
    partition.ResetTrianglePairIterator(g.mesh);
    int a, b;
    // Reset per iteration, so the counter reported after the loop is the pairs of one walk and not
    // a running sum.
    pairs = 0;
    while (partition.GetNextTrianglePair(a, b)) ++pairs;
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  Report(state, *g.mesh);
}
BENCHMARK(BM_MeshPartitionOneMeshPairs)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// Two-mesh pairs of the sphere against itself (the booleans' use).
void BM_MeshPartitionTwoMeshPairs(benchmark::State& state) {
  const Gridded& g = GriddedSphere(static_cast<int>(state.range(0)));
  // The second mesh is one level coarser: argument 5 pairs level 5 with level 4. Adding this entry
  // leaves the reference g valid, since std::map does not move its elements.
  const Gridded& h = GriddedSphere(static_cast<int>(state.range(0)) - 1);
  long pairs = 0;
  for (auto _ : state) {
    KVXPolyMeshPartitionOper partition(64, 64, 64);
    // A copy, because AddInside enlarges it to hold both meshes and the cached box must stay as it
    // is.
    KVXMathBox box = g.box;
    box.AddInside(h.box);
    partition.SetBox(box);
    partition.AddMesh(g.mesh, nullptr);
    partition.AddMesh(h.mesh, nullptr);
    int a, b;
    pairs = 0;
    while (partition.GetNextTrianglePair(a, b)) ++pairs;
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  // The rate counts the triangles of the finer mesh only.
  Report(state, *g.mesh);
}
BENCHMARK(BM_MeshPartitionTwoMeshPairs)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SelfIntersect(benchmark::State& state) {
  const Gridded& g = GriddedSphere(static_cast<int>(state.range(0)));
  KVXPolySelfIntersectOper oper(*g.arithmetic);
  for (auto _ : state) benchmark::DoNotOptimize(oper.Run(*g.mesh, *g.positions, nullptr));
  // Read from the operator after the loop, so it describes the last Run.
  state.counters["pairs"] = oper.GetNbIntersectingTrianglePairs();
  Report(state, *g.mesh);
}
BENCHMARK(BM_SelfIntersect)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
