/*
 * Manages the memory of the tree's nodes and leaves, edits the element list of a leaf, and runs
 * queued subtree builds on worker threads. Leaves are C-allocator blocks that can grow in place,
 * while nodes come from new. One mutex guards the task queue, the count of unfinished tasks and
 * the stop and error flags; one condition wakes the workers, the other wakes the thread that waits
 * for the count to reach zero.
 */
#include "KVXPolyBaseKDTree.h"

#include <cstdlib>
#include <vector>

template <class T>
KVXPolyBaseKDTree<T>::KVXPolyBaseKDTree() = default;

template <class T>
KVXPolyBaseKDTree<T>::~KVXPolyBaseKDTree() {
  // The workers are joined first, because a task still running may be working on the nodes freed
  // next.
  KillWorkers();
  FreeSubtree(_root);
  _root = nullptr;
}

template <class T>
typename KVXPolyBaseKDTree<T>::Leaf* KVXPolyBaseKDTree<T>::NewLeaf(std::uint32_t iCapacity) {
  // Header and slots share one block, so the leaf must be given back with FreeLeaf, not delete. No
  // constructor runs: count and capacity are set by hand and the slots stay uninitialised.
  Leaf* leaf = static_cast<Leaf*>(std::malloc(sizeof(Leaf) + sizeof(T) * static_cast<std::size_t>(iCapacity)));
  if (!leaf) return nullptr;
  leaf->count = 0;
  leaf->capacity = iCapacity;
  return leaf;
}

template <class T>
void KVXPolyBaseKDTree<T>::FreeLeaf(Leaf* ioLeaf) {
  std::free(ioLeaf);
}

