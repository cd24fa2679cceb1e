#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "KVXVCHConvexHull.h"
#include "KVXVCHOutputPolygon.h"

namespace {

using GridPoint = std::array<std::int64_t, 3>;

const unsigned int kBoxMin[3] = {0u, 0u, 0u};
const unsigned int kBoxMax[3] = {65535u, 65535u, 65535u};

int Orient(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d) {
  const std::int64_t ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const std::int64_t vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const std::int64_t wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
  const std::int64_t det = ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx);
  return (det > 0) - (det < 0);
}

// A point of a full-dimensional set is a hull vertex unless it lies in the
// hull of the others (on the boundary included).
std::set<GridPoint> BruteForceVertices(const std::vector<GridPoint>& iPoints) {
  const std::set<GridPoint> distinct(iPoints.begin(), iPoints.end());
  const std::vector<GridPoint> s(distinct.begin(), distinct.end());
  std::set<GridPoint> vertices;
  for (std::size_t p = 0; p < s.size(); ++p) {
    std::vector<GridPoint> others;
    for (std::size_t q = 0; q < s.size(); ++q)
      if (q != p) others.push_back(s[q]);
    bool fullDimensional = false;
    bool inside = true;
    const std::size_t m = others.size();
    for (std::size_t a = 0; a < m && inside; ++a)
      for (std::size_t b = a + 1; b < m && inside; ++b)
        for (std::size_t c = b + 1; c < m && inside; ++c) {
          int side = 0;
          bool supporting = true;
          for (std::size_t d = 0; d < m && supporting; ++d) {
            const int o = Orient(others[a], others[b], others[c], others[d]);
            if (o == 0) continue;
            if (side == 0)
              side = o;
            else if (o != side)
              supporting = false;
          }
          if (side == 0) continue;  // collinear triple or all coplanar
          fullDimensional = true;
          if (supporting && Orient(others[a], others[b], others[c], s[p]) == -side) inside = false;
        }
    if (!fullDimensional || !inside) vertices.insert(s[p]);
  }
  return vertices;
}

std::set<GridPoint> HullVertices(const std::vector<GridPoint>& iPoints, int* oComputed = nullptr) {
  KVXVCHConvexHull hull(static_cast<int>(iPoints.size()), kBoxMin, kBoxMax);
  for (const GridPoint& p : iPoints) {
    const std::uint16_t q[3] = {static_cast<std::uint16_t>(p[0]), static_cast<std::uint16_t>(p[1]),
                                static_cast<std::uint16_t>(p[2])};
    EXPECT_EQ(hull.AddPoint(q, -1, -1, 0), KVX_S_OK);
  }
  const int computed = hull.Compute();
  if (oComputed) *oComputed = computed;
  KVXRawCollint xyz;
  std::set<GridPoint> out;
  if (KVXSucceeded(hull.GetVertices(xyz))) {
    EXPECT_EQ(xyz.Size() % 3, 0);
    for (int i = 1; i + 2 <= xyz.Size(); i += 3) {
      const bool fresh = out.insert(GridPoint{xyz[i], xyz[i + 1], xyz[i + 2]}).second;
      EXPECT_TRUE(fresh) << "a grid point came back twice";
    }
  }
  return out;
}

