#pragma once
// The host's progress bar. Hosts derive from it; SetPercent returning false asks
// the running operation to stop.
#include "KVXPolyRefCounted.h"

class KVXGMQProgressBar : public KVXPolyRefCounted {
 public:
  KVXGMQProgressBar() = default;
  // Shows iPercent (0 to 100); false asks the operation to stop.
  virtual bool SetPercent(double iPercent);
  double GetPercent() const { return _percent; }

 protected:
  ~KVXGMQProgressBar() override = default;

 private:
  double _percent = 0.0;
};
