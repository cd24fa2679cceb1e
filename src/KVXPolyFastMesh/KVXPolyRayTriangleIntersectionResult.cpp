#include "KVXPolyRayTriangleIntersectionResult.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "KVXListValKVXPolyRayTriangleIntersectionResult.h"

KVXResult KVXPolyRayTriangleIntersectionResult::GetIntersectionPointOnRay(const KVXMathPoint& iOrigin,
                                                                        const KVXMathVector& iDirection,
                                                                        KVXMathPoint& oPoint) const {
  oPoint.SetCoord(iOrigin.GetX() + parameter * iDirection.GetX(), iOrigin.GetY() + parameter * iDirection.GetY(),
                  iOrigin.GetZ() + parameter * iDirection.GetZ());
  return KVX_S_OK;
}

KVXResult KVXPolyRayTriangleIntersectionResult::GetIntersectionPointOnTriangle(const KVXIPolyMesh& iMesh,
                                                                             KVXMathPoint& oPoint) const {
  KVXMathPoint p[3];
  const KVXResult r = iMesh.GetTrianglePositions(triangle, p);
  if (r < 0) return r;
  double xyz[3];
  for (int a = 0; a < 3; ++a) xyz[a] = weights[0] * p[0][a] + weights[1] * p[1][a] + weights[2] * p[2][a];
  oPoint.SetCoord(xyz[0], xyz[1], xyz[2]);
  return r;
}

// List ---------------------------------------------------------------------------

namespace {

using Record = KVXPolyRayTriangleIntersectionResult;

// qsort takes no context: the comparison of a running qsort (the fallback
// below) is kept per thread, so sorts on several threads do not meet.
thread_local KVXListValKVXPolyRayTriangleIntersectionResult::CompareFunction tCompare = nullptr;

int CompareThunk(const void* iA, const void* iB) {
  Record* a = *static_cast<Record* const*>(iA);
  Record* b = *static_cast<Record* const*>(iB);
  return tCompare(a, b);
}

// Top-down merge sort of iN record pointers, the left half the smaller one
// (n / 2), a record of the left run taken first unless it compares above the
// one of the right run: the order the C library's qsort gives (it sorts
// this way whenever it can have a buffer), kept here so that the sort needs
// no per-thread state, no thunk and, for short lists, no allocation. iTmp
// holds iN pointers.
void MergeSort(void** ioItems, std::size_t iN, void** iTmp,
               KVXListValKVXPolyRayTriangleIntersectionResult::CompareFunction iCompare) {
  if (iN <= 1) return;
  const std::size_t n1 = iN / 2, n2 = iN - n1;
  void** b1 = ioItems;
  void** b2 = ioItems + n1;
  MergeSort(b1, n1, iTmp, iCompare);
  MergeSort(b2, n2, iTmp, iCompare);
  std::size_t i1 = 0, i2 = 0, t = 0;
  while (i1 < n1 && i2 < n2) {
    if (iCompare(static_cast<Record*>(b1[i1]), static_cast<Record*>(b2[i2])) <= 0)
      iTmp[t++] = b1[i1++];
    else
      iTmp[t++] = b2[i2++];
  }
  while (i1 < n1) iTmp[t++] = b1[i1++];
  // What is left of the right run is in place already.
  std::memcpy(ioItems, iTmp, t * sizeof(void*));
}

}  // namespace

KVXListValKVXPolyRayTriangleIntersectionResult::KVXListValKVXPolyRayTriangleIntersectionResult(
    const KVXListValKVXPolyRayTriangleIntersectionResult& iOther)
    : _items(iOther.Size()) {
  for (int i = 1; i <= iOther.Size(); ++i)
    if (Append(iOther[i]) < 0) break;
}

KVXListValKVXPolyRayTriangleIntersectionResult& KVXListValKVXPolyRayTriangleIntersectionResult::operator=(
    const KVXListValKVXPolyRayTriangleIntersectionResult& iOther) {
  if (this == &iOther) return *this;
  RemoveAll(KVXCollec::KeepAllocation);
  for (int i = 1; i <= iOther.Size(); ++i)
    if (Append(iOther[i]) < 0) break;
  return *this;
}

KVXListValKVXPolyRayTriangleIntersectionResult::~KVXListValKVXPolyRayTriangleIntersectionResult() {
  RemoveAll(KVXCollec::FreeAllocation);
}

void KVXListValKVXPolyRayTriangleIntersectionResult::FreeRecords(KVXCollec::MemoryHandling iHow) {
  void** items = _items.Data();
  for (int i = _items.Size(); i >= 1; --i) delete static_cast<Record*>(items[i - 1]);
  _items.RemoveAll(iHow);
  _size = 0;
}

KVXResult KVXListValKVXPolyRayTriangleIntersectionResult::AppendNew(
    const KVXPolyRayTriangleIntersectionResult& iResult) {
  Record* copy = new (std::nothrow) Record(iResult);
  if (!copy) return KVX_E_OUTOFMEMORY;
  try {
    _items.Append(copy);
  } catch (const std::bad_alloc&) {
    delete copy;
    return KVX_E_OUTOFMEMORY;
  }
  ++_size;
  return KVX_S_OK;
}

KVXPolyRayTriangleIntersectionResult& KVXListValKVXPolyRayTriangleIntersectionResult::operator[](int iPos) {
  if (!KVX_ASSERT(iPos > 0 && iPos <= Size())) {
    thread_local Record scratch;
    scratch = Record();
    return scratch;
  }
  return *static_cast<Record*>(_items[iPos]);
}

const KVXPolyRayTriangleIntersectionResult& KVXListValKVXPolyRayTriangleIntersectionResult::operator[](
    int iPos) const {
  return const_cast<KVXListValKVXPolyRayTriangleIntersectionResult&>(*this)[iPos];
}

void KVXListValKVXPolyRayTriangleIntersectionResult::QuickSort(CompareFunction iCompare) {
  const int n = Size();
  if (n < 2 || !iCompare) return;
  void** items = _items.Data();
  if (n == 2) {
    if (iCompare(static_cast<Record*>(items[0]), static_cast<Record*>(items[1])) > 0) std::swap(items[0], items[1]);
    return;
  }
  constexpr int kOnStack = 64;
  void* onStack[kOnStack];
  void** tmp = onStack;
  std::unique_ptr<void*[]> onHeap;
  if (n > kOnStack) {
    onHeap.reset(new (std::nothrow) void*[static_cast<std::size_t>(n)]);
    if (!onHeap) {
      // No buffer: the C library's sort, which needs none.
      const CompareFunction previous = tCompare;
      tCompare = iCompare;
      std::qsort(items, static_cast<std::size_t>(n), sizeof(void*), CompareThunk);
      tCompare = previous;
      return;
    }
    tmp = onHeap.get();
  }
  MergeSort(items, static_cast<std::size_t>(n), tmp, iCompare);
}

int KVXListValKVXPolyRayTriangleIntersectionResult::operator!=(
    const KVXListValKVXPolyRayTriangleIntersectionResult& iOther) const {
  if (this == &iOther) return 0;
  if (Size() != iOther.Size()) return 1;
  for (int i = 1; i <= Size(); ++i) {
    const Record& a = (*this)[i];
    const Record& b = iOther[i];
    if (a.triangle != b.triangle || a.parameter != b.parameter) return 1;
  }
  return 0;
}
