#pragma once
// Binary space tree over the voxel hull's 18-byte triangle records (nine u16
// grid values each). The upper levels are split on record streams (each node
// writes its records into three child streams); leaves are read into memory
// only when a query meets them, and split further there. Subtrees behind the
// sweep front are freed with Prune, and their streams deleted. A child that
// would get no record gets no stream.
//
// Split rule on axis a at s = (lo + hi) >> 1: a record whose three vertices all
// have a-coordinate < s goes to L, all > s to R, any other to N (it keeps the
// node's box). Every record sits in exactly one node. A child's stream is its
// parent's name followed by "N", or by "L"/"R" (x), "D"/"U" (y), "F"/"B" (z).
//
// A stream that cannot be opened or read is a failure: HasFailed() of the node
// (and of every ancestor built with it) and of the iterator of a query that met it.
#include <cstdint>
#include <string>
#include <vector>

class KVXVCHStreamManager;
class KVXVCHInputTreeIterator;

class KVXVCHInputTreeNode {
 public:
  struct Box {
    std::uint16_t lo[3];
    std::uint16_t hi[3];
  };
  static Box FullBox() { return Box{{0, 0, 0}, {65535, 65535, 65535}}; }

  // Builds the subtree over the records of the named stream, splitting on x,
  // then y, then z as long as the depths allow; the stream is deleted once its
  // records are distributed.
  KVXVCHInputTreeNode(KVXVCHStreamManager* iManager, const std::string& iStreamName, const Box& iBox, int iDepthX,
                      int iDepthY, int iDepthZ);
  // Builds the subtree over records already in memory (nine values each);
  // with both depths 0, one leaf holding them all.
  KVXVCHInputTreeNode(KVXVCHStreamManager* iManager, std::vector<std::uint16_t>&& ioRecords, const Box& iBox,
                      int iDepthY, int iDepthZ);
  ~KVXVCHInputTreeNode();
  // Every record of the named stream, nine values each, in stream order;
  // false, with a diagnostic line, when it cannot be opened or read. The
  // stream is left in place.
  static bool ReadRecords(KVXVCHStreamManager* iManager, const std::string& iStreamName,
                          std::vector<std::uint16_t>& oRecords);
  KVXVCHInputTreeNode(const KVXVCHInputTreeNode&) = delete;
  KVXVCHInputTreeNode& operator=(const KVXVCHInputTreeNode&) = delete;

  // An iterator over the records of every node that may hold a triangle
  // meeting the closed box (grid units); the caller deletes it. Null only when
  // out of memory.
  KVXVCHInputTreeIterator* Query(int iX0, int iX1, int iY0, int iY1, int iZ0, int iZ1);
  // Frees what lies behind the sweep front: called with (x0 of a new slab, -1)
  // and with (x1 of the slab, y0 of the row) after each row.
  void Prune(int iA, int iB);

  bool HasFailed() const { return _failed; }
  int GetAxis() const { return _axis; }
  int GetSplit() const { return _split; }
  const Box& GetBox() const { return _box; }
  const KVXVCHInputTreeNode* GetL() const { return _l; }
  const KVXVCHInputTreeNode* GetR() const { return _r; }
  const KVXVCHInputTreeNode* GetN() const { return _n; }
  const std::string& GetStreamName() const { return _streamName; }  // empty when none
  int GetNbRecords() const { return static_cast<int>(_records.size() / 9); }
  bool IsLoaded() const { return _loaded; }
  bool IsLeaf() const { return _leaf; }

 private:
  friend class KVXVCHInputTreeIterator;
  void SplitInMemory(std::vector<std::uint16_t>&& ioRecords, int iDepthY, int iDepthZ);
  void Collect(const int iLo[3], const int iHi[3], KVXVCHInputTreeIterator& ioIterator);
  bool Load();
  // 0 (L), 1 (R) or 2 (N) for the record at iRecord.
  int Side(const std::uint16_t* iRecord) const;
  Box Half(int iSide) const;

  Box _box;
  int _axis = -1;
  int _split = 0;
  KVXVCHInputTreeNode* _l = nullptr;
  KVXVCHInputTreeNode* _r = nullptr;
  KVXVCHInputTreeNode* _n = nullptr;
  std::string _streamName;
  std::vector<std::uint16_t> _records;
  bool _loaded = false;
  bool _leaf = false;
  bool _failed = false;
  KVXVCHStreamManager* _manager;
};

// Hands out pointers to successive 9-value records (null at the end).
class KVXVCHInputTreeIterator {
 public:
  const std::uint16_t* Next();
  // True when a node met by the query could not be read.
  bool HasFailed() const { return _failed; }

 private:
  friend class KVXVCHInputTreeNode;
  std::vector<const KVXVCHInputTreeNode*> _nodes;  // walked from the back
  std::size_t _record = 0;
  bool _failed = false;
};
