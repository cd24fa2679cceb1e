/*
 * Gives child i of an octree node the bit 1 << i, so child 5 has 32.
 */
#include "KVXPolySPOctreeDefine.h"

const unsigned int KVXPolySPOctreeDefine::_BitMask[8] = {1, 2, 4, 8, 16, 32, 64, 128};
