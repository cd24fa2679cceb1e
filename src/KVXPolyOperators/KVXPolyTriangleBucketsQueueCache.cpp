/*
 * Keeps triangle records reachable through a queue, tells registered observers about changes, and
 * rates triangles by shape. A record comes from New, is offered to the observers and queued by
 * Add, leaves the queue through Remove, and goes back through Free to a free list that New uses
 * first. The records live in the cache's own storage while the queue holds only pointers to them,
 * so the queue has to be emptied before the storage goes. With N = 0 a triangle is identified by
 * its index, with N = 1 by its three vertices and their orientation.
 */
#include "KVXPolyTriangleBucketsQueueCache.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "KVXIPolySurfaceLayers.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"

namespace {

int SignOf(int iA, int iB) { return iA < iB ? -1 : (iA > iB ? 1 : 0); }

// The middle vertex follows the smallest one in the cyclic order of the list.
bool IsForward(const int iV[3]) {
  // Starting from the smallest vertex makes the answer independent of rotation: (2,5,9) and
  // (5,9,2) both compare 5 with 9 and are forward, while (2,9,5) compares 9 with 5 and is not.
  int smallest = 0;
  for (int k = 1; k < 3; ++k)
    if (iV[k] < iV[smallest]) smallest = k;
  const int after = iV[(smallest + 1) % 3];
  const int before = iV[(smallest + 2) % 3];
  return after < before;
}

// Rates a triangle by 2 sqrt(3) |u ^ v| over the sum of its squared side lengths, which does not
// depend on its size. With sides of 1 this is 3 / 3 = 1; a right triangle with legs of 1 gives
// 3.464 / 4, about 0.87.
template <int N>
class ShapeFactorManager : public KVXIPolyTriangleCache<N>::TriangleDataManager {
 public:
  using Triangle_Data = typename KVXIPolyTriangleCache<N>::Triangle_Data;

  KVXResult ComputeData(Triangle_Data& ioRecord, const KVXIPolyMesh& iMesh) override {
    int vertices[3];
    // An index record needs the mesh to supply its vertices, and a stale index fails here; a
    // vertex record already carries them.
    if constexpr (N == 0) {
      if (iMesh.GetTriangle(ioRecord.triangle, vertices) != KVX_S_OK) return KVX_E_FAIL;
    } else {
      std::copy(ioRecord.vertices, ioRecord.vertices + 3, vertices);
    }
    KVXIPolySurfaceVertexPositionConstLayer* layer = iMesh.GetVertexPositionConstLayer();
    if (!layer) return KVX_E_FAIL;
    KVXMathPoint p[3];
    KVXResult rc = KVX_S_OK;
    for (int k = 0; k < 3 && rc == KVX_S_OK; ++k) rc = layer->Get(vertices[k], p[k]);
    // The layer is released before the result is tested, so a failed position read does not leak
    // the reference.
    layer->Release();
    if (rc != KVX_S_OK) return KVX_E_FAIL;
    const KVXMathVector u = p[1] - p[0];
    const KVXMathVector v = p[2] - p[0];
    const KVXMathVector w = p[2] - p[1];
    const double sum = u.SquareNorm() + v.SquareNorm() + w.SquareNorm();
    // Three coincident points give a zero sum and would divide by zero; they rate 0, as collinear
    // points do.
    double value = sum > 0.0 ? 2.0 * std::sqrt(3.0) * (u ^ v).Norm() / sum : 0.0;
    // Vertex records use a scale a third as large, so an equilateral triangle has the value 1/3
    // there and values of the two kinds are not comparable.
    if constexpr (N == 1) value /= 3.0;
    ioRecord.value = value;
    return KVX_S_OK;
  }
  void FreeData(Triangle_Data&) override {}
  // The order is reversed: the larger value compares as smaller, so better shaped triangles come
  // first in ascending order.
  int Compare(const Triangle_Data* iA, const Triangle_Data* iB) const override {
    if (!iA || !iB) return 0;
    if (iA->value < iB->value) return 1;
    if (iA->value > iB->value) return -1;
    return 0;
  }
};

}  // namespace

template <>
int KVXComparePolyTriangleIdentifier<0>::Compare(const void* iA, const void* iB) const {
  if (!iA || !iB) return 0;
  return SignOf(static_cast<const KVXPolyTriangleCacheRecord<0>*>(iA)->triangle,
                static_cast<const KVXPolyTriangleCacheRecord<0>*>(iB)->triangle);
}

