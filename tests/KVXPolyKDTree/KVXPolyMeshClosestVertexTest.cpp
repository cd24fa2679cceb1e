#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KVXPolyFinitePositions.h"
#include "KVXPolyMeshVertexKDTree.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyLeafNearest.h"
#include "internal/KVXPolySideBoxDistances.h"
#include "internal/KVXPolyLeafSlab.h"

namespace {

using kvxtest::MeshPtr;
using Node = KVXPolyVertexKDTree<int>::Node;
const double kInfinity = std::numeric_limits<double>::infinity();

// The closest-vertex search as a plain sphere walk: every node checks the
// sides its cut leaves within the current radius, low side before high side
// (a high leaf beside a low node first), leaf slots in order, and a vertex at
// most the current radius away replaces the answer and shrinks the radius.
// The fast search must give its answers.
class SphereWalk {
 public:
  SphereWalk(const KVXIPolyMesh& iMesh, const KVXMathPoint& iCentre, double iRadius)
      : _mesh(iMesh), _centre(iCentre), _radius(iRadius) {}

  // (result, vertex) as the wrapper gives them, the vertex starting at iStart.
  std::pair<KVXResult, int> Run(const Node* iRoot, int iStart) {
    _vertex = iStart;
    if (!iRoot) return {KVX_S_FALSE, iStart};
    Walk(*iRoot);
    return {_visited ? KVX_S_OK : KVX_S_FALSE, _vertex};
  }
  // The vertices within the radius (which then stays), in walk order.
  std::vector<int> Collect(const Node* iRoot) {
    _collect = true;
    if (iRoot) Walk(*iRoot);
    return _collected;
  }

 private:
  static bool Safe(double iSquare) { return iSquare > 1e-300 && iSquare < 1e300; }

  void Leaf(const Node& iNode, int iSide) {
    _visited = true;
    const KVXPolyVertexKDTree<int>::Leaf* leaf = iNode.child[iSide].leaf;
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
      KVXMathPoint p;
      if (_mesh.GetVertexPosition(leaf->Slots()[i], p) < 0) continue;
      const double dx = p.GetX() - _centre.GetX(), dy = p.GetY() - _centre.GetY(), dz = p.GetZ() - _centre.GetZ();
      const double d2 = dx * dx + dy * dy + dz * dz, r2 = _radius * _radius;
      const bool in = Safe(d2) && Safe(r2) ? d2 <= r2 : KVXPolyRobustDistance(p, _centre) <= _radius;
      if (!in) continue;
      if (_collect) {
        _collected.push_back(leaf->Slots()[i]);
        continue;
      }
      _radius = Safe(d2) ? std::sqrt(d2) : KVXPolyRobustDistance(p, _centre);
      _vertex = leaf->Slots()[i];
    }
  }

  void Walk(const Node& iNode) {
    const double c = _centre[iNode.axis];
    const bool low = iNode.cut > c - _radius, high = c + _radius >= iNode.cut;
    if (low != high) {
      const int side = low ? 0 : 1;
      if (iNode.IsLeaf(side)) {
        Leaf(iNode, side);
      } else {
        Walk(*iNode.child[side].node);
      }
    } else if (low) {
      if (!iNode.IsLeaf(0)) {
        if (iNode.IsLeaf(1)) Leaf(iNode, 1);
        Walk(*iNode.child[0].node);
        if (!iNode.IsLeaf(1)) Walk(*iNode.child[1].node);
      } else {
        Leaf(iNode, 0);
        if (iNode.IsLeaf(1)) {
          Leaf(iNode, 1);
        } else {
          Walk(*iNode.child[1].node);
        }
      }
    }
  }

  const KVXIPolyMesh& _mesh;
  KVXMathPoint _centre;
  double _radius;
  int _vertex = 0;
  bool _visited = false;
  bool _collect = false;
  std::vector<int> _collected;
};

// Every query against the plain walk, on the concrete mesh and through the
// interface of a mesh that only forwards to it; with a small radius, the list
// of the vertices in the sphere too, in walk order.
void MakeQueryCopy(KVXPolyMeshVertexKDTree& ioTree, const KVXIPolyMesh& iMesh);

