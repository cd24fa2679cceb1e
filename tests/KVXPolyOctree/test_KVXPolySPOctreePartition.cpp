/*
 * Exercises an octree that files the triangles of a mesh into the cells of a cube, from
 * construction through incremental changes to printed output. A partition is built on a box, may
 * be given a depth limit, and takes one mesh through SetMesh; after that, triangles go in and out
 * by number while the mesh supplies their corners. Mesh and tree are edited separately, so the
 * tests change one, tell the other, and then compare the two with CheckTree or CollectLeaves.
 * Refused calls are checked for their return code and for leaving the stored triangles as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXMathConstants.h"
#include "KVXPolyOctreeTestTools.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXTestDiagnostics.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using octreetest::CheckTree;
using octreetest::CollectLeaves;
using P = KVXMathPoint;

// The cube built on this box is slightly larger than the box, with an edge of 32768/32767, so its
// middle planes lie a little above 0.5.
const KVXMathBox kUnitBox(P(0, 0, 0), P(1, 1, 1));

// iCount small triangles, each on vertices of its own, near (0.1, 0.1, 0.1):
// all in child 0 of the unit box's cube, and in child 0 of that child too.
MeshPtr SmallTriangles(int iCount, double iCorner = 0.1) {
  std::vector<P> positions;
  std::vector<std::array<int, 3>> triangles;
  // Triangle i lies in the plane x = iCorner + 0.001 * i with legs of 0.01. Even 40 of them end at
  // x = 0.139, well inside the first quarter of the cube.
  for (int i = 0; i < iCount; ++i) {
    const double x = iCorner + 0.001 * i;
    positions.push_back(P(x, iCorner, iCorner));
    positions.push_back(P(x, iCorner + 0.01, iCorner));
    positions.push_back(P(x, iCorner, iCorner + 0.01));
    // Mesh vertices are numbered from 1, so triangle i = 2 uses vertices 7, 8 and 9.
    triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
  }
  // A far vertex keeps the mesh's box the same whatever the count.
  positions.push_back(P(0.9, 0.9, 0.9));
  return kvxtest::MakeMesh(positions, triangles);
}

// Changes the mesh only. The partition does not know the returned triangle until a test passes it
// to AddTriangle, which lets tests offer numbers that the tree has not seen.
int AddTriangleTo(KVXPolyMeshImpl& ioMesh, const P& a, const P& b, const P& c) {
  int va = 0, vb = 0, vc = 0, t = 0;
  ioMesh.AddVertex(a, va);
  ioMesh.AddVertex(b, vb);
  ioMesh.AddVertex(c, vc);
  ioMesh.AddTriangle(va, vb, vc, t);
  return t;
}

// Opens the protected voxel operations.
class OpenPartition : public KVXPolySPOctreePartition {
 public:
  using KVXPolySPOctreePartition::KVXPolySPOctreePartition;
  using KVXPolySPOctreePartition::MergeVoxels;
  using KVXPolySPOctreePartition::SplitVoxel;
};

TEST(KVXPolySPOctreePartition, CubeOfA10By4By2Box) {
  // The longest side sets the edge: 10 is cut into 32767 steps and the cube gets 32768 of them,
  // about 10.0003. The sides of 4 and 2 have no influence.
  const double edge = 32768.0 * (10.0 / 32767.0);
  const struct {
    P low;
  } cases[] = {{P(0, 0, 0)}, {P(-5, 1, 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low[0]));
    const KVXPolySPOctreePartition partition(KVXMathBox(c.low, P(c.low[0] + 10, c.low[1] + 4, c.low[2] + 2)));
    KVXMathBox cube;
    partition.GetBoundingBox(cube);
    EXPECT_EQ(cube.GetMin(), c.low);
    // Subtracting the corners can round when the low corner is not 0, so the edge is compared with
    // a tolerance. The next loop compares the high corner exactly, with the sum written out in
    // full.
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(cube.GetMax()[k] - cube.GetMin()[k], edge);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cube.GetMax()[k], c.low[k] + 32768.0 * (10.0 / 32767.0));
  }
}

TEST(KVXPolySPOctreePartition, BoxesThatGiveNoCube) {
  MeshPtr mesh = kvxtest::Tetrahedron();
  // The longest side divided by 32767 is what gets compared with KVXEpsg. This value gives half of
  // KVXEpsg and is refused, while 4 * tiny at the end of the test gives twice KVXEpsg and passes,
  // although its other sides are 1e-9 and 0.
  const double tiny = 0.5 * 32767.0 * KVXEpsg;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    KVXMathBox box;
    bool message;
  } cases[] = {
      {"too small", KVXMathBox(P(0, 0, 0), P(tiny, tiny, tiny)), true},
      {"empty", KVXMathBox(), false},
      {"not finite", KVXMathBox(P(0, 0, 0), P(nan, 1, 1)), false},
      {"infinite", KVXMathBox(P(0, 0, 0), P(std::numeric_limits<double>::infinity(), 1, 1)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is written by the constructor, so the capture has to exist before the partition
    // does.
    kvxtest::CaptureOutput capture;
    KVXPolySPOctreePartition partition(c.box);
    EXPECT_EQ(capture.Text(), c.message ? "Octree bounding box is too small\n" : "");
    // A constructor cannot return a status. A box that gave no cube shows up here instead, as a
    // failing SetMesh and an empty bounding box.
    EXPECT_EQ(partition.SetMesh(mesh.get()), KVX_E_FAIL);
    KVXMathBox cube;
    partition.GetBoundingBox(cube);
    EXPECT_TRUE(cube.IsEmpty());
  }
  kvxtest::CaptureOutput capture;
  KVXPolySPOctreePartition fine(KVXMathBox(P(0, 0, 0), P(4 * tiny, 1e-9, 0)));
  EXPECT_EQ(capture.Text(), "");
}

TEST(KVXPolySPOctreePartition, SettingsAndMeshChecks) {
  KVXPolySPOctreePartition partition(KVXMathBox(P(-1, -1, -1), P(2, 2, 2)));
  // The depth limit runs from 1 to 15. The accepted values end with 8, which is the one read back
  // below.
  for (int depth : {0, 16, -1}) EXPECT_EQ(partition.SetMaximumDepth(depth), KVX_E_FAIL) << depth;
  for (int depth : {1, 15, 8}) EXPECT_EQ(partition.SetMaximumDepth(depth), KVX_S_OK) << depth;
  EXPECT_EQ(partition.GetMaximumDepth(), 8);
  // Without a mesh the depth is already reported as 1 and the count as 0, but no triangle can be
  // added.
  EXPECT_EQ(partition.GetDepth(), 1);
  EXPECT_EQ(partition.GetNbTriangles(), 0);
  EXPECT_EQ(partition.AddTriangle(1), KVX_E_FAIL);

  EXPECT_EQ(partition.SetMesh(nullptr), KVX_E_FAIL);
  // The mesh reaches x = -2 while the cube starts at x = -1, so the whole mesh is refused instead
  // of being stored in part.
  MeshPtr tooBig = kvxtest::Cube(P(-2, 0, 0), P(1, 1, 1));
  EXPECT_EQ(partition.SetMesh(tooBig.get()), KVX_E_FAIL);
  MeshPtr empty(KVXPolyMeshImpl::New());
  EXPECT_EQ(partition.SetMesh(empty.get()), KVX_E_FAIL);
  // The three refusals must leave no mesh behind, because a partition that has one takes no other
  // and the SetMesh below would then fail.
  EXPECT_EQ(partition.GetMesh(), nullptr);

  MeshPtr cube = kvxtest::Cube();
  ASSERT_EQ(partition.SetMesh(cube.get()), KVX_S_OK);
  EXPECT_EQ(partition.GetNbTriangles(), 12);
  EXPECT_EQ(CheckTree(partition, *cube), "");
  // A partition keeps its first mesh for good: a second SetMesh fails even for the same mesh, and
  // the first stays in place.
  EXPECT_EQ(partition.SetMesh(cube.get()), KVX_E_FAIL);
  MeshPtr other = kvxtest::Tetrahedron();
  EXPECT_EQ(partition.SetMesh(other.get()), KVX_E_FAIL);
  EXPECT_EQ(partition.GetMesh(), cube.get());
}

TEST(KVXPolySPOctreePartition, SplitAtSevenTrianglesAndTheDepthLimit) {
  // A leaf splits on reaching seven triangles, unless it is at the depth limit. With 7 triangles
  // and limit 7, the depth 6 cell from about 0.0938 to 0.1094 still meets x = 0.100 to 0.106, so
  // it splits once more and the tree reaches depth 7. With limit 1, even 40 triangles stay in one
  // leaf.
  const struct {
    int count;
    int maxDepth;
    bool childIsNode;
    int depth;
  } cases[] = {{6, 7, false, 1}, {7, 7, true, 7}, {7, 2, true, 2}, {7, 1, false, 1}, {40, 1, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " triangles, maximum depth " + std::to_string(c.maxDepth));
    MeshPtr mesh = SmallTriangles(c.count);
    KVXPolySPOctreePartition partition(kUnitBox);
    ASSERT_EQ(partition.SetMaximumDepth(c.maxDepth), KVX_S_OK);
    ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
    const KVXPolySPOctreeNode* root = partition.GetRootNode();
    EXPECT_EQ(root->IsChildANode(0), c.childIsNode);
    // The far vertex at 0.9 belongs to no triangle, so it does not fill child 7. Only triangles
    // occupy cells.
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(root->IsChildEmpty(i));
    EXPECT_EQ(partition.GetNbTriangles(), c.count);
    EXPECT_EQ(partition.GetDepth(), c.depth);
    EXPECT_EQ(CheckTree(partition, *mesh), "");
  }
}

TEST(KVXPolySPOctreePartition, TriangleOnASharedFaceIsListedByBothLeaves) {
  KVXPolySPOctreePartition partition(kUnitBox);
  // The middle is taken from the cube, not from the box: it is about 0.500015, and a triangle at x
  // = 0.5 would lie in the lower half alone.
  const double mid = 0.5 * (partition.GetCube()[0][0] + partition.GetCube()[0][1]);
  MeshPtr mesh = kvxtest::MakeMesh({P(mid, 0.1, 0.1), P(mid, 0.3, 0.1), P(mid, 0.1, 0.3), P(0.9, 0.9, 0.9)},
                                   {{1, 2, 3}});
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  // Listed in two leaves, the triangle still counts once. The sum of the leaf lists can therefore
  // exceed GetNbTriangles.
  EXPECT_EQ(partition.GetNbTriangles(), 1);
  const auto leaves = CollectLeaves(partition);
  ASSERT_EQ(leaves.size(), 2u);
  // Children 0 and 4 differ only in the x half. In y and z the triangle stays between 0.1 and 0.3,
  // below the middle.
  EXPECT_EQ(leaves[0].path, "0");
  EXPECT_EQ(leaves[1].path, "4");
  EXPECT_EQ(leaves[0].triangles, std::vector<int>{1});
  EXPECT_EQ(leaves[1].triangles, std::vector<int>{1});

  // Taking it out empties both.
  EXPECT_EQ(partition.RemoveTriangle(1), KVX_S_OK);
  EXPECT_EQ(partition.GetNbTriangles(), 0);
  EXPECT_TRUE(CollectLeaves(partition).empty());
}

TEST(KVXPolySPOctreePartition, AddTwiceAndRemoveUnknownAreRefused) {
  MeshPtr mesh = kvxtest::Icosphere(2, 1.0, P(0.5, 0.5, 0.5));
  KVXPolySPOctreePartition partition(KVXMathBox(P(-0.6, -0.6, -0.6), P(1.6, 1.6, 1.6)));
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  // The leaves are recorded before the refused calls and compared afterwards, since a failing call
  // that had already touched some leaves would not show in its return code.
  const auto before = CollectLeaves(partition);
  for (int t : {1, 17, mesh->GetMaxTriangleIndex()}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(partition.AddTriangle(t), KVX_E_FAIL);
  }
  // A triangle the partition was not told of.
  const int extra = AddTriangleTo(*mesh, P(0.2, 0.2, 0.2), P(0.3, 0.2, 0.2), P(0.2, 0.3, 0.2));
  // The mesh knows this triangle and it lies inside the cube, yet no leaf lists it, so the removal
  // fails. Adding it at the end of the test then works, which shows that the refusal left nothing
  // behind.
  EXPECT_EQ(partition.RemoveTriangle(extra), KVX_E_FAIL);
  for (int t : {0, -3, 100000}) EXPECT_LT(partition.AddTriangle(t), 0) << t;
  EXPECT_LT(partition.RemoveTriangle(100000), 0);
  const auto after = CollectLeaves(partition);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].triangles, before[i].triangles);
  EXPECT_EQ(partition.AddTriangle(extra), KVX_S_OK);
  EXPECT_EQ(CheckTree(partition, *mesh), "");
}

TEST(KVXPolySPOctreePartition, RemovingTheLastTriangleOfANodeDeletesTheNode) {
  MeshPtr mesh = SmallTriangles(7);
  KVXPolySPOctreePartition partition(kUnitBox);
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  ASSERT_TRUE(partition.GetRootNode()->IsChildANode(0));
  // Nodes are not turned back into leaves as they thin out. Seven triangles made this node, and it
  // remains with one.
  for (int t = 1; t <= 6; ++t) ASSERT_EQ(partition.RemoveTriangle(t), KVX_S_OK) << t;
  // Below the split threshold the node stays.
  EXPECT_TRUE(partition.GetRootNode()->IsChildANode(0));
  EXPECT_EQ(partition.GetRootNode()->GetChildNode(0)->GetNbTriangles(), 1);
  EXPECT_EQ(partition.RemoveTriangle(7), KVX_S_OK);
  EXPECT_FALSE(partition.GetRootNode()->IsChildANode(0));
  EXPECT_TRUE(partition.GetRootNode()->IsChildEmpty(0));
  EXPECT_EQ(partition.GetNbTriangles(), 0);
  // The depth follows the tree down: once the last node is gone, it is 1 again, as for a partition
  // with no mesh.
  EXPECT_EQ(partition.GetDepth(), 1);
}

// A node left with one triangle used to be deleted whole by the removal of
// any triangle reaching it, taking the one it held along and reporting
// success.
TEST(KVXPolySPOctreePartition, RemovingAnUnknownTriangleKeepsALoneNodesTriangle) {
  MeshPtr mesh = SmallTriangles(7);
  KVXPolySPOctreePartition partition(kUnitBox);
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  for (int t = 1; t <= 6; ++t) {
    // The partition goes first, because it reads the triangle's corners from the mesh to find the
    // leaves. Once the mesh has dropped the triangle, they can no longer be looked up.
    ASSERT_EQ(partition.RemoveTriangle(t), KVX_S_OK);
    ASSERT_EQ(mesh->RemoveTriangle(t), KVX_S_OK);
  }
  ASSERT_EQ(partition.GetRootNode()->GetChildNode(0)->GetNbTriangles(), 1);
  // This triangle lies in the plane x = 0.1 and the remaining one in x = 0.106. Both are within
  // child 0, so the removal walks into the node that holds only triangle 7.
  const int stranger = AddTriangleTo(*mesh, P(0.1, 0.1, 0.1), P(0.1, 0.105, 0.1), P(0.1, 0.1, 0.105));
  EXPECT_EQ(partition.RemoveTriangle(stranger), KVX_E_FAIL);
  EXPECT_EQ(partition.GetNbTriangles(), 1);
  const auto leaves = CollectLeaves(partition);
  ASSERT_FALSE(leaves.empty());
  // Triangle 7 may cross several cells and so appear in more than one leaf, but no other number
  // may be listed.
  for (const auto& leaf : leaves) EXPECT_EQ(leaf.triangles, std::vector<int>{7}) << leaf.path;
  EXPECT_EQ(partition.AddTriangle(stranger), KVX_S_OK);
  EXPECT_EQ(CheckTree(partition, *mesh), "");
}

// A triangle outside the cube used to be reported as added (0) although the
// tree did not hold it.
TEST(KVXPolySPOctreePartition, TriangleOutsideTheCubeIsReportedAsNotStored) {
  MeshPtr mesh = kvxtest::Cube(P(0.2, 0.2, 0.2), P(0.8, 0.8, 0.8));
  KVXPolySPOctreePartition partition(kUnitBox);
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  // One corner outside is enough to keep a triangle out. The cube has no margin below its low
  // corner, so even -1e-12 counts as outside, whereas on the high side it reaches about 0.00003
  // past the box.
  const struct {
    const char* name;
    P a, b, c;
  } cases[] = {
      {"one vertex out", P(0.5, 0.5, 0.5), P(0.6, 0.5, 0.5), P(0.5, 0.5, 1.5)},
      {"all out", P(-1, -1, -1), P(-2, -1, -1), P(-1, -2, -1)},
      {"below the low corner", P(-1e-12, 0.5, 0.5), P(0.1, 0.5, 0.5), P(0.1, 0.6, 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int t = AddTriangleTo(*mesh, c.a, c.b, c.c);
    // KVX_S_FALSE is a success code, so a caller that tests only for failure would miss that
    // nothing was stored.
    EXPECT_EQ(partition.AddTriangle(t), KVX_S_FALSE);
    EXPECT_EQ(partition.GetNbTriangles(), 12);
    // Removal gives the same answer for a triangle outside the cube. One inside that is merely not
    // stored gives KVX_E_FAIL instead.
    EXPECT_EQ(partition.RemoveTriangle(t), KVX_S_FALSE);
  }
}

// A non-finite vertex used to make the tolerance double for ever.
TEST(KVXPolySPOctreePartition, NonFinitePositionsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    MeshPtr mesh = kvxtest::Cube(P(0.2, 0.2, 0.2), P(0.8, 0.8, 0.8));
    // A single bad corner makes SetMesh refuse the whole mesh. It must leave neither mesh nor
    // root, or the second SetMesh below would be turned down as a repeat.
    ASSERT_EQ(mesh->SetVertexPosition(3, P(0.5, bad, 0.5)), KVX_S_OK);
    KVXPolySPOctreePartition partition(kUnitBox);
    EXPECT_EQ(partition.SetMesh(mesh.get()), KVX_E_INVALIDARG);
    EXPECT_EQ(partition.GetMesh(), nullptr);
    EXPECT_EQ(partition.GetRootNode(), nullptr);
    // Mended, the same mesh is taken.
    ASSERT_EQ(mesh->SetVertexPosition(3, P(0.5, 0.5, 0.5)), KVX_S_OK);
    ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);

    const int t = AddTriangleTo(*mesh, P(0.3, 0.3, 0.3), P(0.4, 0.3, 0.3), P(bad, 0.4, 0.3));
    // Removal looks at the corners too, so it reports the bad position rather than an unknown
    // triangle.
    EXPECT_EQ(partition.AddTriangle(t), KVX_E_INVALIDARG);
    EXPECT_EQ(partition.RemoveTriangle(t), KVX_E_INVALIDARG);
    // A stored triangle whose vertex went bad behind the tree's back.
    ASSERT_EQ(mesh->SetVertexPosition(1, P(bad, 0.2, 0.2)), KVX_S_OK);
    KVXRawCollint around;
    mesh->GetTrianglesAroundVertex(1, around);
    // The leaves cannot be found from a bad corner, so the triangle stays stored and the count
    // remains 12. Corners must therefore still be valid when a triangle is taken out.
    EXPECT_EQ(partition.RemoveTriangle(around[1]), KVX_E_INVALIDARG);
    EXPECT_EQ(partition.GetNbTriangles(), 12);
  }
}

// The tolerance stops doubling past the cell's edge: a stored triangle moved
// out of the cube behind the tree's back cannot be placed when its leaf
// splits, and the leaf stays whole instead of the walk going on for ever.
TEST(KVXPolySPOctreePartition, UnplaceableTriangleStopsASplit) {
  MeshPtr mesh = SmallTriangles(6);
  KVXPolySPOctreePartition partition(kUnitBox);
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  // Vertices 1 to 3 belong to triangle 1. Moved by 5 they land near 5.1, far outside a cube with
  // an edge of about 1, while the leaf still lists the triangle.
  for (int v = 1; v <= 3; ++v) {
    P p;
    mesh->GetVertexPosition(v, p);
    mesh->SetVertexPosition(v, P(p[0] + 5, p[1] + 5, p[2] + 5));
  }
  // The seventh triangle brings the leaf to the split count, and the split then meets triangle 1,
  // which fits no child.
  const int t = AddTriangleTo(*mesh, P(0.12, 0.12, 0.12), P(0.13, 0.12, 0.12), P(0.12, 0.13, 0.12));
  EXPECT_EQ(partition.AddTriangle(t), KVX_S_OK);
  EXPECT_FALSE(partition.GetRootNode()->IsChildANode(0));
  ASSERT_EQ(CollectLeaves(partition).size(), 1u);
  // Giving up the split loses nothing: the leaf lists all seven, the new triangle is reported as
  // added, and the partition is not marked as failed.
  EXPECT_EQ(CollectLeaves(partition)[0].triangles.size(), 7u);
  EXPECT_FALSE(partition.HasFailed());
}

TEST(KVXPolySPOctreePartition, BuildsMatchTheGeometry) {
  const struct {
    const char* name;
    MeshPtr mesh;
    int maxDepth;
  } cases[] = {
      {"icosphere 4, depth 7", kvxtest::Icosphere(4), 7},
      {"icosphere 3, depth 1", kvxtest::Icosphere(3), 1},
      {"icosphere 3, depth 15", kvxtest::Icosphere(3), 15},
      {"box 6x4x3, depth 5", kvxtest::Box(6, 4, 3), 5},
      {"grid 30 (flat), depth 6", kvxtest::Grid(30), 6},
      {"index gaps", kvxtest::WithIndexGaps(*kvxtest::Torus(12, 8)), 7},
      {"duplicate triangle", kvxtest::DuplicateTriangle(), 7},
      {"zero-area sliver", kvxtest::ZeroAreaSliver(), 7},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off"), 7},
      {"spider with collapsed triangles",
       kvxtest::ReadDataMesh("assimp_spider.stl", nullptr, {.keepCollapsedTriangles = true}), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without a mesh ends the test here, before the pointer is used below.
    ASSERT_TRUE(c.mesh);
    KVXMathBox box;
    c.mesh->GetBoundingBox(box);
    // The box is the mesh's own, so some vertices lie exactly on its faces. The flat grid works as
    // well, because the cube takes its edge from the longest side.
    KVXPolySPOctreePartition partition(box);
    ASSERT_EQ(partition.SetMaximumDepth(c.maxDepth), KVX_S_OK);
    ASSERT_EQ(partition.SetMesh(c.mesh.get()), KVX_S_OK);
    EXPECT_EQ(partition.GetNbTriangles(), c.mesh->GetNbTriangles());
    // The case is recognised by its name, so renaming "duplicate triangle" in the table would also
    // change the third argument passed here.
    EXPECT_EQ(CheckTree(partition, *c.mesh, c.maxDepth == 1 || std::string(c.name) == "duplicate triangle"), "");
  }
}

TEST(KVXPolySPOctreePartition, RandomRemovalsAndAdditionsKeepTheTreeExact) {
  for (int maxDepth : {3, 7, 12}) {
    SCOPED_TRACE("maximum depth " + std::to_string(maxDepth));
    MeshPtr mesh = kvxtest::Icosphere(3);
    KVXPolySPOctreePartition partition(KVXMathBox(P(-1.5, -1.5, -1.5), P(1.5, 1.5, 1.5)));
    // The limit is set before SetMesh so that it already governs the build.
    partition.SetMaximumDepth(maxDepth);
    ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
    // Seeding with the depth limit gives each limit its own removal order, the same on every run
    // with a given library.
    std::mt19937 rng(static_cast<unsigned>(maxDepth));
    std::vector<int> order(static_cast<std::size_t>(mesh->GetMaxTriangleIndex()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i) + 1;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::array<int, 3>> removed;
    for (std::size_t i = 0; i < order.size() * 3 / 4; ++i) {
      const int t = order[i];
      ASSERT_EQ(partition.RemoveTriangle(t), KVX_S_OK) << t;
      // The corners are saved while the triangle still exists in the mesh, as they are needed to
      // add it again later.
      int v[3];
      mesh->GetTriangle(t, v);
      removed.push_back({v[0], v[1], v[2]});
      mesh->RemoveTriangle(t);
    }
    ASSERT_EQ(CheckTree(partition, *mesh), "");
    for (const auto& v : removed) {
      int t = 0;
      mesh->AddTriangle(v[0], v[1], v[2], t);
      // The mesh chooses the number of a triangle added again, which need not be the old one. The
      // partition is given the number just returned, not one from the removal order.
      ASSERT_EQ(partition.AddTriangle(t), KVX_S_OK) << t;
    }
    EXPECT_EQ(CheckTree(partition, *mesh, true), "");
    EXPECT_EQ(partition.GetNbTriangles(), mesh->GetNbTriangles());
    // Everything out: only the empty root is left.
    for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t)
      if (mesh->IsTriangle(t)) {
        // The mesh keeps its triangles in this pass and only the tree is emptied, so the corners
        // stay readable for each removal.
        ASSERT_EQ(partition.RemoveTriangle(t), KVX_S_OK) << t;
      }
    EXPECT_EQ(partition.GetNbTriangles(), 0);
    EXPECT_TRUE(CollectLeaves(partition).empty());
    EXPECT_EQ(partition.GetDepth(), 1);
  }
}

TEST(KVXPolySPOctreePartition, SplitAndMergeVoxels) {
  MeshPtr mesh = SmallTriangles(9);
  OpenPartition partition(kUnitBox);
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  KVXPolySPOctreePath path(partition.GetRootNode());
  // The path still ends at the root, which can be neither merged nor split.
  EXPECT_EQ(partition.MergeVoxels(path), KVX_E_FAIL);
  EXPECT_EQ(partition.SplitVoxel(path), KVX_E_FAIL);
  ASSERT_EQ(path.PushChild(0), KVX_S_OK);
  ASSERT_TRUE(path.EndsAtNode());
  EXPECT_EQ(partition.SplitVoxel(path), KVX_E_FAIL);

  // Merging folds everything below child 0 into one leaf. Its list comes out ascending and without
  // repeats, even where several of the former leaves held the same triangle.
  ASSERT_EQ(partition.MergeVoxels(path), KVX_S_OK);
  EXPECT_FALSE(partition.GetRootNode()->IsChildANode(0));
  const auto merged = CollectLeaves(partition);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].triangles, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(CheckTree(partition, *mesh, true), "");
  // The path is not rebuilt after the merge. It now ends at a leaf, so a second merge is refused
  // while the split below is accepted.
  EXPECT_EQ(partition.MergeVoxels(path), KVX_E_FAIL);

  ASSERT_EQ(partition.SplitVoxel(path), KVX_S_OK);
  EXPECT_TRUE(partition.GetRootNode()->IsChildANode(0));
  EXPECT_EQ(CheckTree(partition, *mesh), "");

  // An empty child splits into an empty node; no split at the maximum depth.
  KVXPolySPOctreePath empty(partition.GetRootNode());
  empty.PushChild(7);
  EXPECT_EQ(partition.SplitVoxel(empty), KVX_S_OK);
  EXPECT_TRUE(partition.GetRootNode()->IsChildANode(7));
  EXPECT_EQ(partition.MergeVoxels(empty), KVX_S_OK);
  EXPECT_TRUE(partition.GetRootNode()->IsChildEmpty(7));
  ASSERT_EQ(partition.SetMaximumDepth(1), KVX_S_OK);
  // The child sits at depth 1, so splitting it would create leaves at depth 2, past the new limit.
  // The limit itself could be lowered although child 0 already goes deeper.
  EXPECT_EQ(partition.SplitVoxel(empty), KVX_E_FAIL);
}

TEST(KVXPolySPOctreePartition, Print) {
  MeshPtr mesh = SmallTriangles(2);
  KVXPolySPOctreePartition partition(kUnitBox);
  {
    // The inner block ends this capture before the next one starts. Without a mesh, only the
    // heading is printed.
    kvxtest::CaptureOutput capture;
    partition.Print(KVXGMQOutput::GetOut());
    EXPECT_EQ(capture.Text(), "*** Octree Spatial Partition ***\n");
  }
  ASSERT_EQ(partition.SetMesh(mesh.get()), KVX_S_OK);
  kvxtest::CaptureOutput capture;
  partition.Print(KVXGMQOutput::GetOut());
  const std::string text = capture.Text();
  std::ostringstream edge;
  // A default stream rounds the edge to six significant digits, 1.00003, as the printed box does.
  edge << 32768.0 / 32767.0;
  const std::string head = "*** Octree Spatial Partition ***\nMaximum depth: 7\nBounding box: (0, 0, 0); (" + edge.str() +
                           ", " + edge.str() + ", " + edge.str() +
                           ")\nNumber of triangles: 2\nDepth: 1\nPartition Data: \n  Node ";
  // The comparison stops after "Node " because an address follows, which differs between runs.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("    Depth 1 (0)\n    Number of triangles: 2\n    Triangles: 1 2 \n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

}  // namespace
