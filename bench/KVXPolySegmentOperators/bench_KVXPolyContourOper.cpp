// Contours of open grids of about 10K, 100K and 1M triangles (the whole
// surface: every bar is entered, the border is 4n bars) and of the middle
// third of each grid as a sub-set. Counter: border vertices.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "KVXPolyContourOper.h"
#include "KVXTestMeshes.h"

namespace {

struct Case {
  kvxtest::MeshPtr mesh;
  KVXPolyIntegerSetPartition partition;
};

Case& Get(int iN) {
  static std::map<int, std::unique_ptr<Case>> cache;
  std::unique_ptr<Case>& c = cache[iN];
  if (!c) {
    c = std::make_unique<Case>();
    c->mesh = kvxtest::Grid(iN, 3.0);
    int ids[3];
    for (int& id : ids) c->partition.MakeSubSet(id);
    for (int t = 1; t <= c->mesh->GetMaxTriangleIndex(); ++t) {
      KVXMathPoint p[3];
      c->mesh->GetTrianglePositions(t, p);
      const int third = static_cast<int>((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3.0);
      c->partition.AddElementToSubSet(t, ids[third < 3 ? third : 2]);
    }
  }
  return *c;
}

void BM_Contour(benchmark::State& state) {
  Case& c = Get(static_cast<int>(state.range(0)));
  const bool subSet = state.range(1) != 0;
  KVXPolyContourOper oper(*c.mesh, &c.partition);
  int border = 0;
  for (auto _ : state) {
    KVXPolyContour* contour = nullptr;
    const KVXResult rc = subSet ? oper.GetSubSetContour(2, contour) : oper.GetContour(contour);
    if (KVXFailed(rc)) {
      state.SkipWithError("contour failed");
      return;
    }
    KVXRawCollint v;
    contour->GetAllContourVertices(v);
    border = v.Size();
    delete contour;
  }
  state.counters["triangles"] = c.mesh->GetNbFacets();
  state.counters["border"] = border;
}

BENCHMARK(BM_Contour)->ArgsProduct({{71, 224, 708}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
