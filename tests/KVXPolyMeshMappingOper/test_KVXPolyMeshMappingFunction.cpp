// Mapping between a cut-open cylinder (mesh 0) and its unrolled image (mesh 1):
// locations, seam images, the inverse, parameters and stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "KVXPolyMeshMappingFunction.h"
#include "KVXSoftwareConfiguration.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyMeshMappingFunctionImp.h"

namespace {

using kvxtest::MeshPtr;

constexpr int kAround = 16;
constexpr int kAlong = 4;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Vertices are numbered from 1, column by column, with kAlong + 1 = 5 rows in each: (0, 0) is 1,
// (1, 0) is 6 and (16, 4) is 85. The cut gives column kAround its own indices, although in mesh 0
// it lies on column 0.
int Vertex(int iColumn, int iRow) { return iColumn * (kAlong + 1) + iRow + 1; }

// Owns one reference to the function and keeps both meshes. The destructor body releases the
// function first; the mesh pointers go afterwards, as members do.
struct Mapping {
  MeshPtr mesh0, mesh1;
  KVXPolyMeshMappingFunction* function = nullptr;
  Mapping(MeshPtr iMesh0, MeshPtr iMesh1) : mesh0(std::move(iMesh0)), mesh1(std::move(iMesh1)) {
    function = new KVXPolyMeshMappingFunction(mesh0.get(), mesh1.get(), nullptr);
  }
  ~Mapping() { function->Release(); }
  // A copy would release the same function twice. Returning a Mapping by value from Cylinder still
  // works, because the object is built directly in the caller.
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  KVXPolyMeshMappingFunctionImp& Imp() const { return *function->GetImp(); }
};

Mapping Cylinder() {
  return Mapping(kvxtest::CutCylinder(kAround, kAlong), kvxtest::CutCylinder(kAround, kAlong, 1.0, true));
}

// Gives the point with the given weights in a triangle. Called with the same vertices and weights
// on both meshes it yields a point and its expected image, since the mapping is linear within a
// triangle. The weights should sum to 1.
KVXMathPoint Combine(const KVXIPolyMesh& iMesh, int iA, double iWa, int iB, double iWb, int iC, double iWc) {
  KVXMathPoint a, b, c;
  iMesh.GetVertexPosition(iA, a);
  iMesh.GetVertexPosition(iB, b);
  iMesh.GetVertexPosition(iC, c);
  return KVXMathPoint(iWa * a.GetX() + iWb * b.GetX() + iWc * c.GetX(), iWa * a.GetY() + iWb * b.GetY() + iWc * c.GetY(),
                      iWa * a.GetZ() + iWb * b.GetZ() + iWc * c.GetZ());
}

int SeamImages(const Mapping& iMapping, const KVXMathPoint& iPoint, std::vector<KVXMathPoint>& oImages) {
  int count = -1;
  // Has to be null on entry, because this form of Eval refuses an array that is already set.
  KVXMathPoint* points = nullptr;
  EXPECT_EQ(iMapping.function->Eval(iPoint, count, points), KVX_S_OK);
  oImages.assign(points, points + count);
  // The array is handed over to the caller, who frees it with delete[] after copying the points.
  delete[] points;
  return count;
}

// Sets the seam rule for one scope, whatever the environment gave at load.
class SeamRule {
 public:
  // The rule is shared by all mappings, so the earlier value is read in the initializer, before
  // the body changes it, and the destructor puts it back.
  explicit SeamRule(bool iOld) : _was(KVXPolyMeshMappingOldSeamRule()) { KVXPolyMeshMappingSetOldSeamRule(iOld); }
  ~SeamRule() { KVXPolyMeshMappingSetOldSeamRule(_was); }

