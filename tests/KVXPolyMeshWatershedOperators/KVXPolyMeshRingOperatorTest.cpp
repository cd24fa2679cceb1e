// One-rings, decompositions and wedges under the order z, x, y.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "KVXPolyMeshRingOperator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "WatershedTestCallback.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"

namespace {

using RD = KVXPolyMeshRingDecomposition;

// Ids of a wedge's vertex elements, in order.
std::vector<int> VertexIds(const RD::RingPart_t& iPart) {
  // A ring part mixes vertex and triangle elements; dropping the triangles leaves the neighbours
  // in walking order.
  std::vector<int> ids;
  for (const auto& e : iPart)
    if (e->kind == RD::kVertexElem) ids.push_back(e->id);
  return ids;
}

struct Wedges {
  std::vector<std::vector<int>> lower, upper;
};

// The last argument of GetWedges picks the side: 1 gives the neighbours below the vertex, 0 those
// above it.
Wedges WedgesOf(const KVXPolyMeshRingOperator& iOp, int iVertex) {
  RD lower, upper;
  EXPECT_EQ(iOp.GetWedges(iVertex, lower, 1), 0);
  EXPECT_EQ(iOp.GetWedges(iVertex, upper, 0), 0);
  Wedges w;
  for (const auto& p : lower.m_Parts) w.lower.push_back(VertexIds(p));
  for (const auto& p : upper.m_Parts) w.upper.push_back(VertexIds(p));
  return w;
}

TEST(KVXPolyMeshRingOperator, FactoryMakesAWorkingOperator) {
  auto mesh = kvxtest::VertexFan(1.0, {0, 0, 0, 0, 0});
  // This first object serves only to call CreateInstance; it is never run. The operator it returns
  // belongs to the caller, hence the unique_ptr.
  KVXPolyMeshRingOperatorImpl maker(*mesh);
  std::unique_ptr<KVXPolyMeshRingOperator> op(maker.CreateInstance(*mesh));
  ASSERT_TRUE(op);
  EXPECT_FALSE(op->HasResults());
  RD d;
  // Before Run the tables are empty, and the query answers with a negative result instead of an
  // empty ring.
  EXPECT_LT(op->GetDecomposedOneRing(1, d), 0);
  EXPECT_EQ(op->Run(), 0);
  EXPECT_TRUE(op->HasResults());
  EXPECT_EQ(op->GetDecomposedOneRing(1, d), 0);
}

TEST(KVXPolyMeshRingOperator, WedgesOfInteriorVertices) {
  const struct {
    const char* name;
    double center;
    // Heights of vertices 2, 3, ... in turn, around center vertex 1. In "regular", 2, 3 and 7 are
    // above and 4, 5, 6 below. The walk 2, 7, 6, 5, 4, 3 meets the upper run in two pieces, {2, 7}
    // at the start and {3} at the end. They touch across the seam, so they are joined as {3, 2,
    // 7}.
    std::vector<double> ring;
    std::vector<std::vector<int>> lower, upper;
  } cases[] = {
      // The part runs 2, k + 1, k, ..., 3 (against the fan's triangles).
      // Peak: one lower wedge with the whole ring.
      {"peak", 1.0, {0, 0, 0, 0, 0}, {{2, 6, 5, 4, 3}}, {}},
      {"pit", -1.0, {0, 0, 0, 0, 0}, {}, {{2, 6, 5, 4, 3}}},
      // Regular: the upper run crosses the start of the ring and is merged.
      {"regular", 0.0, {1, 1, -1, -1, -1, 1}, {{6, 5, 4}}, {{3, 2, 7}}},
      // Monkey saddle: three of each.
      {"monkey saddle", 0.0, {1, -1, 1, -1, 1, -1}, {{7}, {5}, {3}}, {{2}, {6}, {4}}},
      // Flat: every neighbour at the center's height; x then y decide. Ring
      // vertex i sits at angle 2 pi (i - 2) / 6: x > 0 for 2, 3, 7 (and 3's y > 0).
      {"flat closed fan", 0.0, {0, 0, 0, 0, 0, 0}, {{6, 5, 4}}, {{3, 2, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = kvxtest::VertexFan(c.center, c.ring);
    KVXPolyMeshRingOperatorImpl op(*mesh);
    ASSERT_EQ(op.Run(), 0);
    RD d;
    ASSERT_EQ(op.GetDecomposedOneRing(1, d), 0);
    ASSERT_EQ(d.m_Parts.size(), 1u);
    EXPECT_EQ(d.m_Vertex, 1);
    EXPECT_TRUE(RD::IsRingPartCyclic(d.m_Parts[0]));
    EXPECT_TRUE(RD::IsFullVertex(d.m_Parts[0]));
    EXPECT_FALSE(RD::IsBoundaryVertex(d.m_Parts[0]));
    // A closed ring alternates vertices and triangles and has as many of one as of the other: 5
    // neighbours give 10 elements.
    EXPECT_EQ(d.m_Parts[0].size(), 2 * c.ring.size());
    const Wedges w = WedgesOf(op, 1);
    EXPECT_EQ(w.lower, c.lower);
    EXPECT_EQ(w.upper, c.upper);
  }
}

TEST(KVXPolyMeshRingOperator, InteriorPartWalksAgainstTheTriangles) {
  // Each visited triangle lists v, the next neighbour, then the previous one.
  auto mesh = kvxtest::VertexFan(0.0, {1, -1, 1, -1, 1});
  KVXPolyMeshRingOperatorImpl op(*mesh);
  ASSERT_EQ(op.Run(), 0);
  RD d;
  ASSERT_EQ(op.GetDecomposedOneRing(1, d), 0);
  const auto& p = d.m_Parts[0];
  EXPECT_EQ(VertexIds(p), (std::vector<int>{2, 6, 5, 4, 3}));
  // Vertices sit at even positions and triangles at odd ones, so steps of two visit only the
  // triangles.
  for (std::size_t i = 1; i < p.size(); i += 2) {
    int tri[3];
    ASSERT_EQ(mesh->GetTriangle(p[i]->id, tri), 0);
    // The modulo closes the ring: with 10 elements, the triangle at position 9 has the vertex at
    // position 0 as its next neighbour.
    const int prev = p[i - 1]->id, next = p[(i + 1) % p.size()]->id;
    // The mesh may store a triangle from any of its corners, so all three rotations are accepted;
    // the mirrored order is not.
    const bool listsVNextPrev = (tri[0] == 1 && tri[1] == next && tri[2] == prev) ||
                                (tri[1] == 1 && tri[2] == next && tri[0] == prev) ||
                                (tri[2] == 1 && tri[0] == next && tri[1] == prev);
    EXPECT_TRUE(listsVNextPrev) << "element " << i;
    EXPECT_EQ(p[i]->previous.lock(), p[i - 1]);
  }
}

TEST(KVXPolyMeshRingOperator, BoundaryVertexIsOneOpenPartNeverMerged) {
  // Open fan: ring 2 .. 6 over half a turn, center on the border. Both ends
  // lower, the middle higher: two lower wedges that stay apart.
  std::vector<KVXMathPoint> ring;
  for (int i = 0; i < 5; ++i) {
    // Angles 0, 45, 90, 135 and 180 degrees, so the first and last neighbours lie on opposite
    // sides of the center with no triangle between them.
    const double a = 3.14159265358979 * i / 4;
    ring.emplace_back(std::cos(a), std::sin(a), (i == 0 || i == 4) ? -1.0 : 1.0);
  }
  auto mesh = kvxtest::VertexFan(KVXMathPoint(0, 0, 0), ring, true);
  KVXPolyMeshRingOperatorImpl op(*mesh);
  ASSERT_EQ(op.Run(), 0);
  RD d;
  ASSERT_EQ(op.GetDecomposedOneRing(1, d), 0);
  ASSERT_EQ(d.m_Parts.size(), 1u);
  const auto& p = d.m_Parts[0];
  EXPECT_TRUE(RD::IsBoundaryVertex(p));
  EXPECT_FALSE(RD::IsRingPartCyclic(p));
  EXPECT_FALSE(RD::IsFullVertex(p));
  // A boundary part turns with the triangles: v, previous, next.
  EXPECT_EQ(VertexIds(p), (std::vector<int>{2, 3, 4, 5, 6}));
  const Wedges w = WedgesOf(op, 1);
  // Vertices 2 and 6 are the two ends of the walk and both are lower. In a closed ring they would
  // be joined across the seam; here the border keeps them apart.
  EXPECT_EQ(w.lower, (std::vector<std::vector<int>>{{2}, {6}}));
  EXPECT_EQ(w.upper, (std::vector<std::vector<int>>{{3, 4, 5}}));
}

TEST(KVXPolyMeshRingOperator, OrderedOneRing) {
  auto fan = kvxtest::VertexFan(0.0, {1, -1, 1, -1, 1});
  KVXPolyMeshRingOperatorImpl op(*fan);
  ASSERT_EQ(op.Run(), 0);
  // The leading 99 shows that the ring is appended and the caller's content kept.
  std::vector<int> ring{99};
  EXPECT_EQ(op.GetOrderedOneRing(1, ring), 0);
  ASSERT_EQ(ring.size(), 6u);
  EXPECT_EQ(ring[0], 99);  // appended
  EXPECT_EQ(ring[1], 2);
  // Only the first neighbour is fixed. The rest is sorted before comparing, so this test does not
  // depend on the turning direction.
  std::vector<int> sorted(ring.begin() + 1, ring.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{2, 3, 4, 5, 6}));
  ring.clear();
  // Vertex 3 exists but lies on the rim of the fan, which gives a failure result. An unknown id
  // such as 77 throws instead, so callers have two kinds of error to handle.
  EXPECT_EQ(op.GetOrderedOneRing(3, ring), static_cast<KVXResult>(0x80004005u)) << "boundary vertex";
  EXPECT_THROW(op.GetOrderedOneRing(77, ring), std::out_of_range);
  try {
    op.GetOrderedOneRing(0, ring);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
  }
}

TEST(KVXPolyMeshRingOperator, IsolatedVertexMakesRunFailButHasAnEmptyRing) {
  auto mesh = kvxtest::VertexFan(1.0, {0, 0, 0, 0});
  int isolated = 0;
  // The new vertex belongs to no triangle, so it has neither a ring nor wedges.
  ASSERT_EQ(mesh->AddVertex(KVXMathPoint(5, 5, 5), isolated), 0);
  KVXPolyMeshRingOperatorImpl op(*mesh);
  testing::internal::CaptureStdout();
  EXPECT_EQ(op.Run(), static_cast<KVXResult>(0x80004005u));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("KVXPolyMeshRingOperatorImpl::ComputeWedges : can not handle this kind of vertex"),
            std::string::npos);
  EXPECT_FALSE(op.HasResults());
  std::vector<int> ring;
  // Although Run failed and HasResults is false, the ring table can still be read. For the
  // isolated vertex it gives success and an empty list.
  EXPECT_EQ(op.GetOrderedOneRing(isolated, ring), 0);
  EXPECT_TRUE(ring.empty());
}

TEST(KVXPolyMeshRingOperator, NonManifoldVertexMakesRunFail) {
  auto mesh = kvxtest::PinchedVertex();
  KVXPolyMeshRingOperatorImpl op(*mesh);
  kvxtest::CaptureOutput quiet;
  testing::internal::CaptureStdout();
  EXPECT_EQ(op.Run(), static_cast<KVXResult>(0x80004005u));
  testing::internal::GetCapturedStdout();
  std::vector<int> ring;
  // Unlike the isolated vertex, a pinched one has no single ring to list, so the query fails as
  // well.
  EXPECT_LT(op.GetOrderedOneRing(1, ring), 0);
}

TEST(KVXPolyMeshRingOperator, BadInputFailsBeforeTheLoops) {
  {
    SCOPED_TRACE("empty mesh");
    auto mesh = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
    KVXPolyMeshRingOperatorImpl op(*mesh);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op.Run(), static_cast<KVXResult>(0x80004005u));
    // The whole text is compared, which shows that the run stopped before any vertex could log a
    // message of its own.
    EXPECT_EQ(out.Text(), "KVXPolyMeshRingOperatorImpl::Run : empty mesh\n");
  }
  {
    SCOPED_TRACE("NaN height");
    auto mesh = kvxtest::VertexFan(1.0, {0, 0, 0, 0});
    mesh->SetVertexPosition(3, KVXMathPoint(0, 1, std::nan("")));
    KVXPolyMeshRingOperatorImpl op(*mesh);
    kvxtest::CaptureOutput out;
    EXPECT_EQ(op.Run(), static_cast<KVXResult>(0x80070057u));
    EXPECT_EQ(out.Text(), "KVXPolyMeshRingOperatorImpl::Run : non-finite vertex position\n");
  }
}

// The order is strict: equal points are not lower than each other. Each coordinate counts only
// when those before it tie. (0, 5, 0) is lower than (1, 0, 0) because z ties and x decides,
// whatever y says.
TEST(KVXPolyMeshRingOperator, HeightOrderIsZThenXThenY) {
  const struct {
    KVXMathPoint a, b;
    bool lower;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, false}, {{5, 5, 0}, {0, 0, 1}, true},  {{0, 0, 1}, {5, 5, 0}, false},
      {{0, 5, 0}, {1, 0, 0}, true},  {{1, 0, 0}, {0, 5, 0}, false}, {{0, 0, 0}, {0, 1, 0}, true},
      {{0, 1, 0}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KVXPolyMeshRingOperator::LocalCmpPoint(c.a, c.b), c.lower);
    // The same default point is subtracted from both sides, so the vector comparison has to agree
    // with the point comparison.
    EXPECT_EQ(KVXPolyMeshRingOperator::LocalCmpVector(c.a - KVXMathPoint(), c.b - KVXMathPoint()), c.lower);
  }
}

}  // namespace

