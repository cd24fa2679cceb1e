#pragma once
// Sub-sets of non-negative ints in which an element may lie in several
// sub-sets at once. Sub-set ids run from 1 and are not reused until Empty.
// Adding or removing costs O(number of sub-sets holding the element); storage
// is dense up to the largest element.
#include <vector>

#include "KVXIPolyIntIterator.h"
#include "KVXResult.h"

class KVXPolyIntegerSetCover {
 public:
  KVXPolyIntegerSetCover() = default;
  KVXPolyIntegerSetCover(const KVXPolyIntegerSetCover&) = delete;
  KVXPolyIntegerSetCover& operator=(const KVXPolyIntegerSetCover&) = delete;

  // Makes a new empty sub-set; oId receives its id (from 1).
  KVXResult MakeSubSet(int& oId);
  // Empties a live sub-set and retires its id. KVX_E_FAIL for an id that is not live.
  KVXResult KillSubSet(int iSubSet);
  // Takes every element out of a live sub-set. KVX_E_FAIL for an id that is not live.
  KVXResult EmptySubSet(int iSubSet);
  // Puts iElement (>= 0) into a live sub-set; KVX_S_FALSE when it already lay there;
  // KVX_E_FAIL for a negative element or a sub-set that is not live.
  KVXResult AddElementToSubSet(int iElement, int iSubSet);
  // Takes iElement out of iSubSet; KVX_S_FALSE (no change) when it was not there;
  // KVX_E_FAIL for a sub-set that is not live.
  KVXResult RemoveElementFromSubSet(int iElement, int iSubSet);
  bool IsElementInSubSet(int iElement, int iSubSet) const;
  // Number of sub-sets holding iElement.
  int GetNbElementSubSets(int iElement) const;
  // A new iterator over the sub-sets holding iElement (order of entry).
  KVXIPolyIntIterator* GetElementSubSetsIterator(int iElement) const;
  // A new iterator over the elements of a sub-set (no particular order).
  KVXIPolyIntIterator* GetSubSetIterator(int iSubSet) const;
  int GetSubSetSize(int iSubSet) const;
  bool IsSubSetAlive(int iSubSet) const;
  int GetNbSubSets() const { return static_cast<int>(_subSets.size()); }
  // Removes every sub-set and element; ids start again from 1.
  void Empty();

 private:
  struct Membership {
    int subSet;
    int position;  // index of the element in the sub-set's list
  };
  struct SubSet {
    std::vector<int> elements;
    bool alive = true;
  };
  void Detach(int iElement, std::size_t iMembership);

  std::vector<SubSet> _subSets;                  // id i at i - 1
  std::vector<std::vector<Membership>> _member;  // by element
};
