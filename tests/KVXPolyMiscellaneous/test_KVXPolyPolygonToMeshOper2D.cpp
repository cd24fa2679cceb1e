/*
 * Turns the faces of a 2D polygon into triangles of a mesh and checks the vertices, the triangles
 * and the optional map from polygon vertex to mesh index. Positions come from the polygon with z =
 * 0, or from a separate 3D layer when one is passed. Triangular faces go over as they are and
 * larger ones are cut first. The failure cases pin down how much has already been added to the
 * mesh when a run stops.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KVXPolyExactArithmetic.h"
#include "KVXPolyMeshImpl.h"
#include "KVXPolyPolygonToMeshOper2D.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestRefPtr.h"

namespace {

// Built on first use and kept until the program ends, so the reference stays good for the
// operators built on it.
const KVXPolyExactArithmetic& Arithmetic() {
  static const KVXPolyExactArithmetic arithmetic(KVXPolyExactArithmetic::FloatingMode);
  return arithmetic;
}

// Builds a polygon from points and keeps the vertex pointers in the same order, so that the tests
// can name vertices by 0-based position. The pointers are the keys of the map and of the 3D layer.
struct Polygon {
  KVXPolyPolygon2D polygon;
  std::vector<KVXPolyVertex2D*> vertices;
  explicit Polygon(const std::vector<KVXMathPoint2D>& iPoints) {
    for (const KVXMathPoint2D& p : iPoints) {
      KVXPolyVertex2D* v = nullptr;
      polygon.AddVertex(p, v);
      vertices.push_back(v);
    }
  }
  void Face(const std::vector<int>& iLoop) {
    KVXRawCollPV loop;
    for (int i : iLoop) loop.Append(vertices[static_cast<std::size_t>(i)]);
    KVXPolyFace2D* f = nullptr;
    EXPECT_EQ(polygon.AddFace(loop, f), KVX_S_OK);
  }
};

kvxtest::RefPtr<KVXPolyMeshImpl> EmptyMesh() { return kvxtest::RefPtr<KVXPolyMeshImpl>(new KVXPolyMeshImpl); }

TEST(KVXPolyPolygonToMeshOper2D, TwoTrianglesSharingABar) {
  Polygon p({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  p.Face({0, 1, 2});
  p.Face({0, 2, 3});
  auto mesh = EmptyMesh();
  KVXMapOfPtrToInt map;
  // The map's own address serves as a key that cannot be one of the polygon's vertices. A size of
  // exactly 4 afterwards shows that it was removed.
  map.Insert(&map, 77);  // emptied by the run
  KVXPolyPolygonToMeshOper2D op(Arithmetic());
  ASSERT_EQ(op.Run(p.polygon, *mesh, &map), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 4);
  EXPECT_EQ(mesh->GetNbTriangles(), 2);
  EXPECT_EQ(map.Size(), 4);
  int m[4];
  for (int i = 0; i < 4; ++i) {
    // Reads the mesh index given to each vertex. The checks on triangles go through m, so no
    // particular numbering is assumed.
    ASSERT_TRUE(map.Locate(p.vertices[static_cast<std::size_t>(i)], m[i]));
    KVXMathPoint position;
    ASSERT_EQ(mesh->GetVertexPosition(m[i], position), KVX_S_OK);
    const KVXMathPoint2D& q = p.vertices[static_cast<std::size_t>(i)]->GetPosition();
    EXPECT_EQ(position, KVXMathPoint(q.GetX(), q.GetY(), 0.0));
  }
  // Each triangle keeps the face's vertex order.
  int t[3];
  ASSERT_EQ(mesh->GetTriangle(1, t), KVX_S_OK);
  // The order matters beyond the set of corners, because it fixes which way the triangle faces.
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{m[0], m[1], m[2]}));
  ASSERT_EQ(mesh->GetTriangle(2, t), KVX_S_OK);
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{m[0], m[2], m[3]}));
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyPolygonToMeshOper2D, NonTriangularFacesAreTriangulatedAt3DPositions) {
  Polygon p({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  // An L-shaped outline with its inward corner at (1, 1). A simple polygon of 6 vertices is cut
  // into 6 - 2 = 4 triangles, with no vertex added.
  p.Face({0, 1, 2, 3, 4, 5});
  KVXPolyPolygonVertex3DPositionLayerImpl positions;
  // Places the outline in the plane y = 5 with the 2D y as z, so the box from (0, 5, 0) to (2, 5,
  // 2) shows that the layer was used and not the 2D positions.
  for (KVXPolyVertex2D* v : p.vertices)
    positions.Set(v, {v->GetPosition().GetX(), 5.0, v->GetPosition().GetY()});
  auto mesh = EmptyMesh();
  KVXPolyPolygonToMeshOper2D op(Arithmetic());
  ASSERT_EQ(op.Run(p.polygon, &positions, *mesh, nullptr), KVX_S_OK);
  EXPECT_EQ(mesh->GetNbVertices(), 6);
  EXPECT_EQ(mesh->GetNbTriangles(), 4);
  KVXMathBox box;
  mesh->GetBoundingBox(box);
  EXPECT_EQ(box.GetMin(), KVXMathPoint(0, 5, 0));
  EXPECT_EQ(box.GetMax(), KVXMathPoint(2, 5, 2));
  EXPECT_EQ(kvxtest::CheckMesh(*mesh), "");
}

TEST(KVXPolyPolygonToMeshOper2D, Failures) {
  // One operator serves the three failing runs, so a failure must not disturb the next run.
  KVXPolyPolygonToMeshOper2D op(Arithmetic());
  {
    // A face that cannot be cut: nothing is added.
    Polygon p({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
    // The bars (0, 0)-(1, 1) and (1, 0)-(0, 1) cross at (0.5, 0.5). AddFace accepts this loop, and
    // the run finds out before it adds a vertex.
    p.Face({0, 1, 2, 3});
    auto mesh = EmptyMesh();
    EXPECT_EQ(op.Run(p.polygon, *mesh, nullptr), KVX_E_FAIL);
    EXPECT_EQ(mesh->GetNbVertices(), 0);
  }
  {
    // A vertex without a 3D position: the vertices placed before it stay.
    Polygon p({{0, 0}, {1, 0}, {0, 1}});
    p.Face({0, 1, 2});
    KVXPolyPolygonVertex3DPositionLayerImpl positions;
    // Just the first vertex gets a position. The run places it, stops at the second and takes
    // nothing back, hence the count of 1.
    positions.Set(p.vertices[0], {0, 0, 0});
    auto mesh = EmptyMesh();
    EXPECT_EQ(op.Run(p.polygon, &positions, *mesh, nullptr), KVX_E_FAIL);
    EXPECT_EQ(mesh->GetNbVertices(), 1);
    EXPECT_EQ(mesh->GetNbTriangles(), 0);
  }
  {
    // A face that repeats a vertex cannot become a triangle of the mesh.
    Polygon p({{0, 0}, {1, 0}});
    // With three entries the loop counts as a triangle and needs no cutting, so the failure comes
    // after both vertices have been placed.
    p.Face({0, 1, 1});
    auto mesh = EmptyMesh();
    EXPECT_EQ(op.Run(p.polygon, *mesh, nullptr), KVX_E_FAIL);
    EXPECT_EQ(mesh->GetNbVertices(), 2);
    EXPECT_EQ(mesh->GetNbTriangles(), 0);
  }
}

}  // namespace
