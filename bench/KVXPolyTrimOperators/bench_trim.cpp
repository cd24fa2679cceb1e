#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshConsistentOrientationChecker.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXPolyMeshExtractZonesOperator.h"
#include "KVXPolyTrimOper.h"
#include "TrimBenchMeshes.h"
#include "internal/KVXPolyMeshSliceOper.h"
#include "internal/KVXPolyTrimOrientation.h"

namespace {

kvxtest::MeshPtr CopyOf(const KVXIPolyMesh& iSource) {
  kvxtest::MeshPtr mesh(KVXPolyMeshImpl::New());
  KVXPolyMeshCopyOper copy;
  copy.Run(&iSource, mesh.get());
  return mesh;
}

// The whole trim of a fresh copy of the mesh (the copy is not timed).
// Args: mesh id, points per set, number of sets, options (0 zones only, 1
// components, 2 components and slice, 3 zones only without the cleaning of
// the curves).
void BM_Trim(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const int nbSets = static_cast<int>(state.range(2));
  const int options = static_cast<int>(state.range(3));
  KVXPolyMeshImpl& source = trimbench::Mesh(id);
  std::vector<KVXMathSetOfPoints> sets;
  for (int c = 0; c < nbSets; ++c) sets.push_back(trimbench::Ring(source, id, count, c));
  int rc = 0, zones = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = CopyOf(source);
    state.ResumeTiming();
    KVXPolyTrimOper op(mesh.get(), nullptr);
    op.AddTrimPoints(sets.data(), nbSets);
    // The terrain's rings lie above it: down onto it.
    KVXMathDirection down(0, -1, 0);
    if (id >= 7) op.EnableProjectionOnMesh(&down);
    if (options == 1 || options == 2) op.SetExtractComponents(options == 2 ? 1 : 0);
    if (options == 3) op.DisableInputCurvesCleaning();
    rc = op.Run();
    KVXPolyAttributeDomains* domains = op.GetAllDomains();
    zones = domains ? domains->GetNbDomains() : 0;
    if (domains) domains->Release();
    state.PauseTiming();
    mesh = kvxtest::MeshPtr();
    state.ResumeTiming();
  }
  state.counters["triangles"] = source.GetNbTriangles();
  state.counters["rc"] = rc;
  state.counters["zones"] = zones;
}
BENCHMARK(BM_Trim)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1000, 10000}, {1}, {0}})
    ->ArgsProduct({{3, 6, 9}, {1000}, {10}, {0, 3}})
    ->ArgsProduct({{3, 6, 9}, {10000}, {1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A copy of the mesh with one 10K-point ring inserted by a trim, and its
// trim curves.
struct Trimmed {
  kvxtest::MeshPtr mesh;
  KVXListPtrKVXPolyMCurve curves;
  ~Trimmed() { ReleaseCurves(curves); }
};

Trimmed* TrimmedMesh(int iId) {
  static std::map<int, Trimmed*> cache;
  Trimmed*& t = cache[iId];
  if (!t) {
    t = new Trimmed;
    KVXPolyMeshImpl& source = trimbench::Mesh(iId);
    t->mesh = CopyOf(source);
    KVXMathSetOfPoints set = trimbench::Ring(source, iId, 10000);
    KVXPolyTrimOper op(t->mesh.get(), nullptr);
    op.AddTrimPoints(set);
    KVXMathDirection down(0, -1, 0);
    if (iId >= 7) op.EnableProjectionOnMesh(&down);
    op.Run();
    op.GetTrimCurves(t->curves);
  }
  return t;
}

// Stage passes over a trimmed mesh. Args: mesh id.
void BM_ZoneFill(benchmark::State& state) {
  Trimmed* t = TrimmedMesh(static_cast<int>(state.range(0)));
  int zones = 0;
  for (auto _ : state) {
    KVXPolyMeshExtractZonesOperator op(*t->mesh);
    op.Run(t->curves);
    KVXPolyAttributeDomains* domains = op.GetAllDomains();
    zones = domains ? domains->GetNbDomains() : 0;
    if (domains) domains->Release();
  }
  state.counters["triangles"] = t->mesh->GetNbTriangles();
  state.counters["zones"] = zones;
  state.SetItemsProcessed(state.iterations() * t->mesh->GetNbTriangles());
}
BENCHMARK(BM_ZoneFill)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

void BM_ConsistentOrientationCheck(benchmark::State& state) {
  Trimmed* t = TrimmedMesh(static_cast<int>(state.range(0)));
  int answer = 0;
  for (auto _ : state) answer = KVXPolyMeshConsistentOrientationChecker::Check(t->mesh.get());
  state.counters["answer"] = answer;
  state.SetItemsProcessed(state.iterations() * t->mesh->GetNbTriangles());
}
BENCHMARK(BM_ConsistentOrientationCheck)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

// The repair with its closest-point queries: every 50th triangle of a copy
// reversed, the mesh itself as the reference (the copy is not timed).
void BM_OrientationRepair(benchmark::State& state) {
  KVXPolyMeshImpl& source = trimbench::Mesh(static_cast<int>(state.range(0)));
  int rc = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = CopyOf(source);
    for (int tr = 1; tr <= mesh->GetMaxTriangleIndex(); tr += 50) mesh->ReverseTriangle(tr);
    state.ResumeTiming();
    rc = KVXPolyReorientAgainstReference(*mesh, source, nullptr);
  }
  state.counters["rc"] = rc;
  state.SetItemsProcessed(state.iterations() * source.GetNbTriangles());
}
BENCHMARK(BM_OrientationRepair)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

// The cut along the curve of a fresh trim (the trim is not timed).
void BM_Slice(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  KVXPolyMeshImpl& source = trimbench::Mesh(id);
  int ok = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvxtest::MeshPtr mesh = CopyOf(source);
    KVXMathSetOfPoints set = trimbench::Ring(source, id, 10000);
    KVXListPtrKVXPolyMCurve curves;
    {
      KVXPolyTrimOper op(mesh.get(), nullptr);
      op.AddTrimPoints(set);
      KVXMathDirection down(0, -1, 0);
      if (id >= 7) op.EnableProjectionOnMesh(&down);
      op.Run();
      op.GetTrimCurves(curves);
    }
    state.ResumeTiming();
    KVXPolyMeshSliceOper slice(mesh.get());
    ok = slice.Run(curves) ? 1 : 0;
    state.PauseTiming();
    ReleaseCurves(curves);
    mesh = kvxtest::MeshPtr();
    state.ResumeTiming();
  }
  state.counters["ok"] = ok;
  state.SetItemsProcessed(state.iterations() * source.GetNbTriangles());
}
BENCHMARK(BM_Slice)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