 private:
  bool _was;
};

TEST(KVXPolyMeshMappingFunction, CouplesTheVerticesOfTheCut) {
  kvxtest::CaptureOutput quiet;
  Mapping m = Cylinder();
  // One cluster for each row of the cut: 4 quads along the axis give 5 rows.
  ASSERT_EQ(m.Imp().GetNbSeamClusters(), kAlong + 1);
  for (int r = 0; r <= kAlong; ++r) {
    SCOPED_TRACE(r);
    const int cluster = m.Imp().GetSeamCluster(Vertex(0, r));
    EXPECT_NE(cluster, 0);
    EXPECT_EQ(m.Imp().GetSeamCluster(Vertex(kAround, r)), cluster);
    // Column 1 lies off the cut, and 0 means that a vertex belongs to no cluster.
    EXPECT_EQ(m.Imp().GetSeamCluster(Vertex(1, r)), 0);
  }
}

TEST(KVXPolyMeshMappingFunction, IndexGapsInMeshZero) {
  kvxtest::CaptureOutput quiet;
  // Vertex v becomes 2v - 1: the cluster array must reach past the vertex count.
  Mapping m(kvxtest::WithIndexGaps(*kvxtest::CutCylinder(kAround, kAlong)),
            kvxtest::WithIndexGaps(*kvxtest::CutCylinder(kAround, kAlong, 1.0, true)));
  ASSERT_EQ(m.Imp().GetNbSeamClusters(), kAlong + 1);
  for (int r = 0; r <= kAlong; ++r) {
    SCOPED_TRACE(r);
    // The last vertex, 85, becomes 2 * 85 - 1 = 169, well beyond the count of 85 vertices.
    const int cluster = m.Imp().GetSeamCluster(2 * Vertex(kAround, r) - 1);
    EXPECT_NE(cluster, 0);
    EXPECT_EQ(m.Imp().GetSeamCluster(2 * Vertex(0, r) - 1), cluster);
  }
  KVXMathPoint image;
  // The point lies on the round cylinder, slightly outside the flat triangles, so it is located by
  // its nearest place on them. Unrolling keeps the height, which moves from z to y.
  ASSERT_EQ(m.function->Eval(KVXMathPoint(std::cos(0.3), std::sin(0.3), 0.5), image), KVX_S_OK);
  EXPECT_NEAR(image.GetY(), 0.5, 1e-9);
}

TEST(KVXPolyMeshMappingFunction, EvalAndInverseRoundTrip) {
  kvxtest::CaptureOutput quiet;
  Mapping m = Cylinder();
  ASSERT_EQ(m.function->Lock(), KVX_S_OK);
  // These three vertices form one triangle of quad (3, 1), the one without a bar on column 3, so
  // the weights apply to a single triangle in both meshes.
  const KVXMathPoint p = Combine(*m.mesh0, Vertex(3, 1), 0.2, Vertex(4, 1), 0.5, Vertex(4, 2), 0.3);
  KVXMathPoint image, back;
  ASSERT_EQ(m.function->Eval(p, image), KVX_S_OK);
  const KVXMathPoint expected = Combine(*m.mesh1, Vertex(3, 1), 0.2, Vertex(4, 1), 0.5, Vertex(4, 2), 0.3);
  EXPECT_NEAR(image.DistanceTo(expected), 0.0, 1e-12);
  ASSERT_EQ(m.function->EvalInverse(image, back), KVX_S_OK);
  EXPECT_NEAR(back.DistanceTo(p), 0.0, 1e-12);
  int t = 0;
  double w0 = 0, w1 = 0, w2 = 0;
  // The location in numbers, a triangle and three weights, must lead to the same image as the
  // point itself. The inverse pair below does the same starting from mesh 1.
  ASSERT_EQ(m.function->EvalParam(p, t, w0, w1, w2), KVX_S_OK);
  KVXMathPoint again;
  ASSERT_EQ(m.function->Eval(t, w0, w1, w2, again), KVX_S_OK);
  EXPECT_NEAR(again.DistanceTo(expected), 0.0, 1e-12);
  ASSERT_EQ(m.function->EvalInverseParam(image, t, w0, w1, w2), KVX_S_OK);
  ASSERT_EQ(m.function->EvalInverse(t, w0, w1, w2, again), KVX_S_OK);
  EXPECT_NEAR(again.DistanceTo(p), 0.0, 1e-12);
}

TEST(KVXPolyMeshMappingFunction, LockedAndUnlockedLocationsAgree) {
  kvxtest::CaptureOutput capture;
  Mapping m = Cylinder();
  // Its distance from the axis is about 1.03, so the point lies off the surface and both ways of
  // locating have to find the same nearest place.
  const KVXMathPoint p(0.9, 0.5, 0.7);
  KVXMathPoint slow, fast;
  ASSERT_EQ(m.function->Eval(p, slow), KVX_S_OK);
  EXPECT_NE(capture.Text().find(" Be careful, CPU impact, call Lock before "), std::string::npos);
  ASSERT_EQ(m.function->Lock(), KVX_S_OK);
  EXPECT_NE(capture.Text().find(" Lock:1"), std::string::npos);
  // Drops the warning of the unlocked call, so that the search below sees only what the locked
  // call prints.
  capture.Clear();
  ASSERT_EQ(m.function->Eval(p, fast), KVX_S_OK);
  EXPECT_EQ(capture.Text().find("call Lock before"), std::string::npos);
  EXPECT_NEAR(slow.DistanceTo(fast), 0.0, 1e-12);
  EXPECT_EQ(m.function->UnLock(), KVX_S_OK);
}

// The weight wC belongs to the only corner off the seam bar, so it tells how far the point is from
// the seam: 0 is on the bar, 0.06 is near it. The field images counts the main image too.
struct SeamCase {
  const char* name;
  bool oldRule;
  // Weights of (0, 1), (1, 2), (0, 2) in the triangle of quad (0, 1) that has
  // the seam bar (0, 1)-(0, 2).
  double wA, wC, wD;
  int images;
};

TEST(KVXPolyMeshMappingFunction, SeamImages) {
  const SeamCase cases[] = {
      {"well inside a seam triangle", false, 0.4, 0.2, 0.4, 1},
      {"on the seam bar", false, 0.5, 0.0, 0.5, 2},
      {"near the seam bar", false, 0.47, 0.06, 0.47, 2},
      {"near the seam bar, old rule", true, 0.47, 0.06, 0.47, 1},
      {"on the seam bar, old rule", true, 0.5, 0.0, 0.5, 2},
      // One image through each of the three triangles around the coupled vertex.
      {"at a seam vertex", false, 0.95, 0.03, 0.02, 4},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput quiet;
    SeamRule rule(c.oldRule);
    Mapping m = Cylinder();
    m.function->Lock();
    const KVXMathPoint p = Combine(*m.mesh0, Vertex(0, 1), c.wA, Vertex(1, 2), c.wC, Vertex(0, 2), c.wD);
    std::vector<KVXMathPoint> images;
    // The count is asserted before images[0] is read below.
    ASSERT_EQ(SeamImages(m, p, images), c.images);
    KVXMathPoint single;
    ASSERT_EQ(m.function->Eval(p, single), KVX_S_OK);
    // The first entry is the image that the single-result Eval gives; images across the seam
    // follow it.
    EXPECT_NEAR(images[0].DistanceTo(single), 0.0, 1e-12);
    // The main image lies by x = 0, the others across the cut by x = 2 pi.
    EXPECT_LT(images[0].GetX(), 0.5);
    // Columns are 2 pi / 16, about 0.39, apart in the image. The main image therefore stays below
    // 0.5, and those in the last column of quads stay above 2 pi - 0.5.
    for (std::size_t i = 1; i < images.size(); ++i) EXPECT_GT(images[i].GetX(), kTwoPi - 0.5);
  }
}

TEST(KVXPolyMeshMappingFunction, SeamImagesNeedANullArray) {
  kvxtest::CaptureOutput capture;
  Mapping m = Cylinder();
  // Starts at 5 to show that the refusal also resets the count to 0.
  int count = 5;
  KVXMathPoint dummy;
  KVXMathPoint* points = &dummy;
  EXPECT_EQ(m.function->Eval(KVXMathPoint(1, 0, 0.5), count, points), KVX_E_FAIL);
  EXPECT_EQ(count, 0);
  EXPECT_NE(capture.Text().find(" oPoints!=NULL !! "), std::string::npos);
}

TEST(KVXPolyMeshMappingFunction, MeshWithoutTriangles) {
  kvxtest::CaptureOutput capture;
  MeshPtr a = kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{});
  MeshPtr b = kvxtest::MakeMesh(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int>{});
  Mapping m(std::move(a), std::move(b));
  int t = -5;
  double w0 = 0, w1 = 0, w2 = 0;
  // Locating on a mesh without triangles succeeds but finds nothing: triangle 0 and three weights
  // of 2. Callers have to check the triangle, not just the result.
  EXPECT_EQ(m.function->EvalParam(KVXMathPoint(0.2, 0.2, 0), t, w0, w1, w2), KVX_S_OK);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(w0, 2.0);
  EXPECT_EQ(w1, 2.0);
  EXPECT_EQ(w2, 2.0);
  KVXMathPoint image;
  // Handing that empty location on is refused because of its weights.
  EXPECT_EQ(m.function->Eval(t, w0, w1, w2, image), KVX_E_FAIL);
  EXPECT_NE(capture.Text().find(" WrongBarycentricCoords "), std::string::npos);
}

