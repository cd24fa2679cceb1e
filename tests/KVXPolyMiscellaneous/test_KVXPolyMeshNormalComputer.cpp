// Angle-weighted vertex normals written into a mesh's normal layer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KVXPolyGeoUtil.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXTestMeshes.h"

namespace {

// Gives back the default-constructed vector when the mesh has no normal layer. The layer is
// fetched and released within each call, so a caller reads what the latest computation wrote and
// holds no reference of its own.
KVXMathVector Normal(KVXPolyMeshImpl& iMesh, int iVertex) {
  KVXMathVector n;
  KVXIPolySurfaceVertexNormalConstLayer* layer = iMesh.GetVertexNormalConstLayer();
  if (layer) {
    layer->Get(iVertex, n);
    layer->Release();
  }
  return n;
}

// The return type has to be void for ASSERT_NE to compile. A missing layer ends this helper but
// not the calling test, so the layer must be created first.
void SetNormal(KVXPolyMeshImpl& iMesh, int iVertex, const KVXMathVector& iNormal) {
  KVXIPolySurfaceVertexNormalLayer* layer = iMesh.GetVertexNormalLayer();
  ASSERT_NE(layer, nullptr);
  layer->Set(iVertex, iNormal);
  layer->Release();
}

void ExpectVector(const KVXMathVector& iActual, const KVXMathVector& iExpected, double iTolerance = 1e-12) {
  EXPECT_NEAR(iActual.GetX(), iExpected.GetX(), iTolerance);
  EXPECT_NEAR(iActual.GetY(), iExpected.GetY(), iTolerance);
  EXPECT_NEAR(iActual.GetZ(), iExpected.GetZ(), iTolerance);
}

// One vertex alone, through the mesh's own layers and neighbourhood.
KVXResult ComputeOne(KVXPolyMeshImpl& iMesh, int iVertex) {
  // The three interfaces are dereferenced without a null test, so the mesh needs its normal layer
  // before this is called.
  KVXIPolySurfaceVertexPositionConstLayer* positions = iMesh.GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = iMesh.GetVertexNormalLayer();
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = iMesh.GetVertexFacetNeighborhood();
  // The result is kept in a variable so that the three references are released on failure as well
  // as on success.
  const KVXResult r =
      KVXPolyMeshNormalComputer::ComputeVertexNormal(iMesh, iVertex, *positions, *neighborhood, *normals);
  positions->Release();
  normals->Release();
  neighborhood->Release();
  return r;
}

}  // namespace

TEST(KVXPolyMeshNormalComputer, NeedsANormalLayer) {
  kvxtest::MeshPtr grid = kvxtest::Grid(3);
  // The computation does not create the layer on demand: it fails, and the mesh still has none
  // afterwards.
  EXPECT_EQ(KVXPolyMeshNormalComputer::ComputeVertexNormals(*grid), KVX_E_FAIL);
  EXPECT_FALSE(grid->HasVertexNormals());
}

TEST(KVXPolyMeshNormalComputer, FlatFanIsolatedVertexAndCurvedMeshes) {
  // Every vertex of a flat grid (fans of 1 to 6 triangles) gets the face
  // normal; a vertex with no triangle keeps the zero vector, even over a stale
  // value.
  kvxtest::MeshPtr grid = kvxtest::Grid(4, 2.0);
  // Added after the grid's own vertices, so its index also serves as the end of the loop over them
  // below.
  int isolated = 0;
  ASSERT_EQ(grid->AddVertex(KVXMathPoint(9, 9, 9), isolated), KVX_S_OK);
  ASSERT_EQ(grid->CreateVertexNormalLayer(), KVX_S_OK);
  SetNormal(*grid, isolated, {1, 2, 3});
  // A stale value on a connected vertex: the result must replace it, not be summed onto it.
  SetNormal(*grid, 7, {5, 5, 5});
  ASSERT_EQ(KVXPolyMeshNormalComputer::ComputeVertexNormals(*grid), KVX_S_OK);
  for (int v = 1; v < isolated; ++v) {
    SCOPED_TRACE(v);
    ExpectVector(Normal(*grid, v), {0, 0, 1});
  }
  ExpectVector(Normal(*grid, isolated), {0, 0, 0});

  // On curved meshes, with gaps in the indices too, the normals agree with the
  // angle-weighted normal of the geometry utility and with the one-vertex form.
  struct Case {
    const char* what;
    kvxtest::MeshPtr mesh;
  };
  Case cases[] = {
      {"cube", kvxtest::Cube()},
      {"icosphere", kvxtest::Icosphere(2)},
      {"open cone", kvxtest::OpenCone(7)},
      {"torus with gaps", kvxtest::WithIndexGaps(*kvxtest::Torus(6, 5))},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    KVXPolyMeshImpl& m = *k.mesh;
    ASSERT_EQ(m.CreateVertexNormalLayer(), KVX_S_OK);
    ASSERT_EQ(KVXPolyMeshNormalComputer::ComputeVertexNormals(m), KVX_S_OK);
    const KVXPolyGeoUtil geo(&m);
    std::vector<KVXMathVector> all;
    // The bound is the highest index, not the number of vertices, because the mesh with gaps has
    // unused indices in between; IsVertex skips those.
    for (int v = 1; v <= m.GetMaxVertexIndex(); ++v) {
      if (!m.IsVertex(v)) continue;
      KVXMathVector expected;
      ASSERT_EQ(geo.GetVertexNormal(v, expected), KVX_S_OK) << v;
      ExpectVector(Normal(m, v), expected);
      all.push_back(Normal(m, v));
    }
    // The counter i moves on only for existing vertices, which keeps it in step with the order of
    // the pushes into all. If index 2 were a gap, vertex 3 would be compared with all[1].
    for (int v = 1, i = 0; v <= m.GetMaxVertexIndex(); ++v) {
      if (!m.IsVertex(v)) continue;
      // Cleared first, so that the value left by the whole-mesh pass cannot satisfy the comparison
      // if the one-vertex form writes nothing.
      SetNormal(m, v, {0, 0, 0});
      ASSERT_EQ(ComputeOne(m, v), KVX_S_OK) << v;
      ExpectVector(Normal(m, v), all[static_cast<std::size_t>(i++)], 1e-9);
    }
  }
}

