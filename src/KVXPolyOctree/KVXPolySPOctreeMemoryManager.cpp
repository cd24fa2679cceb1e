/*
 * Hands out nodes, leaves and triangle arrays in the same order of preference: a returned item,
 * then the unused rest of the current block, then a new block. Blocks are owned by the block
 * lists, while the free lists and current-block pointers only point into them. Arrays too large
 * for a block are owned one by one. Exceptions from growing a list are caught here, so they reach
 * callers as a null result or as an item that is not reused.
 */
#include "KVXPolySPOctreeMemoryManager.h"

#include <new>

namespace {

// Size class of a pooled count (1 to 1024); counts of 0 to 2 share class 0.
int SizeClass(int n) {
  // A count of 5 doubles size from 2 to 4 to 8, giving class 2, whose arrays hold 8 ints. This
  // must agree with GetTriangleBufferSize, which computes the capacity.
  int c = 0;
  int size = 2;
  while (size < n) {
    size <<= 1;
    ++c;
  }
  return c;
}

// Pops the last entry of a free list, null when it is empty.
void* PopLast(KVXRawCollPV& ioList) {
  const int n = ioList.Size();
  if (n == 0) return nullptr;
  // The collection counts from 1, so entry n is the last one.
  void* p = ioList[n];
  ioList.Size(n - 1);
  return p;
}

}  // namespace

KVXPolySPOctreeMemoryManager::KVXPolySPOctreeMemoryManager() = default;

KVXPolySPOctreeMemoryManager::~KVXPolySPOctreeMemoryManager() {
  DeleteAllNodes();
  DeleteAllLeaves();
  DeleteAllTriangleBuffers();
}

int KVXPolySPOctreeMemoryManager::GetTriangleBufferSize(int n) {
  if (n < 0 || n > _BlockSizeTriangleBuffers) return n;
  if (n < 1) return 0;
  int size = 2;
  while (size < n) size <<= 1;
  return size;
}

KVXPolySPOctreeNode* KVXPolySPOctreeMemoryManager::NewNode() {
  // Needs no clearing here because DeleteNode cleared the node before listing it.
  if (void* p = PopLast(_freeNodes)) return static_cast<KVXPolySPOctreeNode*>(p);
  if (_currentNodeBlock && _nbUsedNodes < static_cast<unsigned int>(_BlockSizeNodes))
    return &_currentNodeBlock[_nbUsedNodes++];
  auto* block = new (std::nothrow) KVXPolySPOctreeNode[_BlockSizeNodes];
  if (!block) return nullptr;
  try {
    // The block is listed before any node of it is handed out, since the list is what frees it. If
    // listing fails, the block is released at once.
    _nodeBlocks.Append(block);
  } catch (...) {
    delete[] block;
    return nullptr;
  }
  Allocated(sizeof(KVXPolySPOctreeNode) * _BlockSizeNodes);
  _currentNodeBlock = block;
  _nbUsedNodes = 1;
  return &block[0];
}

void KVXPolySPOctreeMemoryManager::DeleteNode(KVXPolySPOctreeNode* iNode) {
  if (!iNode) return;
  iNode->Clear();
  try {
    _freeNodes.Append(iNode);
  } catch (...) {
    // Not reused then; it is freed with its block.
  }
}

KVXPolySPOctreeLeaf* KVXPolySPOctreeMemoryManager::NewLeaf(int* iTriangles, int iNbTriangles) {
  KVXPolySPOctreeLeaf* leaf = static_cast<KVXPolySPOctreeLeaf*>(PopLast(_freeLeaves));
  if (!leaf) {
    if (_currentLeafBlock && _nbUsedLeaves < static_cast<unsigned int>(_BlockSizeLeaves)) {
      leaf = &_currentLeafBlock[_nbUsedLeaves++];
    } else {
      auto* block = new (std::nothrow) KVXPolySPOctreeLeaf[_BlockSizeLeaves];
      if (!block) return nullptr;
      try {
        _leafBlocks.Append(block);
      } catch (...) {
        delete[] block;
        return nullptr;
      }
      Allocated(sizeof(KVXPolySPOctreeLeaf) * _BlockSizeLeaves);
      _currentLeafBlock = block;
      _nbUsedLeaves = 1;
      leaf = &block[0];
    }
  }
  // Free leaves are cleared and fresh ones are empty, so both fields are set whichever way the
  // leaf was obtained.
  leaf->SetTriangles(iTriangles);
  leaf->SetNbTriangles(iNbTriangles);
  return leaf;
}

void KVXPolySPOctreeMemoryManager::DeleteLeaf(KVXPolySPOctreeLeaf* iLeaf) {
  if (!iLeaf) return;
  iLeaf->Clear();
  try {
    _freeLeaves.Append(iLeaf);
  } catch (...) {
  }
}

