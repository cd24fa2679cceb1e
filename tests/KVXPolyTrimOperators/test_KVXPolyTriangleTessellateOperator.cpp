#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "KVXPolyMCurve.h"
#include "KVXPolyTriangleTessellateOperator.h"
#include "KVXTestMeshes.h"

namespace {

// One triangle (1, 2, 3) at (0,0), (4,0), (0,4) in z = 0: corner 0 is vertex
// 1, side 0 runs 1-2, side 1 runs 2-3, side 2 runs 3-1.
class OneTriangle : public testing::Test {
 protected:
  kvxtest::MeshPtr mesh = kvxtest::MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 2, 3}});
  KVXPolyMCurve curve{mesh.get()};

  int AddVertex(int v) {
    KVXMathPoint x;
    mesh->GetVertexPosition(v, x);
    KVXPolyMPoint p;
    p.SetVertex(v);
    p.SetPosition(x);
    curve.AppendPoint(p);
    return curve.GetNumPoints();
  }
  int AddBar(int a, int b, double x, double y) {
    KVXPolyMPoint p;
    p.SetBar(a, b);
    p.SetPosition(KVXMathPoint(x, y, 0));
    curve.AppendPoint(p);
    return curve.GetNumPoints();
  }
  int AddInside(double x, double y) {
    KVXPolyMPoint p;
    p.SetTriangle(1);
    p.SetPosition(KVXMathPoint(x, y, 0));
    curve.AppendPoint(p);
    return curve.GetNumPoints();
  }

  KVXMathPoint Position(int id) const {
    if (id <= 0) {
      KVXMathPoint x;
      mesh->GetVertexPosition(1 - id, x);
      return x;
    }
    KVXMathPoint x;
    curve.GetPoint(id, x);
    return x;
  }

  // Runs the tessellation of triangle 1 with the given segments.
  bool Run(const std::vector<std::vector<int>>& iSegments, KVXRawCollint& oTriangles) {
    std::vector<KVXRawCollint> storage(iSegments.size());
    KVXRawCollPV list;
    for (std::size_t s = 0; s < iSegments.size(); ++s) {
      for (int id : iSegments[s]) storage[s].Append(id);
      list.Append(&storage[s]);
    }
    return op.Run(&curve, list, 1, oTriangles);
  }

  // The triangles cover the triangle once, keep its orientation, and have
  // every step of every segment as a side.
  void ExpectTessellation(const KVXRawCollint& iTriangles, const std::vector<std::vector<int>>& iSegments) {
    ASSERT_EQ(iTriangles.Size() % 3, 0);
    std::set<std::pair<int, int>> sides;
    double area = 0.0;
    for (int t = 0; t < iTriangles.Size() / 3; ++t) {
      const int ids[3] = {iTriangles[3 * t + 1], iTriangles[3 * t + 2], iTriangles[3 * t + 3]};
      const KVXMathPoint a = Position(ids[0]), b = Position(ids[1]), c = Position(ids[2]);
      const double z = 0.5 * ((b - a).Cross(c - a)).GetZ();
      EXPECT_GT(z, 1e-12) << "triangle " << t << " is flat or flipped";
      area += z;
      for (int k = 0; k < 3; ++k) {
        sides.insert({ids[k], ids[(k + 1) % 3]});
        sides.insert({ids[(k + 1) % 3], ids[k]});
      }
    }
    EXPECT_NEAR(area, 8.0, 1e-9);
    for (const std::vector<int>& segment : iSegments)
      for (std::size_t i = 0; i + 1 < segment.size(); ++i) {
        const KVXMathPoint p = Position(segment[i]), q = Position(segment[i + 1]);
        if ((p - q).Norm() < 1e-12) continue;
        EXPECT_TRUE(sides.count({segment[i], segment[i + 1]}))
            << "step " << segment[i] << "-" << segment[i + 1] << " is no side";
      }
  }

  KVXPolyTriangleTessellateOperator op{mesh.get(), nullptr};
};

TEST_F(OneTriangle, NoSegmentGivesTheCornerTriangle) {
  KVXRawCollint triangles;
  ASSERT_TRUE(Run({}, triangles));
  ASSERT_EQ(triangles.Size(), 3);
  EXPECT_EQ(triangles[1], 0);
  EXPECT_EQ(triangles[2], -1);
  EXPECT_EQ(triangles[3], -2);
}

TEST_F(OneTriangle, OneBarPointOnSideZeroGivesTwoTriangles) {
  const int x = AddBar(1, 2, 1.5, 0);
  KVXRawCollint triangles;
  ASSERT_TRUE(Run({{x}}, triangles));
  ASSERT_EQ(op.GetBorder().Size(), 4);
  EXPECT_EQ(op.GetBorder()[2].pointId, x);
  ASSERT_EQ(op.GetPolygons().size(), 1u);
  EXPECT_EQ(op.GetPolygons()[0], std::vector<int>({0, x, -1, -2}));
  EXPECT_EQ(triangles.Size(), 6);
  ExpectTessellation(triangles, {});
}

