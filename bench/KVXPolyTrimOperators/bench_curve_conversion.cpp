/*
 * Times two stages of a trim on rings of points: turning point sets into curves on a mesh, and
 * inserting such curves into a mesh as vertex paths. Both benchmarks take the mesh id, the points
 * per ring and the number of rings from their arguments and fetch the mesh from a cache that
 * outlives the run. The conversion works on the cached mesh itself, while the insertion gets a new
 * copy in each iteration so that the cached mesh stays as loaded. The counters report the values
 * of the last iteration.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "KVXMathBox.h"
#include "KVXPolyCurve2MeshCurveOper.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCleanOper.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXPolyMeshSectionOperator.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "TrimBenchMeshes.h"

namespace {

using trimbench::Ring;

KVXPolyMeshImpl& ConversionMesh(int iId) { return trimbench::Mesh(iId); }

// Args: mesh id, points per curve, number of curves.
void BM_PointSetsToMeshCurves(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const int curves = static_cast<int>(state.range(2));
  KVXPolyMeshImpl& mesh = ConversionMesh(id);
  std::vector<KVXMathSetOfPoints> sets;
  // The index c serves as the phase, so each ring is shifted against the one before. On the tori,
  // with radius 1, ring 9 lies 0.18 further along x and 0.108 along y than ring 0. A ring repeats
  // its first point at the end, so a count of 1000 gives 1001 points.
  for (int c = 0; c < curves; ++c) sets.push_back(Ring(mesh, id, count, c));
  int ok = 0, outPoints = 0;
  for (auto _ : state) {
    // Each iteration converts its own copy, so the sets built above stay unchanged between
    // iterations. The copying is part of the measured time.
    std::vector<KVXMathSetOfPoints> copy = sets;
    KVXPolyCurve2MeshCurveOper op(&mesh);
    op.SetPointSets(copy.data(), static_cast<int>(copy.size()));
    KVXListPtrKVXPolyMCurve out;
    ok = op.Run(out, nullptr) ? 1 : 0;
    outPoints = 0;
    // The list is indexed from 1 up to and including Size().
    for (int i = 1; i <= out.Size(); ++i) outPoints += out[i]->GetNumPoints();
    ReleaseCurves(out);
  }
  state.counters["triangles"] = mesh.GetNbTriangles();
  state.counters["ok"] = ok;
  state.counters["curvePoints"] = outPoints;
}
// The product gives twelve cases of one ring each; the three extra lines add a short ring and two
// sets of ten rings on the largest torus.
BENCHMARK(BM_PointSetsToMeshCurves)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {1000, 10000}, {1}})
    ->Args({6, 100, 1})
    ->Args({6, 1000, 10})
    ->Args({6, 10000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Insertion of the curves made from the same point sets, on a fresh copy of
// the mesh each time. The copy, the conversion and the cleaning that the
// trim runs between them (a projected ring can run back over itself, which
// no insertion takes) are not timed.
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
    KVXPolyMCurveCleanOper clean;
    clean.Run(out);
    state.ResumeTiming();
    KVXPolyMeshSectionOperator section(mesh.get(), nullptr);
    // With sliver removal off, the measured time covers the insertion without that step.
    section.SetRemoveSlivers(false);
    ok = section.Run(out) ? 1 : 0;
    created = section.GetCreatedVertices().Size();
    state.PauseTiming();
    // The curves are released by hand while the mesh they were made on still exists.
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
