// The whole voxel hull (input, sweep, choice of the outer hull, copy into a
// mesh) over geodesic spheres of 20K, 82K and 1.3M triangles and tori of 10K,
// 100K and 1M triangles, on one voxel and on a 16-voxel grid, with the scratch
// streams in memory (0) and on files (1); and the body convex hull of placed
// bodies. items_per_second counts input triangles; "components" is the number
// of components the sweep found, "hull_triangles" the size of the result.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVXMathTransformation.h"
#include "KVXPolyConvexHull.h"
#include "KVXPolyVoxelConvexHull.h"
#include "KVXTestBodies.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "VoxelHullBenchInput.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

namespace {

// Kind 0: icosphere of the given level; kind 1: torus of about 10^level
// triangles.
const std::vector<float>& Triangles(int iKind, int iSize) {
  static std::map<std::pair<int, int>, std::vector<float>> cache;
  auto it = cache.find({iKind, iSize});
  if (it != cache.end()) return it->second;
  std::vector<float>& coords = cache[{iKind, iSize}];
  kvxtest::MeshPtr mesh;
  if (iKind == 0) {
    mesh = kvxtest::Icosphere(iSize);
  } else {
    const int around = iSize == 4 ? 100 : (iSize == 5 ? 316 : 1000);
    mesh = kvxtest::Torus(around, around / 2);
  }
  vchbench::AppendTriangles(mesh.get(), coords);
  return coords;
}

// Arguments: kind, size, voxels per axis, files.
void BM_VoxelHullRun(benchmark::State& state) {
  const std::vector<float>& coords = Triangles(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int n = static_cast<int>(state.range(2));
  const bool onFiles = state.range(3) != 0;
  kvxtest::CaptureOutput quiet;
  vchbench::ScratchFolder folder("kvxvchrun");
  const std::string name = folder.Name("hull");
  int components = 0, triangles = 0;
  for (auto _ : state) {
    std::unique_ptr<KVXPolyVoxelConvexHull> hull(KVXPolyVoxelConvexHull::New(onFiles ? name.c_str() : nullptr));
    hull->InitVoxelGrid(-1.5, 1.5, -1.5, 1.5, -1.5, 1.5, n, n, n);
    for (std::size_t i = 0; i + 9 <= coords.size(); i += 9) hull->AddTriangle(coords.data() + i);
    kvxtest::MeshPtr out = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    if (hull->Run(out.get()) != 1) state.SkipWithError("run failed");
    components = static_cast<int>(dynamic_cast<KVXPolyVoxelConvexHullImp*>(hull.get())->GetFirstIds().size());
    triangles = out->GetNbTriangles();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(coords.size() / 9));
  state.counters["components"] = components;
  state.counters["hull_triangles"] = triangles;
  state.counters["scratch_bytes"] = 18.0 * static_cast<double>(coords.size() / 9);
}

// Arguments: icosphere level of each body, number of bodies (placed along a
// diagonal, each turned).
void BM_BodyConvexHull(benchmark::State& state) {
  kvxtest::CaptureOutput quiet;
  kvxtest::MeshPtr mesh = kvxtest::Icosphere(static_cast<int>(state.range(0)));
  kvxtest::BodyPtr body =
      kvxtest::MakeBody(*mesh, std::vector<int>(static_cast<std::size_t>(mesh->GetMaxTriangleIndex()), 0));
  const int nbBodies = static_cast<int>(state.range(1));
  std::vector<KVXMathTransformation> placements;
  for (int b = 0; b < nbBodies; ++b)
    placements.push_back(KVXMathTransformation(KVXMathVector(3.0 * b, 1.0 * b, -2.0 * b)) *
                         KVXMathTransformation(KVXMathLine(KVXMathPoint(0, 0, 0), KVXMathVector(1, 1, 0)), 17.0 * b));
  int triangles = 0;
  for (auto _ : state) {
    std::unique_ptr<KVXPolyConvexHull> hull(KVXPolyConvexHull::New());
    for (KVXMathTransformation& t : placements) hull->AddPolyBody(body.get(), &t);
    kvxtest::MeshPtr out = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    KVXIPolyMesh* result = out.get();
    if (hull->Run(result) != 0) state.SkipWithError("run failed");
    triangles = out->GetNbTriangles();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetNbTriangles() * nbBodies);
  state.counters["hull_triangles"] = triangles;
}

}  // namespace

BENCHMARK(BM_VoxelHullRun)
    ->ArgsProduct({{0}, {5, 6, 8}, {1, 16}, {0, 1}})
    ->ArgsProduct({{1}, {4, 5, 6}, {1, 16}, {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyConvexHull)->ArgsProduct({{4, 6}, {1, 4}})->Unit(benchmark::kMillisecond);
