#pragma once
// Drawing interface a host may hand to the curve-network operators to receive
// the points and lines they draw while a network is built. The library's own
// implementation draws nothing: each call returns 0.
//
// The three trailing ints of every call are attributes of the drawn object
// (colour, layer, style...) that the implementer of the factory interprets.
// Reference-counted: 1 at construction, destroyed by its last Release.
#include "KVXMathPoint.h"
#include "KVXPolyRefCounted.h"

class KVXPolyDebugFactoryItf : public KVXPolyRefCounted {
 public:
  KVXPolyDebugFactoryItf() = default;
  KVXPolyDebugFactoryItf(const KVXPolyDebugFactoryItf&) = default;
  KVXPolyDebugFactoryItf& operator=(const KVXPolyDebugFactoryItf&) = default;

  // A point at xyz[0..2] / at iPoint. Returns the implementer's handle, 0 here.
  virtual unsigned int CreatePoint(const double* /*xyz*/, int, int, int) { return 0; }
  virtual unsigned int CreatePoint(const KVXMathPoint& /*iPoint*/, int, int, int) { return 0; }
  // A line from the first to the second point. Returns the implementer's handle, 0 here.
  virtual unsigned int CreateLine(const double* /*xyz1*/, const double* /*xyz2*/, int, int, int) { return 0; }
  virtual unsigned int CreateLine(const KVXMathPoint& /*iPoint1*/, const KVXMathPoint& /*iPoint2*/, int, int, int) {
    return 0;
  }

 protected:
  ~KVXPolyDebugFactoryItf() override = default;
};
