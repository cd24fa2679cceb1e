#pragma once
// The host's observer of the terrain operators, and the process-wide table of
// the stages each terrain operator's run passes through.
//
// Protocol of an operator that has a callback:
// 1. at the start of its run, SetComputeStageNames(its implementation class
//    name, KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(that name));
// 2. at the start of each stage, SetComputeStage(class name, stage name)
//    ("Run" is every operator's main stage);
// 3. SetProgress(0.0, "<class>::Run") when the main stage starts, then one call
//    per vertex or triangle handled, the fraction being the count handled
//    before it over the mesh's count, so it lies in [0, 1);
// 4. IsInterrupted before each element; true stops the run, which returns 0
//    with the results computed so far.
// Operators whose main loop runs in parallel call SetProgress and IsInterrupted
// from several worker threads at once: a callback must accept concurrent calls.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "KVXBaseUnknown.h"

class KVXPolyMeshWatershedCallback : public KVXBaseUnknown {
 public:
  KVXPolyMeshWatershedCallback() = default;
  KVXPolyMeshWatershedCallback(const KVXPolyMeshWatershedCallback&) = default;
  KVXPolyMeshWatershedCallback(KVXPolyMeshWatershedCallback&&) = default;
  KVXPolyMeshWatershedCallback& operator=(const KVXPolyMeshWatershedCallback&) = default;
  KVXPolyMeshWatershedCallback& operator=(KVXPolyMeshWatershedCallback&&) = default;
  ~KVXPolyMeshWatershedCallback() override = default;

  // A stage of the named implementation class starts.
  virtual void SetComputeStage(const char* iClassName, const char* iStageName) = 0;
  // Fraction done, in [0, 1), and the label "<class>::Run".
  virtual void SetProgress(double iFraction, const char* iLabel) = 0;
  // True asks the operator to stop.
  virtual bool IsInterrupted() = 0;
  // Number of extendable graph ends (ridge and valley graph); does nothing here.
  virtual void SetNbExtensions(unsigned long long iCount);
  // The classes a run will pass through, with their stage counts; does nothing here.
  virtual void SetComputeStageNames(const std::string& iClassName,
                                    const std::unordered_map<std::string, unsigned long long>& iStages);
};

// Which implementation classes each terrain operator's run creates or runs,
// and how many stages each has. Built once when the library is loaded, never
// changed afterwards, so it is read from any thread without a lock.
class KVXPolyMeshWatershedStageRegistry {
 public:
  using StageMap = std::unordered_map<std::string, unsigned long long>;

  static const KVXPolyMeshWatershedStageRegistry& Get();

  // The stage map of one implementation class: the class itself and every
  // class reached through its sub-operators (breadth first), each with its
  // stage count. Empty for a name that is not registered
  // ("KVXPolyMeshRingOperatorImpl").
  static StageMap GetComputeStageNames(const std::string& iClassName);

  const std::unordered_map<std::string, std::unordered_set<std::string>>& SubOperators() const { return _subOperators; }
  const StageMap& StageCounts() const { return _stageCounts; }

 private:
  KVXPolyMeshWatershedStageRegistry();

  std::unordered_map<std::string, std::unordered_set<std::string>> _subOperators;
  StageMap _stageCounts;
};
