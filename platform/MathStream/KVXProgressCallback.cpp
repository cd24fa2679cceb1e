/*
 * Turns done/total into a clamped percentage and maps it through each parent's range until a root
 * reports it; the root's answer travels back down unchanged.
 */
#include "KVXProgressCallback.h"

#include <algorithm>
#include <cmath>

KVXProgressCallback::KVXProgressCallback() = default;

KVXProgressCallback::KVXProgressCallback(KVXProgressCallback* iParent, double iFrom, double iTo)
    : _parent(iParent), _from(iFrom), _to(iTo) {
  if (_parent) _parent->AddRef();
}

KVXProgressCallback::~KVXProgressCallback() {
  if (_parent) _parent->Release();
}

// A child over [50, 80] given 1 of 4 records 25 and forwards 57.5.
bool KVXProgressCallback::SetProgress(double iDone, double iTotal) {
  double percent = 0.0;
  if (iTotal > 0.0 && std::isfinite(iDone) && std::isfinite(iTotal))
    percent = std::clamp(100.0 * iDone / iTotal, 0.0, 100.0);
  _lastPercent = percent;
  if (_parent) return _parent->SetProgress(_from + (_to - _from) * percent / 100.0, 100.0);
  return ReportPercent(percent);
}

bool KVXProgressCallback::ReportPercent(double) { return true; }
