/*
 * Checks that triangulating a polygon's faces covers them exactly, and that loops without a usable
 * inside are refused. Each loop is turned into a one-face polygon by MakeFace, passed to the
 * triangulation operator, and judged by comparing signed areas of the triangles with that of the
 * loop. The parameterised test runs its loops in both directions, and a last test covers the
 * vertex and face rules of the polygon itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyPolygonTools2D.h"
#include "KVXPolyRegularizeOper2D.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXResult.h"

namespace {

const KVXPolyExactArithmetic& Arithmetic() {
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::FloatingMode);
  return arithmetic;
}

// Shoelace sum, positive for a counter-clockwise loop and negative for a clockwise one. The unit
// square gives cross terms 0, 1, 1, 0, so half their sum is 1. The modulo closes the loop from the
// last point to the first.
double SignedArea(const std::vector<KVXMathPoint2D>& p) {
  double a = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const KVXMathPoint2D& u = p[i];
    const KVXMathPoint2D& v = p[(i + 1) % p.size()];
    a += u.GetX() * v.GetY() - v.GetX() * u.GetY();
  }
  return 0.5 * a;
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. A failure here is
// recorded, but the caller carries on with whatever face was returned.
KVXPolyFace2D* MakeFace(KVXPolyPolygon2D& ioPolygon, const std::vector<KVXMathPoint2D>& iLoop) {
  KVXRawCollPV loop;
  for (const KVXMathPoint2D& p : iLoop) {
    KVXPolyVertex2D* v = nullptr;
    EXPECT_EQ(ioPolygon.AddVertex(p, v), KVX_S_OK);
    loop.Append(v);
  }
  KVXPolyFace2D* face = nullptr;
  EXPECT_EQ(ioPolygon.AddFace(loop, face), KVX_S_OK);
  return face;
}

struct LoopCase {
  std::string name;
  std::vector<KVXMathPoint2D> loop;
};

class EarClipping : public testing::TestWithParam<LoopCase> {};

TEST_P(EarClipping, TrianglesCoverTheFaceInItsOrientation) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "clockwise" : "as given");
    std::vector<KVXMathPoint2D> loop = GetParam().loop;
    if (reversed) std::reverse(loop.begin(), loop.end());
    KVXPolyPolygon2D polygon;
    KVXPolyFace2D* face = MakeFace(polygon, loop);
    // A non-default mark, looked for again on the resulting triangles to show that they inherit
    // the attribute of the face they replace.
    face->SetAttribute(-1);
    KVXPolyRegularizeOper2D regularize(Arithmetic());
    // Declared after the regularize operator, whose address it is given, so it is destroyed first
    // and never outlives it.
    KVXPolyTriangulateOper2D triangulate(Arithmetic());
    triangulate.SetRegularizeOperator(&regularize);
    triangulate.IgnoreFreeVertices(1);
    ASSERT_EQ(triangulate.Run(polygon), KVX_S_OK);
    EXPECT_TRUE(KVXPolyPolygonTools2D::IsTriangular(polygon));
    // A simple loop of n vertices splits into n - 2 triangles when no vertices are added: the
    // six-cornered L gives 4.
    EXPECT_EQ(polygon.GetNbFaces(), static_cast<int>(loop.size()) - 2);
    EXPECT_EQ(polygon.GetNbVertices(), static_cast<int>(loop.size()));
    const double area = SignedArea(loop);
    double sum = 0.0;
    KVXPolyFaceIter2D faces(polygon, 1);
    for (KVXPolyFace2D* f = faces.Next(); f; f = faces.Next()) {
      KVXPolyVertex2D* v[3];
      ASSERT_EQ(KVXPolyPolygonTools2D::GetTriangularFace(f, v), KVX_S_OK);
      const double a = SignedArea({v[0]->GetPosition(), v[1]->GetPosition(), v[2]->GetPosition()});
      // The product is positive when triangle and loop turn the same way, so one test serves both
      // directions. Without it, a flipped triangle could offset an excess elsewhere in the sum.
      EXPECT_GT(a * area, 0.0) << "a triangle turned over or is flat";
      EXPECT_EQ(f->GetAttribute(), -1);
      sum += a;
    }
    EXPECT_NEAR(sum, area, 1e-12 * std::fabs(area));
  }
}

// Makes two vertices per tip, at radius 1 for even i and 0.4 for odd i, so that every second
// corner is reflex. Twelve tips give 24 vertices and thus 22 triangles.
std::vector<KVXMathPoint2D> Star(int iTips) {
  std::vector<KVXMathPoint2D> p;
  for (int i = 0; i < 2 * iTips; ++i) {
    const double r = i % 2 ? 0.4 : 1.0, a = M_PI * i / iTips;
    p.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, EarClipping,
    testing::Values(LoopCase{"Square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                    LoopCase{"LShape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
                    // Collinear vertices along the sides make no flat triangle.
                    LoopCase{"SquareWithMidpoints", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
                    LoopCase{"Comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1},
                                      {1, 3}, {0, 3}}},
                    LoopCase{"Star", Star(12)}),
    [](const testing::TestParamInfo<LoopCase>& i) { return i.param.name; });

// The bow tie's cross terms are 0, -1, 1, 0, so its two halves cancel. Failure must leave the
// polygon with its single face.
TEST(KVXPolyTriangulateOper2D, CrossingOrFlatLoopsFail) {
  for (const auto& loop : std::vector<std::vector<KVXMathPoint2D>>{
           {{0, 0}, {1, 1}, {1, 0}, {0, 1}},         // bow tie: no area
           {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}) {     // all on one line
    KVXPolyPolygon2D polygon;
    MakeFace(polygon, loop);
    KVXPolyTriangulateOper2D triangulate(Arithmetic());
    EXPECT_EQ(triangulate.Run(polygon), KVX_E_FAIL);
    EXPECT_EQ(polygon.GetNbFaces(), 1);  // the face stays whole
  }
}

TEST(KVXPolyPolygon2D, VerticesFacesAndTheirChecks) {
  KVXPolyPolygon2D polygon, other;
  KVXPolyVertex2D *a, *b, *c, *foreign;
  ASSERT_EQ(polygon.AddVertex({0, 0}, a), KVX_S_OK);
  ASSERT_EQ(polygon.AddVertex({1, 0}, b), KVX_S_OK);
  ASSERT_EQ(polygon.AddVertex({0, 1}, c), KVX_S_OK);
  ASSERT_EQ(other.AddVertex({5, 5}, foreign), KVX_S_OK);
  EXPECT_EQ(KVXPolyPolygon2D::GetVertexIndex(c), 3);
  KVXPolyFace2D* face = nullptr;
  KVXRawCollPV two{a, b}, withForeign{a, b, foreign}, triangle{a, b, c};
  // A face needs at least three vertices, and they must belong to the same polygon. A refused call
  // leaves the output null.
  EXPECT_EQ(polygon.AddFace(two, face), KVX_E_INVALIDARG);
  EXPECT_EQ(polygon.AddFace(withForeign, face), KVX_E_INVALIDARG);
  EXPECT_EQ(face, nullptr);
  ASSERT_EQ(polygon.AddFace(triangle, face), KVX_S_OK);
  KVXPolyVertex2D* v[3];
  ASSERT_EQ(KVXPolyPolygonTools2D::GetTriangularFace(face, v), KVX_S_OK);
  EXPECT_EQ(v[0], a);
  EXPECT_EQ(v[2], c);
  EXPECT_EQ(KVXPolyPolygonTools2D::GetTriangularFace(nullptr, v), KVX_E_INVALIDARG);
  EXPECT_EQ(polygon.RemoveFace(face), KVX_S_OK);
  // Removing the same face again is reported as an invalid argument and doesn't lower the count
  // twice.
  EXPECT_EQ(polygon.RemoveFace(face), KVX_E_INVALIDARG);
  EXPECT_EQ(polygon.GetNbFaces(), 0);
  KVXPolyFaceIter2D faces(polygon);
  EXPECT_EQ(faces.Next(), nullptr);
}

}  // namespace
