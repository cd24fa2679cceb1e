// Decimation of geodesic spheres of about 20K, 80K and 1.3M triangles (levels
// 5, 6 and 8), of noisy closed tori of about 50K, 300K and 1M triangles and of
// the largest real mesh of tests/data, to 10% and to 1% of their triangles,
// with the quadric cost (and the bar-length cost for comparison). Counters:
// input triangles per second (inputTrianglesPerSecond), removed triangles per
// second (items_per_second), the peak of memory the run allocates beyond the
// mesh it starts from (peakMB, counted by this program's operator new and the
// large blocks' observer), the largest distance from a vertex of the result
// to the input surface (maxDistance, through the
// closest-point accelerator) relative to the input's box diagonal
// (maxDistanceRel), and, for the quadric collapser driven directly, the share
// of targets whose far optimum was replaced by the bar's midpoint.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "KVXPolyDecimateOper.h"
#include "KVXPolyListTriangleIterator.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyQuadricCollapser.h"
#include "KVXProgressCallback.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "bench_memory.h"

namespace {
auto& gLiveBytes = bench::LiveBytes();
auto& gPeakBytes = bench::PeakBytes();
}  // namespace

namespace {

// A mesh as arrays, to rebuild a fresh copy for every run outside the timing.
struct MeshArrays {
  std::vector<double> positions;
  std::vector<int> triangles;
  kvxtest::MeshPtr original;  // for the distances
  std::unique_ptr<KVXPolyPointMeshDistanceAccelerator> accelerator;
  double diagonal = 0.0;
};

MeshArrays MakeArrays(kvxtest::MeshPtr iMesh) {
  MeshArrays a;
  if (!iMesh) return a;
  iMesh->Compact();
  for (int v = 1; v <= iMesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iMesh->GetVertexPosition(v, p);
    a.positions.insert(a.positions.end(), {p.GetX(), p.GetY(), p.GetZ()});
  }
  for (int t = 1; t <= iMesh->GetMaxTriangleIndex(); ++t) {
    int c[3];
    iMesh->GetTriangle(t, c);
    a.triangles.insert(a.triangles.end(), c, c + 3);
  }
  KVXMathBox box;
  iMesh->GetBoundingBox(box);
  a.diagonal = (box.GetMax() - box.GetMin()).Norm();
  a.original = std::move(iMesh);
  return a;
}

const MeshArrays& Input(const std::string& iName) {
  static std::map<std::string, MeshArrays> cache;
  auto it = cache.find(iName);
  if (it != cache.end()) return it->second;
  kvxtest::MeshPtr mesh;
  if (iName.rfind("sphere", 0) == 0) {
    mesh = kvxtest::Icosphere(std::stoi(iName.substr(6)));
  } else if (iName.rfind("torus", 0) == 0) {
    // "torusM": a torus of M x M segments (2 M^2 triangles) whose vertices are
    // moved at random by up to a tenth of the bar length, like the noise of a
    // closed scan (no two bars of the same length or cost).
    const int segments = std::stoi(iName.substr(5));
    const double minorRadius = 0.3;
    kvxtest::MeshPtr torus = kvxtest::Torus(segments, segments, 1.0, minorRadius);
    if (torus) mesh = kvxtest::Jittered(*torus, 0.1 * 2.0 * 3.141592653589793 * minorRadius / segments, 15);
  } else {
    mesh = kvxtest::ReadDataMesh(iName);
  }
  return cache.emplace(iName, MakeArrays(std::move(mesh))).first->second;
}

kvxtest::MeshPtr Fresh(const MeshArrays& iInput) {
  return kvxtest::MakeMesh(iInput.positions, iInput.triangles);
}

// Largest distance from a live vertex of iResult to the input surface.
double MaxDistanceToInput(MeshArrays& ioInput, const KVXIPolyMesh& iResult) {
  if (!ioInput.accelerator) {
    KVXRawCollint none;
    KVXPolyListTriangleIterator iterator(none);
    ioInput.accelerator.reset(KVXPolyPointMeshDistanceAccelerator::New(*ioInput.original, iterator));
    if (!ioInput.accelerator) return -1.0;
  }
  const KVXPolyPointMeshDistance distance(1e-9, 1e-12);
  double worst = 0.0;
  for (int v = 1; v <= iResult.GetMaxVertexIndex(); ++v) {
    if (!iResult.IsVertex(v)) continue;
    KVXMathPoint p;
    iResult.GetVertexPosition(v, p);
    KVXPolyPointMeshDistance::Result r;
    if (distance.Run(p, *ioInput.accelerator, r) == 0) worst = std::max(worst, r.distance);
  }
  return std::sqrt(worst);
}

// A progress callback that counts the reports it receives.
class CountingProgress : public KVXProgressCallback {
 public:
  long long reports = 0;

