// Sets of vertex paths and curves at scale: 10K, 100K and 1M paths of six
// vertices along the rows of a grid, one in four a repeat of an earlier path
// under another pointer. Each run fills a table, looks every path up, walks
// it and empties it by removal.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "KVXHTableOfKVXPolyMCurve.h"
#include "KVXHTableOfVertexPath.h"
#include "KVXListOfInt.h"
#include "KVXMapOfKVXPolyMCurve.h"
#include "KVXPolyMCurve.h"

namespace {

constexpr int kPathLength = 6;
constexpr int kRow = 1000;  // vertices per grid row

// Path i starts at vertex j(i) and runs along its row; every fourth path
// repeats the one before it.
int StartOf(int i) {
  const int j = i % 4 == 3 ? i - 1 : i;
  return (j / (kRow - kPathLength)) * kRow + j % (kRow - kPathLength) + 1;
}

const std::vector<KVXRawCollint>& Paths(int iCount) {
  static std::map<int, std::vector<KVXRawCollint>> cache;
  std::vector<KVXRawCollint>& paths = cache[iCount];
  if (paths.empty()) {
    paths.resize(static_cast<std::size_t>(iCount));
    for (int i = 0; i < iCount; ++i)
      for (int k = 0; k < kPathLength; ++k) paths[static_cast<std::size_t>(i)].Append(StartOf(i) + k);
  }
  return paths;
}

std::vector<KVXPolyMCurve>& Curves(int iCount) {
  static std::map<int, std::vector<KVXPolyMCurve>> cache;
  std::vector<KVXPolyMCurve>& curves = cache[iCount];
  if (curves.empty()) {
    curves.reserve(static_cast<std::size_t>(iCount));
    for (int i = 0; i < iCount; ++i) {
      KVXPolyMCurve c(nullptr);
      for (int k = 0; k < kPathLength; ++k) {
        const int v = StartOf(i) + k;
        KVXPolyMPoint p;
        p.SetVertex(v);
        p.SetPosition(KVXMathPoint((v - 1) % kRow, (v - 1) / kRow, 0));
        c.AppendPoint(p);
      }
      curves.push_back(c);
    }
  }
  return curves;
}

void BM_VertexPathTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<KVXRawCollint> paths = Paths(n);  // own copy: the table holds pointers to it
  for (auto _ : state) {
    KVXHTableOfVertexPath table(n);
    int added = 0, found = 0;
    for (KVXRawCollint& p : paths) added += table.Insert(&p);
    for (KVXRawCollint& p : paths) found += table.Locate(&p);
    KVXListPtrKVXListOfInt stored;
    table.GetVertexPaths(stored);
    for (KVXRawCollint& p : paths) table.Remove(&p);
    benchmark::DoNotOptimize(added + found + stored.Size() + table.Size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CurveTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<KVXPolyMCurve>& curves = Curves(n);
  for (auto _ : state) {
    KVXHTableOfKVXPolyMCurve table(n);
    int added = 0, found = 0;
    for (KVXPolyMCurve& c : curves) added += table.Insert(&c);
    for (KVXPolyMCurve& c : curves) found += table.Locate(&c);
    KVXListPtrKVXPolyMCurve stored;
    table.GetMeshCurves(stored);
    for (KVXPolyMCurve& c : curves) table.Remove(&c);
    benchmark::DoNotOptimize(added + found + stored.Size() + table.Size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CurveMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<KVXPolyMCurve>& curves = Curves(n);
  for (auto _ : state) {
    KVXMapOfKVXPolyMCurve map(n);
    int added = 0;
    for (KVXPolyMCurve& c : curves) added += map.Insert(&c, &c);
    void* value = nullptr;
    int found = 0;
    for (KVXPolyMCurve& c : curves) found += map.Locate(&c, value);
    KVXListPtrKVXPolyMCurve keys;
    KVXRawCollPV values;
    map.GetKeysAndValues(keys, values);
    map.RemoveAll();
    benchmark::DoNotOptimize(added + found + keys.Size() + map.GetNumItems());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_VertexPathTable)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveTable)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveMap)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
