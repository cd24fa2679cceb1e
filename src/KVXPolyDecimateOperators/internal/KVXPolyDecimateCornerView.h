#pragma once
// The corner lists of the platform's concrete mesh read straight from its
// arrays, for the questions the decimation asks after almost every collapse.
// Every answer is the one the mesh's own call gives; the arrays are asked for
// anew at each construction (an edit may move them), so a view lives no longer
// than one question or one edit-free stretch.
#include <cstdint>

#include "KVXPolyMeshImpl.h"

class KVXPolyDecimateCornerView {
 public:
  explicit KVXPolyDecimateCornerView(const KVXPolyMeshImpl& iMesh)
      : _mesh(iMesh),
        _corners(iMesh.GetCornerVertices()),
        _next(iMesh.GetNextCorners()),
        _first(iMesh.GetFirstCorners()),
        _live(iMesh.GetVertexLiveFlags()),
        _maxVertex(iMesh.GetMaxVertexIndex()) {}

  // KVXPolyMeshImpl::IsVertex.
  bool IsVertex(int iVertex) const {
    return _live && iVertex >= 1 && iVertex <= _maxVertex && _live[iVertex - 1] != 0;
  }

  // f(next, previous) for each corner on iVertex, in the mesh's order: the
  // triangle's two other vertices, the one after iVertex first. iVertex must
  // be a vertex of the mesh.
  template <class F>
  void ForEachCorner(int iVertex, F&& f) const {
    if (!_first || !_corners || !_next) return;
    for (int c = _first[iVertex - 1]; c >= 0; c = _next[c]) {
      const int k = c % 3, base = c - k;
      f(_corners[base + (k == 2 ? 0 : k + 1)], _corners[base + (k == 0 ? 2 : k - 1)]);
    }
  }

  // KVXPolyMeshImpl::IsBoundaryVertex: a vertex with triangles one of whose
  // link ends (the two other vertices of each of its triangles) is met once.
  bool IsBoundaryVertex(int iVertex) const {
    if (!IsVertex(iVertex) || !_first || _first[iVertex - 1] < 0) return false;
    constexpr int kMost = 64;
    int ends[kMost];
    int n = 0;
    bool crowded = false;
    ForEachCorner(iVertex, [&](int iNext, int iPrevious) {
      if (n + 2 > kMost) {
        crowded = true;
        return;
      }
      ends[n++] = iNext;
      ends[n++] = iPrevious;
    });
    if (crowded) return _mesh.IsBoundaryVertex(iVertex);
    // An end not marked is the first of its value: the ends after it that
    // equal it are marked, and when there is none its value is met once.
    std::uint64_t marked = 0;
    for (int i = 0; i < n; ++i) {
      if ((marked >> i) & 1u) continue;
      bool again = false;
      for (int j = i + 1; j < n; ++j)
        if (ends[j] == ends[i]) {
          marked |= std::uint64_t{1} << j;
          again = true;
        }
      if (!again) return true;
    }
    return false;
  }

 private:
  const KVXPolyMeshImpl& _mesh;
  const int* _corners;
  const int* _next;
  const int* _first;
  const unsigned char* _live;
  int _maxVertex;
};