TEST_F(OneTriangle, ChordFromACornerThroughInnerPoints) {
  const int c = AddVertex(1), p = AddInside(1.0, 0.8), q = AddInside(1.4, 1.9), e = AddBar(2, 3, 2.5, 1.5);
  const std::vector<std::vector<int>> segments = {{c, p, q, e}};
  KVXRawCollint triangles;
  ASSERT_TRUE(Run(segments, triangles));
  ASSERT_EQ(op.GetPolygons().size(), 2u);
  EXPECT_EQ(op.GetPolygons()[0].size() + op.GetPolygons()[1].size(), 3u + 3u + 4u);
  ExpectTessellation(triangles, segments);
}

TEST_F(OneTriangle, TouchAtOneBarPointAndBack) {
  // Two chords meeting at x on side 0: from side 2 down to x, and from x up
  // to side 1. At x the step towards corner 0 has the smaller cosine and
  // stands first.
  const int s2 = AddBar(3, 1, 0, 2.0), x = AddBar(1, 2, 2.0, 0), s1 = AddBar(2, 3, 2.5, 1.5);
  const int in1 = AddInside(0.8, 0.7), in2 = AddInside(2.6, 0.6);
  const std::vector<std::vector<int>> segments = {{x, in2, s1}, {s2, in1, x}};
  KVXRawCollint triangles;
  ASSERT_TRUE(Run(segments, triangles));
  const KVXListValMeshPointRecord& border = op.GetBorder();
  // Corner 0, then the two records of x (side 0), corner 1, s1, corner 2, s2.
  ASSERT_EQ(border.Size(), 7);
  EXPECT_EQ(border[2].pointId, x);
  EXPECT_EQ(border[3].pointId, x);
  EXPECT_FALSE(border[2].isStart) << "the end of the chord from side 2 points towards corner 0";
  EXPECT_LT(border[2].cosine, border[3].cosine);
  EXPECT_EQ(op.GetPolygons().size(), 3u);
  ExpectTessellation(triangles, segments);
}

TEST_F(OneTriangle, CrossingSegmentsAreRefused) {
  const int a0 = AddBar(1, 2, 1.0, 0), a1 = AddBar(2, 3, 2.0, 2.0);
  const int b0 = AddBar(1, 2, 3.0, 0), b1 = AddBar(3, 1, 0, 2.0);
  KVXRawCollint triangles;
  EXPECT_FALSE(Run({{a0, a1}, {b0, b1}}, triangles));
  EXPECT_EQ(triangles.Size(), 0);
}

TEST_F(OneTriangle, EndsOffTheBorderAreRefused) {
  const int in = AddInside(1.0, 1.0), e = AddBar(2, 3, 2.0, 2.0), other = AddBar(2, 4, 5, 5);
  const int lone = AddVertex(2);
  for (const std::vector<int>& segment :
       {std::vector<int>{in, e}, std::vector<int>{e, in}, std::vector<int>{in}, std::vector<int>{other, e}}) {
    SCOPED_TRACE(segment.size());
    KVXRawCollint triangles;
    EXPECT_FALSE(Run({segment}, triangles));
    EXPECT_EQ(triangles.Size(), 0);
  }
  // A lone corner adds nothing.
  KVXRawCollint triangles;
  ASSERT_TRUE(Run({{lone}}, triangles));
  EXPECT_EQ(triangles.Size(), 3);
}

TEST_F(OneTriangle, CornerStepAlongItsSideIsDropped) {
  const int c = AddVertex(1), x = AddBar(1, 2, 1.0, 0), p = AddInside(1.5, 1.0), e = AddBar(3, 1, 0, 3.0);
  KVXRawCollint triangles;
  ASSERT_TRUE(Run({{c, x, p, e}}, triangles));
  const KVXListValMeshPointRecord& border = op.GetBorder();
  // Corner 0 alone (no corner record), then x on side 0.
  ASSERT_GE(border.Size(), 2);
  EXPECT_EQ(border[1].pointId, 0);
  EXPECT_EQ(border[1].segment, nullptr);
  EXPECT_EQ(border[2].pointId, x);
  EXPECT_TRUE(border[2].isStart);
  ExpectTessellation(triangles, {{x, p, e}});
}

// A closed curve that only touches the triangle where it closes: its first
// and last points are one point, whatever the last bits of the stored
// positions, and the triangle splits at it once.
TEST_F(OneTriangle, ClosedCurveTouchingAtItsClosingPoint) {
  for (const double offset : {0.0, 4.0e-16, -4.0e-16}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    curve = KVXPolyMCurve(mesh.get());
    const int first = AddBar(1, 2, 1.5, 0);
    AddBar(1, 2, 2.5, 0);
    const int last = AddBar(1, 2, 1.5 + offset, offset);
    ASSERT_TRUE(curve.IsClosedLoop());
    KVXRawCollint triangles;
    ASSERT_TRUE(Run({{first}, {last}}, triangles));
    EXPECT_EQ(triangles.Size(), 6);
    ExpectTessellation(triangles, {});
  }
}

}  // namespace
