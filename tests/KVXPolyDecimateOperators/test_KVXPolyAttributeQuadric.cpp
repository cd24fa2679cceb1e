/*
 * Checks the error quadrics of triangles whose corners carry a position and optionally a normal
 * and a texture coordinate. AddTriangle accumulates a triangle's contribution in five coefficient
 * blocks, Add sums quadrics, Evaluate gives the error at a vector, and Solve looks for the vector
 * of least error. Most tests choose planes whose answer is known by hand, then compare
 * coefficients, errors or solutions. Solve first needs a regular position system and then one for
 * each attribute the vector carries, so the singular cases also check which values it leaves
 * alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXPolyAttributeQuadric.h"

namespace {

using Vec = KVXPolyVertexAttributeVector;
using Quadric = KVXPolyAttributeQuadric;

// Attributes that are switched on stay at zero until the caller sets them.
Vec At(double x, double y, double z, bool iNormals = false, bool iTexture = false) {
  Vec v(iNormals, iTexture);
  v.SetPosition(x, y, z);
  return v;
}

// Joins the five blocks in a fixed order, so that two quadrics can be compared entry by entry.
std::vector<double> AllBlocks(const Quadric& q) {
  std::vector<double> all;
  auto put = [&](const double* b, int n) { all.insert(all.end(), b, b + n); };
  put(q.GetGeometry(), q.GetGeometryLength());
  put(q.GetTexture(), q.GetTextureLength());
  put(q.GetTexturePosition(), q.GetTexturePositionLength());
  put(q.GetNormal(), q.GetNormalLength());
  put(q.GetNormalPosition(), q.GetNormalPositionLength());
  return all;
}

// A NaN differs from zero and makes this false, so the test with non-finite corners cannot pass on
// blocks spoiled by NaN.
bool AllZero(const Quadric& q) {
  for (double d : AllBlocks(q))
    if (d != 0.0) return false;
  return true;
}

// The position comes first, then the normal, then the texture, so with both carried the size is 3
// + 3 + 2 = 8 and the texture starts at 6. An attribute that is absent reports offset 0, which is
// also where the position starts.
TEST(KVXPolyVertexAttributeVector, LayoutFollowsTheCarriedAttributes) {
  struct Case {
    bool normals, texture;
    int size, normalOffset, textureOffset;
  };
  for (const Case& c : {Case{false, false, 3, 0, 0}, Case{false, true, 5, 0, 3}, Case{true, false, 6, 3, 0},
                        Case{true, true, 8, 3, 6}}) {
    SCOPED_TRACE(std::to_string(c.normals) + std::to_string(c.texture));
    Vec v(c.normals, c.texture);
    EXPECT_EQ(v.GetSize(), c.size);
    EXPECT_EQ(v.GetNormalOffset(), c.normalOffset);
    EXPECT_EQ(v.GetTextureOffset(), c.textureOffset);
    EXPECT_EQ(v.HasNormals(), c.normals);
    EXPECT_EQ(v.HasTexture(), c.texture);
    for (int i = 0; i < v.GetSize(); ++i) EXPECT_EQ(v.GetValues()[i], 0.0);
    v.SetPosition(1, 2, 3);
    // The setters are called even for attributes the vector lacks. They must then do nothing,
    // since writing at offset 0 would overwrite the position, which the last check reads back.
    v.SetNormal(4, 5, 6);
    v.SetTexture(7, 8);
    if (c.normals) {
      EXPECT_EQ(v.GetValues()[c.normalOffset + 2], 6.0);
    }
    if (c.texture) {
      EXPECT_EQ(v.GetValues()[c.textureOffset + 1], 8.0);
    }
    EXPECT_EQ(v.GetValues()[2], 3.0);
  }
}

// These corners define no plane: the cross product of the edges is zero or not finite, and
// dividing by its length would spread NaN through every later sum. In the far collinear case the
// edges are exactly (1, 2, 3) and (3, 6, 9), so their cross product cancels exactly. The corners
// carry both attributes, so all five blocks are covered.
TEST(KVXPolyAttributeQuadric, DegenerateOrNonFiniteTrianglesAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::array<double, 9> corners;
  };
  const Case cases[] = {
      {"P on Q", {1, 2, 3, 1, 2, 3, 0, 5, 1}},
      {"P on R", {1, 2, 3, 4, 0, 1, 1, 2, 3}},
      {"Q on R", {0, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"collinear", {0, 0, 0, 1, 2, 3, 3, 6, 9}},
      {"collinear far from origin", {1000, 1000, 1000, 1001, 1002, 1003, 1003, 1006, 1009}},
      {"all three equal", {5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"NaN corner", {0, 0, 0, nan, 0, 0, 0, 1, 0}},
      {"infinite corner", {0, 0, 0, 1, 0, 0, 0, inf, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& p = c.corners;
    Quadric q;
    q.AddTriangle(At(p[0], p[1], p[2], true, true), At(p[3], p[4], p[5], true, true), At(p[6], p[7], p[8], true, true));
    EXPECT_TRUE(AllZero(q));
  }
}

TEST(KVXPolyAttributeQuadric, PlaneZZeroGivesSquaredHeight) {
  Quadric q;
  q.AddTriangle(At(0.3, -1, 0), At(2, 0.5, 0), At(-1, 4, 0));
  const double* g = q.GetGeometry();
  // The symmetric 3x3 part is packed by rows of its lower triangle: xx, xy, yy, xz, yz, zz,
  // followed by the linear terms and the constant. The plane z = 0 has a unit normal along z,
  // leaving just zz. Its value is 1 although the triangle's area is not, so area does not weight
  // the result.
  const double expected[10] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(g[i], expected[i], 1e-15) << i;
  for (auto [x, y, z] : {std::array<double, 3>{0, 0, 0}, {5, -7, 2}, {-1, 3, -0.5}})
    EXPECT_NEAR(q.Evaluate(At(x, y, z)), z * z, 1e-12);
}

// Any triangle: the error is the squared distance to its plane, whichever
// corner the quadric is built for and wherever the triangle sits.
TEST(KVXPolyAttributeQuadric, EvaluateIsSquaredDistanceToThePlane) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    double c[9];
    for (double& d : c) d = u(rng);
    const double e1[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
    const double e2[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& d : n) d /= len;
    Quadric q;
    // The corners are passed in rotated order, while the reference distance is measured from the
    // first one, so the result must not depend on the corner chosen.
    q.AddTriangle(At(c[3], c[4], c[5]), At(c[6], c[7], c[8]), At(c[0], c[1], c[2]));
    for (int k = 0; k < 5; ++k) {
      const double x[3] = {u(rng), u(rng), u(rng)};
      const double dist = (x[0] - c[0]) * n[0] + (x[1] - c[1]) * n[1] + (x[2] - c[2]) * n[2];
      // The signed distance is squared, so the normal's direction does not matter. The tolerance
      // grows with the expected value to allow for rounding at distant points.
      EXPECT_NEAR(q.Evaluate(At(x[0], x[1], x[2])), dist * dist, 1e-9 * (1 + dist * dist));
    }
  }
}

TEST(KVXPolyAttributeQuadric, SumOfThreePlanesSolvesToTheirCornerAndResetClears) {
  // Three faces of a box meeting at (1, 2, 3), in three orientations.
  Quadric qx, qy, qz;
  // The three planes are x = 1, y = 2 and z = 3.
  qx.AddTriangle(At(1, 2, 3), At(1, 5, 3), At(1, 2, 7));
  qy.AddTriangle(At(1, 2, 3), At(1, 2, 9), At(4, 2, 3));
  qz.AddTriangle(At(1, 2, 3), At(-2, 2, 3), At(1, -6, 3));
  Quadric sum;
  sum.Add(qx);
  sum.Add(qy);
  sum.Add(qz);
  const std::vector<double> all = AllBlocks(sum), ax = AllBlocks(qx), ay = AllBlocks(qy), az = AllBlocks(qz);
  ASSERT_EQ(all.size(), 39u);
  // Adding is plain entry-by-entry summation, which is what lets a vertex gather the quadrics of
  // its triangles in any order, up to rounding.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_DOUBLE_EQ(all[i], ax[i] + ay[i] + az[i]) << i;

  // At (2, 2, 2) the squared distances to the planes are 1, 0 and 1.
  EXPECT_NEAR(sum.Evaluate(At(2, 2, 2)), 1 + 0 + 1, 1e-12);
  Vec x = At(9, 9, 9);
  ASSERT_TRUE(sum.Solve(x));
  EXPECT_NEAR(x.GetValues()[0], 1, 1e-12);
  EXPECT_NEAR(x.GetValues()[1], 2, 1e-12);
  EXPECT_NEAR(x.GetValues()[2], 3, 1e-12);
  EXPECT_NEAR(sum.Evaluate(x), 0, 1e-12);

  sum.Reset();
  EXPECT_TRUE(AllZero(sum));
}

// The minimum is not unique when the normals span fewer than three directions. One plane or
// parallel planes give rank 1, and the planes z = 0 and y = 0 give rank 2, with the whole x axis
// as solution. The tilted pair has normals that are not exact in floating point, so its
// determinant may come out tiny instead of zero.
TEST(KVXPolyAttributeQuadric, ParallelOrSinglePlanesAreSingularAndLeaveTheVectorUnchanged) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 9>> triangles;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one plane", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}},
      {"two parallel planes", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 1, 1, 0, 1}}},
      {"tilted parallel planes", {{0, 0, 0, 1, 1, 0, 0, 1, 1}, {3, 3, 3, 4, 4, 3, 3, 4, 4}}},
      {"two planes through a line", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quadric q;
    for (const auto& t : c.triangles) {
      Quadric one;
      one.AddTriangle(At(t[0], t[1], t[2], true, true), At(t[3], t[4], t[5], true, true),
                      At(t[6], t[7], t[8], true, true));
      q.Add(one);
    }
    Vec x(true, true);
    // Distinct values in every slot reveal a partial write, including one to the normal or the
    // texture.
    for (int i = 0; i < x.GetSize(); ++i) x.GetValues()[i] = 10 + i;
    EXPECT_FALSE(q.Solve(x));
    for (int i = 0; i < x.GetSize(); ++i) EXPECT_EQ(x.GetValues()[i], 10 + i);
  }
}

TEST(KVXPolyAttributeQuadric, SolveSymmetric3) {
  // m = [[4,1,2],[1,3,0],[2,0,5]], x = (1,-2,3): r = m x.
  const double m[6] = {4, 1, 3, 2, 0, 5};
  const double r[3] = {4 * 1 + 1 * -2 + 2 * 3, 1 * 1 + 3 * -2, 2 * 1 + 5 * 3};
  double x[3] = {0, 0, 0};
  ASSERT_TRUE(Quadric::SolveSymmetric3(m, r, x));
  EXPECT_NEAR(x[0], 1, 1e-14);
  EXPECT_NEAR(x[1], -2, 1e-14);
  EXPECT_NEAR(x[2], 3, 1e-14);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first matrix is the product of (1, 2, 3) with itself, so it has rank 1. The third is
  // invertible on paper, but its determinant of 1e-21 must count as zero. The last checks that a
  // NaN is refused too, although comparisons with NaN are false.
  for (const auto& singular : {std::array<double, 6>{1, 2, 4, 3, 6, 9}, std::array<double, 6>{0, 0, 0, 0, 0, 0},
                               std::array<double, 6>{1e-7, 0, 1e-7, 0, 0, 1e-7},
                               std::array<double, 6>{nan, 0, 1, 0, 0, 1}}) {
    double y[3] = {7, 8, 9};
    EXPECT_FALSE(Quadric::SolveSymmetric3(singular.data(), r, y));
    EXPECT_EQ(y[0], 7);
    EXPECT_EQ(y[1], 8);
    EXPECT_EQ(y[2], 9);
  }
}

// Three faces of a corner at the origin, with the attributes of the given
// function of position at every corner.
template <class F>
Quadric CornerQuadric(F iAttributes) {
  // The faces lie in z = 0, x = 0 and y = 0, so their normals sum to an identity matrix and the
  // position always solves to the origin.
  const double tris[3][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0}};
  Quadric q;
  for (const auto& t : tris) {
    Vec v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = At(t[3 * k], t[3 * k + 1], t[3 * k + 2], true, true);
      // The position is already set here, so the function can derive attributes from it.
      iAttributes(v[k]);
    }
    q.AddTriangle(v[0], v[1], v[2]);
  }
  return q;
}

TEST(KVXPolyAttributeQuadric, ZeroTextureGivesIdentityBlocksAndSolvesToZero) {
  const Quadric q = CornerQuadric([](Vec& v) {
    v.SetTexture(0, 0);
    v.SetNormal(0, 0, 1);
  });
  const double* t = q.GetTexture();
  // A constant texture has no gradient, and each of the three faces then adds 1 to the diagonal.
  // The entries are uu, uv, vv and two linear terms.
  EXPECT_DOUBLE_EQ(t[0], 3);
  EXPECT_DOUBLE_EQ(t[1], 0);
  EXPECT_DOUBLE_EQ(t[2], 3);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[4], 0);
  for (int i = 0; i < q.GetTexturePositionLength(); ++i) EXPECT_EQ(q.GetTexturePosition()[i], 0) << i;

  // A constant normal: N is 3 I, bn is -3 n, NP stays 0, the solve gives n back.
  const double* n = q.GetNormal();
  const double expectedN[9] = {3, 0, 3, 0, 0, 3, 0, 0, -3};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(n[i], expectedN[i]) << i;
  for (int i = 0; i < q.GetNormalPositionLength(); ++i) EXPECT_EQ(q.GetNormalPosition()[i], 0) << i;

  Vec x(true, true);
  // Starting away from zero shows that the solve really writes the texture.
  x.SetTexture(5, 5);
  ASSERT_TRUE(q.Solve(x));
  const double* v = x.GetValues();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], 0, 1e-15);
  EXPECT_NEAR(v[3], 0, 1e-15);
  EXPECT_NEAR(v[4], 0, 1e-15);
  EXPECT_NEAR(v[5], 1, 1e-15);
  EXPECT_NEAR(v[6], 0, 1e-15);
  EXPECT_NEAR(v[7], 0, 1e-15);
}

// The quadric holds both attributes, and the vector decides which are solved. Constant attributes
// over the faces must come back unchanged, at the offsets that the vector's own layout gives.
TEST(KVXPolyAttributeQuadric, AttributesSolvedOnlyForWhatTheVectorCarries) {
  const Quadric q = CornerQuadric([](Vec& v) {
    v.SetTexture(0.25, -0.5);
    v.SetNormal(0.6, 0, 0.8);
  });
  struct Case {
    bool normals, texture;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.normals) + std::to_string(c.texture));
    Vec x(c.normals, c.texture);
    ASSERT_TRUE(q.Solve(x));
    const double* v = x.GetValues();
    if (c.texture) {
      EXPECT_NEAR(v[x.GetTextureOffset()], 0.25, 1e-14);
      EXPECT_NEAR(v[x.GetTextureOffset() + 1], -0.5, 1e-14);
    }
    if (c.normals) {
      EXPECT_NEAR(v[x.GetNormalOffset()], 0.6, 1e-14);
      EXPECT_NEAR(v[x.GetNormalOffset() + 2], 0.8, 1e-14);
    }
  }
}

TEST(KVXPolyAttributeQuadric, UnitTextureGradientIsSingularButKeepsThePosition) {
  // The z = 0 face carries u = x, v = y: gradients of unit length make its T
  // block zero. The other two faces give the position but no texture.
  Quadric q;
  Vec p = At(0, 0, 0, false, true), a = At(1, 0, 0, false, true), b = At(0, 1, 0, false, true);
  a.SetTexture(1, 0);
  b.SetTexture(0, 1);
  q.AddTriangle(p, a, b);
  // Along the diagonal the face gives 1 minus the squared gradient length, here 1 - 1 = 0, and the
  // two gradients are perpendicular, so the mixed term is 0 as well.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q.GetTexture()[i], 0, 1e-15) << i;
  Quadric sides;
  sides.AddTriangle(At(0, 0, 0), At(0, 1, 0), At(0, 0, 1));
  sides.AddTriangle(At(0, 0, 0), At(0, 0, 1), At(1, 0, 0));
  q.Add(sides);

  Vec x(false, true);
  x.SetPosition(4, 4, 4);
  x.SetTexture(9, 9);
  // False does not mean that nothing changed. The position system is regular and its solution is
  // stored, moving 4 to 0, before the texture system turns out singular and leaves 9 in place. A
  // singular position system, by contrast, leaves the whole vector as it was.
  EXPECT_FALSE(q.Solve(x));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x.GetValues()[i], 0, 1e-15);
  EXPECT_EQ(x.GetValues()[3], 9);
  EXPECT_EQ(x.GetValues()[4], 9);
}

}  // namespace
