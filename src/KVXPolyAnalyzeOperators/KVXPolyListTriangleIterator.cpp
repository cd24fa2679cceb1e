/*
 * Walks a caller's list of triangle indices through a borrowed pointer and a 1-based position;
 * copies and clones share the list but advance separately.
 */
#include "KVXPolyListTriangleIterator.h"

#include <new>

KVXPolyListTriangleIterator::KVXPolyListTriangleIterator() : _list(nullptr), _position(1) {}
KVXPolyListTriangleIterator::KVXPolyListTriangleIterator(const KVXRawCollint& iList) : _list(&iList), _position(1) {}
KVXPolyListTriangleIterator::KVXPolyListTriangleIterator(const KVXPolyListTriangleIterator& iOther)
    : KVXIPolyMeshTriangleIterator(iOther), _list(iOther._list), _position(iOther._position) {}
KVXPolyListTriangleIterator& KVXPolyListTriangleIterator::operator=(const KVXPolyListTriangleIterator& iOther) {
  // Only the pointer and position are taken; the base part is not assigned.
  _list = iOther._list;
  _position = iOther._position;
  return *this;
}
KVXPolyListTriangleIterator::~KVXPolyListTriangleIterator() { _list = nullptr; }

KVXPolyListTriangleIterator* KVXPolyListTriangleIterator::Clone() const {
  return new (std::nothrow) KVXPolyListTriangleIterator(*this);
}

const int* KVXPolyListTriangleIterator::operator->() const {
  // Static, so the returned address stays valid after the call.
  static const int none = 0;
  return _list ? &(*_list)[_position] : &none;
}
