#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "KVXBucketsOfInt.h"
#include "KVXPolyBooleanFloodFill.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

// A box of 2 x 2 x 2 cells over the unit cube and a unit cube away from it,
// in one mesh, used as both operands; the constructed segments run around
// the box's belt z = 0.5 (vertices on both meshes), counter-clockwise seen
// from +z or the other way. Along the counter-clockwise belt the triangles
// above it run with the segments (side +1), those below against them.
struct BeltOperands {
  explicit BeltOperands(bool iReversed)
      : mesh0(Make()),
        mesh1(Make()),
        arithmetic(KVXPolyExactArithmetic::GridMode, -10),
        source(mesh0.get(), mesh1.get()),
        triangulator(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, arithmetic) {
    source.AddIntersectionPoint(KVXPolyIntersectionPoint());
    segments = std::make_unique<KVXPolyBooleanSegments2>(&source);
    std::vector<int> belt;
    for (int v = 1; v <= mesh0->GetMaxVertexIndex(); ++v) {
      KVXMathPoint p;
      mesh0->GetVertexPosition(v, p);
      if (p.GetZ() == 0.5 && p.GetX() <= 1.0) belt.push_back(v);
    }
    EXPECT_EQ(belt.size(), 8u);
    auto angle = [&](int v) {
      KVXMathPoint p;
      mesh0->GetVertexPosition(v, p);
      return std::atan2(p.GetY() - 0.5, p.GetX() - 0.5);
    };
    std::sort(belt.begin(), belt.end(), [&](int a, int b) { return angle(a) < angle(b); });
    if (iReversed) std::reverse(belt.begin(), belt.end());
    std::vector<int> points;
    for (int v : belt) {
      KVXPolyMPointTopo at;
      at.SetVertex(v);
      points.push_back(segments->AddPoint(at, at, {0, 0, 0}));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_TRUE(mesh0->IsBar(belt[i], belt[(i + 1) % belt.size()]));
      segments->AddSegment(points[i], points[(i + 1) % points.size()]);
    }
  }

  static MeshPtr Make() { return kvxtest::Combined(*kvxtest::Box(2, 2, 2), *kvxtest::Cube({3, 0, 0}, {4, 1, 1})); }

