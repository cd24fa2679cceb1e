/*
 * Checks the operator that chains a decimation with a small-angle fix, mainly by running the two
 * stages by hand on an identical mesh and comparing triangles. The helpers flatten a mesh into a
 * comparable list of corners and count the small angles left. A recording callback shows how the
 * decimation's progress is scaled into the first 80 percent before a final report of 100. Other
 * cases cover settings that must fail without touching the mesh, selections, copies and a missing
 * mesh.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyDecimateOper.h"
#include "KVXPolyDecimatePlusOper.h"
#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXProgressCallback.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// Gives three entries to every index up to the maximum, with zeros for removed triangles, so equal
// lists mean the same triangles under the same indices. Vertex positions are not compared.
std::vector<int> TriangleCorners(const KVXIPolyMesh& iMesh) {
  std::vector<int> corners;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    int c[3] = {0, 0, 0};
    if (iMesh.IsTriangle(t)) iMesh.GetTriangle(t, c);
    corners.insert(corners.end(), c, c + 3);
  }
  return corners;
}

// Only asks the fixer for its list and never runs it, so counting can come between two stages.
int CountSmall(KVXIPolyMesh* iMesh, double iTolerance) {
  KVXPolyFixSmallAngleTrianglesOper op;
  op.SetMesh(iMesh);
  op.SetTolerance(iTolerance);
  KVXRawCollint small;
  op.GetSmallAngleTriangles(small);
  return small.Size();
}

// A sphere whose decimation leaves angles below the tolerances used here.
MeshPtr Thin() { return kvxtest::Icosphere(4); }

TEST(DecimatePlus, RunIsTheDecimationFollowedByTheFixing) {
  const double angle = 0.4;
  MeshPtr mesh = Thin();
  MeshPtr reference = Thin();
  KVXPolyDecimatePlusOper op;
  op.SetMesh(mesh.get());
  op.SetPercentage(60);
  op.SetMinimumAngle(angle);
  const KVXResult result = op.Run();
  EXPECT_TRUE(result == 0 || result == 1) << result;
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");

  KVXPolyDecimateOper decimate(reference.get());
  decimate.SetPercentage(60);
  ASSERT_EQ(decimate.Run(), 0);
  // Counted before the fixer runs on the reference; the last two checks need this number to show
  // that the fixing had work to do.
  const int leftByDecimation = CountSmall(reference.get(), angle);
  KVXPolyFixSmallAngleTrianglesOper fixer;
  fixer.SetTolerance(angle);
  fixer.SetMesh(reference.get());
  EXPECT_EQ(fixer.Run(), result);
  EXPECT_EQ(TriangleCorners(*mesh), TriangleCorners(*reference));
  EXPECT_GT(leftByDecimation, 0);
  EXPECT_LT(CountSmall(mesh.get(), angle), leftByDecimation);
}

TEST(DecimatePlus, SettersChooseTheQuadricTypeAndBarLengthStopsFails) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  const std::vector<int> before = TriangleCorners(*mesh);
  KVXPolyDecimatePlusOper op;
  op.SetMesh(mesh.get());
  op.SetPercentage(50);
  op.SetStoppingCriterion(KVXPolyDecimateOper::BarLengthCriterion);
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(TriangleCorners(*mesh), before);
  KVXRawCollint all, removed;
  mesh->GetTriangles(all);
  EXPECT_EQ(op.RunOnSelectedTriangles(all, removed), KVX_E_FAIL);
  EXPECT_EQ(TriangleCorners(*mesh), before);

  // No new stopping criterion is set here: the count setter alone must replace the bar length one
  // that failed above, taking the 1280 triangles down to 100 or fewer.
  op.SetTriangleCount(100);
  EXPECT_GE(op.Run(), 0);
  EXPECT_LE(mesh->GetNbTriangles(), 100);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(DecimatePlus, MinimumBarLengthChangesNothing) {
  MeshPtr a = Thin(), b = Thin();
  for (auto* m : {a.get(), b.get()}) {
    KVXPolyDecimatePlusOper op;
    op.SetMesh(m);
    op.SetChordalDeviation(0.01);
    op.SetMinimumAngle(0.4);
    // The only setting that differs between the two meshes.
    if (m == b.get()) op.SetMinimumBarLength(0.5);
    op.Run();
  }
  EXPECT_EQ(TriangleCorners(*a), TriangleCorners(*b));
}

// Refuses at 100 percent at the earliest, so a refusal never cuts the decimation short.
class Recorder : public KVXProgressCallback {
 public:
  explicit Recorder(bool iRefuseTheEnd) : _refuseTheEnd(iRefuseTheEnd) {}
  std::vector<double> percents;

 protected:
  bool ReportPercent(double iPercent) override {
    percents.push_back(iPercent);
    return !(_refuseTheEnd && iPercent >= 100.0);
  }

 private:
  bool _refuseTheEnd;
};

TEST(DecimatePlus, DecimationReportsIntoEightyPercentThenTheEndIsReported) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    MeshPtr mesh = kvxtest::Icosphere(4);
    Recorder* progress = new Recorder(refuse);
    KVXPolyDecimatePlusOper op;
    op.SetMesh(mesh.get());
    op.SetProgressCallback(progress);
    op.SetPercentage(50);
    const KVXResult result = op.Run();
    if (refuse) {
      // The refused last report turns the result into a failure, but the mesh keeps its collapses,
      // as the checks below show.
      EXPECT_EQ(result, KVX_E_FAIL);
    } else {
      EXPECT_GE(result, 0);
    }
    EXPECT_LT(mesh->GetNbVertices(), kvxtest::Icosphere(4)->GetNbVertices());
    EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
    ASSERT_GE(progress->percents.size(), 2u);
    EXPECT_EQ(progress->percents.back(), 100.0);
    // Leaves out the last entry, the final 100. Writing i + 1 < size avoids subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 1 < progress->percents.size(); ++i) EXPECT_LE(progress->percents[i], 80.0);
    EXPECT_GT(progress->percents[progress->percents.size() - 2], 0.0);
    progress->Release();
  }
}

TEST(DecimatePlus, EveryCollapseOfTheDecimationIsForwardedThroughTheChildRange) {
  MeshPtr alone = kvxtest::Icosphere(3);
  KVXPolyDecimateOper decimation(alone.get());
  decimation.SetPercentage(50);
  ASSERT_EQ(decimation.Run(), KVX_S_OK);
  // A collapse removes one vertex, so the vertices lost count the collapses: 642 at 50 percent
  // gives 321, hence 322 reports with the last collapse at index 320.
  const std::size_t collapses =
      static_cast<std::size_t>(kvxtest::Icosphere(3)->GetNbVertices() - alone->GetNbVertices());

  MeshPtr mesh = kvxtest::Icosphere(3);
  Recorder* progress = new Recorder(false);
  KVXPolyDecimatePlusOper op;
  op.SetMesh(mesh.get());
  op.SetProgressCallback(progress);
  op.SetPercentage(50);
  EXPECT_GE(op.Run(), 0);
  // One report per collapse, then the final one.
  ASSERT_EQ(progress->percents.size(), collapses + 1);
  EXPECT_NEAR(progress->percents[collapses - 1], 80.0, 1e-9);
  EXPECT_EQ(progress->percents.back(), 100.0);
  progress->Release();
}

TEST(DecimatePlus, SelectedTrianglesAreDecimatedThenFixed) {
  MeshPtr mesh = Thin();
  KVXRawCollint selection;
  for (int t = 1; t <= mesh->GetMaxTriangleIndex() / 2; ++t) selection.Append(t);
  KVXPolyDecimatePlusOper op;
  op.SetMesh(mesh.get());
  op.SetPercentage(60);
  op.SetMinimumAngle(0.4);
  KVXRawCollint removed;
  // The second list returns triangles that are gone, whereas the plain operator's returns the
  // survivors.
  const KVXResult result = op.RunOnSelectedTriangles(selection, removed);
  EXPECT_TRUE(result == 0 || result == 1) << result;
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
  EXPECT_GT(removed.Size(), 0);
  for (int i = 1; i <= removed.Size(); ++i) EXPECT_FALSE(mesh->IsTriangle(removed[i]));
}

TEST(DecimatePlus, CopiesOwnTheirInnerOperator) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  auto* op = new KVXPolyDecimatePlusOper;
  op->SetTriangleCount(200);
  KVXPolyDecimatePlusOper copy(*op);
  KVXPolyDecimatePlusOper assigned;
  assigned = *op;
  // Deleted before either copy runs, so an inner operator shared with the original would be left
  // dangling. The first copy must also have carried over the count of 200.
  delete op;
  copy.SetMesh(mesh.get());
  EXPECT_GE(copy.Run(), 0);
  EXPECT_LE(mesh->GetNbTriangles(), 200);
  assigned.SetMesh(mesh.get());
  assigned.SetTriangleCount(100);
  EXPECT_GE(assigned.Run(), 0);
  EXPECT_LE(mesh->GetNbTriangles(), 100);
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(DecimatePlus, WithoutMeshRunsFail) {
  KVXPolyDecimatePlusOper op;
  // The list is not empty, because the plain operator also fails on an empty selection.
  KVXRawCollint list{1}, out;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedTriangles(list, out), KVX_E_FAIL);
  EXPECT_EQ(op.RunOnSelectedVertices(list), KVX_E_FAIL);
}

}  // namespace
