// Building the concrete mesh from arrays, its two hottest adjacency queries
// and the facet component extractor, on closed geodesic spheres of about
// 20K, 80K and 1.3M triangles (levels 5, 6 and 8).
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "KVXPolyMeshImpl.h"
#include "KVXPolySurfaceContiguousFacetExtractor.h"
#include "KVXTestMeshes.h"

namespace {

// Flat copy of a mesh in the form Build takes: three coordinates per vertex and three vertex
// indices per triangle. The indices stay 1-based as the mesh gives them, so the coordinates of
// vertex v start at positions[3 * (v - 1)].
struct Arrays {
  std::vector<double> positions;
  std::vector<int> triangles;
};

// One sphere per level, made once for the whole run.
const kvxtest::MeshPtr& Sphere(int iLevel) {
  static std::map<int, kvxtest::MeshPtr> cache;
  // The first request for a level inserts an empty pointer, which the next line fills. Map entries
  // do not move when other levels are added, so the returned reference stays valid for the run.
  kvxtest::MeshPtr& m = cache[iLevel];
  if (!m) m = kvxtest::Icosphere(iLevel);
  return m;
}

const Arrays& SphereArrays(int iLevel) {
  static std::map<int, Arrays> cache;
  Arrays& a = cache[iLevel];
  // Filled on the first request only. Callers fetch the arrays before their timed loop, so neither
  // the sphere nor this copy counts in the result.
  if (a.triangles.empty()) {
    const KVXPolyMeshImpl& m = *Sphere(iLevel);
    for (int v = 1; v <= m.GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      m.GetVertexPosition(v, p);
      a.positions.insert(a.positions.end(), {p.GetX(), p.GetY(), p.GetZ()});
    }
    for (int t = 1; t <= m.GetMaxTriangleIndex(); ++t) {
      int tv[3];
      m.GetTriangle(t, tv);
      a.triangles.insert(a.triangles.end(), {tv[0], tv[1], tv[2]});
    }
  }
  return a;
}

// Called after the timed loop, so the footprint is that of the mesh as the benchmark left it. The
// mesh needs at least one triangle, since their number is the divisor.
void SetMemoryCounter(benchmark::State& state, const KVXPolyMeshImpl& m) {
  state.counters["bytes_per_triangle"] =
      static_cast<double>(m.GetMemoryFootprint()) / static_cast<double>(m.GetNbTriangles());
  state.counters["triangles"] = m.GetNbTriangles();
}

void BM_BuildFromArrays(benchmark::State& state) {
  const Arrays& a = SphereArrays(static_cast<int>(state.range(0)));
  const int nV = static_cast<int>(a.positions.size() / 3), nT = static_cast<int>(a.triangles.size() / 3);
  // One mesh object serves all iterations: from the second on, Build replaces an earlier result,
  // and that cost is part of the time.
  kvxtest::MeshPtr m(KVXPolyMeshImpl::New());
  for (auto _ : state) {
    m->Build(a.positions.data(), nV, a.triangles.data(), nT);
    benchmark::DoNotOptimize(m->GetNbTriangles());
  }
  state.SetItemsProcessed(state.iterations() * nT);
  SetMemoryCounter(state, *m);
}

void BM_TriangleNeighbors(benchmark::State& state) {
  const KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  const int maxT = m.GetMaxTriangleIndex();
  for (auto _ : state) {
    // Summing the neighbours and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the queries as unused.
    long sum = 0;
    for (int t = 1; t <= maxT; ++t) {
      int n[3];
      m.GetTriangleNeighbors(t, n);
      sum += n[0] + n[1] + n[2];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * maxT);
  SetMemoryCounter(state, m);
}

void BM_TrianglesAroundVertex(benchmark::State& state) {
  const KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  const int maxV = m.GetMaxVertexIndex();
  // Declared outside the loops, so no list is constructed per query.
  KVXRawCollint around;
  for (auto _ : state) {
    long sum = 0;
    for (int v = 1; v <= maxV; ++v) {
      m.GetTrianglesAroundVertex(v, around);
      sum += around.Size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * maxV);
  SetMemoryCounter(state, m);
}

// The callbacks do no more than count, so the time measured is mostly the extractor's own walk
// over the mesh.
class CountingObserver : public KVXPolySurfaceContiguousFacetExtractor::Observer {
 public:
  long facets = 0, components = 0;
  void BeginComponent() override { ++components; }
  void AddFacet(int) override { ++facets; }
  void EndComponent() override {}
};

void BM_ContiguousFacetExtractor(benchmark::State& state) {
  const KVXPolyMeshImpl& m = *Sphere(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new counter per iteration restarts both counts at zero.
    CountingObserver counter;
    KVXPolySurfaceContiguousFacetExtractor::Run(m, counter);
    benchmark::DoNotOptimize(counter.facets);
  }
  state.SetItemsProcessed(state.iterations() * m.GetNbTriangles());
  SetMemoryCounter(state, m);
}

}  // namespace

BENCHMARK(BM_BuildFromArrays)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleNeighbors)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrianglesAroundVertex)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContiguousFacetExtractor)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
