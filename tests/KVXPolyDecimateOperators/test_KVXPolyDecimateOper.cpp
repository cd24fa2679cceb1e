#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DecimateTestTools.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyDecimateOper.h"
#include "KVXProgressCallback.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using Type = KVXPolyDecimateOper::DecimationType;
using Criterion = KVXPolyDecimateOper::StoppingCriterion;

KVXMathPoint PositionOf(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXMathPoint p;
  iMesh.GetVertexPosition(iVertex, p);
  return p;
}

// What decimation must never spoil: the mesh answers consistently, no bar or
// vertex becomes non-manifold, no bar turns its triangles the same way, a
// closed mesh stays closed with its Euler characteristic.
void ExpectSoundResult(const KVXIPolyMesh& iMesh, const kvxtest::MeshStats& iBefore) {
  EXPECT_EQ(kvxtest::CheckMesh(iMesh), "");
  const kvxtest::MeshStats after = kvxtest::ComputeStats(iMesh);
  EXPECT_LE(after.nbNonManifoldBars, iBefore.nbNonManifoldBars);
  EXPECT_LE(after.nbNonManifoldVertices, iBefore.nbNonManifoldVertices);
  EXPECT_LE(after.nbMisorientedBars, iBefore.nbMisorientedBars);
  EXPECT_EQ(after.nbComponents, iBefore.nbComponents);
  if (iBefore.IsClosed()) {
    EXPECT_TRUE(after.IsClosed());
    EXPECT_EQ(after.EulerCharacteristic(), iBefore.EulerCharacteristic());
  }
}

struct MeshCase {
  std::string name;
  MeshPtr (*make)();
};

MeshPtr Data(const char* iName) { return kvxtest::ReadDataMesh(iName); }

const MeshCase kMeshes[] = {
    {"Icosphere4", [] { return kvxtest::Icosphere(4); }},
    {"Torus", [] { return kvxtest::Torus(40, 16); }},
    {"Box", [] { return kvxtest::Box(6, 5, 4); }},
    {"SphereWithHoles", [] { return kvxtest::SphereWithHoles(3, 10); }},
    {"GridWithHoles", [] { return kvxtest::GridWithHoles(12, 4); }},
    {"TwoCubes", [] { return kvxtest::TwoDisjointCubes(); }},
    {"PinchedVertex", [] { return kvxtest::PinchedVertex(); }},
    {"Bunny", [] { return Data("npm_bunny.off"); }},
    {"Fandisk", [] { return Data("fandisk_large.off"); }},
    {"Holes", [] { return Data("holes.off"); }},
    {"Shark", [] { return Data("mech-holes-shark.off"); }},
    {"ThreePeaks", [] { return Data("three_peaks.off"); }},
    {"Elephant", [] { return Data("elephant-with-holes.off"); }},
    {"Spider", [] { return Data("assimp_spider.stl"); }},
};

struct SoundCase {
  MeshCase mesh;
  Type type;
  double percentage;
};

void PrintTo(const SoundCase& iCase, std::ostream* ioOut) { *ioOut << iCase.mesh.name << " " << iCase.percentage << "%"; }

class DecimationIsSound : public testing::TestWithParam<SoundCase> {};

TEST_P(DecimationIsSound, OnFixturesAndRealMeshes) {
  MeshPtr mesh = GetParam().mesh.make();
  ASSERT_TRUE(mesh);
  const kvxtest::MeshStats before = kvxtest::ComputeStats(*mesh);
  KVXPolyDecimateOper op(mesh.get());
  op.SetDecimationType(GetParam().type);
  op.SetPercentage(GetParam().percentage);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_LE(mesh->GetNbVertices(), before.nbVertices);
  if (before.nbVertices > 100) {
    EXPECT_LT(mesh->GetNbVertices(), before.nbVertices / 2);
  }
  ExpectSoundResult(*mesh, before);
}