template <>
int KVXComparePolyTriangleIdentifier<1>::Compare(const void* iA, const void* iB) const {
  if (!iA || !iB) return 0;
  const int* a = static_cast<const KVXPolyTriangleCacheRecord<1>*>(iA)->vertices;
  const int* b = static_cast<const KVXPolyTriangleCacheRecord<1>*>(iB)->vertices;
  // Sorting copies lets the vertex sets be compared whatever their starting vertex, and leaves the
  // records' own order intact for the orientation test below.
  int sa[3] = {a[0], a[1], a[2]};
  int sb[3] = {b[0], b[1], b[2]};
  std::sort(sa, sa + 3);
  std::sort(sb, sb + 3);
  for (int k = 0; k < 3; ++k)
    if (const int s = SignOf(sa[k], sb[k])) return s;
  const bool fa = IsForward(a);
  const bool fb = IsForward(b);
  // The same three vertices in opposite orientations are two different triangles; the forward one
  // sorts after the other.
  if (fa == fb) return 0;
  return fa ? 1 : -1;
}

template <int N>
KVXPolyTriangleBucketsQueueCache<N>::KVXPolyTriangleBucketsQueueCache()
    : _queue(new (std::nothrow) KVXEventQueue(_comparator)), _ownsQueue(_queue != nullptr) {}

template <int N>
KVXPolyTriangleBucketsQueueCache<N>::KVXPolyTriangleBucketsQueueCache(const KVXPolyTriangleBucketsQueueCache& iOther)
    : KVXIPolyTriangleCache<N>(iOther),
      _queue(new (std::nothrow) KVXEventQueue(_comparator)),
      _ownsQueue(_queue != nullptr) {
  CopyRecordsFrom(iOther);
}

