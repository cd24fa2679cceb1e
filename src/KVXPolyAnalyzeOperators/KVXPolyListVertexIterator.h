#pragma once
// A plain list of vertex indices presented as a surface vertex iterator.
//
// The list is held by pointer and not copied: it must outlive the iterator and
// not change while the iterator walks it. The iterator does not check that the
// indices are vertices. It is reference-counted like every platform iterator
// but may also live on the stack; a stack instance must not be released.
#include "KVXIPolySurfaceIterators.h"
#include "KVXRawCollint.h"

class KVXPolyListVertexIterator : public KVXIPolySurfaceVertexIterator {
 public:
  // No list: the iterator is at its end at once.
  KVXPolyListVertexIterator();
  explicit KVXPolyListVertexIterator(const KVXRawCollint& iList);
  // Same list and position.
  KVXPolyListVertexIterator(const KVXPolyListVertexIterator& iOther);
  KVXPolyListVertexIterator& operator=(const KVXPolyListVertexIterator& iOther);
  ~KVXPolyListVertexIterator() override;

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
  KVXPolyListVertexIterator& operator++() override {
    ++_position;
    return *this;
  }

 private:
  const KVXRawCollint* _list;
  int _position;
};
