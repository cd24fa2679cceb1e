#pragma once
// Child numbering of the triangle octree. Child i (0 to 7) of a cube is the
// sub-cube that takes the upper half in x when i has the bit 4, in y when it
// has the bit 2 and in z when it has the bit 1, the lower half otherwise;
// halves meet at the midpoint of each range. A node keeps, in one byte, the
// bit GetBitMask(i) of every child that is itself a node.
//
// A child number outside 0 to 7 fails a KVX_ASSERT: its bit is 0, and the
// setters leave the mask unchanged.
#include "KVXFatalError.h"

class KVXPolySPOctreeDefine {
 public:
  // Entry i is the bit of child i: {1, 2, 4, 8, 16, 32, 64, 128}.
  static const unsigned int _BitMask[8];

  // True for a child number (0 to 7); asserts otherwise.
  static bool IsChildNumber(int i) { return KVX_ASSERT(i >= 0 && i < 8); }
  // The bit of child i (0 to 7).
  static unsigned int GetBitMask(int i) { return IsChildNumber(i) ? _BitMask[i] : 0u; }
  // Non-zero when the bit of child i is set in iMask.
  static unsigned int IsBitSet(int i, unsigned int iMask) { return iMask & GetBitMask(i); }
  static void SetBit(int i, unsigned char& ioMask) { ioMask = static_cast<unsigned char>(ioMask | GetBitMask(i)); }
  static void SetBit(int i, unsigned int& ioMask) { ioMask |= GetBitMask(i); }
  static void ResetBit(int i, unsigned int& ioMask) { ioMask &= ~GetBitMask(i); }
};
