// Network of 3D polylines: full Run, then Run after adding 10 curves and after
// removing 10, on random and grid-like networks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyMCurveNetworkNoSupportOperator.h"
#include "KVXTestPolylines.h"

namespace {

// Polylines of the network: random (kind 0) or grid-like (kind 1), iCount of iPoints points.
std::vector<KVXMathSetOfPoints> Make(int iKind, int iCount, int iPoints) {
  if (iKind == 1) return kvxtest::GridPolylines(iCount, iPoints, 1.0, 0.5 * iCount);
  // Extent grown with the count so that each curve crosses a few dozen others.
  const double step = 0.3;
  const double extent = step * iPoints * std::sqrt(iCount / 50.0);
  return kvxtest::RandomPolylines(iCount, iPoints, 12345, extent, step);
}

// Diagnostics of the runs go to a string, not the console.
struct QuietOutput {
  QuietOutput() : previous(KVXGMQOutput::GetOut().SetStream(&sink)) {}
  ~QuietOutput() { KVXGMQOutput::GetOut().SetStream(previous); }
  std::ostringstream sink;
  std::ostream* previous;
};

// Args: kind, number of polylines, points per polyline, phase (0 full, 1 add 10, 2 remove 10).
void BM_NetworkRun(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const int points = static_cast<int>(state.range(2));
  const int phase = static_cast<int>(state.range(3));
  const std::vector<KVXMathSetOfPoints> sets = Make(kind, count + 10, points);
  QuietOutput quiet;
  int vertices = 0, edges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    quiet.sink.str("");
    auto* op = KVXPolyCreateMCurveNetworkNoSupportOperator(1e-6);
    std::vector<unsigned int> handles(static_cast<std::size_t>(count));
    op->AddPolyCurves(sets.data(), count, handles.data());
    if (phase != 0) {
      op->Run();
      if (phase == 1) op->AddPolyCurves(sets.data() + count, 10, nullptr);
      if (phase == 2) op->RemovePolyCurves(handles.data(), 10);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(op->Run());
    state.PauseTiming();
    vertices = op->GetNbNetworkVertices();
    edges = op->GetNbNetworkEdges();
    op->Release();
    state.ResumeTiming();
  }
  state.counters["segments"] = static_cast<double>(count) * (points - 1);
  state.counters["vertices"] = vertices;
  state.counters["edges"] = edges;
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int count : {500, 2000, 10000})
    for (int phase : {0, 1, 2}) b->Args({0, count, 100, phase});
  // Every line of the grid crosses every perpendicular one: 10K lines would
  // make 25M crossings, beyond a benchmark's time.
  for (int count : {500, 2000})
    for (int phase : {0, 1, 2}) b->Args({1, count, 100, phase});
  for (int phase : {0, 1, 2}) b->Args({0, 100, 10000, phase});
}

}  // namespace

BENCHMARK(BM_NetworkRun)->Apply(Cases)->Unit(benchmark::kMillisecond)->Iterations(1);
