/*
 * Wraps a std::unordered_set of void* whose hashing and equality go through the two function
 * pointers given at construction, so Locate and Remove find an element by match rather than by
 * address.
 */
#include "KVXHashTable.h"

KVXHashTable::KVXHashTable(int iSizeHint, HashFunction iHash, CompareFunction iCompare)
    : _set(iSizeHint > 0 ? static_cast<std::size_t>(iSizeHint) : 16u, Hasher{iHash}, Equal{iCompare}) {}

int KVXHashTable::Insert(void* iElement) { return _set.insert(iElement).second ? 1 : 0; }

void* KVXHashTable::Locate(const void* iElement) const {
  auto it = _set.find(const_cast<void*>(iElement));
  return it == _set.end() ? nullptr : *it;
}

void* KVXHashTable::Remove(const void* iElement) {
  auto it = _set.find(const_cast<void*>(iElement));
  if (it == _set.end()) return nullptr;
  // Copied out first, because erase invalidates the iterator.
  void* stored = *it;
  _set.erase(it);
  return stored;
}

void KVXHashTable::RemoveAll() { _set.clear(); }

KVXHashCodeIter::KVXHashCodeIter(const KVXHashTable& iTable) : _table(&iTable) {}

void KVXHashCodeIter::Reset() { _started = false; }

void* KVXHashCodeIter::operator++() {
  if (!_started) {
    _next = _table->_set.begin();
    _started = true;
  }
  // _next is the element still to be returned, so an empty or finished walk keeps giving null
  // until Reset.
  if (_next == _table->_set.end()) return nullptr;
  void* element = *_next;
  ++_next;
  return element;
}
