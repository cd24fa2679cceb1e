#pragma once
// Body bar graphs for tests and benchmarks, made from a triangle mesh with a
// face label per triangle (as kvxtest::MakeBody takes): node i is vertex i
// (indices must be dense), face tag = label + 1, every bar between two labels
// or on the border is an edge bar of the one edge tag EdgeTag, the others are
// face bars of their face. Nodes on edge bars are edge nodes (cell EdgeTag),
// the others face nodes of their face; vertex nodes are left to the manifold
// pass. Each face tag gets surface layers: a surface vertex per node of the
// face with a normal in every frame (the normalised sum of the normals of all
// the node's triangles, whatever their face) and one texture layer
// (identifier 1) of (x, y) when asked. Frame f > 0 holds the positions moved
// by (f, 0, 0). Flags: bit 0 when normals are given, bit 1 with texture.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyBodyBarGraph.h"

namespace kvxtest {

constexpr unsigned EdgeTag = 1000000;

std::unique_ptr<KVXPolyBodyBarGraph> MakeBarGraph(const KVXIPolyMesh& iMesh, const std::vector<int>& iFaceOfTriangle,
                                                  bool iWithNormals = true, bool iWithTexture = false,
                                                  int iNbFrames = 1);

// Adds a texture layer (class id, dimension, identifier) to the surface layers
// of every face tag, present in every frame, with iUV(position of the node in
// that frame) at each node's surface vertex.
void AddTextureLayer(KVXPolyBodyBarGraph& ioGraph, int iClassId, int iDimension, int iIdentifier,
                     const std::function<std::array<double, 2>(const KVXMathPoint&)>& iUV);

// Cuts the texture of face tag iFace along the nodes iSeam: its layers keep
// texture cuts, each seam node is cut and gets one new texture id, named by
// the corners at that node of the face's triangles whose centroid (frame 0)
// satisfies iSide, with the coordinates of the node's surface vertex moved by
// (iShift, 0) in every texture layer and frame.
void CutTexture(KVXPolyBodyBarGraph& ioGraph, unsigned iFace, const std::vector<unsigned>& iSeam,
                const std::function<bool(const KVXMathPoint&)>& iSide, double iShift);

}  // namespace kvxtest
