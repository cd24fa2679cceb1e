// Union, intersection and difference of a mesh with a translated or a
// rotated copy of itself: the bunny subdivided to about 59K, 235K and 940K
// triangles, the fandisk to 127K and 507K, tori of 50K, 200K and 1M. Every
// case is first checked once (all three operations: closed, manifold,
// consistently oriented, free of self-intersection, and volumes with
// vol(A u B) + vol(A n B) = vol(A) + vol(B) and vol(A - B) = vol(A) -
// vol(A n B) to grid rounding); a failed check fails the benchmark loudly.
// The timing covers Run on fresh copies; the stage counters come from the
// boolean observer's notifications (search, constructed points and repairs
// up to the first rebuild; the rebuilds; the deletions and copies after).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanOper.h"
#include "KVXPolyMeshOpenOrCloseChecker.h"
#include "KVXPolyNormalizeOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolySelfIntersectOper.h"
#include "KVXPolySurfaceVertexPositionGridded.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using Clock = std::chrono::steady_clock;

enum Shape { Bunny = 0, Fandisk = 1, Tori = 2 };

// The mesh turned by iAngle about the axis (1, 1, 1) through its box's
// centre, then shifted.
MeshPtr Moved(const KVXIPolyMesh& iMesh, double iAngle, const KVXMathVector& iShift) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathPoint c((box.GetMin().GetX() + box.GetMax().GetX()) / 2, (box.GetMin().GetY() + box.GetMax().GetY()) / 2,
                       (box.GetMin().GetZ() + box.GetMax().GetZ()) / 2);
  const double k = 1.0 / std::sqrt(3.0), cs = std::cos(iAngle), sn = std::sin(iAngle);
  return kvxtest::Transformed(iMesh, [&](const KVXMathPoint& p) {
    const double x = p.GetX() - c.GetX(), y = p.GetY() - c.GetY(), z = p.GetZ() - c.GetZ();
    // Rodrigues' rotation about the unit axis (k, k, k).
    const double dot = k * (x + y + z);
    const double cx = k * (z - y), cy = k * (x - z), cz = k * (y - x);
    return KVXMathPoint(c.GetX() + x * cs + cx * sn + k * dot * (1 - cs) + iShift.GetX(),
                        c.GetY() + y * cs + cy * sn + k * dot * (1 - cs) + iShift.GetY(),
                        c.GetZ() + z * cs + cz * sn + k * dot * (1 - cs) + iShift.GetZ());
  });
}

// Two operands snapped onto one grid over their common box.
struct Case {
  MeshPtr mesh0, mesh1;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  KVXMathBox box;
  std::string failure;  // empty when the check passed
  double volumes[4] = {0, 0, 0, 0};
  int selfPairs[4] = {0, 0, 0, 0};
  double crossingReach[4] = {0, 0, 0, 0};  // grid steps
};

MeshPtr Copy(const KVXIPolyMesh& iMesh) {
  return kvxtest::Transformed(iMesh, [](const KVXMathPoint& p) { return p; });
}

MeshPtr Base(int iShape, int iSize) {
  if (iShape == Bunny) return kvxtest::Subdivided(*kvxtest::ReadDataMesh("npm_bunny.off"), iSize + 2);
  if (iShape == Fandisk) return kvxtest::Subdivided(*kvxtest::ReadDataMesh("fandisk_large.off"), iSize + 1);
  const int major[3] = {250, 500, 1000}, minor[3] = {100, 200, 500};
  return kvxtest::Torus(major[iSize], minor[iSize], 1.0, 0.3);
}

// Timestamps of the observer's notifications during one boolean.
class StageClock : public KVXPolyBooleanObserver {
 public:
  long PrepareToRefineOperand(const KVXIPolyMesh&) override {
    if (firstRebuild == Clock::time_point()) firstRebuild = Clock::now();
    return 0;
  }
  long ReactToRefineOperand(const KVXIPolyMesh&) override {
    lastRebuild = Clock::now();
    return 0;
  }
  Clock::time_point firstRebuild, lastRebuild;
};

struct Timing {
  KVXResult code = 0;
  double total = 0, search = 0, rebuild = 0, edits = 0;  // seconds
};

