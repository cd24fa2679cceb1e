/*
 * Verifies that an octree attached to a mesh stays right while the mesh is edited. The usual
 * course is SetMesh, which builds the tree, then FollowMeshEdits, and after that edits to the mesh
 * alone. GetFollowStatus then tells how the updates went, and CheckTree compares the tree with the
 * mesh's current geometry. Its last argument is true here, which accepts leaves of more than 6
 * triangles above the maximum depth.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KVXPolyOctreeTestTools.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using octreetest::CheckTree;
using P = KVXMathPoint;

// A partition over a box a little larger than the unit sphere, following the
// mesh's edits.
struct Followed {
  // Members are destroyed in reverse order, so the partition goes before this pointer to the mesh
  // it observes.
  MeshPtr mesh;
  KVXPolySPOctreePartition partition;
  explicit Followed(MeshPtr iMesh, int iMaxDepth = 6)
      : mesh(std::move(iMesh)), partition(KVXMathBox(P(-2, -2, -2), P(2, 2, 2))) {
    // The depth has to be set before SetMesh builds the tree.
    partition.SetMaximumDepth(iMaxDepth);
  }
};

// Two triangles (1, 2, 3) and (2, 1, 4) sharing the bar 1-2.
int FirstBar(const KVXIPolyMesh& iMesh, int& oA, int& oB) {
  int v[3];
  iMesh.GetTriangle(1, v);
  oA = v[0];
  oB = v[1];
  return 1;
}

TEST(KVXPolySPOctreeFollow, EveryEditKeepsTheTreeInStep) {
  using Edit = std::function<void(KVXPolyMeshImpl&)>;
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"add triangle",
       [](KVXPolyMeshImpl& m) {
         int a, b, c, t;
         m.AddVertex(P(0.1, 0.1, 0.1), a);
         m.AddVertex(P(0.4, 0.1, 0.1), b);
         m.AddVertex(P(0.1, 0.4, 0.1), c);
         m.AddTriangle(a, b, c, t);
       }},
      {"remove triangles",
       [](KVXPolyMeshImpl& m) {
         for (int t = 1; t <= m.GetMaxTriangleIndex(); t += 3) m.RemoveTriangle(t, 1);
       }},
      {"move vertices",
       [](KVXPolyMeshImpl& m) {
         for (int v = 1; v <= m.GetMaxVertexIndex(); v += 5) {
           P p;
           m.GetVertexPosition(v, p);
           // On the unit sphere this keeps x between -0.1 and 0.5 and z within 1.5 of zero. The
           // vertices change cells but stay inside the cube; a corner outside would turn the
           // status into KVX_S_FALSE.
           m.SetVertexPosition(v, P(0.3 * p[0] + 0.2, -p[1], 1.5 * p[2]));
         }
       }},
      {"move through the position layer",
       [](KVXPolyMeshImpl& m) {
         KVXIPolySurfaceVertexPositionLayer* layer = m.GetVertexPositionLayer();
         // The write bypasses the mesh's own SetVertexPosition, so the partition must learn of
         // changes made by this route too. At 1.9 the vertex is still inside the box.
         layer->Set(7, P(1.9, 1.9, -1.9));
         // The getter gave out a reference, which is returned here.
         layer->Release();
       }},
      {"flip bars",
       [](KVXPolyMeshImpl& m) {
         for (int t = 1; t <= 40; ++t) {
           int v[3];
           // The corners are read afresh for each triangle, since earlier flips have changed some
           // of them.
           if (m.GetTriangle(t, v) >= 0) m.FlipBar(v[0], v[1]);
         }
       }},
      {"split bars",
       [](KVXPolyMeshImpl& m) {
         for (int t = 1; t <= 40; t += 2) {
           int v[3], n;
           if (m.GetTriangle(t, v) >= 0) m.SplitBar(v[1], v[2], n);
         }
       }},
      {"merge vertices",
       [](KVXPolyMeshImpl& m) {
         int a, b;
         FirstBar(m, a, b);
         m.MergeVertices(a, b);
         m.RemoveVertex(b);
       }},
      {"set and reverse triangles",
       [](KVXPolyMeshImpl& m) {
         int v[3];
         m.GetTriangle(5, v);
         // The last vertex may lie far from triangle 5, which can then stretch across many cells.
         m.SetTriangle(5, v[0], v[1], m.GetMaxVertexIndex());
         m.ReverseTriangle(6);
       }},
      {"compact after removals",
       [](KVXPolyMeshImpl& m) {
         for (int t = 2; t <= m.GetMaxTriangleIndex(); t += 4) m.RemoveTriangle(t, 1);
         m.Compact();
       }},
      {"clear",
       [](KVXPolyMeshImpl& m) { m.Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh mesh and tree, so no edit builds on another.
    Followed f(kvxtest::Icosphere(2));
    ASSERT_EQ(f.partition.SetMesh(f.mesh.get()), KVX_S_OK);
    ASSERT_EQ(f.partition.FollowMeshEdits(), KVX_S_OK);
    EXPECT_TRUE(f.partition.IsFollowingMeshEdits());
    c.edit(*f.mesh);
    EXPECT_EQ(f.partition.GetFollowStatus(), KVX_S_OK);
    // None of the edits takes a triangle out of the cube, so tree and mesh must count the same.
    EXPECT_EQ(f.partition.GetNbTriangles(), f.mesh->GetNbTriangles());
    EXPECT_EQ(CheckTree(f.partition, *f.mesh, true), "");
  }
}

TEST(KVXPolySPOctreeFollow, LongRunOfMixedEdits) {
  Followed f(kvxtest::Icosphere(3), 8);
  ASSERT_EQ(f.partition.SetMesh(f.mesh.get()), KVX_S_OK);
  ASSERT_EQ(f.partition.FollowMeshEdits(), KVX_S_OK);
  KVXPolyMeshImpl& m = *f.mesh;
  for (int round = 0; round < 300; ++round) {
    // The stride of 37 spreads the edits over the surface: rounds 0, 1 and 2 take triangles 1, 38
    // and 75. The maximum is read each round because splits raise it.
    const int t = 1 + (round * 37) % m.GetMaxTriangleIndex();
    int v[3];
    // A number freed by an earlier removal is passed over.
    if (m.GetTriangle(t, v) < 0) continue;
    int n = 0;
    switch (round % 4) {
      case 0: m.SplitBar(v[0], v[1], n); break;
      case 1: m.FlipBar(v[1], v[2]); break;
      case 2: {
        P p;
        m.GetVertexPosition(v[2], p);
        // Pulling a vertex a tenth of the way to the centre can never take it out of the cube.
        m.SetVertexPosition(v[2], P(p[0] * 0.9, p[1] * 0.9, p[2] * 0.9));
        break;
      }
      default: m.RemoveTriangle(t, 1); break;
    }
  }
  EXPECT_EQ(f.partition.GetFollowStatus(), KVX_S_OK);
  EXPECT_EQ(CheckTree(f.partition, m, true), "");
  m.Compact();
  EXPECT_EQ(f.partition.GetFollowStatus(), KVX_S_OK);
  EXPECT_EQ(CheckTree(f.partition, m, true), "");
}

TEST(KVXPolySPOctreeFollow, TrianglesLeftOutAreReported) {
  Followed f(kvxtest::Icosphere(1));
  ASSERT_EQ(f.partition.SetMesh(f.mesh.get()), KVX_S_OK);
  ASSERT_EQ(f.partition.FollowMeshEdits(), KVX_S_OK);
  // A second call is refused while the first is in force, and the following goes on undisturbed.
  EXPECT_EQ(f.partition.FollowMeshEdits(), KVX_E_FAIL);
  // Moving a vertex out of the cube takes its triangles out of the tree.
  f.mesh->SetVertexPosition(1, P(5, 0, 0));
  EXPECT_EQ(f.partition.GetFollowStatus(), KVX_S_FALSE);
  KVXRawCollint around;
  f.mesh->GetTrianglesAroundVertex(1, around);
  // Each triangle around vertex 1 now has a corner outside, and the tree keeps only triangles with
  // all three corners inside.
  EXPECT_EQ(f.partition.GetNbTriangles(), f.mesh->GetNbTriangles() - around.Size());
  EXPECT_EQ(CheckTree(f.partition, *f.mesh, true), "");
  // Back inside, they return; their removal is then quiet.
  f.mesh->SetVertexPosition(1, P(0.5, 0, 0));
  EXPECT_EQ(f.partition.GetNbTriangles(), f.mesh->GetNbTriangles());
  EXPECT_EQ(CheckTree(f.partition, *f.mesh, true), "");

  f.partition.StopFollowingMeshEdits();
  EXPECT_FALSE(f.partition.IsFollowingMeshEdits());
  EXPECT_EQ(f.partition.GetFollowStatus(), KVX_S_OK);
  f.mesh->RemoveTriangle(1);
  // The tree no longer hears of edits, so it still counts the triangle just removed.
  EXPECT_EQ(f.partition.GetNbTriangles(), f.mesh->GetNbTriangles() + 1);
}

TEST(KVXPolySPOctreeFollow, NeedsATree) {
  KVXPolySPOctreePartition partition(KVXMathBox(P(0, 0, 0), P(1, 1, 1)));
  // There is no tree before SetMesh, so there is nothing to keep in step.
  EXPECT_EQ(partition.FollowMeshEdits(), KVX_E_FAIL);
  EXPECT_EQ(partition.GetFollowStatus(), KVX_S_OK);
}

TEST(KVXPolySPOctreeFollow, MeshMayBeReleasedFirst) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  auto* partition = new KVXPolySPOctreePartition(KVXMathBox(P(-2, -2, -2), P(2, 2, 2)));
  ASSERT_EQ(partition->SetMesh(mesh.get()), KVX_S_OK);
  ASSERT_EQ(partition->FollowMeshEdits(), KVX_S_OK);
  // The observer holds a reference on the mesh: the host's release leaves the
  // mesh alive until the partition lets go.
  const unsigned long references = mesh->GetRefCount();
  // One reference belongs to the test's pointer and the other to the observer.
  EXPECT_EQ(references, 2u);
  mesh.reset();
  // An icosahedron's 20 faces, each split into four twice, give 20 * 16 = 320 triangles.
  EXPECT_EQ(partition->GetNbTriangles(), 320);
  // The last reference goes here, so the mesh is destroyed in the course of the partition's own
  // destruction.
  delete partition;
}

}  // namespace
