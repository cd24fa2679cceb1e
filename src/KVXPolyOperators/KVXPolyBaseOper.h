#pragma once
// Root of the library's operators: an operator type and progress reporting.
//
// Progress: a host gives either its progress bar (SetCallback) or a progress
// callback (SetProgressCallback). Operators report through
// GetProgressCallback(): null means nobody listens; SetProgress(done, total)
// answering false asks the operator to stop.
#include "KVXGMQProgressBar.h"
#include "KVXPolyOperatorTypes.h"
#include "KVXProgressCallback.h"

class KVXPolyBaseOper {
 public:
  KVXPolyBaseOper();
  virtual ~KVXPolyBaseOper();
  // A copy takes its own references on the bar and the callback of the source.
  KVXPolyBaseOper(const KVXPolyBaseOper& iOther);
  KVXPolyBaseOper& operator=(const KVXPolyBaseOper& iOther);

  // Releases the bar held so far, then holds iBar (with a reference) when it is
  // not null. A progress adapter already made on a former bar is kept; it holds
  // its own reference on that bar.
  void SetCallback(KVXGMQProgressBar* iBar);
  // The bar, without a new reference (null when none).
  KVXGMQProgressBar* GetCallback() const { return _progressBar; }

  // Holds iCallback (with a reference) in place of the callback held so far;
  // setting the callback already held changes nothing.
  void SetProgressCallback(KVXProgressCallback* iCallback);
  // The callback to report to: the one held; or, when none is held but a bar is
  // set, an adapter on the bar made on the first call and kept from then on; or
  // null. No new reference is handed out.
  KVXProgressCallback* GetProgressCallback() const;

 protected:
  void SetOperatorType(PolyOperatorTypes iType) { _operatorType = iType; }
  PolyOperatorTypes GetOperatorType() const { return _operatorType; }

 private:
  PolyOperatorTypes _operatorType;
  KVXGMQProgressBar* _progressBar;
  // Made lazily by the const getter, hence mutable.
  mutable KVXProgressCallback* _progressCallback;
};