TEST(KVXPolyMeshMappingFunction, RefusesLocationsTheImageLacks) {
  kvxtest::CaptureOutput capture;
  // Mesh 1 lost its last triangles: a location there has no image.
  MeshPtr image = kvxtest::CutCylinder(kAround, kAlong, 1.0, true);
  const int last = image->GetMaxTriangleIndex();
  // Only mesh 1 loses the triangle, so the index is still good in mesh 0 and the failure comes
  // from the image side.
  image->RemoveTriangle(last, 0);
  Mapping m(kvxtest::CutCylinder(kAround, kAlong), std::move(image));
  KVXMathPoint out;
  EXPECT_EQ(m.function->Eval(last, 0.2, 0.3, 0.5, out), KVX_E_FAIL);
  // Triangles are numbered from 1, so 0 is no location.
  EXPECT_EQ(m.function->Eval(0, 0.2, 0.3, 0.5, out), KVX_E_FAIL);
  EXPECT_NE(capture.Text().find(" Wrong triangle idx "), std::string::npos);
}

TEST(KVXPolyMeshMappingFunction, NonFiniteInputGivesNoImage) {
  kvxtest::CaptureOutput quiet;
  Mapping m = Cylinder();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The value 7 marks the point as untouched: the check further down shows that the failed calls
  // do not write their output.
  KVXMathPoint out(7, 7, 7);
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    // The first pass runs unlocked. The lock taken in the second pass stays on for the calls after
    // the loop.
    if (locked) m.function->Lock();
    EXPECT_EQ(m.function->Eval(KVXMathPoint(nan, 0, 0), out), KVX_E_FAIL);
    int count = 0;
    KVXMathPoint* points = nullptr;
    EXPECT_EQ(m.function->Eval(KVXMathPoint(0, nan, 0), count, points), KVX_E_FAIL);
    EXPECT_EQ(points, nullptr);
  }
  EXPECT_EQ(m.function->Eval(1, nan, 0.5, 0.5, out), KVX_E_FAIL);
  EXPECT_EQ(m.function->EvalInverse(1, 0.5, nan, 0.5, out), KVX_E_FAIL);
  EXPECT_EQ(out.GetX(), 7.0);
  double stretch = 0;
  EXPECT_EQ(m.function->EvalDistortion(1, nan, 0.5, 0.5, stretch), KVX_E_FAIL);
  // A failed stretch is set to -100, unlike the points, which keep their old value.
  EXPECT_EQ(stretch, -100.0);
  // NaN positions in the image.
  MeshPtr broken = kvxtest::CutCylinder(kAround, kAlong, 1.0, true);
  broken->SetVertexPosition(Vertex(2, 2), KVXMathPoint(nan, 0, 0));
  Mapping n(kvxtest::CutCylinder(kAround, kAlong), std::move(broken));
  int t = 0;
  double w0, w1, w2;
  const KVXMathPoint p = Combine(*n.mesh0, Vertex(2, 2), 0.6, Vertex(3, 2), 0.2, Vertex(3, 3), 0.2);
  // Locating uses mesh 0 only, whose positions are sound, so it succeeds. The NaN corner, with
  // weight 0.6, spoils the image and the stretch that are computed next.
  ASSERT_EQ(n.function->EvalParam(p, t, w0, w1, w2), KVX_S_OK);
  EXPECT_EQ(n.function->Eval(p, out), KVX_E_FAIL);
  EXPECT_EQ(n.function->EvalDistortion(t, w0, w1, w2, stretch), KVX_E_FAIL);
  EXPECT_EQ(stretch, -100.0);
}

