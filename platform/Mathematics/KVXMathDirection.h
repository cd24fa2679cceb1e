#pragma once
// A direction in space: a vector of length 1. Every constructor and setter
// normalises what it is given; a zero vector stays zero (no direction), which
// IsNull reports.
#include "KVXMathVector.h"

class KVXMathDirection : public KVXMathVector {
 public:
  KVXMathDirection() = default;
  KVXMathDirection(double iX, double iY, double iZ) : KVXMathVector(iX, iY, iZ) { Normalize(); }
  // Implicit: a vector can be passed where a direction is expected.
  KVXMathDirection(const KVXMathVector& iVector) : KVXMathVector(iVector) { Normalize(); }
  KVXMathDirection& operator=(const KVXMathVector& iVector) {
    KVXMathVector::operator=(iVector);
    Normalize();
    return *this;
  }
  void SetCoord(double iX, double iY, double iZ) {
    KVXMathVector::SetCoord(iX, iY, iZ);
    Normalize();
  }
  bool IsNull() const { return SquareNorm() == 0.0; }
};
