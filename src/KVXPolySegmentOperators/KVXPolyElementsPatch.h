#pragma once
// A patch lists elements (triangle or vertex numbers) in insertion order, an
// element possibly more than once, and carries data of its own in derived
// records. Its index is the id of its sub-set in the integer-set structure of
// the manager that owns it.
#include "KVXIPolyIntIterator.h"
#include "KVXPolyPagedArray.h"
#include "KVXResult.h"

class KVXPolyPartitionManager;
class KVXPolyCoverManager;

class KVXPolyElementsPatch {
 public:
  KVXPolyElementsPatch() = default;
  virtual ~KVXPolyElementsPatch();
  KVXPolyElementsPatch(const KVXPolyElementsPatch&) = delete;
  KVXPolyElementsPatch& operator=(const KVXPolyElementsPatch&) = delete;

  // Appends an element, reusing a freed node first. KVX_E_OUTOFMEMORY (nothing
  // added) when no node could be made.
  virtual KVXResult AddElement(int iElement);
  // Takes out the first occurrence of the element; 0 without change when absent.
  virtual KVXResult RemoveElement(int iElement);
  virtual KVXResult RemoveAllElements();

  int GetIndex() const { return _index; }
  int GetNbElements() const { return _count; }
  // A new iterator at the first element, which the caller deletes; KVX_E_FAIL
  // when none could be made. The patch must not change while it is walked.
  KVXResult GetElementsIterator(KVXIPolyIntIterator*& oIterator) const;

 private:
  friend class KVXPolyPartitionManager;
  friend class KVXPolyCoverManager;
  struct Node {
    int element;
    int next;
    int previous;
  };
  class Iterator;
  void SetIndex(int iIndex) { _index = iIndex; }

  int _index = 0;
  KVXPolyPagedArray<Node> _nodes;
  int _count = 0;
  int _first = 0;
  int _last = 0;
  int _free = 0;
};

// A patch that marks itself as a queue.
class KVXPolyQueuePatch : public KVXPolyElementsPatch {
 public:
  virtual bool IsQueue() const { return true; }
};

// A patch of triangles with its fitted normal and deviation, and the front it grew from.
class KVXPolyFacetsPatch : public KVXPolyElementsPatch {
 public:
  double _normal[3] = {0.0, 0.0, 0.0};
  double _deviation = 0.0;
  int _frontIndex = 0;
};

// A front of vertices grown from a seed triangle, with the seed's normal.
class KVXPolyVerticesFront : public KVXPolyElementsPatch {
 public:
  int _seedTriangle = 0;
  double _normal[3] = {0.0, 0.0, 0.0};
};
