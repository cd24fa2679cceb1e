/*
 * Hands each percentage and the bar's answer straight through; the constructor's AddRef is
 * balanced by the destructor's Release.
 */
#include "KVXProgressCallbackAdapter.h"

KVXProgressCallbackAdapter::KVXProgressCallbackAdapter(KVXGMQProgressBar* iBar) : _bar(iBar) {
  if (_bar) _bar->AddRef();
}

KVXProgressCallbackAdapter::~KVXProgressCallbackAdapter() {
  if (_bar) _bar->Release();
}

bool KVXProgressCallbackAdapter::ReportPercent(double iPercent) { return _bar ? _bar->SetPercent(iPercent) : true; }
