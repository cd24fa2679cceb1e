#pragma once
// A voxel octree over numbered elements (triangles, points, anything with an
// extent): the box is cut into 2^depth voxels per axis (the voxel partition),
// each element is filed in every voxel that a partition iterator yields for
// it, and Finalize builds the tree of non-empty voxels above them.
//
// Node boxes are exactly the cells the elements were filed in: an element that
// meets a node's box is filed in one of its leaves. Elements are not clipped,
// so an element filed in a leaf may reach beyond the leaf's box.
#include <cstdint>
#include <vector>

#include "KVXMathBox.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

// The regular cut of a box into 2^depth voxels per axis. Voxel (ix, iy, iz) is
// number ix + n (iy + n iz) with n = 2^depth. Cell bounds are computed once per
// axis, the first and last being the box's own, so neighbouring voxels share
// their faces exactly.
class KVXPolyVoxelPartition {
 public:
  // iDepth is clamped to 0..kMaxDepth.
  KVXPolyVoxelPartition(const KVXMathBox& iBox, int iDepth);

  static constexpr int kMaxDepth = 7;

  int GetDepth() const { return _depth; }
  // Voxels per axis (2^depth).
  int GetResolution() const { return _n; }
  int GetNbVoxels() const { return _n * _n * _n; }
  const KVXMathBox& GetBox() const { return _box; }

  // Coordinate of the cut iCut (0 to n) along iAxis.
  double GetCut(int iAxis, int iCut) const { return _cuts[iAxis][iCut]; }
  int GetVoxel(int iX, int iY, int iZ) const { return iX + _n * (iY + _n * iZ); }
  void GetVoxelCoordinates(int iVoxel, int& oX, int& oY, int& oZ) const;
  // Box of the block of 2^iShift voxels per axis whose first voxel is (iX, iY, iZ) << iShift.
  KVXMathBox GetBlockBox(int iX, int iY, int iZ, int iShift) const;
  KVXMathBox GetVoxelBox(int iVoxel) const;
  // The voxel range (inclusive, clamped to the partition) that a box reaches.
  // False when the box is empty, not finite or misses the partition.
  bool GetVoxelRange(const KVXMathBox& iBox, int oLow[3], int oHigh[3]) const;
  // The voxel holding a point, clamped to the partition.
  int GetVoxelOfPoint(const KVXMathPoint& iPoint) const;
  // The three coordinates (each below 2^10) with their bits interleaved, x lowest.
  static std::uint32_t MortonCode(std::uint32_t iX, std::uint32_t iY, std::uint32_t iZ);

 private:
  int Cell(int iAxis, double iValue) const;

  KVXMathBox _box;
  int _depth;
  int _n;
  std::vector<double> _cuts[3];
};

// The voxels of a partition that something reaches, each once.
// Use: for (it.Begin(); !it.End(); ++it) use(it.Get()).
class KVXPolyVoxelPartitionIterator {
 public:
  virtual ~KVXPolyVoxelPartitionIterator() = default;
  virtual void Begin() = 0;
  virtual bool End() const = 0;
  // The current voxel's number.
  virtual int Get() const = 0;
  virtual KVXPolyVoxelPartitionIterator& operator++() = 0;
};

// The voxels a closed box meets.
class KVXPolyVoxelPartitionIteratorBox : public KVXPolyVoxelPartitionIterator {
 public:
  KVXPolyVoxelPartitionIteratorBox(const KVXPolyVoxelPartition& iPartition, const KVXMathBox& iBox);
  void Begin() override;
  bool End() const override { return _end; }
  int Get() const override;
  KVXPolyVoxelPartitionIteratorBox& operator++() override;

 protected:
  const KVXPolyVoxelPartition& _partition;
  int _low[3] = {0, 0, 0};
  int _high[3] = {-1, -1, -1};
  int _current[3] = {0, 0, 0};
  bool _end = true;
};

