/*
 * Tests texture layers attached to a compact mesh, and the rules on what may be edited. A layer is
 * requested with a class, a number of coordinates and an identifier, and a refused request returns
 * null. The first 2D texture-coordinates layer uses the mesh's own storage and later ones have
 * their own, so the tests write through the views and read back to see that the values stay apart.
 */
#include <gtest/gtest.h>

#include "KVXPolyCompactMesh.h"
#include "KVXPolySurfaceVertex.h"
#include "KVXPolyTextureLayers.h"
#include "KVXTestRefPtr.h"

namespace {

using CompactPtr = kvxtest::RefPtr<KVXPolyCompactMesh>;

CompactPtr Triangle() {
  CompactPtr mesh(KVXPolyCompactMesh::New(0, 0, 0, true, false));
  const double positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int triangles[] = {1, 2, 3};
  mesh->Build(positions, 3, triangles, 1);
  return mesh;
}

TEST(KVXPolyTextureLayers, MadeByClassWithUniqueIdentifiers) {
  CompactPtr mesh = Triangle();
  KVXPolyVertexTextureLayer* first = KVXPolyTextureVertexCoords2DLayer::AddNewLayer(mesh.get(), 0, 2, 4);
  ASSERT_NE(first, nullptr);
  // The first 2D texture-coordinates layer is the mesh's own.
  EXPECT_TRUE(first->IsMeshLayer());
  EXPECT_TRUE(mesh->HasVertexTextureCoordinates());
  // Identifier 4 is taken. The next request fails for its three coordinates, and identifier 5 is
  // still free afterwards for the valid one.
  EXPECT_EQ(KVXPolyTextureVertexCoords2DLayer::AddNewLayer(mesh.get(), 0, 2, 4), nullptr);
  EXPECT_EQ(KVXPolyTextureVertexCoords2DLayer::AddNewLayer(mesh.get(), 0, 3, 5), nullptr);
  KVXPolyVertexTextureLayer* second = KVXPolyTextureVertexCoords2DLayer::AddNewLayer(mesh.get(), 0, 2, 5);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsMeshLayer());
  const int refused[][2] = {{KVXPolyTextureLayerClass::Float1D, 2}, {KVXPolyTextureLayerClass::Float2D, 1},
                            {KVXPolyTextureLayerClass::Generic, 0}, {KVXPolyTextureLayerClass::Generic, 5},
                            {KVXPolyTextureLayerClass::TextureVertexCoords2D, 2}, {99, 2}};
  // All these requests use identifier 10, which must stay free for the 1D layer made next.
  for (const auto& c : refused) EXPECT_EQ(Poly::AddNewLayer(mesh.get(), c[0], c[1], 10), nullptr) << c[0];
  KVXPolyVertexTextureLayer* oneD = Poly::AddNewLayer(mesh.get(), KVXPolyTextureLayerClass::Float1D, 1, 10);
  ASSERT_NE(oneD, nullptr);
  EXPECT_EQ(mesh->GetNbTextureLayers(), 3);
  EXPECT_EQ(mesh->FindTextureLayer(10), oneD);
  EXPECT_EQ(mesh->FindTextureLayer(11), nullptr);
  // Views read and write their own layer; a 1D layer keeps u only.
  KVXIPolySurfaceVertexTextureCoordinateLayer* views[3] = {first->GetWritableView(), second->GetWritableView(),
                                                           oneD->GetWritableView()};
  // Vertex 2 gets (1, 2), (2, 3) and (3, 4) in the three layers, so a write that reached the wrong
  // layer would show in the reads below.
  for (int l = 0; l < 3; ++l) EXPECT_EQ(views[l]->Set(2, l + 1.0, l + 2.0), KVX_S_OK);
  // The mesh has three vertices, so index 4 is refused with a negative result.
  EXPECT_LT(views[1]->Set(4, 0.0, 0.0), 0);
  double u = 0, v = 0;
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* own = mesh->GetVertexTextureCoordinateConstLayer();
  own->Get(2, u, v);
  EXPECT_EQ(u, 1.0);
  EXPECT_EQ(v, 2.0);
  own->Release();
  views[1]->Get(2, u, v);
  EXPECT_EQ(u, 2.0);
  EXPECT_EQ(v, 3.0);
  views[2]->Get(2, u, v);
  EXPECT_EQ(u, 3.0);
  EXPECT_EQ(v, 0.0);
  // Vertex 3 was never set and still reads zero, so the write to vertex 2 did not spill over.
  views[1]->Get(3, u, v);
  EXPECT_EQ(u, 0.0);
  for (auto* view : views) view->Release();
  // Storage of its own would lose its vertices in a renumbering.
  EXPECT_EQ(mesh->Compact(), KVX_E_FAIL);
}

TEST(KVXPolyTextureLayers, ConstLinesAndEditableSurfaces) {
  CompactPtr mesh = Triangle();
  EXPECT_FALSE(Poly::IsNotEditable(mesh.get()));
  mesh->SetEditable(false);
  EXPECT_TRUE(Poly::IsNotEditable(mesh.get()));
  // A null mesh counts as not editable, so callers need no separate null check.
  EXPECT_TRUE(Poly::IsNotEditable(nullptr));
  KVXPolyCompactSurfaceVertexConstLine* line = KVXPolyCompactSurfaceVertexConstLine::New(mesh.get(), {1, 2});
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->IsConst());
  EXPECT_EQ(line->GetNbPositions(), 2);
  EXPECT_EQ(line->GetVertex(2), 2);
  // A const line refuses the change and keeps its old vertex. Positions on the line count from 1.
  EXPECT_EQ(line->SetVertex(1, 3), KVX_E_FAIL);
  EXPECT_EQ(line->GetVertex(1), 1);
  line->Release();
}

}  // namespace
