/*
 * Checks that a triangle tree and a vertex tree laid over a mesh give right answers and keep
 * following the mesh while it is edited. A tree is built once with Initialize and afterwards hears
 * of edits through the mesh: the tests change only the mesh, then two helpers compare the tree's
 * contents with what the mesh now holds. Query answers are compared with loops over the whole
 * mesh, trees built by one worker with trees built by several, and vertex trees with recorded
 * hashes. Mesh indices start at 1, so 0 can stand for no triangle or vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KVXKDTreeTestUtils.h"
#include "KVXPolyMeshTriangleKDTree.h"
#include "KVXPolyMeshVertexKDTree.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"

namespace {

using kvxtest::MeshPtr;
using TriangleSet = KVXPolyMeshTriangleKDTree::TriangleSet;
// Much larger than any mesh used here, so the leaf checks below are bounded by the cuts and not by
// a root box. Triangles added outside the bounds the tree was built with can therefore be checked
// in the same way.
const kdtest::Box kEverywhere = {{{-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}}};

int AddVertex(KVXPolyMeshImpl& mesh, double x, double y, double z) {
  int v = 0;
  EXPECT_EQ(mesh.AddVertex(KVXMathPoint(x, y, z), v), KVX_S_OK);
  return v;
}

// Creates three new vertices for each call, even where corners coincide with existing ones, so the
// triangle shares no vertex or bar with the rest of the mesh.
int AddTriangle(KVXPolyMeshImpl& mesh, const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  const int va = AddVertex(mesh, a.GetX(), a.GetY(), a.GetZ());
  const int vb = AddVertex(mesh, b.GetX(), b.GetY(), b.GetZ());
  const int vc = AddVertex(mesh, c.GetX(), c.GetY(), c.GetZ());
  int t = 0;
  EXPECT_EQ(mesh.AddTriangle(va, vb, vc, t), KVX_S_OK);
  return t;
}

// The triangle tree holds exactly the mesh's triangles, each in leaves that
// its current shape reaches, and finds each one from its own corners.
void ExpectTrianglesInStep(const KVXPolyMeshTriangleKDTree& iTree, const KVXPolyMeshImpl& iMesh) {
  std::set<int> live, filed;
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t)
    if (iMesh.IsTriangle(t)) live.insert(t);
  // A triangle may be filed in a leaf it misses by up to the tolerance, so the box checks below
  // are widened by it. The extra 1e-12 absorbs rounding.
  const double tol = iTree.GetTree().GetTolerance();
  for (const kdtest::LeafView& leaf : kdtest::Leaves(iTree.GetTree().GetRoot(), kEverywhere)) {
    std::set<int> once;
    for (int t : leaf.elements) {
      // One triangle may sit in several leaves, because it is filed on both sides of a cut it
      // crosses. Within a single leaf it may appear once only.
      EXPECT_TRUE(once.insert(t).second) << "triangle " << t << " twice in a leaf";
      filed.insert(t);
      KVXMathPoint c[3];
      // An ASSERT in a helper leaves the helper, not the calling test, so the test goes on with
      // its next step after this failure.
      ASSERT_EQ(iMesh.GetTrianglePositions(t, c), KVX_S_OK) << "removed triangle " << t << " still filed";
      for (int a = 0; a < 3; ++a) {
        EXPECT_LE(std::min({c[0][a], c[1][a], c[2][a]}), leaf.box[1][a] + tol + 1e-12) << t;
        EXPECT_GE(std::max({c[0][a], c[1][a], c[2][a]}), leaf.box[0][a] - tol - 1e-12) << t;
      }
    }
  }
  // Comparing whole sets catches both directions: a live triangle that was never filed and a
  // removed one that was left behind.
  EXPECT_EQ(filed, live);
  for (int t : live) {
    KVXMathPoint c[3];
    iMesh.GetTrianglePositions(t, c);
    TriangleSet found;
    EXPECT_GE(iTree.GetTriangles(c, 0.0, found), 0);
    EXPECT_TRUE(found.Contains(t)) << t;
  }
}

// The vertex tree holds exactly the mesh's vertices, each found at its position.
void ExpectVerticesInStep(const KVXPolyMeshVertexKDTree& iTree, const KVXPolyMeshImpl& iMesh) {
  std::map<int, double> expected;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    if (!iMesh.IsVertex(v)) continue;
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    // Squared distance from the origin, the centre of the sphere query below. The maps are
    // compared with exact equality of doubles, so this sum has to round just as the tree's own
    // does.
    expected[v] = p.GetX() * p.GetX() + p.GetY() * p.GetY() + p.GetZ() * p.GetZ();
  }
  std::vector<std::pair<int, double>> all;
  // The radius covers every vertex of the meshes used here, so the query lists the whole content
  // of the tree.
  EXPECT_EQ(iTree.GetVerticesInSphere(KVXMathPoint(0, 0, 0), 1e6, all), KVX_S_OK);
  std::map<int, double> got;
  for (auto [v, d2] : all) EXPECT_TRUE(got.emplace(v, d2).second) << "vertex " << v << " twice";
  EXPECT_EQ(got, expected);
  for (auto [v, d2] : expected) {
    KVXMathPoint p;
    iMesh.GetVertexPosition(v, p);
    int closest = -1;
    EXPECT_EQ(iTree.GetClosestVertexInSphere(p, 0.0, closest), KVX_S_OK);
    KVXMathPoint q;
    // Positions are compared, not indices: when several vertices share a position, any of them is
    // a right answer at radius 0. A query that finds nothing leaves closest at -1, which this line
    // then reports.
    ASSERT_EQ(iMesh.GetVertexPosition(closest, q), KVX_S_OK) << v;
    EXPECT_EQ((q - p).SquareNorm(), 0.0) << v;
  }
}

TEST(KVXPolyMeshKDTree, AddedAndRemovedTrianglesAreFollowed) {
  MeshPtr mesh = kvxtest::Icosphere(2);
  KVXPolyMeshTriangleKDTree tree(*mesh);
  ASSERT_GE(tree.Initialize(), 0);
  // A tree can be initialized only once; a second call is an error and must leave the tree
  // working, as the rest of the test shows.
  EXPECT_EQ(tree.Initialize(), KVX_E_FAIL);
  const KVXMathPoint c[3] = {{0.1, 0.1, 0.1}, {0.3, 0.1, 0.1}, {0.1, 0.3, 0.15}};
  // The tree is not told of the new triangle here. It has to learn of it from the mesh before the
  // next query.
  const int t = AddTriangle(*mesh, c[0], c[1], c[2]);
  TriangleSet found;
  EXPECT_GE(tree.GetTriangles(c, 0.0, found), 0);
  EXPECT_TRUE(found.Contains(t));
  ExpectTrianglesInStep(tree, *mesh);
  ASSERT_EQ(mesh->RemoveTriangle(t, 1), KVX_S_OK);
  // A fresh set, so that t left over from the first query cannot be taken for an answer of the
  // second.
  TriangleSet after;
  EXPECT_GE(tree.GetTriangles(c, 0.0, after), 0);
  EXPECT_FALSE(after.Contains(t));
  ExpectTrianglesInStep(tree, *mesh);
}

// Bar splits, flips and vertex merges reach the trees as triangles whose
// corner changes vertex, plus added triangles and vertices; removals take
// triangles and vertices out. The trees built with 1 and with 4 workers stay
// equal throughout, and Update splits the leaves grown by the edits the same way.
TEST(KVXPolyMeshKDTreeParallel, TreesStayInStepThroughEdits) {
  MeshPtr mesh = kvxtest::Icosphere(3);
  // All four trees watch the same mesh at once, so each edit below reaches them in the same order
  // and their structures can be compared directly.
  KVXPolyMeshTriangleKDTree serial(*mesh), parallel(*mesh);
  KVXPolyMeshVertexKDTree vertices(*mesh), verticesParallel(*mesh);
  parallel.SetNumberOfWorkers(4);
  verticesParallel.SetNumberOfWorkers(4);
  ASSERT_GE(serial.Initialize(), 0);
  ASSERT_GE(parallel.Initialize(), 0);
  ASSERT_GE(vertices.Initialize(), 0);
  ASSERT_GE(verticesParallel.Initialize(), 0);
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ExpectTrianglesInStep(serial, *mesh);
    ExpectVerticesInStep(vertices, *mesh);
    ExpectVerticesInStep(verticesParallel, *mesh);
    // The parallel triangle tree is not checked against the mesh itself. It is covered by having
    // the same description as the serial one, which is.
    EXPECT_EQ(kdtest::Describe(serial.GetTree().GetRoot()), kdtest::Describe(parallel.GetTree().GetRoot()));
    EXPECT_EQ(kdtest::Describe(vertices.GetTree().GetRoot()), kdtest::Describe(verticesParallel.GetTree().GetRoot()));
  };
  check("initialized");

  std::mt19937 rng(5);
  // Draws indices until one is a live triangle, since removals and merges leave gaps, then takes
  // the bar from corner k to the next one; k = 2 gives v[2] and v[0]. It would loop for ever on a
  // mesh without triangles.
  const auto randomBar = [&](int& a, int& b) {
    for (;;) {
      const int t = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxTriangleIndex()));
      int v[3];
      if (!mesh->IsTriangle(t) || mesh->GetTriangle(t, v) < 0) continue;
      const int k = static_cast<int>(rng() % 3);
      a = v[k];
      b = v[(k + 1) % 3];
      return;
    }
  };
  for (int i = 0; i < 150; ++i) {
    int a, b, n;
    randomBar(a, b);
    ASSERT_EQ(mesh->SplitBar(a, b, n), KVX_S_OK);
  }
  check("split bars");
  // A flip may be refused, so only successes are counted and the number of attempts is capped at
  // 1000 to make sure that the loop ends.
  for (int i = 0, flipped = 0; flipped < 100 && i < 1000; ++i) {
    int a, b;
    randomBar(a, b);
    if (mesh->IsManifoldBar(a, b) && mesh->FlipBar(a, b) == KVX_S_OK) ++flipped;
  }
  check("flipped bars");
  for (int i = 0; i < 40; ++i) {
    int a, b;
    randomBar(a, b);
    ASSERT_EQ(mesh->MergeVertices(a, b), KVX_S_OK);
  }
  check("merged vertices");
  // The drawn index may belong to a triangle that is already gone, so again only real removals
  // count towards the 60.
  for (int i = 0, removed = 0; removed < 60 && i < 1000; ++i) {
    const int t = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxTriangleIndex()));
    if (mesh->IsTriangle(t) && mesh->RemoveTriangle(t, 1) == KVX_S_OK) ++removed;
  }
  check("removed triangles");
  EXPECT_GE(serial.Update(), 0);
  EXPECT_GE(parallel.Update(), 0);
  check("updated");
  // Edits set a leaf's touched flag and Update clears it, whether or not the leaf was split. No
  // flag may remain set in any leaf, including the new ones.
  for (const kdtest::LeafView& leaf : kdtest::Leaves(serial.GetTree().GetRoot(), kEverywhere))
    EXPECT_FALSE(leaf.parent->touched[leaf.side]);
}

// 60 triangles (twice the minimum delta) added to one leaf, 31 on one side of
// a bucket boundary and 30 on the other once the leaf's first triangle is
// counted, make Update split it; 58 added leave it a leaf with its touched
// flag cleared.
TEST(KVXPolyMeshKDTree, UpdateSplitsGrownLeaves) {
  for (int perCluster : {30, 29}) {
    SCOPED_TRACE(perCluster);
    MeshPtr mesh(KVXPolyMeshImpl::New());
    AddTriangle(*mesh, {1.0, 0, 0}, {1.05, 0, 0}, {1.0, 0.05, 0});
    KVXPolyMeshTriangleKDTree tree(*mesh);
    ASSERT_GE(tree.Initialize(), 0);
    // This pointer is used again after the additions and after Update, so the test also relies on
    // the root node staying in place while leaves under it grow or split.
    const KVXPolyTriangleKDTree<int>::Node* root = tree.GetTree().GetRoot();
    ASSERT_TRUE(root->IsLeaf(0) && root->IsLeaf(1));
    for (int i = 0; i < perCluster; ++i) {
      // The two clusters cover x from 1.1 to 1.2 and from 1.8 to 1.9. The gap between them is
      // where a cut can separate them without crossing a triangle.
      AddTriangle(*mesh, {1.1, 0.01 * i, 0}, {1.2, 0.01 * i, 0}, {1.1, 0.01 * i + 0.05, 0});
      AddTriangle(*mesh, {1.8, 0.01 * i, 0}, {1.9, 0.01 * i, 0}, {1.8, 0.01 * i + 0.05, 0});
    }
    // Both clusters lie on the same side of the root's cut. The first triangle alone may be filed
    // on either side, so a count above 1 tells which leaf received the clusters.
    const int side = root->child[1].leaf->count > 1 ? 1 : 0;
    // The first triangle counts too: 2 * 30 + 1 = 61 in the round that splits, 2 * 29 + 1 = 59 in
    // the round that does not.
    ASSERT_EQ(root->child[side].leaf->count, std::uint32_t(2 * perCluster + 1));
    EXPECT_TRUE(root->touched[side]);
    EXPECT_GE(tree.Update(), 0);
    EXPECT_FALSE(root->touched[side]);
    EXPECT_EQ(root->IsLeaf(side), perCluster < 30);
    ExpectTrianglesInStep(tree, *mesh);
  }
}

TEST(KVXPolyMeshKDTree, TriangleBelowAVertex) {
  MeshPtr mesh(KVXPolyMeshImpl::New());
  // A horizontal unit square of two triangles (diagonal from 1 to 3) at z = 0
  // and the same square, clockwise, at z = 0.5 over the left half only.
  const int s[4] = {AddVertex(*mesh, 0, 0, 0), AddVertex(*mesh, 1, 0, 0), AddVertex(*mesh, 1, 1, 0),
                    AddVertex(*mesh, 0, 1, 0)};
  int lower = 0, upper = 0, high = 0;
  ASSERT_EQ(mesh->AddTriangle(s[0], s[1], s[2], lower), KVX_S_OK);
  ASSERT_EQ(mesh->AddTriangle(s[0], s[2], s[3], upper), KVX_S_OK);
  // Seen from above, this triangle covers the points with 2x + y <= 1. So (0.1, 0.1), with 0.3,
  // has it underneath, while (0.25, 0.6), with 1.1, misses it and falls through to the square.
  const int h[3] = {AddVertex(*mesh, 0, 0, 0.5), AddVertex(*mesh, 0, 1, 0.5), AddVertex(*mesh, 0.5, 0, 0.5)};
  ASSERT_EQ(mesh->AddTriangle(h[0], h[1], h[2], high), KVX_S_OK);
  KVXPolyMeshTriangleKDTree tree(*mesh);
  ASSERT_GE(tree.Initialize(), 0);
  const KVXPolyExactArithmetic arithmetic;
  struct Case {
    KVXMathPoint p;
    KVXResult result;
    // Every triangle that is acceptable as the answer. A point over the diagonal lies on both
    // halves of the square, and the test does not fix which one wins.
    std::set<int> answers;
  };
  const Case cases[] = {
      {{0.75, 0.25, 1}, KVX_S_OK, {lower}},
      {{0.25, 0.6, 1}, KVX_S_OK, {upper}},
      {{0.1, 0.1, 1}, KVX_S_OK, {high}},    // the nearer of two going down
      {{0.1, 0.1, 0.3}, KVX_S_OK, {lower}},  // between the two
      {{0.7, 0.7, 1}, KVX_S_OK, {lower, upper}},  // over the diagonal: either
      {{0.75, 0.25, -1}, KVX_S_FALSE, {0}},  // below everything
      {{2, 2, 1}, KVX_S_FALSE, {0}},
      {{0.75, 0.25, 0}, KVX_S_OK, {lower}},  // on the plane counts as above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.GetX() << " " << c.p.GetY() << " " << c.p.GetZ());
    // The query takes a vertex index, so each point is first added to the mesh. It belongs to no
    // triangle and so does not change the answers of later cases.
    const int v = AddVertex(*mesh, c.p.GetX(), c.p.GetY(), c.p.GetZ());
    int below = -1;
    EXPECT_EQ(tree.GetTriangleBelow(arithmetic, v, below), c.result);
    EXPECT_TRUE(c.answers.count(below)) << below;
  }
  // A vertex of the square finds no triangle that has it as a corner.
  int below = -1;
  // This vertex is a corner of both lower and upper, and high does not reach over (1, 1), so no
  // candidate is left.
  EXPECT_EQ(tree.GetTriangleBelow(arithmetic, s[2], below), KVX_S_FALSE);
  EXPECT_EQ(below, 0);
  EXPECT_LT(tree.GetTriangleBelow(arithmetic, 9999, below), 0);
  EXPECT_EQ(below, 0);
}

// On a bumpy terrain of two layers, the tree's answer is the brute-force one
// over every triangle with the same predicates.
TEST(KVXPolyMeshKDTreeParallel, TriangleBelowAgainstBruteForce) {
  MeshPtr mesh = kvxtest::Grid(40, 4.0);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    mesh->GetVertexPosition(v, p);
    // Only z is changed. Seen from above the grid stays as it was, so its triangles do not fold
    // over each other.
    mesh->SetVertexPosition(v, KVXMathPoint(p.GetX(), p.GetY(), 0.3 * std::sin(3 * p.GetX()) * std::cos(2 * p.GetY())));
  }
  MeshPtr second = kvxtest::Grid(17, 2.0);
  // The second grid's vertices are appended in index order, so its vertex i becomes offset + i in
  // the first mesh. The triangles copied below rely on that numbering.
  const int offset = mesh->GetMaxVertexIndex();
  for (int v = 1; v <= second->GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    second->GetVertexPosition(v, p);
    AddVertex(*mesh, p.GetX() + 1, p.GetY() + 0.5, 0.2 + 0.1 * p.GetX());
  }
  for (int t = 1; t <= second->GetMaxTriangleIndex(); ++t) {
    int v[3], n;
    second->GetTriangle(t, v);
    mesh->AddTriangle(v[0] + offset, v[2] + offset, v[1] + offset, n);  // facing down
  }
  for (unsigned int workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    KVXPolyMeshTriangleKDTree tree(*mesh);
    tree.SetNumberOfWorkers(workers);
    ASSERT_GE(tree.Initialize(), 0);
    const KVXPolyExactArithmetic arithmetic;
    for (int q = 0; q < 200; ++q) {
      // Heights run from -0.5 to 0.7 while the terrain stays within -0.3 and 0.3, so some points
      // have nothing below them and others have both layers.
      const int v = AddVertex(*mesh, 4 * u(rng), 4 * u(rng), -0.5 + 1.2 * u(rng));
      KVXMathPoint p;
      mesh->GetVertexPosition(v, p);
      int expected = 0;
      KVXMathPoint kept[3];
      for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
        KVXMathPoint c[3];
        mesh->GetTrianglePositions(t, c);
        // The sign of o tells which way the triangle faces when seen from above. Multiplying the
        // other orientations by it makes the same test work for both layers; a vertical triangle
        // has o = 0 and is skipped.
        const int o = arithmetic.Orientation2D(c[0], c[1], c[2]);
        if (o == 0 || arithmetic.Orientation2D(c[2], c[0], p) * o < 0 ||
            arithmetic.Orientation2D(c[0], c[1], p) * o < 0 || arithmetic.Orientation2D(c[1], c[2], p) * o < 0 ||
            arithmetic.Orientation3D(c[0], c[1], c[2], p) * o < 0)
          continue;
        // A candidate replaces the kept one only when the comparison gives 1. On a tie, 0, the
        // triangle with the lower index stays.
        if (expected && arithmetic.CompareTrianglesAlongVerticalRay(p, kept, c) != 1) continue;
        expected = t;
        std::copy(c, c + 3, kept);
      }
      int below = -1;
      EXPECT_EQ(tree.GetTriangleBelow(arithmetic, v, below), expected ? KVX_S_OK : KVX_S_FALSE);
      if (below != expected) {
        // Ties (a point over a shared bar) may be settled either way.
        ASSERT_NE(below, 0);
        // A different index is accepted only if the vertical ray through p meets both triangles at
        // the same height, which the comparison reports as 0.
        KVXMathPoint c[3];
        mesh->GetTrianglePositions(below, c);
        EXPECT_EQ(arithmetic.CompareTrianglesAlongVerticalRay(p, kept, c), 0) << q;
      }
    }
  }
}

// --- Vertex wrapper ------------------------------------------------------------

TEST(KVXPolyMeshKDTree, SplittingInsertionOfAFullLeaf) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    // 59 vertices: the root's low leaf holds 30 of them.
    MeshPtr mesh(KVXPolyMeshImpl::New());
    for (int i = 0; i < 59; ++i) AddVertex(*mesh, shared && i < 30 ? 0.0 : double(i), 0, 0);
    KVXPolyMeshVertexKDTree tree(*mesh);
    ASSERT_GE(tree.Initialize(), 0);
    const KVXPolyVertexKDTree<int>::Node* root = tree.GetTree().GetRoot();
    ASSERT_TRUE(root->IsLeaf(0));
    ASSERT_EQ(root->child[0].leaf->count, 30u);
    // At 10.5 the leaf would hold 31 and is cut in two: 0 to 14 and the new vertex make 16, 15 to
    // 29 make 15. When the first 30 vertices all lie at x = 0, no cut can part them, so the leaf
    // grows to 31.
    const int v = AddVertex(*mesh, shared ? 0.0 : 10.5, 0, 0);
    if (shared) {
      ASSERT_TRUE(root->IsLeaf(0));
      EXPECT_EQ(root->child[0].leaf->count, 31u);
    } else {
      ASSERT_FALSE(root->IsLeaf(0));
      const KVXPolyVertexKDTree<int>::Node* low = root->child[0].node;
      ASSERT_TRUE(low->IsLeaf(0) && low->IsLeaf(1));
      EXPECT_EQ(low->child[0].leaf->count, 16u);
      EXPECT_EQ(low->child[1].leaf->count, 15u);
    }
    int closest = 0;
    EXPECT_EQ(tree.GetClosestVertexInSphere(KVXMathPoint(shared ? 0.0 : 10.5, 0, 0), 0.0, closest), KVX_S_OK);
    if (!shared) {
      // In the shared case any of the 31 coincident vertices may be returned, so the index is
      // checked only here.
      EXPECT_EQ(closest, v);
    }
    ExpectVerticesInStep(tree, *mesh);
  }
}

TEST(KVXPolyMeshKDTree, SphereQueries) {
  MeshPtr mesh = kvxtest::Icosphere(4);
  KVXPolyMeshVertexKDTree tree(*mesh);
  ASSERT_GE(tree.Initialize(), 0);
  // Nothing within the radius: 0, and the caller's value stays.
  int closest = -7;
  EXPECT_EQ(tree.GetClosestVertexInSphere(KVXMathPoint(0, 0, 0), 0.5, closest), KVX_S_OK);
  EXPECT_EQ(closest, -7);
  EXPECT_EQ(tree.GetClosestVertexInSphere(KVXMathPoint(0, 0, 0), -1.0, closest), KVX_E_INVALIDARG);
  // Squared distances: a vertex at distance 2 is reported with 4.
  const int far = AddVertex(*mesh, 5, 0, 0);
  // Starts with an invented entry to show that results are appended. The query ball reaches
  // exactly as far as the vertex at x = 5, so it also shows that the boundary is included.
  std::vector<std::pair<int, double>> found = {{-1, -1.0}};
  EXPECT_EQ(tree.GetVerticesInSphere(KVXMathPoint(7, 0, 0), 2.0, found), KVX_S_OK);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, -1);  // kept: the list is not emptied
  EXPECT_EQ(found[1].first, far);
  EXPECT_EQ(found[1].second, 4.0);
  KVXMathPoint p;

  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1.3, 1.3);
  for (int q = 0; q < 300; ++q) {
    const KVXMathPoint c(u(rng), u(rng), u(rng));
    const double radius = 0.02 + 0.3 * std::abs(u(rng));
    std::map<int, double> expected;
    double best = -1;
    for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) {
      mesh->GetVertexPosition(v, p);
      const double d2 = (p - c).SquareNorm();
      if (d2 <= radius * radius) {
        expected[v] = d2;
        if (best < 0 || d2 < best) best = d2;
      }
    }
    std::vector<std::pair<int, double>> inSphere;
    EXPECT_EQ(tree.GetVerticesInSphere(c, radius, inSphere), KVX_S_OK);
    const std::map<int, double> got(inSphere.begin(), inSphere.end());
    // The map drops repeated indices, so a vertex reported twice shows up as a difference in size.
    EXPECT_EQ(got.size(), inSphere.size());
    EXPECT_EQ(got, expected);
    int v = 0;
    EXPECT_EQ(tree.GetClosestVertexInSphere(c, radius, v), KVX_S_OK);
    if (best < 0) {
      EXPECT_EQ(v, 0);
    } else {
      ASSERT_NE(v, 0);
      mesh->GetVertexPosition(v, p);
      // Compares distances and not indices, since two vertices may be equally close to the centre.
      EXPECT_EQ((p - c).SquareNorm(), best);
    }
  }
}

}  // namespace

namespace {

// Queries from several threads at once (each walk keeps its own stack) give
// the answers of the same queries run one after the other.
TEST(KVXPolyMeshKDTreeParallel, ConcurrentQueriesAgreeWithSerialOnes) {
  MeshPtr mesh = kvxtest::Icosphere(4);
  KVXPolyMeshTriangleKDTree triangles(*mesh);
  KVXPolyMeshVertexKDTree vertices(*mesh);
  triangles.SetNumberOfWorkers(3);
  vertices.SetNumberOfWorkers(3);
  ASSERT_GE(triangles.Initialize(), 0);
  ASSERT_GE(vertices.Initialize(), 0);
  const KVXPolyExactArithmetic arithmetic;
  const int nbQueries = 400;
  const auto run = [&](int q) {
    std::vector<int> answer;
    KVXMathPoint c[3];
    // The factor 37 spreads successive queries over the mesh, and the remainder plus 1 keeps the
    // index between 1 and the maximum.
    mesh->GetTrianglePositions(1 + (q * 37) % mesh->GetMaxTriangleIndex(), c);
    TriangleSet set;
    triangles.GetTriangles(c, 0.05, set);
    answer.assign(set.begin(), set.end());
    // Only the triangles are sorted. The vertices appended afterwards keep the order in which the
    // tree gave them, so that order has to be repeatable too.
    std::sort(answer.begin(), answer.end());
    std::vector<std::pair<int, double>> near;
    vertices.GetVerticesInSphere(c[0], 0.1, near);
    for (auto [v, d2] : near) answer.push_back(v);
    int closest = 0, below = 0;
    vertices.GetClosestVertexInSphere(c[1] + KVXMathVector(0.01, 0, 0), 1.0, closest);
    triangles.GetTriangleBelow(arithmetic, 1 + q % mesh->GetMaxVertexIndex(), below);
    answer.push_back(closest);
    answer.push_back(below);
    return answer;
  };
  // Both lists have their full size before any thread starts, so each thread writes to its own
  // elements and nothing is reallocated meanwhile.
  std::vector<std::vector<int>> serial(nbQueries), parallel(nbQueries);
  for (int q = 0; q < nbQueries; ++q) serial[q] = run(q);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      // Thread k answers queries k, k + 4, k + 8 and so on. It holds k by value, because the loop
      // variable changes while the thread runs.
      for (int q = k; q < nbQueries; q += 4) parallel[q] = run(q);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace

namespace {

// FNV-1a of a tree's description (axes, cuts, leaf slots in order).
unsigned long long TreeHash(const kdtest::Node* iRoot) {
  unsigned long long h = 1469598103934665603ull;
  for (const char c : kdtest::Describe(iRoot)) {
    // Without the cast a negative char would be sign-extended and flip the upper bits of h, making
    // the hash depend on whether char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The vertex tree's nodes and leaf slots, recorded from the build that sorted
// each node's points whole: the slot order decides which vertex answers on
// ties, so a faster build must give the same tree. Real meshes, and lattices
// and boxes whose points share coordinates along every axis.
TEST(KVXPolyMeshVertexKDTree, BuiltTreesArePinned) {
  struct Case {
    const char* name;
    unsigned int leaf;
    unsigned long long expected;
  };
  const std::vector<Case> cases = {
      {"fandisk_large.off", 30, 0x43806f218a8d6dbcull},
      {"npm_bunny.off", 30, 0xe5ee86021fd107bull},
      {"npm_bunny.off", 4, 0x506a1502adcad672ull},
      {"lattice 14 x 3 copies", 30, 0x5471b003f1a1c347ull},
      {"lattice 9", 1, 0xd9bd27143a5d6aeaull},
      {"box 24", 30, 0xb5fdc79590be95e8ull},
      {"box 24", 7, 0x286fa0357c2e36f2ull},
      {"icosphere 5", 30, 0xb55645e36d499a76ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " leaf " + std::to_string(c.leaf));
    // A std::string, so that the comparisons below look at the text; comparing c.name with a
    // literal would compare pointers.
    const std::string name = c.name;
    kvxtest::MeshPtr mesh;
    if (name == "lattice 14 x 3 copies")
      mesh = kvxtest::Lattice(14, 3, 5);
    else if (name == "lattice 9")
      mesh = kvxtest::Lattice(9);
    else if (name == "box 24")
      mesh = kvxtest::Box(24, 24, 24);
    else if (name == "icosphere 5")
      mesh = kvxtest::Icosphere(5);
    else
      mesh = kvxtest::ReadDataMesh(c.name);
    ASSERT_TRUE(mesh);
    // Both worker counts are held to the same hash, so the number of workers may affect neither
    // the cuts nor the slot order.
    for (unsigned int workers : {1u, 4u}) {
      SCOPED_TRACE(workers);
      KVXPolyMeshVertexKDTree tree(*mesh);
      tree.SetMaxNumberOfVerticesInLeaf(c.leaf);
      tree.SetNumberOfWorkers(workers);
      ASSERT_GE(tree.Initialize(), 0);
      // On failure the actual hash is printed in hexadecimal, the form used in the table above.
      EXPECT_EQ(TreeHash(tree.GetTree().GetRoot()), c.expected) << std::hex << TreeHash(tree.GetTree().GetRoot());
    }
  }
}

}  // namespace
