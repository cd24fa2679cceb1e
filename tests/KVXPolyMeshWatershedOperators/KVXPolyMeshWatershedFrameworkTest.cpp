// Stage registry, callback protocol, results computed once, interruption.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "KVXPolyMeshWatershedCallback.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"
#include "WatershedTestCallback.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

namespace {

using Registry = KVXPolyMeshWatershedStageRegistry;
using StageMap = Registry::StageMap;

// Checks what the watershed operators share: the stage counts registered under class names, the
// calls a callback receives during Run, the skipping of a second Run, and the state left by an
// interruption. A callback is attached before Run and gets the stage names, then the stage, then
// progress. An interrupted Run still returns 0, so the getters have to tell whether results exist.
// Whether a later Run computes or skips depends on the operator.
const char* const kDropPath = "KVXPolyMeshDropPathOnTerrainOperatorImpl";
const char* const kSlope = "KVXPolyMeshSteepestSlopeOperatorImpl";
const char* const kMorse = "KVXPolyMeshCriticalMorseIndexOperatorImpl";
const char* const kMorseGen = "KVXPolyMeshCriticalMorseIndexOperatorImplGen";

// A map holds the class's own stage count and those of its sub-operators, followed down through
// their own sub-operators. The graph operator has 3 stages of its own and reaches the slope and
// Morse stages through the drop path operator. A name without stages gives an empty map, as does
// an empty name.
TEST(KVXPolyMeshWatershedStageRegistry, StageMapsFollowTheSubOperators) {
  const struct {
    const char* name;
    StageMap expected;
  } cases[] = {
      {kDropPath, {{kDropPath, 1}, {kSlope, 1}, {kMorse, 1}}},
      {"KVXPolyMeshRidgeValleyGraphOperatorImpl",
       {{"KVXPolyMeshRidgeValleyGraphOperatorImpl", 3}, {kDropPath, 1}, {kSlope, 1}, {kMorse, 1}}},
      {"KVXPolyCatchmentBasinOperatorImpl",
       {{"KVXPolyCatchmentBasinOperatorImpl", 2}, {kMorseGen, 1}, {kDropPath, 1}, {kSlope, 1}, {kMorse, 1}}},
      {"KVXPolyMeshRidgeValleyOperatorImpl2", {{"KVXPolyMeshRidgeValleyOperatorImpl2", 1}, {kSlope, 1}}},
      {"KVXPolyMeshSteepestSlopeOperatorImpl2", {{"KVXPolyMeshSteepestSlopeOperatorImpl2", 1}}},
      {"KVXPolyMeshRingOperatorImpl", {}},
      {"KVXPolyMeshVertexGradientOperatorImpl", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Registry::GetComputeStageNames(c.name), c.expected);
  }
  // Both tables have 8 entries, so registering another class means changing these numbers.
  EXPECT_EQ(Registry::Get().SubOperators().size(), 8u);
  EXPECT_EQ(Registry::Get().StageCounts().size(), 8u);
}

// A callback that overrides only the pure operations still works.
class MinimalCallback : public KVXPolyMeshWatershedCallback {
 public:
  void SetComputeStage(const char*, const char*) override {}
  void SetProgress(double, const char*) override { ++progress; }
  bool IsInterrupted() override { return false; }
  // Atomic so that progress calls from several threads are all counted.
  std::atomic<int> progress{0};
};

TEST(KVXPolyMeshWatershedCallback, DefaultBodiesDoNothing) {
  auto mesh = kvxtest::FractalTerrain(8, 1);
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  MinimalCallback cb;
  // Not overridden above, so this call runs the base class body.
  cb.SetNbExtensions(3);
  op->SetCallback(&cb);
  EXPECT_EQ(op->Run(), 0);
  // One opening report and one for each triangle.
  EXPECT_EQ(cb.progress, 1 + mesh->GetNbTriangles());
}

TEST(KVXPolyMeshWatershedCallback, SlopeRunTellsNamesStageThenProgressBelowOne) {
  auto mesh = kvxtest::FractalTerrain(8, 2);
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  RecordingCallback cb;
  op->SetCallback(&cb);
  ASSERT_EQ(op->Run(), 0);
  const std::vector<std::string> expected = {"names KVXPolyMeshSteepestSlopeOperatorImpl 1",
                                             "stage KVXPolyMeshSteepestSlopeOperatorImpl Run",
                                             "progress0 KVXPolyMeshSteepestSlopeOperatorImpl::Run"};
  EXPECT_EQ(cb.events, expected);
  ASSERT_EQ(cb.fractions.size(), static_cast<std::size_t>(mesh->GetNbTriangles()) + 1);
  // The first fraction is the opening report and is left out. The rest are sorted because
  // triangles may report in any order. With n triangles they are k / n for k from 0 to n - 1, so 4
  // triangles would give 0, 0.25, 0.5 and 0.75, and 1 is not reached.
  std::vector<double> sorted(cb.fractions.begin() + 1, cb.fractions.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k)
    EXPECT_DOUBLE_EQ(sorted[k], static_cast<double>(k) / mesh->GetNbTriangles());
  for (const std::string& l : cb.labels) EXPECT_EQ(l, "KVXPolyMeshSteepestSlopeOperatorImpl::Run");
}

TEST(KVXPolyMeshWatershedResultsOnce, SecondRunSkipsAndKeepsResults) {
  auto mesh = kvxtest::FractalTerrain(8, 3);
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> slope(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
  std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> morse(
      KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
  std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> morseGen(
      KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh));
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> ridges(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
  KVXPolyMeshRingOperatorImpl ring(*mesh);
  ASSERT_EQ(slope->Run(), 0);
  ASSERT_EQ(morse->Run(), 0);
  ASSERT_EQ(morseGen->Run(), 0);
  ASSERT_EQ(ridges->Run(), 0);
  ASSERT_EQ(ring.Run(), 0);
  // Values of the first run, compared with those read after the second one.
  KVXMathVector s1;
  ASSERT_EQ(slope->GetSlopeAtTriangle(5, s1), 0);
  int k1 = -1;
  ASSERT_EQ(morseGen->GetIndex(40, k1), 0);

  // Capturing starts after the first runs, so the text holds the output of the second runs alone.
  kvxtest::CaptureOutput out;
  RecordingCallback cb;
  slope->SetCallback(&cb);
  EXPECT_EQ(slope->Run(), 0);
  EXPECT_EQ(morse->Run(), 0);
  EXPECT_EQ(morseGen->Run(), 0);
  EXPECT_EQ(ridges->Run(), 0);
  EXPECT_EQ(ring.Run(), 0);
  // Five runs print six lines: the ring message also appears ahead of the ImplGen one, so a
  // skipped Morse run still reaches a ring operator. The comparison covers the order of the lines
  // too.
  EXPECT_EQ(out.Text(),
            "KVXPolyMeshSteepestSlopeOperatorImpl::RunImpl : has already results, skip\n"
            "KVXPolyMeshCriticalMorseIndexOperatorImpl::RunImpl : has already results, skip\n"
            "KVXPolyMeshRingOperatorImpl::Run : has already results, skip\n"
            "KVXPolyMeshCriticalMorseIndexOperatorImplGen::RunImpl : has already results, skip\n"
            "KVXPolyMeshRidgeValleyOperatorImpl2::RunImpl : has already results, skip\n"
            "KVXPolyMeshRingOperatorImpl::Run : has already results, skip\n");
  // The slope still tells its stage names on a skipped run, nothing more.
  EXPECT_EQ(cb.events, std::vector<std::string>{"names KVXPolyMeshSteepestSlopeOperatorImpl 1"});
  EXPECT_TRUE(cb.fractions.empty());
  KVXMathVector s2;
  ASSERT_EQ(slope->GetSlopeAtTriangle(5, s2), 0);
  EXPECT_EQ(s1.GetX(), s2.GetX());
  EXPECT_EQ(s1.GetZ(), s2.GetZ());
  int k2 = -1;
  ASSERT_EQ(morseGen->GetIndex(40, k2), 0);
  EXPECT_EQ(k1, k2);
}

TEST(KVXPolyMeshWatershedInterrupt, InterruptedAtOnceReturnsZeroWithoutElementResults) {
  auto mesh = kvxtest::FractalTerrain(8, 4);
  const KVXTolerance& tol = KVXGetDefaultTolerance();
  // The centre of the grid, away from the border.
  const int someVertex = kvxtest::HeightFieldVertex(8, 4, 4);
  {
    SCOPED_TRACE("slope: flag set, a later Run skips");
    std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, tol));
    // With 0 the callback interrupts from the start.
    RecordingCallback cb(0);
    op->SetCallback(&cb);
    EXPECT_EQ(op->Run(), 0);
    KVXMathVector s;
    // Failure codes have the top bit set and are negative as a KVXResult, so any of them passes.
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) EXPECT_LT(op->GetSlopeAtTriangle(t, s), 0);
    kvxtest::CaptureOutput out;
    // The callback is removed so that the second Run cannot be interrupted; what it does then
    // depends on the flag alone.
    op->SetCallback(nullptr);
    EXPECT_EQ(op->Run(), 0);
    // The flag was set although no triangle has a slope, so running this operator again does not
    // fill the gap.
    EXPECT_NE(out.Text().find("has already results, skip"), std::string::npos);
  }
  {
    SCOPED_TRACE("parallel Morse");
    std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> op(
        KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    RecordingCallback cb(0);
    op->SetCallback(&cb);
    EXPECT_EQ(op->Run(), 0);
    int kind = -1;
    EXPECT_LT(op->GetIndex(someVertex, kind), 0);
  }
  {
    SCOPED_TRACE("sequential Morse: flag clear, a later Run computes");
    std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator> op(
        KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh));
    RecordingCallback cb(0);
    op->SetCallback(&cb);
    EXPECT_EQ(op->Run(), 0);
    int kind = -1;
    EXPECT_LT(op->GetIndex(someVertex, kind), 0);
    op->SetCallback(nullptr);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), 0);
    // Unlike the slope operator, this one left its flag clear, and the same object delivers the
    // index after a full run.
    EXPECT_EQ(op->GetIndex(someVertex, kind), 0);
  }
  {
    SCOPED_TRACE("ridges");
    std::unique_ptr<KVXPolyMeshRidgeValleyOperator> op(KVXPolyMeshRidgeValleyOperator::CreateInstance(*mesh, tol));
    RecordingCallback cb(0);
    op->SetCallback(&cb);
    EXPECT_EQ(op->Run(), 0);
    std::vector<std::vector<KVXPolyMeshRidgeValleyOperator::Edge_t>> edges;
    // The filter accepts every edge, so an empty list is due to the interruption and not to the
    // filter.
    op->GetRidges(edges, [](const auto&) { return true; });
    op->GetValleys(edges, [](const auto&) { return true; });
    EXPECT_TRUE(edges.empty());
  }
  {
    SCOPED_TRACE("ring: flag clear, a later Run computes");
    KVXPolyMeshRingOperatorImpl op(*mesh);
    RecordingCallback cb(0);
    op.SetCallback(&cb);
    EXPECT_EQ(op.Run(), 0);
    // The return value of 0 does not tell an interrupted run from a full one; HasResults does.
    EXPECT_FALSE(op.HasResults());
    KVXPolyMeshRingDecomposition d;
    EXPECT_LT(op.GetDecomposedOneRing(someVertex, d), 0);
    op.SetCallback(nullptr);
    EXPECT_EQ(op.Run(), 0);
    EXPECT_TRUE(op.HasResults());
    EXPECT_EQ(op.GetDecomposedOneRing(someVertex, d), 0);
  }
}

TEST(KVXPolyMeshWatershedInterrupt, InterruptedMidwayKeepsPartialSlopes) {
  auto mesh = kvxtest::FractalTerrain(16, 5);
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> op(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  RecordingCallback cb(100);
  op->SetCallback(&cb);
  EXPECT_EQ(op->Run(), 0);
  int with = 0;
  KVXMathVector s;
  // Each successful read adds 1, counting the triangles that got a slope before the stop.
  for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) with += op->GetSlopeAtTriangle(t, s) == 0;
  EXPECT_GT(with, 0);
  // An upper bound, as the exact number is left open.
  EXPECT_LE(with, 100);
  // Ties reports to results: each stored slope has one progress report, plus the opening one, so
  // 100 slopes would mean 101 fractions.
  EXPECT_EQ(static_cast<int>(cb.fractions.size()), with + 1);
}

}  // namespace
