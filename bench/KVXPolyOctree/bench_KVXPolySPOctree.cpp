/*
 * Times the building, editing and pair search of the triangle octree. Build makes a partition from
 * a mesh's own bounding box and attaches the mesh; the build, remove-and-add and vertex-move
 * benchmarks start from it, while the pair benchmark gives two partitions one common box. Meshes
 * from MeshOfLevel are shared by the whole process, so a benchmark that edits one has to undo its
 * edits before the next benchmark reads it. Setup is kept outside the timed loops except where
 * construction itself is measured.
 */
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "KVXPolySPOctreeIterator.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"

namespace {

// Meshes are made once per process: only the octree is timed. Icosphere
// levels 5, 6, 7 and 8: about 20K, 80K, 330K and 1.3M triangles; level 0
// stands for the largest real mesh of tests/data.
KVXPolyMeshImpl& MeshOfLevel(int iLevel) { return *kvxtest::SharedMesh(iLevel); }

// The box has to be known first, because the partition takes it in its constructor, before it is
// given the mesh.
std::unique_ptr<KVXPolySPOctreePartition> Build(const KVXIPolyMesh& iMesh) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  auto partition = std::make_unique<KVXPolySPOctreePartition>(box);
  partition->SetMesh(&iMesh);
  return partition;
}

// Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. It is a high-water mark of the whole
// process and never falls: a small mesh timed after a large one still shows the large one's peak.
double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OctreeBuild(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  unsigned long long peak = 0, held = 0;
  int depth = 0;
  for (auto _ : state) {
    // The partition dies at the end of each iteration, so its destruction is timed together with
    // its construction.
    auto partition = Build(mesh);
    benchmark::DoNotOptimize(partition->GetRootNode());
    // The figures are copied out while the partition is still alive; the counters below show those
    // of the last iteration.
    peak = partition->GetMemoryManager()->GetPeakAllocatedBytes();
    held = partition->GetMemoryManager()->GetAllocatedBytes();
    depth = partition->GetDepth();
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetNbTriangles());
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["tree_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["depth"] = depth;
  state.counters["process_peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_OctreeBuild)->Arg(5)->Arg(6)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

// 100K removals then the same 100K additions on a built tree: the tree ends
// as it began, so every iteration does the same work.
void BM_OctreeRemoveAndAdd(benchmark::State& state) {
  const KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  auto partition = Build(mesh);
  std::vector<int> triangles(static_cast<std::size_t>(mesh.GetNbTriangles()));
  // Triangle indices start at 1, so the list runs from 1 to the triangle count.
  std::iota(triangles.begin(), triangles.end(), 1);
  // The fixed seed gives the same order in every run, which keeps timings comparable.
  std::shuffle(triangles.begin(), triangles.end(), std::mt19937(3));
  // The minimum stops resize from growing a shorter list with zeros, which are not triangle
  // indices. At level 6 the mesh has about 80K triangles, so all of them are removed and put back.
  triangles.resize(std::min<std::size_t>(triangles.size(), 100000));
  for (auto _ : state) {
    for (int t : triangles) benchmark::DoNotOptimize(partition->RemoveTriangle(t));
    for (int t : triangles) benchmark::DoNotOptimize(partition->AddTriangle(t));
  }
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<long>(triangles.size()));
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["peak_MB"] =
      static_cast<double>(partition->GetMemoryManager()->GetPeakAllocatedBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OctreeRemoveAndAdd)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The same through the mesh observer: 100K vertex moves (each re-sorts the
// vertex's six triangles), there and back.
void BM_OctreeFollowVertexMoves(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = MeshOfLevel(static_cast<int>(state.range(0)));
  auto partition = Build(mesh);
  partition->FollowMeshEdits();
  // A closed sphere has about half as many vertices as triangles: level 6 gives about 40K moves
  // each way, level 8 reaches the cap of 50000.
  const int moves = std::min(50000, mesh.GetNbVertices());
  for (auto _ : state) {
    for (int v = 1; v <= moves; ++v) {
      KVXMathPoint p;
      mesh.GetVertexPosition(v, p);
      mesh.SetVertexPosition(v, KVXMathPoint(p[0] * 0.99, p[1] * 0.99, p[2] * 0.99));
    }
    for (int v = 1; v <= moves; ++v) {
      KVXMathPoint p;
      mesh.GetVertexPosition(v, p);
      // Dividing by the same factor brings each vertex back to within rounding, so the shared mesh
      // does not shrink from one iteration to the next.
      mesh.SetVertexPosition(v, KVXMathPoint(p[0] / 0.99, p[1] / 0.99, p[2] / 0.99));
    }
  }
  // The shared mesh outlives this partition, so the partition stops following it before it is
  // destroyed.
  partition->StopFollowingMeshEdits();
  state.SetItemsProcessed(state.iterations() * 2 * moves);
  state.counters["triangles"] = mesh.GetNbTriangles();
}
BENCHMARK(BM_OctreeFollowVertexMoves)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// Every candidate pair of a sphere and the same sphere turned a little.
void BM_OctreePairs(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const KVXPolyMeshImpl& first = MeshOfLevel(level);
  // The library may call this function several times for one level; the static map keeps the
  // turned sphere between calls.
  static std::map<int, kvxtest::MeshPtr> turned;
  auto& second = turned[level];
  if (!second) second = kvxtest::Icosphere(level, 1.0, KVXMathPoint(0.001, 0.002, 0.003));
  const KVXMathBox box(KVXMathPoint(-1.1, -1.1, -1.1), KVXMathPoint(1.1, 1.1, 1.1));
  KVXPolySPOctreePartition a(box), b(box);
  a.SetMesh(&first);
  b.SetMesh(second.get());
  long pairs = 0;
  for (auto _ : state) {
    KVXPolySPOctreeIterator iterator(&a, &b);
    iterator.Reset();
    // Restarted in each iteration, so after the loop it holds the pairs of a single pass; the item
    // count multiplies it by the iterations.
    pairs = 0;
    int s = 0, t = 0;
    while (iterator.NextTrianglePair(s, t)) ++pairs;
  }
  state.SetItemsProcessed(state.iterations() * pairs);
  state.counters["triangles"] = first.GetNbTriangles();
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_OctreePairs)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