int* KVXPolySPOctreeMemoryManager::NewTriangleBuffer(int iNbTriangles) {
  if (iNbTriangles < 1) return nullptr;
  if (iNbTriangles > _BlockSizeTriangleBuffers) {
    int* array = new (std::nothrow) int[static_cast<std::size_t>(iNbTriangles)];
    if (!array) return nullptr;
    try {
      // Large arrays are listed too, so that those never given back are freed with the manager.
      _largeArrays.Append(array);
    } catch (...) {
      delete[] array;
      return nullptr;
    }
    Allocated(sizeof(int) * static_cast<unsigned long long>(iNbTriangles));
    return array;
  }
  const int c = SizeClass(iNbTriangles);
  const unsigned int size = static_cast<unsigned int>(GetTriangleBufferSize(iNbTriangles));
  if (void* p = PopLast(_freeTriangleBuffers[c])) return static_cast<int*>(p);
  // Each class size divides 1024, so a block is used up exactly and testing the start offset is
  // enough. A count of 5 takes 8 ints, and 128 such arrays fill a block.
  if (_currentTriangleBufferBlock[c] && _nbUsedInts[c] < static_cast<unsigned int>(_BlockSizeTriangleBuffers)) {
    int* array = _currentTriangleBufferBlock[c] + _nbUsedInts[c];
    _nbUsedInts[c] += size;
    return array;
  }
  int* block = new (std::nothrow) int[_BlockSizeTriangleBuffers];
  if (!block) return nullptr;
  try {
    _triangleBufferBlocks.Append(block);
  } catch (...) {
    delete[] block;
    return nullptr;
  }
  Allocated(sizeof(int) * _BlockSizeTriangleBuffers);
  _currentTriangleBufferBlock[c] = block;
  _nbUsedInts[c] = size;
  return block;
}

void KVXPolySPOctreeMemoryManager::DeleteTriangleBuffer(int* iArray, int iNbTriangles) {
  if (!iArray) return;
  if (iNbTriangles > _BlockSizeTriangleBuffers || iNbTriangles < 0) {
    // Arrays are most often given back in the reverse order of their taking
    // (the build's scratch lists), so the search runs from the end.
    const int n = _largeArrays.Size();
    for (int i = n; i >= 1; --i) {
      if (_largeArrays[i] != iArray) continue;
      // The last entry fills the gap, which avoids shifting the rest; the order of the list
      // carries no meaning beyond search speed.
      _largeArrays[i] = _largeArrays[n];
      _largeArrays.Size(n - 1);
      // The amount comes from the caller's count, so the byte total stays exact only if that is
      // the count the array was taken for.
      _allocatedBytes -= sizeof(int) * static_cast<unsigned long long>(iNbTriangles > 0 ? iNbTriangles : 0);
      delete[] iArray;
      return;
    }
    return;
  }
  try {
    // If the list cannot grow, the array is not reused and is freed with its block.
    _freeTriangleBuffers[SizeClass(iNbTriangles)].Append(iArray);
  } catch (...) {
  }
}

void KVXPolySPOctreeMemoryManager::DeleteAllNodes() {
  // The list holds untyped pointers, so the cast back to the element type is required for
  // delete[].
  for (void* block : _nodeBlocks) delete[] static_cast<KVXPolySPOctreeNode*>(block);
  _nodeBlocks.RemoveAll(KVXCollec::FreeAllocation);
  // These entries point into the blocks just freed and must go with them.
  _freeNodes.RemoveAll(KVXCollec::FreeAllocation);
  _currentNodeBlock = nullptr;
  _nbUsedNodes = 0;
}

void KVXPolySPOctreeMemoryManager::DeleteAllLeaves() {
  for (void* block : _leafBlocks) delete[] static_cast<KVXPolySPOctreeLeaf*>(block);
  _leafBlocks.RemoveAll(KVXCollec::FreeAllocation);
  _freeLeaves.RemoveAll(KVXCollec::FreeAllocation);
  _currentLeafBlock = nullptr;
  _nbUsedLeaves = 0;
}

void KVXPolySPOctreeMemoryManager::DeleteAllTriangleBuffers() {
  for (void* block : _triangleBufferBlocks) delete[] static_cast<int*>(block);
  // Large arrays already given back were taken off this list by DeleteTriangleBuffer, so none is
  // freed twice.
  for (void* array : _largeArrays) delete[] static_cast<int*>(array);
  _triangleBufferBlocks.RemoveAll(KVXCollec::FreeAllocation);
  _largeArrays.RemoveAll(KVXCollec::FreeAllocation);
  for (int c = 0; c < _NbSubBlockSizes; ++c) {
    _freeTriangleBuffers[c].RemoveAll(KVXCollec::FreeAllocation);
    _currentTriangleBufferBlock[c] = nullptr;
    _nbUsedInts[c] = 0;
  }
  // The total also covers node and leaf blocks; zero is right because the destructor frees those
  // first.
  _allocatedBytes = 0;
}
