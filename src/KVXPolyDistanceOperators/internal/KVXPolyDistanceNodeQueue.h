#pragma once
// The best-first queue of the distance engines: search nodes keyed by a
// squared distance, handed out smallest key first through the platform's
// KVXHeap. The queue owns its nodes: they come from a pool that Clean empties
// at once, so that a search allocates nothing once the pool has grown.
#include <cstddef>
#include <deque>

#include "KVXHeap.h"
#include "KVXResult.h"

template <class Node>
class KVXPolyDistanceNodeQueue {
 public:
  KVXPolyDistanceNodeQueue() : _heap(500, &Compare) {}
  KVXPolyDistanceNodeQueue(const KVXPolyDistanceNodeQueue&) = delete;
  KVXPolyDistanceNodeQueue& operator=(const KVXPolyDistanceNodeQueue&) = delete;

  // 0 when either node is missing; -1 when the second's key is greater than
  // the first's; else 1. The heap hands out the smallest key first.
  static int Compare(const void* iFirst, const void* iSecond) {
    if (!iFirst || !iSecond) return 0;
    return static_cast<const Node*>(iSecond)->key > static_cast<const Node*>(iFirst)->key ? -1 : 1;
  }

  // A node of the pool, valid until Clean.
  Node* New() {
    if (_used == _pool.size()) _pool.emplace_back();
    Node* node = &_pool[_used++];
    *node = Node();
    return node;
  }
  KVXResult Add(Node* iNode) { return iNode ? _heap.Add(iNode) : KVX_E_OUTOFMEMORY; }
  // The node of smallest key when it lies below iBound; KVX_E_FAIL (null)
  // when the queue is empty or its smallest key is not below the bound.
  KVXResult Pop(double iBound, Node*& oNode) {
    oNode = nullptr;
    void* top = nullptr;
    if (_heap.Pop(top) < 0 || !top) return KVX_E_FAIL;
    Node* node = static_cast<Node*>(top);
    if (!(node->key < iBound)) return KVX_E_FAIL;
    oNode = node;
    return KVX_S_OK;
  }
  // Drops every node.
  void Clean() {
    _heap.RemoveAll();
    _used = 0;
  }
  int Size() const { return _heap.Size(); }

 private:
  KVXHeap _heap;
  std::deque<Node> _pool;
  std::size_t _used = 0;
};
