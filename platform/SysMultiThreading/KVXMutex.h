#pragma once
// A process-local mutual-exclusion lock over std::mutex (or std::recursive_mutex).
//
// Construction arguments (iRecursive, iEnabled, iSpinCount):
//   iRecursive  non-zero: the owning thread may lock again (it unlocks as often).
//   iEnabled    0: Lock and Unlock do nothing (for data that one thread owns).
//   iSpinCount  kept for hosts that tune spinning; this platform does not spin.
// The lock is neither copyable nor movable. Lock blocks; TryLock does not.
#include <memory>
#include <mutex>

class KVXMutex {
 public:
  explicit KVXMutex(int iRecursive = 0, int iEnabled = 1, int iSpinCount = 0);
  ~KVXMutex();
  KVXMutex(const KVXMutex&) = delete;
  KVXMutex& operator=(const KVXMutex&) = delete;

  void Lock();
  // True when the lock was taken (always true on a disabled lock).
  bool TryLock();
  void Unlock();

  bool IsRecursive() const { return _recursive != nullptr; }
  bool IsEnabled() const { return _enabled; }
  int GetSpinCount() const { return _spinCount; }

 private:
  std::unique_ptr<std::mutex> _plain;
  std::unique_ptr<std::recursive_mutex> _recursive;
  bool _enabled;
  int _spinCount;
};

// Holds a KVXMutex for the life of the object.
class KVXMutexLock {
 public:
  explicit KVXMutexLock(KVXMutex& ioMutex) : _mutex(ioMutex) { _mutex.Lock(); }
  ~KVXMutexLock() { _mutex.Unlock(); }
  KVXMutexLock(const KVXMutexLock&) = delete;
  KVXMutexLock& operator=(const KVXMutexLock&) = delete;

 private:
  KVXMutex& _mutex;
};