// With iFromCopy, both trees answer from their compact copies (made first by
// queries, kept all through).
void ExpectSameAnswers(const MeshPtr& iMesh, unsigned int iLeafSize, const std::vector<KVXMathPoint>& iQueries,
                       const std::vector<double>& iRadii, bool iFromCopy = false) {
  iMesh->AddRef();
  kvxtest::ForwardingMesh forwarding{MeshPtr(iMesh.get())};
  KVXPolyMeshVertexKDTree concrete(*iMesh), viaInterface(forwarding);
  for (KVXPolyMeshVertexKDTree* tree : {&concrete, &viaInterface}) {
    tree->SetMaxNumberOfVerticesInLeaf(iLeafSize);
    ASSERT_GE(tree->Initialize(), 0);
    if (iFromCopy) {
      MakeQueryCopy(*tree, *iMesh);
      ASSERT_TRUE(tree->HasQueryCopy());
    }
  }
  // Both trees are built from the same points in the same order: one walk
  // gives the answers of both.
  const Node* root = concrete.GetTree().GetRoot();
  int mismatches = 0;
  for (double radius : iRadii) {
    for (const KVXMathPoint& q : iQueries) {
      const auto expected = SphereWalk(*iMesh, q, radius).Run(root, -3);
      const std::vector<int> inSphere =
          radius < 50.0 ? SphereWalk(*iMesh, q, radius).Collect(root) : std::vector<int>();
      for (const KVXPolyMeshVertexKDTree* tree : {&concrete, &viaInterface}) {
        const char* path = tree == &concrete ? "concrete mesh" : "interface";
        int vertex = -3;
        const KVXResult result = tree->GetClosestVertexInSphere(q, radius, vertex);
        if ((result != expected.first || vertex != expected.second) && ++mismatches <= 5)
          ADD_FAILURE() << path << ", query (" << q.GetX() << ", " << q.GetY() << ", " << q.GetZ() << ") radius "
                        << radius << ": " << vertex << " (" << result << "), walk " << expected.second << " ("
                        << expected.first << ")";
        if (radius >= 50.0) continue;
        std::vector<std::pair<int, double>> found;
        tree->GetVerticesInSphere(q, radius, found);
        std::vector<int> listed;
        for (const auto& [v, d2] : found) listed.push_back(v);
        if (listed != inSphere && ++mismatches <= 5)
          ADD_FAILURE() << path << ": the sphere of radius " << radius << " lists other vertices or another order";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  if (iFromCopy) {
    EXPECT_TRUE(concrete.HasQueryCopy());
    EXPECT_TRUE(viaInterface.HasQueryCopy());
  }
}

std::vector<KVXMathPoint> VertexPositions(const KVXIPolyMesh& iMesh) {
  std::vector<KVXMathPoint> points;
  for (int v = 1; v <= iMesh.GetMaxVertexIndex(); ++v) {
    KVXMathPoint p;
    if (iMesh.GetVertexPosition(v, p) >= 0) points.push_back(p);
  }
  return points;
}

// Random points in the mesh's box grown by half its size on every side.
std::vector<KVXMathPoint> RandomPoints(const KVXIPolyMesh& iMesh, int iCount, unsigned iSeed) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathPoint lo = box.GetMin(), hi = box.GetMax();
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> u(-0.5, 1.5);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < iCount; ++i) {
    KVXMathPoint p;
    for (int a = 0; a < 3; ++a) p[a] = lo[a] + u(rng) * (hi[a] - lo[a]);
    points.push_back(p);
  }
  return points;
}

TEST(KVXPolyMeshClosestVertex, RealMeshesAnswerAsTheSphereWalk) {
  for (const char* name :
       {"fandisk_large.off", "elephant-with-holes.off", "mech-holes-shark.off", "npm_bunny.off", "assimp_spider.stl"}) {
    SCOPED_TRACE(name);
    const MeshPtr mesh = kvxtest::ReadDataMesh(name);
    ASSERT_TRUE(mesh);
    std::vector<KVXMathPoint> queries = VertexPositions(*mesh);
    const std::vector<KVXMathPoint> random = RandomPoints(*mesh, 3000, 7);
    queries.insert(queries.end(), random.begin(), random.end());
    KVXMathBox box;
    mesh->GetBoundingBox(box);
    const double size = (box.GetMax() - box.GetMin()).Norm();
    ExpectSameAnswers(mesh, 30, queries, {kInfinity, 0.01 * size, 0.0});
  }
}

// Lattices: every query at a cell centre, a bar middle or a lattice point has
// several vertices at exactly the same distance, and shared positions put
// copies of a point in one leaf.
TEST(KVXPolyMeshClosestVertex, LatticeTiesAnswerAsTheSphereWalk) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    unsigned int leafSize;
  };
  const Case cases[] = {
      {"lattice 9^3", kvxtest::Lattice(9), 30},
      {"lattice 9^3, small leaves", kvxtest::Lattice(9), 2},
      {"lattice 6^3, three copies shuffled", kvxtest::Lattice(6, 3, 5), 4},
      {"lattice 7^3 shuffled", kvxtest::Lattice(7, 1, 11), 30},
      {"grid 20", kvxtest::Grid(20, 20.0), 3},
      {"box 6x6x6", kvxtest::Box(6, 6, 6, {0, 0, 0}, {6, 6, 6}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    std::vector<KVXMathPoint> queries;
    for (int z = -2; z <= 21; ++z)
      for (int y = -2; y <= 21; ++y)
        for (int x = -2; x <= 21; ++x) {
          if (z > 9 && (x > 2 || y > 2)) continue;
          queries.emplace_back(0.5 * x, 0.5 * y, 0.5 * z);
        }
    ExpectSameAnswers(c.mesh, c.leafSize, queries, {kInfinity, 100.0, 1.0, 0.5, 0.0});
  }
}

// Vertices added after the build (leaves split as they fill) and removed ones
// are answered as the walk over the tree kept in step gives them; a removed
// vertex is never an answer.
TEST(KVXPolyMeshClosestVertex, EditedTreesAnswerAsTheSphereWalk) {
  const MeshPtr mesh = kvxtest::Lattice(6, 2, 3);
  KVXPolyMeshVertexKDTree tree(*mesh);
  tree.SetMaxNumberOfVerticesInLeaf(6);
  ASSERT_GE(tree.Initialize(), 0);
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> cell(0, 10);
  for (int i = 0; i < 400; ++i) {
    int v = 0;
    ASSERT_EQ(mesh->AddVertex(KVXMathPoint(0.5 * cell(rng), 0.5 * cell(rng), 0.5 * cell(rng)), v), KVX_S_OK);
  }
  for (int v = 3; v <= mesh->GetMaxVertexIndex(); v += 7) ASSERT_EQ(mesh->RemoveVertex(v), KVX_S_OK);
  std::vector<KVXMathPoint> queries = RandomPoints(*mesh, 2000, 9);
  for (int i = 0; i < 2000; ++i) queries.emplace_back(0.25 * cell(rng), 0.25 * cell(rng), 0.5 * cell(rng));
  for (double radius : {kInfinity, 2.0, 0.0}) {
    for (const KVXMathPoint& q : queries) {
      int vertex = 0;
      const KVXResult result = tree.GetClosestVertexInSphere(q, radius, vertex);
      const auto expected = SphereWalk(*mesh, q, radius).Run(tree.GetTree().GetRoot(), 0);
      ASSERT_EQ(std::make_pair(result, vertex), expected) << q.GetX() << " " << q.GetY() << " " << q.GetZ();
      if (vertex != 0) {
        EXPECT_TRUE(mesh->IsVertex(vertex));
      }
    }
  }
}

}  // namespace

