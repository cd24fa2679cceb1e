// Texture atlas of bodies cut from fandisk_large.off (31,682 triangles) into
// 10, 100, 1,000 and 10,000 faces, and from its midpoint subdivisions (126,728
// and 506,912 triangles) into 1,000 faces: plane projection of every face and
// shelf packing into the unit square. Faces are runs of triangles along a
// Morton order of their centroids, so each is a compact piece of surface.
// Counters: faces, triangles, packing efficiency (sum of the faces' (u, v)
// box areas over the unit square).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "KVXPolySurfaceVertexTextureAtlas.h"
#include "KVXTestBodies.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

std::uint64_t Spread(std::uint64_t x) {
  x &= 0x3ff;
  x = (x | (x << 16)) & 0x030000ff;
  x = (x | (x << 8)) & 0x0300f00f;
  x = (x | (x << 4)) & 0x030c30c3;
  x = (x | (x << 2)) & 0x09249249;
  return x;
}

// Face label of every triangle: nbFaces runs of a Morton order of centroids.
std::vector<int> MortonLabels(const KVXIPolyMesh& iMesh, int iNbFaces) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathPoint lo = box.GetMin(), hi = box.GetMax();
  const int maxT = iMesh.GetMaxTriangleIndex();
  std::vector<std::pair<std::uint64_t, int>> keys;
  for (int t = 1; t <= maxT; ++t) {
    int v[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTriangle(t, v) < 0) continue;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      KVXMathPoint p;
      iMesh.GetVertexPosition(v[k], p);
      c[0] += p.GetX() / 3;
      c[1] += p.GetY() / 3;
      c[2] += p.GetZ() / 3;
    }
    const double l[3] = {lo.GetX(), lo.GetY(), lo.GetZ()}, h[3] = {hi.GetX(), hi.GetY(), hi.GetZ()};
    std::uint64_t key = 0;
    for (int a = 0; a < 3; ++a) {
      const double f = h[a] > l[a] ? (c[a] - l[a]) / (h[a] - l[a]) : 0.0;
      key |= Spread(static_cast<std::uint64_t>(std::clamp(f, 0.0, 1.0) * 1023)) << a;
    }
    keys.emplace_back(key, t);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<int> labels(static_cast<std::size_t>(maxT), -1);
  const std::size_t n = keys.size();
  for (std::size_t i = 0; i < n; ++i)
    labels[static_cast<std::size_t>(keys[i].second - 1)] = static_cast<int>(i * static_cast<std::size_t>(iNbFaces) / n);
  return labels;
}

const KVXIPolyMesh* Source(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  auto it = cache.find(iLevel);
  if (it != cache.end()) return it->second.get();
  kvxtest::MeshPtr m = kvxtest::ReadMesh(kvxtest::DataPath("fandisk_large.off"));
  if (m && iLevel > 0) m = kvxtest::Subdivided(*m, iLevel);
  return (cache[iLevel] = std::move(m)).get();
}

void BM_AtlasShelves(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0)), nbFaces = static_cast<int>(state.range(1));
  const KVXIPolyMesh* mesh = Source(level);
  if (!mesh) {
    state.SkipWithError("mesh missing");
    return;
  }
  kvxtest::BodyPtr body = kvxtest::MakeBody(*mesh, MortonLabels(*mesh, nbFaces), true);
  if (!body) {
    state.SkipWithError("body not made");
    return;
  }
  for (auto _ : state) {
    KVXPolySurfaceVertexTexturePackingBBox* packing = new KVXPolySurfaceVertexTexturePackingBBox();
    KVXPolySurfaceVertexTextureProjectionPlane* plane = new KVXPolySurfaceVertexTextureProjectionPlane();
    KVXPolySurfaceVertexTextureAtlasBBox atlas(packing, plane);
    packing->Release();
    plane->Release();
    if (atlas.GenerateAtlas(body.get()) < 0) {
      state.SkipWithError("atlas failed");
      return;
    }
  }
  double area = 0.0;
  for (KVXIPolyMesh* face : kvxtest::FaceMeshes(*body)) {
    if (!face) continue;
    KVXIPolySurfaceVertexTextureCoordConstLayer* layer = face->GetVertexTextureCoordConstLayer();
    if (!layer) continue;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (int v = 1; v <= face->GetMaxVertexIndex(); ++v) {
      double u = 0, t = 0;
      if (!face->IsVertex(v) || layer->GetUV(v, u, t) < 0) continue;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, t);
      v1 = std::max(v1, t);
    }
    layer->Release();
    if (u1 >= u0) area += (u1 - u0) * (v1 - v0);
  }
  state.counters["faces"] = body->GetNbFaces();
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["efficiency"] = area;
}

BENCHMARK(BM_AtlasShelves)
    ->Args({0, 10})
    ->Args({0, 100})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({1, 1000})
    ->Args({2, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
