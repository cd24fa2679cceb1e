#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "FastMeshTestHelpers.h"
#include "KVXTaskParallel.h"
#include "KVXTestForwardingMesh.h"
#include "KVXTestMeshIO.h"
#include "KVXTestMeshes.h"
#include "internal/KVXPolyFastMeshVoxelTree.h"

namespace {

using namespace fastmeshtest;
using kvxtest::MeshPtr;

// FNV-1a over the bytes of the values fed to it.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void AddBytes(const void* iData, std::size_t iSize) {
    const unsigned char* bytes = static_cast<const unsigned char*>(iData);
    for (std::size_t i = 0; i < iSize; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const T& iValue) {
    AddBytes(&iValue, sizeof(T));
  }
};

// Everything the walk reads of a fast mesh's tree, bit for bit: the node array
// (boxes, indices, counts), the depth, every slot's element and add position,
// and the triangle records in leaf order.
std::uint64_t TreeDigest(const KVXPolyFastMeshVoxelTree& iTree) {
  Digest d;
  d.Add(iTree.GetNbNodes());
  d.Add(iTree.GetDepth());
  d.Add(iTree.GetNbSlots());
  d.Add(iTree.GetNbElements());
  d.Add(iTree.GetPrecision());
  if (iTree.GetNbNodes() > 0)
    d.AddBytes(iTree.GetNodes(), sizeof(KVXPolyVoxelHybridTree::Node) * static_cast<std::size_t>(iTree.GetNbNodes()));
  for (int s = 0; s < iTree.GetNbSlots(); ++s) {
    d.Add(iTree.GetSlotElement(s));
    d.Add(iTree.GetSlotAddIndex(s));
    // The corners, then the index and vertices, without the record's padding.
    const KVXPolyFastMeshVoxelTree::Triangle& t = iTree.GetTriangles()[s];
    d.Add(t.corners);
    d.Add(t.triangle);
    d.Add(t.vertices);
  }
  return d.h;
}

constexpr std::uint64_t kBoxDigest = 0xf7d6092ab2459397ull;

}  // namespace

// The whole tree of a fast mesh, pinned: the same nodes, boxes, slots and
// triangle records as when the digests were recorded, on one worker and on
// any number of them, from the concrete mesh's arrays or through the mesh
// interface. Meshes with index gaps, duplicate positions and builds
// large enough to run on the workers.
TEST(KVXPolyFastMeshVoxelTreeParallel, TreeDigestsArePinned) {
  struct Case {
    const char* name;
    MeshPtr mesh;
    std::uint64_t digest;
  };
  Case cases[] = {
      {"icosphere", kvxtest::Icosphere(3), 0x5bd117a9d0eebadfull},
      {"torus with index gaps", kvxtest::WithIndexGaps(*kvxtest::Torus(24, 12)), 0x740b1a8cfb785c03ull},
      {"box", kvxtest::Box(4, 5, 6), kBoxDigest},
      {"triangle soup", kvxtest::TriangleSoup(3000), 0x706c073450168fd7ull},
      {"fandisk", kvxtest::ReadDataMesh("fandisk_large.off"), 0xdebaf61764978591ull},
      {"bunny", kvxtest::ReadDataMesh("npm_bunny.off"), 0x86b57b44d7e24bbbull},
      {"terrain 125K", kvxtest::FractalTerrain(250, 7, 0.2), 0x182613a08558647full},
      {"torus 160K", kvxtest::Torus(400, 200), 0x7ecfd3f30008836full},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    for (const int workers : {1, 3, 64}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      FastPtr fast = Fast(*c.mesh);
      ASSERT_TRUE(fast);
      const KVXPolyFastMeshVoxelTree* tree = Impl(*fast).GetVoxelTree();
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(tree->GetNbSlots(), c.mesh->GetNbTriangles());
      EXPECT_EQ(TreeDigest(*tree), c.digest);
    }
    // A mesh of another kind is read one triangle at a time through its
    // interface: the same tree as the concrete mesh's arrays give.
    kvxtest::ForwardingMesh forwarding(MeshPtr::Share(c.mesh.get()));
    FastPtr fast = Fast(forwarding);
    ASSERT_TRUE(fast);
    ASSERT_NE(Impl(*fast).GetVoxelTree(), nullptr);
    EXPECT_EQ(TreeDigest(*Impl(*fast).GetVoxelTree()), c.digest);
  }
}

