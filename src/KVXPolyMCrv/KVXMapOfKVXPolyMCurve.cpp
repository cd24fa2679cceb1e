/*
 * Maps curves to untyped pointers on top of the pointer hash table: each key and value pair sits
 * in a heap Entry whose address the table stores. Hashing and comparison read only the key, so
 * lookups and removals pass a temporary Entry with a null value. An Entry belongs to the map until
 * it leaves the table, so copying makes new ones through Insert, and both assignment and the
 * destructor go through Clear.
 */
#include "KVXMapOfKVXPolyMCurve.h"

#include <new>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveUtil.h"

namespace {

struct Entry {
  KVXPolyMCurve* key;
  void* value;
};

KVXPolyMCurve* KeyOf(const void* iEntry) { return static_cast<const Entry*>(iEntry)->key; }

unsigned int HashEntry(const void* iEntry) { return iEntry ? KVXPolyMCurveUtil::Hash(KeyOf(iEntry)) : 0u; }

// Zero means equal and 1 different; there is no ordering. It must agree with HashEntry: keys that
// are equal here need the same hash code, or a lookup would miss them.
int CompareEntries(const void* iFirst, const void* iSecond) {
  if (iFirst == iSecond) return 0;
  if (!iFirst || !iSecond) return 1;
  const KVXPolyMCurve* a = KeyOf(iFirst);
  const KVXPolyMCurve* b = KeyOf(iSecond);
  if (a == b) return 0;
  if (!a || !b) return 1;
  return *a == *b ? 0 : 1;
}

}  // namespace

KVXMapOfKVXPolyMCurve::KVXMapOfKVXPolyMCurve(int iSizeHint) : KVXHashTable(iSizeHint, HashEntry, CompareEntries) {}

KVXMapOfKVXPolyMCurve::KVXMapOfKVXPolyMCurve(const KVXMapOfKVXPolyMCurve& iOther)
    : KVXHashTable(iOther.Size(), HashEntry, CompareEntries) {
  CopyEntries(iOther);
}

KVXMapOfKVXPolyMCurve& KVXMapOfKVXPolyMCurve::operator=(const KVXMapOfKVXPolyMCurve& iOther) {
  if (this != &iOther) {
    // Insert refuses a key that is already present, so old entries left here would keep their old
    // values.
    Clear();
    CopyEntries(iOther);
  }
  return *this;
}

KVXMapOfKVXPolyMCurve::~KVXMapOfKVXPolyMCurve() { Clear(); }

bool KVXMapOfKVXPolyMCurve::CopyEntries(const KVXMapOfKVXPolyMCurve& iOther) {
  KVXHashCodeIter it(iOther);
  while (const void* element = it++) {
    const Entry* source = static_cast<const Entry*>(element);
    if (!Insert(source->key, source->value)) return false;
  }
  return true;
}

bool KVXMapOfKVXPolyMCurve::Insert(KVXPolyMCurve* iKey, void* iValue) {
  // One hash per insertion: the entry is made first and dropped when its key
  // is already present.
  Entry* entry = new (std::nothrow) Entry{iKey, iValue};
  if (!entry) return false;
  try {
    if (KVXHashTable::Insert(entry)) return true;
  } catch (const std::bad_alloc&) {
  }
  // Reached when the table refuses the entry and when it runs out of memory; in both cases nothing
  // else holds the entry.
  delete entry;
  return false;
}

bool KVXMapOfKVXPolyMCurve::Locate(KVXPolyMCurve* iKey) const {
  const Entry probe{iKey, nullptr};
  return KVXHashTable::Locate(&probe) != nullptr;
}

bool KVXMapOfKVXPolyMCurve::Locate(KVXPolyMCurve* iKey, void*& oValue) const {
  const Entry probe{iKey, nullptr};
  const Entry* found = static_cast<const Entry*>(KVXHashTable::Locate(&probe));
  if (!found) return false;
  oValue = found->value;
  return true;
}

bool KVXMapOfKVXPolyMCurve::Remove(KVXPolyMCurve* iKey, void*& oValue) {
  const Entry probe{iKey, nullptr};
  // The table gives back the stored entry, not the probe, so the value must be read before the
  // entry is deleted.
  Entry* found = static_cast<Entry*>(KVXHashTable::Remove(&probe));
  if (!found) return false;
  oValue = found->value;
  delete found;
  return true;
}

bool KVXMapOfKVXPolyMCurve::GetKeysAndValues(KVXListPtrKVXPolyMCurve& oKeys, KVXRawCollPV& oValues) const {
  oKeys.RemoveAll();
  oValues.RemoveAll();
  KVXHashCodeIter it(*this);
  while (const void* element = it++) {
    const Entry* entry = static_cast<const Entry*>(element);
    oKeys.Append(entry->key);
    oValues.Append(entry->value);
  }
  return true;
}

bool KVXMapOfKVXPolyMCurve::RemoveAll(KVXRawCollPV& ioValues) {
  KVXHashCodeIter it(*this);
  while (const void* element = it++) ioValues.Append(static_cast<const Entry*>(element)->value);
  // Clear deletes the entries, so the values have to be collected before it.
  Clear();
  return true;
}

bool KVXMapOfKVXPolyMCurve::RemoveAll() {
  Clear();
  return true;
}

void KVXMapOfKVXPolyMCurve::Clear() {
  // The walk must end before the table is emptied: it reads the set itself.
  {
    KVXHashCodeIter it(*this);
    while (void* element = it++) delete static_cast<Entry*>(element);
  }
  KVXHashTable::RemoveAll();
}
