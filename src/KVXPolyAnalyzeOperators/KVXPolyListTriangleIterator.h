#pragma once
// A plain list of triangle indices presented as a mesh triangle iterator, so
// that code written for iterators runs on a selection.
//
// The list is held by pointer and not copied: it must outlive the iterator and
// not change while the iterator walks it. The iterator does not check that the
// indices are triangles. It is reference-counted like every platform iterator
// (Clone hands out one reference) but may also live on the stack; a stack
// instance must not be released.
#include "KVXIPolySurfaceIterators.h"
#include "KVXRawCollint.h"

class KVXPolyListTriangleIterator : public KVXIPolyMeshTriangleIterator {
 public:
  // No list: the iterator is at its end at once.
  KVXPolyListTriangleIterator();
  explicit KVXPolyListTriangleIterator(const KVXRawCollint& iList);
  // Same list and position.
  KVXPolyListTriangleIterator(const KVXPolyListTriangleIterator& iOther);
  KVXPolyListTriangleIterator& operator=(const KVXPolyListTriangleIterator& iOther);
  ~KVXPolyListTriangleIterator() override;

  // A new iterator on the heap with the same list and position; the caller
  // releases it. Null when out of memory.
  KVXPolyListTriangleIterator* Clone() const override;

  void Begin() override { _position = 1; }
  // Takes another list and moves to its first element.
  void Begin(const KVXRawCollint& iList) {
    _list = &iList;
    _position = 1;
  }
  // True when there is no list or the position is past its last element.
  bool End() const override { return !_list || _position > _list->Size(); }
  // The element at the position; 0 when there is no list. Not to be called at
  // the end (the list's bound check fires).
  int Get() const override { return _list ? (*_list)[_position] : 0; }
  int operator*() const { return Get(); }
  // Points to the element at the position (to a 0 when there is no list).
  const int* operator->() const;
  KVXPolyListTriangleIterator& operator++() override {
    ++_position;
    return *this;
  }

 private:
  const KVXRawCollint* _list;
  int _position;
};