template <int N>
KVXPolyTriangleBucketsQueueCache<N>& KVXPolyTriangleBucketsQueueCache<N>::operator=(
    const KVXPolyTriangleBucketsQueueCache& iOther) {
  // Without this test, self-assignment would clear the very records it is about to copy.
  if (this == &iOther) return *this;
  // Observers stay with this cache; they are told of the records that go.
  SetQueue(new (std::nothrow) KVXEventQueue(_comparator), true);
  CopyRecordsFrom(iOther);
  return *this;
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::CopyRecordsFrom(const KVXPolyTriangleBucketsQueueCache& iOther) {
  if (!_queue || !iOther._queue) return;
  iOther._queue->ForEach([this](void* iItem) {
    Triangle_Data* record = New();
    if (!record) return;
    *record = *static_cast<const Triangle_Data*>(iItem);
    record->nextFree = nullptr;
    // The record was never announced to observers, so it goes straight to the free list without
    // their free notification.
    if (!_queue->Insert(record)) Recycle(*record);
  });
}

template <int N>
KVXPolyTriangleBucketsQueueCache<N>::~KVXPolyTriangleBucketsQueueCache() {
  if (_queue) {
    // A queue that is not owned outlives this cache, so it must not keep pointers into the storage
    // released below.
    _queue->RemoveAll();
    if (_ownsQueue) delete _queue;
    _queue = nullptr;
  }
  DropObservers();
  _storage.RemoveAll();
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::DropObservers() {
  while (_firstObserver) {
    Observer* observer = _firstObserver;
    _firstObserver = observer->_next;
    // The links are cleared before the release, which may destroy the observer.
    observer->_previous = observer->_next = nullptr;
    observer->_owner = nullptr;
    observer->Release();
  }
}

template <int N>
typename KVXPolyTriangleBucketsQueueCache<N>::Triangle_Data* KVXPolyTriangleBucketsQueueCache<N>::New() {
  // A reused record keeps its former contents apart from the link, so callers have to fill in the
  // fields they rely on.
  if (_freeList) {
    Triangle_Data* record = _freeList;
    _freeList = record->nextFree;
    record->nextFree = nullptr;
    return record;
  }
  const std::uint32_t index = _storage.Append(Triangle_Data{});
  // Index 0 signals that nothing was appended.
  if (index == 0) return nullptr;
  return &_storage[static_cast<int>(index)];
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::Recycle(Triangle_Data& ioRecord) {
  ioRecord.nextFree = _freeList;
  _freeList = &ioRecord;
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::Free(Triangle_Data*& ioRecord) {
  if (!ioRecord) return;
  for (Observer* o = _firstObserver; o; o = o->_next) o->ReactToFree(*ioRecord);
  Recycle(*ioRecord);
}

template <int N>
typename KVXPolyTriangleBucketsQueueCache<N>::Triangle_Data* KVXPolyTriangleBucketsQueueCache<N>::Add(
    Triangle_Data* iRecord) {
  // Apart from this early exit, the cache takes over the record: callers must continue with the
  // returned pointer, because a refused record is freed and an equal one already queued, or null,
  // comes back.
  if (!_queue || !iRecord) return nullptr;
  bool accepted = true;
  for (Observer* o = _firstObserver; o && accepted; o = o->_next) accepted = o->AcceptData(*iRecord);
  if (accepted && _queue->Insert(iRecord)) {
    for (Observer* o = _firstObserver; o; o = o->_next) o->ReactToAdd(*iRecord);
    return iRecord;
  }
  Triangle_Data* found = static_cast<Triangle_Data*>(_queue->Find(iRecord));
  // Adding a record that is already queued must not free it, or New could hand it out while the
  // queue still points to it.
  if (found == iRecord) return iRecord;
  Free(iRecord);
  return found;
}

template <int N>
typename KVXPolyTriangleBucketsQueueCache<N>::Triangle_Data* KVXPolyTriangleBucketsQueueCache<N>::Find(
    const Triangle_Data* iKey) {
  if (!_queue || !iKey) return nullptr;
  Triangle_Data* found = static_cast<Triangle_Data*>(_queue->Find(iKey));
  if (found)
    for (Observer* o = _firstObserver; o; o = o->_next) o->ReactToFind(*found);
  return found;
}

template <int N>
KVXResult KVXPolyTriangleBucketsQueueCache<N>::Remove(const Triangle_Data* iKey, bool iFree, bool iExact) {
  if (!_queue || !iKey) return KVX_S_FALSE;
  Triangle_Data* found = static_cast<Triangle_Data*>(_queue->Find(iKey));
  // An exact removal needs the queued record itself; an equal key at another address changes
  // nothing.
  if (!found || (iExact && found != iKey)) return KVX_S_FALSE;
  const KVXResult rc = _queue->Remove(found);
  for (Observer* o = _firstObserver; o; o = o->_next) o->ReactToRemove(*found);
  // Without iFree the record stays out of the free list, so the caller can still read it, add it
  // again or free it later.
  if (iFree) Free(found);
  return rc;
}

template <int N>
int KVXPolyTriangleBucketsQueueCache<N>::Size() const {
  return _queue ? _queue->Size() : 0;
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::Clear() {
  if (!_queue) return;
  _queue->ForEach([this](void* iItem) {
    Triangle_Data* record = static_cast<Triangle_Data*>(iItem);
    Free(record);
    for (Observer* o = _firstObserver; o; o = o->_next) o->ReactToRemove(*record);
  });
  _queue->RemoveAll();
}

template <int N>
void KVXPolyTriangleBucketsQueueCache<N>::SetQueue(KVXEventQueue* iQueue, bool iOwns) {
  // Clearing comes first because it walks the old queue, which may be deleted on the next line.
  Clear();
  if (_ownsQueue) delete _queue;
  _queue = iQueue;
  _ownsQueue = iQueue && iOwns;
}

template <int N>
KVXResult KVXPolyTriangleBucketsQueueCache<N>::RegisterObserver(Observer* iObserver) {
  // The list links sit inside the observer, so it can belong to one cache at a time. Appending at
  // the tail means observers are called in the order they registered.
  if (!iObserver || iObserver->_owner) return KVX_E_INVALIDARG;
  Observer** tail = &_firstObserver;
  Observer* last = nullptr;
  while (*tail) {
    last = *tail;
    tail = &last->_next;
  }
  *tail = iObserver;
  iObserver->_previous = last;
  iObserver->_next = nullptr;
  iObserver->_owner = this;
  iObserver->AddRef();
  return KVX_S_OK;
}

template <int N>
KVXResult KVXPolyTriangleBucketsQueueCache<N>::UnregisterObserver(Observer* iObserver) {
  // An observer that is not registered here is left untouched and still counts as success.
  if (!iObserver || iObserver->_owner != this) return KVX_S_OK;
  if (iObserver->_previous)
    iObserver->_previous->_next = iObserver->_next;
  else
    _firstObserver = iObserver->_next;
  if (iObserver->_next) iObserver->_next->_previous = iObserver->_previous;
  iObserver->_previous = iObserver->_next = nullptr;
  iObserver->_owner = nullptr;
  iObserver->Release();
  return KVX_S_OK;
}

// The member templates are defined in this source file, so other sources can link only against the
// two kinds instantiated here.
template class KVXPolyTriangleBucketsQueueCache<0>;
template class KVXPolyTriangleBucketsQueueCache<1>;

template <int N>
KVXIPolyTriangleCache<N>* CreateTriangleBucketsQueueCache() {
  auto* cache = new (std::nothrow) KVXPolyTriangleBucketsQueueCache<N>();
  // A cache whose queue could not be allocated would refuse every record, so callers get null
  // instead.
  if (cache && !cache->HasQueue()) {
    cache->Release();
    return nullptr;
  }
  return cache;
}

template <int N>
typename KVXIPolyTriangleCache<N>::TriangleDataManager* CreateTriangleShapeFactorManager() {
  return new (std::nothrow) ShapeFactorManager<N>();
}

template KVXIPolyTriangleCache<0>* CreateTriangleBucketsQueueCache<0>();
template KVXIPolyTriangleCache<1>* CreateTriangleBucketsQueueCache<1>();
template KVXIPolyTriangleCache<0>::TriangleDataManager* CreateTriangleShapeFactorManager<0>();
template KVXIPolyTriangleCache<1>::TriangleDataManager* CreateTriangleShapeFactorManager<1>();