 protected:
  bool ReportPercent(double) override {
    ++reports;
    return true;
  }
};

void RunDecimation(benchmark::State& state, const std::string& iName, KVXPolyDecimateOper::DecimationType iType,
                   CountingProgress* iProgress = nullptr) {
  MeshArrays& input = const_cast<MeshArrays&>(Input(iName));
  if (input.triangles.empty()) {
    state.SkipWithError(("cannot read " + iName).c_str());
    return;
  }
  const int triangles = static_cast<int>(input.triangles.size() / 3);
  const double keep = static_cast<double>(state.range(0)) / 100.0;
  const int target = static_cast<int>(std::lround(triangles * keep));
  long long removed = 0;
  long long peak = 0;
  int result = 0;
  kvxtest::MeshPtr last;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    kvxtest::MeshPtr mesh = Fresh(input);
    const long long before = gLiveBytes.load();
    gPeakBytes = before;
    state.ResumeTiming();

    KVXPolyDecimateOper op(mesh.get());
    if (iProgress) op.SetProgressCallback(iProgress);
    op.SetDecimationType(iType);
    op.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
    op.SetTriangleCount(target);
    result = op.Run();

    state.PauseTiming();
    peak = std::max(peak, gPeakBytes.load() - before);
    removed += triangles - mesh->GetNbTriangles();
    last = std::move(mesh);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(removed);
  state.counters["inputTrianglesPerSecond"] = benchmark::Counter(
      static_cast<double>(triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = triangles;
  state.counters["left"] = last ? last->GetNbTriangles() : 0;
  state.counters["result"] = result;
  state.counters["peakMB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  const double worst = last ? MaxDistanceToInput(input, *last) : -1.0;
  state.counters["maxDistance"] = worst;
  state.counters["maxDistanceRel"] = input.diagonal > 0 ? worst / input.diagonal : 0.0;
}

void BM_QuadricDecimation_Icosphere(benchmark::State& state) {
  RunDecimation(state, "sphere" + std::to_string(state.range(1)), KVXPolyDecimateOper::QuadricDecimation);
}
BENCHMARK(BM_QuadricDecimation_Icosphere)
    ->ArgNames({"keepPercent", "level"})
    ->Args({10, 5})
    ->Args({10, 6})
    ->Args({10, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond);

// Closed noisy meshes of about 50K, 300K and 1M triangles (jittered tori of
// 160, 392 and 708 segments around each circle).
void BM_QuadricDecimation_NoisyTorus(benchmark::State& state) {
  RunDecimation(state, "torus" + std::to_string(state.range(1)), KVXPolyDecimateOper::QuadricDecimation);
}
BENCHMARK(BM_QuadricDecimation_NoisyTorus)
    ->ArgNames({"keepPercent", "segments"})
    ->Args({10, 160})
    ->Args({10, 392})
    ->Args({10, 708})
    ->Unit(benchmark::kMillisecond);

// The same with a progress callback, which hears of every collapse.
void BM_QuadricDecimationWithProgress_Icosphere(benchmark::State& state) {
  CountingProgress* progress = new CountingProgress;
  RunDecimation(state, "sphere" + std::to_string(state.range(1)), KVXPolyDecimateOper::QuadricDecimation, progress);
  state.counters["reportsPerRun"] =
      state.iterations() > 0 ? static_cast<double>(progress->reports) / static_cast<double>(state.iterations()) : 0.0;
  progress->Release();
}
BENCHMARK(BM_QuadricDecimationWithProgress_Icosphere)
    ->ArgNames({"keepPercent", "level"})
    ->Args({10, 5})
    ->Args({10, 6})
    ->Args({10, 8})
    ->Unit(benchmark::kMillisecond);

void BM_QuadricDecimation_Fandisk(benchmark::State& state) {
  RunDecimation(state, "fandisk_large.off", KVXPolyDecimateOper::QuadricDecimation);
}
BENCHMARK(BM_QuadricDecimation_Fandisk)->ArgName("keepPercent")->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LengthDecimation_Icosphere(benchmark::State& state) {
  RunDecimation(state, "sphere" + std::to_string(state.range(1)), KVXPolyDecimateOper::BarLengthDecimation);
}
BENCHMARK(BM_LengthDecimation_Icosphere)
    ->ArgNames({"keepPercent", "level"})
    ->Args({10, 6})
    ->Args({10, 8})
    ->Unit(benchmark::kMillisecond);

// The quadric collapser driven directly (the operator's triangle-count loop),
// to read how often a far optimum was replaced by the midpoint.
void BM_QuadricMidpointReplacements(benchmark::State& state, const std::string& iName) {
  const MeshArrays& input = Input(iName);
  if (input.triangles.empty()) {
    state.SkipWithError(("cannot read " + iName).c_str());
    return;
  }
  const int triangles = static_cast<int>(input.triangles.size() / 3);
  const int toRemove = triangles - static_cast<int>(std::lround(triangles * state.range(0) / 100.0));
  long positions = 0, replaced = 0;
  for (auto _ : state) {
    kvxtest::MeshPtr mesh = Fresh(input);
    KVXPolyQuadricCollapser collapser(mesh.get(), nullptr);
    KVXRawCollint all;
    mesh->GetTriangles(all);
    collapser.BuildFromTriangles(all);
    int done = 0, failures = 0;
    while (done < toRemove && failures <= triangles) {
      int removedTriangles = 0, removedVertex = 0;
      if (collapser.CollapseNextBar(removedTriangles, removedVertex) < 0) break;
      if (removedTriangles) {
        done += removedTriangles;
        failures = 0;
      } else {
        ++failures;
      }
    }
    positions = collapser.GetNbPositions();
    replaced = collapser.GetNbMidpointReplacements();
  }
  state.counters["targets"] = static_cast<double>(positions);
  state.counters["midpoints"] = static_cast<double>(replaced);
  state.counters["midpointShare"] = positions ? static_cast<double>(replaced) / static_cast<double>(positions) : 0.0;
}
BENCHMARK_CAPTURE(BM_QuadricMidpointReplacements, fandisk, std::string("fandisk_large.off"))
    ->Arg(10)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuadricMidpointReplacements, bunny, std::string("npm_bunny.off"))
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuadricMidpointReplacements, sphere8, std::string("sphere8"))
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
