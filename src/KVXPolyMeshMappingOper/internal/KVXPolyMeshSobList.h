#pragma once
// 1-based list of pointers (not owned) used by the mesh compressor for its
// vertices, faces and Huffman cells. Access outside 1 to Size() is reported
// through the platform's fatal-error call and answers null.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "KVXFatalError.h"

template <class T>
class KVXPolyMeshSobList {
 public:
  KVXPolyMeshSobList() { _items.reserve(10); }
  explicit KVXPolyMeshSobList(int iCapacity) { _items.reserve(iCapacity > 10 ? static_cast<std::size_t>(iCapacity) : 10u); }

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(T* iItem) { _items.push_back(iItem); }
  T* Get(int iPos) const {
    if (iPos > 0 && iPos <= Size()) return _items[static_cast<std::size_t>(iPos - 1)];
    KVXFatalError("AssertionFailed:iPos > 0 && iPos <= _Size", nullptr, nullptr, nullptr, __FILE__, __LINE__);
    return nullptr;
  }
  T* operator[](int iPos) const { return Get(iPos); }
  // Later entries move up.
  void RemovePosition(int iPos) {
    if (iPos > 0 && iPos <= Size()) {
      _items.erase(_items.begin() + (iPos - 1));
      return;
    }
    KVXFatalError("AssertionFailed:iPos > 0 && iPos <= _Size", nullptr, nullptr, nullptr, __FILE__, __LINE__);
  }
  // Removes the first position holding iItem: that position, or 0.
  int RemoveValue(const T* iItem) {
    auto it = std::find(_items.begin(), _items.end(), iItem);
    if (it == _items.end()) return 0;
    const int pos = static_cast<int>(it - _items.begin()) + 1;
    _items.erase(it);
    return pos;
  }
  // The first position holding iItem, or 0.
  int Locate(const T* iItem) const {
    auto it = std::find(_items.begin(), _items.end(), iItem);
    return it == _items.end() ? 0 : static_cast<int>(it - _items.begin()) + 1;
  }
  void Exchange(int iPos1, int iPos2) {
    if (iPos1 > 0 && iPos1 <= Size() && iPos2 > 0 && iPos2 <= Size()) {
      std::swap(_items[static_cast<std::size_t>(iPos1 - 1)], _items[static_cast<std::size_t>(iPos2 - 1)]);
      return;
    }
    KVXFatalError("AssertionFailed:iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size", nullptr, nullptr,
                  nullptr, __FILE__, __LINE__);
  }
  // Empties the list; the owners delete the entries themselves.
  void RemoveAll() { _items.clear(); }

 private:
  std::vector<T*> _items;
};
