#pragma once
// 1-based list of strings held by value (see KVXPolyListVal).
#include "KVXPolyListVal.h"
#include "KVXUnicodeString.h"

class KVXListValKVXUnicodeString : public KVXPolyListVal<KVXUnicodeString> {
 public:
  using KVXPolyListVal<KVXUnicodeString>::KVXPolyListVal;
};
