#include "KVXPolyRayTriangleIntersectionResult.h"

#include <cstdlib>
#include <new>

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

// qsort takes no context: the comparison of the running sort is kept per
// thread, so sorts on several threads do not meet.
thread_local KVXListValKVXPolyRayTriangleIntersectionResult::CompareFunction tCompare = nullptr;

int CompareThunk(const void* iA, const void* iB) {
  Record* a = *static_cast<Record* const*>(iA);
  Record* b = *static_cast<Record* const*>(iB);
  return tCompare(a, b);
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

void KVXListValKVXPolyRayTriangleIntersectionResult::RemoveAll(KVXCollec::MemoryHandling iHow) {
  for (int i = _items.Size(); i >= 1; --i) delete static_cast<Record*>(_items[i]);
  _items.RemoveAll(iHow);
}

KVXResult KVXListValKVXPolyRayTriangleIntersectionResult::Append(
    const KVXPolyRayTriangleIntersectionResult& iResult) {
  Record* copy = new (std::nothrow) Record(iResult);
  if (!copy) return KVX_E_OUTOFMEMORY;
  try {
    _items.Append(copy);
  } catch (const std::bad_alloc&) {
    delete copy;
    return KVX_E_OUTOFMEMORY;
  }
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
  const CompareFunction previous = tCompare;
  tCompare = iCompare;
  std::qsort(_items.Data(), static_cast<std::size_t>(n), sizeof(void*), CompareThunk);
  tCompare = previous;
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
