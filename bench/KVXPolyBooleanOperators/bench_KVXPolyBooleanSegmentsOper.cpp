/*
 * Times the stages that come before two overlapping meshes are retriangulated: filling the space
 * partition, finding and constructing the intersection segments, and building the triangulator's
 * model on them. The operands are a mesh and its moved copy. GetCase builds them on first use
 * together with their shared grid, box and cell count, and the benchmarks only read that cached
 * case. Within a benchmark, views over the meshes and a partition filled with both feed the
 * search, whose segments feed the construction and then the model. A partition gets its box before
 * its meshes, and mesh 0 goes in before mesh 1.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXTaskParallel.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// The mesh turned by iAngle about the x axis, then shifted.
MeshPtr Moved(const KVXIPolyMesh& iMesh, double iAngle, const KVXMathVector& iShift) {
  const double c = std::cos(iAngle), s = std::sin(iAngle);
  std::vector<KVXMathPoint> positions;
  // Pushes one position for every index up to the maximum, without skipping any, so vertex v lands
  // at positions[v - 1] and the triangles below can keep their vertex numbers.
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    positions.push_back(
        KVXMathPoint(p.GetX(), c * p.GetY() - s * p.GetZ(), s * p.GetY() + c * p.GetZ()) + iShift);
  }
  std::vector<std::array<int, 3>> triangles;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int v[3];
    if (iMesh.IsTriangle(t) && iMesh.GetTriangle(t, v) >= 0) triangles.push_back({v[0], v[1], v[2]});
  }
  return kvxtest::MakeMesh(positions, triangles);
}

// Two operands on one grid over their common box, made once per case.
struct Case {
  // Members are destroyed in reverse order, so the gridded positions go before the arithmetic and
  // the meshes they were built from.
  MeshPtr mesh0, mesh1;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  std::unique_ptr<kvxtest::GriddedMeshPositions> positions0, positions1;
  KVXMathBox box;
  int cells = 8;
};

std::unique_ptr<Case> MakeCase(MeshPtr iMesh0, MeshPtr iMesh1) {
  auto c = std::make_unique<Case>();
  c->mesh0 = std::move(iMesh0);
  c->mesh1 = std::move(iMesh1);
  KVXMathBox b0, b1;
  c->mesh0->GetBoundingBox(b0);
  c->mesh1->GetBoundingBox(b1);
  // b0 becomes the box of both operands, so a single arithmetic rounds both meshes to the same
  // grid and their coordinates can be compared exactly.
  b0.AddInside(b1);
  KVXPolyExactArithmetic* arithmetic = nullptr;
  KVXPolyNormalizeUtils::NormalizeBoundingBox(b0, arithmetic);
  c->arithmetic.reset(arithmetic);
  c->positions0 = std::make_unique<kvxtest::GriddedMeshPositions>(*c->mesh0, *c->arithmetic);
  c->positions1 = std::make_unique<kvxtest::GriddedMeshPositions>(*c->mesh1, *c->arithmetic);
  double v[6];
  b0.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
  const double pad = 4 * c->arithmetic->GetGridStep();
  c->box = KVXMathBox(KVXMathPoint(v[0] - pad, v[2] - pad, v[4] - pad), KVXMathPoint(v[1] + pad, v[3] + pad, v[5] + pad));
  // Cells per axis grow with the cube root of the triangle count, which keeps the total number of
  // cells proportional to the triangles: 50,000 triangles give 1.2 * 36.8, cut to 44. Small meshes
  // get 8.
  c->cells = std::max(8, static_cast<int>(1.2 * std::cbrt(static_cast<double>(c->mesh0->GetNbTriangles()))));
  return c;
}

// Bunny subdivided 2, 3, 4 times (about 59K, 235K, 940K triangles) against a
// translated (range 1 = 0) or rotated (1) copy; tori of about 50K, 200K, 1M.
const Case& GetCase(int iShape, int iSize, int iMove) {
  static std::map<int, std::unique_ptr<Case>> cache;
  // The key stays unique while size and move are single digits: shape 1, size 2, move 0 gives 120.
  // A new entry starts as null, which triggers the build below.
  std::unique_ptr<Case>& c = cache[iShape * 100 + iSize * 10 + iMove];
  if (!c) {
    MeshPtr base;
    KVXMathBox box;
    if (iShape == 0) {
      MeshPtr bunny = kvxtest::ReadDataMesh("npm_bunny.off");
      base = kvxtest::Subdivided(*bunny, iSize + 2);
    } else {
      const int major[3] = {250, 500, 1000}, minor[3] = {100, 200, 500};
      base = kvxtest::Torus(major[iSize], minor[iSize], 1.0, 0.3);
    }
    base->GetBoundingBox(box);
    double v[6];
    box.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The shift is 13% of the box along each axis, so the copy's box still overlaps the
    // original's.
    const KVXMathVector shift = KVXMathVector(v[1] - v[0], v[3] - v[2], v[5] - v[4]) * 0.13;
    // The copy has to be made before the next statement moves base into the case.
    MeshPtr copy = iMove == 0 ? Moved(*base, 0.0, shift) : Moved(*base, 0.35, KVXMathVector(0, 0, 0));
    c = MakeCase(std::move(base), std::move(copy));
  }
  return *c;
}

// Range 3: 1 for one worker, 0 for all of them.
std::unique_ptr<KVXTaskParallel::ScopedConcurrency> Workers(const benchmark::State& state) {
  // Null leaves the concurrency as it is. The caller must keep the result in a named variable,
  // because the limit lasts only as long as the object. Only a benchmark registered with four
  // arguments may call this.
  if (state.range(3) != 1) return nullptr;
  return std::make_unique<KVXTaskParallel::ScopedConcurrency>(1);
}

void BM_SegmentSearchAndConstruction(benchmark::State& state) {
  const Case& c = GetCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                          static_cast<int>(state.range(2)));
  const auto workers = Workers(state);
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBarsConst view0(*c.mesh0, bars0, *c.positions0), view1(*c.mesh1, bars1, *c.positions1);
  long pairs = 0, repeats = 0;
  {
    // Counts the candidate pairs once, before the timing. Two triangles are visited in each cell
    // they share, so a pair sharing three cells adds 3 to pairs; repeats counts the visits that
    // IsFirstSharedCell turns down.
    KVXPolyMeshPartitionOper partition(c.cells, c.cells, c.cells);
    partition.SetBox(c.box);
    partition.AddMesh(c.mesh0.get(), c.positions0.get());
    partition.AddMesh(c.mesh1.get(), c.positions1.get());
    const KVXPolyMeshPartitionOper::TwoMeshCells cells(partition);
    for (int n = 0; n < cells.Size(); ++n)
      for (int a : cells.Triangles(n, 0))
        for (int b : cells.Triangles(n, 1)) {
          ++pairs;
          if (!cells.IsFirstSharedCell(n, a, b)) ++repeats;
        }
  }
  int segments = 0;
  for (auto _ : state) {
    // The partition is refilled in every iteration, so its cost is part of this time;
    // BM_PartitionFill measures that share alone.
    KVXPolyMeshPartitionOper partition(c.cells, c.cells, c.cells);
    partition.SetBox(c.box);
    partition.AddMesh(c.mesh0.get(), c.positions0.get());
    partition.AddMesh(c.mesh1.get(), c.positions1.get());
    KVXPolyBooleanSegmentsOper search(view0, view1, partition);
    search.SetBooleanOperation(1);
    // Run reports success as exactly 1, whereas ConstructBooleanSegments2 reports failure as a
    // negative value, hence the two different tests.
    if (search.Run() != 1) state.SkipWithError("segment search failed");
    const KVXPolyBooleanSegments1& found = *search.GetIntersectionSegments();
    KVXPolyBooleanTools tools(*c.arithmetic, &view0, &view1);
    KVXPolyBooleanSegments2 constructed(&found);
    if (tools.ConstructBooleanSegments2(found, constructed) < 0) state.SkipWithError("construction failed");
    segments = found.GetNbSegments();
    benchmark::DoNotOptimize(segments);
  }
  state.counters["triangles"] = c.mesh0->GetNbTriangles();
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["repeats"] = static_cast<double>(repeats);
  state.counters["segments"] = segments;
  // The count is for one iteration, and the flag multiplies it by the iterations before dividing
  // by the time: 2,000 pairs over 10 iterations in 4 s give 5,000 per second.
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["segments/s"] =
      benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsIterationInvariantRate);
}
// The argument lists follow the order of range(0) to range(3) and make 2 * 3 * 2 * 2 = 24 cases.
BENCHMARK(BM_SegmentSearchAndConstruction)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}, {1, 0}})
    ->ArgNames({"torus", "size", "rotated", "oneworker"})
    ->Unit(benchmark::kMillisecond);

// The part of the above that fills the partition with both operands.
void BM_PartitionFill(benchmark::State& state) {
  const Case& c = GetCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                          static_cast<int>(state.range(2)));
  for (auto _ : state) {
    KVXPolyMeshPartitionOper partition(c.cells, c.cells, c.cells);
    partition.SetBox(c.box);
    partition.AddMesh(c.mesh0.get(), c.positions0.get());
    partition.AddMesh(c.mesh1.get(), c.positions1.get());
    // Nothing reads the partition afterwards, so this makes the compiler treat its memory writes
    // as needed.
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = c.mesh0->GetNbTriangles();
}
BENCHMARK(BM_PartitionFill)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"torus", "size", "rotated"})
    ->Unit(benchmark::kMillisecond);

// The retriangulation's working model over the constructed segments: the map
// of constructed points and both triangle managers (segments handed to their
// triangles). The segments are found once, outside the timing.
void BM_WorkingModel(benchmark::State& state) {
  const Case& c = GetCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBarsConst view0(*c.mesh0, bars0, *c.positions0), view1(*c.mesh1, bars1, *c.positions1);
  KVXPolyMeshPartitionOper partition(c.cells, c.cells, c.cells);
  partition.SetBox(c.box);
  partition.AddMesh(c.mesh0.get(), c.positions0.get());
  partition.AddMesh(c.mesh1.get(), c.positions1.get());
  // The search and its partition stay alive for the whole loop, since every iteration constructs
  // from the segments obtained here.
  KVXPolyBooleanSegmentsOper search(view0, view1, partition);
  search.SetBooleanOperation(1);
  if (search.Run() != 1) state.SkipWithError("segment search failed");
  const KVXPolyBooleanSegments1& found = *search.GetIntersectionSegments();
  KVXPolyBooleanTools tools(*c.arithmetic, &view0, &view1);
  int points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gives the model newly constructed segments, because the model takes them
    // through a non-const pointer. Constructing them is kept out of the timing.
    KVXPolyBooleanSegments2 constructed(&found);
    if (tools.ConstructBooleanSegments2(found, constructed) < 0) state.SkipWithError("construction failed");
    state.ResumeTiming();
    // Declared after constructed, the model is destroyed first, while the segments it points to
    // still exist. Both destructors run with the timer on.
    KVXPolyBooleanTriangulator model(*c.arithmetic, &view0, &view1, &constructed);
    if (model.BuildModel() < 0) state.SkipWithError("model failed");
    points = constructed.GetNbMeshPoints();
    benchmark::DoNotOptimize(points);
  }
  state.counters["triangles"] = c.mesh0->GetNbTriangles();
  state.counters["points"] = points;
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkingModel)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"torus", "size"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
