// Per-vertex normals indexed by tag, and the mesh attributes that carry them.
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyAttributeVertexNormal.h"
#include "KVXPolySurfaceVertexNNormalsLayer.h"
#include "KVXTestMeshes.h"

namespace {

// Accepts any non-negative result, so a vertex without normals may answer with a success code
// other than KVX_S_OK.
std::vector<int> Indices(const KVXPolySurfaceVertexNNormalsLayer& iLayer, int iVertex) {
  KVXRawCollint indices{99};
  EXPECT_GE(iLayer.GetIndices(iVertex, indices), 0);
  return {indices.begin(), indices.end()};
}

TEST(KVXPolySurfaceVertexNNormalsLayer, HoldsOneNormalPerIndex) {
  KVXPolySurfaceVertexNNormalsLayer* layer = KVXPolySurfaceVertexNNormalsLayer::New();
  ASSERT_NE(layer, nullptr);
  KVXMathVector n;
  // A valid vertex with no normal is a failure, distinct from the invalid argument reported below
  // for indices under 1.
  EXPECT_EQ(layer->Get(3, 0, n), KVX_E_FAIL);
  EXPECT_EQ(Indices(*layer, 3), std::vector<int>{});
  EXPECT_EQ(layer->Set(3, 7, {0, 0, 1}), KVX_S_OK);
  EXPECT_EQ(layer->Set(3, 2, {0, 1, 0}), KVX_S_OK);
  EXPECT_EQ(layer->Set(3, 7, {1, 0, 0}), KVX_S_OK);  // overwrites
  // Indices come back in the order first set: overwriting 7 neither moves it behind 2 nor lists it
  // twice.
  EXPECT_EQ(Indices(*layer, 3), (std::vector<int>{7, 2}));
  ASSERT_EQ(layer->Get(3, 7, n), KVX_S_OK);
  EXPECT_EQ(n, KVXMathVector(1, 0, 0));
  EXPECT_EQ(layer->GetNbNormals(3), 2);
  EXPECT_EQ(layer->Unset(3, 7), KVX_S_OK);
  EXPECT_EQ(layer->Unset(3, 7), KVX_S_FALSE);
  // A vertex far beyond those set is treated like one whose normal is already gone.
  EXPECT_EQ(layer->Unset(300, 7), KVX_S_FALSE);
  EXPECT_EQ(Indices(*layer, 3), std::vector<int>{2});
  for (int bad : {0, -4}) {
    EXPECT_EQ(layer->Set(bad, 0, {0, 0, 1}), KVX_E_INVALIDARG);
    EXPECT_EQ(layer->Get(bad, 0, n), KVX_E_INVALIDARG);
    EXPECT_EQ(layer->Unset(bad, 0), KVX_E_INVALIDARG);
  }
  layer->Release();
}

TEST(KVXPolyAttributeVertexNormal, MeshHoldsOneAttributePerKind) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  EXPECT_EQ(mesh->GetAttribute(KVXPolyAttribute::VertexNormalKind), nullptr);
  EXPECT_EQ(mesh->RemoveAttribute(KVXPolyAttribute::VertexNormalKind), KVX_S_FALSE);
  KVXPolyAttributeVertexNormal* attribute = KVXPolyAttributeVertexNormal::New();
  ASSERT_EQ(mesh->AddAttribute(attribute), KVX_S_OK);
  // One reference from New and one held by the mesh.
  EXPECT_EQ(attribute->GetRefCount(), 2u);
  KVXPolyAttribute* found = mesh->GetAttribute(1);
  EXPECT_EQ(found, attribute);
  EXPECT_EQ(found->GetKind(), 1);
  // GetAttribute added a reference for the caller; without this release the count of 1 expected
  // after RemoveAttribute would not be met.
  found->Release();
  EXPECT_EQ(mesh->GetAttribute(2), nullptr);
  KVXPolyAttributeVertexNormal* second = KVXPolyAttributeVertexNormal::New();
  EXPECT_EQ(mesh->AddAttribute(second), KVX_E_FAIL);
  // The refused attribute gained no reference, so the release below gives up its last one.
  EXPECT_EQ(second->GetRefCount(), 1u);
  second->Release();
  EXPECT_EQ(mesh->AddAttribute(nullptr), KVX_E_POINTER);
  EXPECT_EQ(mesh->RemoveAttribute(1), KVX_S_OK);
  EXPECT_EQ(attribute->GetRefCount(), 1u);
  EXPECT_EQ(mesh->GetAttribute(1), nullptr);
  ASSERT_EQ(mesh->AddAttribute(attribute), KVX_S_OK);
  mesh.reset();  // the mesh drops its reference when it goes
  EXPECT_EQ(attribute->GetRefCount(), 1u);
  attribute->Release();
}

TEST(KVXPolyAttributeVertexNormal, FollowsRemovalsAndCompaction) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(2);
  KVXPolyAttributeVertexNormal* attribute = KVXPolyAttributeVertexNormal::New();
  ASSERT_EQ(mesh->AddAttribute(attribute), KVX_S_OK);
  KVXPolySurfaceVertexNNormalsLayer& layer = *attribute->GetNormalLayer();
  // The z value records the vertex number, so a normal can be traced to its first owner after
  // renumbering.
  for (int v = 1; v <= 9; ++v) layer.Set(v, 0, {0, 0, double(v)});
  // Vertex 1 is used only by triangles 1 and 2 of the grid's first quad.
  ASSERT_EQ(mesh->RemoveTriangle(1), KVX_S_OK);
  ASSERT_EQ(mesh->RemoveTriangle(2), KVX_S_OK);
  ASSERT_EQ(mesh->RemoveVertex(1), KVX_S_OK);
  // The layer was not called directly: removing the vertex from the mesh is what dropped its
  // normal.
  EXPECT_EQ(layer.GetNbNormals(1), 0);
  EXPECT_EQ(layer.GetNbNormals(2), 1);
  ASSERT_EQ(mesh->Compact(), KVX_S_OK);
  // Vertex v > 1 is now v - 1 and keeps its normal.
  for (int v = 1; v <= 8; ++v) {
    KVXMathVector n;
    ASSERT_EQ(layer.Get(v, 0, n), KVX_S_OK) << v;
    // New vertex 1 must carry 2, the mark of old vertex 2.
    EXPECT_EQ(n.GetZ(), v + 1);
  }
  // Nine vertices became eight, so a normal left at 9 would be a stale copy of the one moved to 8.
  EXPECT_EQ(layer.GetNbNormals(9), 0);
  mesh->Clear();
  // Clearing the mesh empties the layer even though the test still holds the attribute.
  EXPECT_EQ(layer.GetNbNormals(2), 0);
  attribute->Release();
}

}  // namespace
