#pragma once
// The snapping of a coordinate shared by the gridded position layers and the
// box of a gridded operand: through single precision, then onto the grid when
// the arithmetic has one. Monotone, like each of its two steps.
#include "KVXPolyExactArithmetic.h"

inline double KVXPolySnapThroughFloat(const KVXPolyExactArithmetic& iArithmetic, double iValue) {
  float value = static_cast<float>(iValue);
  if (iArithmetic.GetMode() == KVXPolyExactArithmetic::GridMode) iArithmetic.Grid(value);
  return static_cast<double>(value);
}
