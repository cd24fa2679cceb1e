#pragma once
// In-place reads of a KVXPolyMeshImpl's arrays for whole-mesh passes.
//
// Each query gives the answer of the mesh call it names without a virtual call
// or a list, and the bar marks answer the bar queries of every side at once:
// passes that ask three bar queries per triangle spend most of their time in
// those calls otherwise. Valid until the next edit of the mesh.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "KVXPolyMeshImpl.h"

class KVXPolyMeshArrays {
 public:
  explicit KVXPolyMeshArrays(const KVXPolyMeshImpl& iMesh)
      : _corners(iMesh.GetCornerVertices()),
        _next(iMesh.GetNextCorners()),
        _first(iMesh.GetFirstCorners()),
        _live(iMesh.GetVertexLiveFlags()),
        _xyz(iMesh.GetVertexPositions()),
        _maxVertex(iMesh.GetMaxVertexIndex()),
        _maxTriangle(iMesh.GetMaxTriangleIndex()) {}

  // The arrays of iMesh when it is the concrete mesh, else null.
  static const KVXPolyMeshImpl* Concrete(const KVXIPolyMesh& iMesh) { return KVXPolyMeshImpl::Cast(&iMesh); }

  int MaxVertex() const { return _maxVertex; }
  int MaxTriangle() const { return _maxTriangle; }
  bool IsVertex(int v) const { return v >= 1 && v <= _maxVertex && _live[v - 1]; }
  bool IsTriangle(int t) const { return t >= 1 && t <= _maxTriangle && _corners[3 * (t - 1)] != 0; }
  // The three vertices of a triangle IsTriangle accepts.
  const int* Triangle(int t) const { return _corners + 3 * (t - 1); }
  // The coordinates of a vertex IsVertex accepts (GetVertexPosition's).
  const double* Position(int v) const { return _xyz + 3 * static_cast<std::size_t>(v - 1); }

  // Corners on vertex v, in increasing order: First(v), then Next(c) until -1.
  int First(int v) const { return _first[v - 1]; }
  int Next(int c) const { return _next[c]; }
  const int* TriangleOfCorner(int c) const { return _corners + (c - c % 3); }

  // For every corner c, whether the side from c to the next corner of its
  // triangle is a boundary bar (IsBoundaryBar), 0 on removed triangles.
  void MarkBoundarySides(std::vector<unsigned char>& oBoundary) const {
    oBoundary.assign(3u * static_cast<std::size_t>(_maxTriangle), 0);
    ForEachBar([&oBoundary](const Side* iBegin, const Side* iEnd) {
      if (iEnd - iBegin == 1) oBoundary[static_cast<std::size_t>(iBegin->second)] = 1;
    });
  }
  // For every corner c, whether its side is the first side of its bar in
  // increasing triangle order (the first time a walk of the triangles meets
  // the bar), 0 on removed triangles.
  void MarkFirstSides(std::vector<unsigned char>& oFirst) const {
    oFirst.assign(3u * static_cast<std::size_t>(_maxTriangle), 0);
    ForEachBar([&oFirst](const Side* iBegin, const Side*) {
      oFirst[static_cast<std::size_t>(iBegin->second)] = 1;
    });
  }
  // MarkFirstSides, and in oBoundary one flag per vertex index (0 to
  // MaxVertex()) that is 1 for a vertex ending a bar of one side: the
  // mesh's IsBoundaryVertex, whose link end met once is, on triangles of
  // three distinct vertices, the other end of a bar of one triangle. The
  // same one pass over the bars. False, with oBoundary empty, when a
  // triangle repeats a vertex or names one out of range (the first sides are
  // marked then too).
  bool MarkFirstSidesAndBoundaryVertices(std::vector<unsigned char>& oFirst,
                                         std::vector<unsigned char>& oBoundary) const {
    bool distinct = true;
    for (std::size_t t = 0; distinct && t < static_cast<std::size_t>(_maxTriangle); ++t) {
      const int* u = _corners + 3 * t;
      if (u[0] == 0) continue;
      for (int k = 0; k < 3; ++k) distinct = distinct && u[k] >= 1 && u[k] <= _maxVertex && u[k] != u[kNext[k]];
    }
    if (!distinct) {
      oBoundary.clear();
      MarkFirstSides(oFirst);
      return false;
    }
    oFirst.assign(3u * static_cast<std::size_t>(_maxTriangle), 0);
    oBoundary.assign(static_cast<std::size_t>(_maxVertex) + 1u, 0);
    const int* corners = _corners;
    ForEachBar([&oFirst, &oBoundary, corners](const Side* iBegin, const Side* iEnd) {
      const int c = iBegin->second;
      oFirst[static_cast<std::size_t>(c)] = 1;
      if (iEnd - iBegin == 1) {
        oBoundary[static_cast<std::size_t>(corners[c])] = 1;
        oBoundary[static_cast<std::size_t>(corners[c - c % 3 + kNext[c % 3]])] = 1;
      }
    });
    return true;
  }