TEST(KVXPolyMeshNormalComputer, OneVertexFailuresWriteNothing) {
  kvxtest::MeshPtr grid = kvxtest::Grid(2);
  ASSERT_EQ(grid->CreateVertexNormalLayer(), KVX_S_OK);
  // The grid is flat with normal (0, 0, 1), so (1, 0, 0) cannot be mistaken for a computed result.
  SetNormal(*grid, 5, {1, 0, 0});
  // Index 99 is not a vertex of this small grid. Just the sign of the code is tested, not which
  // error it is.
  EXPECT_LT(ComputeOne(*grid, 99), 0);

  // A neighbourhood that lists a facet without the vertex.
  class WrongNeighborhood : public KVXIPolySurfaceVertexFacetNeighborhood {
   public:
    // Answers success whatever the vertex, so the failure has to come from the computation itself
    // when it meets facet 6. The good facet comes first, which means a contribution may already
    // have been summed by then, and it still must not reach the layer.
    KVXResult GetFacetNeighborsOfVertex(int, KVXRawCollint& oFacets) const override {
      oFacets.RemoveAll();
      oFacets.Append(1);  // has vertex 5
      oFacets.Append(6);  // (4, 8, 7): does not
      return KVX_S_OK;
    }
    KVXResult GetFacetNeighborsOfFacet(int, KVXRawCollint&) const override { return KVX_E_FAIL; }
    KVXResult GetVertexNeighborsOfVertex(int, KVXRawCollint&) const override { return KVX_E_FAIL; }
    bool IsBar(int, int) const override { return false; }
    bool IsManifoldVertex(int) const override { return false; }
    bool IsManifoldBar(int, int) const override { return false; }
    bool IsBoundaryVertex(int) const override { return false; }
    bool IsBoundaryBar(int, int) const override { return false; }
  };
  // Made with new and given up through Release, like the interfaces obtained from the mesh.
  WrongNeighborhood* wrong = new WrongNeighborhood;
  KVXIPolySurfaceVertexPositionConstLayer* positions = grid->GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = grid->GetVertexNormalLayer();
  // Called directly because ComputeOne would pass the mesh's own neighbourhood.
  EXPECT_EQ(KVXPolyMeshNormalComputer::ComputeVertexNormal(*grid, 5, *positions, *wrong, *normals), KVX_E_FAIL);
  positions->Release();
  normals->Release();
  wrong->Release();
  ExpectVector(Normal(*grid, 5), {1, 0, 0});

  // A vertex without facets gets the zero vector.
  int isolated = 0;
  ASSERT_EQ(grid->AddVertex(KVXMathPoint(4, 4, 4), isolated), KVX_S_OK);
  // Here the stale value must be overwritten: having no facet is a success with a zero result,
  // unlike the two failures above, which leave the layer alone.
  SetNormal(*grid, isolated, {1, 0, 0});
  EXPECT_EQ(ComputeOne(*grid, isolated), KVX_S_OK);
  ExpectVector(Normal(*grid, isolated), {0, 0, 0});
}
