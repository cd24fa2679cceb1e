#pragma once
// Hash table from int keys to int data, hashed with KVXHTableOfIntToInt::HashKey.
#include "KVXHTableOfIntToInt.h"
#include "KVXHTable_K_D.h"

using KVXMapOfIntToInt = KVXHTable_K_D<int, int, KVXHTableOfIntToInt::Hash>;
