#pragma once
// Forward iterator over a sequence of ints. The caller deletes what a
// Get...Iterator call hands out.
#include <utility>
#include <vector>

#include "KVXResult.h"

class KVXIPolyIntIterator {
 public:
  virtual ~KVXIPolyIntIterator() = default;
  // Goes to the first value.
  virtual void Begin() = 0;
  // True once every value was visited.
  virtual bool End() const = 0;
  virtual KVXIPolyIntIterator& operator++() = 0;
  // The current value; 0 past the end.
  virtual int Get() const = 0;
  // The current value; KVX_E_FAIL past the end (oValue kept).
  virtual KVXResult Get(int& oValue) const = 0;
};

// Iterator over a private copy of a list of ints.
class KVXPolyIntVectorIterator : public KVXIPolyIntIterator {
 public:
  explicit KVXPolyIntVectorIterator(std::vector<int> iValues) : _values(std::move(iValues)) {}
  void Begin() override { _pos = 0; }
  bool End() const override { return _pos >= _values.size(); }
  KVXIPolyIntIterator& operator++() override {
    if (_pos < _values.size()) ++_pos;
    return *this;
  }
  int Get() const override { return End() ? 0 : _values[_pos]; }
  KVXResult Get(int& oValue) const override {
    if (End()) return KVX_E_FAIL;
    oValue = _values[_pos];
    return KVX_S_OK;
  }

 private:
  std::vector<int> _values;
  std::size_t _pos = 0;
};
