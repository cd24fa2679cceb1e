/*
 * Keeps the elements of a patch in a doubly linked list whose nodes live in a paged array and
 * refer to each other by number, with 0 as the end. Removed nodes move to a free list chained
 * through next, and AddElement takes from it before it appends. An iterator refers to the patch's
 * own nodes, so the patch must outlive it.
 */
#include "KVXPolyElementsPatch.h"

#include <new>

class KVXPolyElementsPatch::Iterator : public KVXIPolyIntIterator {
 public:
  Iterator(const KVXPolyPagedArray<Node>& iNodes, int iFirst) : _nodes(iNodes), _first(iFirst), _current(iFirst) {}
  void Begin() override { _current = _first; }
  bool End() const override { return _current == 0; }
  KVXIPolyIntIterator& operator++() override {
    if (_current) _current = _nodes[_current].next;
    return *this;
  }
  int Get() const override { return _current ? _nodes[_current].element : 0; }
  KVXResult Get(int& oValue) const override {
    if (!_current) return KVX_E_FAIL;
    oValue = _nodes[_current].element;
    return KVX_S_OK;
  }

 private:
  const KVXPolyPagedArray<Node>& _nodes;
  int _first;
  int _current;
};

KVXPolyElementsPatch::~KVXPolyElementsPatch() { _nodes.RemoveAll(); }

KVXResult KVXPolyElementsPatch::AddElement(int iElement) {
  int node = _free;
  if (node) {
    _free = _nodes[node].next;
  } else {
    node = static_cast<int>(_nodes.Append(Node{0, 0, 0}));
    if (!node) return KVX_E_OUTOFMEMORY;
  }
  ++_count;
  _nodes[node] = Node{iElement, 0, _last};
  if (_last)
    _nodes[_last].next = node;
  else
    _first = node;
  _last = node;
  return KVX_S_OK;
}

KVXResult KVXPolyElementsPatch::RemoveElement(int iElement) {
  // Linear search from the head, so removal costs time in proportion to the element's position.
  int node = _first;
  while (node && _nodes[node].element != iElement) node = _nodes[node].next;
  if (!node) return KVX_S_OK;
  Node& n = _nodes[node];
  if (n.previous)
    _nodes[n.previous].next = n.next;
  else
    _first = n.next;
  if (n.next)
    _nodes[n.next].previous = n.previous;
  else
    _last = n.previous;
  n.previous = 0;
  // This overwrites the link to the following element: an iterator standing on the node would
  // continue into the free list.
  n.next = _free;
  _free = node;
  --_count;
  return KVX_S_OK;
}

KVXResult KVXPolyElementsPatch::RemoveAllElements() {
  _count = _first = _last = _free = 0;
  _nodes.RemoveAll();
  return KVX_S_OK;
}

KVXResult KVXPolyElementsPatch::GetElementsIterator(KVXIPolyIntIterator*& oIterator) const {
  oIterator = new (std::nothrow) Iterator(_nodes, _first);
  return oIterator ? KVX_S_OK : KVX_E_FAIL;
}
