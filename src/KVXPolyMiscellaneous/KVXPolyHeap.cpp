/*
 * Emits the heap code that the header's extern template declarations suppress elsewhere.
 */
#include "KVXPolyHeap.h"

template class KVXPolyHeap<int>;
template class KVXPolyHeap<KVXPolyBarCost>;
template class KVXPolyHeap<KVXPolyQMBarCost>;
