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
    ForEachBar([&oBoundary](int iFirstCorner, int, int, bool iOneSide) {
      if (iOneSide) oBoundary[static_cast<std::size_t>(iFirstCorner)] = 1;
    });
  }
  // For every corner c, whether its side is the first side of its bar in
  // increasing triangle order (the first time a walk of the triangles meets
  // the bar), 0 on removed triangles.
  void MarkFirstSides(std::vector<unsigned char>& oFirst) const {
    oFirst.assign(3u * static_cast<std::size_t>(_maxTriangle), 0);
    ForEachBar([&oFirst](int iFirstCorner, int, int, bool) { oFirst[static_cast<std::size_t>(iFirstCorner)] = 1; });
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
    // A bar of one side is a boundary bar, and both its ends are marked.
    ForEachBar([&oFirst, &oBoundary](int iFirstCorner, int iLower, int iUpper, bool iOneSide) {
      oFirst[static_cast<std::size_t>(iFirstCorner)] = 1;
      if (iOneSide) {
        oBoundary[static_cast<std::size_t>(iLower)] = 1;
        oBoundary[static_cast<std::size_t>(iUpper)] = 1;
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

  // Calls iOnBar(first corner, lower vertex, upper vertex, one side) once per
  // bar of the mesh: the least corner of the sides on it, its two ends, and
  // whether it is on one side only. The bars come in increasing order of
  // their lower vertex, in no set order between bars of one lower vertex. One
  // counting sort of the sides by lower vertex, in place of a bar query per
  // side. The mesh's triangles have three distinct vertices, so a bar
  // carries as many triangles as there are sides on it.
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
    // A bucket's sides lie in increasing corner order, so the first side met
    // of each upper vertex is its bar's first. seen[u] holds the place of the
    // side that last met u first; a place before the bucket's start is a
    // bucket's before (the buckets are walked in order), so no reset is
    // needed. A bar met again has its first side's corner flagged by the
    // sign bit (corners are below 2^31).
    std::vector<int> seen(static_cast<std::size_t>(_maxVertex) + 1, -1);
    constexpr unsigned int kMore = 0x80000000u;
    for (std::size_t v = 1; v + 1 < start.size(); ++v) {
      const int begin = start[v], end = start[v + 1];
      for (int i = begin; i < end; ++i) {
        int& at = seen[static_cast<std::size_t>(sides[static_cast<std::size_t>(i)].first)];
        if (at < begin) {
          at = i;
        } else {
          int& corner = sides[static_cast<std::size_t>(at)].second;
          corner = static_cast<int>(static_cast<unsigned int>(corner) | kMore);
        }
      }
      for (int i = begin; i < end; ++i) {
        const Side& s = sides[static_cast<std::size_t>(i)];
        if (seen[static_cast<std::size_t>(s.first)] != i) continue;
        const unsigned int corner = static_cast<unsigned int>(s.second);
        iOnBar(static_cast<int>(corner & ~kMore), static_cast<int>(v), s.first, (corner & kMore) == 0);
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
