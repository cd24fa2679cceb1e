/*
 * Screens a mesh for NaN or infinite coordinates and lists its element ids. The position check
 * spreads over parallel workers that share one atomic flag, read after the loop. Both id
 * collectors go through one template that walks an iterator, then releases it.
 */
#include "KVXPolyMeshWatershedUtil.h"

#include <cmath>
#include <mutex>

#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXMathPoint.h"
#include "KVXTaskParallel.h"

namespace kvxwatershed {

void WriteLine(const char* iWhere, const char* iMessage) {
  static std::mutex lineMutex;
  std::lock_guard<std::mutex> lock(lineMutex);
  KVXGMQOutput::GetOut() << iWhere << iMessage << "\n";
}

KVXResult CheckFinitePositions(const KVXIPolyMesh& iMesh, const char* iWhere) {
  const int maxVertex = iMesh.GetMaxVertexIndex();
  std::atomic<bool> bad{false};
  KVXTaskParallel::For(maxVertex, [&iMesh, &bad](std::int64_t i) {
    const int v = static_cast<int>(i) + 1;
    KVXMathPoint p;
    // Unused ids and vertices whose position cannot be read are skipped, not counted as bad.
    if (!iMesh.IsVertex(v) || iMesh.GetVertexPosition(v, p) < 0) return;
    // Workers only ever store true, so their order cannot change the result.
    if (!std::isfinite(p.GetX()) || !std::isfinite(p.GetY()) || !std::isfinite(p.GetZ())) bad = true;
  });
  if (!bad) return KVX_S_OK;
  WriteLine(iWhere, " : non-finite vertex position");
  return KVX_E_INVALIDARG;
}

namespace {
template <class It>
bool Collect(It* iIterator, int iCapacity, std::vector<int>& oIds) {
  // Cleared before the null test, so a failed call leaves no old ids behind.
  oIds.clear();
  if (!iIterator) return false;
  oIds.reserve(static_cast<std::size_t>(std::max(iCapacity, 0)) + 1);
  for (iIterator->Begin(); !iIterator->End(); ++*iIterator) oIds.push_back(iIterator->Get());
  iIterator->Release();
  return true;
}
}  // namespace

bool CollectVertexIds(const KVXIPolyMesh& iMesh, std::vector<int>& oIds) {
  return Collect(iMesh.GetVertexIterator(), iMesh.GetMaxVertexIndex(), oIds);
}

bool CollectTriangleIds(const KVXIPolyMesh& iMesh, std::vector<int>& oIds) {
  return Collect(iMesh.GetTriangleIterator(), iMesh.GetMaxTriangleIndex(), oIds);
}

}  // namespace kvxwatershed
