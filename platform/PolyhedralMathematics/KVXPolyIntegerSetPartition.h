#pragma once
// Sub-sets of non-negative ints in which an element lies in at most one
// sub-set: adding an element to a sub-set moves it out of the one that held it.
// Sub-set ids run from 1 and are not reused until Empty. Each sub-set keeps its
// elements in insertion order. Add, remove and lookup cost O(1); storage is
// dense up to the largest element.
#include <vector>

#include "KVXIPolyIntIterator.h"
#include "KVXResult.h"

class KVXPolyIntegerSetPartition {
 public:
  KVXPolyIntegerSetPartition() = default;
  KVXPolyIntegerSetPartition(const KVXPolyIntegerSetPartition&) = delete;
  KVXPolyIntegerSetPartition& operator=(const KVXPolyIntegerSetPartition&) = delete;

  // Makes a new empty sub-set; oId receives its id (from 1).
  KVXResult MakeSubSet(int& oId);
  // Empties a live sub-set and retires its id. KVX_E_FAIL for an id that is not live.
  KVXResult KillSubSet(int iSubSet);
  // Empties a live sub-set (its elements then lie in none). KVX_E_FAIL for an id that is not live.
  KVXResult EmptySubSet(int iSubSet);
  // Puts iElement (>= 0) into a live sub-set, moving it out of any other.
  // KVX_S_FALSE when it already lay there; KVX_E_FAIL for a negative element or a sub-set that is not live.
  KVXResult AddElementToSubSet(int iElement, int iSubSet);
  // Takes iElement out of iSubSet; KVX_S_FALSE (no change) when it was not there;
  // KVX_E_FAIL for a sub-set that is not live.
  KVXResult RemoveElementFromSubSet(int iElement, int iSubSet);
  // The sub-set holding iElement, 0 when none.
  int GetContainingSubSet(int iElement) const;
  // The first element of a sub-set; KVX_E_FAIL (oElement kept) when it is empty or not live.
  KVXResult GetFirstElement(int iSubSet, int& oElement) const;
  // Number of elements of a sub-set (0 for an id that is not live).
  int GetSubSetSize(int iSubSet) const;
  bool IsSubSetAlive(int iSubSet) const;
  // Highest sub-set id handed out so far.
  int GetNbSubSets() const { return static_cast<int>(_subSets.size()); }
  // A new iterator over the elements of a sub-set in insertion order (empty for an id that is not live).
  KVXIPolyIntIterator* GetSubSetIterator(int iSubSet) const;
  // Removes every sub-set and element; ids start again from 1.
  void Empty();

 private:
  struct SubSet {
    int first = -1;
    int last = -1;
    int count = 0;
    bool alive = true;
  };
  struct Link {
    int owner = 0;  // 0: in no sub-set
    int next = -1;
    int previous = -1;
  };
  void Unlink(int iElement);

  std::vector<SubSet> _subSets;  // id i at i - 1
  std::vector<Link> _links;      // by element
};