std::vector<SoundCase> SoundCases() {
  std::vector<SoundCase> cases;
  for (const MeshCase& m : kMeshes) {
    cases.push_back({m, KVXPolyDecimateOper::QuadricDecimation, 90.0});
    cases.push_back({m, KVXPolyDecimateOper::BarLengthDecimation, 60.0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Meshes, DecimationIsSound, testing::ValuesIn(SoundCases()),
                         [](const testing::TestParamInfo<SoundCase>& iInfo) {
                           return iInfo.param.mesh.name +
                                  (iInfo.param.type == KVXPolyDecimateOper::QuadricDecimation ? "Quadric" : "Length");
                         });

TEST(KVXPolyDecimateOper, PercentageCountsTheSelectionsBarVertices) {
  // An open cone of 100 segments: 101 vertices.
  struct Case {
    double percentage;
    int removed;
  };
  for (const Case& c : {Case{50, 50}, Case{10, 10}, Case{0.99, 0}, Case{0, 0}, Case{-20, 0}}) {
    SCOPED_TRACE(c.percentage);
    MeshPtr cone = kvxtest::OpenCone(100);
    ASSERT_EQ(cone->GetNbVertices(), 101);
    KVXPolyDecimateOper op(cone.get());
    op.SetDecimationType(KVXPolyDecimateOper::BarLengthDecimation);
    op.SetPercentage(c.percentage);
    EXPECT_EQ(op.Run(), KVX_S_OK);
    EXPECT_EQ(cone->GetNbVertices(), 101 - c.removed);
    EXPECT_EQ(kvxtest::CheckMesh(*cone), "");
  }
  // Above 100 percent: at most every vertex, and the collapses stop when no
  // bar can go without breaking the surface.
  MeshPtr sphere = kvxtest::Icosphere(2);
  KVXPolyDecimateOper op(sphere.get());
  op.SetPercentage(150);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_GE(sphere->GetNbVertices(), 4);
  EXPECT_TRUE(kvxtest::ComputeStats(*sphere).IsClosed());
  EXPECT_EQ(kvxtest::CheckMesh(*sphere), "");
}

TEST(KVXPolyDecimateOper, TriangleCountTarget) {
  MeshPtr sphere = kvxtest::Icosphere(5);  // 20,480 triangles
  KVXPolyDecimateOper op(sphere.get());
  op.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
  op.SetTriangleCount(2001);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  // Two triangles a collapse on a closed mesh: one below an odd count.
  EXPECT_EQ(sphere->GetNbTriangles(), 2000);

  // A count at or above the selection: nothing.
  for (int count : {1280, 5000}) {
    MeshPtr mesh = kvxtest::Icosphere(3);
    KVXPolyDecimateOper same(mesh.get());
    same.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
    same.SetTriangleCount(count);
    EXPECT_EQ(same.Run(), KVX_S_OK);
    EXPECT_EQ(mesh->GetNbTriangles(), 1280);
  }
  // Through a vertex selection there is no triangle count to reduce.
  MeshPtr mesh = kvxtest::Icosphere(3);
  KVXPolyDecimateOper byVertices(mesh.get());
  byVertices.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
  byVertices.SetTriangleCount(10);
  EXPECT_EQ(byVertices.RunOnSelectedVertices(KVXRawCollint{1, 2, 3}), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 1280);
}

TEST(KVXPolyDecimateOper, ChordalDeviationKeepsTheShapeOfFlatFacedParts) {
  // On a subdivided box every face is flat: collapses inside faces and along
  // edges cost 0, those that would bend a face or cut a corner cost more.
  MeshPtr box = kvxtest::Box(8, 8, 8);
  const double volume = kvxtest::SignedVolume(*box);
  const kvxtest::MeshStats before = kvxtest::ComputeStats(*box);
  KVXPolyDecimateOper op(box.get());
  op.SetStoppingCriterion(KVXPolyDecimateOper::ChordalDeviationCriterion);
  op.SetChordalDeviation(1e-4);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_LT(box->GetNbTriangles(), before.nbTriangles / 4);
  EXPECT_NEAR(kvxtest::SignedVolume(*box), volume, 1e-9);
  for (int v = 1; v <= box->GetMaxVertexIndex(); ++v) {
    if (!box->IsVertex(v)) continue;
    const KVXMathPoint p = PositionOf(*box, v);
    const double toFace = std::min({std::fabs(p.GetX()), std::fabs(p.GetX() - 1), std::fabs(p.GetY()),
                                    std::fabs(p.GetY() - 1), std::fabs(p.GetZ()), std::fabs(p.GetZ() - 1)});
    EXPECT_LT(toFace, 1e-9) << "vertex " << v << " left the box surface";
  }
  ExpectSoundResult(*box, before);

  // A deviation of 0 allows nothing: no cost is below 0.
  MeshPtr flat = kvxtest::Grid(6);
  KVXPolyDecimateOper zero(flat.get());
  zero.SetStoppingCriterion(KVXPolyDecimateOper::ChordalDeviationCriterion);
  zero.SetChordalDeviation(0.0);
  EXPECT_EQ(zero.Run(), KVX_S_OK);
  EXPECT_EQ(flat->GetNbTriangles(), 72);
}

TEST(KVXPolyDecimateOper, BarLengthCriterionRemovesShortBars) {
  MeshPtr grid = kvxtest::Grid(16);  // bars of 1/16 and their diagonals
  KVXPolyDecimateOper op(grid.get());
  op.SetDecimationType(KVXPolyDecimateOper::BarLengthDecimation);
  op.SetStoppingCriterion(KVXPolyDecimateOper::BarLengthCriterion);
  op.SetBarLength(0.1);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_LT(grid->GetNbTriangles(), 512 / 2);
  EXPECT_EQ(kvxtest::CheckMesh(*grid), "");
}

TEST(KVXPolyDecimateOper, CriterionThatDoesNotMatchTheTypeFailsWithoutCollapsing) {
  struct Case {
    Type type;
    Criterion criterion;
  };
  for (const Case& c : {Case{KVXPolyDecimateOper::BarLengthDecimation, KVXPolyDecimateOper::ChordalDeviationCriterion},
                        Case{KVXPolyDecimateOper::QuadricDecimation, KVXPolyDecimateOper::BarLengthCriterion}}) {
    MeshPtr sphere = kvxtest::Icosphere(3);
    const std::string before = kvxtest::ToOFF(*sphere);
    KVXPolyDecimateOper op(sphere.get());
    op.SetDecimationType(c.type);
    op.SetStoppingCriterion(c.criterion);
    op.SetChordalDeviation(10.0);
    op.SetBarLength(10.0);
    EXPECT_EQ(op.Run(), static_cast<KVXResult>(0x80004005u));
    EXPECT_EQ(kvxtest::ToOFF(*sphere), before);
  }
}

TEST(KVXPolyDecimateOper, ProgressReportsAndCancellation) {
  // A bar that answers false at its first report: one collapse, result 0.
  MeshPtr sphere = kvxtest::Icosphere(3);
  const int vertices = sphere->GetNbVertices();
  kvxtest::RefPtr<kvxtest::CountingProgressBar> stop(kvxtest::CountingProgressBar::New(0));
  KVXPolyDecimateOper op(sphere.get());
  op.SetCallback(stop.get());
  op.SetPercentage(80);
  EXPECT_EQ(op.Run(), KVX_S_OK);
  EXPECT_EQ(stop->Calls(), 1);
  EXPECT_EQ(sphere->GetNbVertices(), vertices - 1);

  // The same with the deviation criterion: one step, and it was a collapse.
  MeshPtr box = kvxtest::Box(4, 4, 4);
  const int boxVertices = box->GetNbVertices();
  kvxtest::RefPtr<kvxtest::CountingProgressBar> stopAgain(kvxtest::CountingProgressBar::New(0));
  KVXPolyDecimateOper byDeviation(box.get());
  byDeviation.SetCallback(stopAgain.get());
  byDeviation.SetStoppingCriterion(KVXPolyDecimateOper::ChordalDeviationCriterion);
  byDeviation.SetChordalDeviation(0.01);
  EXPECT_EQ(byDeviation.Run(), KVX_S_OK);
  EXPECT_EQ(stopAgain->Calls(), 1);
  EXPECT_EQ(box->GetNbVertices(), boxVertices - 1);

  // A bar that always answers true hears a growing progress up to the end.
  MeshPtr large = kvxtest::Icosphere(5);
  kvxtest::RefPtr<kvxtest::CountingProgressBar> bar(kvxtest::CountingProgressBar::New());
  KVXPolyDecimateOper full(large.get());
  full.SetCallback(bar.get());
  full.SetPercentage(50);
  EXPECT_EQ(full.Run(), KVX_S_OK);
  EXPECT_TRUE(bar->IsMonotonic());
  EXPECT_EQ(bar->Calls(), kvxtest::Icosphere(5)->GetNbVertices() - large->GetNbVertices());
  EXPECT_NEAR(bar->Last(), 100.0, 1.0);
}

// Records every report as it arrives and answers false at report number
// stopAt (never when 0).
class ReportRecorder : public KVXProgressCallback {
 public:
  explicit ReportRecorder(int iStopAt = 0) : stopAt(iStopAt) {}
  bool SetProgress(double iDone, double iTotal) override {
    reports.emplace_back(iDone, iTotal);
    return stopAt == 0 || static_cast<int>(reports.size()) < stopAt;
  }
  int stopAt;
  std::vector<std::pair<double, double>> reports;
};

struct RhythmCase {
  const char* name;
  Type type;
  Criterion criterion;
  double value;
  int stopAt;
};

TEST(KVXPolyDecimateOper, EveryCollapseOrStepIsReportedAndAStopEndsTheRunAtThatReport) {
  // A 21 x 21 grid of vertices (441 of them, 800 triangles).
  const RhythmCase cases[] = {
      {"Percentage", Type::QuadricDecimation, Criterion::PercentageCriterion, 50, 0},
      {"PercentageStopsAtFirst", Type::QuadricDecimation, Criterion::PercentageCriterion, 50, 1},
      {"PercentageStopsAtTenth", Type::QuadricDecimation, Criterion::PercentageCriterion, 50, 10},
      {"PercentageStopsAt57", Type::BarLengthDecimation, Criterion::PercentageCriterion, 50, 57},
      {"TriangleCount", Type::QuadricDecimation, Criterion::TriangleCountCriterion, 400, 0},
      {"TriangleCountStopsAtTenth", Type::BarLengthDecimation, Criterion::TriangleCountCriterion, 400, 10},
      {"ChordalDeviation", Type::QuadricDecimation, Criterion::ChordalDeviationCriterion, 0.001, 0},
      {"ChordalDeviationStopsAtTenth", Type::QuadricDecimation, Criterion::ChordalDeviationCriterion, 0.001, 10},
      {"BarLength", Type::BarLengthDecimation, Criterion::BarLengthCriterion, 0.12, 0},
      {"BarLengthStopsAtTenth", Type::BarLengthDecimation, Criterion::BarLengthCriterion, 0.12, 10},
  };
  for (const RhythmCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr grid = kvxtest::Grid(20);
    const int vertices = grid->GetNbVertices();
    ASSERT_EQ(vertices, 441);
    ReportRecorder* recorder = new ReportRecorder(c.stopAt);
    KVXPolyDecimateOper op(grid.get());
    op.SetProgressCallback(recorder);
    op.SetDecimationType(c.type);
    op.SetStoppingCriterion(c.criterion);
    op.SetPercentage(c.value);
    op.SetTriangleCount(static_cast<int>(c.value));
    op.SetChordalDeviation(c.value);
    op.SetBarLength(c.value);
    EXPECT_EQ(op.Run(), KVX_S_OK);
    EXPECT_EQ(kvxtest::CheckMesh(*grid), "");
    const int collapses = vertices - grid->GetNbVertices();
    const int reports = static_cast<int>(recorder->reports.size());
    EXPECT_GT(collapses, 0);
    if (c.stopAt > 0) {
      EXPECT_EQ(reports, c.stopAt);
    }
    const bool counting =
        c.criterion == Criterion::PercentageCriterion || c.criterion == Criterion::TriangleCountCriterion;
    if (counting) {
      // One report per collapse, each with the collapses (or the triangles
      // they removed) done so far against the target.
      EXPECT_EQ(reports, collapses);
      const double target = c.criterion == Criterion::PercentageCriterion ? 220.0 : 400.0;
      double previous = 0.0;
      for (const auto& [done, total] : recorder->reports) {
        EXPECT_EQ(total, target);
        EXPECT_GT(done, previous);
        previous = done;
      }
      if (c.stopAt == 0) {
        EXPECT_GE(previous, target);
      }
      if (c.criterion == Criterion::PercentageCriterion) {
        EXPECT_EQ(previous, collapses);
      }
    } else {
      // One report per step: every collapse, and every refusal, is heard of.
      EXPECT_GE(reports, collapses);
      if (c.stopAt == 0) {
        EXPECT_GE(recorder->reports.back().first, recorder->reports.back().second);
      }
    }
    recorder->Release();
  }
}

TEST(KVXPolyDecimateOper, MemoryRunningOutInsideACollapseIsReportedAndTheMeshStaysSound) {
  struct OutOfMemoryCase {
    const char* name;
    bool throws;
    KVXResult mergeCode;
    KVXResult expected;
  };
  // A merge refused with a plain failure is a refused bar like any other.
  const OutOfMemoryCase cases[] = {
      {"MergeThrowsBadAlloc", true, KVX_E_OUTOFMEMORY, KVX_E_OUTOFMEMORY},
      {"MergeAnswersOutOfMemory", false, KVX_E_OUTOFMEMORY, KVX_E_OUTOFMEMORY},
      {"MergeRefused", false, KVX_E_FAIL, KVX_S_OK},
  };
  using Edit = kvxtest::EditFailingMesh::Edit;
  for (const OutOfMemoryCase& c : cases) {
    for (const Type type : {Type::QuadricDecimation, Type::BarLengthDecimation}) {
      SCOPED_TRACE(std::string(c.name) + (type == Type::QuadricDecimation ? " quadric" : " length"));
      kvxtest::RefPtr<kvxtest::EditFailingMesh> mesh(new kvxtest::EditFailingMesh(kvxtest::Icosphere(3)));
      const int vertices = mesh->GetNbVertices();
      if (c.throws)
        mesh->ThrowAfter(Edit::MergeVertices, 5);
      else
        mesh->FailAfter(Edit::MergeVertices, 5, c.mergeCode);
      KVXPolyDecimateOper op(mesh.get());
      op.SetDecimationType(type);
      op.SetPercentage(50);
      EXPECT_EQ(op.Run(), c.expected);
      EXPECT_EQ(vertices - mesh->GetNbVertices(), 5);
      EXPECT_GE(mesh->Failures(Edit::MergeVertices), 1);
      if (c.expected == KVX_E_OUTOFMEMORY) {
        EXPECT_EQ(mesh->Failures(Edit::MergeVertices), 1);
      }
      EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
      EXPECT_TRUE(kvxtest::ComputeStats(*mesh).IsClosed());
    }
  }
}

TEST(KVXPolyDecimateOper, SelectedTrianglesAndTheirSurvivors) {
  MeshPtr sphere = kvxtest::Icosphere(4);
  // The triangles of the upper half are the selection.
  KVXRawCollint selected, outside;
  for (int t = 1; t <= sphere->GetMaxTriangleIndex(); ++t) {
    KVXMathPoint c[3];
    sphere->GetTrianglePositions(t, c);
    const bool upper = c[0].GetZ() > 0.1 && c[1].GetZ() > 0.1 && c[2].GetZ() > 0.1;
    (upper ? selected : outside).Append(t);
  }
  // Reversed, to see the output follow the input's order.
  KVXRawCollint reversed;
  for (int i = selected.Size(); i >= 1; --i) reversed.Append(selected[i]);
  std::set<int> selectedVertices;
  for (int t : selected) {
    int c[3];
    sphere->GetTriangle(t, c);
    selectedVertices.insert(c, c + 3);
  }
  std::vector<std::pair<int, KVXMathPoint>> untouched;
  for (int v = 1; v <= sphere->GetMaxVertexIndex(); ++v)
    if (!selectedVertices.count(v)) untouched.emplace_back(v, PositionOf(*sphere, v));

  KVXPolyDecimateOper op(sphere.get());
  op.SetPercentage(70);
  KVXRawCollint survivors{99, 98};
  EXPECT_EQ(op.RunOnSelectedTriangles(reversed, survivors), KVX_S_OK);
  std::vector<int> expected;
  for (int t : reversed)
    if (sphere->IsTriangle(t)) expected.push_back(t);
  EXPECT_EQ(std::vector<int>(survivors.begin(), survivors.end()), expected);
  EXPECT_LT(static_cast<int>(expected.size()), selected.Size() / 2);
  // Vertices outside the selection stay where they were.
  for (const auto& [v, p] : untouched) {
    ASSERT_TRUE(sphere->IsVertex(v));
    EXPECT_EQ(PositionOf(*sphere, v), p);
  }
  // Triangles away from the selection are all still there.
  int kept = 0;
  for (int t : outside) kept += sphere->IsTriangle(t) ? 1 : 0;
  EXPECT_GT(kept, outside.Size() * 9 / 10);
  EXPECT_EQ(kvxtest::CheckMesh(*sphere), "");
  EXPECT_TRUE(kvxtest::ComputeStats(*sphere).IsClosed());
}

TEST(KVXPolyDecimateOper, FailuresAndEmptySelections) {
  KVXPolyDecimateOper noMesh;
  EXPECT_EQ(noMesh.Run(), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedTriangles(KVXRawCollint{1}), KVX_E_FAIL);
  EXPECT_EQ(noMesh.RunOnSelectedVertices(KVXRawCollint{1}), KVX_E_FAIL);

  MeshPtr sphere = kvxtest::Icosphere(2);
  KVXPolyDecimateOper op(sphere.get());
  op.SetPercentage(50);
  KVXRawCollint out{5};
  EXPECT_EQ(op.RunOnSelectedTriangles(KVXRawCollint{}, out), KVX_E_FAIL);
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(sphere->GetNbTriangles(), 320);

  // A square whose every vertex is on the border, with the border frozen: no
  // bar to collapse, success.
  MeshPtr square = kvxtest::Grid(1);
  KVXPolyDecimateOper frozen(square.get());
  frozen.SetFreezeBoundary(1);
  frozen.SetPercentage(50);
  EXPECT_EQ(frozen.Run(), KVX_S_OK);
  EXPECT_EQ(square->GetNbTriangles(), 2);

  // Frozen border of a larger grid: border vertices do not move. Every inner
  // bar goes before the target of all 49 inner vertices is reached, and the
  // step that finds the heap empty fails.
  MeshPtr grid = kvxtest::Grid(8);
  std::vector<std::pair<int, KVXMathPoint>> border;
  for (int v = 1; v <= grid->GetMaxVertexIndex(); ++v)
    if (grid->IsBoundaryVertex(v)) border.emplace_back(v, PositionOf(*grid, v));
  KVXPolyDecimateOper freeze(grid.get());
  freeze.SetFreezeBoundary(1);
  freeze.SetPercentage(100);
  EXPECT_EQ(freeze.Run(), KVX_E_FAIL);
  for (const auto& [v, p] : border) {
    ASSERT_TRUE(grid->IsVertex(v));
    EXPECT_EQ(PositionOf(*grid, v), p);
  }
  EXPECT_LT(grid->GetNbTriangles(), 128);

  // Excluded vertices keep their bars out of the collapses.
  MeshPtr sphere2 = kvxtest::Icosphere(2);
  KVXSetOfInt excluded(64);
  for (int v = 1; v <= 30; ++v) excluded.Insert(v);
  KVXPolyDecimateOper exclude(sphere2.get());
  exclude.SetExcludedVertices(&excluded);
  exclude.SetPercentage(100);
  EXPECT_EQ(exclude.Run(), KVX_S_OK);
  for (int v = 1; v <= 30; ++v) EXPECT_TRUE(sphere2->IsVertex(v));
}

// A collapse operator that refuses every bar.
class RefusingCollapseOper : public KVXPolyBarCollapseOper {
 public:
  using KVXPolyBarCollapseOper::KVXPolyBarCollapseOper;

 protected:
  unsigned char IsBarOkToCollapse(int, int, const KVXMathPoint&) const override { return 0; }
};

TEST(KVXPolyDecimateOper, RefusedCollapsesEndTheCountingLoops) {
  MeshPtr sphere = kvxtest::Icosphere(2);
  RefusingCollapseOper refusing(sphere.get());
  for (Criterion criterion : {KVXPolyDecimateOper::PercentageCriterion, KVXPolyDecimateOper::TriangleCountCriterion,
                              KVXPolyDecimateOper::ChordalDeviationCriterion}) {
    KVXPolyDecimateOper op(sphere.get(), &refusing);
    op.SetStoppingCriterion(criterion);
    op.SetPercentage(50);
    op.SetTriangleCount(10);
    op.SetChordalDeviation(0.1);
    EXPECT_EQ(op.Run(), KVX_S_OK);
    EXPECT_EQ(sphere->GetNbTriangles(), 320);
  }
}

// A mesh that, once armed, reports fewer vertices from its first triangle
// query on: the collapser's quadric array then ends short of the vertices of
// the bars, and reading past it raises the index error inside the run.
class ShrinkingMesh : public KVXPolyMeshImpl {
 public:
  int GetMaxVertexIndex() const override {
    return lying ? KVXPolyMeshImpl::GetMaxVertexIndex() / 2 : KVXPolyMeshImpl::GetMaxVertexIndex();
  }
  bool IsTriangle(int iTriangle) const override {
    if (armed) lying = true;
    return KVXPolyMeshImpl::IsTriangle(iTriangle);
  }
  bool armed = false;
  mutable bool lying = false;

 protected:
  ~ShrinkingMesh() override = default;
};

TEST(KVXPolyDecimateOper, IndexErrorsOfTheVertexArraysBecomeResultCodes) {
  auto mesh = decimatetest::CopyInto<ShrinkingMesh>(*kvxtest::Icosphere(2));
  ASSERT_TRUE(mesh);
  KVXPolyDecimateOper op(mesh.get());
  op.SetPercentage(50);
  mesh->armed = true;
  kvxtest::CaptureOutput capture;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_TRUE(mesh->lying);
  EXPECT_NE(capture.Text().find("KVXGMQIndexOutOfRangeError"), std::string::npos) << capture.Text();
  // The quadrics' own source name and line, wherever the collapser keeps them.
  EXPECT_NE(capture.Text().find("KVXPolyDecimateOperators.m\\LocalInterfaces\\KVXPolyDecimateVAttQMetric:46"),
            std::string::npos)
      << capture.Text();
  mesh->armed = mesh->lying = false;
  EXPECT_EQ(mesh->GetNbTriangles(), 320);
}

}  // namespace

namespace {

// Every vertex position's and triangle corner's bits, in index order.
std::vector<std::uint64_t> MeshBits(const KVXIPolyMesh& iMesh) {
  std::vector<std::uint64_t> bits;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    const KVXMathPoint p = PositionOf(iMesh, v);
    for (const double x : {p.GetX(), p.GetY(), p.GetZ()}) {
      std::uint64_t b = 0;
      std::memcpy(&b, &x, sizeof b);
      bits.push_back(b);
    }
  }
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3] = {0, 0, 0};
    if (iMesh.GetTriangle(t, c) < 0) continue;
    bits.insert(bits.end(), {static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(c[0]),
                             static_cast<std::uint64_t>(c[1]), static_cast<std::uint64_t>(c[2])});
  }
  return bits;
}

}  // namespace