TEST(KVXPolyMeshMappingFunction, Distortion) {
  kvxtest::CaptureOutput capture;
  {
    SCOPED_TRACE("a mesh onto itself");
    Mapping m(kvxtest::CutCylinder(kAround, kAlong), kvxtest::CutCylinder(kAround, kAlong));
    double stretch = 0;
    ASSERT_EQ(m.function->EvalDistortion(5, 0.2, 0.3, 0.5, stretch), KVX_S_OK);
    // Both meshes have the same shape, so no length changes and the stretch is 1.
    EXPECT_NEAR(stretch, 1.0, 1e-12);
  }
  Mapping m = Cylinder();
  double stretch = 0;
  // Unrolling stretches the bars around the axis from chord to arc.
  ASSERT_EQ(m.function->EvalDistortion(5, 0.2, 0.3, 0.5, stretch), KVX_S_OK);
  // With 16 columns the arc of one is 0.3927 and its chord 0.3902 on a unit radius, a ratio of
  // about 1.0065. The bars along the axis keep their length.
  EXPECT_GT(stretch, 1.0);
  EXPECT_LT(stretch, 1.01);
  capture.Clear();
  // Weights not summing to 1: a diagnostic, and still a value.
  ASSERT_EQ(m.function->EvalDistortion(5, 0.5, 0.5, 0.5, stretch), KVX_S_OK);
  EXPECT_NE(capture.Text().find(" (iu+iv+iw) "), std::string::npos);
  EXPECT_GT(stretch, 1.0);
  // The meshes have 16 * 4 * 2 = 128 triangles, so this index is far out of range.
  EXPECT_EQ(m.function->EvalDistortion(100000, 0.2, 0.3, 0.5, stretch), KVX_E_FAIL);
  EXPECT_EQ(stretch, -100.0);
}

