#pragma once
// The corner lists of the platform's concrete mesh read straight from its
// arrays, for the questions the decimation asks after almost every collapse.
// Every answer is the one the mesh's own call gives; the arrays are asked for
// anew at each construction (an edit may move them), so a view lives no longer
// than one question or one edit-free stretch.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KVXPolyMeshImpl.h"

class KVXPolyDecimateCornerView {
 public:
  explicit KVXPolyDecimateCornerView(const KVXPolyMeshImpl& iMesh)
      : _mesh(iMesh),
        _corners(iMesh.GetCornerVertices()),
        _next(iMesh.GetNextCorners()),
        _first(iMesh.GetFirstCorners()),
        _last(iMesh.GetLastCorners()),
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
      const int k = c % 3;
      f(_corners[c + kToNext[k]], _corners[c + kToPrevious[k]]);
    }
  }

  // KVXPolyMeshImpl::IsBoundaryVertex: a vertex with triangles one of whose
  // link ends (the two other vertices of each of its triangles) is met once.
  bool IsBoundaryVertex(int iVertex) const {
    if (!IsVertex(iVertex) || !_first || _first[iVertex - 1] < 0) return false;
    constexpr int kMost = kMostEnds;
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
    const int once = EndMetOnce(ends, n);
    return once < 0 ? _mesh.IsBoundaryVertex(iVertex) : once == 1;
  }

  // f(triangle) for each triangle on iVertex, in the mesh's order (that of
  // GetTrianglesAroundVertex). iVertex must be a vertex of the mesh.
  template <class F>
  void ForEachTriangle(int iVertex, F&& f) const {
    if (!_first || !_next) return;
    for (int c = _first[iVertex - 1]; c >= 0; c = _next[c]) f(c / 3 + 1);
  }

  // KVXPolyMeshImpl::GetBarTriangles, false where it fails: the first
  // triangle running iA -> iB and the first running iB -> iA, or the first two
  // running one way when none runs the other (one of them 0 when the bar has
  // one triangle: the second for a triangle running iA -> iB, the first for
  // one running iB -> iA).
  bool GetBarTriangles(int iA, int iB, int& oTriangle1, int& oTriangle2) const {
    oTriangle1 = oTriangle2 = 0;
    if (!IsVertex(iA) || !IsVertex(iB) || iA == iB || !_first || !_next || !_corners) return false;
    int forward[2] = {0, 0}, backward[2] = {0, 0};
    for (int c = _first[iA - 1]; c >= 0; c = _next[c]) {
      const int k = c % 3;
      int* slot = nullptr;
      if (_corners[c + kToNext[k]] == iB)
        slot = forward;
      else if (_corners[c + kToPrevious[k]] == iB)
        slot = backward;
      else
        continue;
      const int t = c / 3 + 1;
      if (!slot[0])
        slot[0] = t;
      else if (!slot[1])
        slot[1] = t;
      if (forward[0] && backward[0]) break;
    }
    return KVXPolyMeshImpl::PickBarTriangles(forward, backward, oTriangle1, oTriangle2);
  }

  // KVXPolyThirdCorner: the corner of triangle iTriangle (a triangle of the
  // mesh, or 0) that is neither iA nor iB, 0 when there is none.
  int ThirdCorner(int iTriangle, int iA, int iB) const {
    if (iTriangle < 1 || !_corners) return 0;
    const int* v = _corners + 3 * static_cast<std::ptrdiff_t>(iTriangle - 1);
    if (v[0] == 0) return 0;
    for (int k = 0; k < 3; ++k)
      if (v[k] != iA && v[k] != iB) return v[k];
    return 0;
  }

  // KVXPolyIsTetrahedronBar, read from the fans of the bar's ends rather than
  // iC's, for vertices iC and iD that are neither iKept nor iRemoved (the third
  // corners of the bar's triangles): a triangle on iC and iD that holds iKept
  // has exactly those three vertices, so it lies in iKept's fan as a corner
  // whose two others are iC and iD; likewise for iRemoved. The collapse that
  // follows reads both ends' fans anyway, and iKept's has just been walked;
  // iC's fan is read by nothing else.
  bool IsTetrahedronBarFromEnds(int iKept, int iRemoved, int iC, int iD) const {
    if (iC == 0 || iD == 0 || iC == iD || !IsVertex(iC) || !IsVertex(iD) || !_first || !_next || !_corners)
      return false;
    auto inTriangleWith = [&](int iEnd) {
      if (!IsVertex(iEnd)) return false;
      for (int c = _first[iEnd - 1]; c >= 0; c = _next[c]) {
        const int k = c % 3;
        const int next = _corners[c + kToNext[k]], previous = _corners[c + kToPrevious[k]];
        if ((next == iC && previous == iD) || (next == iD && previous == iC)) return true;
      }
      return false;
    };
    return inTriangleWith(iKept) && inTriangleWith(iRemoved);
  }

  // A hint, nothing observable: walks the corner lists of the listed
  // vertices (at most kMostWarmed; those that are no vertex are skipped) side
  // by side, one corner of each per step, and asks for each corner's
  // triangle. The links of one list depend on each other, but those of
  // different lists do not: their misses overlap, where walks one list after
  // the other would wait for each in turn. At most kMostWarmedCorners
  // corners a list.
  static constexpr int kMostWarmed = 4;
  static constexpr int kMostWarmedCorners = 32;
  // Corners spanned by a run of four neighbouring triangles, less one.
  static constexpr int kRunCorners = 11;
  void WarmFans(const int* iVertices, int iNbVertices) const {
    if (!_first || !_next || !_corners) return;
    int corner[kMostWarmed];
    int n = 0;
    for (int i = 0; i < iNbVertices && n < kMostWarmed; ++i)
      if (IsVertex(iVertices[i])) {
        const int head = _first[iVertices[i] - 1];
        corner[n++] = head;
#if defined(__GNUC__)
        // A list is sorted: its corners lie between its head and its tail.
        // A vertex's triangles mostly come in runs of neighbouring indices
        // (the rows of the mesh's making), the first run at the head and the
        // last at the tail: the lines of both runs are asked for at once,
        // rather than each when the walk below reaches it.
        if (head >= 0 && _last) {
          const int tail = _last[iVertices[i] - 1];
          if (tail >= head) {
            const int run = std::min(head + kRunCorners, tail);
            const int fromTail = std::max(tail - kRunCorners, head);
            __builtin_prefetch(_next + run);
            __builtin_prefetch(_corners + head);
            __builtin_prefetch(_corners + run);
            __builtin_prefetch(_next + fromTail);
            __builtin_prefetch(_next + tail);
            __builtin_prefetch(_corners + fromTail);
            __builtin_prefetch(_corners + tail);
          }
        }
#endif
      }
    // The corners met are folded into a value handed to an empty asm
    // statement: a walk whose loads lead nowhere is otherwise removed.
    unsigned met = 0;
    for (int step = 0; step < kMostWarmedCorners; ++step) {
      bool any = false;
      for (int i = 0; i < n; ++i) {
        const int c = corner[i];
        if (c < 0) continue;
        any = true;
#if defined(__GNUC__)
        // The line of the corner itself: its triangle's line, but for the
        // two triangles in sixteen that straddle two lines, where the line
        // of the triangle's first corner was no better a guess. It spares
        // a division by three a corner.
        __builtin_prefetch(_corners + c);
#endif
        met += static_cast<unsigned>(c);
        corner[i] = _next[c];
      }
      if (!any) break;
    }
#if defined(__GNUC__)
    asm volatile("" : : "r"(met));
#else
    (void)met;
#endif
  }

  // Most link ends EndMetOnce takes.
  static constexpr int kMostEnds = 64;

  // Whether a value of iEnds (iNbEnds of them, at most kMostEnds) is met
  // once: 1 or 0, or -1 when an end is not a vertex index (0 or less). Each
  // end is counted in a small open-addressing table of at least twice as many
  // slots, keyed by the vertex itself (0 is the empty key); "once" follows
  // how many values are met once.
  static int EndMetOnce(const int* iEnds, int iNbEnds) {
    int bits = 3;
    while ((1 << bits) < 2 * iNbEnds) ++bits;
    const unsigned mask = (1u << bits) - 1u;
    int keys[2 * kMostEnds];
    unsigned char counts[2 * kMostEnds];
    for (unsigned i = 0; i <= mask; ++i) keys[i] = 0;
    int once = 0;
    for (int i = 0; i < iNbEnds; ++i) {
      const int end = iEnds[i];
      if (end <= 0) return -1;
      unsigned slot = (static_cast<std::uint32_t>(end) * 0x9E3779B1u) >> (32 - bits);
      while (keys[slot] != 0 && keys[slot] != end) slot = (slot + 1u) & mask;
      if (keys[slot] == 0) {
        keys[slot] = end;
        counts[slot] = 1;
        ++once;
      } else if (counts[slot] == 1) {
        counts[slot] = 2;
        --once;
      }
    }
    return once > 0 ? 1 : 0;
  }

 private:
  // Offsets from a corner to the next and the previous corner of its
  // triangle, by the corner's place in it: read from a table rather than
  // chosen by branches that the corner order would make unpredictable.
  static constexpr int kToNext[3] = {1, 1, -2};
  static constexpr int kToPrevious[3] = {2, -1, -1};

  const KVXPolyMeshImpl& _mesh;
  const int* _corners;
  const int* _next;
  const int* _first;
  const int* _last;
  const unsigned char* _live;
  int _maxVertex;
};
