#pragma once
// Reference counting of the polyhedral objects (meshes, iterators, layers,
// observers). The count is 1 at creation; the last Release deletes the object.
// AddRef and Release are const so that a holder of a const object can share it.
#include <atomic>

class KVXPolyRefCounted {
 public:
  KVXPolyRefCounted() = default;
  // A copy is a new object with its own count of 1.
  KVXPolyRefCounted(const KVXPolyRefCounted&) : _refCount(1) {}
  KVXPolyRefCounted& operator=(const KVXPolyRefCounted&) { return *this; }

  unsigned long AddRef() const { return ++_refCount; }
  unsigned long Release() const {
    const unsigned long count = --_refCount;
    if (count == 0) delete this;
    return count;
  }
  unsigned long GetRefCount() const { return _refCount.load(); }

 protected:
  virtual ~KVXPolyRefCounted() = default;

 private:
  mutable std::atomic<unsigned long> _refCount{1};
};

// Releases a reference-counted pointer and nulls it.
template <class T>
inline void KVXPolyReleasePtr(T*& ioPointer) {
  if (ioPointer) {
    ioPointer->Release();
    ioPointer = nullptr;
  }
}