namespace {

// Points far outside the mesh's box (up to ten times its size away) and points
// just off the vertices (within a thousandth of the box's size), where the
// search's bounds sit close to the answer's distance.
std::vector<KVXMathPoint> FarAndNearPoints(const KVXIPolyMesh& iMesh, int iCount, unsigned iSeed) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  const KVXMathPoint lo = box.GetMin(), hi = box.GetMax();
  const double size = (hi - lo).Norm();
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> far(-10.0, 11.0), jitter(-1e-3, 1e-3);
  const std::vector<KVXMathPoint> vertices = VertexPositions(iMesh);
  std::vector<KVXMathPoint> points;
  for (int i = 0; i < iCount; ++i) {
    KVXMathPoint p;
    for (int a = 0; a < 3; ++a) p[a] = lo[a] + far(rng) * (hi[a] - lo[a]);
    points.push_back(p);
    KVXMathPoint q = vertices[rng() % vertices.size()];
    for (int a = 0; a < 3; ++a) q[a] += jitter(rng) * size;
    points.push_back(q);
  }
  return points;
}

TEST(KVXPolyMeshClosestVertex, FarAndNearPointsAnswerAsTheSphereWalk) {
  struct Case {
    const char* name;
    unsigned int leafSize;
  };
  for (const Case& c : {Case{"fandisk_large.off", 30}, Case{"npm_bunny.off", 4}, Case{"elephant-with-holes.off", 1}}) {
    SCOPED_TRACE(c.name);
    const MeshPtr mesh = kvxtest::ReadDataMesh(c.name);
    ASSERT_TRUE(mesh);
    ExpectSameAnswers(mesh, c.leafSize, FarAndNearPoints(*mesh, 1500, 13), {kInfinity, 1e300});
  }
}

// Queries between the edits: every added vertex (leaves splitting as they
// fill, boxes growing on the way) and every removal is followed by queries
// that must find what the walk over the tree kept in step finds, added
// vertices far outside the first ones included.
TEST(KVXPolyMeshClosestVertex, QueriesBetweenEditsAnswerAsTheSphereWalk) {
  const MeshPtr mesh = kvxtest::Lattice(5, 2, 7);
  KVXPolyMeshVertexKDTree tree(*mesh);
  tree.SetMaxNumberOfVerticesInLeaf(3);
  ASSERT_GE(tree.Initialize(), 0);
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> cell(-8, 16);
  std::uniform_real_distribution<double> u(-10.0, 20.0);
  for (int step = 0; step < 300; ++step) {
    if (step % 5 == 4) {
      const int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxVertexIndex()));
      if (mesh->IsVertex(v)) {
        ASSERT_EQ(mesh->RemoveVertex(v), KVX_S_OK);
      }
    } else {
      int v = 0;
      ASSERT_EQ(mesh->AddVertex(KVXMathPoint(0.5 * cell(rng), 0.5 * cell(rng), 0.5 * cell(rng)), v), KVX_S_OK);
    }
    for (int k = 0; k < 8; ++k) {
      const KVXMathPoint q = k % 2 ? KVXMathPoint(u(rng), u(rng), u(rng))
                                   : KVXMathPoint(0.25 * cell(rng), 0.25 * cell(rng), 0.25 * cell(rng));
      int vertex = 0;
      const KVXResult result = tree.GetClosestVertexInSphere(q, kInfinity, vertex);
      const auto expected = SphereWalk(*mesh, q, kInfinity).Run(tree.GetTree().GetRoot(), 0);
      ASSERT_EQ(std::make_pair(result, vertex), expected)
          << "step " << step << ": " << q.GetX() << " " << q.GetY() << " " << q.GetZ();
    }
  }
}

}  // namespace

