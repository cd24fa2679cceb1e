/*
 * Keeps a set of integer lists, equal when operator== on their contents says so, on top of the
 * untyped KVXHashTable. The constructor supplies the hash and comparison callbacks; insertion,
 * lookup and removal refuse null first, then forward to the base and turn std::bad_alloc into 0.
 * The list getters walk the table and give out either the stored pointers or separately allocated
 * copies.
 */
#include "KVXHTableOfVertexPath.h"

#include <new>

#include "KVXListOfInt.h"
#include "KVXPolyVertexPathUtil.h"

namespace {

// The path hash takes the list itself, not a pointer, so null gets the fixed value 0 instead of
// being dereferenced.
unsigned int HashPath(const void* iElement) {
  return iElement ? KVXPolyVertexPathUtil::Hash(*static_cast<const KVXRawCollint*>(iElement)) : 0u;
}

int ComparePaths(const void* iFirst, const void* iSecond) {
  if (iFirst == iSecond) return 0;
  if (!iFirst || !iSecond) return 1;
  return *static_cast<const KVXRawCollint*>(iFirst) == *static_cast<const KVXRawCollint*>(iSecond) ? 0 : 1;
}

}  // namespace

KVXHTableOfVertexPath::KVXHTableOfVertexPath(int iSizeHint) : KVXHashTable(iSizeHint, HashPath, ComparePaths) {}

KVXHTableOfVertexPath::~KVXHTableOfVertexPath() { Clear(); }

unsigned char KVXHTableOfVertexPath::Insert(KVXRawCollint* iPath) {
  if (!iPath) return 0;
  // Running out of memory (the table, or the copy the hash is given) must
  // come back as a refusal, not as an exception reaching the host.
  try {
    return KVXHashTable::Insert(iPath) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

unsigned char KVXHTableOfVertexPath::Locate(KVXRawCollint* iPath) const {
  if (!iPath) return 0;
  try {
    // Hashing the path can allocate, so even a lookup can throw; a result of 0 means either not
    // found or out of memory.
    return KVXHashTable::Locate(iPath) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

unsigned char KVXHTableOfVertexPath::Remove(KVXRawCollint* iPath) {
  if (!iPath) return 0;
  try {
    return KVXHashTable::Remove(iPath) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

unsigned char KVXHTableOfVertexPath::RemoveAll() {
  Clear();
  return 1;
}

// Qualified so that the call reaches the base and not this class's RemoveAll, which would call
// back here.
void KVXHTableOfVertexPath::Clear() { KVXHashTable::RemoveAll(); }

unsigned char KVXHTableOfVertexPath::GetVertexPaths(KVXListPtrKVXListOfInt& oPaths) const {
  oPaths.RemoveAll();
  KVXHashCodeIter it(*this);
  while (void* element = it++) oPaths.Append(element);
  return 1;
}

unsigned char KVXHTableOfVertexPath::GetVertexPathsCopy(KVXListPtrKVXListOfInt& oPaths) const {
  oPaths.RemoveAll();
  KVXHashCodeIter it(*this);
  while (void* element = it++) {
    // Memory can run out at two points: this allocation then gives null, while the assignment
    // below throws.
    KVXListOfInt* copy = new (std::nothrow) KVXListOfInt;
    if (copy) {
      try {
        *copy = *static_cast<const KVXRawCollint*>(element);
      } catch (const std::bad_alloc&) {
        // The list object exists but could not be filled, so it is freed before null takes its
        // place.
        delete copy;
        copy = nullptr;
      }
    }
    oPaths.Append(copy);
  }
  return 1;
}
