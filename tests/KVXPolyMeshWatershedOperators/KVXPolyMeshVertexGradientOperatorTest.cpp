// Ways up and down from every vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "KVXPolyMeshVertexGradientOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "KVXTolerance.h"

namespace {

using Op = std::unique_ptr<KVXPolyMeshVertexGradientOperator>;
using Gradient = KVXPolyMeshVertexGradientOperator::Gradient_t;

std::set<int> Ids(const std::vector<Gradient>& iList, int iKind) {
  std::set<int> ids;
  for (const Gradient& g : iList)
    if (g.kind == iKind) ids.insert(g.id);
  return ids;
}

std::set<int> Range(int iFirst, int iLast) {
  std::set<int> s;
  for (int i = iFirst; i <= iLast; ++i) s.insert(i);
  return s;
}

TEST(KVXPolyMeshVertexGradientOperator, InteriorPeakAndPitLeaveAcrossEveryTriangleOfTheirCone) {
  // Six-triangle cones around vertex 1: every bar from the apex is a ridge
  // (peak) or a valley (pit); water leaves the peak across every triangle.
  const struct {
    const char* name;
    double center;
    bool peak;
  } cases[] = {{"peak", 1.0, true}, {"pit", -1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = kvxtest::VertexFan(c.center, {0, 0.1, 0, 0.1, 0, 0.1});
    Op op(KVXPolyMeshVertexGradientOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
    ASSERT_EQ(op->Run(), 0);
    const auto g = op->GetVertexGradients(1);
    const auto& bars = c.peak ? g.m_Ascent : g.m_Descent;
    const auto& across = c.peak ? g.m_Descent : g.m_Ascent;
    EXPECT_EQ(Ids(bars, 0), Range(2, 7));
    EXPECT_TRUE(Ids(bars, 1).empty());
    EXPECT_EQ(Ids(across, 1), Range(1, 6));
    EXPECT_TRUE(Ids(across, 0).empty());
    for (const Gradient& w : across) EXPECT_EQ(w.z < 0, c.peak);
    for (std::size_t k = 1; k < g.m_Ascent.size(); ++k) EXPECT_LE(g.m_Ascent[k - 1].z, g.m_Ascent[k].z);
    for (std::size_t k = 1; k < g.m_Descent.size(); ++k) EXPECT_GE(g.m_Descent[k - 1].z, g.m_Descent[k].z);
  }
}

TEST(KVXPolyMeshVertexGradientOperator, TriangleStraddlingTheVertexHeightGivesNothing) {
  // Ring heights alternate around a flat center: every triangle has one lower
  // and one higher ring vertex.
  auto mesh = kvxtest::VertexFan(0.0, {1, -1, 1, -1});
  Op op(KVXPolyMeshVertexGradientOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  ASSERT_EQ(op->Run(), 0);
  const auto g = op->GetVertexGradients(1);
  EXPECT_TRUE(Ids(g.m_Descent, 1).empty());
  EXPECT_TRUE(Ids(g.m_Ascent, 1).empty());
}

TEST(KVXPolyMeshVertexGradientOperator, BoundaryCornerOfAPlane) {
  // Plane z = x + 2y on a 2 x 2 grid; the top corner (2, 2) has its three
  // neighbours lower. The descent (-1, -2) / |.| lies inside the corner of
  // the lower-right triangle of the top-right cell only.
  auto mesh = kvxtest::HeightField(2, 2.0, [](double x, double y) { return x + 2 * y; });
  Op op(KVXPolyMeshVertexGradientOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  ASSERT_EQ(op->Run(), 0);
  const int corner = kvxtest::HeightFieldVertex(2, 2, 2);
  const auto g = op->GetVertexGradients(corner);
  EXPECT_TRUE(g.m_Ascent.empty());
  ASSERT_EQ(g.m_Descent.size(), 1u);
  EXPECT_EQ(g.m_Descent[0].kind, 1);
  int v[3];
  ASSERT_EQ(mesh->GetTriangle(g.m_Descent[0].id, v), 0);
  const std::set<int> corners(v, v + 3);
  EXPECT_EQ(corners, (std::set<int>{kvxtest::HeightFieldVertex(2, 1, 1), kvxtest::HeightFieldVertex(2, 2, 1), corner}));
  EXPECT_LT(g.m_Descent[0].x, 0);
  EXPECT_LT(g.m_Descent[0].y, 0);
  EXPECT_NEAR(g.m_Descent[0].y / g.m_Descent[0].x, 2.0, 1e-12);
}

TEST(KVXPolyMeshVertexGradientOperator, UnknownVertexAndFailures) {
  auto mesh = kvxtest::VertexFan(1.0, {0, 0, 0, 0});
  Op op(KVXPolyMeshVertexGradientOperator::CreateInstance(*mesh, KVXGetDefaultTolerance()));
  for (int v : {0, 1, 99}) {
    const auto g = op->GetVertexGradients(v);
    EXPECT_TRUE(g.m_Ascent.empty() && g.m_Descent.empty());
  }
  int isolated = 0;
  mesh->AddVertex(KVXMathPoint(4, 4, 4), isolated);
  testing::internal::CaptureStdout();
  EXPECT_EQ(op->Run(), static_cast<KVXResult>(0x80004005u));
  testing::internal::GetCapturedStdout();
}

}  // namespace
