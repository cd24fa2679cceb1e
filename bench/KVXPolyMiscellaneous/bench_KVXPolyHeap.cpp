// The decimation's use of the indexed heap: one entry per bar of a geodesic
// sphere of about 20K, 80K and 1.3M triangles (levels 5, 6 and 8), keyed by the
// bar length. Filling, draining from the top, and re-keying in place.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

#include "KVXPolyHeap.h"
#include "KVXTestMeshes.h"

namespace {

// Bar lengths of the sphere, each bar once.
const std::vector<float>& BarLengths(int iLevel) {
  static std::map<int, std::vector<float>> cache;
  std::vector<float>& lengths = cache[iLevel];
  if (lengths.empty()) {
    kvxtest::MeshPtr m = kvxtest::Icosphere(iLevel);
    for (int t = 1; t <= m->GetMaxTriangleIndex(); ++t) {
      int v[3];
      if (m->GetTriangle(t, v) < 0) continue;
      for (int k = 0; k < 3; ++k) {
        if (v[k] > v[(k + 1) % 3]) continue;
        KVXMathPoint a, b;
        m->GetVertexPosition(v[k], a);
        m->GetVertexPosition(v[(k + 1) % 3], b);
        lengths.push_back(static_cast<float>((b - a).Norm()));
      }
    }
  }
  return lengths;
}

class BarEvaluator : public KVXPolyHeapEvaluator<KVXPolyBarCost> {
 public:
  explicit BarEvaluator(std::size_t iNbBars) : positions(iNbBars, -1) {}
  int Compare(KVXPolyBarCost a, KVXPolyBarCost b) override { return a.cost < b.cost ? -1 : (a.cost > b.cost ? 1 : 0); }
  void SetIndex(KVXPolyBarCost iItem, int iPosition) override { positions[static_cast<std::size_t>(iItem.bar)] = iPosition; }
  std::vector<int> positions;
};

void BM_HeapFillAndDrain(benchmark::State& state) {
  const std::vector<float>& lengths = BarLengths(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(lengths.size());
  BarEvaluator eval(lengths.size());
  for (auto _ : state) {
    KVXPolyHeap<KVXPolyBarCost> heap(n, &eval);
    for (int b = 0; b < n; ++b) heap.Add(KVXPolyBarCost(b, lengths[static_cast<std::size_t>(b)]));
    while (heap.Size() > 0) heap.Remove(0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["bars"] = n;
}
BENCHMARK(BM_HeapFillAndDrain)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// A full heap re-keyed in place and thinned the way a collapse does: per step
// the top is taken out, two bars around it leave with BuggyRemove and four are
// re-costed with Replace.
void BM_HeapCollapsePattern(benchmark::State& state) {
  const std::vector<float>& lengths = BarLengths(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(lengths.size());
  BarEvaluator eval(lengths.size());
  std::mt19937 rng(1);
  std::vector<int> picks(static_cast<std::size_t>(n));
  for (int& p : picks) p = static_cast<int>(rng() % static_cast<unsigned>(n));
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KVXPolyHeap<KVXPolyBarCost> heap(n, &eval);
    for (int b = 0; b < n; ++b) heap.Add(KVXPolyBarCost(b, lengths[static_cast<std::size_t>(b)]));
    state.ResumeTiming();
    std::size_t next = 0;
    while (heap.Size() > 8) {
      const KVXPolyBarCost top = heap.GetNum(0);
      heap.Remove(0);
      eval.positions[static_cast<std::size_t>(top.bar)] = -1;
      for (int k = 0; k < 6; ++k) {
        const int bar = picks[next++ % picks.size()];
        const int position = eval.positions[static_cast<std::size_t>(bar)];
        if (position < 0) continue;
        if (k < 2) {
          heap.BuggyRemove(position);
          eval.positions[static_cast<std::size_t>(bar)] = -1;
        } else {
          heap.Replace(position, KVXPolyBarCost(bar, top.cost + lengths[static_cast<std::size_t>(bar)]));
        }
      }
      ++steps;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(steps);
  state.counters["bars"] = n;
}
BENCHMARK(BM_HeapCollapsePattern)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
