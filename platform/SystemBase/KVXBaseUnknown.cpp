/*
 * Deletes an object when its count falls to zero, and answers class questions through the virtual
 * GetMetaObject, so an override changes what IsA and IsAKindOf report.
 */
#include "KVXBaseUnknown.h"

#include <new>

unsigned long KVXBaseUnknown::Release() const {
  // Keep the decrement's own result: once it is done, another thread may delete the object, so
  // _refCount must not be read again.
  const unsigned long count = --_refCount;
  if (count == 0) delete this;
  return count;
}

const KVXMetaClass* KVXBaseUnknown::ClassMetaObject() {
  static const KVXMetaClass* record =
      fct_RetrieveMetaObject("KVXBaseUnknown", 1, nullptr, "KVXNull", "PolyhedralOperators", 64);
  return record;
}

const KVXMetaClass* KVXBaseUnknown::GetMetaObject() const { return ClassMetaObject(); }

const char* KVXBaseUnknown::IsA() const {
  const KVXMetaClass* m = GetMetaObject();
  return m ? m->GetName() : "";
}

bool KVXBaseUnknown::IsAKindOf(const char* iClassName) const {
  const KVXMetaClass* m = GetMetaObject();
  return m && m->IsAKindOf(iClassName);
}

void* KVXBaseUnknown::operator new(std::size_t iSize) { return ::operator new(iSize); }
void KVXBaseUnknown::operator delete(void* iPointer) noexcept { ::operator delete(iPointer); }
