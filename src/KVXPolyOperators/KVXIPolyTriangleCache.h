#pragma once
// Triangle caches: one small record per triangle (its identity and one double
// value, such as a shape factor), with observers told of every record that
// enters, is looked up, leaves or is recycled.
//
// KVXIPolyTriangleCache<0> names a triangle by its number, <1> by its three
// vertices. Records come from the cache (New) and go back to it (Free, or a
// freeing Remove); a record in the cache never moves in memory. Caches and
// managers are reference counted (count 1 at creation; the caller releases).
#include "KVXEventQueue.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

template <int N>
struct KVXPolyTriangleCacheRecord;

template <>
struct KVXPolyTriangleCacheRecord<0> {
  int triangle = 0;
  double value = 0.0;
  KVXPolyTriangleCacheRecord* nextFree = nullptr;  // the cache's own link
};

template <>
struct KVXPolyTriangleCacheRecord<1> {
  int vertices[3] = {0, 0, 0};
  double value = 0.0;
  KVXPolyTriangleCacheRecord* nextFree = nullptr;  // the cache's own link
};

template <int N>
class KVXPolyTriangleBucketsQueueCache;

// What an observer of a cache implements. The cache links its observers
// through the two links below, so an observer is registered with one cache at
// a time. Every notification does nothing by default; AcceptData accepts.
template <class Triangle_Data>
class KVXPolyActiveCacheObserver : public KVXPolyRefCounted {
 public:
  // False keeps the record out of the cache (Add then recycles it).
  virtual bool AcceptData(Triangle_Data& /*iRecord*/) { return true; }
  virtual void ReactToFind(Triangle_Data& /*iRecord*/) {}
  virtual void ReactToAdd(Triangle_Data& /*iRecord*/) {}
  virtual void ReactToRemove(Triangle_Data& /*iRecord*/) {}
  virtual void ReactToFree(Triangle_Data& /*iRecord*/) {}

 protected:
  ~KVXPolyActiveCacheObserver() override = default;

 private:
  template <int>
  friend class KVXPolyTriangleBucketsQueueCache;
  KVXPolyActiveCacheObserver* _previous = nullptr;
  KVXPolyActiveCacheObserver* _next = nullptr;
  const void* _owner = nullptr;
};

// Orders records by triangle identity. N = 0: by triangle number. N = 1: by
// the sorted vertex triple, then by orientation: a record is forward when its
// middle vertex follows its smallest one cyclically, and a forward record
// compares greater than a reversed one. Null records compare equal to all.
template <int N>
class KVXComparePolyTriangleIdentifier : public KVXCompareElements {
 public:
  int Compare(const void* iA, const void* iB) const override;
};

template <int N>
class KVXIPolyTriangleCache : public KVXPolyRefCounted {
 public:
  using Triangle_Data = KVXPolyTriangleCacheRecord<N>;
  using Observer = KVXPolyActiveCacheObserver<Triangle_Data>;

  // Computes and orders the values of the records.
  class TriangleDataManager : public virtual KVXPolyRefCounted {
   public:
    // Fills the record's value from the mesh (identity already set).
    virtual KVXResult ComputeData(Triangle_Data& ioRecord, const KVXIPolyMesh& iMesh) = 0;
    // Releases whatever ComputeData attached to the record.
    virtual void FreeData(Triangle_Data& ioRecord) = 0;
    // Negative when a belongs before b.
    virtual int Compare(const Triangle_Data* iA, const Triangle_Data* iB) const = 0;
    virtual int TolCompare(const Triangle_Data* iA, const Triangle_Data* iB) const { return Compare(iA, iB); }

   protected:
    ~TriangleDataManager() override = default;
  };

  // A recycled record (link cleared) or a new zeroed one; null when memory
  // runs out. The record is not in the cache until Add.
  virtual Triangle_Data* New() = 0;
  // Tells every observer ReactToFree and recycles the record (nothing for
  // null). The caller's pointer is left as it is.
  virtual void Free(Triangle_Data*& ioRecord) = 0;
  // Puts the record in the cache when every observer accepts it and no
  // record of the same identity is there, and returns it. Otherwise returns
  // the cached record of that identity (null when none), recycling the given
  // record unless it is that one. Null for a null record.
  virtual Triangle_Data* Add(Triangle_Data* iRecord) = 0;
  // The cached record of iKey's identity (observers told ReactToFind), or null.
  virtual Triangle_Data* Find(const Triangle_Data* iKey) = 0;
  // Takes the record of iKey's identity out of the cache (observers told
  // ReactToRemove) and, with iFree, recycles it (ReactToFree). KVX_S_FALSE
  // when there is no such record, or with iExact when it is not iKey itself.
  virtual KVXResult Remove(const Triangle_Data* iKey, bool iFree, bool iExact) = 0;
  virtual int Size() const = 0;
  // Recycles every cached record (ReactToFree then ReactToRemove for each,
  // in queue order) and empties the cache.
  virtual void Clear() = 0;
  // Appends the observer and takes a reference on it; KVX_E_INVALIDARG for
  // null or an observer already registered (here or with another cache).
  virtual KVXResult RegisterObserver(Observer* iObserver) = 0;
  // Unlinks the observer and drops the reference; KVX_S_OK also when it was
  // not registered here.
  virtual KVXResult UnregisterObserver(Observer* iObserver) = 0;

 protected:
  ~KVXIPolyTriangleCache() override = default;
};

// A new empty cache with its own queue (count 1), or null.
template <int N>
KVXIPolyTriangleCache<N>* CreateTriangleBucketsQueueCache();

// A new shape-factor manager (count 1), or null. The value is
// 4 sqrt(3) area / (sum of squared bar lengths): 1 for an equilateral
// triangle, 0 for a degenerate one; for N = 1 it is further divided by 3.
// Higher values come first in Compare. ComputeData answers KVX_E_FAIL when
// the mesh has no position layer or the triangle cannot be read.
template <int N>
typename KVXIPolyTriangleCache<N>::TriangleDataManager* CreateTriangleShapeFactorManager();
