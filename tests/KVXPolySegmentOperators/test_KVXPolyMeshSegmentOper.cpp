/*
 * Checks the whole segmentation, from a seed triangle to the forms written in a layer. The
 * operator takes a mesh, a seed list of one element and a partition through Set; Run fills the
 * partition with patches, and FillSegmentLayer then writes forms that carry a normal and a
 * deviation. The order matters: Run fails without Set, and fails a second time unless Set is
 * called again. The meshes are planes, cubes, a sphere and degenerate triangles, which bring out
 * reseeding, the patch limit and the need for finite results.
 */
#include "KVXPolyMeshSegmentOper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <array>
#include <set>

#include "KVXTestDiagnostics.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;

struct Segmentation {
  KVXPolyIntegerSetPartition partition;
  KVXPolyMeshSegmentOper oper;
  // Each call goes through Set again, so this Run can be repeated on one object, whereas a second
  // oper.Run() without Set fails.
  KVXResult Run(const KVXIPolyMesh& iMesh, int iSeed, double iMaxFitting = 0.3) {
    oper.SetMaxFitting(iMaxFitting);
    oper.Set(iMesh, KVXRawCollint{iSeed}, &partition);
    return oper.Run();
  }
  int NbPatches() const {
    int n = 0;
    for (int p = 1; p <= partition.GetNbSubSets(); ++p) n += partition.GetSubSetSize(p) > 0;
    return n;
  }
  int FreeTriangles(const KVXIPolyMesh& iMesh) const {
    int n = 0;
    // IsTriangle skips indices that hold no triangle; a containing subset of 0 means that the
    // triangle is in no patch.
    for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) n += iMesh.IsTriangle(t) && !partition.GetContainingSubSet(t);
    return n;
  }
};

TEST(KVXPolyMeshSegmentOper, RefusesBadSeedLists) {
  MeshPtr mesh = kvxtest::Cube();
  kvxtest::CaptureOutput out;
  struct Case {
    const char* name;
    KVXRawCollint seeds;
  };
  const Case cases[] = {{"none", KVXRawCollint{}}, {"two", KVXRawCollint{1, 2}}, {"not a triangle", KVXRawCollint{99}},
                        {"negative", KVXRawCollint{-1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVXPolyIntegerSetPartition partition;
    KVXPolyMeshSegmentOper oper;
    // Set accepts the bad list; it is Run that refuses it, and the partition ends without any
    // subset.
    ASSERT_EQ(oper.Set(*mesh, c.seeds, &partition), KVX_S_OK);
    EXPECT_EQ(oper.Run(), KVX_E_FAIL);
    EXPECT_EQ(partition.GetNbSubSets(), 0);
  }
  EXPECT_NE(out.Text().find("seed 99 is not a triangle"), std::string::npos);
  KVXPolyMeshSegmentOper never;
  EXPECT_EQ(never.Run(), KVX_E_FAIL);
  KVXPolySegmentLayer layer;
  EXPECT_EQ(never.FillSegmentLayer(layer), KVX_E_FAIL);
  EXPECT_EQ(never.GetFacetsPropagation(), nullptr);
}

TEST(KVXPolyMeshSegmentOper, EmptyMeshFails) {
  MeshPtr mesh = kvxtest::MakeMesh(std::vector<double>{}, std::vector<int>{});
  Segmentation s;
  // Seed 0 fails here because the mesh is empty; on a cube the same seed succeeds and makes no
  // patch.
  EXPECT_EQ(s.Run(*mesh, 0), KVX_E_FAIL);
  EXPECT_EQ(s.partition.GetNbSubSets(), 0);
}

TEST(KVXPolyMeshSegmentOper, SeedZeroMakesNoPatch) {
  MeshPtr mesh = kvxtest::Cube();
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 0), KVX_S_OK);
  EXPECT_EQ(s.partition.GetNbSubSets(), 0);
  KVXPolySegmentLayer layer;
  ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
  EXPECT_EQ(layer.GetNbForms(), 0);
}