TEST(KVXVCHConvexHull, RandomSmallSetsMatchBruteForce) {
  std::mt19937 rng(2718);
  for (int trial = 0; trial < 60; ++trial) {
    // Coordinates on a coarse lattice: many duplicates, collinear and coplanar points.
    const int side = 2 + trial % 5;
    const int count = 5 + static_cast<int>(rng() % 36);
    std::uniform_int_distribution<int> coord(0, side);
    std::vector<GridPoint> points;
    for (int i = 0; i < count; ++i)
      points.push_back(GridPoint{coord(rng) * 1000, coord(rng) * 1000, coord(rng) * 1000});
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " points on a lattice of " << side);
    int computed = 0;
    const std::set<GridPoint> got = HullVertices(points, &computed);
    const std::set<GridPoint> distinct(points.begin(), points.end());
    bool flat = true;
    const std::vector<GridPoint> s(distinct.begin(), distinct.end());
    for (std::size_t a = 0; a < s.size() && flat; ++a)
      for (std::size_t b = a + 1; b < s.size() && flat; ++b)
        for (std::size_t c = b + 1; c < s.size() && flat; ++c)
          for (std::size_t d = c + 1; d < s.size() && flat; ++d)
            if (Orient(s[a], s[b], s[c], s[d]) != 0) flat = false;
    if (flat) {
      EXPECT_EQ(computed, 0);
      EXPECT_TRUE(got.empty());
      continue;
    }
    const std::set<GridPoint> expected = BruteForceVertices(points);
    EXPECT_EQ(got, expected);
    EXPECT_GE(computed, static_cast<int>(expected.size()));
  }
}

TEST(KVXVCHConvexHull, CubeWithInnerFaceAndEdgePoints) {
  std::vector<GridPoint> points;
  const std::int64_t h = 65535;
  // Face and edge points and the centre first, so that they are met before
  // the corners in every pass; then the corners, then copies of them.
  points.push_back({h / 2, h / 2, 0});
  points.push_back({h / 2, 0, 0});
  points.push_back({h / 2, h / 2, h / 2});
  points.push_back({0, h / 3, h});
  for (int c = 0; c < 8; ++c) points.push_back({(c & 1) ? h : 0, (c & 2) ? h : 0, (c & 4) ? h : 0});
  for (int c = 0; c < 8; ++c) points.push_back({(c & 1) ? h : 0, (c & 2) ? h : 0, (c & 4) ? h : 0});
  std::set<GridPoint> corners;
  for (int c = 0; c < 8; ++c) corners.insert({(c & 1) ? h : 0, (c & 2) ? h : 0, (c & 4) ? h : 0});
  int computed = 0;
  const std::set<GridPoint> got = HullVertices(points, &computed);
  EXPECT_EQ(got, corners);
}

TEST(KVXVCHConvexHull, NoTetrahedron) {
  const std::vector<std::vector<GridPoint>> cases = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},                             // three points
      {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}},                  // all equal
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {7, 7, 7}, {3, 3, 3}},       // collinear
      {{0, 0, 0}, {10, 0, 5}, {0, 10, 5}, {10, 10, 10}, {4, 4, 4}},  // a tilted plane
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    int computed = -1;
    EXPECT_TRUE(HullVertices(cases[i], &computed).empty());
    EXPECT_EQ(computed, 0);
  }
}

