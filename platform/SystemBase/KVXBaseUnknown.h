#pragma once
// Reference-counted root object of the platform's object model. The count is 1
// when the object is made; the last Release deletes it.
#include <atomic>
#include <cstddef>

#include "KVXMetaClass.h"

class KVXBaseUnknown {
 public:
  KVXBaseUnknown() = default;
  KVXBaseUnknown(const KVXBaseUnknown&) : _refCount(1) {}
  KVXBaseUnknown& operator=(const KVXBaseUnknown&) { return *this; }

  // Returns the new count.
  unsigned long AddRef() const { return ++_refCount; }
  // Returns the new count; the object is deleted when it reaches 0.
  unsigned long Release() const;
  unsigned long GetRefCount() const { return _refCount.load(); }

  static const KVXMetaClass* ClassMetaObject();
  virtual const KVXMetaClass* GetMetaObject() const;
  // The class name of the object's dynamic class.
  const char* IsA() const;
  // True when the object's class is iClassName or derives from it.
  bool IsAKindOf(const char* iClassName) const;

  static void* operator new(std::size_t iSize);
  static void operator delete(void* iPointer) noexcept;

 protected:
  virtual ~KVXBaseUnknown() = default;

 private:
  mutable std::atomic<unsigned long> _refCount{1};
};
