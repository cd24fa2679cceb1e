/*
 * Threads the elements of a sub-set on a doubly linked chain whose links sit in one table indexed
 * by element. An element has a single link record, hence at most one owner, and moving it means
 * unlinking it before appending it elsewhere. The ends and the count are held by the sub-set, and
 * -1 marks the end of a chain, which works because elements are never negative.
 */
#include "KVXPolyIntegerSetPartition.h"

#include <new>

KVXResult KVXPolyIntegerSetPartition::MakeSubSet(int& oId) {
  _subSets.emplace_back();
  oId = static_cast<int>(_subSets.size());
  return KVX_S_OK;
}

bool KVXPolyIntegerSetPartition::IsSubSetAlive(int iSubSet) const {
  return iSubSet >= 1 && iSubSet <= static_cast<int>(_subSets.size()) && _subSets[iSubSet - 1].alive;
}

KVXResult KVXPolyIntegerSetPartition::KillSubSet(int iSubSet) {
  if (KVXFailed(EmptySubSet(iSubSet))) return KVX_E_FAIL;
  _subSets[iSubSet - 1].alive = false;
  return KVX_S_OK;
}

KVXResult KVXPolyIntegerSetPartition::EmptySubSet(int iSubSet) {
  if (!IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  SubSet& s = _subSets[iSubSet - 1];
  for (int e = s.first; e >= 0;) {
    Link& l = _links[e];
    // The successor is read before the link is reset, or the walk would stop after one element.
    const int next = l.next;
    l = Link();
    e = next;
  }
  s.first = s.last = -1;
  s.count = 0;
  return KVX_S_OK;
}

// Joins the two neighbours, or moves the sub-set's first or last when a neighbour is absent. In
// the chain 5, 8, 3, removing 8 sets next of 5 to 3 and previous of 3 to 5. The element must have
// an owner, since owner 0 would index before the array.
void KVXPolyIntegerSetPartition::Unlink(int iElement) {
  Link& l = _links[iElement];
  SubSet& s = _subSets[l.owner - 1];
  if (l.previous >= 0)
    _links[l.previous].next = l.next;
  else
    s.first = l.next;
  if (l.next >= 0)
    _links[l.next].previous = l.previous;
  else
    s.last = l.previous;
  --s.count;
  l = Link();
}

KVXResult KVXPolyIntegerSetPartition::AddElementToSubSet(int iElement, int iSubSet) {
  if (iElement < 0 || !IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  if (static_cast<std::size_t>(iElement) >= _links.size()) _links.resize(static_cast<std::size_t>(iElement) + 1);
  if (_links[iElement].owner == iSubSet) return KVX_S_FALSE;
  // Leaving the old owner comes first, as Unlink reads the links that are overwritten below.
  if (_links[iElement].owner) Unlink(iElement);
  SubSet& s = _subSets[iSubSet - 1];
  Link& l = _links[iElement];
  l.owner = iSubSet;
  l.previous = s.last;
  l.next = -1;
  // An empty sub-set has no last element, so the new one also becomes its first.
  if (s.last >= 0)
    _links[s.last].next = iElement;
  else
    s.first = iElement;
  s.last = iElement;
  ++s.count;
  return KVX_S_OK;
}

KVXResult KVXPolyIntegerSetPartition::RemoveElementFromSubSet(int iElement, int iSubSet) {
  if (!IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  // An unknown or free element yields 0, which no live id equals, so Unlink is reached only for an
  // owned element.
  if (GetContainingSubSet(iElement) != iSubSet) return KVX_S_FALSE;
  Unlink(iElement);
  return KVX_S_OK;
}

int KVXPolyIntegerSetPartition::GetContainingSubSet(int iElement) const {
  if (iElement < 0 || static_cast<std::size_t>(iElement) >= _links.size()) return 0;
  return _links[iElement].owner;
}

KVXResult KVXPolyIntegerSetPartition::GetFirstElement(int iSubSet, int& oElement) const {
  if (!IsSubSetAlive(iSubSet) || _subSets[iSubSet - 1].first < 0) return KVX_E_FAIL;
  oElement = _subSets[iSubSet - 1].first;
  return KVX_S_OK;
}

int KVXPolyIntegerSetPartition::GetSubSetSize(int iSubSet) const {
  return IsSubSetAlive(iSubSet) ? _subSets[iSubSet - 1].count : 0;
}

KVXIPolyIntIterator* KVXPolyIntegerSetPartition::GetSubSetIterator(int iSubSet) const {
  std::vector<int> values;
  if (IsSubSetAlive(iSubSet)) {
    values.reserve(static_cast<std::size_t>(_subSets[iSubSet - 1].count));
    // Follows the chain from the first element, which gives insertion order.
    for (int e = _subSets[iSubSet - 1].first; e >= 0; e = _links[e].next) values.push_back(e);
  }
  return new (std::nothrow) KVXPolyIntVectorIterator(std::move(values));
}

void KVXPolyIntegerSetPartition::Empty() {
  _subSets.clear();
  _links.clear();
}
