#pragma once
// Brute-force checks of a mesh: everything the mesh answers through
// KVXIPolyMesh is compared with what follows from its triangle list alone.
#include <string>

#include "KVXIPolyMesh.h"
#include "KVXPolyGriddedPositions.h"

namespace kvxtest {

// "" when the mesh is consistent, else a description of the first
// inconsistency found. Use as EXPECT_EQ(kvxtest::CheckMesh(*mesh), "").
//
// Checked: counts against IsVertex / IsTriangle over the index range and
// against the four iterators and GetVertices / GetTriangles; every triangle
// has three distinct live vertices, and GetFacetVertices, GetTrianglePositions,
// GetBar, GetTriangleAndNeighbors agree with GetTriangle; the bounding box is
// the box of the vertex positions; per vertex, IsVertexReferenced,
// GetTrianglesAroundVertex, GetVerticesAroundVertex, IsBoundaryVertex and
// IsManifoldVertex; per bar (in both orders), IsBar, GetNbTrianglesAroundBar,
// GetTrianglesAroundBar, IsBoundaryBar, IsManifoldBar and GetBarTriangles; per
// triangle side, GetTriangleNeighbors and GetSharedBar; that pairs which are
// not bars are not reported as bars; that indices outside the live range are
// refused.
//
// The meanings used: a boundary bar has exactly one triangle, a manifold bar one
// or two; a manifold vertex is referenced, all its bars are manifold and its
// triangles are connected through its bars (one fan). On a bar of two
// triangles, GetBarTriangles gives the one running a->b first and the one
// running b->a second (both, in either order, when they run the same way); on a
// bar of three or more, each answer is a triangle of the bar running that way
// (or any triangle of the bar when none runs that way).
std::string CheckMesh(const KVXIPolyMesh& iMesh);

// Figures of a mesh computed from its triangle list alone.
struct MeshStats {
  int nbVertices = 0;            // live vertices
  int nbReferencedVertices = 0;  // vertices used by a triangle
  int nbTriangles = 0;
  int nbBars = 0;
  int nbBoundaryBars = 0;      // one triangle
  int nbNonManifoldBars = 0;   // three triangles or more
  int nbMisorientedBars = 0;   // two triangles running the same way
  int nbNonManifoldVertices = 0;
  int nbComponents = 0;        // triangle sets connected through bars
  int nbBoundaryComponents = 0;// connected sets of boundary bars (holes, borders)

  // V - E + F over referenced vertices: 2 per sphere, 0 per torus, 1 per disk.
  int EulerCharacteristic() const { return nbReferencedVertices - nbBars + nbTriangles; }
  bool IsClosed() const { return nbBoundaryBars == 0; }
};
MeshStats ComputeStats(const KVXIPolyMesh& iMesh);

// Sum of the triangles' signed volumes against the origin: the enclosed volume
// of a closed mesh oriented outward (negative when oriented inward).
double SignedVolume(const KVXIPolyMesh& iMesh);
// The same with the corners read from gridded positions (a corner they do not
// know counts as the origin).
double SignedVolume(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions);
double SurfaceArea(const KVXIPolyMesh& iMesh);

// Every live vertex with its exact position (hexadecimal floating point) and
// every live triangle with its corners, by index: equal texts mean equal
// meshes, for checking that a failed edit left a mesh as it was.
std::string MeshText(const KVXIPolyMesh& iMesh);

}  // namespace kvxtest