// Run lists the concrete mesh's triangles from its arrays and any other
// mesh's through its facet iterator: the same decimation either way, on
// meshes with removed triangles and index gaps, closed and open.
TEST(KVXPolyDecimateOper, RunOnTheConcreteMeshIsRunOnAnyMesh) {
  const MeshCase cases[] = {
      {"IcosphereWithIndexGaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Icosphere(3)); }},
      {"EditedTorus",
       [] {
         MeshPtr torus = kvxtest::Torus(30, 12);
         if (torus)
           for (int t = 3; t <= torus->GetMaxTriangleIndex(); t += 41) torus->RemoveTriangle(t, 0);
         return torus;
       }},
      {"Elephant", [] { return Data("elephant-with-holes.off"); }},
  };
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshPtr concrete = c.make();
    ASSERT_TRUE(concrete);
    kvxtest::ForwardingMesh forwarding(c.make());
    const int before = concrete->GetNbTriangles();
    for (KVXIPolyMesh* mesh : {static_cast<KVXIPolyMesh*>(concrete.get()), static_cast<KVXIPolyMesh*>(&forwarding)}) {
      KVXPolyDecimateOper op(mesh);
      op.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
      op.SetTriangleCount(mesh->GetNbTriangles() / 4);
      EXPECT_EQ(op.Run(), KVX_S_OK);
    }
    EXPECT_LT(concrete->GetNbTriangles(), before / 2);
    EXPECT_EQ(MeshBits(*concrete), MeshBits(forwarding));
  }
}
