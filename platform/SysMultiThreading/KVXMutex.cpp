/*
 * Locks through one of two mutexes; the constructor makes exactly one, so a null _recursive means
 * _plain is set.
 */
#include "KVXMutex.h"

KVXMutex::KVXMutex(int iRecursive, int iEnabled, int iSpinCount) : _enabled(iEnabled != 0), _spinCount(iSpinCount) {
  if (iRecursive)
    _recursive = std::make_unique<std::recursive_mutex>();
  else
    _plain = std::make_unique<std::mutex>();
}

KVXMutex::~KVXMutex() = default;

void KVXMutex::Lock() {
  if (!_enabled) return;
  if (_recursive)
    _recursive->lock();
  else
    _plain->lock();
}

bool KVXMutex::TryLock() {
  // Reports success without locking; the matching Unlock does nothing either.
  if (!_enabled) return true;
  return _recursive ? _recursive->try_lock() : _plain->try_lock();
}

void KVXMutex::Unlock() {
  if (!_enabled) return;
  if (_recursive)
    _recursive->unlock();
  else
    _plain->unlock();
}
