#pragma once
// A stack of ints (last in, first out).
#include <vector>

class KVXStackOfInt {
 public:
  void Push(int iValue) { _values.push_back(iValue); }
  // The top value, removed; 0 on an empty stack.
  int Pop() {
    if (_values.empty()) return 0;
    const int v = _values.back();
    _values.pop_back();
    return v;
  }
  // The top value; 0 on an empty stack.
  int Top() const { return _values.empty() ? 0 : _values.back(); }
  int Size() const { return static_cast<int>(_values.size()); }
  bool IsEmpty() const { return _values.empty(); }
  void RemoveAll() { _values.clear(); }

 private:
  std::vector<int> _values;
};
