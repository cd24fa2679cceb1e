#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "KVXPolyBooleanTriangulator.h"
#include "KVXTestBooleanPipeline.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// The bunny subdivided 2, 3, 4 times (about 59K, 235K, 940K triangles) or a
// torus of about 50K, 200K, 1M, with a copy moved by an eighth of its box
// (iMove 0) or turned by 0.35 about the x axis (iMove 1). Made once per case.
struct Operands {
  MeshPtr base, copy;
};

const Operands& GetOperands(int iShape, int iSize, int iMove) {
  static std::map<int, Operands> cache;
  Operands& o = cache[iShape * 100 + iSize * 10 + iMove];
  if (o.base) return o;
  if (iShape == 0) {
    o.base = kvxtest::Subdivided(*kvxtest::ReadDataMesh("npm_bunny.off"), iSize + 2);
  } else {
    const int major[3] = {250, 500, 1000}, minor[3] = {100, 200, 500};
    o.base = kvxtest::Torus(major[iSize], minor[iSize], 1.0, 0.3);
  }
  KVXMathBox box;
  o.base->GetBoundingBox(box);
  double v[6];
  box.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
  const KVXMathVector shift = KVXMathVector(v[1] - v[0], v[3] - v[2], v[5] - v[4]) * 0.13;
  const double c = std::cos(0.35), s = std::sin(0.35);
  o.copy = kvxtest::Transformed(*o.base, [&](const KVXMathPoint& p) {
    if (iMove == 0) return p + shift;
    return KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ());
  });
  return o;
}

bool IsSound(const KVXIPolyMesh& iMesh) {
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(iMesh);
  return stats.IsClosed() && stats.nbNonManifoldBars == 0 && stats.nbMisorientedBars == 0;
}

// The retriangulation of both operands along their intersection curves:
// checks and repairs of every intersected triangle, then the rebuild of both
// meshes. The stages before it run outside the timing for each iteration.
void BM_Retriangulation(benchmark::State& state) {
  const Operands& o =
      GetOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  int segments = 0, idle = 0, pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<kvxtest::BooleanPipeline>(*o.base, *o.copy, kvxtest::BooleanPipeline::FittedGrid{});
    if (p->searchResult != 1 || p->constructResult < 0) state.SkipWithError("segment search failed");
    segments = p->segments->GetNbSegments();
    auto triangulator = std::make_unique<KVXPolyBooleanTriangulator>(
        p->operand[0].get(), &p->sides[0], p->operand[1].get(), &p->sides[1], p->segments.get(), &p->partition,
        p->arithmetic);
    auto quiet = std::make_unique<kvxtest::CaptureOutput>();
    state.ResumeTiming();
    const KVXResult rc = triangulator->Run(nullptr);
    state.PauseTiming();
    quiet.reset();
    if (rc != KVX_S_OK) state.SkipWithError("retriangulation failed");
    if (!IsSound(*p->mesh[0]) || !IsSound(*p->mesh[1])) state.SkipWithError("a rebuilt operand is not a closed manifold");
    idle = triangulator->GetIdlePasses();
    pieces = 0;
    for (int k = 0; k < 2; ++k)
      for (int side : {1, -1}) pieces += triangulator->GetNewTriangles(k, side)->Size();
    // The operands and the model die outside the timing too.
    triangulator.reset();
    p.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = o.base->GetNbTriangles();
  state.counters["segments"] = segments;
  state.counters["idle"] = idle;
  state.counters["pieces"] = pieces;
  state.counters["segments/s"] =
      benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Retriangulation)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"torus", "size", "rotated"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
