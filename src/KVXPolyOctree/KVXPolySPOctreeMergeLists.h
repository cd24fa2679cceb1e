#pragma once
// Merge of up to eight strictly ascending triangle lists (the children of an
// octree node) into their ascending union without repeats.
//
// iLists[i] is list i or null, iCounts[i] its length. oOutput must have room
// for the sum of the counts. Triangle numbers must stay below 2147483647,
// which marks a used-up list. Returns the number of ints written.
int KVXPolySPOctreeMergeLists(const int* const iLists[8], const int iCounts[8], int* oOutput);

// The same, writing at most iCapacity ints: -1 (and oOutput partly written)
// when the union is longer than iCapacity.
int KVXPolySPOctreeMergeLists(const int* const iLists[8], const int iCounts[8], int* oOutput, int iCapacity);
