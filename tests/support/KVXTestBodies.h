#pragma once
// Bodies for tests and benchmarks: a triangle mesh cut into faces by a label
// per triangle. Each label becomes a face on its own KVXPolyCompactMesh (the
// label's triangles, vertices renumbered densely in order of first use), with
// vertex normals (angle-weighted, per face) and, on request, texture
// coordinates (u, v) = (x, y) * iTextureScale. Bars between two labels, and
// border bars of the input, are body edges; vertices where other than two
// such bars meet are body vertices (a closed chain without one gets one at
// its first vertex). Each chain of edge bars between body vertices is one
// body edge with a side on each face along it. Linear in the mesh size.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXPolyBody.h"
#include "KVXTestRefPtr.h"

namespace kvxtest {

using BodyPtr = RefPtr<KVXPolyBody>;

// Null when the labels do not match the triangles (one label per triangle
// index from 1 to the max triangle index, at [t - 1]; negative labels drop
// the triangle) or a bar has more than two triangles.
// Without iWithNormals the face meshes get no normal layer.
BodyPtr MakeBody(const KVXIPolyMesh& iMesh, const std::vector<int>& iFaceOfTriangle, bool iWithTexture = false,
                 double iTextureScale = 1.0, bool iWithNormals = true);

// Labels of the regions of triangles met by crossing bars whose dihedral angle
// is below iSharpAngleDegrees (normals of the two triangles), from 0.
std::vector<int> LabelBySharpEdges(const KVXIPolyMesh& iMesh, double iSharpAngleDegrees);

// Every face mesh of the body as a KVXIPolyMesh (null entries for faces without one).
std::vector<KVXIPolyMesh*> FaceMeshes(const KVXPolyBody& iBody);

// True when every edge of the body is stitched: all its sides have lines of one
// length whose vertices exist and sit at the same positions (within iTolerance).
bool EdgesAreStitched(const KVXPolyBody& iBody, double iTolerance = 1e-12);

}  // namespace kvxtest
