#pragma once
// The edits of one sqrt(3) step written into the concrete mesh at once.
#include <utility>
#include <vector>

#include "KVXMathPoint.h"

class KVXPolyMeshImpl;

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
bool KVXPolySqrt3SplitAndFlipInBulk(KVXPolyMeshImpl& ioMesh, const std::vector<KVXPolySqrt3Split>& iSplits,
                                    const std::vector<std::pair<int, int>>& iFlips);
