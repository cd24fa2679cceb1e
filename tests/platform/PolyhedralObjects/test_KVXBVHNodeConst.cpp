#include "KVXBVHNodeConst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "KVXTestTriangleHierarchy.h"

namespace {

std::vector<int> Iterated(const KVXBVHNodeConst& iLeaf) {
  std::vector<int> listed;
  for (int o = 0; o < iLeaf.GetNbObjects(); ++o) {
    const KVXIPolySurface* surface = iLeaf.GetObject(o);
    KVXIPolyMeshTriangleIterator* it = surface ? surface->CastToPolyMesh()->GetTriangleIterator() : nullptr;
    if (!it) continue;
    for (it->Begin(); !it->End(); ++*it) listed.push_back(it->Get());
    it->Release();
  }
  return listed;
}

std::vector<int> LeafTriangles(const KVXBVHNodeConst& iLeaf) {
  const KVXBVHNodeConst::TriangleRange range = iLeaf.GetLeafTriangles();
  return std::vector<int>(range.begin, range.end);
}

// What a reader of a hierarchy sees, walked through the const accessors in
// depth-first order: node and leaf counts and a digest of every volume, child
// count and leaf triangle in order.
struct Walked {
  int nodes = 0;
  int leaves = 0;
  long triangles = 0;
  std::uint64_t digest = 1469598103934665603ull;

  void Mix(std::uint64_t iValue) {
    for (int b = 0; b < 8; ++b) {
      digest ^= (iValue >> (8 * b)) & 0xFF;
      digest *= 1099511628211ull;
    }
  }
  void Mix(double iValue) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof iValue);
    __builtin_memcpy(&bits, &iValue, sizeof bits);
    Mix(bits);
  }
  void Walk(const KVXBVHNodeConst& iNode) {
    ++nodes;
    const KVXMathBox& box = iNode.GetBoundingVolume();
    for (int a = 0; a < 3; ++a) {
      Mix(box.GetMin()[a]);
      Mix(box.GetMax()[a]);
    }
    Mix(static_cast<std::uint64_t>(iNode.GetNbChildren()));
    Mix(static_cast<std::uint64_t>(iNode.GetNbObjects()));
    EXPECT_EQ(iNode.GetChild(-1), nullptr);
    EXPECT_EQ(iNode.GetChild(iNode.GetNbChildren()), nullptr);
    EXPECT_EQ(iNode.GetObject(iNode.GetNbObjects()), nullptr);
    for (int c = 0; c < iNode.GetNbChildren(); ++c) {
      const KVXBVHNodeConst* child = iNode.GetChild(c);
      if (!child) {
        ADD_FAILURE() << "missing child " << c;
        continue;
      }
      Walk(*child);
    }
    if (iNode.GetNbChildren() > 0) return;
    ++leaves;
    for (int o = 0; o < iNode.GetNbObjects(); ++o) {
      const KVXIPolyMesh* mesh = iNode.GetObject(o)->CastToPolyMesh();
      KVXIPolyMeshTriangleIterator* it = mesh->GetTriangleIterator();
      for (it->Begin(); !it->End(); ++*it, ++triangles) Mix(static_cast<std::uint64_t>(it->Get()));
      it->Release();
    }
    // The listing a leaf keeps is its objects' iterations one after the
    // other.
    EXPECT_EQ(LeafTriangles(iNode), Iterated(iNode));
  }
};

// Hierarchies as a host builds them over a few meshes: what the walk sees was
// recorded once and must not move with the way the nodes are stored.
TEST(KVXBVHNodeConst, HostBuiltHierarchiesWalkAsRecorded) {
  struct Case {
    const char* name;
    kvxtest::MeshPtr mesh;
    int nodes;
    int leaves;
    long triangles;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {"box 3x3x3", kvxtest::Box(3, 3, 3, {0, 0, 0}, {3, 3, 3}), 55, 28, 108, 0xaf9aed01468d82d1ull},
      {"icosphere 3", kvxtest::Icosphere(3), 511, 256, 1280, 0xf85ffe3c068ab231ull},
      {"torus", kvxtest::Torus(24, 12, 2.0, 0.5), 255, 128, 576, 0xc7725ce0d2d22da2ull},
      {"box with index gaps", kvxtest::WithIndexGaps(*kvxtest::Box(2, 3, 2, {0, 0, 0}, {2, 3, 2})), 31, 16, 64,
       0x56ce20d7ec14bdd4ull},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off"), 16383, 8192, 31682, 0x85bb54b08a77a152ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    const kvxtest::TriangleHierarchy hierarchy(c.mesh);
    Walked walked;
    walked.Walk(hierarchy.root);
    EXPECT_EQ(walked.nodes, c.nodes);
    EXPECT_EQ(walked.leaves, c.leaves);
    EXPECT_EQ(walked.triangles, c.triangles);
    EXPECT_EQ(walked.digest, c.digest);
  }
}

