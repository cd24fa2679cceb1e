/*
 * Checks the conversions between vertex lists and triangle lists of a mesh: the result is a union
 * without duplicates, in the order of first meeting, and it replaces what the output list held.
 * The expected lists are built from the mesh's own queries, so the tests do not depend on how the
 * sample meshes number their elements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KVXPolyMeshTopoUtils.h"
#include "KVXTestMeshes.h"

namespace {

std::vector<int> ToVector(const KVXRawCollint& iList) { return {iList.begin(), iList.end()}; }

std::vector<int> Around(const KVXIPolyMesh& iMesh, int iVertex) {
  KVXRawCollint t;
  iMesh.GetTrianglesAroundVertex(iVertex, t);
  return ToVector(t);
}

TEST(KVXPolyMeshTopoUtils, TrianglesOfVerticesFollowFirstVertexThenNewOnes) {
  kvxtest::MeshPtr mesh = kvxtest::Tetrahedron();
  ASSERT_TRUE(mesh);
  int v[3];
  ASSERT_EQ(mesh->GetTriangle(1, v), KVX_S_OK);
  // Two vertices of triangle 1: it is listed once, in the first vertex's order,
  // then the second vertex's triangles that were not met yet.
  std::vector<int> expected = Around(*mesh, v[0]);
  for (int t : Around(*mesh, v[1]))
    if (std::find(expected.begin(), expected.end(), t) == expected.end()) expected.push_back(t);
  // The 99 is a leftover that the call must remove, not append to.
  KVXRawCollint vertices{v[0], v[1]}, triangles{99};
  EXPECT_EQ(KVXPolyMeshTopoUtils::GetTrianglesFromVertices(*mesh, vertices, triangles), 0);
  EXPECT_EQ(ToVector(triangles), expected);
  // Confirms the premise on the expected list: triangle 1 touches both vertices, yet appears once.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), 1);
}

TEST(KVXPolyMeshTopoUtils, VerticesOfTrianglesInTriangleOrder) {
  kvxtest::MeshPtr mesh = kvxtest::Grid(1);  // triangles 1 and 2 share a bar
  ASSERT_TRUE(mesh);
  int a[3], b[3];
  ASSERT_EQ(mesh->GetTriangle(1, a), KVX_S_OK);
  ASSERT_EQ(mesh->GetTriangle(2, b), KVX_S_OK);
  std::vector<int> expected(a, a + 3);
  for (int k = 0; k < 3; ++k)
    if (std::find(expected.begin(), expected.end(), b[k]) == expected.end()) expected.push_back(b[k]);
  // Triangle 1 is given twice and adds nothing the second time. The count is 3 + 3 - 2 = 4, as the
  // shared bar's two vertices are listed once.
  KVXRawCollint triangles{1, 2, 1}, vertices{42};
  EXPECT_EQ(KVXPolyMeshTopoUtils::GetVerticesFromTriangles(*mesh, triangles, vertices), 0);
  EXPECT_EQ(ToVector(vertices), expected);
  EXPECT_EQ(vertices.Size(), 4);
}

TEST(KVXPolyMeshTopoUtils, EmptyListsGiveEmptyResults) {
  kvxtest::MeshPtr mesh = kvxtest::Cube();
  KVXRawCollint none, out{1, 2};
  EXPECT_EQ(KVXPolyMeshTopoUtils::GetTrianglesFromVertices(*mesh, none, out), 0);
  EXPECT_EQ(out.Size(), 0);
  // Refilled so that the second call also has something to clear.
  out.Append(3);
  EXPECT_EQ(KVXPolyMeshTopoUtils::GetVerticesFromTriangles(*mesh, none, out), 0);
  EXPECT_EQ(out.Size(), 0);
}

}  // namespace
