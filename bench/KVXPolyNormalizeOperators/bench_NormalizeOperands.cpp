// Normalisation of two operands onto one grid: the bunny subdivided to about
// 59K, 235K and 940K triangles with a moved copy of itself, and generated tori
// of about 50K, 200K and 1M triangles with a moved copy. Snapping is
// idempotent and its pass the same for a mesh already on the grid, so the
// iterations run on the same two meshes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KVXPolyMeshNormalizeUtils.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

MeshPtr Moved(const KVXIPolyMesh& iMesh, const KVXMathVector& iOffset) {
  std::vector<KVXMathPoint> positions;
  std::vector<std::array<int, 3>> triangles;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    positions.push_back(p + iOffset);
  }
  for (int t = 1; t <= iMesh.GetMaxFacetIndex(); ++t) {
    int c[3];
    if (iMesh.IsFacet(t) && iMesh.GetTriangle(t, c) >= 0) triangles.push_back({c[0], c[1], c[2]});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

void Run(benchmark::State& state, const KVXIPolyMesh& iFirst) {
  const MeshPtr second = Moved(iFirst, KVXMathVector(0.0123, -0.0311, 0.0277));
  const MeshPtr a = Moved(iFirst, KVXMathVector(0, 0, 0));
  const MeshPtr& b = second;
  for (auto _ : state) {
    KVXMathBox box;
    KVXPolyExactArithmetic* made = nullptr;
    const KVXResult rc = KVXPolyMeshNormalizeUtils::NormalizeOperands(a.get(), b.get(), box, made);
    if (rc < 0) state.SkipWithError("normalisation failed");
    delete made;
  }
  state.counters["triangles"] = 2.0 * iFirst.GetNbFacets();
  state.SetItemsProcessed(state.iterations() * 2 * iFirst.GetNbVertices());
}

void BM_NormalizeOperandsBunny(benchmark::State& state) {
  static const MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
  if (!bunny) {
    state.SkipWithError("npm_bunny.off not found");
    return;
  }
  const MeshPtr mesh = kvxtest::Subdivided(*bunny, static_cast<int>(state.range(0)));
  Run(state, *mesh);
}
BENCHMARK(BM_NormalizeOperandsBunny)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_NormalizeOperandsTorus(benchmark::State& state) {
  // 2 n^2 triangles for an n by n torus.
  const int n = static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0)));
  const MeshPtr mesh = kvxtest::Torus(n, n, 3.0, 1.0);
  Run(state, *mesh);
}
BENCHMARK(BM_NormalizeOperandsTorus)->Arg(50000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