// Children come back in the order they were added, through the index and
// the sibling links alike, however the tree was grown; a leaf's listing
// follows the objects added after it was first read, null objects included.
TEST(KVXBVHNodeConst, ChildrenObjectsAndListingsFollowTheEdits) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(1);
  ASSERT_TRUE(sphere);
  KVXRawCollint firstHalf, secondHalf;
  for (int t = 1; t <= sphere->GetMaxTriangleIndex(); ++t) (t % 2 ? firstHalf : secondHalf).Append(t);
  kvxtest::TriangleSubset a(kvxtest::MeshPtr::Share(sphere.get()), firstHalf);
  kvxtest::TriangleSubset b(kvxtest::MeshPtr::Share(sphere.get()), secondHalf);

  KVXBVHNodeConst root(KVXMathBox(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, 1)));
  std::vector<const KVXBVHNodeConst*> added;
  // Grown breadth first and interleaved, unlike a recursive build; enough
  // nodes to span several storage blocks.
  std::vector<KVXBVHNodeConst*> level = {&root};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<KVXBVHNodeConst*> next;
    for (int k = 0; k < 3; ++k)
      for (KVXBVHNodeConst* node : level) {
        KVXBVHNodeConst& child =
            node->AddChild(KVXMathBox(KVXMathPoint(k, depth, 0), KVXMathPoint(k + 1, depth + 1, 1)));
        next.push_back(&child);
        added.push_back(&child);
      }
    level = next;
  }
  ASSERT_EQ(root.GetNbChildren(), 3);
  for (const KVXBVHNodeConst* node : added) {
    const int n = node->GetNbChildren();
    const KVXBVHNodeConst* sibling = node->GetFirstChild();
    for (int c = 0; c < n; ++c, sibling = sibling->GetNextSibling()) {
      ASSERT_EQ(node->GetChild(c), sibling);
      EXPECT_EQ(sibling->GetBoundingVolume().GetMin().GetX(), c);
    }
    EXPECT_EQ(sibling, nullptr);
  }

  KVXBVHNodeConst& leaf = *level.front();
  EXPECT_TRUE(LeafTriangles(leaf).empty());
  leaf.AddObject(&a);
  EXPECT_EQ(LeafTriangles(leaf), Iterated(leaf));
  leaf.AddObject(nullptr);
  leaf.AddObject(&b);
  ASSERT_EQ(leaf.GetNbObjects(), 3);
  EXPECT_EQ(leaf.GetObject(0), &a);
  EXPECT_EQ(leaf.GetObject(1), nullptr);
  EXPECT_EQ(leaf.GetObject(2), &b);
  EXPECT_EQ(LeafTriangles(leaf).size(), static_cast<std::size_t>(sphere->GetNbTriangles()));
  EXPECT_EQ(LeafTriangles(leaf), Iterated(leaf));
}

// A reader that keeps its own copy of a tree tells edits by the revision:
// every edit anywhere in the tree gives a number the tree never had, the
// same at every node, and no two trees share one.
TEST(KVXBVHNodeConst, EveryEditGivesTheTreeANewRevision) {
  kvxtest::MeshPtr sphere = kvxtest::Icosphere(1);
  ASSERT_TRUE(sphere);
  KVXRawCollint all;
  ASSERT_EQ(sphere->GetTriangles(all), KVX_S_OK);
  kvxtest::TriangleSubset view(kvxtest::MeshPtr::Share(sphere.get()), all);
  KVXBVHNodeConst root, other;
  std::vector<std::uint64_t> seen = {root.GetTreeRevision(), other.GetTreeRevision()};
  KVXBVHNodeConst& inner = root.AddChild(KVXMathBox());
  seen.push_back(root.GetTreeRevision());
  KVXBVHNodeConst& leaf = inner.AddChild(KVXMathBox());
  seen.push_back(root.GetTreeRevision());
  leaf.AddObject(&view);
  seen.push_back(root.GetTreeRevision());
  inner.SetBoundingVolume(view.Box());
  seen.push_back(root.GetTreeRevision());
  leaf.SetBoundingVolume(view.Box());
  seen.push_back(leaf.GetTreeRevision());
  EXPECT_EQ(inner.GetTreeRevision(), root.GetTreeRevision());
  EXPECT_EQ(leaf.GetTreeRevision(), root.GetTreeRevision());
  // Reads change nothing.
  leaf.GetLeafTriangles();
  EXPECT_EQ(root.GetTreeRevision(), seen.back());
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
}

// Readers on several threads that list the same leaves at once see the
// listing one reader sees alone.
TEST(KVXBVHNodeConstParallel, LeavesListedByConcurrentReaders) {
  kvxtest::MeshPtr torus = kvxtest::Torus(24, 12, 2.0, 0.5);
  ASSERT_TRUE(torus);
  const kvxtest::TriangleHierarchy reference(torus);
  const kvxtest::TriangleHierarchy shared(torus);
  std::vector<const KVXBVHNodeConst*> leaves, referenceLeaves;
  auto collect = [](const KVXBVHNodeConst& iNode, std::vector<const KVXBVHNodeConst*>& oLeaves, auto& iSelf) -> void {
    if (!iNode.GetFirstChild()) oLeaves.push_back(&iNode);
    for (const KVXBVHNodeConst* c = iNode.GetFirstChild(); c; c = c->GetNextSibling()) iSelf(*c, oLeaves, iSelf);
  };
  collect(shared.root, leaves, collect);
  collect(reference.root, referenceLeaves, collect);
  ASSERT_EQ(leaves.size(), referenceLeaves.size());
  std::vector<std::vector<std::vector<int>>> seen(4);
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < seen.size(); ++r)
    readers.emplace_back([&, r] {
      for (const KVXBVHNodeConst* leaf : leaves) seen[r].push_back(LeafTriangles(*leaf));
    });
  for (std::thread& reader : readers) reader.join();
  for (std::size_t r = 0; r < seen.size(); ++r)
    for (std::size_t l = 0; l < leaves.size(); ++l) ASSERT_EQ(seen[r][l], LeafTriangles(*referenceLeaves[l]));
}

}  // namespace
