// Basin depth and the flat-area tilter that is not implemented.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "KVXPolyCatchmentBasinOperator.h"
#include "KVXPolyMeshBasinMergerOperator.h"
#include "KVXPolyMeshFlatAreaTilter.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using Basin = KVXPolyCatchmentBasinOperator::Basin_t;
using Boundary = KVXPolyCatchmentBasinOperator::Boundary_t;
// The literal has its top bit set, so the cast is needed to compare it with the results the
// operators return.
constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);

// Vertex 1 at z = 1, vertex 2 at 3, vertex 3 at 1.5.
kvxtest::MeshPtr Three() {
  // Coordinates come in x, y, z triples and the triangle counts its vertices from 1, so index 1 is
  // the point (0, 0, 1).
  return kvxtest::MakeMesh(std::vector<double>{0, 0, 1, 1, 0, 3, 0, 1, 1.5}, std::vector<int>{1, 2, 3});
}

std::shared_ptr<Boundary> WithLowest(int iVertex) {
  auto b = std::make_shared<Boundary>();
  b->m_LowestVertex = iVertex;
  return b;
}

TEST(KVXPolyMeshBasinMergerOperator, DepthIsTheLowestBoundaryAboveTheMinimum) {
  auto mesh = Three();
  std::unique_ptr<KVXPolyMeshBasinMergerOperator> op(KVXPolyMeshBasinMergerOperator::CreateInstance(mesh.get()));
  Basin basin;
  // The id doubles as the index of the basin's minimum vertex, so depths in this test are measured
  // from z = 1.
  basin.m_Id = 1;
  double depth = -1.0;
  // No boundary: +infinity.
  ASSERT_EQ(op->GetBasinDepth(&basin, depth), 0);
  EXPECT_EQ(depth, std::numeric_limits<double>::infinity());
  // Vertex 2 gives 3 - 1 = 2 and vertex 3 gives 1.5 - 1 = 0.5. The smaller one comes second, so
  // taking just the first boundary would not pass.
  basin.m_Boundaries = {WithLowest(2), WithLowest(3)};
  ASSERT_EQ(op->GetBasinDepth(&basin, depth), 0);
  EXPECT_DOUBLE_EQ(depth, 0.5);
  // A boundary without lowest vertex fails, the depth holding what was found before it.
  basin.m_Boundaries = {WithLowest(2), WithLowest(-1), WithLowest(3)};
  // Vertex 2 has already given 3 - 1 = 2. The failure at -1 ends the search before vertex 3 could
  // lower the depth to 0.5.
  EXPECT_EQ(op->GetBasinDepth(&basin, depth), kFail);
  EXPECT_DOUBLE_EQ(depth, 2.0);
  EXPECT_EQ(op->Run(*std::make_unique<KVXPolyCatchmentBasinOperator::Result_t>()), 0);
  EXPECT_EQ(op->SetDepthThreshold(1.0), 0);
}

TEST(KVXPolyMeshBasinMergerOperator, NullBasinOrMeshFailsWithDepthUntouched) {
  auto mesh = Three();
  std::unique_ptr<KVXPolyMeshBasinMergerOperator> withMesh(KVXPolyMeshBasinMergerOperator::CreateInstance(mesh.get()));
  // Creation accepts a null mesh; the failure shows only when a depth is asked for.
  std::unique_ptr<KVXPolyMeshBasinMergerOperator> noMesh(KVXPolyMeshBasinMergerOperator::CreateInstance(nullptr));
  Basin basin;
  basin.m_Id = 1;
  // A value that neither call would compute, so a write on a failing path shows up.
  double depth = 7.0;
  EXPECT_EQ(withMesh->GetBasinDepth(nullptr, depth), kFail);
  EXPECT_EQ(noMesh->GetBasinDepth(&basin, depth), kFail);
  EXPECT_EQ(depth, 7.0);
}

TEST(KVXPolyMeshBasinMergerOperator, DepthOfComputedBasins) {
  // Two pits 4 apart in x with a saddle between them at height 4.
  auto mesh = kvxtest::HeightField(8, 8.0, [](double x, double y) {
    // On the unit grid both pits have height 0.01 * 4 = 0.04 and the saddle at (4, 4) has 4 + 0.04
    // = 4.04, so the tilt in y cancels out of the depth.
    return std::min((x - 2) * (x - 2), (x - 6) * (x - 6)) + (y - 4) * (y - 4) + 0.01 * y;
  });
  std::unique_ptr<KVXPolyCatchmentBasinOperator> basins(
      KVXPolyCatchmentBasinOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  KVXPolyCatchmentBasinOperator::Result_t result;
  ASSERT_EQ(basins->Run(result), 0);
  // The merger works on the mesh the basin operator hands out, not on the input mesh. The caller
  // holds a reference to it and gives it back with Release.
  KVXIPolyMesh* copy = basins->GetResultMesh();
  std::unique_ptr<KVXPolyMeshBasinMergerOperator> op(KVXPolyMeshBasinMergerOperator::CreateInstance(copy));
  double depth = 0.0;
  // Basins are keyed by the vertex of their minimum, here the pit at (2, 4).
  ASSERT_EQ(op->GetBasinDepth(result.m_Basins.at(kvxtest::HeightFieldVertex(8, 2, 4)).get(), depth), 0);
  EXPECT_NEAR(depth, 4.0, 1e-12);
  copy->Release();
}

TEST(KVXPolyMeshFlatAreaTilter, RunIsNotImplemented) {
  auto mesh = Three();
  std::unique_ptr<KVXPolyMeshFlatAreaTilter> tilter(
      KVXPolyMeshFlatAreaTilter::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  ASSERT_TRUE(tilter);
  tilter->SetCallback(nullptr);
  // This code differs from kFail, so a run that fails for some other reason does not pass.
  EXPECT_EQ(tilter->Run(), static_cast<KVXResult>(0x80004001u));
  EXPECT_FALSE(tilter->HasResults());
}

}  // namespace
