/*
 * Builds a body cell by cell and checks how it numbers, finds and types its faces, edges and
 * vertices, and that its faces own a reference on their surface.
 */
#include <gtest/gtest.h>

#include "KVXPolyBody.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace {

// Each kind has its own numbering: face 2 is the second face although an edge was made in between.
TEST(KVXPolyBody, CellsAreNumberedFromOnePerKind) {
  kvxtest::RefPtr<KVXPolyBody> body(KVXPolyBody::NewNative());
  ASSERT_TRUE(body);
  kvxtest::MeshPtr mesh1 = kvxtest::Tetrahedron(), mesh2 = kvxtest::Cube();
  KVXPolyFace *f1 = nullptr, *f2 = nullptr, *f3 = nullptr;
  KVXPolyEdge* e = nullptr;
  KVXPolyVertex* v = nullptr;
  ASSERT_EQ(body->MakeFace(mesh1.get(), f1), KVX_S_OK);
  ASSERT_EQ(body->MakeEdge(e), KVX_S_OK);
  ASSERT_EQ(body->MakeFace(mesh2.get(), f2), KVX_S_OK);
  // A face may have no surface; it still takes number 3.
  ASSERT_EQ(body->MakeFace(nullptr, f3), KVX_S_OK);
  ASSERT_EQ(body->MakeVertex(v), KVX_S_OK);

  EXPECT_EQ(body->GetNbFaces(), 3);
  EXPECT_EQ(body->GetNbEdges(), 1);
  EXPECT_EQ(body->GetNbVertices(), 1);
  EXPECT_EQ(body->GetNbCells(3), 0);
  EXPECT_EQ(body->GetFace(1), f1);
  EXPECT_EQ(body->GetFace(2), f2);
  EXPECT_EQ(body->GetFace(3), f3);
  EXPECT_EQ(body->GetEdge(1), e);
  EXPECT_EQ(body->GetVertex(1), v);
  for (int bad : {-1, 0, 4}) EXPECT_EQ(body->GetFace(bad), nullptr) << bad;
  EXPECT_EQ(body->GetEdge(2), nullptr);

  EXPECT_EQ(f1->GetSurface(), mesh1.get());
  EXPECT_EQ(f1->GetSurface()->CastToPolyMesh(), mesh1.get());
  EXPECT_EQ(f3->GetSurface(), nullptr);
  EXPECT_EQ(f1->GetDimension(), 2);
  EXPECT_EQ(e->GetDimension(), 1);
  EXPECT_EQ(v->GetDimension(), 0);
  EXPECT_EQ(f2->GetBody(), body.get());
}

TEST(KVXPolyBody, FacesHoldTheirSurfaceUntilTheBodyDies) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  const unsigned long before = mesh->GetRefCount();
  KVXPolyBody* body = KVXPolyBody::NewNative();
  ASSERT_NE(body, nullptr);
  KVXPolyFace* face = nullptr;
  ASSERT_EQ(body->MakeFace(mesh.get(), face), KVX_S_OK);
  ASSERT_EQ(body->MakeFace(mesh.get(), face), KVX_S_OK);
  // Two faces on one mesh hold two references, and releasing the body gives both back. The body is
  // a raw pointer here so that the test picks the moment of release.
  EXPECT_EQ(mesh->GetRefCount(), before + 2);
  body->Release();
  EXPECT_EQ(mesh->GetRefCount(), before);
}

}  // namespace
