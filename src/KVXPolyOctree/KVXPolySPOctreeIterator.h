#pragma once
// Walks two triangle octrees built over the same cube side by side and hands
// out every pair (triangle of the first tree, triangle of the second) whose
// cells overlap, each ordered pair once: the candidates of a pairwise test
// between two meshes. With one mesh in both trees, each triangle comes paired
// with itself and every pair of distinct triangles comes in both orders.
//
// Both trees descend in lockstep and stop at every cube where at least one
// of them has a leaf or nothing; there the pairs are the cross product of the
// two trees' lists for that cube (a tree that has a node there contributing
// every triangle below it). Cubes are visited depth first, children 0 to 7;
// within a cube the first tree's triangles ascend in the outer loop, the
// second tree's in the inner loop. A pair met again in a later cube is
// skipped.
//
// The partitions are not owned and must not change during a walk. Not
// thread-safe.
#include "KVXPolySPOctreeMemoryManager.h"
#include "KVXPolySPOctreePartition.h"
#include "KVXPolySPOctreePath.h"
#include "KVXResult.h"

class KVXPolySPOctreeIterator {
 public:
  // With both partitions given, keeps them when their cubes are identical
  // (else the iterator has no partitions and Reset fails).
  KVXPolySPOctreeIterator(KVXPolySPOctreePartition* iFirst = nullptr, KVXPolySPOctreePartition* iSecond = nullptr);
  ~KVXPolySPOctreeIterator();
  KVXPolySPOctreeIterator(const KVXPolySPOctreeIterator&) = delete;
  KVXPolySPOctreeIterator& operator=(const KVXPolySPOctreeIterator&) = delete;

  // Starts (or restarts) the walk at its first pair. KVX_E_FAIL without
  // partitions or when both are empty; KVX_E_FAIL or KVX_E_OUTOFMEMORY when
  // the first cube's lists cannot be gathered. 0 also when no cube has
  // triangles on both sides (the walk is then over at once).
  KVXResult Reset();
  // The next pair: true with it, false (both 0) when the walk is over or
  // stopped on a failure (see GetWalkStatus).
  bool NextTrianglePair(int& oFirst, int& oSecond);
  // 0 unless gathering a cube's lists or recording a pair failed during the
  // walk since the last Reset, which then ended the walk.
  KVXResult GetWalkStatus() const { return _walkStatus; }

  // Writes the ascending list of the distinct triangles below iNode into
  // oOutput, which must have room for the node's count; node children are
  // gathered into arrays of iManager. 0 without writing when the manager, the
  // node or the output is missing; KVX_E_FAIL when an array cannot be had or
  // the union does not hold exactly the node's count.
  static KVXResult GetTriangles(const KVXPolySPOctreeNode* iNode, KVXPolySPOctreeMemoryManager* iManager,
                                int* oOutput);

 protected:
  // KVX_E_FAIL when either is null or any limit of their cubes differs.
  KVXResult SetPartitions(KVXPolySPOctreePartition* iFirst, KVXPolySPOctreePartition* iSecond);
  // The leaf's own list; KVX_E_FAIL for a null leaf.
  KVXResult FetchTriangles(const KVXPolySPOctreeLeaf* iLeaf, int*& oTriangles);
  // A new array of the iterator's manager for iCount triangles, filled with
  // GetTriangles.
  KVXResult FetchTriangles(const KVXPolySPOctreeNode* iNode, int iCount, int*& oTriangles);
  // Lists null, counts and positions 0, gathered arrays given back.
  void ResetTriangleArrays();
  // Both paths to the first cube where a tree stops.
  static bool FirstPathPair(KVXPolySPOctreePath& ioFirst, KVXPolySPOctreePath& ioSecond);
  // Both paths to the next such cube; false when the walk is over.
  static bool NextPathPair(KVXPolySPOctreePath& ioFirst, KVXPolySPOctreePath& ioSecond);
  // The current element's count, handing it back as a node or a leaf (the
  // other null). 0 for a missing or empty path or a null last node.
  static int GetNbTriangles(const KVXPolySPOctreePath* iPath, KVXPolySPOctreeNode*& oNode,
                            KVXPolySPOctreeLeaf*& oLeaf);

 private:
  struct ReportedPairs;
  // From the paths' current cube on, the first cube with triangles on both
  // sides, its lists loaded; false when none is left or on failure.
  bool LoadCellPair();
  // True when the pair was handed out before.
  bool IsReported(int iFirst, int iSecond) const;
  // Steps past the current pair, loading the next cube when this one is done.
  void Advance();

  KVXPolySPOctreePartition* _first = nullptr;
  KVXPolySPOctreePartition* _second = nullptr;
  KVXPolySPOctreePath* _firstPath = nullptr;
  KVXPolySPOctreePath* _secondPath = nullptr;
  const int* _firstList = nullptr;
  const int* _secondList = nullptr;
  int _firstCount = 0;
  int _secondCount = 0;
  int _firstPosition = 0;
  int _secondPosition = 0;
  int* _firstFetched = nullptr;
  int* _secondFetched = nullptr;
  int _firstFetchedCount = 0;
  int _secondFetchedCount = 0;
  ReportedPairs* _reported = nullptr;
  KVXPolySPOctreeMemoryManager* _memoryManager = nullptr;
  KVXResult _walkStatus = KVX_S_OK;
};
