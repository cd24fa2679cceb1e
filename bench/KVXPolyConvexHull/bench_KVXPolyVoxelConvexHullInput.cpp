// The input stages of the voxel hull over geodesic spheres of 20K, 82K and
// 1.3M triangles, with the scratch streams in memory (0) and on files (1):
// snapping the triangles into 18-byte records, and building the input tree
// over them (the sweep's depths) followed by one query per x slab of a 64-voxel
// grid, pruning behind each slab. items_per_second counts triangles; the
// counter "scratch_bytes" is the size of the record stream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVXPolyVoxelConvexHull.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "VoxelHullBenchInput.h"
#include "KVXVCHInputTreeNode.h"
#include "KVXVCHStreamManager.h"

namespace {

const std::vector<float>& SphereTriangles(int iLevel) {
  static std::map<int, std::vector<float>> cache;
  auto it = cache.find(iLevel);
  if (it != cache.end()) return it->second;
  std::vector<float>& coords = cache[iLevel];
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(iLevel);
  vchbench::AppendTriangles(mesh.get(), coords);
  return coords;
}

void BM_VoxelHullAddTriangles(benchmark::State& state) {
  const std::vector<float>& coords = SphereTriangles(static_cast<int>(state.range(0)));
  const bool onFiles = state.range(1) != 0;
  kvxtest::CaptureOutput quiet;
  vchbench::ScratchFolder folder("kvxvchbench");
  const std::string name = folder.Name("hull");
  int written = 0;
  for (auto _ : state) {
    std::unique_ptr<KVXPolyVoxelConvexHull> hull(KVXPolyVoxelConvexHull::New(onFiles ? name.c_str() : nullptr));
    hull->InitVoxelGrid(-1.1, 1.1, -1.1, 1.1, -1.1, 1.1, 64, 64, 64);
    written = 0;
    for (std::size_t i = 0; i + 9 <= coords.size(); i += 9) written += hull->AddTriangle(coords.data() + i);
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * written);
  state.counters["scratch_bytes"] = 18.0 * written;
}

void BM_VoxelHullInputTree(benchmark::State& state) {
  const std::vector<float>& coords = SphereTriangles(static_cast<int>(state.range(0)));
  const bool onFiles = state.range(1) != 0;
  kvxtest::CaptureOutput quiet;
  vchbench::ScratchFolder folder("kvxvchbench");
  const std::string name = onFiles ? folder.Name("hull_IF") : std::string("InMemory_IF");
  // The records, snapped as the hull does, once.
  std::string bytes;
  for (std::size_t i = 0; i < coords.size(); ++i) {
    const auto g = static_cast<unsigned>((coords[i] + 1.1) / 2.2 * 65535.0);
    bytes.push_back(static_cast<char>(g & 0xFF));
    bytes.push_back(static_cast<char>(g >> 8));
  }
  std::int64_t returned = 0;
  for (auto _ : state) {
    KVXVCHStreamManager manager(onFiles ? 0 : 1);
    std::ostream* out = manager.OpenForWrite(name.c_str());
    out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    manager.Close(out);
    KVXVCHInputTreeNode root(&manager, name, KVXVCHInputTreeNode::FullBox(), 7, 3, 0);
    returned = 0;
    for (int slab = 0; slab < 64; ++slab) {
      const int x0 = slab * 65535 / 64, x1 = (slab + 1) * 65535 / 64;
      root.Prune(x0, -1);
      std::unique_ptr<KVXVCHInputTreeIterator> it(root.Query(x0, x1, 0, 65535, 0, 65535));
      while (it->Next()) ++returned;
    }
    benchmark::DoNotOptimize(returned);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(coords.size() / 9));
  state.counters["returned_per_triangle"] = static_cast<double>(returned) / static_cast<double>(coords.size() / 9);
  state.counters["scratch_bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_VoxelHullAddTriangles)->ArgsProduct({{5, 6, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelHullInputTree)->ArgsProduct({{5, 6, 8}, {0, 1}})->Unit(benchmark::kMillisecond);