namespace {

// Queries may run on several threads at once: four threads sharing one tree
// (each with its own walk stacks) answer as one thread does.
TEST(KVXPolyMeshClosestVertexParallel, QueriesOnFourThreadsAnswerAsOnOne) {
  const MeshPtr mesh = kvxtest::ReadDataMesh("npm_bunny.off");
  ASSERT_TRUE(mesh);
  KVXPolyMeshVertexKDTree tree(*mesh);
  ASSERT_GE(tree.Initialize(), 0);
  std::vector<KVXMathPoint> queries = RandomPoints(*mesh, 2000, 17);
  const std::vector<KVXMathPoint> farAndNear = FarAndNearPoints(*mesh, 1000, 19);
  queries.insert(queries.end(), farAndNear.begin(), farAndNear.end());
  std::vector<int> serial(queries.size(), 0);
  for (std::size_t i = 0; i < queries.size(); ++i) tree.GetClosestVertexInSphere(queries[i], kInfinity, serial[i]);
  std::vector<int> parallel(queries.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < queries.size(); i += 4)
        tree.GetClosestVertexInSphere(queries[i], kInfinity, parallel[i]);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace

namespace {

// Queries at random points of the mesh's box until the tree answers from its
// compact copy (each answer checked against the plain walk on the way).
void MakeQueryCopy(KVXPolyMeshVertexKDTree& ioTree, const KVXIPolyMesh& iMesh) {
  const std::vector<KVXMathPoint> points = RandomPoints(iMesh, 256, 29);
  for (std::size_t i = 0; !ioTree.HasQueryCopy() && i < 200000; ++i) {
    const KVXMathPoint& q = points[i % points.size()];
    int vertex = 0;
    const KVXResult result = ioTree.GetClosestVertexInSphere(q, kInfinity, vertex);
    const auto expected = SphereWalk(iMesh, q, kInfinity).Run(ioTree.GetTree().GetRoot(), 0);
    ASSERT_EQ(std::make_pair(result, vertex), expected) << "before the copy: " << q.GetX() << " " << q.GetY();
  }
}

// The copy answers as the walk over the tree: every vertex, points in and
// around the box, far outside it and just off the vertices, leaves of one,
// four and thirty vertices, on the concrete mesh and through the interface.
TEST(KVXPolyMeshClosestVertexCopy, RealMeshesAnswerAsTheSphereWalk) {
  struct Case {
    const char* name;
    unsigned int leafSize;
  };
  for (const Case& c : {Case{"fandisk_large.off", 30}, Case{"npm_bunny.off", 4}, Case{"elephant-with-holes.off", 1},
                        Case{"mech-holes-shark.off", 30}, Case{"assimp_spider.stl", 4}}) {
    SCOPED_TRACE(c.name);
    const MeshPtr mesh = kvxtest::ReadDataMesh(c.name);
    ASSERT_TRUE(mesh);
    std::vector<KVXMathPoint> queries = VertexPositions(*mesh);
    const std::vector<KVXMathPoint> random = RandomPoints(*mesh, 2000, 31);
    const std::vector<KVXMathPoint> farAndNear = FarAndNearPoints(*mesh, 1000, 37);
    queries.insert(queries.end(), random.begin(), random.end());
    queries.insert(queries.end(), farAndNear.begin(), farAndNear.end());
    KVXMathBox box;
    mesh->GetBoundingBox(box);
    const double size = (box.GetMax() - box.GetMin()).Norm();
    ExpectSameAnswers(mesh, c.leafSize, queries, {kInfinity, 1e300, 0.01 * size, 0.0}, true);
  }
}

// Lattices from the copy: ties at every query, copies of a point in one leaf.
TEST(KVXPolyMeshClosestVertexCopy, LatticeTiesAnswerAsTheSphereWalk) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    unsigned int leafSize;
  };
  const Case cases[] = {
      {"lattice 9^3", kvxtest::Lattice(9), 30},
      {"lattice 9^3, leaves of one", kvxtest::Lattice(9), 1},
      {"lattice 6^3, three copies shuffled", kvxtest::Lattice(6, 3, 5), 4},
      {"lattice 7^3 shuffled", kvxtest::Lattice(7, 1, 11), 30},
      {"box 6x6x6", kvxtest::Box(6, 6, 6, {0, 0, 0}, {6, 6, 6}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    std::vector<KVXMathPoint> queries;
    for (int z = -2; z <= 21; ++z)
      for (int y = -2; y <= 21; ++y)
        for (int x = -2; x <= 21; ++x) {
          if (z > 9 && (x > 2 || y > 2)) continue;
          queries.emplace_back(0.5 * x, 0.5 * y, 0.5 * z);
        }
    // Centres the copy leaves to the walk over the tree itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    queries.emplace_back(nan, 1.0, 1.0);
    queries.emplace_back(kInfinity, 1.0, 1.0);
    queries.emplace_back(1e300, -1e300, 1.0);
    ExpectSameAnswers(c.mesh, c.leafSize, queries, {kInfinity, 100.0, 1.0, 0.5, 0.0}, true);
  }
}

// Every edit drops the copy (added vertices, leaves splitting as they fill,
// removed vertices): the next answers come from the tree kept in step, and
// the copy made again from it holds the added vertices and not the removed.
TEST(KVXPolyMeshClosestVertexCopy, EditsDropTheCopyAndItIsMadeAgain) {
  for (const bool viaInterface : {false, true}) {
    SCOPED_TRACE(viaInterface ? "interface" : "concrete mesh");
    const MeshPtr mesh = kvxtest::Lattice(6, 2, 3);
    mesh->AddRef();
    kvxtest::ForwardingMesh forwarding{MeshPtr(mesh.get())};
    KVXIPolyMesh& edited = viaInterface ? static_cast<KVXIPolyMesh&>(forwarding) : *mesh;
    KVXPolyMeshVertexKDTree tree(edited);
    tree.SetMaxNumberOfVerticesInLeaf(4);
    ASSERT_GE(tree.Initialize(), 0);
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> cell(-6, 16);
    const auto expectWalkAnswers = [&](const KVXMathPoint& iAt) {
      std::vector<KVXMathPoint> queries = RandomPoints(*mesh, 60, static_cast<unsigned>(rng()));
      queries.push_back(iAt);
      for (const KVXMathPoint& q : queries)
        for (double radius : {kInfinity, 1.0, 0.0}) {
          int vertex = 0;
          const KVXResult result = tree.GetClosestVertexInSphere(q, radius, vertex);
          ASSERT_EQ(std::make_pair(result, vertex), SphereWalk(*mesh, q, radius).Run(tree.GetTree().GetRoot(), 0))
              << q.GetX() << " " << q.GetY() << " " << q.GetZ() << " radius " << radius;
        }
    };
    for (int step = 0; step < 60; ++step) {
      MakeQueryCopy(tree, *mesh);
      ASSERT_TRUE(tree.HasQueryCopy());
      KVXMathPoint at(0.5 * cell(rng), 0.5 * cell(rng), 0.5 * cell(rng));
      int removed = 0;
      if (step % 3 == 2) {
        do {
          removed = 1 + static_cast<int>(rng() % static_cast<unsigned>(mesh->GetMaxVertexIndex()));
        } while (!mesh->IsVertex(removed));
        mesh->GetVertexPosition(removed, at);
        ASSERT_EQ(edited.RemoveVertex(removed), KVX_S_OK);
      } else {
        int added = 0;
        ASSERT_EQ(edited.AddVertex(at, added), KVX_S_OK);
      }
      EXPECT_FALSE(tree.HasQueryCopy());
      expectWalkAnswers(at);
      MakeQueryCopy(tree, *mesh);
      ASSERT_TRUE(tree.HasQueryCopy());
      expectWalkAnswers(at);
      if (removed != 0) {
        int vertex = 0;
        tree.GetClosestVertexInSphere(at, kInfinity, vertex);
        EXPECT_NE(vertex, removed);
      }
    }
  }
}

}  // namespace

namespace {

// Four threads query one tree from its first query on: one of them makes the
// copy while the others go on over the tree, and every answer is the walk's;
// then an edit drops the copy and the threads go through it again.
TEST(KVXPolyMeshClosestVertexCopyParallel, FourThreadsAnswerAsTheWalkWhileTheCopyIsMade) {
  const MeshPtr mesh = kvxtest::ReadDataMesh("npm_bunny.off");
  ASSERT_TRUE(mesh);
  KVXPolyMeshVertexKDTree tree(*mesh);
  ASSERT_GE(tree.Initialize(), 0);
  std::vector<KVXMathPoint> queries = RandomPoints(*mesh, 3000, 43);
  const std::vector<KVXMathPoint> farAndNear = FarAndNearPoints(*mesh, 1500, 47);
  queries.insert(queries.end(), farAndNear.begin(), farAndNear.end());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(tree.HasQueryCopy());
    std::vector<int> expected(queries.size(), 0);
    for (std::size_t i = 0; i < queries.size(); ++i)
      expected[i] = SphereWalk(*mesh, queries[i], kInfinity).Run(tree.GetTree().GetRoot(), 0).second;
    std::vector<int> parallel(queries.size(), 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < 4) {
        }
        for (std::size_t i = t; i < queries.size(); i += 4)
          tree.GetClosestVertexInSphere(queries[i], kInfinity, parallel[i]);
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(parallel, expected);
    EXPECT_TRUE(tree.HasQueryCopy());
    KVXMathBox box;
    mesh->GetBoundingBox(box);
    int added = 0;
    ASSERT_EQ(mesh->AddVertex(box.GetMax() + (box.GetMax() - box.GetMin()) * 0.25, added), KVX_S_OK);
  }
}

// The smallest square of a leaf two vertices at a time against the plain loop,
// bit for bit: odd and even counts, ties, NaN, infinite and huge or tiny
// coordinates (squares overflowing or underflowing), negative zeros.
TEST(KVXPolyMeshClosestVertexLeaf, SmallestSquareIsThePlainLoops) {
  const auto plain = [](const std::vector<double>& iXyz, std::size_t iCount, const double iCentre[3]) {
    double nearest = kInfinity;
    for (std::size_t k = 0; k < iCount; ++k) {
      const double dx = iXyz[k] - iCentre[0], dy = iXyz[iCount + k] - iCentre[1], dz = iXyz[2 * iCount + k] - iCentre[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      nearest = d2 < nearest ? d2 : nearest;
    }
    return nearest;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e300, -1e300, 1e-300, 3e-170, nan, kInfinity, -kInfinity, 0.5};
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (std::size_t n = 0; n <= 33; ++n) {
    for (int kind = 0; kind < 4; ++kind) {  // random, lattice ties, with specials, all NaN but one
      for (int round = 0; round < 50; ++round) {
        std::vector<double> xyz(3 * n);
        for (double& c : xyz) {
          if (kind == 1) c = static_cast<double>(static_cast<int>(rng() % 3u)) * 0.25;
          else if (kind == 2 && rng() % 3u == 0) c = specials[rng() % std::size(specials)];
          else if (kind == 3) c = nan;
          else c = u(rng);
        }
        if (kind == 3 && n > 0) {
          const std::size_t k = rng() % n;
          xyz[k] = u(rng), xyz[n + k] = u(rng), xyz[2 * n + k] = u(rng);
        }
        double centre[3] = {u(rng), u(rng), u(rng)};
        if (kind == 2 && round % 5 == 0) centre[round % 3] = specials[rng() % 8u];
        const double expected = plain(xyz, n, centre);
        const double got = PolyVertexKDTree::SmallestSquareInLeaf(xyz.data(), xyz.data() + n, xyz.data() + 2 * n, n, centre);
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &expected, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        ASSERT_EQ(a, b) << n << " vertices, kind " << kind << ", round " << round;
      }
    }
  }
}

// Both sides' box distances at once against the scalar distance of each side,
// bit for bit: boxes around, beside and far from the centre, flat and point
// boxes, empty and open ones, huge and tiny gaps.
TEST(KVXPolyMeshClosestVertexLeaf, BothSideBoxDistancesAreTheScalarOnes) {
  const float inf = std::numeric_limits<float>::infinity();
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  const double scales[] = {1.0, 1e-20, 1e30, 1e-160};
  for (int round = 0; round < 20000; ++round) {
    const double scale = scales[round % 4];
    float lo[2][3], hi[2][3];
    for (int side = 0; side < 2; ++side) {
      const int kind = static_cast<int>(rng() % 6u);  // 0-2 plain, 3 flat, 4 empty, 5 open
      for (int a = 0; a < 3; ++a) {
        float p = static_cast<float>(u(rng) * scale), q = static_cast<float>(u(rng) * scale);
        if (kind == 3 && a == static_cast<int>(rng() % 3u)) q = p;
        lo[side][a] = std::min(p, q);
        hi[side][a] = std::max(p, q);
        if (kind == 4) lo[side][a] = inf, hi[side][a] = -inf;
        if (kind == 5) lo[side][a] = -inf, hi[side][a] = inf;
      }
    }
    double centre[3];
    for (double& c : centre) c = u(rng) * scale;
    if (round % 7 == 0) centre[rng() % 3u] = lo[rng() % 2u][rng() % 3u];
    if (round % 11 == 0) centre[rng() % 3u] = 1e200;
    double both[2];
    PolyVertexKDTree::SideBoxDistances2(lo, hi, centre, both);
    for (int side = 0; side < 2; ++side) {
      const double expected = PolyVertexKDTree::SideBoxDistance2(lo[side], hi[side], centre);
      std::uint64_t a = 0, b = 0;
      std::memcpy(&a, &expected, sizeof a);
      std::memcpy(&b, &both[side], sizeof b);
      ASSERT_EQ(a, b) << "round " << round << ", side " << side;
    }
  }
}

// The vertices a leaf hands over at a radius of 0 (squares not above a bound,
// NaN ones included) against the plain loop: the same vertices in the same
// order with the same squares, bit for bit.
TEST(KVXPolyMeshClosestVertexLeaf, SquaresNotAboveABoundAreThePlainLoops) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0, -0.0, 1e-150, -1e-150, 1e-146, 1e-300, nan, kInfinity, 1e300};
  std::mt19937 rng(47);
  for (std::size_t n = 0; n <= 33; ++n) {
    for (int round = 0; round < 200; ++round) {
      // Coordinates at the centre, a hair away or far, so that squares fall on
      // both sides of the bound.
      const double centre[3] = {0.0, 0.0, 0.0};
      std::vector<double> xyz(3 * n);
      for (double& c : xyz) c = rng() % 2u ? specials[rng() % std::size(specials)] : 0.0;
      const double bound = round % 2 ? 1e-290 : 1e-292;
      std::vector<std::pair<std::size_t, std::uint64_t>> expected, got;
      const auto bits = [](double iValue) {
        std::uint64_t b = 0;
        std::memcpy(&b, &iValue, sizeof b);
        return b;
      };
      for (std::size_t k = 0; k < n; ++k) {
        const double dx = xyz[k] - centre[0], dy = xyz[n + k] - centre[1], dz = xyz[2 * n + k] - centre[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 > bound)) expected.emplace_back(k, bits(d2));
      }
      PolyVertexKDTree::ForSquaresNotAbove(xyz.data(), xyz.data() + n, xyz.data() + 2 * n, n, centre, bound,
                                           [&](std::size_t k, double d2) { got.emplace_back(k, bits(d2)); });
      ASSERT_EQ(expected, got) << n << " vertices, round " << round;
    }
  }
}

}  // namespace