TEST(KVXVCHConvexHull, VertexListOrderAndIds) {
  const unsigned int boxMin[3] = {0u, 0u, 0u}, boxMax[3] = {10u, 10u, 10u};
  KVXVCHConvexHull hull(6, boxMin, boxMax);
  const std::uint16_t p[6][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 1}, {5, 5, 5}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hull.AddPoint(p[i], i == 2 ? 7 : -1, -1, 0), KVX_S_OK);
  EXPECT_EQ(hull.AddPoint(p[0], -1, -1, 0), KVX_E_FAIL);
  // The tetrahedron of records 0 to 3, then record 5 (the inner record 4 is not a vertex).
  EXPECT_EQ(hull.Compute(), 5);
  KVXRawCollint xyz;
  xyz.Append(-9);
  ASSERT_EQ(hull.GetVertices(xyz), KVX_S_OK);
  // Front A = record 0, then the newest (record 5), then D, C, B; record 2 has an id and is left out.
  const std::vector<int> expected = {-9, 0, 0, 0, 5, 5, 5, 0, 0, 4, 4, 0, 0};
  ASSERT_EQ(xyz.Size(), static_cast<int>(expected.size()));
  for (int i = 1; i <= xyz.Size(); ++i) EXPECT_EQ(xyz[i], expected[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_EQ(hull.InsertPoint(5), 0);
  EXPECT_EQ(hull.InsertPoint(-1), 0);
  EXPECT_EQ(hull.InsertPoint(6), 0);
  hull.Release();
  KVXRawCollint none;
  EXPECT_EQ(hull.GetVertices(none), KVX_E_FAIL);
  EXPECT_EQ(none.Size(), 0);
}

TEST(KVXVCHConvexHull, LargeRandomHullIsClosedAndConvex) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> coord(0, 65535);
  std::vector<GridPoint> points;
  for (int i = 0; i < 20000; ++i) points.push_back({coord(rng), coord(rng), coord(rng)});
  int computed = 0;
  const std::set<GridPoint> got = HullVertices(points, &computed);
  EXPECT_GE(computed, static_cast<int>(got.size()));
  EXPECT_GT(got.size(), 50u);
  // Every input point is inside or on the hull of the vertices: check by
  // sampling that no point lies beyond the extreme value of the vertices in
  // a few random directions.
  for (int d = 0; d < 50; ++d) {
    std::uniform_int_distribution<int> dir(-5, 5);
    const std::int64_t a = dir(rng), b = dir(rng), c = dir(rng);
    std::int64_t bestInput = INT64_MIN, bestHull = INT64_MIN;
    for (const GridPoint& p : points) bestInput = std::max(bestInput, a * p[0] + b * p[1] + c * p[2]);
    for (const GridPoint& p : got) bestHull = std::max(bestHull, a * p[0] + b * p[1] + c * p[2]);
    EXPECT_EQ(bestInput, bestHull);
  }
}

// Records everything the hull hands out, folded into one 64-bit value: the
// count of Compute, the vertex list, the face classes and the written hull
// (vertex coordinates in order, triangles with their record numbers).
class FingerprintOutput : public KVXVCHOutputPolygon {
 public:
  int AddVertex(const float iXYZ[3], int iComponentId) override {
    for (int k = 0; k < 3; ++k) Mix(static_cast<std::int64_t>(iXYZ[k]));
    Mix(iComponentId);
    return _nbVertices++;
  }
  void AddTriangle(const int iVertices[3], int iComponentId) override {
    Mix(-1);
    for (int k = 0; k < 3; ++k) Mix(iVertices[k]);
    Mix(iComponentId);
  }
  void Mix(std::int64_t iValue) {
    _hash ^= static_cast<std::uint64_t>(iValue);
    _hash *= 1099511628211ull;
  }
  std::uint64_t Hash() const { return _hash; }

 private:
  std::uint64_t _hash = 14695981039346656037ull;
  int _nbVertices = 0;
};

std::uint64_t HullFingerprint(const std::vector<GridPoint>& iPoints) {
  KVXVCHConvexHull hull(static_cast<int>(iPoints.size()), kBoxMin, kBoxMax);
  for (const GridPoint& p : iPoints) {
    const std::uint16_t q[3] = {static_cast<std::uint16_t>(p[0]), static_cast<std::uint16_t>(p[1]),
                                static_cast<std::uint16_t>(p[2])};
    hull.AddPoint(q, -1, -1, 0);
  }
  FingerprintOutput out;
  out.Mix(hull.Compute());
  KVXRawCollint xyz;
  if (KVXSucceeded(hull.GetVertices(xyz)))
    for (int i = 1; i <= xyz.Size(); ++i) out.Mix(xyz[i]);
  out.Mix(hull.GetNbVertices());
  out.Mix(hull.GetNbFaces());
  for (int c : hull.GetFaceClasses()) out.Mix(c);
  hull.SetConnectedComponentId(3);
  const double origin[3] = {0.0, 0.0, 0.0}, step[3] = {1.0, 1.0, 1.0};
  hull.WriteHull(&out, origin, step);
  return out.Hash();
}