// One boolean of fresh copies of the operands; oResult is the first copy.
Timing RunBoolean(const Case& iCase, int iOperation, MeshPtr* oResult) {
  MeshPtr a = Copy(*iCase.mesh0), b = Copy(*iCase.mesh1);
  KVXPolySurfaceVertexPositionGridded positionsA(*iCase.arithmetic, *a), positionsB(*iCase.arithmetic, *b);
  KVXPolyBars barsA, barsB;
  KVXPolyGriddedMeshAndBars gA(*a, barsA, positionsA), gB(*b, barsB, positionsB);
  KVXPolyBooleanOper oper(*iCase.arithmetic);
  oper.SetBoundingBox(iCase.box);
  oper.SetBooleanOperation(iOperation);
  StageClock clock;
  Timing t;
  const Clock::time_point start = Clock::now();
  t.code = oper.Run(gA, gB, &clock);
  const Clock::time_point end = Clock::now();
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  t.total = seconds(start, end);
  if (clock.firstRebuild != Clock::time_point()) {
    t.search = seconds(start, clock.firstRebuild);
    t.rebuild = seconds(clock.firstRebuild, clock.lastRebuild);
    t.edits = seconds(clock.lastRebuild, end);
  }
  if (oResult) *oResult = std::move(a);
  return t;
}

// "" when the result is a closed, manifold, consistently oriented mesh,
// else what is wrong with it.
std::string CheckSolid(const KVXIPolyMesh& iMesh) {
  KVXPolyMeshOpenOrCloseChecker closure;
  int open = 0;
  if (!closure.IsMeshClosed(iMesh, &open)) return std::to_string(open) + " bars fail the closure test";
  const kvxtest::MeshStats stats = kvxtest::ComputeStats(iMesh);
  if (stats.nbNonManifoldBars) return std::to_string(stats.nbNonManifoldBars) + " non-manifold bars";
  if (stats.nbMisorientedBars) return std::to_string(stats.nbMisorientedBars) + " misoriented bars";
  return "";
}

// How far the corners of iOther reach through the plane of iTriangle, in
// grid steps: the smaller of the farthest reach on either side (0 when all
// of iOther lies on one side).
double ReachThroughPlane(const KVXMathPoint* iTriangle, const KVXMathPoint* iOther, double iStep) {
  const KVXMathVector u = iTriangle[1] - iTriangle[0], w = iTriangle[2] - iTriangle[0];
  const KVXMathVector n(u.GetY() * w.GetZ() - u.GetZ() * w.GetY(), u.GetZ() * w.GetX() - u.GetX() * w.GetZ(),
                        u.GetX() * w.GetY() - u.GetY() * w.GetX());
  const double length = std::sqrt(n.GetX() * n.GetX() + n.GetY() * n.GetY() + n.GetZ() * n.GetZ());
  if (length == 0.0) return 0.0;
  double above = 0.0, below = 0.0;
  for (int k = 0; k < 3; ++k) {
    const KVXMathVector r = iOther[k] - iTriangle[0];
    const double d = (n.GetX() * r.GetX() + n.GetY() * r.GetY() + n.GetZ() * r.GetZ()) / length / iStep;
    above = std::max(above, d);
    below = std::min(below, d);
  }
  return std::min(above, -below);
}

struct Crossings {
  int pairs = 0;
  double reach = 0.0;  // grid steps
};

// Pairs of triangles of the result that cross each other, on its snapped
// positions, and the largest reach over the pairs: per pair the smaller of
// the two triangles' reaches through each other's plane, a bound on how deep
// the crossing goes (loose for a pair that meets near a corner of both).
// Every constructed point is rounded on its own by at most half a step per
// coordinate, so crossings beside nearly colinear curve points reach about
// a step through their neighbours.
Crossings SelfIntersectingPairs(KVXIPolyMesh& iMesh, const KVXPolyExactArithmetic& iArithmetic) {
  KVXPolySurfaceVertexPositionGridded positions(iArithmetic, iMesh);
  KVXPolySelfIntersectOper self(iArithmetic);
  Crossings found;
  if (self.Run(iMesh, positions, nullptr) < 0) return found;
  found.pairs = self.GetNbIntersectingTrianglePairs();
  for (int i = 1; i <= found.pairs; ++i) {
    int t0 = 0, t1 = 0;
    KVXMathPoint p[3], q[3];
    if (self.GetIntersectingPair(i, t0, t1) < 0 || iMesh.GetTrianglePositions(t0, p) < 0 ||
        iMesh.GetTrianglePositions(t1, q) < 0)
      continue;
    const double step = iArithmetic.GetGridStep();
    found.reach = std::max(found.reach, std::min(ReachThroughPlane(p, q, step), ReachThroughPlane(q, p, step)));
  }
  return found;
}

