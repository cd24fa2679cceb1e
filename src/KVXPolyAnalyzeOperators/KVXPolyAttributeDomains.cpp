/*
 * Stores the numbering twice: an owned triangle list per domain, and a table from triangle to
 * domain for the reverse lookup. Adding a triangle updates both or neither, and copies duplicate
 * the lists.
 */
#include "KVXPolyAttributeDomains.h"

#include <new>

namespace {
KVXRawCollint* ListAt(const KVXRawCollPV& iDomains, int iDomain) {
  return static_cast<KVXRawCollint*>(iDomains[iDomain]);
}
}  // namespace

KVXPolyAttributeDomains::KVXPolyAttributeDomains(int) {}

KVXPolyAttributeDomains::~KVXPolyAttributeDomains() {
  for (int d = 1; d <= _domains.Size(); ++d) delete ListAt(_domains, d);
}

// The base is default-constructed, not copied, so the copy does not take over the reference count.
KVXPolyAttributeDomains::KVXPolyAttributeDomains(const KVXPolyAttributeDomains& iOther) : KVXPolyRefCounted() {
  CopyFrom(iOther);
}

KVXPolyAttributeDomains& KVXPolyAttributeDomains::operator=(const KVXPolyAttributeDomains& iOther) {
  if (this != &iOther) {
    Clear();
    _triangleToDomain.RemoveAll();
    CopyFrom(iOther);
  }
  return *this;
}

void KVXPolyAttributeDomains::CopyFrom(const KVXPolyAttributeDomains& iOther) {
  _domains.Reserve(iOther._domains.Size());
  for (int d = 1; d <= iOther._domains.Size(); ++d) {
    const KVXRawCollint* source = ListAt(iOther._domains, d);
    // A null entry is copied as null, which keeps each domain at its position and so its
    // identifier.
    _domains.Append(source ? new KVXRawCollint(*source) : nullptr);
  }
  _triangleToDomain = iOther._triangleToDomain;
}

int KVXPolyAttributeDomains::AddDomain() {
  KVXRawCollint* list = new (std::nothrow) KVXRawCollint();
  if (!list) return 0;
  try {
    return _domains.Append(list);
  } catch (const std::bad_alloc&) {
    // The collection does not own its pointers, so a list it failed to store must be deleted here.
    delete list;
    return 0;
  }
}

KVXResult KVXPolyAttributeDomains::AddTriangleIntoDomain(int iTriangle, int iDomain) {
  if (GetDomainFromTriangle(iTriangle) != 0) return KVX_E_FAIL;
  // An identifier out of range reads the collection's scratch element, which is null, and so ends
  // in the failure below.
  KVXRawCollint* list = ListAt(_domains, iDomain);
  if (!list) return KVX_E_FAIL;
  // The list grows first: should the table then fail to grow, the list is put
  // back, so the two never disagree.
  try {
    list->Append(iTriangle);
  } catch (const std::bad_alloc&) {
    return KVX_E_OUTOFMEMORY;
  }
  try {
    MapTriangleToDomain(iTriangle, iDomain);
  } catch (const std::bad_alloc&) {
    list->RemovePosition(list->Size());
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

int KVXPolyAttributeDomains::GetDomainFromTriangle(int iTriangle) const {
  const int* domain = _triangleToDomain.Locate(iTriangle);
  return domain ? *domain : 0;
}

// The reference survives AddDomain, since each list is allocated separately, but not Clear or an
// assignment to this object, which delete the list.
const KVXRawCollint& KVXPolyAttributeDomains::GetTrianglesFromDomain(int iDomain) const {
  const KVXRawCollint* list = ListAt(_domains, iDomain);
  if (list) return *list;
  static const KVXRawCollint empty;
  return empty;
}

void KVXPolyAttributeDomains::Clear() {
  for (int d = 1; d <= _domains.Size(); ++d) {
    KVXRawCollint* list = ListAt(_domains, d);
    if (!list) continue;
    // The triangles stay in the table with value 0, which GetDomainFromTriangle answers for an
    // absent triangle too.
    for (int t : *list) MapTriangleToDomain(t, 0);
    delete list;
    _domains[d] = nullptr;
  }
  _domains.RemoveAll(KVXCollec::FreeAllocation);
}

void KVXPolyAttributeDomains::MapTriangleToDomain(int iTriangle, int iDomain) {
  _triangleToDomain.Set(iTriangle, iDomain);
}
