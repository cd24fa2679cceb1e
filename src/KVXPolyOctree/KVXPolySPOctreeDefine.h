#pragma once
// Child numbering of the triangle octree. Child i (0 to 7) of a cube is the
// sub-cube that takes the upper half in x when i has the bit 4, in y when it
// has the bit 2 and in z when it has the bit 1, the lower half otherwise;
// halves meet at the midpoint of each range. A node keeps, in one byte, the
// bit GetBitMask(i) of every child that is itself a node.

class KVXPolySPOctreeDefine {
 public:
  // Entry i is the bit of child i: {1, 2, 4, 8, 16, 32, 64, 128}.
  static const unsigned int _BitMask[8];

  // The bit of child i (0 to 7).
  static unsigned int GetBitMask(int i) { return _BitMask[i]; }
  // Non-zero when the bit of child i is set in iMask.
  static unsigned int IsBitSet(int i, unsigned int iMask) { return iMask & _BitMask[i]; }
  static void SetBit(int i, unsigned char& ioMask) { ioMask = static_cast<unsigned char>(ioMask | _BitMask[i]); }
  static void SetBit(int i, unsigned int& ioMask) { ioMask |= _BitMask[i]; }
  static void ResetBit(int i, unsigned int& ioMask) { ioMask &= ~_BitMask[i]; }
};