TEST(KVXPolyMeshSegmentOper, FillBeforeRunWritesNothing) {
  MeshPtr mesh = kvxtest::Cube();
  Segmentation s;
  s.oper.Set(*mesh, KVXRawCollint{1}, &s.partition);
  KVXPolySegmentLayer layer;
  ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
  EXPECT_EQ(layer.GetNbForms(), 0);
}

TEST(KVXPolyMeshSegmentOper, PlaneIsOnePatchOfDeviationZero) {
  MeshPtr mesh = kvxtest::Grid(8);
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 5), KVX_S_OK);
  EXPECT_EQ(s.NbPatches(), 1);
  EXPECT_EQ(s.partition.GetSubSetSize(1), mesh->GetNbFacets());
  KVXPolySegmentLayer layer;
  ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
  ASSERT_EQ(layer.GetNbForms(), 1);
  KVXPolyGeometricForm form;
  ASSERT_EQ(layer.GetGeometricForm(1, form), KVX_S_OK);
  KVXMathVector n;
  double dev = -1;
  ASSERT_EQ(form.GetCurvedPlaneParameters(n, dev), KVX_S_OK);
  EXPECT_NEAR(n.GetZ(), 1.0, 1e-12);
  EXPECT_NEAR(dev, 0.0, 1e-12);
}

TEST(KVXPolyMeshSegmentOper, CubeGivesSixAxisPatches) {
  for (int cells : {1, 3}) {
    SCOPED_TRACE(cells);
    MeshPtr mesh = cells == 1 ? kvxtest::Cube() : kvxtest::Box(cells, cells, cells);
    Segmentation s;
    // Seed 1 lies on one face and the creases stop its front, so the other five patches come from
    // seeds that Run picks itself.
    ASSERT_EQ(s.Run(*mesh, 1), KVX_S_OK);
    EXPECT_EQ(s.NbPatches(), 6);
    EXPECT_EQ(s.FreeTriangles(*mesh), 0);
    KVXPolySegmentLayer layer;
    ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
    std::set<std::array<int, 3>> axes;
    for (int i = 1; i <= layer.GetNbForms(); ++i) {
      KVXPolyGeometricForm form;
      ASSERT_EQ(layer.GetGeometricForm(i, form), KVX_S_OK);
      KVXMathVector n;
      double dev = -1;
      ASSERT_EQ(form.GetCurvedPlaneParameters(n, dev), KVX_S_OK);
      EXPECT_NEAR(dev, 0.0, 1e-12);
      // Rounding turns each normal into an integer triple that the set can compare exactly, so six
      // entries mean six different face directions.
      axes.insert({static_cast<int>(std::lround(n.GetX())), static_cast<int>(std::lround(n.GetY())),
                   static_cast<int>(std::lround(n.GetZ()))});
      // For a unit normal this sum is 1 only along an axis: (0.6, 0.8, 0) would give 1.4. It
      // catches oblique normals that the rounding above would hide.
      EXPECT_NEAR(std::abs(n.GetX()) + std::abs(n.GetY()) + std::abs(n.GetZ()), 1.0, 1e-9);
    }
    EXPECT_EQ(axes.size(), 6u);
  }
}

TEST(KVXPolyMeshSegmentOper, EachComponentIsSeeded) {
  MeshPtr mesh = kvxtest::TwoDisjointCubes();
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 1), KVX_S_OK);
  // Two cubes of six faces each: seed 1 is in one of them, so the other is covered only if Run
  // seeds again where no front can arrive.
  EXPECT_EQ(s.NbPatches(), 12);
  EXPECT_EQ(s.FreeTriangles(*mesh), 0);
}

