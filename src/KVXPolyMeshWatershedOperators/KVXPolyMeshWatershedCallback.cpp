/*
 * Gives two of the callback's notifications empty bodies and holds the table of operator classes,
 * their sub-operators and their stage counts. The constructor fills two maps with the same class
 * names; GetComputeStageNames walks from one class through its sub-operators and collects the
 * counts. The table is built on the first call to Get and only read after that.
 */
#include "KVXPolyMeshWatershedCallback.h"

#include <deque>

void KVXPolyMeshWatershedCallback::SetNbExtensions(unsigned long long) {}

void KVXPolyMeshWatershedCallback::SetComputeStageNames(const std::string&,
                                                        const std::unordered_map<std::string, unsigned long long>&) {}

KVXPolyMeshWatershedStageRegistry::KVXPolyMeshWatershedStageRegistry() : _subOperators(8), _stageCounts(8) {
  _subOperators.max_load_factor(1.0f);
  _stageCounts.max_load_factor(1.0f);
  const char* const dropPath = "KVXPolyMeshDropPathOnTerrainOperatorImpl";
  const char* const slope = "KVXPolyMeshSteepestSlopeOperatorImpl";
  const char* const morse = "KVXPolyMeshCriticalMorseIndexOperatorImpl";
  const char* const morseGen = "KVXPolyMeshCriticalMorseIndexOperatorImplGen";
  const struct {
    const char* name;
    std::initializer_list<const char*> subs;
    unsigned long long stages;
  } entries[] = {
      {dropPath, {slope, morse}, 1},
      {"KVXPolyMeshRidgeValleyGraphOperatorImpl", {dropPath}, 3},
      {"KVXPolyMeshRidgeValleyOperatorImpl2", {slope}, 1},
      {"KVXPolyMeshSteepestSlopeOperatorImpl2", {}, 1},
      {slope, {}, 1},
      {morse, {}, 1},
      {morseGen, {}, 1},
      {"KVXPolyCatchmentBasinOperatorImpl", {morseGen, dropPath}, 2},
  };
  // operator[] makes an entry even for a class without sub-operators. The walk skips a name it
  // does not find in this map, so without the empty set such a class would be missing from the
  // stage maps.
  for (const auto& e : entries) {
    std::unordered_set<std::string>& subs = _subOperators[e.name];
    for (const char* s : e.subs) subs.insert(s);
  }
  for (const auto& e : entries) _stageCounts.emplace(e.name, e.stages);
}

const KVXPolyMeshWatershedStageRegistry& KVXPolyMeshWatershedStageRegistry::Get() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const KVXPolyMeshWatershedStageRegistry registry;
  return registry;
}

KVXPolyMeshWatershedStageRegistry::StageMap KVXPolyMeshWatershedStageRegistry::GetComputeStageNames(
    const std::string& iClassName) {
  const KVXPolyMeshWatershedStageRegistry& registry = Get();
  StageMap result(8);
  result.max_load_factor(1.0f);
  // The registry has no cycle, so the walk keeps no visited set.
  std::deque<std::string> queue{iClassName};
  // Example: KVXPolyMeshRidgeValleyGraphOperatorImpl gives itself with 3 stages, then the drop
  // path class with 1, then the slope and Morse index classes with 1 each.
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    const auto subs = registry._subOperators.find(name);
    if (subs == registry._subOperators.end()) continue;
    const auto count = registry._stageCounts.find(name);
    if (count != registry._stageCounts.end()) result.emplace(name, count->second);
    for (const std::string& s : subs->second) queue.push_back(s);
  }
  return result;
}

namespace {
// Builds the registry while the library loads, before any operator exists.
[[maybe_unused]] const KVXPolyMeshWatershedStageRegistry& gRegistryAtLoad = KVXPolyMeshWatershedStageRegistry::Get();
}  // namespace
