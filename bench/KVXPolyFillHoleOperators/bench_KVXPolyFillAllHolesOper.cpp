// Filling every hole of the meshes with holes among the test data
// (holes.off, mech-holes-shark.off, elephant-with-holes.off) and of generated
// cones whose rim is a wavy hole of 50 to 5000 border vertices. Counters:
// holes before, holes left (refused), triangles added.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KVXPolyFillAllHolesOper.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

const char* const kFiles[] = {"holes.off", "mech-holes-shark.off", "elephant-with-holes.off"};

kvxtest::MeshPtr MakeInput(int iCase) {
  if (iCase < 3) return kvxtest::ReadOFF(std::string(KVX_TEST_DATA_DIR) + "/" + kFiles[iCase]);
  std::vector<KVXMathPoint> rim;
  for (int i = 0; i < iCase; ++i) {
    const double a = 2.0 * std::numbers::pi * i / iCase;
    rim.emplace_back(std::cos(a), std::sin(a), 0.1 * std::sin(5 * a));
  }
  return kvxtest::ConesOverLoops({rim});
}

void BM_FillAllHoles(benchmark::State& ioState) {
  const int id = static_cast<int>(ioState.range(0));
  int holesBefore = 0, holesLeft = 0, added = 0;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    kvxtest::MeshPtr mesh = MakeInput(id);
    if (!mesh) {
      ioState.SkipWithError("no input");
      break;
    }
    KVXPolyFillAllHolesOper op;
    op.SetMesh(mesh.get());
    holesBefore = op.GetNbHoles();
    const int before = mesh->GetNbTriangles();
    ioState.ResumeTiming();
    benchmark::DoNotOptimize(op.Run());
    ioState.PauseTiming();
    holesLeft = op.GetNbHoles();
    added = mesh->GetNbTriangles() - before;
    op.SetMesh(nullptr);
    mesh = nullptr;
    ioState.ResumeTiming();
  }
  ioState.counters["holes"] = holesBefore;
  ioState.counters["left"] = holesLeft;
  ioState.counters["added"] = added;
}
// 0, 1, 2: the files; larger: a generated rim of that many vertices.
BENCHMARK(BM_FillAllHoles)
    ->ArgName("input")
    ->Args({0})
    ->Args({1})
    ->Args({2})
    ->Args({50})
    ->Args({500})
    ->Args({5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
