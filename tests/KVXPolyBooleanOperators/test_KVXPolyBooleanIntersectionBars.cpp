/*
 * Checks an object that keeps an operand's bar set in step with its mesh while triangles are
 * removed. From its construction to its destruction, a bar whose last triangle goes is dropped
 * from the set. Run takes the constructed segments, adds a bar for each one on the operand, marks
 * it as an intersection bar and tells the observer; marked bars outlast their triangles. A segment
 * that cannot be turned into a bar makes Run fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanIntersectionBars.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// The square (1, 2, 3, 4) cut along its diagonal (1, 3): bar (1, 2) lies on
// triangle 1 only, the diagonal on both.
MeshPtr Square() {
  return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                           {{1, 2, 3}, {1, 3, 4}});
}

class RecordingObserver : public KVXPolyBooleanObserver {
 public:
  // The pair holds the bar's index in the operand's set, then the triangle of the other mesh that
  // the bar lies on.
  long ReactToDefineIntersectionBar(KVXPolyBars&, int iBar, int iTriangle) override {
    told.push_back({iBar, iTriangle});
    return 0;
  }
  std::vector<std::pair<int, int>> told;
};

// The bar set is declared before operand, which takes it, so that it exists when operand is built.
struct Operands {
  Operands()
      : mesh(Square()),
        other(Square()),
        arithmetic(KVXPolyExactArithmetic::GridMode, -10),
        positions(*mesh, arithmetic),
        operand(*mesh, bars, positions) {}
  MeshPtr mesh, other;
  KVXPolyExactArithmetic arithmetic;
  kvxtest::GriddedMeshPositions positions;
  KVXPolyBars bars;
  KVXPolyGriddedMeshAndBars operand;
};

TEST(KVXPolyBooleanIntersectionBars, BarsLosingTheirLastTriangleLeaveTheSet) {
  Operands f;
  int boundary = 0, diagonal = 0, far = 0;
  ASSERT_EQ(f.bars.AddBar(1, 2, boundary), KVX_S_OK);
  ASSERT_EQ(f.bars.AddBar(3, 1, diagonal), KVX_S_OK);
  ASSERT_EQ(f.bars.AddBar(3, 4, far), KVX_S_OK);
  {
    // The inner block sets the tracker's lifetime. Removing triangle 1 leaves bar (1, 2) without a
    // triangle, while (3, 1) and (3, 4) are still on triangle 2 and have to stay.
    KVXPolyBooleanIntersectionBars tracker(&f.operand, f.other.get(), nullptr);
    ASSERT_GE(f.mesh->RemoveTriangle(1, 0), 0);
    EXPECT_FALSE(f.bars.IsBar(boundary));
    EXPECT_TRUE(f.bars.IsBar(diagonal));
    EXPECT_TRUE(f.bars.IsBar(far));
  }
  // Once the tracker is gone the set is no longer followed.
  ASSERT_GE(f.mesh->RemoveTriangle(2, 0), 0);
  EXPECT_TRUE(f.bars.IsBar(far));
}

TEST(KVXPolyBooleanIntersectionBars, IntersectionBarsAreRecordedAndStay) {
  Operands f;
  KVXPolyBooleanSegments1 source(f.mesh.get(), f.other.get());
  KVXPolyIntersectionPoint p;
  source.AddIntersectionPoint(p);
  KVXPolyBooleanSegments2 segments(&source);
  // Mesh points at vertices 1 and 2 of the operand; on the other mesh a
  // vertex and a bar of its triangle 1.
  KVXPolyMPointTopo v1, v2, w1, bar;
  v1.SetVertex(1);
  v2.SetVertex(2);
  w1.SetVertex(1);
  bar.SetBar(2, 3);
  const int i = segments.AddPoint(v1, w1, {0, 0, 0});
  // On the other mesh, vertex 1 belongs to triangles 1 and 2 but bar (2, 3) to triangle 1 alone.
  // Triangle 1 is therefore the one both ends share, and the one the observer is told.
  const int j = segments.AddPoint(v2, bar, {1, 0, 0});
  ASSERT_TRUE(segments.AddSegment(i, j));
  int existing = 0;
  ASSERT_EQ(f.bars.AddBar(3, 1, existing), KVX_S_OK);

  RecordingObserver observer;
  KVXPolyBooleanIntersectionBars tracker(&f.operand, f.other.get(), &observer);
  EXPECT_EQ(tracker.Run(segments, 0), 0);
  const int made = f.bars.FindBar(1, 2);
  ASSERT_NE(made, 0);
  EXPECT_TRUE(tracker.IsIntersectionBar(made));
  EXPECT_FALSE(tracker.IsIntersectionBar(existing));
  EXPECT_EQ(observer.told, (std::vector<std::pair<int, int>>{{made, 1}}));
  // This takes the last triangle of bar (1, 2), which would drop an ordinary bar; the mark left by
  // Run keeps it.
  ASSERT_GE(f.mesh->RemoveTriangle(1, 0), 0);
  EXPECT_TRUE(f.bars.IsBar(made));
}

TEST(KVXPolyBooleanIntersectionBars, Failures) {
  // The blocks share one bar set, so each count of 0 also relies on the blocks before it having
  // added nothing.
  Operands f;
  KVXPolyBooleanSegments1 source(f.mesh.get(), f.other.get());
  source.AddIntersectionPoint(KVXPolyIntersectionPoint());
  {
    SCOPED_TRACE("no segment");
    KVXPolyBooleanSegments2 segments(&source);
    KVXPolyBooleanIntersectionBars tracker(&f.operand, f.other.get(), nullptr);
    EXPECT_EQ(tracker.Run(segments, 0), 0);
    EXPECT_EQ(f.bars.GetNbBars(), 0);
  }
  {
    SCOPED_TRACE("an end that is no vertex");
    KVXPolyBooleanSegments2 segments(&source);
    const int i = segments.AddVertexPoint(0, 1);
    // This end lies inside triangle 1 of the operand, so the segment cannot become a bar there.
    // Both ends have a vertex on the other mesh, which leaves the operand's side as the cause of
    // the failure.
    const int j = segments.AddTrianglePoint(0, 1);
    segments.SetVertex(1, i, 1);
    segments.SetVertex(1, j, 2);
    segments.AddSegment(i, j);
    KVXPolyBooleanIntersectionBars tracker(&f.operand, f.other.get(), nullptr);
    EXPECT_EQ(tracker.Run(segments, 0), KVX_E_FAIL);
    EXPECT_EQ(f.bars.GetNbBars(), 0);
  }
  {
    SCOPED_TRACE("no common triangle on the other mesh");
    KVXPolyBooleanSegments2 segments(&source);
    const int i = segments.AddVertexPoint(0, 1);
    const int j = segments.AddVertexPoint(0, 2);
    // The operand's side is valid here, as (1, 2) is a bar. On the other mesh the ends lie inside
    // two different triangles, so no single triangle carries the segment, and the bar set must
    // still end up empty.
    segments.SetTriangle(1, i, 1);
    segments.SetTriangle(1, j, 2);
    segments.AddSegment(i, j);
    KVXPolyBooleanIntersectionBars tracker(&f.operand, f.other.get(), nullptr);
    EXPECT_LT(tracker.Run(segments, 0), 0);
    EXPECT_EQ(f.bars.GetNbBars(), 0);
  }
}

}  // namespace
