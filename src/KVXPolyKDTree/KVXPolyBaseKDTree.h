#pragma once
// Common base of the triangle and vertex KD-trees: inner nodes and leaves of
// element indices, the edits of a leaf's list, and a small pool of worker
// threads that builds subtrees in parallel. Only KVXPolyBaseKDTree<int> (a
// triangle or vertex index per element) exists.
//
// With the default of one worker no thread is started and every build runs on
// the caller's thread. With n >= 2 workers, BuildWorkers starts n threads that
// take queued subtree builds first in, first out; the caller queues the first
// tasks and waits in WaitForCompletion without running any itself. The threads
// live until the tree is destroyed; a tree is built once.
//
// Edits (insert, remove, replace, the derived trees' updates) are not
// synchronised: they must not run while another thread walks or edits the same
// tree. Walks that only read may run on several threads at once: each thread
// keeps its own walk stacks.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "KVXPolySet.h"
#include "KVXResult.h"

template <class T>
class KVXPolyBaseKDTree {
 public:
  // Elements of one leaf: count, capacity, then capacity slots; the first count
  // hold the elements in no particular order. One C-allocator block.
  struct Leaf {
    std::uint32_t count;
    std::uint32_t capacity;
    T* Slots() { return reinterpret_cast<T*>(this + 1); }
    const T* Slots() const { return reinterpret_cast<const T*>(this + 1); }
  };
  struct Node;
  union Child {
    Node* node;
    Leaf* leaf;
  };
  // Inner node: child 0 holds the low side of the cut along axis (0 x, 1 y,
  // 2 z), child 1 the high side. A node owns its children.
  struct Node {
    std::uint8_t axis;
    std::uint8_t childIsLeaf[2];
    std::uint8_t touched[2];  // set when an element is inserted in that leaf
    double cut;
    Child child[2];
    Node(std::uint8_t iAxis, double iCut) : axis(iAxis), childIsLeaf{1, 1}, touched{0, 0}, cut(iCut) {
      child[0].leaf = nullptr;
      child[1].leaf = nullptr;
    }
    bool IsLeaf(int iSide) const { return childIsLeaf[iSide] != 0; }
  };

  // A queued subtree build; a negative result marks the build as failed.
  class Task {
   public:
    virtual ~Task() = default;
    virtual KVXResult Run() = 0;
  };

  KVXPolyBaseKDTree();
  KVXPolyBaseKDTree(const KVXPolyBaseKDTree&) = delete;
  KVXPolyBaseKDTree& operator=(const KVXPolyBaseKDTree&) = delete;
  // Stops and joins the workers, then frees every node and leaf.
  virtual ~KVXPolyBaseKDTree();

  // Number of workers of the build (1 by default: no thread). Taken before the
  // tree is built; once the tree is built or its workers are started, a change
  // is ignored (the pool stops the threads it started).
  void SetNumberOfWorkers(unsigned int iNumber) {
    if (!_root && !_workers) _numberOfWorkers = iNumber;
  }
  unsigned int GetNumberOfWorkers() const { return _numberOfWorkers; }

  // The root (null before the build; a built tree's root is always a node).
  const Node* GetRoot() const { return _root; }

  // A leaf of iCapacity slots and no element; null when out of memory.
  static Leaf* NewLeaf(std::uint32_t iCapacity);
  static void FreeLeaf(Leaf* ioLeaf);
  // Frees a node and everything below it (iteratively: deep trees are fine).
  static void FreeSubtree(Node* ioNode);

 protected:
  // Appends iElement to the leaf of the child (touched flag set first). A full
  // leaf grows to ceil(1.5 capacity) slots, at least one more. 0, or
  // 0x80004005 for a null leaf or a failed growth (the leaf is unchanged).
  KVXResult InsertInLeaf(Node& ioNode, unsigned char iChild, T iElement);
  // Takes iElement out: the last slot moves into its place. 0x80004005 for a
  // null leaf or an absent element. The touched flag is left as it is.
  KVXResult RemoveFromLeaf(Node& ioNode, unsigned char iChild, T iElement);
  // The first slot holding iOld receives iNew. 0x80004005 for a null leaf or
  // an absent iOld.
  KVXResult ReplaceInLeaf(Node& ioNode, unsigned char iChild, T iOld, T iNew);
  // Inserts the leaf's elements into ioSet in slot order, stopping at the first
  // negative insertion. 0x80004005 for a null leaf, 0 for an empty one, else
  // the last insertion's result (0 added, 1 already there).
  KVXResult GatherElements(const Node& iNode, unsigned char iChild, Poly::Set<T, KVXComparator<T>, 31>& ioSet) const;

  // Starts the worker threads: 1 with fewer than 2 workers (nothing started),
  // 0x80004005 when the thread slots cannot be allocated, else 0. A failure to
  // start a thread is raised as the thread library's exception.
  KVXResult BuildWorkers();
  // Body of a worker thread.
  void ProcessTasks();
  // Blocks until every queued task has finished; then takes and clears the
  // error flag: 0x80004005 if a task failed, else 0.
  KVXResult WaitForCompletion();
  // Stops the workers and joins them (nothing with fewer than 2 workers).
  void KillWorkers();
  // Queues one task (taken over; the pool deletes it once run). 0x8007000E
  // when the queue cannot grow (the task is then deleted unrun).
  KVXResult QueueTask(std::unique_ptr<Task> iTask);
  template <class F>
  KVXResult QueueCall(F&& iCall) {
    struct CallTask final : Task {
      explicit CallTask(F&& f) : call(std::move(f)) {}
      KVXResult Run() override { return call(); }
      std::decay_t<F> call;
    };
    std::unique_ptr<Task> task;
    try {
      task.reset(new CallTask(std::forward<F>(iCall)));
    } catch (const std::bad_alloc&) {
      return static_cast<KVXResult>(0x8007000Eu);
    }
    return QueueTask(std::move(task));
  }
  // Whether BuildWorkers started threads: subtree builds are then queued.
  bool HasWorkerThreads() const { return _workers != nullptr; }

  Node* _root = nullptr;

 private:
  std::deque<std::unique_ptr<Task>> _tasks;
  std::thread* _workers = nullptr;
  unsigned int _numberOfWorkers = 1;
  std::condition_variable _allDone;
  std::condition_variable _taskReady;
  std::mutex _mutex;
  std::size_t _pending = 0;
  bool _stop = false;
  bool _error = false;
};

extern template class KVXPolyBaseKDTree<int>;
