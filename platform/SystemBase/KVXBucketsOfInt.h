#pragma once
// Table from positive int indices to int values; an index never set reads 0.
// Kept dense up to the largest index set (indices are triangle or vertex
// numbers, which stay close to their count).
#include <vector>

class KVXBucketsOfInt {
 public:
  KVXBucketsOfInt() = default;
  // Sets the value of a positive index; other indices are ignored.
  void Set(int iIndex, int iValue) {
    if (iIndex < 1) return;
    if (static_cast<std::size_t>(iIndex) >= _values.size()) _values.resize(static_cast<std::size_t>(iIndex) + 1, 0);
    _values[static_cast<std::size_t>(iIndex)] = iValue;
  }
  // The value of an index; 0 for one never set.
  int Get(int iIndex) const {
    if (iIndex < 1 || static_cast<std::size_t>(iIndex) >= _values.size()) return 0;
    return _values[static_cast<std::size_t>(iIndex)];
  }
  // Largest index ever set (0 when none).
  int GetMaxIndex() const { return _values.empty() ? 0 : static_cast<int>(_values.size()) - 1; }
  void RemoveAll() { _values.clear(); }

 private:
  std::vector<int> _values;
};
