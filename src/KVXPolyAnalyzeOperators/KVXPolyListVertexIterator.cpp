/*
 * Walks a caller's list of vertex indices through a borrowed pointer and a 1-based position.
 */
#include "KVXPolyListVertexIterator.h"

KVXPolyListVertexIterator::KVXPolyListVertexIterator() : _list(nullptr), _position(1) {}
KVXPolyListVertexIterator::KVXPolyListVertexIterator(const KVXRawCollint& iList) : _list(&iList), _position(1) {}
KVXPolyListVertexIterator::KVXPolyListVertexIterator(const KVXPolyListVertexIterator& iOther)
    : KVXIPolySurfaceVertexIterator(iOther), _list(iOther._list), _position(iOther._position) {}
KVXPolyListVertexIterator& KVXPolyListVertexIterator::operator=(const KVXPolyListVertexIterator& iOther) {
  // The base part is not assigned; both iterators then read the same list, each at its own
  // position.
  _list = iOther._list;
  _position = iOther._position;
  return *this;
}
KVXPolyListVertexIterator::~KVXPolyListVertexIterator() { _list = nullptr; }
