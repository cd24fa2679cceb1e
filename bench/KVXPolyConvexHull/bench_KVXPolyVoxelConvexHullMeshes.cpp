// The voxel hull over real meshes made larger by subdivision: npm_bunny.off
// (3.7K triangles, levels 2 to 4: 59K, 235K, 940K) and fandisk_large.off (32K
// triangles, levels 0 to 2: 32K, 127K, 507K), on one voxel and on grids of 4^3,
// 16^3 and 64^3, with the scratch streams in memory (0) and on files (1).
// Counters: "input_ms" (AddTriangle calls) and "run_ms" (Run) per iteration,
// "peak_rss_mb" (getrusage: the peak of the whole process so far, so run one
// case at a time for its own peak), "scratch_bytes" (the input records),
// "components" and "hull_triangles".
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyVoxelConvexHull.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "VoxelHullBenchInput.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

namespace {

const char* const kFiles[2] = {"npm_bunny.off", "fandisk_large.off"};
const int kFirstLevel[2] = {2, 0};

const std::vector<float>& Triangles(int iFile, int iSize) {
  static std::map<std::pair<int, int>, std::vector<float>> cache;
  auto it = cache.find({iFile, iSize});
  if (it != cache.end()) return it->second;
  std::vector<float>& coords = cache[{iFile, iSize}];
  kvxtest::MeshPtr mesh = kvxtest::ReadOFF(std::string(KVX_TEST_DATA_DIR) + "/" + kFiles[iFile]);
  const int levels = kFirstLevel[iFile] + iSize;
  if (mesh && levels > 0) mesh = kvxtest::Subdivided(*mesh, levels);
  vchbench::AppendTriangles(mesh.get(), coords);
  return coords;
}

double PeakRssMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Arguments: file, size (0, 1, 2), voxels per axis, files.
void BM_VoxelHullMesh(benchmark::State& state) {
  const std::vector<float>& coords = Triangles(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (coords.empty()) {
    state.SkipWithError("no input");
    return;
  }
  float lo[3] = {coords[0], coords[1], coords[2]}, hi[3] = {coords[0], coords[1], coords[2]};
  for (std::size_t i = 0; i < coords.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], coords[i]);
    hi[i % 3] = std::max(hi[i % 3], coords[i]);
  }
  double margin = 0.0;
  for (int k = 0; k < 3; ++k) margin = std::max(margin, 0.01 * static_cast<double>(hi[k] - lo[k]));
  const int n = static_cast<int>(state.range(2));
  const bool onFiles = state.range(3) != 0;
  kvxtest::CaptureOutput quiet;
  vchbench::ScratchFolder folder("kvxvchmesh");
  const std::string name = folder.Name("hull");
  int components = 0, triangles = 0;
  double inputMs = 0.0, runMs = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<KVXPolyVoxelConvexHull> hull(KVXPolyVoxelConvexHull::New(onFiles ? name.c_str() : nullptr));
    hull->InitVoxelGrid(lo[0] - margin, hi[0] + margin, lo[1] - margin, hi[1] + margin, lo[2] - margin, hi[2] + margin,
                        n, n, n);
    for (std::size_t i = 0; i + 9 <= coords.size(); i += 9) hull->AddTriangle(coords.data() + i);
    const auto t1 = std::chrono::steady_clock::now();
    kvxtest::MeshPtr out = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    if (hull->Run(out.get()) != 1) state.SkipWithError("run failed");
    const auto t2 = std::chrono::steady_clock::now();
    inputMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    runMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    components = static_cast<int>(dynamic_cast<KVXPolyVoxelConvexHullImp*>(hull.get())->GetFirstIds().size());
    triangles = out->GetNbTriangles();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(coords.size() / 9));
  state.counters["input_ms"] = inputMs / iterations;
  state.counters["run_ms"] = runMs / iterations;
  state.counters["peak_rss_mb"] = PeakRssMb();
  state.counters["scratch_bytes"] = 18.0 * static_cast<double>(coords.size() / 9);
  state.counters["components"] = components;
  state.counters["hull_triangles"] = triangles;
}

}  // namespace

BENCHMARK(BM_VoxelHullMesh)
    ->ArgNames({"file", "size", "voxels", "files"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 4, 16, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
