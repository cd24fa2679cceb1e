#pragma once
// The edits of one sqrt(3) step written into the concrete mesh at once.
#include <utility>
#include <vector>

#include "KVXMathPoint.h"

class KVXPolyMeshArrays;
class KVXPolyMeshImpl;

// Every vertex's corners, in increasing order (the order of its corner list),
// side by side in one array, each with the two other vertices of its
// triangle: the lists and the triangles read without a walk from corner to
// corner. Built from the mesh as it stands; throws std::bad_alloc.
class KVXPolySqrt3CornerTable {
 public:
  struct Corner {
    int corner;
    int next;      // the vertex after the corner's in its triangle
    int previous;  // the vertex before it
  };
  explicit KVXPolySqrt3CornerTable(const KVXPolyMeshArrays& iArrays);
  // The corners of vertex v (a vertex of the mesh): [Begin(v), End(v)).
  const Corner* Begin(int v) const { return _corners.data() + _start[static_cast<std::size_t>(v)]; }
  const Corner* End(int v) const { return _corners.data() + _start[static_cast<std::size_t>(v) + 1]; }

 private:
  std::vector<int> _start;
  std::vector<Corner> _corners;
};

// A triangle to split: its vertices, centroid and tag, read before any edit.
struct KVXPolySqrt3Split {
  int triangle;
  int vertices[3];
  KVXMathPoint centre;
  int tag;
};

// Leaves iMesh exactly as splitting iSplits in order (centre vertex, children
// (v0, v1, m), (v1, v2, m), (v2, v0, m) with the parent's tag, then removal of
// the parent) and then calling FlipBar on iFlips in order would: the same
// vertex and triangle indices, corners, tags and corner lists. The flips are
// played on the split topology in memory, the mesh is written once.
// iSplits are distinct triangles of iMesh read from it as it stands, every
// flip a bar of one of them. False, with the mesh untouched, when the mesh is
// observed or of a derived class, memory runs out or a flip falls outside what
// is modelled here; the caller then edits one by one.
// iCorners, when given, is the table of iMesh as it stands.
bool KVXPolySqrt3SplitAndFlipInBulk(KVXPolyMeshImpl& ioMesh, const std::vector<KVXPolySqrt3Split>& iSplits,
                                    const std::vector<std::pair<int, int>>& iFlips,
                                    const KVXPolySqrt3CornerTable* iCorners = nullptr);

// Whether sqrt(3) steps may write ioMesh through the bulk path: the concrete
// mesh itself (a derived mesh may answer edits and queries its own way) with
// no observer.
bool KVXPolySqrt3CanEditInBulk(const KVXPolyMeshImpl& iMesh);
