#pragma once
// Progress callback that forwards its percentages to a host progress bar. It
// holds a reference on the bar for its whole life, so it never forwards to a
// released bar.
#include "KVXGMQProgressBar.h"
#include "KVXProgressCallback.h"

class KVXProgressCallbackAdapter : public KVXProgressCallback {
 public:
  // iBar may be null: the adapter then accepts every report.
  explicit KVXProgressCallbackAdapter(KVXGMQProgressBar* iBar);
  ~KVXProgressCallbackAdapter() override;

  KVXGMQProgressBar* GetBar() const { return _bar; }

 protected:
  bool ReportPercent(double iPercent) override;

 private:
  KVXGMQProgressBar* _bar;
};