  // The triangles of the box above (+1) or below (-1) the belt.
  std::set<int> Half(int iSide) const {
    std::set<int> half;
    for (int t = 1; t <= mesh0->GetMaxTriangleIndex(); ++t) {
      KVXMathPoint p[3];
      mesh0->GetTrianglePositions(t, p);
      const double x = (p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3;
      const double z = (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3;
      if (x < 2 && (z - 0.5) * iSide > 0) half.insert(t);
    }
    return half;
  }

  MeshPtr mesh0, mesh1;
  KVXPolyExactArithmetic arithmetic;
  KVXPolyBooleanSegments1 source;
  std::unique_ptr<KVXPolyBooleanSegments2> segments;
  KVXPolyBooleanTriangulator triangulator;
};

std::set<int> AsSet(const KVXRawCollint& iList) {
  std::set<int> s;
  for (int i = 1; i <= iList.Size(); ++i) EXPECT_TRUE(s.insert(iList[i]).second) << "twice: " << iList[i];
  return s;
}

bool AllClear(const KVXBucketsOfInt& iMarks) {
  for (int t = 1; t <= iMarks.GetMaxIndex(); ++t)
    if (iMarks.Get(t) != 0) return false;
  return true;
}

struct SideCase {
  int operation, operand;
  bool reversed;
  int half;  // +1 above the belt, -1 below, 0 nothing
};

constexpr SideCase kSideCases[] = {
    {0, 0, false, 0},  {0, 1, false, 0},  {1, 0, false, 1}, {1, 0, true, -1},  {1, 1, false, 1},
    {2, 0, false, -1}, {2, 1, false, -1}, {3, 0, false, 1}, {3, 1, false, -1}, {3, 1, true, 1},
};

TEST(KVXPolyBooleanFloodFill, SelectsTheKeptSideOfTheCurvesAndStopsAtThem) {
  for (const SideCase& c : kSideCases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation << " operand " << c.operand
                                    << (c.reversed ? " reversed" : ""));
    BeltOperands f(c.reversed);
    KVXPolyBooleanFloodFill fill(f.segments.get(), &f.triangulator, c.operation);
    KVXBucketsOfInt marks;
    KVXRawCollint selected;
    selected.Append(99);  // replaced
    ASSERT_EQ(fill.Run(c.operand, selected, &marks), 0);
    const std::set<int> expected = c.half ? f.Half(c.half) : std::set<int>();
    EXPECT_EQ(AsSet(selected), expected);
    // Nothing of the far cube, which no curve touches.
    if (c.operation != 0) {
      EXPECT_TRUE(AllClear(marks));
    }
  }
}

TEST(KVXPolyBooleanFloodFill, TakesTheTriangulatorsPiecesAndClearsTheirMarks) {
  BeltOperands f(false);
  const std::set<int> upper = f.Half(1), lower = f.Half(-1);
  // As the retriangulation leaves them: one piece on each side of the belt,
  // marked with its side.
  KVXBucketsOfInt marks;
  const int above = *upper.begin(), below = *lower.begin();
  f.triangulator.GetNewTriangles(0, 1)->Append(above);
  f.triangulator.GetNewTriangles(0, -1)->Append(below);
  marks.Set(above, 1);
  marks.Set(below, -1);
  KVXPolyBooleanFloodFill fill(f.segments.get(), &f.triangulator, 1);
  KVXRawCollint selected;
  ASSERT_EQ(fill.Run(0, selected, &marks), 0);
  EXPECT_EQ(AsSet(selected), upper);
  EXPECT_TRUE(AllClear(marks));
}

TEST(KVXPolyBooleanFloodFill, SeedingSortsTheTrianglesAlongTheCurves) {
  BeltOperands f(false);
  KVXPolyBooleanFloodFill fill(f.segments.get(), &f.triangulator, 2);
  KVXBucketsOfInt marks;
  KVXRawCollint same, other;
  ASSERT_EQ(fill.Seed(0, same, other, &marks), 0);
  // Intersection keeps side -1: the triangles below the belt that touch it.
  ASSERT_GT(same.Size(), 0);
  ASSERT_GT(other.Size(), 0);
  for (int t : AsSet(same)) {
    EXPECT_EQ(f.Half(-1).count(t), 1u) << t;
    EXPECT_EQ(marks.Get(t), -1);
  }
  for (int t : AsSet(other)) {
    EXPECT_EQ(f.Half(1).count(t), 1u) << t;
    EXPECT_EQ(marks.Get(t), 1);
  }
}

TEST(KVXPolyBooleanFloodFill, RefusesASegmentWhoseEndsAreNotVertices) {
  struct Case {
    const char* name;
    int kind;  // 0 bar point, 1 triangle point, 2 same vertex twice
  } cases[] = {{"bar point", 0}, {"triangle point", 1}, {"degenerate", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeltOperands f(false);
    KVXPolyMPointTopo at, odd;
    at.SetVertex(1);
    if (c.kind == 0) odd.SetBar(1, 2);
    if (c.kind == 1) odd.SetTriangle(1);
    if (c.kind == 2) odd.SetVertex(1);
    const int i = f.segments->AddPoint(at, at, {0, 0, 0});
    const int j = f.segments->AddPoint(odd, odd, {0, 0, 0});
    ASSERT_TRUE(f.segments->AddSegment(i, j));
    KVXPolyBooleanFloodFill fill(f.segments.get(), &f.triangulator, 1);
    KVXBucketsOfInt marks;
    KVXRawCollint selected;
    EXPECT_EQ(fill.Run(0, selected, &marks), KVX_E_FAIL);
    // What the seeding listed before the bad segment, and no growth from it.
    const std::set<int> upper = f.Half(1);
    EXPECT_LT(selected.Size(), static_cast<int>(upper.size()));
    for (int t : AsSet(selected)) EXPECT_EQ(upper.count(t), 1u) << t;
  }
}

TEST(KVXPolyBooleanFloodFill, NothingToDoWithoutSegmentsTriangulatorOrMarks) {
  BeltOperands f(false);
  KVXBucketsOfInt marks;
  KVXRawCollint selected;
  KVXPolyBooleanFloodFill noSegments(nullptr, &f.triangulator, 1);
  EXPECT_EQ(noSegments.Run(0, selected, &marks), 0);
  KVXPolyBooleanFloodFill noTriangulator(f.segments.get(), nullptr, 1);
  EXPECT_EQ(noTriangulator.Run(0, selected, &marks), 0);
  EXPECT_EQ(selected.Size(), 0);
  KVXPolyBooleanFloodFill noMarks(f.segments.get(), &f.triangulator, 1);
  EXPECT_EQ(noMarks.Run(0, selected, nullptr), KVX_E_FAIL);
  KVXRawCollint same, other;
  EXPECT_EQ(noSegments.Seed(0, same, other, &marks), KVX_E_FAIL);
}

}  // namespace