// The nodes that ray casts walk: a copy of the tree's, node for node the same
// boxes, leaves and unused lanes, each node followed by the subtree of its
// first inner child; made on one worker and on several (large copies run on
// the workers) with the same result.
TEST(KVXPolyFastMeshVoxelTreeParallel, WalkNodesAreTheTreeDepthFirst) {
  struct Case {
    const char* name;
    MeshPtr mesh;
  };
  Case cases[] = {
      {"icosphere", kvxtest::Icosphere(3)},
      {"box", kvxtest::Box(4, 5, 6)},
      {"bunny", kvxtest::ReadDataMesh("npm_bunny.off")},
      {"terrain 125K", kvxtest::FractalTerrain(250, 7, 0.2)},
      {"torus 160K", kvxtest::Torus(400, 200)},
  };
  using Node = KVXPolyVoxelHybridTree::Node;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.mesh);
    std::uint64_t digest1 = 0;
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      KVXTaskParallel::ScopedConcurrency limit(workers);
      FastPtr fast = Fast(*c.mesh);
      ASSERT_TRUE(fast);
      const KVXPolyFastMeshVoxelTree* tree = Impl(*fast).GetVoxelTree();
      ASSERT_NE(tree, nullptr);
      const int nbNodes = tree->GetNbNodes();
      ASSERT_GT(nbNodes, 0);
      const Node* built = tree->GetNodes();
      const Node* walk = tree->GetWalkNodes();
      ASSERT_NE(walk, built);
      // Both trees walked together from their roots.
      std::vector<std::pair<int, int>> stack{{0, 0}};
      std::vector<char> seen(static_cast<std::size_t>(nbNodes), 0);
      int nbVisited = 0;
      while (!stack.empty()) {
        const auto [b, w] = stack.back();
        stack.pop_back();
        ASSERT_GE(w, 0);
        ASSERT_LT(w, nbNodes);
        ASSERT_FALSE(seen[static_cast<std::size_t>(w)]);
        seen[static_cast<std::size_t>(w)] = 1;
        ++nbVisited;
        const Node& nb = built[b];
        const Node& nw = walk[w];
        ASSERT_EQ(std::memcmp(nb.box, nw.box, sizeof(nb.box)), 0) << "node " << b;
        ASSERT_EQ(std::memcmp(nb.count, nw.count, sizeof(nb.count)), 0) << "node " << b;
        bool first = true;
        for (int k = 0; k < 4; ++k) {
          if (nb.count[k] != 0) {
            EXPECT_EQ(nw.index[k], nb.index[k]) << "node " << b << " lane " << k;
            continue;
          }
          if (first) {
            EXPECT_EQ(nw.index[k], w + 1) << "node " << b;
          }
          first = false;
          stack.emplace_back(nb.index[k], nw.index[k]);
        }
      }
      EXPECT_EQ(nbVisited, nbNodes);
      Digest d;
      d.AddBytes(walk, sizeof(Node) * static_cast<std::size_t>(nbNodes));
      if (workers == 1) {
        digest1 = d.h;
      } else {
        EXPECT_EQ(d.h, digest1);
      }
    }
  }
}

// Corners whose coordinates are zeros of both signs (a box's bound then
// depends on which corner is kept on a tie) or not numbers: the boxes read
// from the concrete mesh's arrays are those its interface gives, bit for bit,
// so both give one tree.
TEST(KVXPolyFastMeshVoxelTree, SignedZeroAndNaNCornersGiveTheInterfaceTree) {
  int next = 0;
  auto signedZero = [&next](double v) { return v != 0.0 ? v : ((next++ * 7) % 3 == 0 ? -0.0 : 0.0); };
  MeshPtr grid = kvxtest::Grid(24, 2.0);
  ASSERT_TRUE(grid);
  KVXMathBox gridBox;
  grid->GetBoundingBox(gridBox);
  const double cx = 0.5 * (gridBox.GetMin().GetX() + gridBox.GetMax().GetX());
  const double cy = 0.5 * (gridBox.GetMin().GetY() + gridBox.GetMax().GetY());
  MeshPtr mesh = kvxtest::Transformed(*grid, [&](const KVXMathPoint& p) {
    // Centred, so that the middle row and column lie on 0; every 53rd vertex
    // is moved to a NaN height.
    const double x = p.GetX() - cx, y = p.GetY() - cy;
    const double z = next % 53 == 52 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    return KVXMathPoint(signedZero(x), signedZero(y), signedZero(z));
  });
  ASSERT_TRUE(mesh);
  FastPtr fromArrays = Fast(*mesh);
  ASSERT_TRUE(fromArrays);
  ASSERT_NE(Impl(*fromArrays).GetVoxelTree(), nullptr);
  kvxtest::ForwardingMesh forwarding(MeshPtr::Share(mesh.get()));
  FastPtr fromInterface = Fast(forwarding);
  ASSERT_TRUE(fromInterface);
  ASSERT_NE(Impl(*fromInterface).GetVoxelTree(), nullptr);
  EXPECT_GT(Impl(*fromArrays).GetVoxelTree()->GetNbSlots(), 0);
  EXPECT_EQ(TreeDigest(*Impl(*fromArrays).GetVoxelTree()), TreeDigest(*Impl(*fromInterface).GetVoxelTree()));
}

// A large mesh with index gaps, its triangles listed on the workers: the tree
// its arrays give is the one its interface gives, on one worker and on several.
TEST(KVXPolyFastMeshVoxelTreeParallel, ArraysAndInterfaceGiveOneTree) {
  MeshPtr mesh = kvxtest::WithIndexGaps(*kvxtest::Torus(300, 250));
  ASSERT_TRUE(mesh);
  ASSERT_GT(mesh->GetMaxTriangleIndex(), mesh->GetNbTriangles());
  kvxtest::ForwardingMesh forwarding(MeshPtr::Share(mesh.get()));
  std::uint64_t reference = 0;
  {
    KVXTaskParallel::ScopedConcurrency limit(1);
    FastPtr fast = Fast(forwarding);
    ASSERT_TRUE(fast);
    ASSERT_NE(Impl(*fast).GetVoxelTree(), nullptr);
    reference = TreeDigest(*Impl(*fast).GetVoxelTree());
  }
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    KVXTaskParallel::ScopedConcurrency limit(workers);
    FastPtr fast = Fast(*mesh);
    ASSERT_TRUE(fast);
    ASSERT_NE(Impl(*fast).GetVoxelTree(), nullptr);
    EXPECT_EQ(Impl(*fast).GetVoxelTree()->GetNbSlots(), mesh->GetNbTriangles());
    EXPECT_EQ(TreeDigest(*Impl(*fast).GetVoxelTree()), reference);
  }
}