// The voxels a closed triangle meets (the exact triangle-box test of the
// polyhedral mathematics). A triangle with a corner inside the partition's box
// always yields at least one voxel: when rounding leaves none, the voxel of its
// first corner. A triangle with a non-finite corner yields nothing.
class KVXPolyVoxelPartitionIteratorTriangle : public KVXPolyVoxelPartitionIterator {
 public:
  KVXPolyVoxelPartitionIteratorTriangle(const KVXPolyVoxelPartition& iPartition, const KVXMathPoint& iP1,
                                        const KVXMathPoint& iP2, const KVXMathPoint& iP3);
  void Begin() override;
  bool End() const override { return _position >= _voxels.size(); }
  int Get() const override { return End() ? -1 : _voxels[_position]; }
  KVXPolyVoxelPartitionIteratorTriangle& operator++() override {
    ++_position;
    return *this;
  }

 private:
  std::vector<int> _voxels;
  std::size_t _position = 0;
};

class KVXPolyVoxelOctree;

// A node of the octree: a leaf (a voxel of the partition, holding the numbers
// of the elements filed in it, increasing) or an inner node with one to eight
// non-empty children.
class KVXPolyVoxelOctreeNode {
 public:
  // The element numbers of a leaf (0 with them; KVX_E_FAIL, none, for an inner node).
  KVXResult GetElements(const int*& oElements, int& oCount) const {
    oElements = _elements;
    oCount = _count;
    return _leaf ? KVX_S_OK : KVX_E_FAIL;
  }
  // The children of an inner node: eight entries, ended by the first null (0);
  // KVX_E_FAIL with a null array for a leaf.
  KVXResult GetChildren(const KVXPolyVoxelOctreeNode* const*& oChildren) const {
    oChildren = _leaf ? nullptr : _children;
    return _leaf ? KVX_E_FAIL : KVX_S_OK;
  }
  void GetBox(KVXMathBox& oBox) const { oBox = _box; }
  const KVXMathBox& GetBox() const { return _box; }
  bool IsLeaf() const { return _leaf; }
  // 0 for the root, the octree's depth for a leaf.
  int GetLevel() const { return _level; }
  // The node's number in its octree, 0 to GetNbNodes() - 1.
  int GetId() const { return _id; }

 private:
  friend class KVXPolyVoxelOctree;

  KVXMathBox _box;
  const KVXPolyVoxelOctreeNode* _children[8] = {nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr};
  const int* _elements = nullptr;
  int _count = 0;
  int _level = 0;
  int _id = 0;
  bool _leaf = true;
};

class KVXPolyVoxelOctree {
 public:
  // iDepth is clamped to 0..KVXPolyVoxelPartition::kMaxDepth; depth 0 is one
  // leaf for the whole box.
  KVXPolyVoxelOctree(const KVXMathBox& iBox, int iDepth);
  KVXPolyVoxelOctree(const KVXPolyVoxelOctree&) = delete;
  KVXPolyVoxelOctree& operator=(const KVXPolyVoxelOctree&) = delete;

  int GetDepth() const { return _partition.GetDepth(); }
  const KVXPolyVoxelPartition* GetVoxelPartition() const { return &_partition; }

  // Files element iElement (0 or more) in every voxel the iterator yields.
  // KVX_E_FAIL after Finalize or for a negative element; KVX_S_FALSE when the
  // iterator yields no voxel.
  KVXResult AddElement(int iElement, KVXPolyVoxelPartitionIterator& iVoxels);
  // Builds the nodes; afterwards the root exists (a leaf without elements when
  // nothing was filed). KVX_E_FAIL when called twice.
  KVXResult Finalize();
  // Null before Finalize.
  const KVXPolyVoxelOctreeNode* GetRoot() const { return _root; }
  // The nodes by number (GetId); none before Finalize.
  int GetNbNodes() const { return static_cast<int>(_nodes.size()); }
  const KVXPolyVoxelOctreeNode* GetNode(int iId) const {
    return iId >= 0 && iId < GetNbNodes() ? &_nodes[static_cast<std::size_t>(iId)] : nullptr;
  }
  // How many (voxel, element) entries were filed.
  std::size_t GetNbEntries() const { return _nbEntries; }

 private:
  KVXPolyVoxelPartition _partition;
  std::vector<std::uint64_t> _entries;  // voxel in the high 32 bits, element in the low ones
  std::vector<int> _elements;           // leaf by leaf
  std::vector<KVXPolyVoxelOctreeNode> _nodes;
  const KVXPolyVoxelOctreeNode* _root = nullptr;
  std::size_t _nbEntries = 0;
  bool _finalized = false;
};
