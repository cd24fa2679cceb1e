#include "KVXPolyBaseOper.h"

#include <new>

#include "KVXProgressCallbackAdapter.h"

KVXPolyBaseOper::KVXPolyBaseOper()
    : _operatorType(KVXPolyUndefinedOperatorType), _progressBar(nullptr), _progressCallback(nullptr) {}

KVXPolyBaseOper::~KVXPolyBaseOper() {
  if (_progressBar) _progressBar->Release();
  if (_progressCallback) _progressCallback->Release();
}

KVXPolyBaseOper::KVXPolyBaseOper(const KVXPolyBaseOper& iOther)
    : _operatorType(iOther._operatorType),
      _progressBar(iOther._progressBar),
      _progressCallback(iOther._progressCallback) {
  if (_progressBar) _progressBar->AddRef();
  if (_progressCallback) _progressCallback->AddRef();
}

KVXPolyBaseOper& KVXPolyBaseOper::operator=(const KVXPolyBaseOper& iOther) {
  if (this == &iOther) return *this;
  _operatorType = iOther._operatorType;
  // Take the new references before dropping the old ones: they may be the same objects.
  if (iOther._progressBar) iOther._progressBar->AddRef();
  if (iOther._progressCallback) iOther._progressCallback->AddRef();
  if (_progressBar) _progressBar->Release();
  if (_progressCallback) _progressCallback->Release();
  _progressBar = iOther._progressBar;
  _progressCallback = iOther._progressCallback;
  return *this;
}

void KVXPolyBaseOper::SetCallback(KVXGMQProgressBar* iBar) {
  // Reference the new bar before dropping the old: they may be the same, held
  // by this operator alone.
  if (iBar) iBar->AddRef();
  if (_progressBar) _progressBar->Release();
  _progressBar = iBar;
}

void KVXPolyBaseOper::SetProgressCallback(KVXProgressCallback* iCallback) {
  if (iCallback == _progressCallback) return;
  if (iCallback) iCallback->AddRef();
  if (_progressCallback) _progressCallback->Release();
  _progressCallback = iCallback;
}

KVXProgressCallback* KVXPolyBaseOper::GetProgressCallback() const {
  if (_progressCallback) return _progressCallback;
  if (!_progressBar) return nullptr;
  // The adapter's initial reference belongs to the operator.
  _progressCallback = new (std::nothrow) KVXProgressCallbackAdapter(_progressBar);
  return _progressCallback;
}
