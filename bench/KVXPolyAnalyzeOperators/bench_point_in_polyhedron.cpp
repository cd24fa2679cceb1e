#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "KVXPolyPointInPolyhedronOper.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestSharedMeshes.h"
#include "KVXTestTriangleHierarchy.h"

namespace {

// One test walks every triangle: the cost is the box filter over the mesh plus
// the exact predicates for the few triangles above or below the point.
// Icosphere levels 5, 6 and 8: about 20K, 80K and 1.3M triangles; 16 random
// points in the sphere's box per iteration.
void BM_PointInPolyhedron_AllTriangles(benchmark::State& state) {
  const KVXPolyMeshImpl* mesh = kvxtest::SharedMesh(static_cast<int>(state.range(0)));
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  const KVXPolyExactArithmetic arithmetic;
  KVXPolyPointInPolyhedronOper oper(arithmetic);
  oper.SetMesh(mesh);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-1.1, 1.1);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < 16; ++i) points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
  for (auto _ : state) {
    int sum = 0;
    for (const KVXMathPoint& p : points) sum += oper.IsInside(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()) * mesh->GetNbTriangles());
  state.counters["triangles"] = mesh->GetNbTriangles();
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PointInPolyhedron_AllTriangles)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// Tori of about 50K, 300K and 1M triangles (argument in thousands), the
// largest real mesh (0) and that mesh subdivided twice (-2, about 500K), each
// with a hierarchy of leaves of a few triangles and an operator that has
// walked it until it walks its own copy of the tree; made once per process.
struct MeshWithHierarchy {
  kvxtest::MeshPtr mesh;
  std::unique_ptr<kvxtest::TriangleHierarchy> hierarchy;
  std::unique_ptr<KVXPolyPointInPolyhedronOper> oper;
};
const KVXPolyExactArithmetic& Floating() {
  static const KVXPolyExactArithmetic arithmetic;
  return arithmetic;
}
const MeshWithHierarchy& SizedMesh(int iId) {
  static std::map<int, MeshWithHierarchy> cache;
  MeshWithHierarchy& entry = cache[iId];
  if (!entry.mesh) {
    if (iId == 0) {
      entry.mesh = kvxtest::ReadDataMesh("fandisk_large.off");
    } else if (iId < 0) {
      entry.mesh = kvxtest::Subdivided(*kvxtest::ReadDataMesh("fandisk_large.off"), -iId);
    } else {
      const int minor = iId == 50 ? 100 : (iId == 300 ? 250 : 500);
      entry.mesh = kvxtest::Torus(iId * 500 / minor, minor);
    }
    entry.hierarchy = std::make_unique<kvxtest::TriangleHierarchy>(entry.mesh);
    entry.oper = std::make_unique<KVXPolyPointInPolyhedronOper>(Floating());
    entry.oper->SetMesh(entry.mesh.get());
    KVXMathBox box;
    entry.mesh->GetBoundingBox(box);
    // Quick walks, from above the mesh.
    const KVXMathPoint above(box.GetMin().GetX(), box.GetMin().GetY(), box.GetMax().GetZ() + 1);
    for (int walk = 0; !entry.oper->IsWalkingCopyOf(entry.hierarchy->root) && walk <= entry.mesh->GetNbTriangles();
         ++walk)
      entry.oper->IsInside(above, entry.hierarchy->root);
  }
  return entry;
}

// Random points of the mesh's box.
std::vector<KVXMathPoint> BoxPoints(const KVXIPolyMesh& iMesh, std::size_t iNbPoints) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<KVXMathPoint> points(iNbPoints);
  for (KVXMathPoint& p : points)
    for (int a = 0; a < 3; ++a) p[a] = box.GetMin()[a] + u(random) * (box.GetMax()[a] - box.GetMin()[a]);
  return points;
}

// One test per iteration against the hierarchy, at random points of the
// mesh's box.
void BM_PointInPolyhedron_Hierarchy(benchmark::State& state) {
  const MeshWithHierarchy& m = SizedMesh(static_cast<int>(state.range(0)));
  const std::vector<KVXMathPoint> points = BoxPoints(*m.mesh, 4096);
  std::size_t i = 0;
  int sum = 0;
  for (auto _ : state) sum += m.oper->IsInside(points[i++ % points.size()], m.hierarchy->root);
  benchmark::DoNotOptimize(sum);
  state.counters["triangles"] = m.mesh->GetNbTriangles();
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointInPolyhedron_Hierarchy)->Arg(50)->Arg(300)->Arg(1000)->Arg(0)->Arg(-2)->ArgName("ktriangles");

// A new operator per iteration and a few walks of the same hierarchy with it
// (whose leaves have listed their triangles already): what a host pays that
// makes an operator for a handful of tests.
void BM_PointInPolyhedron_HierarchyFewWalks(benchmark::State& state) {
  const MeshWithHierarchy& m = SizedMesh(static_cast<int>(state.range(0)));
  const std::vector<KVXMathPoint> points = BoxPoints(*m.mesh, static_cast<std::size_t>(state.range(1)));
  int sum = 0;
  for (auto _ : state) {
    KVXPolyPointInPolyhedronOper oper(Floating());
    oper.SetMesh(m.mesh.get());
    for (const KVXMathPoint& p : points) sum += oper.IsInside(p, m.hierarchy->root);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["triangles"] = m.mesh->GetNbTriangles();
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations() * points.size()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointInPolyhedron_HierarchyFewWalks)
    ->ArgsProduct({{50, 300, 1000}, {1, 1000}})
    ->ArgNames({"ktriangles", "walks"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
