#pragma once
// An axis system: an origin and three axis directions (expected orthonormal;
// the default is the world frame at the origin).
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

class KVXMathAxisSystem {
 public:
  KVXMathAxisSystem() = default;
  explicit KVXMathAxisSystem(const KVXMathPoint& iOrigin) : _origin(iOrigin) {}
  KVXMathAxisSystem(const KVXMathPoint& iOrigin, const KVXMathVector& iU, const KVXMathVector& iV,
                    const KVXMathVector& iW)
      : _origin(iOrigin), _axes{iU, iV, iW} {}

  const KVXMathPoint& GetOrigin() const { return _origin; }
  // Axis 0, 1 or 2 (not checked).
  const KVXMathVector& GetAxis(int i) const { return _axes[i]; }

 private:
  KVXMathPoint _origin;
  KVXMathVector _axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};