 private:
  // A side of a triangle: the upper vertex of its bar and its corner.
  // Trivial, so that the array of all sides is not cleared before it is
  // filled.
  struct Side {
    int first;
    int second;
  };

  // Calls iOnBar(begin, end) once per bar of the mesh with the sides on it
  // (upper vertex, corner) in increasing corner order. One counting sort of
  // the sides by lower vertex, in place of a bar query per side. The mesh's
  // triangles have three distinct vertices, so a bar carries as many
  // triangles as there are sides on it.
  template <class OnBar>
  void ForEachBar(const OnBar& iOnBar) const {
    const std::size_t nbTriangles = static_cast<std::size_t>(_maxTriangle);
    std::vector<int> start(static_cast<std::size_t>(_maxVertex) + 2, 0);
    for (std::size_t t = 0; t < nbTriangles; ++t) {
      const int* u = _corners + 3 * t;
      if (u[0] == 0) continue;
      ++start[static_cast<std::size_t>(std::min(u[0], u[1])) + 1];
      ++start[static_cast<std::size_t>(std::min(u[1], u[2])) + 1];
      ++start[static_cast<std::size_t>(std::min(u[2], u[0])) + 1];
    }
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    // Every slot is written by the pass below.
    const std::unique_ptr<Side[]> sides(new Side[static_cast<std::size_t>(start.back())]);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < nbTriangles; ++t) {
      const int* u = _corners + 3 * t;
      if (u[0] == 0) continue;
      for (int k = 0; k < 3; ++k) {
        const int a = u[k], b = u[kNext[k]];
        const int low = a < b ? a : b;
        sides[static_cast<std::size_t>(fill[static_cast<std::size_t>(low)]++)] = {a ^ b ^ low,
                                                                                  static_cast<int>(3 * t) + k};
      }
    }
    for (std::size_t v = 1; v + 1 < start.size(); ++v) {
      Side* begin = sides.get() + start[v];
      Side* end = sides.get() + start[v + 1];
      // Buckets hold a handful of sides: a stable insertion sort by upper
      // vertex keeps each bar's sides in corner order.
      for (Side* i = begin + 1; i < end; ++i)
        for (Side* j = i; j > begin && j->first < (j - 1)->first; --j) std::swap(*j, *(j - 1));
      for (Side* i = begin; i != end;) {
        Side* j = i + 1;
        while (j != end && j->first == i->first) ++j;
        iOnBar(i, j);
        i = j;
      }
    }
  }

  static constexpr int kNext[3] = {1, 2, 0};
  static constexpr int kPrevious[3] = {2, 0, 1};
  const int* _corners;
  const int* _next;
  const int* _first;
  const unsigned char* _live;
  const double* _xyz;
  int _maxVertex;
  int _maxTriangle;
};