TEST(KVXPolyMeshSegmentOper, SecondRunFailsAndKeepsResults) {
  MeshPtr mesh = kvxtest::Cube();
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 1), KVX_S_OK);
  const int before = s.partition.GetNbSubSets();
  kvxtest::CaptureOutput out;
  // The operator is called directly here, since s.Run would call Set and start afresh.
  EXPECT_EQ(s.oper.Run(), KVX_E_FAIL);
  EXPECT_NE(out.Text().find("already run"), std::string::npos);
  EXPECT_EQ(s.partition.GetNbSubSets(), before);
  EXPECT_EQ(s.NbPatches(), 6);
  // A new Set starts afresh.
  ASSERT_EQ(s.Run(*mesh, 1), KVX_S_OK);
  EXPECT_EQ(s.NbPatches(), 6);
}

TEST(KVXPolyMeshSegmentOper, AtMost500Patches) {
  // With MaxFitting 0 no vertex of a sphere is accepted beyond the seed, so
  // every patch is one triangle: 5120 would be needed.
  MeshPtr mesh = kvxtest::Icosphere(4);
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 1, 0.0), KVX_S_OK);
  EXPECT_EQ(s.NbPatches(), 500);
  // With 5120 triangles, 5120 - 500 = 4620 stay free, and reaching the limit still counts as
  // success.
  EXPECT_EQ(s.FreeTriangles(*mesh), mesh->GetNbFacets() - 500);
  KVXPolySegmentLayer layer;
  ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
  EXPECT_EQ(layer.GetNbForms(), 500);
}

TEST(KVXPolyMeshSegmentOper, DegenerateTrianglesPutNoNaNInForms) {
  // A grid with a zero-area triangle (three collinear vertices) and a needle
  // glued on, and an isolated vertex.
  const std::vector<KVXMathPoint> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1e-12, 0},
                                       {5, 5, 5}};
  // Triangle (2,5,6) is the needle: perpendicular sides of 1 and 1e-12 give an area of 5e-13.
  // Vertex 7 is in no triangle.
  MeshPtr mesh = kvxtest::MakeMesh(p, {{1, 2, 3}, {2, 4, 3}, {2, 5, 4}, {2, 5, 5 + 1}, {5, 6, 4}});
  Segmentation s;
  ASSERT_EQ(s.Run(*mesh, 1), KVX_S_OK);
  KVXPolySegmentLayer layer;
  ASSERT_EQ(s.oper.FillSegmentLayer(layer), KVX_S_OK);
  for (int i = 1; i <= layer.GetNbForms(); ++i) {
    KVXPolyGeometricForm form;
    ASSERT_EQ(layer.GetGeometricForm(i, form), KVX_S_OK);
    KVXMathVector n;
    double dev = 0;
    if (KVXFailed(form.GetCurvedPlaneParameters(n, dev))) continue;
    EXPECT_TRUE(std::isfinite(dev)) << i;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(n[k])) << i;
  }
  const KVXPolyFrontsPropagation* fronts = s.oper.GetFrontsPropagation();
  ASSERT_NE(fronts, nullptr);
  // A vertex that a front has no record for reads as infinitely far, which is a valid answer, so
  // only NaN is refused here.
  for (int f = 1; f <= fronts->GetNbFronts(); ++f)
    for (int v = 1; v <= 7; ++v) EXPECT_FALSE(std::isnan(fronts->VertexDistance(v, f)));
}

TEST(KVXPolyMeshSegmentOper, SettersNeedNoMesh) {
  KVXPolyMeshSegmentOper oper;
  EXPECT_EQ(oper.SetSharpEdges(0), KVX_S_OK);
  EXPECT_EQ(oper.SetMaxNbPatchs(3), KVX_S_OK);
  EXPECT_EQ(oper.SetDefaultFitting(0.5), KVX_S_OK);
  EXPECT_EQ(oper.GetParameters()->MaxNbPatchs, 3);
  EXPECT_EQ(oper.GetParameters()->DefaultFitting, 0.5);
  // Parameters set beforehand survive Clear, so they need not be set again for the next mesh.
  EXPECT_EQ(oper.Clear(), KVX_S_OK);
  EXPECT_EQ(oper.GetParameters()->MaxNbPatchs, 3);
}

}  // namespace