namespace {

std::vector<std::vector<int>> PartIds(const RD& iRing) {
  std::vector<std::vector<int>> ids;
  for (const auto& p : iRing.m_Parts) {
    ids.emplace_back();
    // Triangle ids are negated so that vertex 5 and triangle 5 do not compare equal in a part.
    for (const auto& e : p) ids.back().push_back(e->kind == RD::kVertexElem ? e->id : -e->id);
  }
  return ids;
}

// Followed by a callback, Run works in the caller's thread; without one it
// spreads both passes over the workers. Both give the same tables.
TEST(KVXPolyMeshRingOperatorParallel, FollowedAndUnfollowedRunsAgree) {
  auto mesh = kvxtest::FractalTerrain(40, 31, 0.2);
  KVXPolyMeshRingOperatorImpl followed(*mesh), alone(*mesh);
  RecordingCallback cb;
  followed.SetCallback(&cb);
  ASSERT_EQ(followed.Run(), 0);
  ASSERT_EQ(alone.Run(), 0);
  // The callback hears one fraction per vertex and one more, so no vertex is skipped in the
  // reporting.
  EXPECT_EQ(cb.fractions.size(), static_cast<std::size_t>(mesh->GetNbVertices()) + 1);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    RD a, b;
    ASSERT_EQ(followed.GetDecomposedOneRing(v, a), 0);
    ASSERT_EQ(alone.GetDecomposedOneRing(v, b), 0);
    // Order matters in this comparison: the threaded run must give the same parts, starting at the
    // same element, not just the same neighbours.
    EXPECT_EQ(PartIds(a), PartIds(b));
    for (int which : {0, 1}) {
      ASSERT_EQ(followed.GetWedges(v, a, which), 0);
      ASSERT_EQ(alone.GetWedges(v, b, which), 0);
      EXPECT_EQ(PartIds(a), PartIds(b));
    }
    std::vector<int> ra, rb;
    // Result codes are compared before the ids because border vertices fail in this query, and
    // they must do so in both operators.
    EXPECT_EQ(followed.GetOrderedOneRing(v, ra), alone.GetOrderedOneRing(v, rb));
    EXPECT_EQ(ra, rb);
  }
}