// Point sets with the ties an exact hull has to get right. Raw mt19937 draws
// (the same on every standard library).
std::vector<GridPoint> FingerprintCase(int iCase) {
  std::mt19937 rng(static_cast<unsigned>(1000 + iCase));
  const auto draw = [&rng](std::uint32_t iBound) { return static_cast<std::int64_t>(rng() % iBound); };
  std::vector<GridPoint> pts;
  switch (iCase) {
    case 0:  // uniform in the whole grid
      for (int i = 0; i < 30000; ++i) pts.push_back({draw(65536), draw(65536), draw(65536)});
      break;
    case 1:  // near a sphere: most points end up as vertices
      for (int i = 0; i < 20000; ++i) {
        const double u = static_cast<double>(draw(1u << 20)) / (1 << 20) * 2.0 - 1.0;
        const double t = static_cast<double>(draw(1u << 20)) / (1 << 20) * 6.283185307179586;
        const double r = std::sqrt(1.0 - u * u);
        pts.push_back({static_cast<std::int64_t>(32768 + 30000 * r * std::cos(t)),
                       static_cast<std::int64_t>(32768 + 30000 * r * std::sin(t)),
                       static_cast<std::int64_t>(32768 + 30000 * u)});
      }
      break;
    case 2:  // a full integer grid: coplanar faces and ties everywhere
      for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
          for (int z = 0; z < 12; ++z) pts.push_back({x * 7, y * 7, z * 7});
      break;
    case 3:  // a coarse lattice with many duplicates, shuffled
      for (int i = 0; i < 20000; ++i) pts.push_back({draw(9) * 100, draw(9) * 100, draw(9) * 100});
      break;
    case 4:  // mostly coplanar points with a few above and below
      for (int i = 0; i < 10000; ++i) pts.push_back({draw(5000), draw(5000), 2500});
      for (int i = 0; i < 5; ++i) pts.push_back({draw(5000), draw(5000), 2500 + draw(3) * 1000 - 1000});
      break;
    case 5:  // collinear runs along the edges of a box, then inner points
      for (int i = 0; i < 4000; ++i) {
        const std::int64_t t = draw(60001);
        const int e = static_cast<int>(draw(12));
        const std::int64_t a = (e & 1) ? 60000 : 0, b = (e & 2) ? 60000 : 0;
        if (e < 4)
          pts.push_back({t, a, b});
        else if (e < 8)
          pts.push_back({a, t, b});
        else
          pts.push_back({a, b, t});
      }
      for (int i = 0; i < 4000; ++i) pts.push_back({draw(60001), draw(60001), draw(60001)});
      break;
    case 6:  // points on the faces of a cube only
      for (int i = 0; i < 20000; ++i) {
        GridPoint p{draw(1001), draw(1001), draw(1001)};
        p[static_cast<std::size_t>(draw(3))] = draw(2) * 1000;
        pts.push_back(p);
      }
      break;
    default:  // small sets on a tiny lattice, many of them degenerate
      for (int i = 0; i < 8 + iCase % 23; ++i) pts.push_back({draw(3), draw(3), draw(3)});
      break;
  }
  return pts;
}

// The vertex list, the face list and the written hull are the same as they
// have always been, point set for point set.
TEST(KVXVCHConvexHull, HullIsUnchangedOnDegenerateAndRandomSets) {
  const std::uint64_t expected[] = {
      382358684965537394ull,   7115603639230327572ull, 3274046682207181064ull,  13339095427586723462ull,
      6536661501185999747ull,  7050407370667427068ull, 15772394525139279276ull, 537044889384024057ull,
      17253021053956838181ull, 1792969712419197731ull, 13243428247869836351ull, 8709671893009518765ull,
  };
  for (int c = 0; c < static_cast<int>(std::size(expected)); ++c) {
    SCOPED_TRACE(testing::Message() << "case " << c);
    EXPECT_EQ(HullFingerprint(FingerprintCase(c)), expected[c]);
  }
}

}  // namespace
