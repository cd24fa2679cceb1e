/*
 * Stores each membership twice: the sub-set lists its elements, and the element lists its sub-sets
 * together with its index in each sub-set's list. That index lets Detach take an element out
 * without searching the sub-set, so a change has to keep both sides in step. Iterators are built
 * on a copy of the ids, so later changes to the cover do not alter what they were given.
 */
#include "KVXPolyIntegerSetCover.h"

#include <new>

KVXResult KVXPolyIntegerSetCover::MakeSubSet(int& oId) {
  _subSets.emplace_back();
  oId = static_cast<int>(_subSets.size());
  return KVX_S_OK;
}

bool KVXPolyIntegerSetCover::IsSubSetAlive(int iSubSet) const {
  return iSubSet >= 1 && iSubSet <= static_cast<int>(_subSets.size()) && _subSets[iSubSet - 1].alive;
}

// Emptying comes first because EmptySubSet refuses a dead id; it also makes the liveness check for
// this method.
KVXResult KVXPolyIntegerSetCover::KillSubSet(int iSubSet) {
  if (KVXFailed(EmptySubSet(iSubSet))) return KVX_E_FAIL;
  _subSets[iSubSet - 1].alive = false;
  _subSets[iSubSet - 1].elements.shrink_to_fit();
  return KVX_S_OK;
}

KVXResult KVXPolyIntegerSetCover::EmptySubSet(int iSubSet) {
  if (!IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  // Only the element side is edited in the loop. Stored positions need no repair, because the
  // whole element list is cleared afterwards.
  for (int e : _subSets[iSubSet - 1].elements) {
    auto& m = _member[e];
    for (std::size_t k = 0; k < m.size(); ++k)
      if (m[k].subSet == iSubSet) {
        m[k] = m.back();
        m.pop_back();
        break;
      }
  }
  _subSets[iSubSet - 1].elements.clear();
  return KVX_S_OK;
}

KVXResult KVXPolyIntegerSetCover::AddElementToSubSet(int iElement, int iSubSet) {
  if (iElement < 0 || !IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  // The table grows before m is bound: a resize may move the entries and would leave the reference
  // dangling.
  if (static_cast<std::size_t>(iElement) >= _member.size()) _member.resize(static_cast<std::size_t>(iElement) + 1);
  auto& m = _member[iElement];
  for (const Membership& x : m)
    if (x.subSet == iSubSet) return KVX_S_FALSE;
  auto& elements = _subSets[iSubSet - 1].elements;
  // The size before the push is the index the element receives on the next line.
  m.push_back({iSubSet, static_cast<int>(elements.size())});
  elements.push_back(iElement);
  return KVX_S_OK;
}

// Fills the hole in the sub-set's list with its last element, then corrects that element's stored
// position. With elements {7, 4, 9}, detaching 7 at position 0 gives {9, 4}, and the record of 9
// goes from position 2 to 0. iMembership must be a valid index into the element's own list.
void KVXPolyIntegerSetCover::Detach(int iElement, std::size_t iMembership) {
  auto& m = _member[iElement];
  const Membership gone = m[iMembership];
  auto& elements = _subSets[gone.subSet - 1].elements;
  const int moved = elements.back();
  elements[static_cast<std::size_t>(gone.position)] = moved;
  elements.pop_back();
  // If the element was itself the last one, nothing moved and its record is dropped below.
  if (moved != iElement)
    for (Membership& x : _member[moved])
      if (x.subSet == gone.subSet) {
        x.position = gone.position;
        break;
      }
  m[iMembership] = m.back();
  m.pop_back();
}

KVXResult KVXPolyIntegerSetCover::RemoveElementFromSubSet(int iElement, int iSubSet) {
  if (!IsSubSetAlive(iSubSet)) return KVX_E_FAIL;
  if (iElement < 0 || static_cast<std::size_t>(iElement) >= _member.size()) return KVX_S_FALSE;
  const auto& m = _member[iElement];
  for (std::size_t k = 0; k < m.size(); ++k)
    if (m[k].subSet == iSubSet) {
      Detach(iElement, k);
      return KVX_S_OK;
    }
  return KVX_S_FALSE;
}

bool KVXPolyIntegerSetCover::IsElementInSubSet(int iElement, int iSubSet) const {
  if (iElement < 0 || static_cast<std::size_t>(iElement) >= _member.size()) return false;
  for (const Membership& x : _member[iElement])
    if (x.subSet == iSubSet) return true;
  return false;
}

int KVXPolyIntegerSetCover::GetNbElementSubSets(int iElement) const {
  if (iElement < 0 || static_cast<std::size_t>(iElement) >= _member.size()) return 0;
  return static_cast<int>(_member[iElement].size());
}

KVXIPolyIntIterator* KVXPolyIntegerSetCover::GetElementSubSetsIterator(int iElement) const {
  std::vector<int> values;
  if (iElement >= 0 && static_cast<std::size_t>(iElement) < _member.size())
    for (const Membership& x : _member[iElement]) values.push_back(x.subSet);
  // Null when the iterator cannot be allocated; an unknown element gives an empty list of values.
  return new (std::nothrow) KVXPolyIntVectorIterator(std::move(values));
}

KVXIPolyIntIterator* KVXPolyIntegerSetCover::GetSubSetIterator(int iSubSet) const {
  std::vector<int> values;
  if (IsSubSetAlive(iSubSet)) values = _subSets[iSubSet - 1].elements;
  return new (std::nothrow) KVXPolyIntVectorIterator(std::move(values));
}

int KVXPolyIntegerSetCover::GetSubSetSize(int iSubSet) const {
  return IsSubSetAlive(iSubSet) ? static_cast<int>(_subSets[iSubSet - 1].elements.size()) : 0;
}

void KVXPolyIntegerSetCover::Empty() {
  _subSets.clear();
  _member.clear();
}