template <class T>
void KVXPolyBaseKDTree<T>::FreeSubtree(Node* ioNode) {
  if (!ioNode) return;
  std::vector<Node*> pending;
  pending.push_back(ioNode);
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    for (int side = 0; side < 2; ++side) {
      // A null leaf needs no test here, since std::free accepts null.
      if (node->IsLeaf(side)) {
        FreeLeaf(node->child[side].leaf);
      } else if (node->child[side].node) {
        try {
          pending.push_back(node->child[side].node);
        } catch (...) {
          // Out of memory while freeing: descend this branch alone rather
          // than leak it.
          FreeSubtree(node->child[side].node);
        }
      }
    }
    // Both children have been freed or put on the pending list by now, so nothing reads this node
    // again.
    delete node;
  }
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::InsertInLeaf(Node& ioNode, unsigned char iChild, T iElement) {
  // Set before any check, so an insertion that fails also leaves the leaf marked as touched.
  ioNode.touched[iChild] = 1;
  Leaf* leaf = ioNode.child[iChild].leaf;
  if (!leaf) return KVX_E_FAIL;
  if (leaf->count == leaf->capacity) {
    // Integer form of ceil(1.5 capacity): 4 gives 6 and 5 gives 8. A capacity of 0 gives 0, which
    // is why the next line falls back to capacity + 1. The 64-bit arithmetic lets the limit test
    // below see a value that no longer fits the 32-bit field.
    const std::uint64_t grown = (3ull * leaf->capacity + 1) / 2;
    const std::uint64_t capacity = grown > leaf->capacity ? grown : std::uint64_t{leaf->capacity} + 1;
    if (capacity > 0xFFFFFFFFull) return KVX_E_FAIL;
    // On failure realloc leaves the old block valid and the node still points to it. On success
    // the old address may be dead, so the node's pointer has to be replaced below.
    void* block = std::realloc(leaf, sizeof(Leaf) + sizeof(T) * static_cast<std::size_t>(capacity));
    if (!block) return KVX_E_FAIL;
    leaf = static_cast<Leaf*>(block);
    leaf->capacity = static_cast<std::uint32_t>(capacity);
    ioNode.child[iChild].leaf = leaf;
  }
  leaf->Slots()[leaf->count++] = iElement;
  return KVX_S_OK;
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::RemoveFromLeaf(Node& ioNode, unsigned char iChild, T iElement) {
  Leaf* leaf = ioNode.child[iChild].leaf;
  if (!leaf) return KVX_E_FAIL;
  T* slots = leaf->Slots();
  for (std::uint32_t i = 0; i < leaf->count; ++i) {
    if (slots[i] == iElement) {
      // Taking 7 out of 7, 9, 4 leaves 4, 9. Only the first match goes, the block keeps its
      // capacity, and an element in the last slot is simply copied onto itself.
      slots[i] = slots[leaf->count - 1];
      --leaf->count;
      return KVX_S_OK;
    }
  }
  return KVX_E_FAIL;
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::ReplaceInLeaf(Node& ioNode, unsigned char iChild, T iOld, T iNew) {
  Leaf* leaf = ioNode.child[iChild].leaf;
  if (!leaf) return KVX_E_FAIL;
  T* slots = leaf->Slots();
  for (std::uint32_t i = 0; i < leaf->count; ++i) {
    if (slots[i] == iOld) {
      // Neither the count nor the touched flag changes.
      slots[i] = iNew;
      return KVX_S_OK;
    }
  }
  return KVX_E_FAIL;
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::GatherElements(const Node& iNode, unsigned char iChild,
                                               Poly::Set<T, KVXComparator<T>, 31>& ioSet) const {
  const Leaf* leaf = iNode.child[iChild].leaf;
  if (!leaf) return KVX_E_FAIL;
  KVXResult result = KVX_S_OK;
  const T* slots = leaf->Slots();
  for (std::uint32_t i = 0; i < leaf->count; ++i) {
    result = ioSet.Insert(slots[i]);
    if (result < 0) break;
  }
  return result;
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::BuildWorkers() {
  if (_numberOfWorkers < 2) return KVX_S_FALSE;
  // A second call keeps the threads that already run.
  if (_workers) return KVX_S_OK;
  _workers = new (std::nothrow) std::thread[_numberOfWorkers];
  if (!_workers) return KVX_E_FAIL;
  for (unsigned int i = 0; i < _numberOfWorkers; ++i) _workers[i] = std::thread([this] { ProcessTasks(); });
  return KVX_S_OK;
}

template <class T>
void KVXPolyBaseKDTree<T>::ProcessTasks() {
  std::unique_lock<std::mutex> lock(_mutex);
  if (_stop) return;
  for (;;) {
    // The queue is tested again after each wake-up, since a wake-up can be spurious or another
    // worker may have taken the task.
    while (_tasks.empty()) {
      if (_stop) return;
      _taskReady.wait(lock);
    }
    std::unique_ptr<Task> task = std::move(_tasks.front());
    _tasks.pop_front();
    // The task runs without the mutex, so other workers can take tasks and this one can queue
    // more.
    lock.unlock();
    KVXResult result;
    try {
      result = task->Run();
    } catch (...) {
      // A task must not end its thread: an exception is a failed build.
      result = KVX_E_FAIL;
    }
    lock.lock();
    if (result < 0) _error = true;
    // Counted down only after the task has run, so tasks it queued are already counted: one task
    // that queues two raises the count from 1 to 3 and ends at 2, and the waiting thread sleeps
    // on.
    if (--_pending == 0) {
      lock.unlock();
      _allDone.notify_all();
      lock.lock();
    }
    task.reset();
    if (_stop) return;
  }
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::WaitForCompletion() {
  std::unique_lock<std::mutex> lock(_mutex);
  // Returns at once when nothing is pending, since the condition is tested before waiting.
  _allDone.wait(lock, [this] { return _pending == 0; });
  const bool failed = _error;
  _error = false;
  return failed ? KVX_E_FAIL : KVX_S_OK;
}

template <class T>
void KVXPolyBaseKDTree<T>::KillWorkers() {
  if (_numberOfWorkers < 2 || !_workers) return;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Set under the mutex, so a worker cannot miss it between testing the flag and starting to
    // wait. Tasks still queued may stay unrun.
    _stop = true;
  }
  _taskReady.notify_all();
  // A slot whose thread was never started is not joinable. Every started thread must be joined
  // before the array is deleted, or its destructor ends the program.
  for (unsigned int i = 0; i < _numberOfWorkers; ++i)
    if (_workers[i].joinable()) _workers[i].join();
  delete[] _workers;
  _workers = nullptr;
}

template <class T>
KVXResult KVXPolyBaseKDTree<T>::QueueTask(std::unique_ptr<Task> iTask) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    try {
      _tasks.push_back(std::move(iTask));
    } catch (const std::bad_alloc&) {
      return KVX_E_OUTOFMEMORY;
    }
    // Counted under the same lock as the push, so no worker can finish the task before it is
    // counted.
    ++_pending;
  }
  _taskReady.notify_one();
  return KVX_S_OK;
}

template class KVXPolyBaseKDTree<int>;
