// Vertex kinds, parallel and sequential.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "KVXPolyMeshCriticalMorseIndexOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

namespace {

constexpr KVXResult kFail = static_cast<KVXResult>(0x80004005u);
using Op = std::unique_ptr<KVXPolyMeshCriticalMorseIndexOperator>;

// Folds a failed GetIndex into -1, which is no valid kind. Comparing two operators through this
// helper therefore also counts two failures as equal.
int KindOf(const KVXPolyMeshCriticalMorseIndexOperator& iOp, int iVertex) {
  int kind = -1;
  return iOp.GetIndex(iVertex, kind) == 0 ? kind : -1;
}

TEST(KVXPolyMeshCriticalMorseIndexOperator, InteriorKindsAgreeInBothImplementations) {
  const struct {
    const char* name;
    double center;
    // Heights around vertex 1 in ring order, read as a closed cycle. Two changes between higher
    // and lower make a regular vertex, as in 1, 1, -1, -1, -1, 1. Four or six changes both give
    // kind 3, so the kind alone does not tell a saddle from a monkey saddle.
    std::vector<double> ring;
    int kind;
  } cases[] = {
      {"peak", 1.0, {0, 0.2, 0, 0.1, 0}, 1},
      {"pit", -1.0, {0, 0.2, 0, 0.1, 0}, 2},
      {"regular", 0.0, {1, 1, -1, -1, -1, 1}, 0},
      {"saddle", 0.0, {1, -1, 1, -1}, 3},
      {"monkey saddle", 0.0, {1, -1, 1, -1, 1, -1}, 3},
      {"flat: order by x then y", 0.0, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = kvxtest::VertexFan(c.center, c.ring);
    Op parallel(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    // CreateInstance gives the parallel implementation and CreateInstance2 the sequential one.
    Op sequential(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh));
    ASSERT_EQ(parallel->Run(), 0);
    ASSERT_EQ(sequential->Run(), 0);
    EXPECT_EQ(KindOf(*parallel, 1), c.kind);
    EXPECT_EQ(KindOf(*sequential, 1), c.kind);
    // The ring vertices lie on the border: only the sequential run gives them kinds.
    for (int v = 2; v <= mesh->GetMaxVertexIndex(); ++v) {
      EXPECT_EQ(KindOf(*parallel, v), -1);
      const int k = KindOf(*sequential, v);
      // A border vertex may be regular (0) or have one of the border kinds from 5 up, but not an
      // interior kind from 1 to 3.
      EXPECT_TRUE(k == 0 || k >= 5) << v << " has " << k;
    }
  }
}

TEST(KVXPolyMeshCriticalMorseIndexOperator, BoundaryKindsOfTheSequentialRun) {
  // Half-disk fan: the center is on the border.
  auto openFan = [](double iCenter, std::vector<double> iRing) {
    std::vector<KVXMathPoint> ring;
    const int k = static_cast<int>(iRing.size());
    for (int i = 0; i < k; ++i) {
      // Dividing by k - 1 puts the last point at angle pi, opposite the first, so the center lies
      // on the straight edge of the half-disk. Four points are 60 degrees apart.
      const double a = 3.14159265358979 * i / (k - 1);
      ring.emplace_back(std::cos(a), std::sin(a), iRing[static_cast<std::size_t>(i)]);
    }
    return kvxtest::VertexFan(KVXMathPoint(0, 0, iCenter), ring, true);
  };
  const struct {
    const char* name;
    double center;
    // This ring is an open chain, so its last height is not compared with its first. -1, -1, 1, 1
    // changes once and is regular, while -1, 1, 1, -1 changes twice and is a saddle.
    std::vector<double> ring;
    int kind;
  } cases[] = {
      {"boundary maximum", 1.0, {0, 0, 0, 0}, 5},
      {"boundary minimum", -1.0, {0, 0, 0, 0}, 6},
      {"boundary saddle", 0.0, {-1, 1, 1, -1}, 7},
      {"boundary regular", 0.0, {-1, -1, 1, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = openFan(c.center, c.ring);
    Op sequential(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh));
    Op parallel(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    ASSERT_EQ(sequential->Run(), 0);
    ASSERT_EQ(parallel->Run(), 0);
    EXPECT_EQ(KindOf(*sequential, 1), c.kind);
    // The parallel run succeeds as a whole, yet asking it for a border vertex fails and must leave
    // the caller's value alone.
    int kind = 42;
    EXPECT_EQ(parallel->GetIndex(1, kind), kFail);
    EXPECT_EQ(kind, 42);
  }
}

TEST(KVXPolyMeshCriticalMorseIndexOperator, IsolatedVertexFailsBothAtTheRingStep) {
  auto mesh = kvxtest::VertexFan(1.0, {0, 0, 0, 0});
  int isolated = 0;
  // The new vertex belongs to no triangle, so no ring can be built around it.
  mesh->AddVertex(KVXMathPoint(3, 3, 3), isolated);
  const struct {
    bool sequential;
    // The two messages name different classes, so the exact match also proves which implementation
    // ran.
    const char* line;
  } cases[] = {
      {false, "KVXPolyMeshCriticalMorseIndexOperatorImpl::RunImpl : error in m_RingOpe.Run();\n"},
      {true, "KVXPolyMeshCriticalMorseIndexOperatorImplGen::RunImpl : error in RingOpe.Run\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Op op(c.sequential ? KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh)
                       : KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    kvxtest::CaptureOutput out;
    // Standard output is captured only to be dropped; the text compared below comes from
    // CaptureOutput.
    testing::internal::CaptureStdout();
    EXPECT_EQ(op->Run(), kFail);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.Text(), c.line);
    // Vertex 1 has a good ring and would be a peak, but a failed run leaves no kinds behind, not
    // even for such vertices.
    EXPECT_EQ(KindOf(*op, 1), -1);
  }
}

TEST(KVXPolyMeshCriticalMorseIndexOperator, NaNHeightIsRefused) {
  auto mesh = kvxtest::FractalTerrain(4, 3);
  // One NaN is enough to refuse the whole mesh, since NaN has no place in an order of heights.
  mesh->SetVertexPosition(7, KVXMathPoint(1, 1, std::nan("")));
  for (bool sequential : {false, true}) {
    Op op(sequential ? KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh)
                     : KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op->Run(), static_cast<KVXResult>(0x80070057u));
  }
}

// On a closed surface of genus 0: #max + #min - sum over saddles of (lower
// wedges - 1) = 2, whatever the heights.
TEST(KVXPolyMeshCriticalMorseIndexOperator, RandomHeightsOnASphereGiveEulerCharacteristicTwo) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    auto mesh = kvxtest::Icosphere(3);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> z(-1.0, 1.0);
    KVXMathPoint p;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      mesh->GetVertexPosition(v, p);
      // Only z changes. The triangles stay as they are, so the surface keeps genus 0 even where
      // the random heights fold it.
      p.SetZ(z(rng));
      mesh->SetVertexPosition(v, p);
    }
    Op parallel(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance(*mesh));
    Op sequential(KVXPolyMeshCriticalMorseIndexOperator::CreateInstance2(*mesh));
    ASSERT_EQ(parallel->Run(), 0);
    ASSERT_EQ(sequential->Run(), 0);
    KVXPolyMeshRingOperatorImpl rings(*mesh);
    ASSERT_EQ(rings.Run(), 0);
    int euler = 0, maxima = 0;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      const int k = KindOf(*parallel, v);
      // The sphere has no border, so here the two implementations must agree on all vertices.
      ASSERT_EQ(k, KindOf(*sequential, v)) << v;
      KVXPolyMeshRingDecomposition lower;
      ASSERT_EQ(rings.GetWedges(v, lower, 1), 0);
      if (k == 1) ++euler, ++maxima;
      if (k == 2) ++euler;
      // The number of lower wedges has to come from the ring operator because kind 3 covers all
      // saddles. One with two lower wedges takes off 1, a monkey saddle with three takes off 2.
      if (k == 3) euler -= static_cast<int>(lower.m_Parts.size()) - 1;
    }
    EXPECT_EQ(euler, 2);
    // A single maximum and a single minimum without saddles would also sum to 2, so this makes
    // sure the saddle term was put to work.
    EXPECT_GT(maxima, 1);
  }
}

}  // namespace
