#pragma once
// A watershed callback that records what it is told (safe from several
// threads) and can ask the operator to stop after a number of questions.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "KVXPolyMeshWatershedCallback.h"

class RecordingCallback : public KVXPolyMeshWatershedCallback {
 public:
  // iAnswerTrueAfter = N >= 0: the first N IsInterrupted calls answer false,
  // the later ones true; negative: never interrupt.
  explicit RecordingCallback(int iAnswerTrueAfter = -1) : _interruptAfter(iAnswerTrueAfter) {}

  void SetComputeStage(const char* iClass, const char* iStage) override {
    std::lock_guard<std::mutex> lock(_mutex);
    events.push_back(std::string("stage ") + iClass + " " + iStage);
  }
  void SetProgress(double iFraction, const char* iLabel) override {
    std::lock_guard<std::mutex> lock(_mutex);
    fractions.push_back(iFraction);
    if (iFraction == 0.0 && fractions.size() == 1) events.push_back(std::string("progress0 ") + iLabel);
    labels.push_back(iLabel);
  }
  bool IsInterrupted() override {
    const int k = _questions.fetch_add(1);
    return _interruptAfter >= 0 && k >= _interruptAfter;
  }
  void SetComputeStageNames(const std::string& iClass,
                            const std::unordered_map<std::string, unsigned long long>& iStages) override {
    std::lock_guard<std::mutex> lock(_mutex);
    events.push_back("names " + iClass + " " + std::to_string(iStages.size()));
  }

  int Questions() const { return _questions.load(); }

  std::vector<std::string> events;
  std::vector<double> fractions;
  std::vector<std::string> labels;

 private:
  std::mutex _mutex;
  int _interruptAfter;
  std::atomic<int> _questions{0};
};
