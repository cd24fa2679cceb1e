/*
 * Checks a layer that holds a distance, a projection, a location and a facet index for the
 * vertices of its own copy of a mesh. The tests build it with MakeLayer, fetch the copy through
 * LayerMesh and compare it with the source through Positions and LongestBar. A limit of 0 leaves
 * the copy as it was, while the positive limits used here make the layer split long bars and add
 * records for the new vertices. Mesh indices start at 1 and may have gaps, so the helpers run up
 * to the highest index and skip the unused ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KVXPolyMeshDistanceLayer.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

using kvxtest::MeshPtr;
using kvxtest::RefPtr;
using Location = KVXPolyMeshDistanceLayer::Location;

RefPtr<KVXPolyMeshDistanceLayer> MakeLayer(const KVXIPolyMesh& iMesh, double iLimit) {
  return RefPtr<KVXPolyMeshDistanceLayer>(new KVXPolyMeshDistanceLayer(iMesh, iLimit));
}

// EXPECT_EQ does not leave the function, so after a failed call the handle wraps whatever the
// pointer then holds, null if it was not written.
RefPtr<KVXIPolyMesh> LayerMesh(const KVXPolyMeshDistanceLayer& iLayer) {
  KVXIPolyMesh* mesh = nullptr;
  EXPECT_EQ(iLayer.GetPolyMesh(mesh), KVX_S_OK);
  return RefPtr<KVXIPolyMesh>(mesh);
}

// Takes the largest side over the triangles, and gives 0 for a mesh without triangles. A bar
// shared by two triangles is measured twice, which does not change a maximum.
double LongestBar(const KVXIPolyMesh& iMesh) {
  double longest = 0.0;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t) {
    KVXMathPoint p[3];
    if (!iMesh.IsTriangle(t) || iMesh.GetTrianglePositions(t, p) != KVX_S_OK) continue;
    // The modulo closes the loop: the sides are 0-1, 1-2 and 2-0.
    for (int k = 0; k < 3; ++k) longest = std::max(longest, p[k].DistanceTo(p[(k + 1) % 3]));
  }
  return longest;
}

// Flattens the coordinates to x, y, z per vertex in index order, for exact comparison. Gaps leave
// no trace in the list, so equal lists do not prove equal vertex indices.
std::vector<double> Positions(const KVXIPolyMesh& iMesh) {
  std::vector<double> out;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.IsVertex(v) && iMesh.GetVertexPosition(v, p) == KVX_S_OK)
      for (int a = 0; a < 3; ++a) out.push_back(p[a]);
  }
  return out;
}

TEST(KVXPolyMeshDistanceLayer, WithoutLimitTheCopyHasTheMeasuredVerticesAtTheirInitialRecord) {
  const MeshPtr sphere = kvxtest::Icosphere(2);
  const auto layer = MakeLayer(*sphere, 0.0);
  const auto mesh = LayerMesh(*layer);
  EXPECT_EQ(mesh->GetNbVertices(), sphere->GetNbVertices());
  EXPECT_EQ(mesh->GetNbTriangles(), sphere->GetNbTriangles());
  EXPECT_EQ(layer->GetNbRecords(), sphere->GetNbVertices());
  EXPECT_EQ(Positions(*mesh), Positions(*sphere));
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    // The start values differ from the expected record, so an accessor that reports success
    // without writing its argument is caught.
    double d = -1.0;
    Location location = Location::LocationInside;
    KVXMathPoint projection(9, 9, 9);
    int facet = 0;
    ASSERT_EQ(layer->GetDistance(v, d), KVX_S_OK);
    ASSERT_EQ(layer->GetLocation(v, location), KVX_S_OK);
    ASSERT_EQ(layer->GetProjection(v, projection), KVX_S_OK);
    ASSERT_EQ(layer->GetIdxFacet(v, facet), KVX_S_OK);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(location, Location::LocationUndefined);
    EXPECT_EQ(projection.SquareDistanceTo(KVXMathPoint(0, 0, 0)), 0.0);
    EXPECT_EQ(facet, -1);
  }
}

// One pass of the refinement reports only on its last triangle; the layer
// must go on until no bar is longer than the limit.
TEST(KVXPolyMeshDistanceLayer, LimitLeavesNoLongerBarAndTheCallersMeshUnchanged) {
  const MeshPtr sources[] = {kvxtest::Icosphere(1), kvxtest::Cube(), kvxtest::Grid(3)};
  for (const MeshPtr& source : sources) {
    const std::vector<double> before = Positions(*source);
    const int triangles = source->GetNbTriangles();
    const double longest = LongestBar(*source);
    // Each limit lies below the longest bar, so every source has something to split and must gain
    // vertices. Cutting a bar of full length down to the limit takes at least 2, 4 and 9 pieces.
    for (const double fraction : {0.6, 0.3, 0.12}) {
      SCOPED_TRACE(fraction);
      const double limit = fraction * longest;
      const auto layer = MakeLayer(*source, limit);
      const auto mesh = LayerMesh(*layer);
      EXPECT_LE(LongestBar(*mesh), limit);
      EXPECT_GT(mesh->GetNbVertices(), source->GetNbVertices());
      EXPECT_EQ(layer->GetNbRecords(), mesh->GetNbVertices());
      for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
        double d = -1.0;
        // With the equal counts above, this shows that the vertices added by the refinement have
        // records too.
        if (mesh->IsVertex(v)) {
          EXPECT_EQ(layer->GetDistance(v, d), KVX_S_OK) << v;
        }
      }
    }
    // Compared after the three limits, so a change made by any of the layers would show.
    EXPECT_EQ(Positions(*source), before);
    EXPECT_EQ(source->GetNbTriangles(), triangles);
  }
}

TEST(KVXPolyMeshDistanceLayer, AccessorsRefuseUnknownVerticesAndFacetsBelowOne) {
  const MeshPtr source = kvxtest::WithIndexGaps(*kvxtest::Tetrahedron());
  const auto layer = MakeLayer(*source, 0.0);
  const auto mesh = LayerMesh(*layer);
  const int known = 1;
  ASSERT_TRUE(mesh->IsVertex(known));
  // Just below the first index, 0, one past the last index, and far beyond it.
  for (const int unknown : {-1, 0, mesh->GetMaxVertexIndex() + 1, 1000000}) {
    SCOPED_TRACE(unknown);
    double d = 0.0;
    int facet = 0;
    EXPECT_EQ(layer->GetDistance(unknown, d), KVX_E_FAIL);
    EXPECT_EQ(layer->SetDistance(unknown, 1.0), KVX_E_FAIL);
    EXPECT_EQ(layer->SetData(unknown, 1.0, KVXMathPoint(), Location::LocationInside, 1), KVX_E_FAIL);
    EXPECT_EQ(layer->GetIdxFacet(unknown, facet), KVX_E_FAIL);
  }
  // A valid facet is stored first, to show that a refused value leaves the stored 3 in place.
  ASSERT_EQ(layer->SetIdxFacet(known, 3), KVX_S_OK);
  for (const int bad : {0, -4}) {
    EXPECT_EQ(layer->SetIdxFacet(known, bad), KVX_E_FAIL);
    int facet = 0;
    ASSERT_EQ(layer->GetIdxFacet(known, facet), KVX_S_OK);
    EXPECT_EQ(facet, 3);
  }
  // One call sets the whole record; distance, location and projection are then read back through
  // their own accessors.
  ASSERT_EQ(layer->SetData(known, 2.5, KVXMathPoint(1, 2, 3), Location::LocationBoundary, 7), KVX_S_OK);
  KVXMathPoint projection;
  Location location = Location::LocationUndefined;
  double d = 0.0;
  ASSERT_EQ(layer->GetProjection(known, projection), KVX_S_OK);
  ASSERT_EQ(layer->GetLocation(known, location), KVX_S_OK);
  ASSERT_EQ(layer->GetDistance(known, d), KVX_S_OK);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(location, Location::LocationBoundary);
  EXPECT_EQ(projection.SquareDistanceTo(KVXMathPoint(1, 2, 3)), 0.0);
}

// distances[i] is set on vertex i + 1, and expected[i] is awaited in both texture coordinates of
// that vertex.
struct ExportCase {
  const char* name;
  double distances[3];
  double expected[3];
};

// The expected values follow (d - min) / (max - min): for 1, 2, 3 the range is 2, so vertex 2 gets
// (2 - 1) / 2 = 0.5.
TEST(KVXPolyMeshDistanceLayer, ExportNormalisesTheDistancesIntoTextureCoordinates) {
  // Equal distances give a zero range: zeros, not 0 / 0.
  const ExportCase cases[] = {{"spread", {1.0, 2.0, 3.0}, {0.0, 0.5, 1.0}},
                              {"reversed", {3.0, 2.0, 1.0}, {1.0, 0.5, 0.0}},
                              {"all equal", {2.0, 2.0, 2.0}, {0.0, 0.0, 0.0}}};
  const MeshPtr triangle = kvxtest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layer = MakeLayer(*triangle, 0.0);
    for (int v = 1; v <= 3; ++v) ASSERT_EQ(layer->SetDistance(v, c.distances[v - 1]), KVX_S_OK);
    ASSERT_EQ(layer->ExportToTextureCoordLayer(), KVX_S_OK);
    // The export puts the coordinates on the layer's own mesh, so they are read from there and not
    // from the source triangle.
    const auto mesh = LayerMesh(*layer);
    RefPtr<KVXIPolySurfaceVertexTextureCoordinateConstLayer> uv(mesh->GetVertexTextureCoordinateConstLayer());
    ASSERT_TRUE(uv);
    for (int v = 1; v <= 3; ++v) {
      double u = -1.0, w = -1.0;
      ASSERT_EQ(uv->Get(v, u, w), KVX_S_OK);
      EXPECT_DOUBLE_EQ(u, c.expected[v - 1]) << v;
      EXPECT_DOUBLE_EQ(w, c.expected[v - 1]) << v;
    }
  }
}

TEST(KVXPolyMeshDistanceLayer, IteratorWalksTheCopysVertices) {
  const MeshPtr source = kvxtest::WithIndexGaps(*kvxtest::Cube());
  const auto layer = MakeLayer(*source, 0.0);
  KVXPolyMeshDistanceLayerIterator* raw = nullptr;
  ASSERT_EQ(layer->GetIterator(raw), KVX_S_OK);
  // The iterator comes back as a raw pointer that the caller has to delete.
  std::unique_ptr<KVXPolyMeshDistanceLayerIterator> it(raw);
  int count = 0;
  for (it->Begin(); !it->End(); it->Next()) {
    int v = -1;
    ASSERT_EQ(it->Get(v), KVX_S_OK);
    double d = -1.0;
    EXPECT_EQ(layer->GetDistance(v, d), KVX_S_OK);
    ++count;
  }
  // The cube has eight corners: the index gaps must be stepped over without being counted.
  EXPECT_EQ(count, 8);

  MeshPtr empty(KVXPolyMeshImpl::New());
  const auto emptyLayer = MakeLayer(*empty, 0.0);
  ASSERT_EQ(emptyLayer->GetIterator(raw), KVX_S_OK);
  it.reset(raw);
  it->Begin();
  EXPECT_TRUE(it->End());
  int v = 0;
  // Even when it fails, Get writes -1 over the 0 set above, so a caller is not left with an old
  // index.
  EXPECT_LT(it->Get(v), 0);
  EXPECT_EQ(v, -1);
  // No mesh at all: Get gives -1 without a vertex iterator.
  KVXPolyMeshDistanceLayerIterator orphan(nullptr);
  EXPECT_TRUE(orphan.End());
  EXPECT_LT(orphan.Get(v), 0);
  EXPECT_EQ(v, -1);
}

}  // namespace
