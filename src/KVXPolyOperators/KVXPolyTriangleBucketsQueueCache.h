#pragma once
// The triangle cache of the library: records in pages that never move
// (pages of 32 records for both record kinds), recycled through a free list,
// and indexed by an ordered queue sorted by triangle identity. Records are
// given back to the storage only when the cache is destroyed.
#include "KVXIPolyTriangleCache.h"
#include "KVXPolyPagedArray.h"

template <int N>
class KVXPolyTriangleBucketsQueueCache : public KVXIPolyTriangleCache<N> {
 public:
  using Triangle_Data = typename KVXIPolyTriangleCache<N>::Triangle_Data;
  using Observer = typename KVXIPolyTriangleCache<N>::Observer;

  // Empty, with its own queue ordered by KVXComparePolyTriangleIdentifier<N>.
  KVXPolyTriangleBucketsQueueCache();
  // The copy holds copies of the source's cached records in storage and a
  // queue of its own, and no observers (an observer follows one cache).
  KVXPolyTriangleBucketsQueueCache(const KVXPolyTriangleBucketsQueueCache& iOther);
  KVXPolyTriangleBucketsQueueCache& operator=(const KVXPolyTriangleBucketsQueueCache& iOther);

  Triangle_Data* New() override;
  void Free(Triangle_Data*& ioRecord) override;
  Triangle_Data* Add(Triangle_Data* iRecord) override;
  Triangle_Data* Find(const Triangle_Data* iKey) override;
  KVXResult Remove(const Triangle_Data* iKey, bool iFree, bool iExact) override;
  int Size() const override;
  void Clear() override;
  KVXResult RegisterObserver(Observer* iObserver) override;
  KVXResult UnregisterObserver(Observer* iObserver) override;

  // Clears the cache, deletes the old queue when owned, then indexes with
  // iQueue (whose comparator then decides identities; may be null).
  void SetQueue(KVXEventQueue* iQueue, bool iOwns);
  bool HasQueue() const { return _queue != nullptr; }

 protected:
  // Empties the queue without telling observers, drops the observers and
  // frees the storage.
  ~KVXPolyTriangleBucketsQueueCache() override;

 private:
  void Recycle(Triangle_Data& ioRecord);
  void CopyRecordsFrom(const KVXPolyTriangleBucketsQueueCache& iOther);
  void DropObservers();

  Observer* _firstObserver = nullptr;
  KVXPolyPagedArray<Triangle_Data> _storage;
  Triangle_Data* _freeList = nullptr;
  KVXEventQueue* _queue = nullptr;
  bool _ownsQueue = false;
  KVXComparePolyTriangleIdentifier<N> _comparator;
};
