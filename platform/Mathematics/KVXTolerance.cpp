#include "KVXTolerance.h"

KVXTolerance::KVXTolerance(double iResolution) : _resolution(iResolution) {}

const KVXTolerance& KVXGetDefaultTolerance() {
  static const KVXTolerance tolerance(1e-3);
  return tolerance;
}
