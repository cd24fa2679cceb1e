/*
 * Gives the untyped KVXHashTable a curve interface. The constructor hands the base a hash and a
 * comparison callback, and the methods turn null away, forward to the base and reduce its answer
 * to 1 or 0. Both list getters walk the table with the same kind of iterator, one handing out the
 * stored pointers, the other new copies.
 */
#include "KVXHTableOfKVXPolyMCurve.h"

#include <new>

#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveUtil.h"

namespace {

unsigned int HashCurve(const void* iElement) {
  return KVXPolyMCurveUtil::Hash(const_cast<KVXPolyMCurve*>(static_cast<const KVXPolyMCurve*>(iElement)));
}

// Zero means equal; 1 means only different and gives no order. Two nulls count as equal through
// the pointer test, and one null never reaches the dereference.
int CompareCurves(const void* iFirst, const void* iSecond) {
  if (iFirst == iSecond) return 0;
  if (!iFirst || !iSecond) return 1;
  return *static_cast<const KVXPolyMCurve*>(iFirst) == *static_cast<const KVXPolyMCurve*>(iSecond) ? 0 : 1;
}

}  // namespace

KVXHTableOfKVXPolyMCurve::KVXHTableOfKVXPolyMCurve(int iSizeHint)
    : KVXHashTable(iSizeHint, HashCurve, CompareCurves) {}

KVXHTableOfKVXPolyMCurve::~KVXHTableOfKVXPolyMCurve() { Clear(); }

unsigned char KVXHTableOfKVXPolyMCurve::Insert(KVXPolyMCurve* iCurve) {
  if (!iCurve) return 0;
  // Running out of memory must come back as a refusal, not as an exception
  // reaching the host.
  try {
    return KVXHashTable::Insert(iCurve) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

unsigned char KVXHTableOfKVXPolyMCurve::Locate(KVXPolyMCurve* iCurve) const {
  return iCurve && KVXHashTable::Locate(iCurve) ? 1 : 0;
}

unsigned char KVXHTableOfKVXPolyMCurve::Remove(KVXPolyMCurve* iCurve) {
  return iCurve && KVXHashTable::Remove(iCurve) ? 1 : 0;
}

unsigned char KVXHTableOfKVXPolyMCurve::RemoveAll() {
  Clear();
  return 1;
}

// The base must be named here: a plain RemoveAll() would pick this class's own, which calls Clear
// again without end.
void KVXHTableOfKVXPolyMCurve::Clear() { KVXHashTable::RemoveAll(); }

unsigned char KVXHTableOfKVXPolyMCurve::GetMeshCurves(KVXListPtrKVXPolyMCurve& oCurves) const {
  oCurves.RemoveAll();
  KVXHashCodeIter it(*this);
  while (void* element = it++) oCurves.Append(static_cast<KVXPolyMCurve*>(element));
  return 1;
}

unsigned char KVXHTableOfKVXPolyMCurve::GetMeshCurvesCopy(KVXListPtrKVXPolyMCurve& oCurves) const {
  oCurves.RemoveAll();
  KVXHashCodeIter it(*this);
  while (void* element = it++) {
    KVXPolyMCurve* copy = nullptr;
    try {
      copy = new KVXPolyMCurve(*static_cast<KVXPolyMCurve*>(element));
    } catch (const std::bad_alloc&) {
      copy = nullptr;
    }
    // A failed copy keeps its place: if the second of three fails, the list holds copy, null,
    // copy.
    oCurves.Append(copy);
  }
  return 1;
}