TEST(KVXPolyMeshMappingFunction, WithoutMeshesEveryOperationFails) {
  kvxtest::CaptureOutput capture;
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(nullptr, nullptr, nullptr);
  KVXMathPoint out;
  int t = 0;
  double w0 = 0, w1 = 0, w2 = 0;
  EXPECT_EQ(f->Eval(KVXMathPoint(0, 0, 0), out), KVX_E_FAIL);
  EXPECT_EQ(f->EvalParam(KVXMathPoint(0, 0, 0), t, w0, w1, w2), KVX_E_FAIL);
  // Without meshes the location is set to -1 throughout, which differs from the 0 and 2 of a mesh
  // that has no triangles.
  EXPECT_EQ(t, -1);
  EXPECT_EQ(w0, -1.0);
  EXPECT_EQ(f->Lock(), KVX_E_FAIL);
  EXPECT_EQ(f->GetMesh0(), nullptr);
  EXPECT_NE(capture.Text().find(" Ptr null in "), std::string::npos);
  f->Release();
  EXPECT_NE(capture.Text().find(" KVXPolyMeshMappingFunctionImp_NLoc:0"), std::string::npos);
}

TEST(KVXPolyMeshMappingFunction, KeepsItsReferences) {
  kvxtest::CaptureOutput quiet;
  MeshPtr a = kvxtest::CutCylinder(kAround, kAlong);
  MeshPtr b = kvxtest::CutCylinder(kAround, kAlong, 1.0, true);
  KVXSoftwareConfiguration* configuration = new KVXSoftwareConfiguration();
  const unsigned long before = a->GetRefCount();
  KVXPolyMeshMappingFunction* f = new KVXPolyMeshMappingFunction(a.get(), b.get(), configuration);
  // Only growth is checked, as the function may hold more than one reference; after its release
  // the count must be back at the start value.
  EXPECT_GT(a->GetRefCount(), before);
  EXPECT_EQ(f->GetSoftwareConfiguration(), configuration);
  EXPECT_EQ(f->GetMesh0(), a.get());
  f->Release();
  EXPECT_EQ(a->GetRefCount(), before);
  // Gives up the reference the test got from new; the function has released its own by then.
  configuration->Release();
}

}  // namespace
