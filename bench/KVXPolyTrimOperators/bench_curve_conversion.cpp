#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "KVXMathBox.h"
#include "KVXPolyCurve2MeshCurveOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXPolyMeshSectionOperator.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

// 1..3 npm_bunny.off subdivided 2, 3 and 4 times (59K, 235K, 940K
// triangles); 4..6 tori of 50K, 200K and 1M triangles.
KVXPolyMeshImpl& ConversionMesh(int iId) {
  static std::map<int, kvxtest::MeshPtr> cache;
  kvxtest::MeshPtr& mesh = cache[iId];
  if (!mesh) {
    if (iId <= 3) {
      const kvxtest::MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
      mesh = kvxtest::Subdivided(*bunny, iId + 1);
    } else {
      const int scale = iId == 4 ? 1 : (iId == 5 ? 2 : 0);
      mesh = scale ? kvxtest::Torus(250 * scale, 100 * scale, 1.0, 0.3) : kvxtest::Torus(1000, 500, 1.0, 0.3);
    }
  }
  return *mesh;
}

// A closed ring of iCount points: on the torus, around the top of the tube;
// on the bunny, a horizontal circle through the middle of its box (the
// points are projected onto the surface).
KVXMathSetOfPoints Ring(const KVXIPolyMesh& iMesh, int iId, int iCount, double iPhase = 0.0) {
  KVXMathSetOfPoints set;
  double cx = 0, cy = 0, z = 0.35, radius = 1.0 + 0.05 * iPhase;
  if (iId <= 3) {
    KVXMathBox box;
    iMesh.GetBoundingBox(box);
    cx = 0.5 * (box.GetMin().GetX() + box.GetMax().GetX());
    cy = 0.5 * (box.GetMin().GetY() + box.GetMax().GetY());
    z = box.GetMin().GetZ() + (0.45 + 0.01 * iPhase) * (box.GetMax().GetZ() - box.GetMin().GetZ());
    radius = 0.3 * (box.GetMax().GetX() - box.GetMin().GetX());
  }
  for (int k = 0; k <= iCount; ++k) {
    const double a = 2.0 * M_PI * (k % iCount) / iCount;
    set.AddPoint(KVXMathPoint(cx + radius * std::cos(a), cy + radius * std::sin(a), z));
  }
  return set;
}

// Args: mesh id, points per curve, number of curves.
void BM_PointSetsToMeshCurves(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const int curves = static_cast<int>(state.range(2));
  KVXPolyMeshImpl& mesh = ConversionMesh(id);
  std::vector<KVXMathSetOfPoints> sets;
  for (int c = 0; c < curves; ++c) sets.push_back(Ring(mesh, id, count, c));
  int ok = 0, outPoints = 0;
  for (auto _ : state) {
    std::vector<KVXMathSetOfPoints> copy = sets;
    KVXPolyCurve2MeshCurveOper op(&mesh);
    op.SetPointSets(copy.data(), static_cast<int>(copy.size()));
    KVXListPtrKVXPolyMCurve out;
    ok = op.Run(out, nullptr) ? 1 : 0;
    outPoints = 0;
    for (int i = 1; i <= out.Size(); ++i) outPoints += out[i]->GetNumPoints();
    ReleaseCurves(out);
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["ok"] = ok;
  state.counters["curvePoints"] = outPoints;
}
BENCHMARK(BM_PointSetsToMeshCurves)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {1000, 10000}, {1}})
    ->Args({6, 100, 1})
    ->Args({6, 1000, 10})
    ->Args({6, 10000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Insertion of the curves made from the same point sets, on a fresh copy of
// the mesh each time (the copy and the conversion are not timed).
void BM_InsertCurvesAsVertexPaths(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const int curves = static_cast<int>(state.range(2));
  KVXPolyMeshImpl& source = ConversionMesh(id);
  int ok = 0, created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh(KVXPolyMeshImpl::New());
    KVXPolyMeshCopyOper copy;
    copy.Run(&source, mesh.get());
    std::vector<KVXMathSetOfPoints> sets;
    for (int c = 0; c < curves; ++c) sets.push_back(Ring(*mesh, id, count, c));
    KVXPolyCurve2MeshCurveOper convert(mesh.get());
    convert.SetPointSets(sets.data(), static_cast<int>(sets.size()));
    KVXListPtrKVXPolyMCurve out;
    convert.Run(out, nullptr);
    state.ResumeTiming();
    KVXPolyMeshSectionOperator section(mesh.get(), nullptr);
    section.SetRemoveSlivers(false);
    ok = section.Run(out) ? 1 : 0;
    created = section.GetCreatedVertices().Size();
    state.PauseTiming();
    ReleaseCurves(out);
    state.ResumeTiming();
  }
  state.counters["triangles"] = source.GetNbTriangles();
  state.counters["ok"] = ok;
  state.counters["vertices"] = created;
}
BENCHMARK(BM_InsertCurvesAsVertexPaths)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {1000, 10000}, {1}})
    ->Args({6, 100, 1})
    ->Args({6, 1000, 10})
    ->Args({6, 10000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
