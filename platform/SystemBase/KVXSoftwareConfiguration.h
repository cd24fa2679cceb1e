#pragma once
// The host's software configuration and its version-level switch: operators
// that changed behaviour over releases ask GetGMQLevel with a key of their own
// and keep the older behaviour when the answer is below the level at which the
// change came. This stand-in holds one process-wide level per key, the newest
// (KVXGMQVersionLevel_Latest) unless a host set another with KVXSetGMQLevel;
// the configuration object itself carries nothing but its reference count.
#include <atomic>

// Version levels, oldest first.
enum KVXGMQVersionLevel : int {
  KVXGMQVersionLevel_Initial = 0,
  KVXGMQVersionLevel_SurfaceSimplification_Optimization1 = 100,
  KVXGMQVersionLevel_VoxelConvexHull_RemoveFreeEdges = 200,
  KVXGMQVersionLevel_Latest = 1000
};

class KVXSoftwareConfiguration {
 public:
  // Count 1 at creation; the last Release deletes the configuration.
  KVXSoftwareConfiguration() = default;
  KVXSoftwareConfiguration(const KVXSoftwareConfiguration&) = delete;
  KVXSoftwareConfiguration& operator=(const KVXSoftwareConfiguration&) = delete;

  unsigned long AddRef() const { return ++_refCount; }
  unsigned long Release() const {
    const unsigned long count = --_refCount;
    if (count == 0) delete this;
    return count;
  }

 private:
  ~KVXSoftwareConfiguration() = default;
  mutable std::atomic<unsigned long> _refCount{1};
};

// The level that iConfiguration asks for the behaviour named iKey. A null
// configuration or key gets KVXGMQVersionLevel_Latest. Safe from any thread.
int GetGMQLevel(const KVXSoftwareConfiguration* iConfiguration, const char* iKey);
// Sets the level answered for iKey from now on, for every configuration.
void KVXSetGMQLevel(const char* iKey, int iLevel);
// Forgets the level set for iKey: it answers KVXGMQVersionLevel_Latest again.
void KVXResetGMQLevel(const char* iKey);
