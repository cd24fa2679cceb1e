#pragma once
// 1-based list of ray hits. The list holds its own heap copies of the records
// it is given and frees them. Positions outside 1..Size() are refused by
// KVX_ASSERT (a scratch record is then handed out). Nothing here throws: when
// memory runs out, Append says so, and a copy or an assignment stops at the
// records it could copy.
#include "KVXCollec.h"
#include "KVXPolyRayTriangleIntersectionResult.h"
#include "KVXRawCollPV.h"

class KVXListValKVXPolyRayTriangleIntersectionResult {
 public:
  // Empty lists; iInitialSize is an allocation hint, the second integer is ignored.
  KVXListValKVXPolyRayTriangleIntersectionResult() = default;
  explicit KVXListValKVXPolyRayTriangleIntersectionResult(int iInitialSize) : _items(iInitialSize) {}
  KVXListValKVXPolyRayTriangleIntersectionResult(int iInitialSize, int) : _items(iInitialSize) {}
  // A copy of every record, in order.
  KVXListValKVXPolyRayTriangleIntersectionResult(const KVXListValKVXPolyRayTriangleIntersectionResult& iOther);
  // Frees the records held, keeps the storage, copies the source's records
  // (assigning a list to itself changes nothing).
  KVXListValKVXPolyRayTriangleIntersectionResult& operator=(
      const KVXListValKVXPolyRayTriangleIntersectionResult& iOther);
  ~KVXListValKVXPolyRayTriangleIntersectionResult();

  // Empties the list. FreeAllocation frees every record (last to first);
  // KeepAllocation keeps them for the next Appends, which then copy into
  // them instead of allocating (a list refilled for ray after ray): the
  // records need no destructor, so that this only sets the count to 0.
  void RemoveAll(KVXCollec::MemoryHandling iHow = KVXCollec::FreeAllocation) {
    if (iHow == KVXCollec::KeepAllocation)
      _size = 0;
    else
      FreeRecords(iHow);
  }
  // Appends a copy of iResult: 0, or KVX_E_OUTOFMEMORY (nothing appended).
  // A record kept by RemoveAll is copied into in place.
  KVXResult Append(const KVXPolyRayTriangleIntersectionResult& iResult) {
    if (_size < _items.Size()) {
      *static_cast<KVXPolyRayTriangleIntersectionResult*>(_items.Data()[_size]) = iResult;
      ++_size;
      return KVX_S_OK;
    }
    return AppendNew(iResult);
  }
  KVXPolyRayTriangleIntersectionResult& operator[](int iPos);
  const KVXPolyRayTriangleIntersectionResult& operator[](int iPos) const;
  int Size() const { return _size; }

  // Comparison for QuickSort: negative when the first goes before the second,
  // 0 when they are equivalent.
  using CompareFunction = int (*)(KVXPolyRayTriangleIntersectionResult*, KVXPolyRayTriangleIntersectionResult*);
  // Sorts in place by a stable merge sort (the order the C library's qsort
  // gives with glibc); equivalent records keep their order, except for a
  // long list when memory runs out, which the C library's qsort then sorts.
  void QuickSort(CompareFunction iCompare);

  // 0 for the same list; 1 when the sizes differ or two records at the same
  // position differ in triangle or in parameter (compared exactly); else 0.
  // Weights and vertices take no part.
  int operator!=(const KVXListValKVXPolyRayTriangleIntersectionResult& iOther) const;
  int operator==(const KVXListValKVXPolyRayTriangleIntersectionResult& iOther) const { return !(*this != iOther); }

 private:
  // Frees every record held and kept, and the storage as iHow says.
  void FreeRecords(KVXCollec::MemoryHandling iHow);
  // Append past the records held: a new record.
  KVXResult AppendNew(const KVXPolyRayTriangleIntersectionResult& iResult);

  // Every record the list owns: its first _size are the list's, in order;
  // the others were left by RemoveAll(KeepAllocation) and are reused in
  // their order by the next Appends.
  KVXRawCollPV _items;
  int _size = 0;
};
