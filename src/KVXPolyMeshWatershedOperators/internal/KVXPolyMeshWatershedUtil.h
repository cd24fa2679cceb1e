#pragma once
// Helpers shared by the terrain operators.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyMeshWatershedCallback.h"
#include "KVXResult.h"

namespace kvxwatershed {

// Writes iWhere, iMessage and a line feed to the diagnostic stream as one line;
// safe from worker threads (lines never interleave).
void WriteLine(const char* iWhere, const char* iMessage);

// 0x80070057 with the line "<iWhere> : non-finite vertex position" when a
// vertex of the mesh has a NaN or infinite coordinate (the height order and
// the slopes need finite positions); 0 otherwise.
KVXResult CheckFinitePositions(const KVXIPolyMesh& iMesh, const char* iWhere);

// The ids an iterator lists, in its order; false when the iterator is null.
bool CollectVertexIds(const KVXIPolyMesh& iMesh, std::vector<int>& oIds);
bool CollectTriangleIds(const KVXIPolyMesh& iMesh, std::vector<int>& oIds);

// Sorted intersection of two ascending id lists.
inline void SortedIntersection(const int* iA, std::size_t iNbA, const int* iB, std::size_t iNbB,
                               std::vector<int>& oCommon) {
  oCommon.clear();
  std::size_t i = 0, j = 0;
  while (i < iNbA && j < iNbB) {
    if (iA[i] < iB[j]) {
      ++i;
    } else if (iB[j] < iA[i]) {
      ++j;
    } else {
      oCommon.push_back(iA[i]);
      ++i;
      ++j;
    }
  }
}

// The per-element progress of a loop run by several workers: counts the
// elements handled and reports count-before / total with the given label.
class ElementProgress {
 public:
  ElementProgress(KVXPolyMeshWatershedCallback* iCallback, const char* iLabel, int iTotal)
      : _callback(iCallback), _label(iLabel), _total(iTotal > 0 ? iTotal : 1) {}
  bool Interrupted() const { return _callback && _callback->IsInterrupted(); }
  void Done() {
    if (!_callback) return;
    const std::int64_t k = _count.fetch_add(1, std::memory_order_relaxed);
    _callback->SetProgress(static_cast<double>(k) / static_cast<double>(_total), _label);
  }

 private:
  KVXPolyMeshWatershedCallback* _callback;
  const char* _label;
  double _total;
  std::atomic<std::int64_t> _count{0};
};

}  // namespace kvxwatershed
