#pragma once
// A bounding-box hierarchy over the triangles of a mesh for closest-triangle
// queries. A range of triangles is split in two by the surface-area heuristic
// over the binned centres of the triangles' boxes, down to leaves of at most
// kLeafSize triangles. Every node keeps the box of the
// corners below it, in double, so that the squared distance of a point to a
// node's box bounds that of every triangle under it from below.
//
// The tree copies the corners it reads: it does not follow the mesh. The
// build is deterministic (the same mesh gives the same tree whatever the
// number of workers); Find is const and allocates nothing, so one tree may
// serve many threads at once.
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXResult.h"

class KVXPolyClosestTriangleTree {
 public:
  static constexpr std::uint32_t kLeafSize = 4;

  // A node's box, rounded outwards to float, and either its two children
  // (nodes first and first + 1, count 0) or its triangles (slots first to
  // first + count - 1). Two children share one cache line.
  struct Node {
    float low[3];
    float high[3];
    std::uint32_t first;
    std::uint32_t count;
  };
  struct alignas(64) NodePair {
    Node node[2];
  };

  // Sorts every triangle of the mesh that has positions into the tree.
  // KVX_S_OK; KVX_S_FALSE for a mesh without such triangles (an empty tree);
  // KVX_E_INVALIDARG when a corner has a non-finite coordinate (the tree is
  // then left empty); KVX_E_OUTOFMEMORY.
  KVXResult Build(const KVXIPolyMesh& iMesh);

  bool IsEmpty() const { return _pairs.empty(); }
  std::size_t GetNbTriangles() const { return _slotTriangle.size(); }
  // Node iNode (the root is node 0; node 1 is unused); GetNbNodes counts both.
  const Node& GetNode(std::uint32_t iNode) const { return _pairs[iNode >> 1].node[iNode & 1]; }
  std::uint32_t GetNbNodes() const { return static_cast<std::uint32_t>(2 * _pairs.size()); }
  // The mesh's number of the triangle in slot iSlot, and its corners in
  // GetTriangle order.
  int GetTriangle(std::uint32_t iSlot) const { return _slotTriangle[iSlot]; }
  const KVXMathPoint* GetCorners(std::uint32_t iSlot) const { return &_corners[3 * static_cast<std::size_t>(iSlot)]; }

  // Measures with iDistance the triangles whose boxes lie within the best
  // distance found, nearest boxes first, and keeps in oBest the triangle of
  // smallest squared distance, the lowest numbered of equally close ones
  // (oFound then true): the answer of the brute force over the triangles in
  // ascending order. 0, or the first failure of the point-triangle distance
  // (oBest then keeps the best so far).
  KVXResult Find(const KVXPolyPointTriangleDistance& iDistance, const KVXMathPoint& iPoint,
                 KVXPolyPointMeshDistance::Result& oBest, bool& oFound) const;

 private:
  std::vector<NodePair> _pairs;
  // Each slot's box, rounded outwards as the nodes' are: a leaf's triangles
  // are sorted out on these 24 bytes before their corners are read.
  struct SlotBox {
    float low[3];
    float high[3];
  };
  std::vector<SlotBox> _slotBox;
  std::vector<int> _slotTriangle;
  std::vector<KVXMathPoint> _corners;
};
