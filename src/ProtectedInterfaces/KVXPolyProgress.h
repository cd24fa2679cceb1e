#pragma once
// One place for progress polling and cancellation inside a Run. Reports go to
// the operator's callback (none: every report answers "go on"). Reports closer
// than a step of the total are skipped, so a loop over millions of elements can
// call Step on every element.
#include <cstdint>

#include "KVXProgressCallback.h"

class KVXPolyProgress {
 public:
  // iTotal: the number of steps of the loop; iReports: how many reports to make
  // at most over the loop.
  KVXPolyProgress(KVXProgressCallback* iCallback, std::int64_t iTotal, int iReports = 100)
      : _callback(iCallback), _total(iTotal > 0 ? iTotal : 1) {
    _stride = _total / (iReports > 0 ? iReports : 1);
    if (_stride < 1) _stride = 1;
    _next = 0;
  }

  // Reports iDone out of the total when a report is due; false asks to stop.
  bool Step(std::int64_t iDone) {
    if (!_callback || iDone < _next) return _goOn;
    _next = iDone + _stride;
    _goOn = _callback->SetProgress(static_cast<double>(iDone), static_cast<double>(_total));
    return _goOn;
  }
  // Reports the end of the loop; false asks to stop.
  bool Finish() {
    if (!_callback) return _goOn;
    _goOn = _callback->SetProgress(static_cast<double>(_total), static_cast<double>(_total));
    return _goOn;
  }
  bool GoOn() const { return _goOn; }

 private:
  KVXProgressCallback* _callback;
  std::int64_t _total;
  std::int64_t _stride;
  std::int64_t _next;
  bool _goOn = true;
};