// Keeping the rings alone (the parallel Morse index's ring operator) fails
// exactly where the full run fails, and keeps no decomposition.
TEST(KVXPolyMeshRingOperatorParallel, RingsOnlyFailsWhereTheFullRunFails) {
  auto isolated = kvxtest::VertexFan(1.0, {0, 0, 0, 0});
  int extra = 0;
  isolated->AddVertex(KVXMathPoint(5, 5, 5), extra);
  const struct {
    const char* name;
    kvxtest::MeshPtr mesh;
  } cases[] = {
      {"terrain", kvxtest::FractalTerrain(16, 32)},
      {"sphere", kvxtest::Icosphere(2)},
      {"isolated vertex", std::move(isolated)},
      {"pinched vertex", kvxtest::PinchedVertex()},
      {"bar of three triangles", kvxtest::BarSharedByThree()},
      {"duplicate triangle", kvxtest::DuplicateTriangle()},
      {"open fan", kvxtest::VertexFan(0.0, {1, -1, 1}, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyMeshRingOperatorImpl full(*c.mesh), ringsOnly(*c.mesh);
    // Must be set before Run, since it decides which tables that run keeps.
    ringsOnly.SetRingsOnly(true);
    kvxtest::CaptureOutput quiet;
    // Each run gets its own capture, and the first must be fetched before the second begins
    // because gtest allows only one stdout capture at a time.
    testing::internal::CaptureStdout();
    const KVXResult a = full.Run();
    const std::string outFull = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const KVXResult b = ringsOnly.Run();
    const std::string outRings = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, b);
    // Only the presence of messages has to agree; the wording may differ between the two modes.
    EXPECT_EQ(outFull.empty(), outRings.empty());
    RD d;
    // Negative even for meshes where Run succeeded, because this mode keeps no decomposition to
    // return.
    EXPECT_LT(ringsOnly.GetDecomposedOneRing(1, d), 0);
    for (int v = 1; v <= c.mesh->GetMaxVertexIndex(); ++v) {
      if (!c.mesh->IsVertex(v)) continue;
      std::vector<int> ra, rb;
      // Checked for the failing meshes too: whatever rings remain after a failed run must be the
      // same in both modes, result codes included.
      EXPECT_EQ(full.GetOrderedOneRing(v, ra), ringsOnly.GetOrderedOneRing(v, rb));
      EXPECT_EQ(ra, rb);
    }
  }
}

}  // namespace
