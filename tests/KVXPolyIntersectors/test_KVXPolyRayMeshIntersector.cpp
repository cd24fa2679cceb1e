#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyRayMeshIntersector.h"
#include "KVXTestMeshes.h"

namespace {

// Yields a fixed list of triangle indices, valid or not.
class ListIterator : public KVXIPolyMeshTriangleIterator {
 public:
  explicit ListIterator(std::vector<int> iTriangles) : _t(std::move(iTriangles)) {}
  ~ListIterator() override = default;
  void Begin() override { _i = 0; }
  bool End() const override { return _i >= _t.size(); }
  int Get() const override { return _t[_i]; }
  KVXIPolySurfaceIndexIterator& operator++() override {
    ++_i;
    return *this;
  }

 private:
  std::vector<int> _t;
  std::size_t _i = 0;
};

std::vector<int> AllTriangles(const KVXIPolyMesh& iMesh) {
  std::vector<int> out;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t)
    if (iMesh.IsTriangle(t)) out.push_back(t);
  return out;
}

TEST(KVXPolyRayMeshIntersector, KeepsTheNearestHit) {
  kvxtest::MeshPtr box = kvxtest::Box(2, 2, 2);
  const KVXPolyRayMeshIntersector intersector(1e-9);
  const KVXMathPoint origin(0.3, 0.2, -1);
  const KVXMathVector dir(0.1, 0.2, 2);
  // Whatever the order of the triangles, the bottom face (z = 0) wins.
  std::vector<int> order = AllTriangles(*box);
  for (int pass = 0; pass < 2; ++pass) {
    ListIterator it(order);
    KVXPolyRayMeshIntersector::Result r;
    ASSERT_EQ(intersector.Run(origin, dir, *box, it, r), 0);
    EXPECT_NEAR(r.parameter, 0.5, 1e-15);
    KVXMathPoint c[3];
    ASSERT_EQ(box->GetTrianglePositions(r.triangle, c), 0);
    for (const KVXMathPoint& p : c) EXPECT_EQ(p.GetZ(), 0.0);
    const KVXMathPoint hit = origin + dir * r.parameter;
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(r.weights[0] * c[0][a] + r.weights[1] * c[1][a] + r.weights[2] * c[2][a], hit[a], 1e-12);
    std::reverse(order.begin(), order.end());
  }
}

TEST(KVXPolyRayMeshIntersector, EmptyIteratorAndNoHitLeaveTheResult) {
  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyRayMeshIntersector intersector(1e-9);
  KVXPolyRayMeshIntersector::Result r;
  r.triangle = 77;
  r.parameter = 3.5;
  ListIterator empty({});
  EXPECT_EQ(intersector.Run({0.5, 0.5, 0.5}, {0, 0, 1}, *cube, empty, r), 1);
  ListIterator all(AllTriangles(*cube));
  EXPECT_EQ(intersector.Run({5, 5, 5}, {0, 0, 1}, *cube, all, r), 1);
  EXPECT_EQ(r.triangle, 77);
  EXPECT_EQ(r.parameter, 3.5);
  EXPECT_EQ(r.weights[1], 2.0);
}

// Of equal parameters the first triangle met wins: a triangle and its duplicate.
TEST(KVXPolyRayMeshIntersector, TiesGoToTheFirstTriangle) {
  kvxtest::MeshPtr dup = kvxtest::DuplicateTriangle();  // triangle 5 repeats triangle 1
  KVXMathPoint c[3];
  ASSERT_EQ(dup->GetTrianglePositions(1, c), 0);
  const KVXMathPoint mid = c[0] + ((c[1] - c[0]) + (c[2] - c[0])) * (1.0 / 3);
  const KVXMathPoint origin = mid + KVXMathVector(0.01, 0.02, 1.0);
  const KVXMathVector dir = mid - origin;
  const KVXPolyRayMeshIntersector intersector(1e-9);
  for (const auto& order : {std::vector<int>{5, 1}, std::vector<int>{1, 5}}) {
    ListIterator it(order);
    KVXPolyRayMeshIntersector::Result r;
    ASSERT_EQ(intersector.Run(origin, dir, *dup, it, r), 0);
    EXPECT_EQ(r.triangle, order[0]);
  }
}

// A failing read only skips its triangle, unless it is the last one visited:
// then its code is the answer, even after a hit.
TEST(KVXPolyRayMeshIntersector, FailureOfTheLastTriangleIsReturned) {
  kvxtest::MeshPtr cube = kvxtest::Cube();
  const KVXPolyRayMeshIntersector intersector(1e-9);
  std::vector<int> tris = AllTriangles(*cube);
  std::vector<int> failFirst = tris, failLast = tris;
  failFirst.insert(failFirst.begin(), 999);
  failLast.push_back(999);
  KVXPolyRayMeshIntersector::Result r;
  ListIterator a(failFirst);
  EXPECT_EQ(intersector.Run({0.3, 0.4, -1}, {0, 0, 1}, *cube, a, r), 0);
  ListIterator b(failLast);
  EXPECT_LT(intersector.Run({0.3, 0.4, -1}, {0, 0, 1}, *cube, b, r), 0);
  EXPECT_NEAR(r.parameter, 1.0, 1e-15);  // the hit was still written
  // The triangle test's refusal counts the same: a zero direction fails every triangle.
  ListIterator c(tris);
  EXPECT_EQ(intersector.Run({0.3, 0.4, -1}, {0, 0, 0}, *cube, c, r), KVX_E_INVALIDARG);
}

TEST(KVXPolyRayMeshIntersector, AcceleratedFormIsNotProvided) {
  const KVXPolyRayMeshIntersector intersector(1e-9);
  KVXPolyRayMeshIntersector::Result r;
  // The type has no definition: any object will do, it is not looked at.
  alignas(16) unsigned char storage[16] = {};
  const auto& accelerator = *reinterpret_cast<const KVXPolyRayMeshIntersectorAccelerator*>(storage);
  EXPECT_EQ(intersector.Run({0, 0, 0}, {0, 0, 1}, accelerator, r), KVX_E_FAIL);
  EXPECT_EQ(r.triangle, 0);
}

}  // namespace
