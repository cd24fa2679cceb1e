/*
 * Keeps one process-wide table of levels by key, which set, read and reset each reach under the
 * same mutex. The configuration passed to GetGMQLevel is only tested for null.
 */
#include "KVXSoftwareConfiguration.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct LevelTable {
  std::mutex lock;
  // The transparent comparison lets find take a string_view without building a std::string.
  std::map<std::string, int, std::less<>> levels;
};

LevelTable& Table() {
  static LevelTable table;
  return table;
}

}  // namespace

int GetGMQLevel(const KVXSoftwareConfiguration* iConfiguration, const char* iKey) {
  if (!iConfiguration || !iKey) return KVXGMQVersionLevel_Latest;
  LevelTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.levels.find(std::string_view(iKey));
  return it == t.levels.end() ? static_cast<int>(KVXGMQVersionLevel_Latest) : it->second;
}

void KVXSetGMQLevel(const char* iKey, int iLevel) {
  if (!iKey) return;
  LevelTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // A failed allocation is swallowed, and the key keeps its previous answer.
  try {
    t.levels[iKey] = iLevel;
  } catch (...) {
  }
}

void KVXResetGMQLevel(const char* iKey) {
  if (!iKey) return;
  LevelTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.levels.find(std::string_view(iKey));
  if (it != t.levels.end()) t.levels.erase(it);
}
