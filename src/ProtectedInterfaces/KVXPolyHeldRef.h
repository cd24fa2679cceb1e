#pragma once
// Holds one reference of a reference-counted platform object (an iterator or a
// layer handed out by a mesh) and releases it on every way out of a scope.
#include "KVXPolyRefCounted.h"

template <class T>
class KVXPolyHeldRef {
 public:
  // Takes over the reference the caller was handed (no AddRef).
  explicit KVXPolyHeldRef(T* iAdopted) : _p(iAdopted) {}
  ~KVXPolyHeldRef() { KVXPolyReleasePtr(_p); }
  KVXPolyHeldRef(const KVXPolyHeldRef&) = delete;
  KVXPolyHeldRef& operator=(const KVXPolyHeldRef&) = delete;

  T* Get() const { return _p; }
  T* operator->() const { return _p; }
  T& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }

 private:
  T* _p;
};
