// The clean of curves on grids of about 10K, 100K and 1M triangles: one
// closed curve along a square ring of vertices half-way to the border, with a
// spike on each side, so it is split into a loop and four stretches; and the
// same ring super-sampled to about 10K points (the trim's largest curves),
// whose spikes then come back over other bar points, so that nothing is split
// and the time is that of the search for coinciding points. The time follows
// the points of the curve, not the triangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "KVXLISTP_KVXPolyMCurve.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveCleanOper.h"
#include "KVXTestMeshCurves.h"
#include "KVXTestMeshes.h"

namespace {

// Grid(n) for about 10K, 100K and 1M triangles (2 n^2).
int GridSize(int iTriangles) { return iTriangles == 10000 ? 71 : iTriangles == 100000 ? 224 : 707; }

// The ring of vertices at distance n / 4 from the border, counter-clockwise
// from its lower left corner, closed, with a spike out towards the border at
// the middle of each side.
std::vector<int> SpikedRing(int iN) {
  const int side = iN + 1;
  auto at = [side](int x, int y) { return side * y + x + 1; };
  const int lo = iN / 4, hi = iN - iN / 4, mid = iN / 2;
  std::vector<int> ring;
  for (int x = lo; x < hi; ++x) ring.push_back(at(x, lo));
  for (int y = lo; y < hi; ++y) ring.push_back(at(hi, y));
  for (int x = hi; x > lo; --x) ring.push_back(at(x, hi));
  for (int y = hi; y > lo; --y) ring.push_back(at(lo, y));
  ring.push_back(ring.front());
  std::vector<int> spiked;
  for (int v : ring) {
    spiked.push_back(v);
    if (v == at(mid, lo)) spiked.insert(spiked.end(), {at(mid, lo - 1), v});
    if (v == at(hi, mid)) spiked.insert(spiked.end(), {at(hi + 1, mid), v});
    if (v == at(mid, hi)) spiked.insert(spiked.end(), {at(mid, hi + 1), v});
    if (v == at(lo, mid)) spiked.insert(spiked.end(), {at(lo - 1, mid), v});
  }
  return spiked;
}

void Clean(benchmark::State& state, bool iDense) {
  const int n = GridSize(static_cast<int>(state.range(0)));
  kvxtest::MeshPtr mesh = kvxtest::Grid(n, n);  // unit bars
  KVXPolyMCurve master(mesh.get());
  kvxtest::SetVertexCurve(master, SpikedRing(n));
  if (iDense) master.SuperSample((static_cast<double>(master.GetNumPoints()) - 1) / 10000.0);
  int pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KVXListPtrKVXPolyMCurve list;
    list.Append(new KVXPolyMCurve(master));
    state.ResumeTiming();
    KVXPolyMCurveCleanOper op;
    if (op.Run(list) < 0) state.SkipWithError("clean failed");
    state.PauseTiming();
    pieces = list.Size();
    for (int i = 1; i <= list.Size(); ++i) list[i]->Release();
    state.ResumeTiming();
  }
  state.counters["points"] = master.GetNumPoints();
  state.counters["pieces"] = pieces;
}

void BM_CleanSpikedRing(benchmark::State& state) { Clean(state, false); }
void BM_CleanSpikedRing10KPoints(benchmark::State& state) { Clean(state, true); }

BENCHMARK(BM_CleanSpikedRing)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanSpikedRing10KPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
