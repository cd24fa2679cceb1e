#pragma once
// Progress callback handed to operators. SetProgress(done, total) reports the
// share done/total of the callback's range; false asks the operation to stop.
//
// A root callback covers 0 to 100 percent and passes each percentage to
// ReportPercent, which derived classes override (the default accepts and
// ignores it). A child callback covers the range [from, to] of its parent's
// percentages and forwards there; it holds a reference on its parent.
// Callbacks are reference-counted (count 1 at creation) and may also be made on
// the stack or deleted directly when nobody else holds them.
#include "KVXPolyRefCounted.h"

class KVXProgressCallback : public KVXPolyRefCounted {
 public:
  KVXProgressCallback();
  KVXProgressCallback(KVXProgressCallback* iParent, double iFrom, double iTo);
  ~KVXProgressCallback() override;
  KVXProgressCallback(const KVXProgressCallback&) = delete;
  KVXProgressCallback& operator=(const KVXProgressCallback&) = delete;

  // Reports done out of total. A total of 0 or less reports the start of the
  // range. Returns false when the operation should stop.
  virtual bool SetProgress(double iDone, double iTotal);

  KVXProgressCallback* GetParent() const { return _parent; }
  double GetFrom() const { return _from; }
  double GetTo() const { return _to; }
  // Last percentage (of this callback's own 0 to 100 scale) reported.
  double GetLastPercent() const { return _lastPercent; }

 protected:
  // Receives the percentage of a root callback; false asks to stop.
  virtual bool ReportPercent(double iPercent);

 private:
  KVXProgressCallback* _parent = nullptr;
  double _from = 0.0;
  double _to = 100.0;
  double _lastPercent = 0.0;
};