const Case& GetCase(int iShape, int iSize, int iRotated) {
  static std::map<int, std::unique_ptr<Case>> cache;
  std::unique_ptr<Case>& c = cache[iShape * 100 + iSize * 10 + iRotated];
  if (c) return *c;
  c = std::make_unique<Case>();
  MeshPtr base = Base(iShape, iSize);
  KVXMathBox box;
  base->GetBoundingBox(box);
  const KVXMathVector size = box.GetMax() - box.GetMin();
  c->mesh1 = iRotated ? Moved(*base, 0.35, KVXMathVector(0, 0, 0))
                      : Moved(*base, 0.0, KVXMathVector(size.GetX(), size.GetY(), size.GetZ()) * 0.13);
  c->mesh0 = std::move(base);
  KVXMathBox b0, b1;
  c->mesh0->GetBoundingBox(b0);
  c->mesh1->GetBoundingBox(b1);
  b0.AddInside(b1);
  b0.Inflate(0.01 * (size.GetX() + size.GetY() + size.GetZ()));
  KVXPolyExactArithmetic* arithmetic = nullptr;
  KVXPolyNormalizeUtils::NormalizeBoundingBox(b0, arithmetic);
  c->arithmetic.reset(arithmetic);
  c->box = b0;
  KVXPolyNormalizeOper snap(*c->arithmetic);
  snap.Normalize(c->mesh0.get());
  snap.Normalize(c->mesh1.get());

  // The check of all three operations, once per case.
  std::ostringstream quiet;
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&quiet);
  const double volumeA = kvxtest::SignedVolume(*c->mesh0), volumeB = kvxtest::SignedVolume(*c->mesh1);
  for (int operation = 1; operation <= 3 && c->failure.empty(); ++operation) {
    MeshPtr result;
    const Timing t = RunBoolean(*c, operation, &result);
    if (t.code < 0) {
      c->failure = "operation " + std::to_string(operation) + " failed";
      break;
    }
    const std::string solid = CheckSolid(*result);
    if (!solid.empty()) c->failure = "operation " + std::to_string(operation) + ": " + solid;
    c->volumes[operation] = kvxtest::SignedVolume(*result);
    const Crossings crossings = SelfIntersectingPairs(*result, *c->arithmetic);
    c->selfPairs[operation] = crossings.pairs;
    c->crossingReach[operation] = crossings.reach;
  }
  KVXGMQOutput::GetOut().SetStream(previous);
  // Rounding: every new point moves by at most half a grid step per
  // coordinate; over the curves that bounds the volume change.
  const double tolerance = 1e-6 * std::abs(volumeA) + 1e3 * c->arithmetic->GetGridStep();
  if (c->failure.empty() && std::abs(c->volumes[1] + c->volumes[2] - volumeA - volumeB) > tolerance)
    c->failure = "union and intersection volumes do not add up";
  if (c->failure.empty() && std::abs(c->volumes[3] - (volumeA - c->volumes[2])) > tolerance)
    c->failure = "difference volume does not match";
  return *c;
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_Boolean(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
  const int rotated = static_cast<int>(state.range(2)), operation = static_cast<int>(state.range(3));
  const Case& c = GetCase(shape, size, rotated);
  if (!c.failure.empty()) {
    state.SkipWithError(("CHECK FAILED: " + c.failure).c_str());
    return;
  }
  std::ostringstream quiet;
  std::ostream* previous = KVXGMQOutput::GetOut().SetStream(&quiet);
  Timing sum;
  int runs = 0;
  for (auto _ : state) {
    // Fresh copies each time; the manual time is that of Run alone.
    const Timing t = RunBoolean(c, operation, nullptr);
    state.SetIterationTime(t.total);
    if (t.code < 0) state.SkipWithError("boolean failed");
    sum.total += t.total;
    sum.search += t.search;
    sum.rebuild += t.rebuild;
    sum.edits += t.edits;
    ++runs;
  }
  KVXGMQOutput::GetOut().SetStream(previous);
  state.counters["triangles"] = c.mesh0->GetNbTriangles();
  if (runs) {
    state.counters["search_s"] = sum.search / runs;
    state.counters["rebuild_s"] = sum.rebuild / runs;
    state.counters["edits_s"] = sum.edits / runs;
  }
  state.counters["peakRSS_MB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
  // Crossing triangles are reported on the row rather than hiding its time,
  // with their largest reach in grid steps: where the operands cross at a
  // grazing angle, rounding the intersection points onto the grid can fold a
  // piece across its neighbour.
  state.counters["selfPairs"] = c.selfPairs[operation];
  state.counters["crossReach_steps"] = c.crossingReach[operation];
  if (c.selfPairs[operation] > 0) {
    char reach[32];
    std::snprintf(reach, sizeof reach, "%.2f", c.crossingReach[operation]);
    state.SetLabel("CHECK FAILED: " + std::to_string(c.selfPairs[operation]) + " self-intersecting pairs, reaching " +
                   reach + " grid steps");
  }
}

void Sizes(benchmark::internal::Benchmark* ioBench) {
  for (int shape : {Bunny, Fandisk, Tori})
    for (int size = 0; size < (shape == Fandisk ? 2 : 3); ++size)
      for (int rotated : {0, 1})
        for (int operation : {1, 2, 3}) ioBench->Args({shape, size, rotated, operation});
}
BENCHMARK(BM_Boolean)
    ->Apply(Sizes)
    ->ArgNames({"shape", "size", "rotated", "operation"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
