/*
 * Holds one process-wide atomic flag, off at the start, and parses integer switches from
 * environment text, answering 0 for each failure.
 */
#include "KVXMathDebug.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "KVXGetEnv.h"

namespace {
std::atomic<bool>& DebugAvailable() {
  static std::atomic<bool> available{false};
  return available;
}
}  // namespace

bool KVXGMQDebugAvailable() { return DebugAvailable().load(); }

void KVXGMQSetDebugAvailable(bool iAvailable) { DebugAvailable().store(iAvailable); }

int KVXMathDebug::_integerGetEnv(const char* iName) {
  const char* value = iName ? KVXGetEnv(iName) : nullptr;
  if (!value) return 0;
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an older ERANGE
  // would reject a good value.
  errno = 0;
  const long parsed = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
  return static_cast<int>(parsed);
}
