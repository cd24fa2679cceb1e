// Stacked and degenerate triangle removal on about 10K, 100K and 1M triangles:
// geodesic spheres of levels 5, 6 and 8 with every sixteenth triangle stacked
// once more (reversed), and rows of small disks of four triangles each holding
// one flat triangle (besides spheres where only the detection runs). Meshes
// are made afresh, untimed, for every iteration that edits.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyRemoveConesOper.h"
#include "KVXPolyRemoveDegenerateTrianglesOper.h"
#include "KVXTestMeshes.h"

namespace {

// Adds a second triangle on the same three vertices as triangles 1, 17, 33 and so on. Swapping the
// first two corners reverses its orientation.
kvxtest::MeshPtr StackedSphere(int iLevel) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
  // Read before the loop, so the triangles added below do not extend the range and are not stacked
  // in turn.
  const int last = mesh->GetMaxTriangleIndex();
  for (int t = 1; t <= last; t += 16) {
    int v[3];
    mesh->GetTriangle(t, v);
    int added = 0;
    mesh->AddTriangle(v[1], v[0], v[2], added);
  }
  return mesh;
}

// Each disk has five vertices: a, m and c on one line, top above m and bottom below it. Disks are
// 2 wide and 2 high on a pitch of 3, so they never touch. A row holds 1000 of them: disk 1001
// starts at x = 3, y = 3.
kvxtest::MeshPtr SliverDisks(int iDisks) {
  std::vector<KVXMathPoint> p;
  std::vector<std::array<int, 3>> t;
  for (int k = 0; k < iDisks; ++k) {
    const double x = 3.0 * (k % 1000), y = 3.0 * (k / 1000);
    // Mesh indices start at 1, hence the + 1: the first disk uses vertices 1 to 5.
    const int a = static_cast<int>(p.size()) + 1, m = a + 1, c = a + 2, top = a + 3, bottom = a + 4;
    p.push_back({x, y, 0});
    p.push_back({x + 1, y, 0});
    p.push_back({x + 2, y, 0});
    p.push_back({x + 1, y + 1, 0});
    p.push_back({x + 1, y - 1, 0});
    t.push_back({a, c, top});
    // The flat triangle, with its three corners on one line. It shares bar a-c with the triangle
    // above and bars a-m and m-c with the two below, so removing it alone would open a slit.
    t.push_back({c, a, m});
    t.push_back({a, bottom, m});
    t.push_back({m, bottom, c});
  }
  return kvxtest::MakeMesh(p, t);
}

void BM_RemoveCones(benchmark::State& state) {
  // Declared outside the loop because the item count reads it afterwards; that count is of the
  // triangles left by the last run.
  kvxtest::MeshPtr mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = StackedSphere(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    KVXPolyRemoveConesOper op(mesh.get());
    benchmark::DoNotOptimize(op.Run());
  }
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

void BM_RemoveDegenerateSlivers(benchmark::State& state) {
  const int nbTriangles = static_cast<int>(state.range(0));
  KVXPolyExactArithmetic arithmetic;
  for (auto _ : state) {
    state.PauseTiming();
    // Four triangles per disk: an argument of 10000 makes 2500 disks.
    kvxtest::MeshPtr mesh = SliverDisks(nbTriangles / 4);
    state.ResumeTiming();
    KVXPolyRemoveDegenerateTrianglesOper op(&arithmetic);
    op.SetMesh(mesh.get());
    benchmark::DoNotOptimize(op.Run());
    state.PauseTiming();
    // The operator lives until the end of the iteration, so it lets go of the mesh before the mesh
    // is freed.
    op.SetMesh(nullptr);
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nbTriangles);
}

void BM_DetectDegenerateOnSphere(benchmark::State& state) {
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(static_cast<int>(state.range(0)));
  KVXPolyExactArithmetic arithmetic;
  // One operator and one mesh serve all iterations, so only Run is timed.
  KVXPolyRemoveDegenerateTrianglesOper op(&arithmetic);
  op.SetMesh(mesh.get());
  for (auto _ : state) benchmark::DoNotOptimize(op.Run());
  state.SetItemsProcessed(state.iterations() * mesh->GetNbTriangles());
}

}  // namespace

BENCHMARK(BM_RemoveCones)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDegenerateSlivers)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDegenerateOnSphere)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
