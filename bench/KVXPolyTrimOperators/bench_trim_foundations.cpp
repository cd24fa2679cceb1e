/*
 * Times the parts a trim is built from, each on its own: mesh copies, point classification, hole
 * border extraction and plane section walks. Meshes are fetched by id from a cache that lasts as
 * long as the process, so reading and subdividing happen at first use and before the timed loop.
 * The section benchmarks also share a cached plane with two points on one loop of the section, and
 * each gives that plane to its operator before asking for a walk or a flood.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "KVXPolyHolesExtractOperator.h"
#include "KVXPolyMCurvePlanarSectionOperator.h"
#include "KVXPolyMPointClassifierOper.h"
#include "KVXPolyMeshCopier.h"
#include "KVXPolyMeshCopyOper.h"
#include "KVXPolyPlanarSectionUtil.h"
#include "KVXPolyUtil.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"
#include "TrimBenchMeshes.h"

namespace {

// Meshes by id: 1..3 npm_bunny.off subdivided 2, 3 and 4 times (59K, 235K,
// 940K triangles); 4..6 tori of 50K, 200K and 1M triangles; 7..9 holes.off
// subdivided 2, 3, 4 times; 10..12 mech-holes-shark.off likewise.
KVXPolyMeshImpl& Mesh(int iId) {
  static std::map<int, kvxtest::MeshPtr> cache;
  // The lookup creates an empty slot for a new id, which is filled below. Entries of a std::map
  // don't move when others are added, so meshes handed out earlier stay valid.
  kvxtest::MeshPtr& mesh = cache[iId];
  if (!mesh) {
    if (iId <= 6) {
      mesh = trimbench::BunnyOrTorus(iId);
    } else {
      const kvxtest::MeshPtr source = kvxtest::ReadDataMesh(iId <= 9 ? "holes.off" : "mech-holes-shark.off");
      // The remainder restarts the levels for the second file: ids 7, 8, 9 give 2, 3, 4, and id 10
      // gives (10 - 7) % 3 + 2 = 2 again.
      mesh = kvxtest::Subdivided(*source, (iId - 7) % 3 + 2);
    }
  }
  return *mesh;
}

// Registers ids 1 to 6, the bunny and the tori; the meshes with ids 7 to 12 are used by the hole
// border benchmark.
void MeshArgs(benchmark::internal::Benchmark* b) {
  for (int id = 1; id <= 6; ++id) b->Arg(id);
  b->Unit(benchmark::kMillisecond);
}

// Call it after the timed loop, when iterations() has its final value. The reported rate is then
// triangles per second.
void CountTriangles(benchmark::State& ioState, const KVXIPolyMesh& iMesh) {
  ioState.counters["triangles"] = iMesh.GetNbTriangles();
  ioState.SetItemsProcessed(ioState.iterations() * iMesh.GetNbTriangles());
}

void BM_CopyWholeMesh(benchmark::State& state) {
  KVXPolyMeshImpl& source = Mesh(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new target per iteration means that the copy starts from an empty mesh each time; making
    // and destroying it is timed too.
    kvxtest::MeshPtr target(KVXPolyMeshImpl::New());
    KVXPolyMeshCopyOper copy;
    benchmark::DoNotOptimize(copy.Run(&source, target.get()));
  }
  CountTriangles(state, source);
}
BENCHMARK(BM_CopyWholeMesh)->Apply(MeshArgs);

// Does the same job as BM_CopyWholeMesh through the other copier, which also receives two index
// collections, so the two times can be compared on equal meshes.
void BM_PlatformMeshCopier(benchmark::State& state) {
  KVXPolyMeshImpl& source = Mesh(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kvxtest::MeshPtr target(KVXPolyMeshImpl::New());
    KVXRawCollint vertices, triangles;
    benchmark::DoNotOptimize(KVXPolyMeshCopier::Copy(source, *target, &vertices, &triangles));
  }
  CountTriangles(state, source);
}
BENCHMARK(BM_PlatformMeshCopier)->Apply(MeshArgs);

void BM_CopyHalfTheTriangles(benchmark::State& state) {
  KVXPolyMeshImpl& source = Mesh(static_cast<int>(state.range(0)));
  // Triangle ids start at 1, so this takes the odd ids that are in use. The list is made once,
  // outside the timing, and its size is what the counter reports.
  KVXRawCollint half;
  for (int t = 1; t <= source.GetMaxTriangleIndex(); t += 2)
    if (source.IsTriangle(t)) half.Append(t);
  for (auto _ : state) {
    kvxtest::MeshPtr target(KVXPolyMeshImpl::New());
    KVXPolyMeshCopyOper copy;
    benchmark::DoNotOptimize(copy.Run(&source, half, target.get()));
  }
  state.counters["triangles"] = half.Size();
}
BENCHMARK(BM_CopyHalfTheTriangles)->Apply(MeshArgs);

// 1M points on random triangles of the 200K torus, a third of them pulled
// onto a bar: the classifier's work per point is constant.
void BM_ClassifyMillionPoints(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Mesh(5);
  // The fixed seed gives the same points in every run.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Both ends are included. An id is used without an IsTriangle test, so the mesh must have no
  // gaps in its numbering.
  std::uniform_int_distribution<int> pick(1, mesh.GetMaxTriangleIndex());
  constexpr int kPoints = 1000000;
  std::vector<int> triangles(kPoints);
  std::vector<KVXMathPoint> points(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const int t = pick(random);
    KVXMathPoint p[3];
    mesh.GetTrianglePositions(t, p);
    double u = unit(random), v = unit(random);
    // Folds the unit square onto the triangle and keeps the points evenly spread: u = 0.7, v = 0.6
    // becomes u = 0.3, v = 0.4.
    if (u + v > 1) u = 1 - u, v = 1 - v;
    // For i = 0, 3, 6 and so on, the weight of the third corner becomes 1e-5, which puts the point
    // very near the bar of the first two corners but not exactly on it.
    if (i % 3 == 0) v = 1e-5;
    triangles[static_cast<std::size_t>(i)] = t;
    points[static_cast<std::size_t>(i)] = p[0] + (p[1] - p[0]) * u + (p[2] - p[0]) * v;
  }
  const KVXPolyMPointClassifierOper classifier;
  for (auto _ : state) {
    int located = 0;
    for (int i = 0; i < kPoints; ++i) {
      KVXPolyMPoint point;
      located += classifier.Classify(&mesh, triangles[static_cast<std::size_t>(i)],
                                     points[static_cast<std::size_t>(i)], point);
    }
    benchmark::DoNotOptimize(located);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.SetLabel("1M points");
}
BENCHMARK(BM_ClassifyMillionPoints)->Unit(benchmark::kMillisecond);

void BM_HoleBorders(benchmark::State& state) {
  KVXPolyMeshImpl& mesh = Mesh(static_cast<int>(state.range(0)));
  int holes = 0;
  for (auto _ : state) {
    KVXPolyHolesExtractOperator extractor(&mesh);
    KVXListPtrKVXPolyMCurve curves;
    extractor.Run(curves);
    holes = curves.Size();
    // The curves are released inside the loop, so their release counts in the time and nothing
    // piles up over the iterations.
    KVXPolyUtil::ReleaseObjects(curves);
  }
  state.counters["holes"] = holes;
  CountTriangles(state, mesh);
}
BENCHMARK(BM_HoleBorders)->DenseRange(7, 12)->Unit(benchmark::kMillisecond);

// Two far points of one section loop: on a torus the plane z = 0.1 meets the
// outer circle at its largest and smallest x; on the bunny the plane x =
// centre at its smallest and largest y.
struct Section {
  KVXMathPlane plane;
  KVXPolyMPoint p0, p1;
};

// Scans the triangles for the plane point with the largest iSign times coordinate, so a sign of -1
// finds the smallest. Axis 0 means x and any other value y. If no triangle yields a point, the
// result is a default point.
KVXPolyMPoint Extreme(KVXIPolyMesh& iMesh, const KVXMathPlane& iPlane, int iAxis, double iSign) {
  kvxtest::RefPtr<KVXPolyPlanarSectionUtil> util(new KVXPolyPlanarSectionUtil(&iMesh));
  util->SetPlane(iPlane);
  KVXPolyMPoint best;
  double score = -std::numeric_limits<double>::infinity();
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p;
    int a = 0, b = 0;
    if (!iMesh.IsTriangle(t) || !util->GetTrianglePlanePoint(t, p, a, b)) continue;
    const double s = iSign * (iAxis == 0 ? p.GetX() : p.GetY());
    // Triangles that share a bar or vertex can yield the same point again; the first one found is
    // kept.
    if (s <= score) continue;
    score = s;
    // Starts from a new point so that no vertex or bar of the former best remains. Equal ids a and
    // b mean that the plane point is a vertex.
    best = KVXPolyMPoint();
    if (a == b)
      best.SetVertex(a);
    else
      best.SetBar(a, b);
    best.SetPosition(p);
  }
  return best;
}

// The walk's location of a vertex or bar point: (v, v) or the bar's ends.
void WalkLocation(const KVXPolyMPoint& iPoint, int& oA, int& oB) {
  // Any type but a vertex is read as a bar, so the caller must pass a vertex or bar point.
  if (iPoint.GetType() == KVXPoly::eVertex) {
    iPoint.GetVertex(oA);
    oB = oA;
  } else {
    iPoint.GetBar(oA, oB);
  }
}

const Section& SectionOf(int iId) {
  static std::map<int, Section> cache;
  auto found = cache.find(iId);
  if (found != cache.end()) return found->second;
  KVXPolyMeshImpl& mesh = Mesh(iId);
  Section s;
  if (iId >= 4) {
    // At z = 0.1 a tube of radius 0.3 around a circle of radius 1 is cut near radii 1.28 and 0.72.
    // The extreme x values both belong to the outer loop, so p0 and p1 can be joined.
    s.plane = KVXMathPlane({0, 0, 0.1}, KVXMathVector(0, 0, 1));
    s.p0 = Extreme(mesh, s.plane, 0, 1);
    s.p1 = Extreme(mesh, s.plane, 0, -1);
  } else {
    double cx = 0;
    int n = 0;
    for (int v = 1; v <= mesh.GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      if (mesh.IsVertex(v) && mesh.GetVertexPosition(v, p) == KVX_S_OK) cx += p.GetX(), ++n;
    }
    // The plane stands 1e-4 beside the mean x of the vertices. Without vertices x is 0, which
    // avoids a division by zero.
    s.plane = KVXMathPlane({n ? cx / n + 1e-4 : 0, 0, 0}, KVXMathVector(1, 0, 0));
    s.p0 = Extreme(mesh, s.plane, 1, 1);
    // The section has several loops: p1 is the point of p0's own loop that
    // lies farthest from it.
    KVXListPtrKVXPolyMCurve noHoles;
    KVXPolyMCurvePlanarSectionOperator walker(&mesh, noHoles);
    walker.SetPlane(s.plane);
    int a = 0, b = 0;
    WalkLocation(s.p0, a, b);
    KVXPolyMCurve loop(&mesh);
    walker.WalkSection(a, b, s.p0.GetPosition(), loop);
    // A start below zero lets the first loop point win even at distance 0, so p1 is set whenever
    // the loop has a point.
    double farthest = -1;
    for (int i = 1; i <= loop.GetNumPoints(); ++i) {
      KVXPolyMPoint q;
      loop.GetMeshPoint(i, q);
      const double d = q.GetPosition().DistanceTo(s.p0.GetPosition());
      if (d > farthest) farthest = d, s.p1 = q;
    }
  }
  return cache.emplace(iId, s).first->second;
}

void BM_SectionWalk(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  KVXPolyMeshImpl& mesh = Mesh(id);
  const Section& s = SectionOf(id);
  KVXListPtrKVXPolyMCurve holes;
  KVXPolyHolesExtractOperator extractor(&mesh);
  // The hole borders are extracted once before the timing. The operator is built with this list,
  // so the curves are released only after the last run.
  extractor.Run(holes);
  KVXPolyMCurvePlanarSectionOperator op(&mesh, holes);
  op.SetPlane(s.plane);
  bool ok = false;
  int points = 0;
  for (auto _ : state) {
    // New curves in each iteration keep the point count that of a single run.
    KVXPolyMCurve c0(&mesh), c1(&mesh);
    ok = op.Run(s.p0, s.p1, &c0, &c1);
    points = c0.GetNumPoints() + c1.GetNumPoints();
  }
  state.counters["joined"] = ok;
  state.counters["points"] = points;
  CountTriangles(state, mesh);
  KVXPolyUtil::ReleaseObjects(holes);
}
BENCHMARK(BM_SectionWalk)->Apply(MeshArgs);

// The two passes of the walk on their own: the flood over the triangles that
// meet the plane, and one walk around the section.
void BM_SectionFlood(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  KVXPolyMeshImpl& mesh = Mesh(id);
  const Section& s = SectionOf(id);
  KVXListPtrKVXPolyMCurve noHoles;
  KVXPolyMCurvePlanarSectionOperator op(&mesh, noHoles);
  op.SetPlane(s.plane);
  KVXPolyTopoUtil topo(&mesh);
  // The flood needs a triangle to start from; the one at p0 is looked up once, outside the timing.
  const int t = GetMeshPointTriangle(&mesh, &topo, s.p0);
  KVXRawCollint flood;
  for (auto _ : state) op.CollectSectionTriangles(t, flood);
  state.counters["flooded"] = flood.Size();
}
BENCHMARK(BM_SectionFlood)->Apply(MeshArgs);

void BM_SectionWalkOnly(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  KVXPolyMeshImpl& mesh = Mesh(id);
  const Section& s = SectionOf(id);
  KVXListPtrKVXPolyMCurve noHoles;
  KVXPolyMCurvePlanarSectionOperator op(&mesh, noHoles);
  op.SetPlane(s.plane);
  int a = 0, b = 0;
  // The walk starts from vertex or bar ids and not from a mesh point, so p0 is converted once
  // before the loop.
  WalkLocation(s.p0, a, b);
  int points = 0;
  for (auto _ : state) {
    KVXPolyMCurve curve(&mesh);
    op.WalkSection(a, b, s.p0.GetPosition(), curve);
    points = curve.GetNumPoints();
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_SectionWalkOnly)->Apply(MeshArgs);

}  // namespace