namespace {

// A leaf's slab rules its vertices out only when every square is above the
// limit: leaves of every size cut from real meshes (thin slabs) and from tie
// lattices (thick ones), with copies of a point, huge and tiny spreads and
// coordinates that are not finite, against centres in, beside and far from
// them and limits just below, at and above the smallest square.
TEST(KVXPolyMeshClosestVertexLeaf, SlabsRuleOutOnlyLeavesWhoseSquaresAreAboveTheLimit) {
  std::vector<std::vector<KVXMathPoint>> clouds;
  for (const char* name : {"fandisk_large.off", "npm_bunny.off", "elephant-with-holes.off"}) {
    const MeshPtr mesh = kvxtest::ReadDataMesh(name);
    ASSERT_TRUE(mesh);
    clouds.push_back(VertexPositions(*mesh));
  }
  clouds.push_back(VertexPositions(*kvxtest::Lattice(6, 3, 5)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double scales[] = {1.0, 1e-150, 1e-100, 1e150};
  const double specials[] = {nan, kInfinity, 1e300};
  std::mt19937 rng(61);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int skipped = 0;
  for (int round = 0; round < 60000; ++round) {
    const std::vector<KVXMathPoint>& cloud = clouds[static_cast<std::size_t>(round) % clouds.size()];
    const double scale = scales[(round / 4) % 4];
    // A run of neighbours in the mesh's order (a patch of its surface) or a
    // random pick, of 1 to 40 vertices.
    const std::size_t n = 1 + rng() % 40u, start = rng() % cloud.size();
    const bool patch = rng() % 4u != 0;
    std::vector<double> xyz(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
      const KVXMathPoint& p = cloud[patch ? (start + k) % cloud.size() : rng() % cloud.size()];
      for (int a = 0; a < 3; ++a) xyz[static_cast<std::size_t>(a) * n + k] = p[a] * scale;
    }
    if (round % 97 == 0) xyz[rng() % xyz.size()] = specials[rng() % 3u];
    const PolyVertexKDTree::LeafSlab slab = PolyVertexKDTree::MakeLeafSlab(xyz.data(), xyz.data() + n, xyz.data() + 2 * n, n);
    for (int q = 0; q < 8; ++q) {
      // Around a vertex of the leaf, up to a few times the leaf's size away.
      const std::size_t k = rng() % n;
      double centre[3];
      for (int a = 0; a < 3; ++a) {
        const double x = xyz[static_cast<std::size_t>(a) * n + k];
        centre[a] = (std::isfinite(x) ? x : 0.0) + u(rng) * scale * (q < 4 ? 0.05 : 2.0);
      }
      double smallest = kInfinity;
      for (std::size_t j = 0; j < n; ++j) {
        const double dx = xyz[j] - centre[0], dy = xyz[n + j] - centre[1], dz = xyz[2 * n + j] - centre[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        smallest = d2 < smallest ? d2 : smallest;
      }
      if (!std::isfinite(smallest)) smallest = 1.0;
      for (const double limit : {smallest, std::nextafter(smallest, 0.0), smallest * 0.999, smallest * 0.25}) {
        const bool beyond = PolyVertexKDTree::Beyond(slab, centre, limit);
        skipped += beyond;
        for (std::size_t j = 0; beyond && j < n; ++j) {
          const double dx = xyz[j] - centre[0], dy = xyz[n + j] - centre[1], dz = xyz[2 * n + j] - centre[2];
          ASSERT_FALSE(dx * dx + dy * dy + dz * dz <= limit) << "round " << round << ", vertex " << j << " of " << n;
        }
      }
    }
  }
  // The slabs do rule leaves out.
  EXPECT_GT(skipped, 1000);
}

// Squares a few units in the last place apart, where the walk's radius (the
// square root of the last square taken) squares back above or below the
// square it came from: the vertex taken last depends on the order the walk
// meets them, not only on the squares. Copies of points on the three axes
// from a centre (their offsets exact) at distances next to 8 times the square
// root of two and three, with centres one unit in the last place off, leaves
// of one, four and thirty.
TEST(KVXPolyMeshClosestVertexCopy, SquaresUnitsInTheLastPlaceApartAnswerAsTheSphereWalk) {
  const double centre[3] = {-16.0, -16.0, -16.0};
  for (const unsigned int leafSize : {1u, 4u, 30u}) {
    SCOPED_TRACE(leafSize);
    const MeshPtr mesh = kvxtest::Lattice(3, 1, 3);
    std::mt19937 rng(59);
    for (const double root : {8.0 * std::sqrt(2.0), 8.0 * std::sqrt(3.0)})
      for (int step = -4; step <= 4; ++step) {
        double x = root;
        for (int k = 0; k < std::abs(step); ++k) x = std::nextafter(x, step < 0 ? 0.0 : 4.0);
        for (int axis = 0; axis < 3; ++axis)
          for (int turn = 0; turn < 2; ++turn) {
            double p[3] = {centre[0], centre[1], centre[2]};
            p[axis] += x;
            int v = 0;
            for (unsigned copies = 1 + rng() % 2u; copies-- > 0;) ASSERT_EQ(mesh->AddVertex(KVXMathPoint(p), v), KVX_S_OK);
          }
      }
    std::vector<KVXMathPoint> queries;
    for (int a = -1; a <= 3; ++a)
      for (const double towards : {-kInfinity, kInfinity}) {
        double q[3] = {centre[0], centre[1], centre[2]};
        if (a >= 0 && a < 3) q[a] = std::nextafter(q[a], towards);
        if (a == 3) q[0] = std::nextafter(q[0], towards), q[2] = std::nextafter(q[2], -towards);
        queries.emplace_back(q);
      }
    ExpectSameAnswers(mesh, leafSize, queries, {kInfinity, 100.0, 0.0}, true);
  }
}

// Centres nearly as far from a great many vertices: a sphere's centre (every
// vertex within a few units in the last place of the same distance) and
// points of a torus' core circle (a ring of vertices around each), from the
// copy, leaves of four and thirty.
TEST(KVXPolyMeshClosestVertexCopy, CentresOfSpheresAndRingsAnswerAsTheSphereWalk) {
  for (const unsigned int leafSize : {4u, 30u}) {
    SCOPED_TRACE(leafSize);
    std::vector<KVXMathPoint> queries;
    for (int k = -2; k <= 2; ++k) queries.emplace_back(k * 1e-17, -k * 1e-17, 0.0);
    ExpectSameAnswers(kvxtest::Icosphere(4), leafSize, queries, {kInfinity}, true);
    queries.clear();
    for (int k = 0; k < 40; ++k) {
      const double angle = 2.0 * 3.141592653589793 * k / 40.0;
      queries.emplace_back(std::cos(angle), std::sin(angle), 0.0);
    }
    ExpectSameAnswers(kvxtest::Torus(40, 64), leafSize, queries, {kInfinity, 1.0}, true);
  }
}

// Centres a hair off vertices (1e-200 to 1e-160 away, where every square
// underflows to 0, and 1e-150 or 1e-140 away, where the squares are tiny but
// not 0) and exactly at them: the nearest vertex is found as the walk finds
// it (not "no vertex" for a centre whose smallest square is 0 but which is
// at no vertex), over the tree and from the copy, radii from infinite down to
// below the offset.
TEST(KVXPolyMeshClosestVertexCopy, CentresAHairOffVerticesAnswerAsTheSphereWalk) {
  const MeshPtr lattice = kvxtest::Lattice(4, 2, 9);
  ASSERT_TRUE(lattice);
  std::vector<KVXMathPoint> queries;
  std::mt19937 rng(67);
  for (const double offset : {1e-200, 3e-170, 1e-160, 1e-150, 1e-140, 0.0})
    for (int k = 0; k < 12; ++k) {
      KVXMathPoint q(static_cast<double>(rng() % 4u), static_cast<double>(rng() % 4u), static_cast<double>(rng() % 4u));
      for (int a = 0; a < 3; ++a) q[a] += (rng() % 3u == 0 ? -offset : offset) * static_cast<double>(rng() % 3u);
      queries.push_back(q);
    }
  for (const bool fromCopy : {false, true}) {
    SCOPED_TRACE(fromCopy ? "from the copy" : "over the tree");
    ExpectSameAnswers(lattice, 4, queries, {kInfinity, 1.0, 1e-120, 1e-155, 1e-190, 0.0}, fromCopy);
  }
  // Over the tree (no copy yet): the vertex a hair away is the answer.
  KVXPolyMeshVertexKDTree tree(*lattice);
  ASSERT_GE(tree.Initialize(), 0);
  int vertex = -1;
  EXPECT_EQ(tree.GetClosestVertexInSphere(KVXMathPoint(1e-200, 0.0, 0.0), kInfinity, vertex), KVX_S_OK);
  KVXMathPoint at;
  ASSERT_GE(lattice->GetVertexPosition(vertex, at), 0);
  EXPECT_EQ(at, KVXMathPoint(0.0, 0.0, 0.0));
}

}  // namespace
