#pragma once
// Hash of int keys for tables from ints to pointers: the same spread as
// KVXHTableOfIntToInt, so that both tables walk alike.
#include <cstddef>

#include "KVXHTableOfIntToInt.h"

class KVXHTableOfIntToPtr {
 public:
  static unsigned int HashKey(int iKey) { return KVXHTableOfIntToInt::HashKey(iKey); }
  struct Hash {
    std::size_t operator()(int iKey) const { return HashKey(iKey); }
  };
};
