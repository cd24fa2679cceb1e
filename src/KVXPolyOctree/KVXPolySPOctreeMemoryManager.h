#pragma once
// Pooled memory of one triangle octree (or of one pair iterator): nodes,
// leaves and sorted triangle arrays come from blocks and go back to free
// lists, so building and editing a tree allocates little. Everything handed
// out lives until the manager is destroyed, which frees it all at once.
//
// Triangle arrays are pooled by size class: class c (0 to 9) holds arrays of
// 2^(c+1) ints (2, 4, ..., 1024), cut from blocks of 1024 ints that serve one
// class only. An array for more than 1024 triangles is allocated on its own.
// Every New function returns null when memory runs out; none throws.
#include "KVXPolySPOctreeLeaf.h"
#include "KVXPolySPOctreeNode.h"
#include "KVXRawCollPV.h"

class KVXPolySPOctreeMemoryManager {
 public:
  static constexpr int _BlockSizeNodes = 1024;            // nodes per node block
  static constexpr int _BlockSizeLeaves = 8192;           // leaves per leaf block
  static constexpr int _BlockSizeTriangleBuffers = 1024;  // ints per block, and the largest pooled array
  static constexpr int _NbSubBlockSizes = 10;             // size classes of pooled arrays

  KVXPolySPOctreeMemoryManager();
  ~KVXPolySPOctreeMemoryManager();
  KVXPolySPOctreeMemoryManager(const KVXPolySPOctreeMemoryManager&) = delete;
  KVXPolySPOctreeMemoryManager& operator=(const KVXPolySPOctreeMemoryManager&) = delete;

  // A cleared node: the last one deleted, else the next one of the current
  // block, else the first of a new block.
  KVXPolySPOctreeNode* NewNode();
  // Clears the node and keeps it for the next NewNode (null is ignored).
  void DeleteNode(KVXPolySPOctreeNode* iNode);

  // A leaf holding (iTriangles, iNbTriangles), taken like nodes.
  KVXPolySPOctreeLeaf* NewLeaf(int* iTriangles, int iNbTriangles);
  // Sets the leaf to (null, 0) and keeps it (null is ignored). The leaf's
  // array is not given back: the caller does that with DeleteTriangleBuffer.
  void DeleteLeaf(KVXPolySPOctreeLeaf* iLeaf);

  // Room for GetTriangleBufferSize(iNbTriangles) ints; null for a count
  // below 1.
  int* NewTriangleBuffer(int iNbTriangles);
  // Gives an array back. iNbTriangles must be the count it was taken for or
  // another count of the same class. Pooled arrays go to their class's free
  // list; an array of more than 1024 is freed, unless it is not one this
  // manager handed out (then it is left alone). Null is ignored.
  void DeleteTriangleBuffer(int* iArray, int iNbTriangles);

  // Capacity of an array taken for n triangles: n for n < 0 or n > 1024, 0 for
  // n = 0, 2 for n = 1 or 2, else the smallest power of two not below n.
  static int GetTriangleBufferSize(int n);

  // Bytes held in blocks and large arrays, now and at most so far (for
  // memory measurements).
  unsigned long long GetAllocatedBytes() const { return _allocatedBytes; }
  unsigned long long GetPeakAllocatedBytes() const { return _peakBytes; }

 private:
  void DeleteAllNodes();
  void DeleteAllLeaves();
  void DeleteAllTriangleBuffers();
  void Allocated(unsigned long long iBytes) {
    _allocatedBytes += iBytes;
    if (_allocatedBytes > _peakBytes) _peakBytes = _allocatedBytes;
  }

  KVXRawCollPV _nodeBlocks;
  KVXRawCollPV _leafBlocks;
  KVXRawCollPV _triangleBufferBlocks;
  KVXRawCollPV _largeArrays;
  KVXPolySPOctreeNode* _currentNodeBlock = nullptr;
  KVXPolySPOctreeLeaf* _currentLeafBlock = nullptr;
  int* _currentTriangleBufferBlock[_NbSubBlockSizes] = {};
  unsigned int _nbUsedNodes = 0;
  unsigned int _nbUsedLeaves = 0;
  unsigned int _nbUsedInts[_NbSubBlockSizes] = {};
  KVXRawCollPV _freeNodes;
  KVXRawCollPV _freeLeaves;
  KVXRawCollPV _freeTriangleBuffers[_NbSubBlockSizes];
  unsigned long long _allocatedBytes = 0;
  unsigned long long _peakBytes = 0;
};
